// The order import against the real WooCommerce shop of scripts/peer-woo.sh.
// Its waiting orders (registered buyers paying by bank, cash on delivery,
// cheque or card online, a coupon, variations, and the guest order of
// "Zoë O'Brien-Łukasz"), plus orders made here (a registered buyer under
// that name; card orders with a fee and a negative fee, with two coupons
// whose per-line tax rounding used to lose a cent, and with a refund made
// before the import), become sales documents and payments in the embedded
// ERP, each document at WooCommerce's own total to the cent, and are put
// on hold; met again, nothing is written twice. Afterwards the shop's orders
// are set back to waiting, the orders made here are deleted and the stock
// they took is given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ImportFixture.h"
#include "ShopPeer.h"
#include "app/ServiceGlobals.h"
#include "base/SysECommUtils.h"
#include "db/MachineConfig.h"
#include "import/SysOrders.h"

namespace tobrix {
namespace {

using Json = nlohmann::ordered_json;

long long cents(double amount) { return std::llround(amount * 100); }

double money(const Json& o, const char* member) {
    const auto it = o.find(member);
    if (it == o.end() || it->is_null()) return 0;
    return it->is_string() ? std::stod(it->get<std::string>()) : it->get<double>();
}

class OrdersOnRealShopTest : public test::ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        std::string why;
        shop = test::realShop(&why);
        if (!shop) GTEST_SKIP() << "*** " << test::realShopMissing(why) << " (order import) ***";
        gStoreURL = shop->url;
        gOAuthConsumerKey = shop->key;
        gOAuthConsumerSecret = shop->secret;
        gSettings.caFile = shop->caFile;
        setParam("SYS", 163, "N");
    }
    void TearDown() override {
        if (shop) {
            // The shop as it was: the waiting orders waiting again, the order
            // made here gone.
            std::vector<long long> seeded;
            for (long long id : waitingBefore)
                if (std::find(made.begin(), made.end(), id) == made.end()) seeded.push_back(id);
            setStatus(seeded, "processing");
            for (long long id : made) test::shopCall(*shop, "DELETE", "orders/" + std::to_string(id), {{"force", "true"}});
            for (const auto& [product, stock] : stockBefore)
                test::shopCall(*shop, "PUT", "products/" + std::to_string(product), {},
                               Json{{"stock_quantity", stock}}.dump());
        }
        ImportTest::TearDown();
    }

    Json call(const std::string& method, const std::string& resource, const test::ShopQuery& query = {},
              const std::string& body = "") {
        const test::ShopAnswer a = test::shopCall(*shop, method, resource, query, body);
        EXPECT_GE(a.status, 200) << method << " " << resource << ": " << a.error;
        EXPECT_LT(a.status, 300) << method << " " << resource << ": " << a.body.substr(0, 400);
        return a.json;
    }
    // Sets orders to a status in one batch request.
    void setStatus(const std::vector<long long>& ids, const std::string& status) {
        Json update = Json::array();
        for (long long id : ids) update.push_back(Json{{"id", id}, {"status", status}});
        if (!update.empty()) call("POST", "orders/batch", {}, Json{{"update", update}}.dump());
    }
    // The shop's status of each of these orders, in one request.
    std::map<long long, std::string> statuses(const std::vector<long long>& ids) {
        std::string include;
        for (long long id : ids) include += (include.empty() ? "" : ",") + std::to_string(id);
        std::map<long long, std::string> out;
        const Json list = call("GET", "orders", {{"include", include}, {"per_page", "100"}, {"status", "any"}});
        if (list.is_array())
            for (const Json& o : list) out[o["id"].get<long long>()] = o.value("status", "");
        return out;
    }
    // Every order of the shop in a status, all pages.
    std::vector<Json> ordersIn(const std::string& status) {
        std::vector<Json> all;
        for (int page = 1; page <= 20; ++page) {
            const Json list = call("GET", "orders",
                                   {{"status", status}, {"per_page", "50"}, {"page", std::to_string(page)},
                                    {"orderby", "id"}, {"order", "asc"}});
            if (!list.is_array() || list.empty()) break;
            for (const Json& o : list) all.push_back(o);
        }
        return all;
    }
    // A stock item for a shop SKU, taxed at the standard rate, with a
    // balance in the import's warehouse.
    void addStockItem(const std::string& sku) {
        const std::string q = "'" + sku + "'";
        if (count("STKMaster", "StockCode = " + q) > 0) return;
        store("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, VATCode) "
              "VALUES ('01', '001', " + q + ", '', 'S', 'Shop item', 'S');"
              "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand, SalesOrder) VALUES ('01', '001', " + q +
              ", '01', 100, 0);");
    }
    // Each item's sales-order quantity against the quantities of the
    // sales orders written.
    void expectSalesOrderQuantities(const std::map<std::string, double>& ordered) const {
        for (const auto& [sku, qty] : ordered)
            EXPECT_DOUBLE_EQ(std::stod(storeValue("SELECT SalesOrder FROM STKBalance WHERE StockCode = '" + sku +
                                                  "' AND WH = '01'")),
                             qty)
                << sku;
    }

    int documents(long long id) const { return count("ORDHeader", "Reference = '" + std::to_string(id) + "'"); }
    int payments(long long id) const {
        return count("DOCHeader", "TxTp = 'DEBPMX' AND Reference = '" + std::to_string(id) + "'");
    }
    std::string header(long long id, const std::string& column) const {
        return storeValue("SELECT " + column + " FROM ORDHeader WHERE Reference = '" + std::to_string(id) + "'");
    }
    // The number of rows of the tables the import writes.
    std::map<std::string, int> written() const {
        std::map<std::string, int> n;
        for (const char* t : {"ORDHeader", "ORDDetails", "DOCHeader", "DEBTxan", "GLGAccTxans", "DEBOnlineCustMst",
                              "WooOrders", "SvrTrig"})
            n[t] = count(t);
        return n;
    }

    // An order made here (kept for deleting it afterwards); the stock of its
    // products is noted first, to be given back.
    long long makeOrder(const Json& order) {
        for (const Json& line : order["line_items"]) {
            const long long product = line["product_id"];
            if (stockBefore.count(product)) continue;
            const Json p = call("GET", "products/" + std::to_string(product));
            stockBefore[product] = p.value("stock_quantity", 0LL);
        }
        const Json o = call("POST", "orders", {}, order.dump());
        const long long id = o.value("id", 0LL);
        if (id != 0) made.push_back(id);
        return id;
    }

    std::optional<test::ShopTarget> shop;
    std::vector<long long> waitingBefore;
    std::vector<long long> made;
    std::map<long long, long long> stockBefore;
};

TEST_F(OrdersOnRealShopTest, WaitingOrdersBecomeDocumentsOnce) {
    // An order of a registered buyer under a name with non-ASCII letters and
    // apostrophes, as the seed's guest order has them.
    const Json customers = call("GET", "customers", {{"per_page", "1"}, {"orderby", "id"}, {"order", "asc"}});
    ASSERT_TRUE(customers.is_array() && !customers.empty()) << "the shop has no customers";
    const Json product = call("GET", "products", {{"sku", "TEST-001"}});
    ASSERT_TRUE(product.is_array() && !product.empty()) << "the shop has no TEST-001";
    const Json names{{"first_name", "Zoë"},        {"last_name", "O'Brien-Łukasz"}, {"company", "O'Brien & Söhne"},
                     {"address_1", "Königsallee 27"}, {"address_2", ""},             {"city", "Düsseldorf"},
                     {"state", ""},                 {"postcode", "40212"},         {"country", "DE"}};
    Json billing = names;
    billing["email"] = "zoe.obrien@example.com";
    billing["phone"] = "+49 211 5550154";
    const long long madeOrder = makeOrder(Json{{"status", "processing"},
                                               {"customer_id", customers[0]["id"]},
                                               {"payment_method", "bacs"},
                                               {"payment_method_title", "Direct bank transfer"},
                                               {"billing", billing},
                                               {"shipping", names},
                                               {"line_items", {{{"product_id", product[0]["id"]}, {"quantity", 2}}}},
                                               {"shipping_lines", {{{"method_id", "flat_rate"},
                                                                    {"method_title", "Flat rate"},
                                                                    {"total", "4.90"}}}}});
    ASSERT_NE(madeOrder, 0);

    // Card orders (paid through "set_paid", as a gateway does) with what
    // must reach the ERP to the cent: a fee and a negative fee (the shop
    // taxes both), two coupons on lines of two tax rates (the case whose
    // per-line rounding lost a cent), a refund made before the import.
    const Json book = call("GET", "products", {{"sku", "BOOK-001"}});
    ASSERT_TRUE(book.is_array() && !book.empty()) << "the shop has no BOOK-001";
    auto cardOrder = [&](Json lines) {
        return Json{{"customer_id", customers[0]["id"]}, {"payment_method", "stripe"},
                    {"payment_method_title", "Credit card"}, {"set_paid", true},
                    {"billing", billing}, {"shipping", names}, {"line_items", std::move(lines)}};
    };
    Json fees = cardOrder({{{"product_id", product[0]["id"]}, {"quantity", 1}}});
    fees["fee_lines"] = {{{"name", "Cash on delivery fee"}, {"total", "2.50"}, {"tax_status", "taxable"}},
                         {{"name", "Goodwill"}, {"total", "-3.00"}, {"tax_status", "taxable"}}};
    const long long feeOrder = makeOrder(fees);
    Json coupons = cardOrder({{{"product_id", product[0]["id"]}, {"quantity", 1}},
                              {{"product_id", book[0]["id"]}, {"quantity", 1}}});
    coupons["coupon_lines"] = {{{"code", "save10"}}, {{"code", "fixed5"}}};
    const long long couponOrder = makeOrder(coupons);
    const long long refundOrder = makeOrder(cardOrder({{{"product_id", product[0]["id"]}, {"quantity", 2}}}));
    ASSERT_TRUE(feeOrder != 0 && couponOrder != 0 && refundOrder != 0);
    call("POST", "orders/" + std::to_string(refundOrder) + "/refunds", {},
         Json{{"amount", "7.50"}, {"reason", "Damaged"}, {"api_refund", false}}.dump());
    gSettings.feeItem = "FEE";
    store("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, VATCode) "
          "VALUES ('01', '001', 'FEE', '', 'H', 'Shop fees', 'S')");

    const std::vector<Json> waiting = ordersIn("processing");
    for (const Json& o : waiting) waitingBefore.push_back(o["id"].get<long long>());
    // What the ERP must know: the SKUs of the waiting orders.
    std::set<long long> guests, unbookable;
    bool zoeGuest = false;
    for (const Json& o : waiting) {
        const long long id = o["id"];
        if (o.value("customer_id", 0LL) == 0) {
            guests.insert(id);
            zoeGuest = zoeGuest || o["billing"].value("last_name", "") == "O'Brien-Łukasz";
        }
        for (const Json& line : o["line_items"]) {
            const std::string sku = line.value("sku", "");
            if (sku.empty())
                unbookable.insert(id);
            else
                addStockItem(sku);
        }
    }
    ASSERT_TRUE(zoeGuest) << "the seed's guest order of Zoë O'Brien-Łukasz is not waiting";
    int paidOnline = 0;
    for (const Json& o : waiting)
        if (!o["date_paid"].is_null() && o.value("payment_method", "") == "stripe") ++paidOnline;
    ASSERT_GE(paidOnline, 4) << "the seed's orders paid online are not waiting";

    setParam("SYS", 177, "01");  // the warehouse of the sales orders
    ASSERT_TRUE(ProcessOrders()) << logText();

    std::map<std::string, double> ordered;
    auto status = statuses(waitingBefore);
    for (const Json& o : waiting) {
        const long long id = o["id"];
        SCOPED_TRACE("order " + std::to_string(id));
        if (guests.count(id) || unbookable.count(id)) {
            EXPECT_EQ(documents(id), 0);
            EXPECT_EQ(status[id], guests.count(id) ? "on-hold" : "processing");
            continue;
        }
        ASSERT_EQ(documents(id), 1) << logText();
        EXPECT_EQ(status[id], "on-hold");
        for (const Json& line : o["line_items"]) ordered[line["sku"]] += money(line, "quantity");
        // The lines, the shipping line and the fee lines.
        const size_t lines =
            o["line_items"].size() + (money(o, "shipping_total") != 0 ? 1 : 0) + o["fee_lines"].size();
        EXPECT_EQ(count("ORDDetails d JOIN ORDHeader h ON h.DocNo = d.DocNo AND h.TxTp = d.TxTp",
                        "h.Reference = '" + std::to_string(id) + "'"),
                  static_cast<int>(lines));
        // The document at the shop's own total to the cent, fees and coupons
        // included; the payment what the shop kept after its refunds.
        EXPECT_EQ(cents(std::stod(header(id, "TotalIncl"))), cents(money(o, "total"))) << logText();
        EXPECT_EQ(header(id, "Details"), o.value("order_key", ""));
        const bool paid = !o["date_paid"].is_null() && !IsAllowedPaymentMethod(o.value("payment_method", ""));
        EXPECT_EQ(payments(id), paid ? 1 : 0);
        double refunded = 0;
        for (const Json& r : o["refunds"]) refunded += std::fabs(money(r, "total"));
        if (paid) {
            EXPECT_EQ(cents(std::stod(storeValue("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'DEBPMX' AND "
                                                 "Reference = '" + std::to_string(id) + "'"))),
                      cents(money(o, "total") - refunded));
            EXPECT_EQ(cents(std::stod(header(id, "Paid"))), cents(money(o, "total") - refunded));
        }
    }
    // The orders made here: the fee lines on the fee item, the coupon order
    // the case that used to lose a cent, the refund named.
    std::map<long long, Json> byId;
    for (const Json& o : waiting) byId[o["id"].get<long long>()] = o;
    ASSERT_TRUE(byId.count(feeOrder) && byId.count(couponOrder) && byId.count(refundOrder));
    EXPECT_EQ(count("ORDDetails", "StockCode = 'FEE' AND BaseRef = '" + std::to_string(feeOrder) + "'"), 2);
    EXPECT_LT(money(byId[feeOrder]["fee_lines"][1], "total_tax"), 0);
    double beforeCoupons = 0;
    for (const Json& line : byId[couponOrder]["line_items"])
        beforeCoupons += money(line, "subtotal") + money(line, "subtotal_tax");
    EXPECT_NE(cents(beforeCoupons - money(byId[couponOrder], "discount_total") -
                    money(byId[couponOrder], "discount_tax")),
              cents(money(byId[couponOrder], "total")))
        << "the coupon order is not the rounding case any more";
    ASSERT_EQ(byId[refundOrder]["refunds"].size(), 1u);
    EXPECT_TRUE(logged("Order \"" + std::to_string(refundOrder) + "\" was refunded 7.5 (refund ")) << logText();

    // Names and addresses arrive whole, quotes and all.
    EXPECT_EQ(header(madeOrder, "Name"), "Zoë O'Brien-Łukasz");
    EXPECT_EQ(header(madeOrder, "DeliveryAddress1"), "Königsallee 27");
    EXPECT_EQ(header(madeOrder, "Address3"), "Düsseldorf");
    EXPECT_EQ(count("GLGAccTxans"), count("GLGAccTxans", "GLTrace IN (SELECT GLTrace FROM GLGAccTxans GROUP BY GLTrace "
                                                         "HAVING ROUND(SUM(Debit), 2) = ROUND(SUM(Credit), 2))"));
    EXPECT_GE(count("DOCHeader", "TxTp = 'DEBPMX'"), paidOnline);
    expectSalesOrderQuantities(ordered);

    // A second run finds nothing waiting and writes nothing.
    const auto before = written();
    syss_Reset();
    ASSERT_TRUE(ProcessOrders()) << logText();
    EXPECT_EQ(written(), before);

    // The status updates lost (every imported order waiting again): still
    // one document and one payment each, the same sales-order quantities,
    // and back on hold. The stock figures are published again (their
    // triggers are written anew: a run that died after the commit may not
    // have written them).
    std::vector<long long> imported;
    for (const Json& o : waiting) {
        const long long id = o["id"];
        if (!guests.count(id) && !unbookable.count(id)) imported.push_back(id);
    }
    setStatus(imported, "processing");
    syss_Reset();
    ASSERT_TRUE(ProcessOrders()) << logText();
    auto again = written();
    EXPECT_GT(again["SvrTrig"], before.at("SvrTrig"));
    again["SvrTrig"] = before.at("SvrTrig");
    EXPECT_EQ(again, before) << logText();
    expectSalesOrderQuantities(ordered);
    status = statuses(imported);
    for (long long id : imported) EXPECT_EQ(status[id], "on-hold") << id;
    EXPECT_TRUE(logged("was already imported as sales order")) << logText();
}

}  // namespace
}  // namespace tobrix
