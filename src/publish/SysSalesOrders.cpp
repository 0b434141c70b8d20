#include "publish/SysSalesOrders.h"

#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLogIn.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace SysSalesOrders {

std::string FDocNo;
std::string FTxTp;
long long FOrderID = 0;

namespace {

bool fail(const std::string& text, TLogMessageType type) {
    sysb_ReturnMsg = text;
    syss_WriteMemo(text, type, ldNone);
    return false;
}

void closeQuery() {
    if (gData) gData->vQuery1.Close();
}

}  // namespace

bool GetSourceData() {
    FTxTp.clear();
    FDocNo.clear();
    const std::string what = "Error getting sales invoice document:" + sysb_DocNo + ". Reason: ";
    try {
        if (!gData) throw DbError("The store data module is not available.");
        TQuery& q = gData->vQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM DOCHeader WITH (NOLOCK)");
        q.SQL.Add(" WHERE CO = " + quote(sysb_CO));
        q.SQL.Add("   AND SourceBranch = " + quote(gBranch));
        q.SQL.Add("   AND Account = " + quote(sysb_Account));
        q.SQL.Add("   AND TxTp = " + quote(sysb_TxTp));
        q.SQL.Add("   AND DocNo = " + quote(sysb_DocNo));
        q.Open();
        if (q.Eof()) {
            q.Close();
            return fail(what + "Local document not found.", lmtWarning);
        }
        FTxTp = q.FieldByName("BaseType").AsString();
        FDocNo = q.FieldByName("BaseRef").AsString();
        q.Close();
    } catch (const DbError& e) {
        closeQuery();
        return fail(what + e.what(), lmtError);
    }
    return true;
}

std::string ShopStatus(const std::string& xTxTp) {
    if (sfg_SameText(xTxTp, "POSCSH") || sfg_SameText(xTxTp, "POSASL")) return "completed";
    if (sfg_SameText(xTxTp, "POSCSR") || sfg_SameText(xTxTp, "POSART")) return "refunded";
    return "";
}

}  // namespace SysSalesOrders

using namespace SysSalesOrders;

bool GetSalesOrder() {
    FOrderID = 0;
    const std::string what = "Error getting local sales order document:" + FDocNo + ". Reason: ";
    try {
        if (!gData) throw DbError("The store data module is not available.");
        TQuery& q = gData->vQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM ORDHeader WITH (NOLOCK)");
        q.SQL.Add(" WHERE CO = " + quote(sysb_CO));
        q.SQL.Add("   AND SourceBranch = " + quote(gBranch));
        q.SQL.Add("   AND Account = " + quote(sysb_Account));
        q.SQL.Add("   AND TxTp = " + quote(FTxTp));
        q.SQL.Add("   AND DocNo = " + quote(FDocNo));
        q.Open();
        if (q.Eof()) {
            q.Close();
            return fail(what + "Local document not found.", lmtWarning);
        }
        const std::string reference = q.FieldByName("Reference").AsString();
        q.Close();
        const std::string t = sfg_Trim(reference);
        if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos || std::stoll(t) == 0)
            throw DbError("The reference \"" + reference + "\" of the sales order is not a shop order id.");
        FOrderID = std::stoll(t);
    } catch (const DbError& e) {
        closeQuery();
        return fail(what + e.what(), lmtError);
    }
    return true;
}

bool UpdateOrderStatus() {
    if (!GetSalesOrder()) return false;
    const std::string status = ShopStatus(sysb_TxTp);
    const std::string failed = "Error updating sales order (" + std::to_string(FOrderID) + ") status. Reason: ";
    // An empty status would be refused by the shop; say why without asking it.
    if (status.empty())
        return fail(failed + "The transaction type \"" + sysb_TxTp + "\" sets no order status.", lmtInformation);
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    if (!api.SetOrderStatus(FOrderID, status))
        return fail(failed + api.LastErrorMessage(), lmtInformation);
    sysb_ReturnMsg = "Success! Sales order (" + std::to_string(FOrderID) + ") status updated to " + status + ".";
    syss_WriteMemo(sysb_ReturnMsg, lmtInformation, ldNone);
    return true;
}

bool ProcessSalesOrders() {
    bool ok = false;
    try {
        ok = SysSalesOrders::GetSourceData() && UpdateOrderStatus();
    } catch (...) {
        closeQuery();
        throw;
    }
    closeQuery();
    if (ok) sysb_Status = kTrigDone;
    return ok;
}

void sso_ResetGlobals() {
    SysSalesOrders::FDocNo.clear();
    SysSalesOrders::FTxTp.clear();
    SysSalesOrders::FOrderID = 0;
}

}  // namespace tobrix
