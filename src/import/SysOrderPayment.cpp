// The follow-up duties of an imported order: the shop status, the payment
// of an order paid online, and the on-sales-order stock quantities.
#include <exception>
#include <map>
#include <utility>
#include <vector>

#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysDEBPayments.h"
#include "erp/posting/SysSTK.h"
#include "erp/posting/TDocHeader.h"
#include "erp/triggers/TSvrTrig.h"
#include "import/ImportSteps.h"
#include "import/OrderBatches.h"
#include "import/OrderDocument.h"
#include "import/OrderImportState.h"
#include "import/SysCustomerResolution.h"
#include "import/SysOrders.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/orders/TWooOrder.h"

namespace tobrix {

namespace {

// The payment header of the current order, which settles sales order
// `salesOrder` (RefInv: what names the payment as this order's). `tranDate`
// is the date the payment is booked on; `note` is added to the notes.
void fillPaymentHeader(TDocHeader& h, const TWooOrder& order, const std::string& salesOrder, const std::string& tranDate,
                       const std::string& note) {
    // The amount is rounded to cents once, and that same figure fills every total, tender and
    // transfer field. Text fields are cut to their column widths; the contact is the buyer's name
    // cut to 20 characters.
    const auto& s = gOrderImport;
    const double paid = sfg_RoundTo(s.FPaid, 2);
    h.zCO = gCO;
    h.zBranch = gDebBranch;
    h.zTxTp = "DEBPMX";
    h.zTillNo = s.FTillNo;
    h.zDocNo = s.FDocNo;
    h.zAccount = s.FAccount;
    h.zTranDate = tranDate;
    h.zTranTime = sfg_Time();
    h.zName = sfg_CutText(s.FName, 50);
    h.zAddress1 = sfg_CutText(s.FAddress1, 40);
    h.zAddress2 = sfg_CutText(s.FAddress2, 40);
    h.zAddress3 = sfg_CutText(s.FAddress3, 40);
    h.zAddress4 = sfg_CutText(s.FAddress4, 40);
    h.zContact = sfg_CutText(s.FName, 20);
    h.zTelephone = sfg_CutText(s.FTelephone, 40);
    h.zSalesRep = sfg_CutText(s.FSalesRep, 10);
    // The shop order id, written as text, is what imp_PaymentExists searches on, so every payment
    // of this shop order is found again by it.
    h.zReference = std::to_string(order.OrderId);
    // imp_PaymentExists compares RefInv, trimmed, with the sales order number to tell this sales
    // order's payment from another with the same Reference.
    h.zRefInv = salesOrder;
    // VAT indicator "N" with excl equal to incl: the payment carries no VAT split.
    h.zVATIndicator = "N";
    h.zTotalExcl = paid;
    h.zTotalIncl = paid;
    h.zBaseType = "BANK";
    // The base reference is company parameter 69, read each time a header is filled.
    h.zBaseRef = sfcor_GetParam("CO", 69);
    h.zAP = s.FAP;
    h.zWH = s.FWH;
    h.zPaymentDate = sfg_CutText(s.FPaymentDate, 10);
    h.zDetails = "ECOMMERECE PAYMENT";
    // The notes read "Payment Method: " + method, then `note` (for example "; paid on " and the
    // shop's date), then any refund text. The whole is cut to 250 characters, so a long refund
    // list loses its tail.
    const std::string refund = imp_RefundText(order);
    h.zNotes = sfg_CutText("Payment Method: " + order.PaymentMethod + note +
                               (refund.empty() ? "" : "; refunded in the shop before the import: " + refund),
                           250);
    h.zTransfers = paid;
    h.zTendered = paid;
    h.zDTODate = sfg_Date(0);
    h.zDTOTime = sfg_Time();
    h.zDTOUser = sfg_CutText(gUserCode, 10);
    h.zDTOMacID = sfg_CutText(gPCName, 20);
    h.zUnAllocated = "Y";
    h.zStatus = "A";
    // The ageing buckets start at zero; "C" marks the document as a credit to the debtor.
    h.zDCurr = h.zD030 = h.zD060 = h.zD090 = h.zD120 = h.zD150 = h.zD180 = h.zDOver = 0;
    h.zDrCr = "C";
    h.zDetailLines = 0;
    h.zFinalTotal = paid;
    h.zManTotal = paid;
    h.zVersion = gVersion;
    h.zSourceBranch = gBranch;
}

}  // namespace

bool UpdateOrderStatus(const TWooOrder& order, const std::string& done) {
    // Done only when the shop answers with the order on hold; in a run, the
    // update goes out with the run's others (OrderBatches.h) and its outcome
    // is logged when they are sent.
    const long long id = order.OrderId;
    // The callback takes `id` and `done` by value because it can run after this call returns, when
    // the batch is sent. Whatever imp_PutOnHold returns is passed on unchanged.
    return imp_PutOnHold(id, [id, done](bool ok, const std::string& error) {
        if (ok) {
            // An empty `done` writes no success line; only a failure is logged.
            if (!done.empty()) syss_WriteMemo(done, lmtInformation, ldNone);
            return;
        }
        syse_ReturnMsg = "Error updating sales order (" + std::to_string(id) + ") status. Reason: " + error;
        syss_WriteMemo(syse_ReturnMsg, lmtError, ldNone);
    });
}

// Only these three exact, case-sensitive codes count as settled outside the shop. Every other
// method of a processing DEBSOR order counts as paid online (paidOnline).
bool IsAllowedPaymentMethod(const std::string& method) {
    return method == "cod" || method == "bacs" || method == "cheque";
}

// Reads every DEBPMX payment of the account whose Reference is the shop order id. A payment counts
// as this order's when its RefInv is `salesOrder`, or when its RefInv is blank and its stamp is no
// earlier than the sales order's. A database error returns false with gErrorCode 1, so callers
// must check gErrorCode to tell "none found" from "not checked".
bool imp_PaymentExists(const TWooOrder& order, const std::string& salesOrder, std::string* docNo) {
    const auto& s = gOrderImport;
    // These are reset here so that a gErrorCode of 1 after the call can only come from this check.
    gErrorCode = 0;
    gErrorMsg.clear();
    struct Payment {
        std::string docNo, refInv, stamp;
    };
    std::vector<Payment> payments;
    std::string orderStamp;
    try {
        TQuery& q = imp_Store().vQuery5;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [DocNo], [RefInv], [DTODate], [DTOTime] FROM DocHeader WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
        q.SQL.Add("   AND [Account] = " + quote(s.FAccount));
        q.SQL.Add("   AND [TxTp] = " + quote("DEBPMX"));
        q.SQL.Add("   AND [Reference] = " + quote(std::to_string(order.OrderId)));
        q.Open();
        for (; !q.Eof(); q.Next())
            payments.push_back({q.FieldByName("DocNo").AsString(), sfg_Trim(q.FieldByName("RefInv").AsString()),
                                q.FieldByName("DTODate").AsString() + " " + q.FieldByName("DTOTime").AsString()});
        q.Close();
        bool unnamed = false;
        // The sales order's own stamp is read only when some payment names no sales order, saving
        // a query in the usual case.
        for (const Payment& p : payments) unnamed = unnamed || p.refInv.empty();
        if (unnamed) {
            q.SQL.Clear();
            q.SQL.Add("SELECT [DTODate], [DTOTime] FROM ORDHeader WITH (NOLOCK)");
            q.SQL.Add(" WHERE [CO] = " + quote(gCO));
            q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
            q.SQL.Add("   AND [TxTp] = " + quote(s.FTxTp));
            q.SQL.Add("   AND [DocNo] = " + quote(salesOrder));
            q.Open();
            // If the sales order row is not found, orderStamp stays empty, and a payment with a
            // blank RefInv then never matches.
            if (!q.Eof()) orderStamp = q.FieldByName("DTODate").AsString() + " " + q.FieldByName("DTOTime").AsString();
            q.Close();
        }
    } catch (const DbError& e) {
        if (gData) gData->vQuery5.Close();
        gErrorCode = 1;
        gErrorMsg = "Error has occured while checking duplicate records in table (DocHeader)" + kCR +
                    "Error details: " + e.what();
        return false;
    }
    for (const Payment& p : payments) {
        // An empty `salesOrder` can match only through the blank-RefInv rule below.
        const bool settles = !salesOrder.empty() && p.refInv == salesOrder;
        // Written without a sales order named: the order's when written after it.
        const bool unnamedAfter = p.refInv.empty() && !orderStamp.empty() && p.stamp >= orderStamp;
        if (settles || unnamedAfter) {
            // `docNo` is optional; when given, it receives the first matching payment's number.
            if (docNo) *docNo = p.docNo;
            return true;
        }
    }
    return false;
}

bool imp_RefreshPaymentBalances(const std::string& docNo) {
    // The payment's type and number are set in the globals before the call. On failure only a
    // warning is logged, so callers can carry on.
    spm_TxTp = "DEBPMX";
    spm_DocNo = docNo;
    if (spm_WriteServerPayment()) return true;
    imp_Log("[CreateOrder] The debtor balances of payment " + imp_DQ(docNo) +
                " could not be refreshed. Reason: " + gErrorMsg,
            lmtWarning, ldNone);
    return false;
}

bool PostOrderPayment(const TWooOrder& order) {
    auto& s = gOrderImport;
    const std::string id = std::to_string(order.OrderId);
    gErrorCode = 0;
    gErrorMsg.clear();
    gErrorLogMsg.clear();
    // Each failure is logged and returned as false, except for the duplicate below.
    auto failed = [&](const std::string& reason, TLogDirection dir) {
        gErrorLogMsg = "Error posting payment for order (" + id + "). Reason: " + reason;
        syse_ReturnMsg = gErrorLogMsg;
        syss_WriteMemo(gErrorLogMsg, lmtError, dir);
        return false;
    };
    syss_WriteMemo("Post sales order payment...", lmtInformation, ldNone);

    // The sales order the payment settles: it names the payment as this
    // order's (another order with the same number has its own).
    const std::string salesOrder = s.FDocNo;
    // A payment already on file is logged, but the call returns true, so the order is not held
    // back for it.
    if (imp_PaymentExists(order, salesOrder)) {
        failed("Duplicate payment found", ldNone);
        return true;
    }
    // A gErrorCode of 1 here comes from the duplicate check: the database could not be read.
    if (gErrorCode == 1) return failed(gErrorMsg, ldNone);
    if (sfg_Trim(s.FPaymentDate).empty()) return failed("The payment date is invalid or blank.", ldNone);

    // sld_GetPeriod can set gErrorCode 1, checked on the next line.
    s.FAP = sld_GetPeriod(s.FPaymentDate);
    if (gErrorCode == 1) return failed(gErrorMsg, ldIn);
    std::string tranDate = s.FPaymentDate, note;
    const std::string today = sfg_Date(0);
    // Example: gAP is 5 and a past payment date falls in period 3. The payment is booked today in
    // period 5. A past date whose period is not found (FAP 0) is booked today too. A date in a
    // period after the current one fails instead.
    if (s.FAP != gAP && s.FPaymentDate < today && (s.FAP == 0 || s.FAP < gAP)) {
        // Paid before the current period: the order is on hold already and
        // never comes back, so the payment is booked today, in the current
        // period, and the shop's date is kept in the notes.
        syss_WriteMemo("[PostOrderPayment] The payment of order (" + id + ") is dated " + s.FPaymentDate +
                           ", before the current accounting period: it is booked on " + today + ".",
                       lmtWarning, ldNone);
        note = "; paid on " + s.FPaymentDate;
        tranDate = today;
        s.FAP = gAP;
    } else if (s.FAP != gAP) {
        return failed("Payment date out of current accounting period", ldNone);
    }
    // A full refund leaves FPaid at 0 and is refused here; both callers post only when FPaid > 0.
    if (s.FPaid <= 0) return failed("Payment amount must be greater than zero.", ldNone);

    // From here on, FDocNo holds the payment's number, not the sales order's. Callers set it back
    // before they use it again.
    s.FDocNo = sld_GenerateDocNo(gCO, gBranch, "DEB", "DEBPMT");
    // "0" is how sld_GenerateDocNo reports failure, with the reason in gErrorMsg.
    if (s.FDocNo == "0") return failed(gErrorMsg, ldNone);

    // Header, journals, debtor rows and trigger commit together or not at
    // all, so a retry after any failure posts the payment once.
    TDocHeader h(imp_Store().Corvale);
    h.Prepare();
    fillPaymentHeader(h, order, salesOrder, tranDate, note);
    if (!spm_PostNewPayment(h)) return failed(gErrorMsg, ldIn);

    syse_ReturnMsg = "Payment for order (" + id + ") has been successfully posted.";
    syss_WriteMemo(syse_ReturnMsg, lmtInformation, ldNone);
    // The SMS goes only when system parameter 102 is "Y", after the payment is posted.
    if (sfcor_GetParam("SYS", 102) == "Y")
        SendSMS("DEBPMT", "C", s.FCellPhone, s.FName, s.FPaymentDate, order.TransactionID, order.OrderKey);
    return true;
}

// Unlike PostOrderPayment, this only queues the header's SQL in the shared buffer. Nothing is
// written until the caller executes that buffer. FDocNo serves as both the document number and
// RefInv.
bool WritePaymentHeader(const TWooOrder& order) {
    gErrorCode = 0;
    gErrorMsg.clear();
    TDocHeader h(imp_Store().Corvale);
    h.Prepare();
    fillPaymentHeader(h, order, gOrderImport.FDocNo, gOrderImport.FPaymentDate, "");
    std::string result;
    h.GenerateSQL(result);
    // GenerateSQL reports "0" on success, else the error text, which goes to gErrorMsg.
    if (result != "0") {
        gErrorMsg = result;
        return false;
    }
    sfg_AddSQL(h.zReturnSQL);
    return true;
}

bool ProcessSalesOrderbalances() {
    auto& s = gOrderImport;
    // Quote types (DEBQOT, DEBQOD) leave the stock balances untouched and count as success.
    if (sfg_SameText(syse_TxTp, "DEBQOT") || sfg_SameText(syse_TxTp, "DEBQOD")) return true;
    syss_WriteMemo("Updating sales order stock balances...", lmtInformation, ldNone);
    struct Line {
        std::string code, link, wh;
    };
    std::vector<Line> lines;
    try {
        TQuery& q = imp_Store().vQuery5;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [StockCode], [LinkCode], [WH] FROM ORDDetails WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
        q.SQL.Add("   AND [TxTp] = " + quote(s.FTxTp));
        q.SQL.Add("   AND [TillNo] = " + quote(s.FTillNo));
        q.SQL.Add("   AND [DocNo] = " + quote(s.FDocNo));
        q.SQL.Add("   AND [Account] = " + quote(s.FAccount));
        q.SQL.Add("   AND [TranDate] = " + quote(s.FTranDate));
        // Lines of stock type "H" are left out, as they hold no stock.
        q.SQL.Add("   AND [StockType] <>'H'");
        q.Open();
        // Each item and warehouse once, however many lines it has: its
        // quantity on sales orders is counted over all of them at once, so
        // the step costs one count per item, not one per line.
        std::map<std::pair<std::string, std::string>, bool> seen;
        for (; !q.Eof(); q.Next()) {
            Line l{q.FieldByName("StockCode").AsString(), q.FieldByName("LinkCode").AsString(),
                   q.FieldByName("WH").AsString()};
            // The key is item and warehouse; only the first line's LinkCode is kept. Example: item
            // A on three lines in warehouse 01 and one line in 02 gives two counts.
            if (seen.emplace(std::make_pair(l.code, l.wh), true).second) lines.push_back(std::move(l));
        }
        q.Close();
    } catch (const DbError& e) {
        if (gData) gData->vQuery5.Close();
        imp_Log("There was an issue reading the local order document" + kCR + "Error Details: " + e.what(),
                       lmtWarning, ldNone);
        return false;
    }
    // An order of service items alone (stock type "H") holds no stock.
    if (lines.empty()) return true;
    // Every item's UPDATE and trigger row are queued in the cleared buffer and committed together
    // at the end. A failure on any item returns before the commit, so no balance is written.
    sfg_ClearSQL();
    for (const auto& l : lines) {
        if (!UpdateSalesOrderBalance(l.code, l.link, l.wh)) return false;
        if (!Write_LocalSvrTrig("STKBAL", l.code, "", "")) {
            imp_Log("There was an issue updating the order balances" + kCR + "Error Details: " + gErrorMsg,
                           lmtWarning, ldNone);
            return false;
        }
    }
    if (!imp_Store().cor_ExecSQL(1)) {
        imp_Log("There was an issue updating the order balances" + kCR + "Error Details: " + gErrorMsg,
                       lmtWarning, ldNone);
        return false;
    }
    syss_WriteMemo("Sales order stock balances have been successfully updated.", lmtInformation, ldNone);
    return true;
}

bool UpdateSalesOrderBalance(const std::string& StockCode, const std::string& LinkCode, const std::string& WH) {
    auto& s = gOrderImport;
    s.FDStockCode = StockCode;
    s.FDLinkCode = LinkCode;
    if (!GetStockItem("N")) return false;
    // Reset so that the check below sees only an error from the count.
    gErrorCode = 0;
    // The quantity is counted over every sales order of the item in this warehouse, not just this
    // one, then rounded to FDQtyDecimal. GetStockItem must have succeeded first.
    const double qty = sfg_RoundTo(sk_CalcSalesOrderQty(StockCode, WH), s.FDQtyDecimal);
    if (gErrorCode == 1) {
        // Never write 0 over the stored quantity because it could not be counted.
        imp_Log("There was an issue updating the order balances" + kCR + "Error Details: " + gErrorMsg,
                       lmtWarning, ldNone);
        return false;
    }
    // An item without a balance row in the warehouse would be updated by
    // nothing; say so instead of passing over it.
    if (!sld_CheckDuplicates("SELECT [StockCode] FROM STKBalance WITH (NOLOCK) WHERE [CO] = " + quote(gCO) +
                                 "   AND [Branch] = " + quote(gStkBranch) + "   AND [StockCode] = " + quote(StockCode) +
                                 "   AND [WH] = " + quote(WH),
                             "STKBalance")) {
        if (gErrorCode == 1) {
            imp_Log("There was an issue updating the order balances" + kCR + "Error Details: " + gErrorMsg,
                           lmtWarning, ldNone);
            return false;
        }
        imp_Log("[UpdateSalesOrderBalance] Item " + imp_DQ(StockCode) + " has no stock balance in warehouse " +
                           imp_DQ(WH) + ": its sales-order quantity is not updated.",
                       lmtWarning, ldNone);
        return true;
    }
    // Only queued: ProcessSalesOrderbalances commits it with the other items' updates and
    // triggers.
    sfg_AddSQL("UPDATE STKBalance SET [SalesOrder] = " + quote(sfg_FloatToStr(qty)) + "," + sfg_UpdateDTO() +
               " WHERE [CO] = " + quote(gCO) + "   AND [Branch] = " + quote(gStkBranch) +
               "   AND [StockCode] = " + quote(StockCode) + "   AND [WH] = " + quote(WH));
    return true;
}

bool Write_LocalSvrTrig(const std::string& TxTp, const std::string& StockCode, const std::string& LinkCode,
                        const std::string& PriceCode) {
    gErrorCode = 0;
    gErrorMsg.clear();
    TSvrTrig t(imp_Store().Corvale);
    t.Prepare();
    t.zCO = gCO;
    // The trigger row uses gBranch, while the balance update uses gStkBranch.
    t.zBranch = gBranch;
    t.zTxTp = TxTp;
    t.zStockCode = StockCode;
    t.zLinkCode = LinkCode;
    t.zPriceCode = PriceCode;
    t.zCreateDate = sfg_Date(0);
    t.zCreateTime = sfg_Time();
    t.zCreateUser = gUserCode;
    t.zCreateMacID = gMACAddress;
    std::string result;
    t.GenerateSQL(result);
    // On failure gErrorMsg keeps GenerateSQL's text for the caller's log; on success it is cleared
    // and the trigger's SQL joins the shared buffer.
    gErrorMsg = result;
    if (result != "0") return false;
    gErrorMsg.clear();
    sfg_AddSQL(t.zReturnSQL);
    return true;
}

}  // namespace tobrix
