/*
 * Turns the module-level svrt_ values, or a call's arguments, into trigger-row SQL and hands it to
 * the shared statement list. Callers run svrt_InitTriggerFields to take company and branch from
 * the session and clear the rest, set the values they need, then call svrt_WriteTrigger. That call
 * fills a TSvrTrig, stamps its creation, generates the SQL and executes list 1 at once.
 * sfcor_ECommTrigger does the same for a TOnlineSvrTrig built from its arguments, but only appends
 * the SQL and leaves execution to the caller; both report failure through gErrorMsg.
 */
#include "erp/triggers/SysWriteTrigger.h"

#include <stdexcept>

#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLogIn.h"
#include "erp/triggers/TOnlineSvrTrig.h"
#include "erp/triggers/TSvrTrig.h"

namespace tobrix {

std::string svrt_CO, svrt_Branch, svrt_ExcludeBranch, svrt_TxTp, svrt_StockCode, svrt_LinkCode, svrt_Description1,
    svrt_PriceCode, svrt_Account, svrt_SubAccount, svrt_DocNo, svrt_Text1, svrt_Text2, svrt_Text3, svrt_ReturnMsg;

namespace {

// Clears every value except company and branch, which the two public resets set differently.
void clearTriggerValues() {
    for (std::string* f : {&svrt_ExcludeBranch, &svrt_TxTp, &svrt_StockCode, &svrt_LinkCode, &svrt_Description1,
                           &svrt_PriceCode, &svrt_Account, &svrt_SubAccount, &svrt_DocNo, &svrt_Text1, &svrt_Text2,
                           &svrt_Text3, &svrt_ReturnMsg})
        f->clear();
}

// Stamps a trigger as created now: the server's date, the workstation's
// time, the logged-in user and the given machine. False with the reason in
// `error` when the common database cannot give the date.
template <class Writer>
bool stampCreation(Writer& trigger, const std::string& machine, std::string& error) {
    // Cleared first so that a message left by an earlier call is not taken for this failure; a
    // text that sfg_Date leaves in gErrorMsg is preferred over the exception's own.
    gErrorMsg.clear();
    try {
        trigger.zCreateDate = sfg_Date(0);
    } catch (const std::exception& e) {
        error = gErrorMsg.empty() ? e.what() : gErrorMsg;
        return false;
    }
    trigger.zCreateTime = sfg_Time();
    trigger.zCreateUser = gUserCode;
    trigger.zCreateMacID = machine;
    return true;
}

}  // namespace

void svrt_InitTriggerFields() {
    svrt_CO = gCO;
    svrt_Branch = gBranch;
    clearTriggerValues();
}

void svrt_ResetGlobals() {
    svrt_CO.clear();
    svrt_Branch.clear();
    clearTriggerValues();
}

bool svrt_WriteTrigger() {
    // Prefix of every build failure; the result of cor_ExecSQL is passed back unchanged.
    const std::string failed = "[svrt_WriteTrigger] Failed to generate Insert SQL for SvrTrig: ";
    if (!gData) {
        gErrorMsg = failed + "the store database is not available.";
        return false;
    }
    // The constructor already runs Prepare; running it again resets every field and the branch
    // mode before the values are filled in.
    TSvrTrig trigger(gData->Corvale);
    trigger.Prepare();
    trigger.zCO = svrt_CO;
    trigger.zBranch = svrt_Branch;
    trigger.zTxTp = svrt_TxTp;
    trigger.zStockCode = svrt_StockCode;
    trigger.zLinkCode = svrt_LinkCode;
    trigger.zDescription1 = svrt_Description1;
    trigger.zPriceCode = svrt_PriceCode;
    trigger.zDocNo = svrt_DocNo;
    trigger.zAccount = svrt_Account;
    std::string error;
    if (!stampCreation(trigger, gPCName, error)) {
        gErrorMsg = failed + error;
        return false;
    }
    // At a head-office branch the row fans out to every trading branch, so the exclude branch is
    // not copied; elsewhere it is copied, but validation clears it again because zAllBranches
    // stays "N".
    if (gBRCategory == "H")
        trigger.zAllBranches = "Y";
    else
        trigger.zExcludeBranch = svrt_ExcludeBranch;
    std::string result;
    if (!trigger.GenerateSQL(result)) {
        gErrorMsg = failed + result;
        return false;
    }
    // zReturnSQL may hold several INSERTs ending in " ;" here; all of them go in as one addition.
    sfg_AddSQL(trigger.zReturnSQL, "NEW");
    return gData->cor_ExecSQL(1);
}

bool sfcor_ECommTrigger(const std::string& xCO, const std::string& xBranch, long long xAppID,
                        const std::string& xTxTp, const std::string& xStockCode, const std::string& xLinkCode,
                        const std::string& xPriceCode) {
    // Reset so that a successful call leaves gErrorCode 0 and gErrorMsg empty.
    gErrorCode = 0;
    gErrorMsg.clear();
    if (!gData) {
        gErrorMsg = "[sfcor_ECommTrigger] The store database is not available.";
        return false;
    }
    TOnlineSvrTrig trigger(gData->Corvale);
    trigger.Prepare();
    trigger.zCO = xCO;
    trigger.zBranch = xBranch;
    trigger.zAppID = xAppID;
    trigger.zTxTp = xTxTp;
    trigger.zStockCode = xStockCode;
    trigger.zLinkCode = xLinkCode;
    trigger.zPriceCode = xPriceCode;
    std::string error;
    if (!stampCreation(trigger, gMACAddress, error)) {
        gErrorMsg = "[sfcor_ECommTrigger] " + error;
        return false;
    }
    std::string result;
    if (!trigger.GenerateSQL(result)) {
        // Unlike the other failures, the writer's result is stored with no routine prefix.
        gErrorMsg = result;
        return false;
    }
    // Only queued, so several triggers can join the caller's batch before it runs.
    sfg_AddSQL(trigger.zReturnSQL);
    return true;
}

}  // namespace tobrix
