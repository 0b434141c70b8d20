#include "import/SysOrders.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/AbortFlag.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"
#include "import/ImportSteps.h"
#include "import/OrderBatches.h"
#include "import/OrderDocument.h"
#include "import/OrderImportState.h"
#include "import/OrderValidation.h"
#include "import/SysCustomerResolution.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/orders/TWooOrder.h"

namespace tobrix {

namespace {

using Clock = std::chrono::steady_clock;

double amount(const std::string& text) { return wooj::TextToFloat(text); }
std::string orderId(const TWooOrder& order) { return std::to_string(order.OrderId); }

// One waiting order as read from its page: its text (non-ASCII escaped),
// the id and number it names; or, for an element that cannot be parsed on
// its own, why not.
struct TWaitingOrder {
    std::string text;
    long long id = 0;
    long long customer = 0;  // the buyer's shop customer id (0: a guest, or not readable)
    std::string number;
    std::string unreadable;
};

// The name of a waiting order in the log: its id, else its number.
std::string label(const TWaitingOrder& w) {
    if (w.id != 0) return imp_DQ(std::to_string(w.id));
    return w.number.empty() ? std::string("without an id") : imp_DQ(w.number);
}

// The pages of waiting orders to read, from the first page's paging headers.
struct TPaging {
    int pages = 0;
    long long total = 1;          // the number of waiting orders (1 when the shop sent none)
    bool untilShortPage = false;  // no total was sent: read until a page is not full
};

// A paging header as a whole number; false when it is there but not one.
bool headerNumber(const TWooCommerceAPI& api, const char* name, bool& found, long long& value) {
    const std::string text = sfg_Trim(api.LastHeader(name, &found));
    value = 0;
    if (!found) return true;
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoll(digits) * (negative ? -1 : 1);
    return true;
}

// The pages the probe's answer implies. WooCommerce sends the number of
// waiting orders (X-WP-Total) and of pages (X-WP-TotalPages); the pages
// read are the ones the total needs, and headers that contradict each
// other (a total that needs 1 page and a count of a million, no pages for
// 5 orders) fail the run rather than read nothing or read for hours.
// Without a total the pages are read until one is not full (at most the
// page count sent, else 10). No page (0) when no order waits. False
// (logged) for a contradiction.
bool pagingOf(const TWooCommerceAPI& probe, TPaging& paging) {
    bool totalFound = false, pagesFound = false;
    long long total = 0, pages = 0;
    const bool totalOk = headerNumber(probe, "X-WP-Total", totalFound, total);
    const bool pagesOk = headerNumber(probe, "X-WP-TotalPages", pagesFound, pages);
    auto contradiction = [&](const std::string& what) {
        imp_Fail("[ProcessOrders] The shop's list of waiting orders contradicts itself: " + what +
                     ". No order is imported; the next run asks again.",
                 lmtError, ldIn);
        return false;
    };
    // A header as the log shows it: printable ASCII, cut short.
    auto shown = [&](const char* name) {
        std::string text;
        for (char c : sfg_CutText(probe.LastHeader(name), 30)) text += (c >= 32 && c < 127) ? c : '?';
        return "\"" + text + "\"";
    };
    if (!totalOk || (totalFound && total < 0))
        return contradiction("X-WP-Total is " + shown("X-WP-Total") + ", not a number of orders");
    if (!pagesOk) return contradiction("X-WP-TotalPages is " + shown("X-WP-TotalPages") + ", not a number of pages");
    if (totalFound) paging.total = total;
    if (!totalFound) {
        paging.untilShortPage = true;
        paging.pages = pagesFound && pages > 0 && pages < 10 ? static_cast<int>(pages) : 10;
        syss_WriteMemo("[ProcessOrders] The shop sent no number of waiting orders (X-WP-Total): pages are read until "
                       "one holds fewer than " +
                           std::to_string(kOrderPageSize) + " orders, at most " + std::to_string(paging.pages) + ".",
                       lmtWarning, ldIn);
        return true;
    }
    // No order waits: nothing to read, whatever page count came with it.
    if (total == 0) {
        paging.pages = 0;
        return true;
    }
    const long long implied = (total + kOrderPageSize - 1) / kOrderPageSize;
    if (pagesFound && pages != implied)
        return contradiction("X-WP-Total " + std::to_string(total) + " means " + std::to_string(implied) + " page" +
                             (implied == 1 ? "" : "s") + " of " + std::to_string(kOrderPageSize) +
                             ", but X-WP-TotalPages is " + std::to_string(pages));
    if (implied > 1000000) return contradiction("X-WP-Total " + std::to_string(total) + " is more orders than a shop holds");
    paging.pages = static_cast<int>(implied);
    return true;
}

bool pastDeadline(Clock::time_point deadline) { return Clock::now() >= deadline; }

void deadlineReached(const std::string& what) {
    imp_Fail("[ProcessOrders] The import pass reached its deadline of " + std::to_string(gSettings.orderImportDeadline) +
                 " seconds (OrderImportDeadline): " + what + " wait for the next run.",
             lmtError, ldNone);
}

// Reads every page of waiting orders before any order is touched (the
// first page is `first`, already read). False when a page could not be read
// or the deadline came (the pages before it are kept).
bool readWaitingOrders(const std::string& status, const TPaging& paging, Clock::time_point deadline,
                       TWooCommerceAPI& first, std::vector<TWaitingOrder>& out) {
    std::set<long long> seen;
    for (int page = 1; page <= paging.pages; ++page) {
        if (pastDeadline(deadline)) {
            deadlineReached("the orders from page " + std::to_string(page) + " of " + std::to_string(paging.pages) +
                            " on");
            return false;
        }
        syss_WriteMemo("Importing Orders: Reading Page " + std::to_string(page) + "/" + std::to_string(paging.pages),
                       lmtInformation, ldOut);
        TWooCommerceAPI next(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
        TWooCommerceAPI& api = page == 1 ? first : next;
        if (page > 1 && !api.ListOrders(page, kOrderPageSize, status)) {
            syse_ReturnMsg = api.LastErrorMessage();
            syss_WriteMemo(syse_ReturnMsg, lmtWarning, ldIn);
            return false;
        }
        // The page as a whole, else element by element: one order that
        // cannot be read is refused alone, its neighbours are imported.
        std::vector<std::string_view> raw;
        const std::string& body = api.LastResponse();
        const auto doc = wooj::Parse(body);
        if (!(doc && doc->is_array()) && !(!doc && wooj::SplitArray(body, &raw))) {
            // The orders on this page stay waiting; the next run reads them.
            imp_Fail("[ProcessOrders] Page " + std::to_string(page) +
                         " of the waiting orders is not a list of orders: its orders wait for the next run.",
                     lmtWarning, ldIn);
            return false;
        }
        std::vector<TWaitingOrder> onPage;
        auto take = [&](const nlohmann::json& element) {
            TWaitingOrder w;
            if (element.is_object()) {
                if (auto id = wooj::ValueInt64(element.value("id", nlohmann::json()))) w.id = *id;
                if (auto buyer = wooj::ValueInt64(element.value("customer_id", nlohmann::json())))
                    w.customer = *buyer;
                w.number = wooj::Text(element, "number");
            }
            w.text = element.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
            onPage.push_back(std::move(w));
        };
        if (doc) {
            for (const auto& element : *doc) take(element);
        } else {
            for (std::string_view text : raw) {
                if (const auto element = wooj::Parse(text)) {
                    take(*element);
                    continue;
                }
                TWaitingOrder w;
                const wooj::TElementIdentity who = wooj::ElementIdentity(text);
                w.id = who.id;
                w.number = who.number;
                w.unreadable = "its JSON cannot be read (invalid UTF-8, or nested deeper than " +
                               std::to_string(wooj::kMaxDepth) + " levels)";
                onPage.push_back(std::move(w));
            }
        }
        for (TWaitingOrder& w : onPage) {
            // An order that moved to a later page while the pages were read
            // is met twice: it is imported once.
            if (w.id != 0 && !seen.insert(w.id).second) continue;
            out.push_back(std::move(w));
        }
        if (paging.untilShortPage && static_cast<int>(onPage.size()) < kOrderPageSize) break;
    }
    return true;
}

// Checks a waiting order before anything of it is booked. False (logged,
// the order named with the member that failed) when it is refused.
bool acceptable(const TWaitingOrder& w, const std::string& status) {
    std::string reason = w.unreadable;
    if (reason.empty()) {
        TOrderRefusal why;
        const auto doc = wooj::Parse(w.text);
        if (!doc)
            reason = "its JSON cannot be read";
        else if (!imp_ValidateShopOrder(*doc, status, gSettings.maxOrderLines, why))
            reason = why.field + " " + why.reason;
    }
    if (reason.empty()) return true;
    imp_Fail("[ProcessOrders] Order " + label(w) + " is refused: " + reason +
                 ". Nothing of it is booked; it stays waiting in the shop.",
             lmtError, ldIn);
    return false;
}

// The steps of one order. Every failure is logged by the step that met it.
void importOrder(const TWooOrder& order) {
    gOrderImport.ResetOrder();
    if (!ProcessCustomer(order)) return;
    sfg_ClearSQL();
    order.InsertSQL(gCO, gBranch, gAppID);
    if (!imp_Store().cor_ExecSQL(1))
        imp_Log("[ProcessOrders] Order " + imp_DQ(orderId(order)) +
                    " could not be staged (the sales order is still created). Reason: " + gErrorMsg,
                lmtWarning, ldNone);
    CreateOrder(order);
}

// A paid order whose payment could not be posted keeps its shop status:
// the next run finds its sales order and posts the payment then.
bool holdBackForPayment(const TWooOrder& order) {
    imp_Log("[CreateOrder] Order " + imp_DQ(orderId(order)) +
                " stays waiting in the shop until its payment is posted (the next run tries again).",
            lmtWarning, ldNone);
    return false;
}

// The quantities on sales order are counted over every sales order, so the
// next run's count makes up for one that failed; until then the order waits.
bool holdBackForBalances(const TWooOrder& order) {
    imp_Log("[CreateOrder] Order " + imp_DQ(orderId(order)) +
                " stays waiting in the shop until its sales order stock balances are updated (the next run tries "
                "again).",
            lmtWarning, ldNone);
    return false;
}

bool paidOnline(const TWooOrder& order) {
    return sfg_Trim(gOrderImport.FTxTp) == "DEBSOR" && order.Status == "processing" &&
           !IsAllowedPaymentMethod(order.PaymentMethod);
}

// The refunds the shop made before the import, and what became of the
// payment (booked net of them: what the shop kept).
void reportRefunds(const TWooOrder& order) {
    const std::string refunds = imp_RefundText(order);
    if (refunds.empty()) return;
    const auto& s = gOrderImport;
    std::string effect;
    if (!paidOnline(order))
        effect = "the order has no online payment to reduce";
    else if (s.FPaid > 0)
        effect = "its payment is booked at " + sfg_FloatToStr(s.FPaid) + " of " +
                 sfg_FloatToStr(sfg_RoundTo(amount(order.Total), 2));
    else
        effect = "it was refunded in full, so no payment is booked";
    imp_Log("[CreateOrder] Order " + imp_DQ(orderId(order)) + " was refunded " + refunds +
                " in the shop before the import: " + effect + ".",
            lmtWarning, ldNone);
}

// A shop order whose sales order is already written (a failure or a crash
// came between the commit and the status update): it is put on hold, its
// stock balances refreshed and a missing payment posted; nothing else.
bool completeImportedOrder(const TWooOrder& order, const std::string& docNo) {
    auto& s = gOrderImport;
    syss_WriteMemo("[CreateOrder] Order " + imp_DQ(orderId(order)) + " was already imported as sales order " + imp_DQ(docNo) +
                       ": it is only set to on-hold.",
                   lmtWarning, ldNone);
    s.FDocNo = docNo;
    s.FTranDate = imp_ErpDate(order.DateCreated);
    s.FTranTime = imp_ErpTime(order.DateCreated);
    imp_ApplyOrderBuyer(order);
    imp_OrderPayment(order);
    const bool balanced = ProcessSalesOrderbalances();
    if (paidOnline(order) && s.FPaid > 0) {
        std::string payment;
        const bool posted = imp_PaymentExists(order, docNo, &payment);
        if (gErrorCode == 1) {
            imp_Log("Error posting payment for order (" + orderId(order) + "). Reason: " + gErrorMsg, lmtError, ldNone);
            return holdBackForPayment(order);
        }
        s.FDocNo = docNo;
        if (!posted && !PostOrderPayment(order)) return holdBackForPayment(order);
        // The run that posted the payment may have ended before its balance step.
        if (posted) imp_RefreshPaymentBalances(payment);
    }
    if (!balanced) return holdBackForBalances(order);
    return UpdateOrderStatus(order);
}

// The document's total against the shop's. They part only where the shop
// charged something the document cannot book (fee lines without a fee
// item): that is said.
void checkTotals(const TWooOrder& order) {
    const auto& s = gOrderImport;
    const TOrderAmounts a = imp_OrderAmounts(order);
    if (a.unbookedFees != 0)
        imp_Log("[CreateOrder] Order " + imp_DQ(orderId(order)) + " has fee lines of " +
                    sfg_FloatToStr(imp_UnitsValue(a.unbookedFees)) +
                    " that are not booked: no fee item is configured (FeeItem).",
                lmtWarning, ldNone);
    const double booked = sfg_RoundTo(s.FTotalIncl, 2);
    const double shop = sfg_RoundTo(amount(order.Total), 2);
    if (std::abs(booked - shop) > 0.005)
        imp_Log("[CreateOrder] The total of sales order " + imp_DQ(s.FDocNo) + " (" + sfg_FloatToStr(booked) +
                    ", after the shop's discount) differs from the total of order " + imp_DQ(orderId(order)) + " (" +
                    sfg_FloatToStr(shop) + ").",
                lmtWarning, ldNone);
}

// One waiting order of the run (number `count` of `of`): checked, loaded
// and imported. False when it was refused or could not be loaded.
bool importWaitingOrder(const TWaitingOrder& w, const std::string& status, size_t count, size_t of) {
    if (!acceptable(w, status)) return false;
    TWooOrder order;
    std::string reason;
    try {
        if (!order.LoadFromJSON(w.text)) reason = "The provided JSON string is invalid and could not be loaded.";
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (!reason.empty()) {
        imp_Fail("[ProcessOrders] An error occurred while processing order: " +
                     (w.number.empty() ? std::to_string(w.id) : w.number) + ". Reason: " + reason,
                 lmtWarning, ldNone);
        return false;
    }
    syss_WriteMemo("Processing " + imp_DQ(orderId(order)) + " order " + std::to_string(count) + " of " +
                       std::to_string(of),
                   lmtInformation, ldOut);
    const TOrderInProgress named(order.OrderId);
    try {
        importOrder(order);
    } catch (const std::exception& e) {
        // One order that cannot be imported never stops the others.
        imp_Fail("[ProcessOrders] Order " + imp_DQ(orderId(order)) + " was skipped. Reason: " + e.what(), lmtError,
                 ldNone);
    }
    return true;
}

}  // namespace

// ---- The driver ----------------------------------------------------------------------------------

bool ProcessOrders() {
    bool result = true;
    auto& s = gOrderImport;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(gSettings.orderImportDeadline);
    s.FWH = sfg_Trim(sfcor_GetParam("SYS", 177));
    s.FTxTp = sfcor_GetParam("SYS", 168);
    if (s.FTxTp.empty()) s.FTxTp = "DEBSOR";
    syse_TxTp = s.FTxTp;
    const std::string status = sfcor_GetParam("SYS", 166);

    // The first page of waiting orders, whose paging headers say how many
    // there are: no separate count.
    syss_WriteMemo("Retriveing number of order pages...", lmtInformation, ldOut);
    TWooCommerceAPI first(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    if (!first.ListOrders(1, kOrderPageSize, status)) {
        syse_ReturnMsg = first.LastErrorMessage();
        syss_WriteMemo(syse_ReturnMsg, lmtWarning, ldIn);
        return false;
    }
    TPaging paging;
    if (!pagingOf(first, paging)) return false;
    if (paging.pages == 0) {
        syss_WriteMemo("[ProcessOrders] NO ORDERS TO PROCESS", lmtInformation, ldIn);
        return true;
    }
    syss_WriteMemo("Number of orders: " + std::to_string(paging.total), lmtInformation, ldIn);
    syss_WriteMemo("Total order pages: " + std::to_string(paging.pages), lmtInformation, ldIn);
    syss_WriteMemo("Retriveing number of order pages...Complete!", lmtInformation, ldIn);
    syss_WriteMemo(" ", lmtInformation, ldNone);
    s.FVATIndicator = sfcor_GetParam("CO", 5);

    std::vector<TWaitingOrder> waiting;
    if (!readWaitingOrders(status, paging, deadline, first, waiting)) result = false;

    // The buyers of all the waiting orders first (each read once, 100 to a
    // request); then the orders, a page's worth at a time, the on-hold
    // updates of a page's orders taken over sent together while the next
    // page's orders are imported.
    TOnHoldBatch onHold;
    TBuyerCache buyers;
    const TOrderRun run(onHold, buyers);
    std::vector<long long> buyerIds;
    for (const TWaitingOrder& w : waiting)
        if (w.unreadable.empty() && w.customer > 0) buyerIds.push_back(w.customer);
    if (!pastDeadline(deadline)) buyers.Prefetch(buyerIds);
    const size_t of = waiting.size();
    for (size_t from = 0; from < of; from += kOrderPageSize) {
        const size_t to = std::min(of, from + static_cast<size_t>(kOrderPageSize));
        for (size_t count = from + 1; count <= to; ++count) {
            // The window's Stop: the order in progress has ended, the rest wait in the shop.
            if (app_StopRequested()) {
                syss_WriteMemo("Stopping: the remaining " + std::to_string(of - count + 1) +
                                   " orders stay waiting in the shop for the next run.",
                               lmtInformation, ldNone);
                onHold.Flush();
                return result && onHold.Refused() == 0;
            }
            if (pastDeadline(deadline)) {
                deadlineReached("order " + std::to_string(count) + " to " + std::to_string(of) + " of this pass");
                onHold.Flush();
                return false;
            }
            if (!importWaitingOrder(waiting[count - 1], status, count, of)) result = false;
        }
        onHold.Send();
    }
    onHold.Flush();
    return result && onHold.Refused() == 0;
}

// ---- The sales document --------------------------------------------------------------------------

bool imp_LookupDocNo(const std::string& sql, std::string& docNo) {
    gErrorCode = 0;
    gErrorMsg.clear();
    docNo.clear();
    try {
        TQuery& q = imp_Store().vQuery5;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(sql);
        q.Open();
        const bool found = !q.Eof();
        if (found) docNo = q.FieldByName("DocNo").AsString();
        q.Close();
        return found;
    } catch (const DbError& e) {
        if (gData) gData->vQuery5.Close();
        gErrorCode = 1;
        gErrorMsg = e.what();
        return false;
    }
}

std::string imp_FindOrderDocument(const TWooOrder& order) {
    const auto& s = gOrderImport;
    std::string docNo;
    imp_LookupDocNo("SELECT [DocNo] FROM ORDHeader WITH (NOLOCK) WHERE [CO] = " + quote(gCO) +
                        "   AND [Branch] = " + quote(gDebBranch) + "   AND [TxTp] = " + quote(s.FTxTp) +
                        "   AND [Reference] = " + quote(sfg_CutText(orderId(order), 20)) +
                        "   AND [Details] = " + wooj::Q(sfg_CutText(order.OrderKey, 250)),
                    docNo);
    return docNo;
}

void imp_OrderPayment(const TWooOrder& order) {
    auto& s = gOrderImport;
    s.FPaid = s.FCash = s.FCheques = s.FCreditCards = s.FWallets = s.FTransfers = s.FVouchers = 0;
    s.FPaymentDate = sfg_Trim(imp_ErpDate(order.DateCreated));
    if (!paidOnline(order)) return;
    if (order.DatePaid.empty() || order.DatePaid == "null") return;
    s.FPaymentDate = sfg_Trim(imp_ErpDate(order.DatePaid));
    // What the shop kept: its total less what it refunded before the import.
    const TOrderAmounts a = imp_OrderAmounts(order);
    const long long kept = imp_RoundUnitsToCents(a.shop) - a.refunded;
    s.FCreditCards = s.FPaid = kept > 0 ? imp_UnitsValue(imp_RoundUnitsToCents(kept)) : 0;
}

bool CreateOrder(const TWooOrder& order) {
    auto& s = gOrderImport;
    const std::string id = orderId(order);
    if (order.OrderId == 0) return imp_Fail("Failed to create order! The online order does not have an ID.", lmtError, ldNone);

    // An order in another currency would be booked unconverted.
    if (sfg_SameText(sfg_Trim(sfcor_GetParam("CO", 30)), "Y")) {
        const std::string home = sfg_Trim(sfcor_GetParam("CO", 32));
        if (!home.empty() && !order.Currency.empty() && !sfg_SameText(sfg_Trim(order.Currency), home))
            return imp_Fail("[CreateOrder] Order " + imp_DQ(id) + " is in " + imp_DQ(order.Currency) +
                                ", not in the company's currency " + imp_DQ(home) + ": it is not imported.",
                            lmtError, ldNone);
    }

    s.FAccount = sfg_Trim(s.FTxTp) == "DEBQOD" ? sfcor_GetParam("BRANCH", 51) : sfcor_GetParam("CO", 61);
    s.FTillNo = gDefTillNo;
    if (!GetDebtor()) return false;

    const std::string written = imp_FindOrderDocument(order);
    if (gErrorCode == 1)
        return imp_Fail("[CreateOrder] Error looking for the sales order of order " + imp_DQ(id) + ". Reason: " + gErrorMsg,
                        lmtError, ldNone);
    if (!written.empty()) return completeImportedOrder(order, written);

    s.FTranDate = imp_ErpDate(order.DateCreated);
    s.FTranTime = imp_ErpTime(order.DateCreated);
    s.FTransport = amount(order.ShippingTotal);
    std::vector<TOrderLineState> items;
    if (!imp_CheckOrderLines(order, items)) return false;

    s.FDocNo = sld_GenerateDocNo(gCO, gBranch, "DEB", s.FTxTp);
    if (s.FDocNo == "0")
        return imp_Fail("[CreateOrder] Error generating document number. Reason: " + gErrorMsg, lmtError, ldNone);

    sfg_ClearSQL();
    if (!CreateOrderLines(order, &items)) return false;
    if (s.FTransport != 0 && !CreateShippingLine(order)) return false;
    if (!imp_CreateFeeLines(order)) return false;
    if (!CreateOrderHeader(order)) return false;
    if (!imp_Store().cor_ExecSQL(1))
        return imp_Fail("[CreateOrder] SQL commit error creating sales order. Reason: " + gErrorMsg, lmtError, ldNone);
    checkTotals(order);
    reportRefunds(order);

    // Only a committed document (and a posted payment) lets the order leave
    // the waiting status; a failure after the commit is healed by the next
    // run, which finds the document again.
    const std::string salesOrder = s.FDocNo;
    const bool balanced = ProcessSalesOrderbalances();
    const bool offline = IsAllowedPaymentMethod(order.PaymentMethod);
    s.FDocNo = salesOrder;
    if (paidOnline(order) && s.FPaid > 0 && !PostOrderPayment(order)) return holdBackForPayment(order);
    if (!balanced) return holdBackForBalances(order);
    // The success line follows the shop's confirmation of the on-hold. An
    // order paid outside the shop (on delivery, by transfer) has no payment
    // to post; it gets its line all the same, saying so.
    std::string created =
        "Order " + imp_DQ(id) + " was successfully created. Local Order Number: " + imp_DQ(salesOrder) + ".";
    if (sfg_Trim(s.FTxTp) == "DEBSOR" && order.Status == "processing" && offline)
        created += " Its payment method " + imp_DQ(order.PaymentMethod) + " is settled outside the shop: no payment is posted.";
    return UpdateOrderStatus(order, created);
}

bool GetDebtor() {
    auto& s = gOrderImport;
    try {
        TQuery& q = imp_Store().vQuery6;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM DEBMaster WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
        q.SQL.Add("   AND [Account] = " + quote(s.FAccount));
        q.Open();
        if (q.Eof()) {
            q.Close();
            return imp_Fail("[GetDebtor] Missing data. Reason: Account " + imp_DQ(s.FAccount) + " does not exist.", lmtError,
                        ldNone);
        }
        s.FVATIndicator = q.FieldByName("VATIndicator").AsString();
        s.FTermDays = static_cast<int>(q.FieldByName("MonthEnd").AsInteger());
        q.Close();
        return true;
    } catch (const DbError& e) {
        if (gData) gData->vQuery6.Close();
        return imp_Fail(std::string("[GetDebtor] SQL commit getting debtor information. Reason: ") + e.what(), lmtError,
                    ldNone);
    }
}

}  // namespace tobrix
