/*
 * Defines the login globals and the steps that fill them from the store through the shared query
 * objects of gData. sli_VerifyUser checks the given user against SysUser and SysUserGroup and
 * copies the profile. Login_to_Company then loads the company, branch, accounting period, branch
 * sharing and settings. Each step returns false with gErrorMsg set and closes the queries it used.
 * The order matters because later steps read globals written by earlier ones: gCO and gBranch, the
 * parameters, the gBR* branch fields, and the gUserCode that sli_VerifyUser sets and
 * acc_LoadAccess is given.
 */
#include "erp/login/SysLogIn.h"

#include <algorithm>
#include <cstdlib>

#include "db/DataModules.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLoadAccess.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLoadParams.h"

namespace tobrix {

// Inputs to sli_VerifyUser; it reads them but never changes them, and only sli_ResetGlobals clears
// them.
std::string sli_UserCode, sli_UserPswd, sli_DBDefCO;
// Starts as "CORVALE" and sli_ResetGlobals restores that same value.
std::string gSuite = "CORVALE";

std::string gCO, gBranch, gCmbCO, gCmbBranch, gUserGroup;
int gAP = 0;
std::string gAPFrom, gAPTo;

std::string gCOName, gCOBusAdd1, gCOBusAdd2, gCOBusAdd3, gCOBusAdd4, gCOPostAdd1, gCOPostAdd2, gCOPostAdd3,
    gCOPostAdd4, gCOPhone, gCOFax, gCOEMail, gCORegNo, gCOVatNo, gCOWebSite, gCOBankName, gCOBranchName,
    gCOBranchCode, gCOAccNo, gCOAccName;

std::string gBRName, gBRBusAdd1, gBRBusAdd2, gBRBusAdd3, gBRBusAdd4, gBRPostAdd1, gBRPostAdd2, gBRPostAdd3,
    gBRPostAdd4, gBRPhone, gBREMail, gBRFax, gBRWebSite, gBRRegNo, gBRVATNo, gBROnline, gBRType, gBRTradingBranch,
    gBRCategory, gBRShortName, gBRBankName, gBRBranchName, gBRBranchCode, gBRAccNo, gBRAccName, gBRStatusBarColor;

std::string gStkBranch, gCrdBranch, gDebBranch, gGlgBranch, gPurBranch, gVIPBranch;
std::string gStkCO, gCrdCO, gDebCO, gGlgCO, gPurCO, gVIPCO;

std::string gUserName, gUserLogInCode, gDefCO, gDefBranch, gDefWH, gDefSalesRep, gDefAccount, gDefTillNo,
    gUseSession, gUserEMail, gUserCellNo, gSupervisor, gSuperCardNo, gUserStatus;
int gUserID = 0;
std::string gAllowCash, gAllowCheques, gAllowCreditCards, gAllowVouchers, gAllowTransfers, gAllowTenderType1,
    gAllowTenderType2, gAllowTenderType3, gAllowTenderType4;
std::string gTenderType1, gTenderType2, gTenderType3, gTenderType4;
double gLimitCash = 0, gLimitCreditCards = 0, gLimitVouchers = 0, gLimitTransfers = 0, gLimitTenderType1 = 0,
       gLimitTenderType2 = 0, gLimitTenderType3 = 0, gLimitTenderType4 = 0;
std::string gTenderForm1, gTenderForm2, gTenderForm3, gTenderForm4;
std::string gAllowViewCost, gAllowViewProfit, gProfitCalcCost, gPswdDate, gPswdExp;
int gPswdExpDays = 0;
std::string gDefaultPrinter, gCOFTillNo, gCOFName;

std::string gCCYActive, gCCY, gCCYDesc, gCCYSymbol;
int gCCYNumCode = 0;
std::string gCCYCode1, gCCYCode2, gCCYCode3, gCCYCode4, gCCYCode5;
// Default of 2, replaced only when company parameter 40 is a single digit character.
int gCostDecimal = 2;
// These ledger defaults are set again at the start of each settings load, so a blank parameter
// falls back to them instead of keeping an earlier login's value.
std::string gGLSubAcc = "N";
int gGLAccLen = 4, gGLSubAccLen = 0;

namespace {

// Wraps a value in double quotes for error messages only; SQL text uses quote() instead.
std::string dq(const std::string& s) { return "\"" + s + "\""; }

// Whole-number parameter text; false when it is not one.
bool toInt(const std::string& text, int& out) {
    // Trims first, so " 12 " gives 12, and strtol accepts a leading sign, so "-1" gives -1. "1.5"
    // stops at the '.', so it fails and out is left unchanged, which lets callers keep their
    // defaults.
    const std::string t = sfg_Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (!end || *end != '\0') return false;
    out = static_cast<int>(v);
    return true;
}

// Closes the query and empties its SQL so the following Add calls build a fresh statement. The
// same query objects are reused by every step here.
void newQuery(TQuery& q) {
    q.Close();
    q.SQL.Clear();
}

// Exact comparison that does not stop at the first differing character.
bool samePassword(const std::string& stored, const std::string& given) {
    // A length mismatch sets diff up front, and the loop pads the shorter string with zero bytes,
    // so "ab" against "ab" plus a NUL byte still fails. The loop runs over the longer length
    // whatever the contents, so its running time does not show where the first differing byte is.
    unsigned diff = stored.size() == given.size() ? 0u : 1u;
    const size_t n = std::max(stored.size(), given.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
        const unsigned char b = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        // OR-ing every XOR means one differing byte anywhere leaves diff nonzero: 'c' against 'd'
        // adds 7.
        diff |= static_cast<unsigned>(a ^ b);
    }
    return diff == 0;
}

// Copies the verified SysUser row into the profile globals. It runs after the group step, so the
// user row's AllowViewCost, AllowViewProfit and ProfitCalcCost replace the values just read from
// SysUserGroup.
void copyUserProfile(TQuery& u) {
    auto s = [&u](const char* name) { return u.FieldByName(name).AsString(); };
    auto f = [&u](const char* name) { return u.FieldByName(name).AsFloat(); };
    gUserCode = s("UserCode");
    gUserLogInCode = gUserCode;
    gUserName = s("UserName");
    gUserStatus = s("Status");
    gDefCO = s("DefCO");
    gDefBranch = s("DefBranch");
    gDefWH = s("DefWH");
    gDefSalesRep = s("DefSalesRep");
    gDefAccount = s("DefAccount");
    gDefTillNo = s("DefTillNo");
    gUseSession = s("UseSession");
    gUserEMail = s("EMail");
    gUserCellNo = s("CellNo");
    gUserID = static_cast<int>(u.FieldByName("UserID").AsInteger());
    gSupervisor = s("Supervisor");
    gSuperCardNo = s("SuperCardNo");
    gAllowCash = s("AllowCash");
    gAllowCheques = s("AllowCheques");
    gAllowCreditCards = s("AllowCreditCards");
    gAllowVouchers = s("AllowVouchers");
    gAllowTransfers = s("AllowTransfers");
    gAllowTenderType1 = s("AllowTenderType1");
    gAllowTenderType2 = s("AllowTenderType2");
    gAllowTenderType3 = s("AllowTenderType3");
    gAllowTenderType4 = s("AllowTenderType4");
    gTenderType1 = s("TenderType1");
    gTenderType2 = s("TenderType2");
    gTenderType3 = s("TenderType3");
    gTenderType4 = s("TenderType4");
    gLimitCash = f("LimitCash");
    gLimitCreditCards = f("LimitCreditCards");
    gLimitVouchers = f("LimitVouchers");
    gLimitTransfers = f("LimitTransfers");
    gLimitTenderType1 = f("LimitTenderType1");
    gLimitTenderType2 = f("LimitTenderType2");
    gLimitTenderType3 = f("LimitTenderType3");
    gLimitTenderType4 = f("LimitTenderType4");
    gTenderForm1 = s("TenderForm1");
    gTenderForm2 = s("TenderForm2");
    gTenderForm3 = s("TenderForm3");
    gTenderForm4 = s("TenderForm4");
    gAllowViewCost = s("AllowViewCost");
    gAllowViewProfit = s("AllowViewProfit");
    gProfitCalcCost = s("ProfitCalcCost");
    gPswdDate = s("PswdDate");
    gDefaultPrinter = s("DefaultPrinter");
    // A blank printer column falls back to a fixed generic printer name.
    if (gDefaultPrinter.empty()) gDefaultPrinter = "Generic / Text Only";
    // The back-office till fields are cleared here, so a login whose till lookup finds no row does
    // not keep the previous login's till.
    gCOFTillNo.clear();
    gCOFName.clear();
    // The test runs on trimmed text, so an all-space till number also becomes "999".
    if (sfg_Trim(gDefTillNo).empty()) gDefTillNo = "999";
}

}  // namespace

// Preconditions: sli_UserCode, sli_UserPswd and sli_DBDefCO are set. The user query stays open
// while the group query runs, because the password and status checks read the user row afterwards.
// That is why the two use different query objects.
bool sli_VerifyUser() {
    if (!gData) {
        gErrorMsg = "[sli_VerifyUser] Error verifying the user. Reason: the store data module is not available.";
        return false;
    }
    TQuery& u = gData->vQuery1;
    TQuery& g = gData->vQuery3;
    // Every exit closes all three queries, including vLoadQuery1 before it has been used.
    auto closeAll = [&] {
        u.Close();
        g.Close();
        gData->vLoadQuery1.Close();
    };

    // The user.
    try {
        newQuery(u);
        u.SQL.Add("SELECT * FROM SysUser WITH (NOLOCK)");
        u.SQL.Add(" WHERE [UserCode] = " + quote(sli_UserCode));
        u.Open();
        // No row means the user code is unknown; nothing has been copied into the globals yet.
        if (u.Eof()) {
            closeAll();
            gErrorMsg = "Failed to verify user. Reason: " + dq(sli_UserCode) + " user code is invalid.";
            return false;
        }
        // gUserGroup is overwritten here, before the group is confirmed, and keeps this value even
        // if a later check fails.
        gUserGroup = u.FieldByName("UserGroup").AsString();
    } catch (const DbError& e) {
        closeAll();
        gErrorMsg = "[sli_VerifyUser] Error verifying the user. Reason: " + std::string(e.what());
        return false;
    }

    // The user's group in the company.
    try {
        // The group is looked up in sli_DBDefCO, not in the company the login will later open.
        newQuery(g);
        g.SQL.Add("SELECT * FROM SysUserGroup WITH (NOLOCK)");
        g.SQL.Add(" WHERE [CO] = " + quote(sli_DBDefCO));
        g.SQL.Add("   AND [UserGroup] = " + quote(gUserGroup));
        g.Open();
        if (g.Eof()) {
            closeAll();
            gErrorMsg = "Failed to verify user group. Reason: User Group " + dq(gUserGroup) + " for User " +
                        dq(sli_UserCode) + " in Company " + dq(sli_DBDefCO) + " was not found.";
            return false;
        }
        // PswdExp and PswdExpDays come only from the group; the first three values are overwritten
        // later from the user row.
        gAllowViewCost = g.FieldByName("AllowViewCost").AsString();
        gAllowViewProfit = g.FieldByName("AllowViewProfit").AsString();
        gProfitCalcCost = g.FieldByName("ProfitCalcCost").AsString();
        gPswdExp = g.FieldByName("PswdExp").AsString();
        gPswdExpDays = static_cast<int>(g.FieldByName("PswdExpDays").AsInteger());
    } catch (const DbError& e) {
        closeAll();
        gErrorMsg = "[sli_VerifyUser] Error verifying the user group. Reason: " + std::string(e.what());
        return false;
    }

    // Password (stored as is; only the given one is trimmed) and status.
    // Neither password ever reaches SQL text, a log line or a message.
    try {
        // Only the given password is trimmed, so a given " abc" matches a stored "abc", but a
        // stored "abc " never matches anything once trimmed.
        const bool passwordOk = samePassword(u.FieldByName("UserPswd").AsString(), sfg_Trim(sli_UserPswd));
        if (!passwordOk) {
            closeAll();
            gErrorMsg = "Failed to verify user. Reason: The password is invalid.";
            return false;
        }
        // Status must be exactly "A". It is tested after the password, so a wrong password is
        // reported before an inactive account.
        if (u.FieldByName("Status").AsString() != "A") {
            closeAll();
            gErrorMsg = "Failed to verify user. Reason: The user is marked as inactive.";
            return false;
        }
        // The profile is copied only once both checks pass. Group values and gUserGroup are
        // already overwritten on earlier failures.
        copyUserProfile(u);
    } catch (const DbError& e) {
        // A user row without one of the expected columns.
        closeAll();
        gErrorMsg = "[sli_VerifyUser] Error verifying the user. Reason: " + std::string(e.what());
        return false;
    }

    // The user's back-office till at the default branch (optional).
    TQuery& t = gData->vLoadQuery1;
    // Uses gDefCO and gDefBranch from the profile just copied, not the company being logged into.
    // No row leaves the till fields empty, which is not an error.
    try {
        newQuery(t);
        t.SQL.Add("SELECT * FROM POSCOFTillMst WITH (NOLOCK) ");
        t.SQL.Add(" WHERE [CO] = " + quote(gDefCO));
        t.SQL.Add("   AND [Branch] = " + quote(gDefBranch));
        t.SQL.Add("   AND [VisUser] = " + quote(gUserCode));
        t.Open();
        if (!t.Eof()) {
            gCOFTillNo = t.FieldByName("COFTillNo").AsString();
            gCOFName = t.FieldByName("Name").AsString();
        }
    } catch (const DbError& e) {
        closeAll();
        // A database error here fails the whole verification, although a missing till row does
        // not.
        gErrorMsg = "Error retrieving data from POSCOFTillMst." + kCR + "Error Details: " + e.what();
        return false;
    }
    // Success also closes all three queries, so none stays open.
    closeAll();
    return true;
}

// Precondition: gCO is set. On a missing row or an error the company globals keep their earlier
// values.
bool sli_LoadCompany() {
    if (!gData) {
        gErrorMsg = "Error loading company data. Reason: the store data module is not available.";
        return false;
    }
    TQuery& q = gData->vLoadQuery1;
    try {
        newQuery(q);
        q.SQL.Add("SELECT * FROM SysCompany WITH (NOLOCK) ");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.Open();
        if (q.Eof()) {
            q.Close();
            gErrorMsg = "Failed to load company data. Reason: Data not found for company " + dq(gCO) + ".";
            return false;
        }
        auto s = [&q](const char* name) { return q.FieldByName(name).AsString(); };
        // gCO is replaced by the stored code, so later queries use the value as the store holds
        // it.
        gCO = s("CO");
        gCOName = s("COName");
        gCOBusAdd1 = s("COBusAddress1");
        gCOBusAdd2 = s("COBusAddress2");
        gCOBusAdd3 = s("COBusAddress3");
        gCOBusAdd4 = s("COBusAddress4");
        gCOPostAdd1 = s("COPostAddress1");
        gCOPostAdd2 = s("COPostAddress2");
        gCOPostAdd3 = s("COPostAddress3");
        gCOPostAdd4 = s("COPostAddress4");
        gCOPhone = s("COPhone");
        gCOFax = s("COFax");
        gCOEMail = s("COEMail");
        gCORegNo = s("CORegNo");
        gCOVatNo = s("COVatNo");
        gCOWebSite = s("COWebSite");
        gCOBankName = s("COBankName");
        gCOBranchName = s("COBranchName");
        gCOBranchCode = s("COBranchCode");
        gCOAccNo = s("COAccNo");
        gCOAccName = s("COAccName");
        q.Close();
    } catch (const DbError& e) {
        q.Close();
        gErrorMsg = "Error loading company data. Reason: " + std::string(e.what());
        return false;
    }
    return true;
}

// Precondition: gCO and gBranch are set, normally by sli_LoadCompany's caller and row. Branch
// fields are untouched on failure.
bool sli_LoadBranch() {
    if (!gData) {
        gErrorMsg = "An error occurred while loading branch data" + kCR +
                    "Error details: the store data module is not available.";
        return false;
    }
    TQuery& q = gData->vLoadQuery1;
    try {
        newQuery(q);
        q.SQL.Add("SELECT * FROM SysBranch WITH (NOLOCK) ");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gBranch));
        q.Open();
        if (q.Eof()) {
            q.Close();
            gErrorMsg = "Branch data not found for company code: #" + gCO + " and branch #" + gBranch;
            return false;
        }
        auto s = [&q](const char* name) { return q.FieldByName(name).AsString(); };
        // gBranch is replaced by the stored code, like gCO in the company load.
        gBranch = s("Branch");
        gBRName = s("BRName");
        gBRBusAdd1 = s("BRBusAddress1");
        gBRBusAdd2 = s("BRBusAddress2");
        gBRBusAdd3 = s("BRBusAddress3");
        gBRBusAdd4 = s("BRBusAddress4");
        gBRPostAdd1 = s("BRPostAddress1");
        gBRPostAdd2 = s("BRPostAddress2");
        gBRPostAdd3 = s("BRPostAddress3");
        gBRPostAdd4 = s("BRPostAddress4");
        gBRPhone = s("BRTel");
        gBREMail = s("BREmail");
        gBRFax = s("BRFax");
        gBRWebSite = s("BRWebSite");
        gBRRegNo = s("BRRegNo");
        gBRVATNo = s("BRVATNo");
        gBROnline = s("Online");
        gBRType = s("BranchType");
        gBRTradingBranch = s("TradingBranch");
        gBRCategory = s("BranchCategory");
        gBRShortName = s("ShortName");
        gBRBankName = s("BRBankName");
        gBRBranchName = s("BRBranchName");
        gBRBranchCode = s("BRBranchCode");
        gBRAccNo = s("BRAccNo");
        gBRAccName = s("BRAccName");
        gBRStatusBarColor = s("BRStatusBarColor");
        q.Close();
    } catch (const DbError& e) {
        q.Close();
        gErrorMsg = "An error occurred while loading branch data" + kCR + "Error details: " + e.what();
        return false;
    }
    return true;
}

bool sli_SharedBranches() {
    // The module companies and branches default to the login ones before any check, so even on
    // failure they never hold an earlier login's values.
    for (std::string* co : {&gStkCO, &gCrdCO, &gDebCO, &gGlgCO, &gPurCO, &gVIPCO}) *co = gCO;
    for (std::string* br : {&gStkBranch, &gCrdBranch, &gDebBranch, &gGlgBranch, &gPurBranch, &gVIPBranch})
        *br = gBranch;
    if (!gData) {
        gErrorMsg = "An error occurred while retrieving shared branches data." + kCR +
                    "Error Details: the store data module is not available.";
        return false;
    }
    TQuery& q = gData->vLoadQuery1;
    try {
        newQuery(q);
        q.SQL.Add("SELECT * FROM SysBRShare WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gBranch));
        q.Open();
        // A missing SysBRShare row fails the login instead of falling back to the defaults just
        // set.
        if (q.Eof()) {
            q.Close();
            gErrorMsg = "No records found in SysBRShare for the specified company and branch.";
            return false;
        }
        // Only the branches come from the row; the module companies stay gCO.
        gStkBranch = q.FieldByName("SHSTK").AsString();
        gCrdBranch = q.FieldByName("SHCRD").AsString();
        gDebBranch = q.FieldByName("SHDEB").AsString();
        gGlgBranch = q.FieldByName("SHGLG").AsString();
        gPurBranch = q.FieldByName("SHPUR").AsString();
        gVIPBranch = q.FieldByName("SHVIP").AsString();
        q.Close();
    } catch (const DbError& e) {
        q.Close();
        gErrorMsg = "An error occurred while retrieving shared branches data." + kCR + "Error Details: " + e.what();
        return false;
    }
    return true;
}

// Precondition: gCCY is set. gCCYDesc, taken from a company parameter, is replaced by the store's
// currency name.
bool sli_LoadCCYDetails() {
    if (!gData) {
        gErrorMsg = "[sli_LoadCCYDetails] Error loading system default currency details. Reason: the store data "
                    "module is not available.";
        return false;
    }
    TQuery& q = gData->vLoadQuery1;
    try {
        newQuery(q);
        q.SQL.Add("SELECT * FROM SysCurrencyMst WITH (NOLOCK) ");
        q.SQL.Add(" WHERE [CCYCode] = " + quote(gCCY));
        q.Open();
        if (q.Eof()) {
            q.Close();
            gErrorMsg = "Failed to load default currency details. No information found for currency: " + dq(gCCY) + ".";
            return false;
        }
        gCCYDesc = q.FieldByName("CCYName").AsString();
        gCCYSymbol = q.FieldByName("CCYSymbol").AsString();
        gCCYNumCode = static_cast<int>(q.FieldByName("CCYNumCode").AsInteger());
        q.Close();
    } catch (const DbError& e) {
        q.Close();
        gErrorMsg = "[sli_LoadCCYDetails] Error loading system default currency details. Reason: " + std::string(e.what());
        return false;
    }
    return true;
}

bool sli_LoadDefaultBank() {
    // Company parameter 69 names the bank. A blank value skips the lookup and keeps the SysCompany
    // bank fields.
    const std::string bankCode = sfcor_GetParam("CO", 69);
    if (sfg_Trim(bankCode).empty()) return true;
    if (!gData) {
        // Failures here also set gErrorCode to 1, unlike the other steps.
        gErrorCode = 1;
        gErrorMsg = "Error loading default company bank account. Reason: the store data module is not available.";
        return false;
    }
    TQuery& q = gData->vLoadQuery1;
    try {
        newQuery(q);
        q.SQL.Add("SELECT * FROM GLGBankMaster WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [BankCode] = " + quote(bankCode));
        q.Open();
        // A bank code with no GLGBankMaster row is not an error; the SysCompany values stay.
        if (!q.Eof()) {
            gCOAccNo = q.FieldByName("BankAccNo").AsString();
            gCOBankName = q.FieldByName("BankName").AsString();
            gCOBranchCode = q.FieldByName("BranchCode").AsString();
        }
        q.Close();
    } catch (const DbError& e) {
        q.Close();
        gErrorCode = 1;
        gErrorMsg = "Error loading default company bank account. Reason: " + std::string(e.what());
        return false;
    }
    return true;
}

bool sli_LoadCorvaleSettings() {
    // Clears any code or message from earlier steps so a failure below reports only its own
    // reason.
    gErrorCode = 0;
    gErrorMsg.clear();

    // Parameters must load first: every sfcor_GetParam call below reads them.
    if (!par_LoadParameters(gCO, gBranch)) return false;
    if (!acc_LoadAccess(gCO, gBranch, gUserCode)) return false;

    // Cost decimals: only a single-character value counts.
    const std::string costDec = sfcor_GetParam("CO", 40);
    // The size test counts untrimmed characters: "3" sets 3, "10" is skipped, " 3" is skipped, and
    // "x" fails toInt. Each skipped case keeps the current gCostDecimal.
    if (!sfg_Trim(costDec).empty() && costDec.size() < 2) {
        int v = 0;
        if (toInt(costDec, v)) gCostDecimal = v;
    }

    // Currency.
    gCCYActive = sfcor_GetParam("CO", 30);
    gCCY = sfg_Trim(sfcor_GetParam("CO", 32));
    gCCYDesc = sfg_Trim(sfcor_GetParam("CO", 29));
    gCCYCode1 = sfg_Trim(sfcor_GetParam("CO", 80));
    gCCYCode2 = sfg_Trim(sfcor_GetParam("CO", 81));
    gCCYCode3 = sfg_Trim(sfcor_GetParam("CO", 82));
    gCCYCode4 = sfg_Trim(sfcor_GetParam("CO", 83));
    gCCYCode5 = sfg_Trim(sfcor_GetParam("CO", 84));
    // An empty currency skips the lookup, so gCCYSymbol and gCCYNumCode keep earlier values and
    // gCCYDesc stays the parameter text.
    if (!gCCY.empty() && !sli_LoadCCYDetails()) return false;

    // Ledger settings.
    gGLSubAcc = "N";
    gGLAccLen = 4;
    gGLSubAccLen = 0;
    // GLG 28 is stored untrimmed when it is not blank. GLG 29 of "6" makes gGLAccLen 6, while
    // blank or non-numeric text keeps 4.
    if (const std::string v = sfcor_GetParam("GLG", 28); !sfg_Trim(v).empty()) gGLSubAcc = v;
    if (int n = 0; toInt(sfcor_GetParam("GLG", 29), n)) gGLAccLen = n;
    if (int n = 0; toInt(sfcor_GetParam("GLG", 30), n)) gGLSubAccLen = n;

    // Runs after the parameters it reads. Its bank fields may in turn be replaced by the branch
    // values below.
    if (!sli_LoadDefaultBank()) return false;

    // The branch's identity replaces the company's on documents.
    if (sfcor_GetParam("BRANCH", 149) == "Y") {
        // Only an exact "Y" switches. Because this runs after the default bank load, the branch
        // bank details win over GLGBankMaster's.
        gCOName = gBRName;
        gCOBusAdd1 = gBRBusAdd1;
        gCOBusAdd2 = gBRBusAdd2;
        gCOBusAdd3 = gBRBusAdd3;
        gCOBusAdd4 = gBRBusAdd4;
        gCOPostAdd1 = gBRPostAdd1;
        gCOPostAdd2 = gBRPostAdd2;
        gCOPostAdd3 = gBRPostAdd3;
        gCOPostAdd4 = gBRPostAdd4;
        gCOPhone = gBRPhone;
        gCOFax = gBRFax;
        gCOEMail = gBREMail;
        gCOWebSite = gBRWebSite;
        gCORegNo = gBRRegNo;
        gCOVatNo = gBRVATNo;
        gCOBankName = gBRBankName;
        gCOBranchName = gBRBranchName;
        gCOBranchCode = gBRBranchCode;
        gCOAccNo = gBRAccNo;
        gCOAccName = gBRAccName;
    }
    return true;
}

// gCO and gBranch are set first because the company and branch loads query by them and then
// replace them with the stored codes.
bool Login_to_Company(const std::string& xCO, const std::string& xBranch) {
    gCO = xCO;
    gBranch = xBranch;
    if (!sli_LoadCompany()) return false;
    if (!sli_LoadBranch()) return false;

    // Cleared so a message left by sfg_GetServerDate can be told apart; the default text is used
    // only when it left none.
    gErrorMsg.clear();
    const std::string today = sfg_GetServerDate();
    if (today == "Not Found") {
        if (gErrorMsg.empty()) gErrorMsg = "Failed to retrieve server date. Please try again later.";
        return false;
    }
    // Zero from sld_GetPeriod means no period; its message is left as set. The period range is
    // read from gSParam1 and gSParam2 straight after the call.
    gAP = sld_GetPeriod(today);
    if (gAP == 0) return false;
    gAPFrom = gSParam1;
    gAPTo = gSParam2;
    // The combo company and branch are set only once a period is found.
    gCmbCO = gCO;
    gCmbBranch = gBranch;

    // Branch sharing and settings run last, since they read gCO, gBranch and the gBR* fields
    // loaded above.
    if (!sli_SharedBranches()) return false;
    if (!sli_LoadCorvaleSettings()) return false;
    // After a full success both load queries are closed.
    if (gData) {
        gData->vLoadQuery1.Close();
        gData->vLoadQuery2.Close();
    }
    return true;
}

// Restores the same start values as the definitions above: gSuite, gCostDecimal 2, gGLSubAcc "N",
// gGLAccLen 4 and zeros for every number.
void sli_ResetGlobals() {
    sli_UserCode.clear();
    sli_UserPswd.clear();
    sli_DBDefCO.clear();
    gSuite = "CORVALE";
    for (std::string* s :
         {&gCO, &gBranch, &gCmbCO, &gCmbBranch, &gUserGroup, &gAPFrom, &gAPTo, &gCOName, &gCOBusAdd1, &gCOBusAdd2,
          &gCOBusAdd3, &gCOBusAdd4, &gCOPostAdd1, &gCOPostAdd2, &gCOPostAdd3, &gCOPostAdd4, &gCOPhone, &gCOFax,
          &gCOEMail, &gCORegNo, &gCOVatNo, &gCOWebSite, &gCOBankName, &gCOBranchName, &gCOBranchCode, &gCOAccNo,
          &gCOAccName, &gBRName, &gBRBusAdd1, &gBRBusAdd2, &gBRBusAdd3, &gBRBusAdd4, &gBRPostAdd1, &gBRPostAdd2,
          &gBRPostAdd3, &gBRPostAdd4, &gBRPhone, &gBREMail, &gBRFax, &gBRWebSite, &gBRRegNo, &gBRVATNo, &gBROnline,
          &gBRType, &gBRTradingBranch, &gBRCategory, &gBRShortName, &gBRBankName, &gBRBranchName, &gBRBranchCode,
          &gBRAccNo, &gBRAccName, &gBRStatusBarColor, &gStkBranch, &gCrdBranch, &gDebBranch, &gGlgBranch,
          &gPurBranch, &gVIPBranch, &gStkCO, &gCrdCO, &gDebCO, &gGlgCO, &gPurCO, &gVIPCO, &gUserName,
          &gUserLogInCode, &gDefCO, &gDefBranch, &gDefWH, &gDefSalesRep, &gDefAccount, &gDefTillNo, &gUseSession,
          &gUserEMail, &gUserCellNo, &gSupervisor, &gSuperCardNo, &gUserStatus, &gAllowCash, &gAllowCheques,
          &gAllowCreditCards, &gAllowVouchers, &gAllowTransfers, &gAllowTenderType1, &gAllowTenderType2,
          &gAllowTenderType3, &gAllowTenderType4, &gTenderType1, &gTenderType2, &gTenderType3, &gTenderType4,
          &gTenderForm1, &gTenderForm2, &gTenderForm3, &gTenderForm4, &gAllowViewCost, &gAllowViewProfit,
          &gProfitCalcCost, &gPswdDate, &gPswdExp, &gDefaultPrinter, &gCOFTillNo, &gCOFName, &gCCYActive, &gCCY,
          &gCCYDesc, &gCCYSymbol, &gCCYCode1, &gCCYCode2, &gCCYCode3, &gCCYCode4, &gCCYCode5})
        s->clear();
    gAP = 0;
    gUserID = 0;
    gPswdExpDays = 0;
    gCCYNumCode = 0;
    for (double* d : {&gLimitCash, &gLimitCreditCards, &gLimitVouchers, &gLimitTransfers, &gLimitTenderType1,
                      &gLimitTenderType2, &gLimitTenderType3, &gLimitTenderType4})
        *d = 0.0;
    gCostDecimal = 2;
    gGLSubAcc = "N";
    gGLAccLen = 4;
    gGLSubAccLen = 0;
}

}  // namespace tobrix
