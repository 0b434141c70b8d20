// Loading the ERP's parameters (suite defaults overlaid with the store's
// company, branch, user-group and module values) and tax rates at login.
#pragma once

#include <array>
#include <string>

namespace tobrix {

// Store values of a level or module by parameter number: index n holds
// parameter n (1 to 300); index 0 is unused. Never cleared between logins,
// only overwritten, so a number without a store row keeps an earlier value.
using TParamArray = std::array<std::string, 301>;
extern TParamArray gParam_CO, gParam_Branch, gParam_CRD, gParam_STK, gParam_DEB, gParam_POS, gParam_PUR, gParam_REP,
    gParam_GSM, gParam_UTL, gParam_GLG, gParam_TIL, gParam_COF, gParam_SYS;

// The company and branch of the last load.
extern std::string par_CO, par_Branch;

// Loads every parameter and the tax rates for a company and branch; false
// with the reason in gErrorMsg at the first failure.
bool par_LoadParameters(const std::string& xCO, const std::string& xBranch);

// Loads SysTax into grdVATRate; false with the reason in gErrorMsg.
bool par_LoadVATRates();

// Clears the parameter arrays (tests).
void par_ResetGlobals();

}  // namespace tobrix
