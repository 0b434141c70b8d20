/*
 * Sets a shop order's status from a point-of-sale document. GetSourceData reads the document's
 * BaseType and BaseRef into FTxTp and FDocNo. GetSalesOrder uses those to find the sales order and
 * parses its Reference into FOrderID. UpdateOrderStatus then maps the trigger type to a status and
 * sends it. The calls must run in this order, because each one reads the unit state the previous
 * one wrote; ProcessSalesOrders chains them under pub_RunRoutine, with closeQuery as its cleanup.
 */
#include "publish/SysSalesOrders.h"

#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLogIn.h"
#include "publish/SysPublishFrame.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace SysSalesOrders {

std::string FDocNo;
std::string FTxTp;
long long FOrderID = 0;

namespace {

void closeQuery() {
    // Closing is skipped when no data modules exist.
    if (gData) gData->vQuery1.Close();
}

// The look-up of a document of the trigger's account by type and number.
TTriggerLookUp documentLookUp(const TTrigger& t, const char* table, const std::string& txTp, const std::string& docNo,
                              const std::string& failed) {
    TTriggerLookUp look;
    // Every filter value goes through quote, and the branch is the logged-in gBranch rather than a
    // field of the trigger.
    look.Lines = {std::string("SELECT * FROM ") + table + " WITH (NOLOCK)",
                  " WHERE CO = " + quote(t.CO),
                  "   AND SourceBranch = " + quote(gBranch),
                  "   AND Account = " + quote(t.Account),
                  "   AND TxTp = " + quote(txTp),
                  "   AND DocNo = " + quote(docNo)};
    look.Failed = failed;
    // The not-found message extends the failure prefix, so both name the same document.
    look.NotFound = failed + "Local document not found.";
    return look;
}

}  // namespace

bool GetSourceData(TTrigger& xTrigger) {
    // Cleared first, so a failed look-up leaves GetSalesOrder no values from an earlier trigger.
    FTxTp.clear();
    FDocNo.clear();
    const TTriggerLookUp look = documentLookUp(xTrigger, "DOCHeader", xTrigger.TxTp, xTrigger.DocNo,
                                               "Error getting sales invoice document:" + xTrigger.DocNo + ". Reason: ");
    return pub_LookUp(xTrigger, look, [](TQuery& q) {
        FTxTp = q.FieldByName("BaseType").AsString();
        FDocNo = q.FieldByName("BaseRef").AsString();
    });
}

std::string ShopStatus(const std::string& xTxTp) {
    if (sfg_SameText(xTxTp, "POSCSH") || sfg_SameText(xTxTp, "POSASL")) return "completed";
    if (sfg_SameText(xTxTp, "POSCSR") || sfg_SameText(xTxTp, "POSART")) return "refunded";
    return "";
}

}  // namespace SysSalesOrders

using namespace SysSalesOrders;

bool GetSalesOrder(TTrigger& xTrigger) {
    // Reset first, so a failure never leaves an earlier order id in place.
    FOrderID = 0;
    const TTriggerLookUp look = documentLookUp(xTrigger, "ORDHeader", FTxTp, FDocNo,
                                               "Error getting local sales order document:" + FDocNo + ". Reason: ");
    return pub_LookUp(xTrigger, look, [](TQuery& q) {
        const std::string reference = q.FieldByName("Reference").AsString();
        const std::string t = sfg_Trim(reference);
        // The reference must be 1 to 18 digits and not zero; 18 digits always fit in a long long,
        // so stoll cannot overflow. For example, " 00123 " trims to "00123" and gives 123, while
        // "0", "12a" or 19 digits are refused.
        if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos || std::stoll(t) == 0)
            throw DbError("The reference \"" + reference + "\" of the sales order is not a shop order id.");
        FOrderID = std::stoll(t);
    });
}

bool UpdateOrderStatus(TTrigger& xTrigger, TWooCommerceAPI& xShop) {
    if (!GetSalesOrder(xTrigger)) return false;
    // The status is taken from the trigger's own type (the point-of-sale document), not from
    // FTxTp, which is the sales order's type.
    const std::string status = ShopStatus(xTrigger.TxTp);
    const std::string failed = "Error updating sales order (" + std::to_string(FOrderID) + ") status. Reason: ";
    // An empty status would be refused by the shop; say why without asking it.
    if (status.empty())
        return pub_Fail(xTrigger, failed + "The transaction type \"" + xTrigger.TxTp + "\" sets no order status.",
                        lmtInformation);
    // A refusal by the shop fails the trigger at information level, the same as an unmapped type.
    if (!xShop.SetOrderStatus(FOrderID, status))
        return pub_Fail(xTrigger, failed + xShop.LastErrorMessage(), lmtInformation);
    xTrigger.ReturnMsg = "Success! Sales order (" + std::to_string(FOrderID) + ") status updated to " + status + ".";
    syss_WriteMemo(xTrigger.ReturnMsg, lmtInformation, ldNone);
    return true;
}

bool ProcessSalesOrders(TTrigger& xTrigger, TWooCommerceAPI& xShop) {
    // The && short-circuits: no order look-up and no shop call happen when the document is not
    // found.
    return pub_RunRoutine(
        xTrigger, [&] { return SysSalesOrders::GetSourceData(xTrigger) && UpdateOrderStatus(xTrigger, xShop); },
        closeQuery);
}

void sso_ResetGlobals() {
    SysSalesOrders::FDocNo.clear();
    SysSalesOrders::FTxTp.clear();
    SysSalesOrders::FOrderID = 0;
}

}  // namespace tobrix
