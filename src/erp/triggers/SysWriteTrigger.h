// One-call trigger routines: svrt_WriteTrigger writes one SvrTrig row (or
// one per trading branch at a head-office branch) from the module-level
// svrt_ fields and commits it at once; sfcor_ECommTrigger queues one
// OnlineSvrTrig row of the service's own company and branch in statement
// list 1 for the caller's batch.
#pragma once

#include <string>

namespace tobrix {

// The trigger's values. svrt_WriteTrigger passes on company, branch,
// exclude branch, type, stock code, link code, description, price code,
// account and document number; the other four are kept for the callers.
extern std::string svrt_CO, svrt_Branch, svrt_ExcludeBranch, svrt_TxTp, svrt_StockCode, svrt_LinkCode,
    svrt_Description1, svrt_PriceCode, svrt_Account, svrt_SubAccount, svrt_DocNo, svrt_Text1, svrt_Text2, svrt_Text3,
    svrt_ReturnMsg;

// svrt_CO := gCO, svrt_Branch := gBranch; the thirteen others cleared.
void svrt_InitTriggerFields();

// Builds the trigger (created with the server date, the workstation time,
// gUserCode and gPCName; one row per trading branch when gBRCategory is "H",
// otherwise one row for svrt_Branch) and executes it as statement list 1,
// replacing whatever the list held, in a transaction of its own. False with
// gErrorMsg set when the trigger cannot be built (list 1 is then left as it
// was and nothing is executed) or when its execution fails.
bool svrt_WriteTrigger();

// Appends one OnlineSvrTrig INSERT (the service row's company, branch and
// application id, the four values, created with the server date, the
// workstation time, gUserCode and gMACAddress) to statement list 1; the
// caller executes the list. False with gErrorMsg set (the writer's result)
// when the row cannot be built.
bool sfcor_ECommTrigger(const std::string& xCO, const std::string& xBranch, long long xAppID,
                        const std::string& xTxTp, const std::string& xStockCode, const std::string& xLinkCode,
                        const std::string& xPriceCode);

// Clears every svrt_ field (tests).
void svrt_ResetGlobals();

}  // namespace tobrix
