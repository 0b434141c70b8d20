// Logging the service user into a company and branch of the store
// database: user verification, company, branch, branch sharing and the
// settings (parameters, access rights, currency, ledger, default bank).
// The login globals below are what every writer and look-up stamps its
// rows with; they keep their values until the next login overwrites them.
#pragma once

#include <string>

#include "db/SysFuncGlobal.h"  // gUserCode

namespace tobrix {

// ---- Login inputs (set before sli_VerifyUser) ---------------------------------
extern std::string sli_UserCode;  // the user to verify ("SYSTEM" for the service)
extern std::string sli_UserPswd;  // the given password; cleared again by the seam after verifying
extern std::string sli_DBDefCO;   // the company the user group is looked up in

// ---- Fixed identity ----------------------------------------------------------------
extern std::string gSuite;  // "CORVALE": the suite key of the common database's tables

// ---- Company and branch ---------------------------------------------------------------
extern std::string gCO, gBranch;
extern std::string gCmbCO, gCmbBranch;
extern std::string gUserGroup;

// Accounting period of the server date at login.
extern int gAP;
extern std::string gAPFrom, gAPTo;

// Company details (SysCompany, GLGBankMaster).
extern std::string gCOName, gCOBusAdd1, gCOBusAdd2, gCOBusAdd3, gCOBusAdd4, gCOPostAdd1, gCOPostAdd2, gCOPostAdd3,
    gCOPostAdd4, gCOPhone, gCOFax, gCOEMail, gCORegNo, gCOVatNo, gCOWebSite, gCOBankName, gCOBranchName,
    gCOBranchCode, gCOAccNo, gCOAccName;

// Branch details (SysBranch).
extern std::string gBRName, gBRBusAdd1, gBRBusAdd2, gBRBusAdd3, gBRBusAdd4, gBRPostAdd1, gBRPostAdd2, gBRPostAdd3,
    gBRPostAdd4, gBRPhone, gBREMail, gBRFax, gBRWebSite, gBRRegNo, gBRVATNo, gBROnline, gBRType, gBRTradingBranch,
    gBRCategory, gBRShortName, gBRBankName, gBRBranchName, gBRBranchCode, gBRAccNo, gBRAccName, gBRStatusBarColor;

// Branch sharing: the branch whose data each module uses; module companies are always gCO.
extern std::string gStkBranch, gCrdBranch, gDebBranch, gGlgBranch, gPurBranch, gVIPBranch;
extern std::string gStkCO, gCrdCO, gDebCO, gGlgCO, gPurCO, gVIPCO;

// ---- User profile (SysUser, SysUserGroup, POSCOFTillMst) ----------------------------
// The stored password is deliberately not kept in a global.
extern std::string gUserName, gUserLogInCode, gDefCO, gDefBranch, gDefWH, gDefSalesRep, gDefAccount, gDefTillNo,
    gUseSession, gUserEMail, gUserCellNo, gSupervisor, gSuperCardNo, gUserStatus;
extern int gUserID;
extern std::string gAllowCash, gAllowCheques, gAllowCreditCards, gAllowVouchers, gAllowTransfers, gAllowTenderType1,
    gAllowTenderType2, gAllowTenderType3, gAllowTenderType4;
extern std::string gTenderType1, gTenderType2, gTenderType3, gTenderType4;
extern double gLimitCash, gLimitCreditCards, gLimitVouchers, gLimitTransfers, gLimitTenderType1, gLimitTenderType2,
    gLimitTenderType3, gLimitTenderType4;
extern std::string gTenderForm1, gTenderForm2, gTenderForm3, gTenderForm4;
extern std::string gAllowViewCost, gAllowViewProfit, gProfitCalcCost, gPswdDate, gPswdExp;
extern int gPswdExpDays;
extern std::string gDefaultPrinter, gCOFTillNo, gCOFName;

// ---- Currency and ledger settings ---------------------------------------------------------
extern std::string gCCYActive, gCCY, gCCYDesc, gCCYSymbol;
extern int gCCYNumCode;
extern std::string gCCYCode1, gCCYCode2, gCCYCode3, gCCYCode4, gCCYCode5;
extern int gCostDecimal;
extern std::string gGLSubAcc;
extern int gGLAccLen, gGLSubAccLen;

// ---- Login steps: each returns false with the reason in gErrorMsg ----------------------------
bool sli_VerifyUser();
bool sli_LoadCompany();
bool sli_LoadBranch();
bool sli_SharedBranches();
bool sli_LoadCorvaleSettings();
bool sli_LoadDefaultBank();
bool sli_LoadCCYDetails();

// The company login sequence for company xCO and branch xBranch (the
// service row's): company, branch, current period, branch sharing and
// settings, stopping at the first failure. The caller logs gErrorMsg on
// failure.
bool Login_to_Company(const std::string& xCO, const std::string& xBranch);

// Resets every login global to its start-up value (tests).
void sli_ResetGlobals();

}  // namespace tobrix
