#include "erp/posting/SysDeb.h"

#include <vector>

#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysDEBBalance_ReCalc.h"

namespace tobrix {

namespace {

// Computes one period's row of the account; the flag says whether the row
// is replaced (deleted and written in one batch) or updated in place.
bool calculatePeriod(const std::string& xAccount, int xMinAP, int xAP, bool replace) {
    dbal_Account = xAccount;
    dbal_MinAP = xMinAP;
    dbal_AP = xAP;
    dbal_ReplaceRow = replace;
    const bool ok = dbal_Calculate_Balance();
    dbal_ReplaceRow = false;
    return ok;
}

}  // namespace

bool deb_ReCalc_Aged_Balances(const std::string& xAccount, int xAP) {
    if (!gData) {
        gErrorMsg = "[deb_ReCalc_Aged_Balances] The store data module is not available.";
        return false;
    }
    int minAP = 0;
    try {
        TQuery& q = gData->vLoadQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT MIN(AP) AS [MinAP] FROM DebTxan WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
        q.SQL.Add("   AND [Account] = " + quote(xAccount));
        q.Open();
        minAP = q.Eof() ? 0 : static_cast<int>(q.FieldByName("MinAP").AsInteger());
        q.Close();
    } catch (const DbError& e) {
        gData->vLoadQuery1.Close();
        gErrorMsg = "[deb_ReCalc_Aged_Balances] Error reading debtors transactions. Reason: " + std::string(e.what());
        return false;
    }

    // Every period's row is computed from the account's first period on.
    if (!calculatePeriod(xAccount, minAP, xAP, true)) return false;
    if (xAP == gAP) return true;

    const int next = sld_GetNextAP(xAP);
    if (gErrorCode == 1) return false;
    if (next == 0) return true;  // no later period in SysAP

    std::vector<int> later;
    try {
        TQuery& q = gData->vQuery9;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [AP] FROM SysAP WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [AP] >= " + quote(std::to_string(next)));
        q.SQL.Add("   AND [AP] <= " + quote(std::to_string(gAP)));
        q.SQL.Add(" ORDER BY [AP] ");
        q.Open();
        for (; !q.Eof(); q.Next()) later.push_back(static_cast<int>(q.FieldByName("AP").AsInteger()));
        q.Close();
    } catch (const DbError& e) {
        gData->vQuery9.Close();
        gErrorMsg = "[deb_ReCalc_Aged_Balances] Error reading system account period. Reason: " + std::string(e.what());
        return false;
    }
    // A later period that fails is left as it was; the walk goes on.
    for (int ap : later) calculatePeriod(xAccount, minAP, ap, false);
    return true;
}

}  // namespace tobrix
