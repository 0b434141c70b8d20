/*
 * Compares the ERP with the shop and reports each difference it finds. It checks stock items
 * against the shop's products and variations for type, price and stock, and recent shop orders
 * against the ERP's sales documents and payments. It also checks ERP documents whose shop order is
 * gone or cancelled. The Reconciler loads all ERP items into a SKU-keyed map, pages through the
 * catalogue marking the items it sees, and then lists unseen published items as missing; with fix
 * it queues triggers for the differences it can repair. rec_RunCommand logs each service row of
 * the application in as the service would, runs the comparison, prints or collects the report,
 * records the result in the status file and returns the largest exit code.
 */
#include "reconcile/Reconcile.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>

#include "app/ServiceGlobals.h"
#include "app/ServiceStatusFile.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "base/TextHelpers.h"
#include "db/DataModules.h"
#include "db/Database.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"
#include "erp/triggers/SysWriteTrigger.h"
#include "import/SysOrders.h"
#include "net/HttpTransport.h"
#include "publish/SysPublishValues.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// ---- The report ---------------------------------------------------------------------------

long long ReconcileReport::Count(const std::string& kind) const {
    // A linear scan, called once per kind by Summary, the printer and the JSON builder.
    long long n = 0;
    for (const ReconcileDifference& d : differences) n += d.kind == kind ? 1 : 0;
    return n;
}

int ReconcileReport::ExitCode() const {
    // A run that stopped early ranks as not compared, even when it had already found differences.
    if (!compared) return kReconcileNotCompared;
    if (!differences.empty()) return kReconcileDrift;
    // Items that could not be read are not known to be in sync.
    return notCompared.empty() ? kReconcileInSync : kReconcileNotCompared;
}

std::string ReconcileReport::Result() const {
    switch (ExitCode()) {
        case kReconcileInSync: return "in sync";
        case kReconcileDrift: return "drift";
        default: return "not compared";
    }
}

std::string ReconcileReport::Summary() const {
    // A failed run's summary is just its error text.
    if (!compared) return error;
    std::string s;
    for (const std::string& kind : kinds)
        if (const long long n = Count(kind); n > 0) s += (s.empty() ? "" : ", ") + kind + " " + std::to_string(n);
    if (!notCompared.empty())
        s += (s.empty() ? "" : ", ") + std::to_string(notCompared.size()) + " item(s) could not be read";
    return s;
}

namespace {

// The page size asked of the shop, and also the test for another page when the shop sends no
// paging headers.
const int kPerPage = 100;
const int kMostPages = 100000;  // a shop that never stops paging is not read for ever

std::string cell(const ResultSet& rs, size_t row, const char* column) {
    const int c = rs.columnIndex(column);
    // An unknown column, a row past the end and a NULL value all give "", so callers cannot tell
    // NULL from empty.
    if (c < 0 || row >= rs.rows.size() || !rs.rows[row][static_cast<size_t>(c)]) return "";
    return *rs.rows[row][static_cast<size_t>(c)];
}

double number(const std::string& text) {
    try {
        size_t used = 0;
        // Only the leading number counts: " 12.50 " gives 12.5 and "3x" gives 3, while "abc",
        // "inf" and "" give 0.
        const double v = std::stod(sfg_Trim(text), &used);
        return std::isfinite(v) ? v : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Integers are taken as they are, and numeric strings go through number() and are truncated
// ("42.9" gives 42); anything else, or a missing member, gives 0.
long long whole(const Json& j, const char* member) {
    auto it = j.find(member);
    if (it == j.end()) return 0;
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_string()) return static_cast<long long>(number(it->get<std::string>()));
    return 0;
}

std::string text(const Json& j, const char* member) {
    auto it = j.find(member);
    if (it == j.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    // Values that are not strings come back as their JSON text, so 12.5 becomes "12.5" and true
    // becomes "true"; null and missing members give "".
    return it->dump();
}

// Both sides are rounded to cents first, so 7.674 and 7.666 both become 7.67 and count as equal.
bool cents(double a, double b) { return std::abs(sfg_RoundTo(a, 2) - sfg_RoundTo(b, 2)) < 0.005; }

std::string money(double v) { return pub_DecimalText(sfg_RoundTo(v, 2)); }

// UTC "yyyy-mm-ddThh:mm:ss" and local "yyyy/mm/dd" of a moment.
std::string utcText(std::time_t t) {
    std::tm tm{};
    // The reentrant POSIX forms fill the local tm rather than a shared static one.
    gmtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S", &tm);
    return b;
}
std::string erpDate(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[16];
    std::strftime(b, sizeof b, "%Y/%m/%d", &tm);
    return b;
}

// One stock master row, keyed by its trimmed SKU. seen is set when any shop product or variation
// carries that SKU, and Missing lists the published items that were never seen.
struct ErpItem {
    std::string stockCode, linkCode, stockType, sku;
    std::string publishedAs;  // "simple", "variable", "variation"; "" when not published
    std::string whyNot;       // why it is not published
    // A non-numeric Units value gives 0, which pub_GetPublishedStock refuses with a pack-size
    // message.
    long long units = 1;
    bool seen = false;
};

// Holds the run options and writes into the caller's report. items_ must be filled by ReadItems
// before ReadCatalogue compares against it, and api_ is created by ReadCatalogue or Orders,
// whichever runs first.
class Reconciler {
public:
    Reconciler(const ReconcileRun& run, ReconcileReport& report) : run_(run), r_(report) {}

    void Run() {
        // kinds keeps this fixed order, filtered by run_.only; a value of only that names none of
        // the four leaves kinds empty and makes every wants() false.
        for (const char* kind : {"products", "prices", "stock", "orders"})
            if (run_.only.empty() || run_.only == kind) r_.kinds.push_back(kind);
        r_.fix = run_.fix;
        // The request counter and the clock are read before any work, so finish records only this
        // run's share, whichever return path is taken.
        const unsigned long long requests = http_RequestsSent();
        const auto started = std::chrono::steady_clock::now();
        if (wants("products") || wants("prices") || wants("stock")) {
            // Products, prices and stock share one catalogue read, and a failure there stops the
            // run before orders are compared.
            if (!ReadItems() || !ReadCatalogue() || !Missing()) return finish(requests, started);
        }
        if (wants("orders") && !Orders()) return finish(requests, started);
        // Repair acts only on the differences already collected.
        if (run_.fix) Repair();
        finish(requests, started);
    }

private:
    bool wants(const char* kind) const { return run_.only.empty() || run_.only == kind; }

    void finish(unsigned long long requests, std::chrono::steady_clock::time_point started) {
        // http_RequestsSent is a running total, so the difference is the number of requests made
        // by this run.
        r_.requests = http_RequestsSent() - requests;
        r_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    bool fail(const std::string& why) {
        // Marks the whole report as not compared; a later failure would overwrite the error text.
        r_.compared = false;
        r_.error = why;
        return false;
    }

    void progress(const std::string& what, int page, int pages) {
        // Pages are counted even when no progress stream is given.
        ++r_.pagesRead;
        if (!run_.progress) return;
        *run_.progress << "reconcile: " << what << ": page " << page;
        if (pages > 0) *run_.progress << " of " << pages;
        *run_.progress << "\n" << std::flush;
    }

    void add(ReconcileDifference d) { r_.differences.push_back(std::move(d)); }

    // ---- The ERP's items -------------------------------------------------------------------

    bool ReadItems() {
        // SYS/139 decides, through pub_ProductType, which stock types are published and as what.
        // FWH is the warehouse global shared with the publishers.
        mode_ = sfcor_GetParam("SYS", 139);
        FWH = sfg_Trim(sfcor_GetParam("SYS", 177));
        // The currency must be known before any price is compared.
        if (!pub_GetShopCurrency(currency_)) return fail("the shop currency cannot be read: " + gErrorMsg);
        try {
            const ResultSet rs = gData->Corvale->query(
                "SELECT [StockCode], [LinkCode], [StockType], [Status], [OnlineRange], [Units] FROM STKMaster WITH "
                "(NOLOCK) WHERE [CO] = " +
                quote(gCO) + " AND [Branch] = " + quote(gStkBranch) + " ORDER BY [RecID]");
            for (size_t i = 0; i < rs.rows.size(); ++i) {
                ErpItem it;
                it.stockCode = cell(rs, i, "StockCode");
                it.linkCode = sfg_Trim(cell(rs, i, "LinkCode"));
                it.stockType = sfg_Trim(cell(rs, i, "StockType"));
                it.sku = sfg_Trim(pub_RowSku(it.stockCode, it.linkCode));
                it.units = static_cast<long long>(number(cell(rs, i, "Units")));
                const std::string status = sfg_Trim(cell(rs, i, "Status"));
                // The reasons are checked in order and the first that applies is kept; an empty
                // status counts as active.
                if (sfg_Trim(cell(rs, i, "OnlineRange")) != "Y")
                    it.whyNot = "not ranged to the online store";
                else if (!status.empty() && status != "A")
                    it.whyNot = "inactive (status " + status + ")";
                else if ((it.publishedAs = pub_ProductType(mode_, it.stockType)).empty())
                    it.whyNot = "a parent, not published with SYS/139 \"" + mode_ + "\"";
                // An item with a reason never keeps a type, which is how Compare and Missing tell
                // published items from unpublished ones.
                if (!it.whyNot.empty()) it.publishedAs.clear();
                // Keyed by SKU: a later row with the same SKU replaces the earlier one.
                items_[it.sku] = std::move(it);
            }
        } catch (const DbError& e) {
            return fail("the stock master cannot be read: " + std::string(e.what()));
        }
        r_.erpItems = static_cast<long long>(items_.size());
        return true;
    }

    // ---- The shop's catalogue, page by page ------------------------------------------------

    // Reads every page of a listing; `read` takes one page. False when a page cannot be read.
    template <class Fetch, class Read>
    bool Pages(const std::string& what, Fetch fetch, Read read) {
        // pages stays 0 until a response carries paging headers. Without them, a full page of
        // kPerPage elements means another page may follow, so a listing of exactly 200 items costs
        // a third, empty request.
        for (int page = 1, pages = 0; page <= kMostPages; ++page) {
            // api_ must already exist when Pages is called.
            TWooCommerceAPI& api = *api_;
            if (!fetch(api, page)) return fail("the shop's " + what + " (page " + std::to_string(page) +
                                               ") cannot be read: " + api.LastErrorMessage());
            // Parsed without exceptions: a body that is not JSON becomes a discarded value, which
            // is not an array, so the page fails.
            Json list = Json::parse(api.LastResponse(), nullptr, false);
            if (!list.is_array())
                return fail("the shop's " + what + " (page " + std::to_string(page) + ") is no JSON list");
            // With headers, a total of 3 pages stops the reading after page 3, whatever that
            // page's size.
            if (api.PagingHeaders()) pages = api.XWPTotalPages();
            progress(what, page, pages);
            // Elements that are not objects are skipped without notice.
            for (const Json& element : list)
                if (element.is_object()) read(element);
            const bool more = api.PagingHeaders() ? page < pages : list.size() >= static_cast<size_t>(kPerPage);
            if (!more) return true;
        }
        return fail("the shop's " + what + " run over " + std::to_string(kMostPages) + " pages");
    }

    bool ReadCatalogue() {
        api_ = std::make_unique<TWooCommerceAPI>(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
        std::vector<long long> variable;  // of one page: their variations are read after it
        bool ok = Pages(
            "products",
            [&](TWooCommerceAPI& api, int page) {
                return api.ListProductsPage(page, kPerPage, "any",
                                            "id,sku,type,status,regular_price,manage_stock,stock_quantity");
            },
            [&](const Json& p) {
                ++r_.shopProducts;
                // Variable parents are compared too, so their type is checked and their item
                // marked seen. Their variations are only listed once every product page has been
                // read.
                Compare(p, text(p, "type"));
                if (text(p, "type") == "variable") variable.push_back(whole(p, "id"));
            });
        if (!ok) return false;
        // One paged listing per variable product, so n variable products cost at least n more
        // requests.
        for (long long id : variable) {
            ok = Pages(
                "variations of product " + std::to_string(id),
                [&](TWooCommerceAPI& api, int page) {
                    return api.ListProductVariationsPage(id, page, kPerPage,
                                                         "id,sku,regular_price,manage_stock,stock_quantity");
                },
                [&](const Json& v) {
                    ++r_.shopVariations;
                    Compare(v, "variation");
                });
            if (!ok) return false;
        }
        return true;
    }

    // One shop product or variation against its ERP item.
    void Compare(const Json& p, const std::string& shopType) {
        const std::string sku = sfg_Trim(text(p, "sku"));
        if (sku.empty()) return;  // no SKU: no ERP item can be its source
        auto found = items_.find(sku);
        // A SKU that is unknown, or known but unpublished, is reported as unknown, with the
        // stock-master reason when there is one.
        if (found == items_.end() || found->second.publishedAs.empty()) {
            if (wants("products"))
                add({"products", "unknown in the ERP", sku,
                     found == items_.end() ? "not in the stock master" : found->second.whyNot,
                     shopType + " " + std::to_string(whole(p, "id")), found == items_.end() ? "" : found->second.stockCode,
                     found == items_.end() ? "" : found->second.linkCode, ""});
            // Marked seen although unpublished; Missing only looks at published items, so this
            // changes nothing there.
            if (found != items_.end()) found->second.seen = true;
            return;
        }
        ErpItem& item = found->second;
        item.seen = true;
        // On a type mismatch, price and stock are not compared.
        if (item.publishedAs != shopType) {
            if (wants("products"))
                add({"products", "type", sku, item.publishedAs, shopType, item.stockCode, item.linkCode, ""});
            return;
        }
        // A variable parent has no price or stock compared here; its variations are compared
        // instead.
        if (shopType == "variable") return;
        if (wants("prices")) ComparePrice(p, item);
        if (wants("stock")) CompareStock(p, item);
    }

    void ComparePrice(const Json& p, const ErpItem& item) {
        double price = 0;
        // The price comes back in the shop currency. A failure is listed as not compared rather
        // than as a difference.
        if (!pub_GetPublishedPrice(item.sku, item.stockCode, item.linkCode, currency_, price)) {
            r_.notCompared.push_back(item.sku + ": price: " + gErrorMsg);
            return;
        }
        if (price == 0) return;  // no price valid today: publishing sends none
        const std::string shop = text(p, "regular_price");
        // An empty shop price always differs from a non-zero ERP price, while an ERP 7.67 and a
        // shop "7.670" are equal to the cent.
        if (!shop.empty() && cents(number(shop), price)) return;
        add({"prices", "price", item.sku, pub_DecimalText(price), shop, item.stockCode, item.linkCode, ""});
    }

    void CompareStock(const Json& p, const ErpItem& item) {
        if (item.stockType == "K") return;  // kits: computed, never sent
        // A throw-away trigger: pub_GetPublishedStock takes one, and whatever it writes there is
        // dropped.
        TTrigger scratch;
        TPublishedStock stock;
        // Meta data is included, so on-hand meta rows override the balance here as they do when
        // publishing.
        if (!pub_GetPublishedStock(scratch, item.stockCode, item.linkCode, item.units, FWH, true, stock)) {
            r_.notCompared.push_back(item.sku + ": stock: " + gErrorMsg);
            return;
        }
        const auto managed = p.find("manage_stock");
        const bool manages = managed != p.end() && managed->is_boolean() && managed->get<bool>();
        const auto q = p.find("stock_quantity");
        const bool haveQty = q != p.end() && q->is_number();
        // Equal only when the shop manages stock and holds the same whole number; a shop value of
        // 4.6 rounds to 5 and matches an ERP quantity of 5.
        if (manages && haveQty && std::llround(q->get<double>()) == stock.Quantity) return;
        // The shop side reads "not managed", the rounded quantity, or "none" when no number is
        // present.
        add({"stock", "stock", item.sku, std::to_string(stock.Quantity),
             !manages ? "not managed" : haveQty ? std::to_string(std::llround(q->get<double>())) : "none",
             item.stockCode, item.linkCode, ""});
    }

    // Published items the catalogue did not show; those in the shop's trash say so.
    bool Missing() {
        if (!wants("products")) return true;
        std::map<std::string, std::string> missing;  // SKU -> type
        for (const auto& [sku, item] : items_)
            if (!item.publishedAs.empty() && !item.seen) missing[sku] = item.publishedAs;
        // The trash listing is only read when something is missing.
        if (missing.empty()) return true;
        std::map<std::string, long long> trashed;
        const bool ok = Pages(
            "products in the trash",
            [&](TWooCommerceAPI& api, int page) { return api.ListProductsPage(page, kPerPage, "trash", "id,sku"); },
            [&](const Json& p) {
                const std::string sku = sfg_Trim(text(p, "sku"));
                // Only missing SKUs are recorded; when two trashed products share a SKU, the id
                // read last is kept.
                if (missing.count(sku)) trashed[sku] = whole(p, "id");
            });
        if (!ok) return false;
        for (const auto& [sku, type] : missing) {
            // operator[] finds the existing entry, because every missing SKU was taken from
            // items_.
            const ErpItem& item = items_[sku];
            auto t = trashed.find(sku);
            add({"products", "missing in the shop", sku, type,
                 t == trashed.end() ? "" : "in the trash (id " + std::to_string(t->second) + ")", item.stockCode,
                 item.linkCode, ""});
        }
        return true;
    }

    // ---- Orders ------------------------------------------------------------------------

    struct Document {
        std::string docNo;
        double total = 0;
    };

    // found separates "no document" from a failed query. Only the first matching row is used, and
    // a failed query fails the whole run.
    bool FindDocument(const std::string& orderId, Document& doc, bool& found) {
        found = false;
        try {
            const ResultSet rs = gData->Corvale->query(
                "SELECT [DocNo], [TotalIncl] FROM ORDHeader WITH (NOLOCK) WHERE [CO] = " + quote(gCO) +
                " AND [Branch] = " + quote(gDebBranch) + " AND [TxTp] = " + quote(txTp_) +
                " AND [Reference] = " + quote(sfg_CutText(orderId, 20)));
            if (rs.rows.empty()) return true;
            found = true;
            doc.docNo = sfg_Trim(cell(rs, 0, "DocNo"));
            doc.total = number(cell(rs, 0, "TotalIncl"));
            return true;
        } catch (const DbError& e) {
            return fail("the sales documents cannot be read: " + std::string(e.what()));
        }
    }

    // A payment is any DEBPMX document of the debtor branch whose Reference is the order id.
    bool HasPayment(const std::string& orderId, bool& paid) {
        try {
            const ResultSet rs = gData->Corvale->query(
                "SELECT COUNT(*) AS N FROM DocHeader WITH (NOLOCK) WHERE [CO] = " + quote(gCO) + " AND [Branch] = " +
                quote(gDebBranch) + " AND [TxTp] = " + quote("DEBPMX") + " AND [Reference] = " + quote(orderId));
            paid = number(cell(rs, 0, "N")) > 0;
            return true;
        } catch (const DbError& e) {
            return fail("the payments cannot be read: " + std::string(e.what()));
        }
    }

    bool Orders() {
        if (!api_) api_ = std::make_unique<TWooCommerceAPI>(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
        // Sales documents are looked up under the SYS/168 transaction type, or DEBSOR when it is
        // unset.
        txTp_ = sfg_Trim(sfcor_GetParam("SYS", 168));
        if (txTp_.empty()) txTp_ = "DEBSOR";
        const std::time_t now = std::chrono::system_clock::to_time_t(syss_Now());
        // For example, orderDays 7 starts the window 604800 seconds before now.
        const std::time_t from = now - static_cast<std::time_t>(run_.orderDays) * 86400;
        std::map<long long, std::string> shopStatus;
        bool dbFailed = false;
        const bool ok = Pages(
            "orders",
            [&](TWooCommerceAPI& api, int page) {
                return api.ListOrdersPage(page, kPerPage, "any", utcText(from),
                                          "id,status,customer_id,total,date_paid,payment_method,refunds");
            },
            [&](const Json& o) {
                // After a database failure, the remaining pages are still fetched but ignored, and
                // the run fails once the listing ends.
                if (dbFailed) return;
                ++r_.shopOrders;
                if (!Order(o, shopStatus)) dbFailed = true;
            });
        if (!ok || dbFailed) return false;
        // The ERP's documents of the same days whose order the listing did not show.
        ResultSet docs;
        try {
            // TranDate is compared with a local yyyy/mm/dd text, so the day window follows local
            // time while the shop listing uses UTC. Documents with empty Details are left out.
            docs = gData->Corvale->query(
                "SELECT [DocNo], [Reference] FROM ORDHeader WITH (NOLOCK) WHERE [CO] = " + quote(gCO) +
                " AND [Branch] = " + quote(gDebBranch) + " AND [TxTp] = " + quote(txTp_) + " AND [TranDate] >= " +
                quote(erpDate(from)) + " AND [Details] <> " + quote("") + " ORDER BY [RecID]");
        } catch (const DbError& e) {
            return fail("the sales documents cannot be read: " + std::string(e.what()));
        }
        for (size_t i = 0; i < docs.rows.size(); ++i) {
            const std::string ref = sfg_Trim(cell(docs, i, "Reference"));
            const std::string docNo = sfg_Trim(cell(docs, i, "DocNo"));
            // Only all-digit references are taken as shop order ids; other documents are neither
            // counted nor checked.
            if (ref.empty() || ref.find_first_not_of("0123456789") != std::string::npos) continue;
            ++r_.erpDocuments;
            const long long id = std::stoll(ref);
            if (shopStatus.count(id)) continue;  // compared with its order above
            TWooCommerceAPI& api = *api_;
            // Each document whose order the listing did not show costs one more request for its
            // status.
            if (!api.RetrieveOrderFields(id, "id,status")) {
                // A 404 means the order no longer exists; any other failure stops the run.
                if (api.LastStatus() == 404) {
                    add({"orders", "order gone", ref, docNo, "not in the shop", "", "", ""});
                    continue;
                }
                return fail("shop order " + ref + " cannot be read: " + api.LastErrorMessage());
            }
            const Json o = Json::parse(api.LastResponse(), nullptr, false);
            const std::string status = o.is_object() ? text(o, "status") : "";
            // Any other status is not a difference.
            if (status == "cancelled" || status == "failed" || status == "trash")
                add({"orders", "order cancelled", ref, docNo, status, "", "", ""});
        }
        return true;
    }

    bool Order(const Json& o, std::map<long long, std::string>& shopStatus) {
        const long long id = whole(o, "id");
        const std::string ref = std::to_string(id);
        const std::string status = text(o, "status");
        // Recorded before any check, so the document pass skips this order even when it has no
        // document.
        shopStatus[id] = status;
        Document doc;
        bool found = false;
        if (!FindDocument(ref, doc, found)) return false;
        if (!found) {
            // Only orders that reached on-hold, completed or refunded are expected to have a
            // document.
            const bool past = status == "on-hold" || status == "completed" || status == "refunded";
            // A guest order is put on hold by the import and never booked.
            if (past && whole(o, "customer_id") != 0) add({"orders", "no document", ref, "", status, "", "", ""});
            return true;
        }
        if (status == "cancelled" || status == "failed") {
            add({"orders", "order cancelled", ref, doc.docNo, status, "", "", ""});
            return true;
        }
        const double total = number(text(o, "total"));
        double refunded = 0;
        if (auto rf = o.find("refunds"); rf != o.end() && rf->is_array())
            for (const Json& x : *rf)
                if (x.is_object()) refunded += std::abs(number(text(x, "total")));
        // For example, a total of 50.00 with one refund of -10.00 keeps 40.00, which must match
        // TotalIncl to the cent.
        const double kept = total - refunded;
        if (!cents(doc.total, kept))
            add({"orders", "total", ref, doc.docNo + " " + money(doc.total),
                 refunded != 0 ? money(kept) + " (" + money(total) + " less " + money(refunded) + " refunded)"
                               : money(kept),
                 "", "", ""});
        const std::string paidAt = text(o, "date_paid");
        // A payment is expected only for DEBSOR documents of orders the shop marks as paid, by a
        // method IsAllowedPaymentMethod rejects, with more than half a cent kept.
        const bool paidOnline = txTp_ == "DEBSOR" && !paidAt.empty() &&
                                !IsAllowedPaymentMethod(text(o, "payment_method")) && kept > 0.005;
        if (paidOnline) {
            bool paid = false;
            if (!HasPayment(ref, paid)) return false;
            if (!paid) add({"orders", "no payment", ref, doc.docNo, "paid " + paidAt, "", "", ""});
        }
        return true;
    }

    // ---- Repairs -------------------------------------------------------------------------

    // A waiting trigger of this type for the item.
    bool Waiting(const std::string& txTp, const std::string& stock, const std::string& link, bool& waiting) {
        // Counts status "0" triggers of this company, branch and application with exactly this
        // type, stock code and link code. A failure leaves the reason in gErrorMsg for the repair
        // text.
        try {
            const ResultSet rs = gData->Corvale->query(
                "SELECT COUNT(*) AS N FROM OnlineSvrTrig WITH (NOLOCK) WHERE [Status] = " + quote("0") +
                " AND [CO] = " + quote(gCO) + " AND [Branch] = " + quote(gBranch) +
                " AND [AppID] = " + std::to_string(gAppID) + " AND [TxTp] = " + quote(txTp) +
                " AND [StockCode] = " + quote(stock) + " AND [LinkCode] = " + quote(link));
            waiting = number(cell(rs, 0, "N")) > 0;
            return true;
        } catch (const DbError& e) {
            gErrorMsg = e.what();
            return false;
        }
    }

    void Repair() {
        // The CO/62 price code goes into price triggers as their code.
        const std::string priceCode = sfcor_GetParam("CO", 62);
        for (ReconcileDifference& d : r_.differences) {
            std::string txTp, link = d.linkCode, code;
            // Only price, stock and missing-product differences are queued; type mismatches,
            // unknown SKUs and all order differences stay listed only.
            if (d.kind == "prices") {
                txTp = "STKSPU";
                code = priceCode;
            } else if (d.kind == "stock") {
                txTp = "STKBAL";  // the whole stock code
                // The link code is dropped, so the trigger covers the whole stock code.
                link.clear();
            } else if (d.kind == "products" && d.what == "missing in the shop") {
                txTp = "STKMSA";  // publishes every row of the stock code, but one child alone with SYS/139 "N"
                if (mode_ != "N") link.clear();
            } else {
                continue;  // for a person: listed, never changed here
            }
            // A trigger that is already waiting is not queued twice, so repeated runs with fix do
            // not pile triggers up.
            bool waiting = false;
            if (!Waiting(txTp, d.stockCode, link, waiting)) {
                d.repair = "not queued: " + gErrorMsg;
                continue;
            }
            if (waiting) {
                d.repair = "already queued (" + txTp + ")";
                continue;
            }
            // The SQL buffer is cleared before this trigger's statement is built and executed.
            sfg_ClearSQL();
            if (!sfcor_ECommTrigger(gCO, gBranch, gAppID, txTp, d.stockCode, link, code) || !gData->cor_ExecSQL(1)) {
                d.repair = "not queued: " + gErrorMsg;
                continue;
            }
            d.repair = "queued " + txTp;
            ++r_.repairsQueued;
        }
    }

    // References: the run options and the report must outlive the Reconciler, as they do in
    // rec_Reconcile.
    const ReconcileRun& run_;
    ReconcileReport& r_;
    // An ordered map keyed by trimmed SKU, so missing items are reported in SKU order.
    std::map<std::string, ErpItem> items_;
    // mode_ holds SYS/139, set by ReadItems; txTp_ holds the order document type, set by Orders.
    std::string mode_, txTp_;
    TShopCurrency currency_;
    std::unique_ptr<TWooCommerceAPI> api_;
};

}  // namespace

ReconcileReport rec_Reconcile(const ReconcileRun& run) {
    ReconcileReport report;
    // The report is filled in place, so a run that fails midway still returns what it collected,
    // with compared false.
    Reconciler(run, report).Run();
    return report;
}

void rec_PrintReport(const ReconcileReport& r, std::ostream& out) {
    if (!r.compared) {
        out << "Could not compare: " << r.error << "\n";
        return;
    }
    out << "Kind       Differences\n";
    // Kind names are left-aligned in 11 columns, for example "prices     3".
    for (const std::string& kind : r.kinds) out << std::left << std::setw(11) << kind << r.Count(kind) << "\n";
    out << "Read: " << r.erpItems << " ERP item(s), " << r.shopProducts << " shop product(s), " << r.shopVariations
        << " variation(s), " << r.shopOrders << " order(s), " << r.erpDocuments << " document(s); " << r.pagesRead
        << " page(s), " << r.requests << " request(s), " << std::fixed << std::setprecision(1) << r.seconds
        << " s\n";
    // fixed was set for the seconds and is cleared here, so later numbers on the stream are not
    // forced into fixed notation.
    out.unsetf(std::ios::fixed);
    for (const ReconcileDifference& d : r.differences) {
        out << d.kind << ": " << d.key << ": " << d.what;
        // An empty side prints "-", for example "stock: AB1: stock (ERP 5, shop not managed)".
        if (!d.erp.empty() || !d.shop.empty())
            out << " (ERP " << (d.erp.empty() ? "-" : d.erp) << ", shop " << (d.shop.empty() ? "-" : d.shop) << ")";
        if (!d.repair.empty()) out << " [" << d.repair << "]";
        out << "\n";
    }
    for (const std::string& n : r.notCompared) out << "not compared: " << n << "\n";
    if (r.fix) out << "Repairs queued: " << r.repairsQueued << "\n";
    out << "Result: " << r.Result() << "\n";
}

OJson rec_ReportJson(const ReconcileReport& r) {
    OJson j;
    j["result"] = r.Result();
    j["exitCode"] = r.ExitCode();
    // error is only written for a run that was not compared.
    if (!r.compared) j["error"] = r.error;
    j["kinds"] = OJson::object();
    for (const std::string& kind : r.kinds) j["kinds"][kind] = r.Count(kind);
    j["differences"] = OJson::array();
    for (const ReconcileDifference& d : r.differences)
        j["differences"].push_back({{"kind", d.kind},
                                    {"what", d.what},
                                    {"key", d.key},
                                    {"erp", d.erp},
                                    {"shop", d.shop},
                                    {"repair", d.repair}});
    j["notCompared"] = r.notCompared;
    j["read"] = {{"erpItems", r.erpItems},     {"shopProducts", r.shopProducts}, {"shopVariations", r.shopVariations},
                 {"shopOrders", r.shopOrders}, {"erpDocuments", r.erpDocuments}, {"pages", r.pagesRead},
                 {"requests", r.requests},     {"seconds", r.seconds}};
    j["fix"] = r.fix;
    j["repairsQueued"] = r.repairsQueued;
    return j;
}

// ---- The command --------------------------------------------------------------------------

namespace {

// One vcServices row: the store database login and the shop's credentials.
struct ServiceRowAccess {
    long long appId = 0;
    std::string connector, host, db, user, pswd, url, key, secret;
};

bool readServiceRows(const ReconcileOptions& o, std::vector<ServiceRowAccess>& rows, std::string& why) {
    // cData is created on demand and connected to the common database that holds vcServices.
    if (!cData) db_CreateDataModules();
    if (!cData->ConnectDB_Common()) {
        why = gErrorMsg;
        return false;
    }
    try {
        const ResultSet rs = cData->CorvaleCommon->query(
            "SELECT * FROM vcServices WITH (NOLOCK) WHERE [Suite] = " + quote("CORVALE") + " AND [SvrName] = " +
            quote("WCSVR") + " AND [DefCO] = " + quote(o.co) + " AND [DefBranch] = " + quote(o.branch) +
            " AND [AppName] = " + quote(o.app) + " ORDER BY [AppID]");
        for (size_t i = 0; i < rs.rows.size(); ++i) {
            ServiceRowAccess r;
            r.appId = static_cast<long long>(number(cell(rs, i, "AppID")));
            r.connector = cell(rs, i, "LocDBConnector");
            r.host = cell(rs, i, "LocDBHost");
            r.db = cell(rs, i, "LocDBDBase");
            r.user = cell(rs, i, "LocDBUser");
            r.pswd = cell(rs, i, "LocDBPswd");
            r.url = cell(rs, i, "StoreURL");
            r.key = cell(rs, i, "OAuthConsumerKey");
            r.secret = cell(rs, i, "OAuthConsumerSecret");
            // The secret and the password are registered with syss_AddSecret as soon as they are
            // read.
            syss_AddSecret(r.secret);
            syss_AddSecret(r.pswd);
            rows.push_back(r);
        }
    } catch (const DbError& e) {
        why = "SQL Error on Table: vcServices: " + std::string(e.what());
        return false;
    }
    // No matching row is an error, so the command never reports in sync without comparing
    // anything.
    if (rows.empty()) {
        why = "NO Company/Branch Settings found : " + o.co + "/" + o.branch + " (application " + o.app + ")";
        return false;
    }
    return true;
}

// Connects and logs one service row in, as the service does.
bool enterRow(const ReconcileOptions& o, const ServiceRowAccess& r, std::string& why) {
    // gData is created once and reconnected for each row; rec_RunCommand closes it after every
    // row.
    if (!gData) db_CreateDataModules();
    if (!gData->ConnectDB_COR(r.connector, r.host, r.db, r.user, r.pswd)) {
        why = "the store database \"" + r.db + "\" cannot be opened: " + gErrorMsg;
        return false;
    }
    // These globals are set as the service sets them, so the helpers the Reconciler calls read
    // this row's store and credentials.
    gAppID = r.appId;
    gAppName = o.app;
    gStoreURL = r.url;
    gOAuthConsumerKey = r.key;
    gOAuthConsumerSecret = r.secret;
    secss_CO = o.co;
    secss_Branch = o.branch;
    secss_LocalHost = r.host;
    secss_LocalDB = r.db;
    gUserCode = "SYSTEM";
    sli_DBDefCO = o.co;
    sli_UserCode = gUserCode;
    sli_UserPswd = gSettings.servicePassword;
    const bool verified = sli_VerifyUser();
    // The service password stays in sli_UserPswd only for sli_VerifyUser and is cleared right
    // after, whether or not it verified.
    sli_UserPswd.clear();
    if (!verified || !Login_to_Company(o.co, o.branch)) {
        why = gErrorMsg;
        return false;
    }
    return true;
}

}  // namespace

int rec_RunCommand(const ReconcileOptions& o, std::ostream& out, std::ostream& err) {
    if (!sfg_ReadSysReg(o.configPath)) {
        err << "reconcile: " << gErrorMsg << "\n";
        return kReconcileNotCompared;
    }
    std::vector<ServiceRowAccess> rows;
    std::string why;
    if (!readServiceRows(o, rows, why)) {
        err << "reconcile: " << why << "\n";
        return kReconcileNotCompared;
    }
    std::string home = sfg_Trim(o.homePath);
    // The home folder is taken from the option, then from the settings, then from the default.
    if (home.empty()) home = sfg_Trim(gSettings.home);
    if (home.empty()) home = sfg_DefaultHomeFolder();
    const std::string statusPath = app_StatusFilePath(home, o.app, o.co, o.branch);

    // rc starts at in sync and keeps the largest ExitCode of all rows.
    int rc = kReconcileInSync;
    OJson all = OJson::array();
    for (const ServiceRowAccess& row : rows) {
        ReconcileReport report;
        // A row that cannot be entered still gets a report, which is printed and recorded as not
        // compared.
        if (!enterRow(o, row, why)) {
            report.compared = false;
            report.error = why;
        } else {
            ReconcileRun run;
            run.only = o.only;
            run.fix = o.fix;
            run.orderDays = gSettings.reconcileOrderDays;
            // Progress goes to err, so out holds only the report or the JSON.
            run.progress = &err;
            report = rec_Reconcile(run);
        }
        // The store database is closed before the next row connects.
        if (gData) gData->CloseDB_COR();
        if (o.json) {
            OJson j = rec_ReportJson(report);
            j["appId"] = row.appId;
            j["storeDatabase"] = row.db;
            all.push_back(j);
        } else {
            // The row header is printed only when there are several rows.
            if (rows.size() > 1) out << "Service row " << row.appId << " (store database \"" << row.db << "\")\n";
            rec_PrintReport(report, out);
        }
        ReconcileRecord record;
        record.at = app_IsoTime(std::chrono::system_clock::now());
        record.result = report.Result();
        record.summary = report.Summary();
        record.differences = static_cast<long long>(report.differences.size());
        record.repairsQueued = report.repairsQueued;
        record.fix = report.fix;
        std::string unused;
        // A failure to record is only reported on err and does not change the exit code.
        if (!app_RecordReconcile(statusPath, o.app, o.co, o.branch, row.appId, row.db, record, unused))
            err << "reconcile: the result could not be recorded in " << statusPath << ": " << unused << "\n";
        rc = std::max(rc, report.ExitCode());
    }
    // In JSON mode, all rows are printed once at the end as one array.
    if (o.json) out << all.dump(2) << "\n";
    return rc;
}

// Registers rec_RunCommand as the application's reconcile runner.
void rec_Install() { app_SetReconcileRunner(rec_RunCommand); }

}  // namespace tobrix
