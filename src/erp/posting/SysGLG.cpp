/*
 * Reads one bank row of the current company from GLGBankMaster and returns its name, ledger
 * account and last cheque number in the shared parameter registers; gErrorCode tells a missing
 * bank from a failed read.
 */
#include "erp/posting/SysGLG.h"

#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLogIn.h"

namespace tobrix {

bool glg_GetBank(const std::string& xBankCode) {
    // Cleared before the try, so the not-found path and the error path both leave the registers
    // empty.
    sfg_ResetParamFields("");
    gErrorCode = 0;
    gErrorMsg.clear();
    try {
        if (!gData) throw DbError("The store data module is not available.");
        TQuery& q = gData->vLoadQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM GLGBankMaster WITH (NOLOCK) ");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO) + " AND [BankCode] = " + quote(xBankCode));
        q.Open();
        if (q.Eof()) {
            q.Close();
            return false;
        }
        const std::string name = q.FieldByName("BankName").AsString();
        const long long glAccNo = q.FieldByName("GLAccNo").AsInteger();
        const long long lastCheque = q.FieldByName("LastCheqNo").AsInteger();
        // The three values are held in locals until the query is closed, so the registers change
        // only once the whole row has been read.
        q.Close();
        gSParam1 = name;
        gIParam1 = glAccNo;
        gIParam2 = lastCheque;
        return true;
    } catch (const DbError& e) {
        // Guarded because the missing-module throw reaches this handler with gData null.
        if (gData) gData->vLoadQuery1.Close();
        // Inside the unattended cycle the failure is logged, not shown in a
        // dialog that would stop the service until someone closes it.
        gErrorCode = 1;
        gErrorMsg = "SQL Error on Table: GLGBankMaster :-" + kCR + e.what();
        syss_WriteMemo("[glg_GetBank] " + gErrorMsg, lmtError, ldNone);
        return false;
    }
}

}  // namespace tobrix
