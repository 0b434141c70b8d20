/*
 * Exercises user verification and the company login that follows it, against freshly built demo
 * databases. The fixture's verify helper writes company, user and password into the sli_ globals
 * and then calls sli_VerifyUser, which reads its inputs from those globals rather than from
 * arguments. The login helper also sets the secss_ company and branch, and runs Login_to_Company
 * only after verification has succeeded. Results are read back from the g-prefixed globals the
 * login fills, and failures from gErrorMsg. Table-driven tests rebuild the databases for each
 * case, so rows changed by one case never reach the next.
 */
#include <gtest/gtest.h>

#include "ErpFixture.h"
#include "app/ServiceSeams.h"
#include "app/SysECSSControl.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "root/ErpSeams.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"

namespace tobrix {
namespace {

using test::ErpTest;

class SysLogInTest : public ErpTest {
protected:
    void SetUp() override {
        ErpTest::SetUp();
        // Every test starts from freshly built databases, so rows that an earlier test altered or
        // dropped never carry over.
        buildDatabases(true);
    }
    // The inputs must be written into the globals before sli_VerifyUser is called, because it
    // takes no arguments; the company defaults to "01".
    bool verify(const std::string& user, const std::string& password, const std::string& co = "01") {
        sli_DBDefCO = co;
        sli_UserCode = user;
        sli_UserPswd = password;
        return sli_VerifyUser();
    }
    bool login() {
        secss_CO = "01";
        secss_Branch = "001";
        // The && short-circuits, so Login_to_Company is reached only when verification passed, and
        // it can build on the user state that verification left behind.
        return verify("SYSTEM", "QUOBAT") && Login_to_Company(secss_CO, secss_Branch);
    }
};

TEST_F(SysLogInTest, DemoLoginFillsTheLoginContext) {
    // Preset to a value the parameters do not hold, so the later check for 2 proves that the login
    // overwrote it.
    gCostDecimal = 7;
    ASSERT_TRUE(login()) << gErrorMsg;
    EXPECT_EQ(gCO, "01");
    EXPECT_EQ(gBranch, "001");
    EXPECT_EQ(gUserCode, "SYSTEM");
    EXPECT_EQ(gUserLogInCode, "SYSTEM");
    EXPECT_EQ(gUserGroup, "ADMIN");
    EXPECT_EQ(gBRName, "Demo Online Store");
    EXPECT_EQ(gBRType, "S");
    EXPECT_EQ(gBRCategory, "T");
    EXPECT_EQ(gBRPhone, "011 555 0101");
    EXPECT_EQ(gDefSalesRep, "WEB");
    EXPECT_EQ(gDefTillNo, "999");  // blank in the user row
    EXPECT_EQ(gDefaultPrinter, "Generic / Text Only");
    EXPECT_EQ(gStkBranch, "001");
    EXPECT_EQ(gDebBranch, "001");
    EXPECT_EQ(gVIPCO, "01");
    EXPECT_EQ(gCmbCO, "01");
    EXPECT_EQ(gCmbBranch, "001");
    // The period of today's server date.
    const std::string today = sfg_GetServerDate();
    // The period is cross-checked against the SysAP row whose date range covers today's server
    // date, and the bounds below are compared as strings.
    EXPECT_EQ(std::to_string(gAP),
              storeValue("SELECT AP FROM SysAP WHERE FromDate <= '" + today + "' AND ToDate >= '" + today + "'"));
    EXPECT_LE(gAPFrom, today);
    EXPECT_GE(gAPTo, today);
    // Currency, ledger and bank settings from the parameters.
    EXPECT_EQ(gCCYActive, "N");
    EXPECT_EQ(gCCY, "ZAR");
    EXPECT_EQ(gCCYDesc, "South African Rand");
    EXPECT_EQ(gCCYSymbol, "R");
    EXPECT_EQ(gCCYNumCode, 710);
    EXPECT_EQ(gCostDecimal, 2);
    EXPECT_EQ(gGLSubAcc, "N");
    EXPECT_EQ(gGLAccLen, 4);
    EXPECT_EQ(gCOAccNo, "62000000001");
    EXPECT_EQ(gCOBankName, "First Bank");
    EXPECT_EQ(gCOName, "Demo Trading (Pty) Ltd");  // BRANCH/149 is "N"
    EXPECT_EQ(sfcor_GetParam("SYS", 166), "processing");
    // After a successful login the shared load query must no longer be left open.
    EXPECT_FALSE(gData->vLoadQuery1.Active());
}

// Verification failures: the message, and the password never in it.
TEST_F(SysLogInTest, VerificationFailuresGiveTheirMessages) {
    // Each case gives an optional SQL setup, the credentials and company to try, and the exact
    // message expected.
    struct Case {
        const char* name;
        const char* setup;
        const char* user;
        const char* password;
        const char* co;
        const char* message;
    };
    const Case cases[] = {
        {"trailing blank in the stored password", "UPDATE SysUser SET UserPswd = 'QUOBAT ' WHERE UserCode = 'SYSTEM';",
         "SYSTEM", "QUOBAT", "01", "Failed to verify user. Reason: The password is invalid."},
        {"password case", "", "SYSTEM", "quobat", "01", "Failed to verify user. Reason: The password is invalid."},
        {"empty password", "", "SYSTEM", "", "01", "Failed to verify user. Reason: The password is invalid."},
        {"inactive user", "UPDATE SysUser SET Status = 'I' WHERE UserCode = 'SYSTEM';", "SYSTEM", "QUOBAT", "01",
         "Failed to verify user. Reason: The user is marked as inactive."},
        {"unknown user", "", "NOBODY", "QUOBAT", "01", "Failed to verify user. Reason: \"NOBODY\" user code is invalid."},
        {"group not in the company", "", "SYSTEM", "QUOBAT", "02",
         "Failed to verify user group. Reason: User Group \"ADMIN\" for User \"SYSTEM\" in Company \"02\" was not "
         "found."},
    };
    // The databases are rebuilt per case, because setups such as the inactive-user update change
    // SysUser rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildDatabases(true);
        store(c.setup);
        // The message is cleared first, so a message left over from an earlier case cannot satisfy
        // the check.
        gErrorMsg.clear();
        EXPECT_FALSE(verify(c.user, c.password, c.co));
        EXPECT_EQ(gErrorMsg, c.message);
        // The empty-password case is skipped here, because find("") returns 0 on any string and
        // the check would always fail.
        if (*c.password) {
            EXPECT_EQ(gErrorMsg.find(c.password), std::string::npos);
        }
    }
}

// Blanks and tabs around the given password are trimmed before comparison. The quoted user code is
// compared whole as a value, so it fails as an unknown user and is echoed verbatim in the message.
TEST_F(SysLogInTest, GivenPasswordIsTrimmedAndAQuoteInTheUserCodeIsJustText) {
    EXPECT_TRUE(verify("SYSTEM", "  QUOBAT \t")) << gErrorMsg;
    EXPECT_FALSE(verify("SYS'TEM' OR '1'='1", "QUOBAT"));
    EXPECT_EQ(gErrorMsg, "Failed to verify user. Reason: \"SYS'TEM' OR '1'='1\" user code is invalid.");
}

// Both a successful and a failed attempt are traced; finding SysUser proves that tracing captured
// the lookup, while neither password may appear in the file.
TEST_F(SysLogInTest, PasswordNeverReachesTheSqlTrace) {
    const std::string trace = tmp.file("trace.sql");
    db_SetSQLTraceFile(trace);
    ASSERT_TRUE(verify("SYSTEM", "QUOBAT")) << gErrorMsg;
    EXPECT_FALSE(verify("SYSTEM", "Secret-Guess-42"));
    db_SetSQLTraceFile("");
    const std::string text = test::readFile(trace);
    EXPECT_NE(text.find("SysUser"), std::string::npos);
    EXPECT_EQ(text.find("QUOBAT"), std::string::npos);
    EXPECT_EQ(text.find("Secret-Guess-42"), std::string::npos);
}

// Values from the user row are expected to replace the defaults, and the POSCOFTillMst row whose
// VisUser is SYSTEM supplies the back office till number and name.
TEST_F(SysLogInTest, UserRowValuesAndBackOfficeTill) {
    store("UPDATE SysUser SET DefTillNo = '12', DefaultPrinter = 'Slip', AllowViewCost = 'N', LimitCash = 250.5 "
          "WHERE UserCode = 'SYSTEM';"
          "INSERT INTO POSCOFTillMst (CO, Branch, COFTillNo, Name, VisUser) VALUES ('01', '001', 'T7', 'Office', "
          "'SYSTEM');");
    ASSERT_TRUE(verify("SYSTEM", "QUOBAT")) << gErrorMsg;
    EXPECT_EQ(gDefTillNo, "12");
    EXPECT_EQ(gDefaultPrinter, "Slip");
    EXPECT_EQ(gAllowViewCost, "N");      // the user's value replaces the group's "Y"
    EXPECT_EQ(gAllowViewProfit, "N");    // likewise (user row default)
    EXPECT_DOUBLE_EQ(gLimitCash, 250.5);
    EXPECT_EQ(gCOFTillNo, "T7");
    EXPECT_EQ(gCOFName, "Office");
}

// Dropping one column the verification reads turns the read into a reported error. rfind(prefix,
// 0) == 0 checks that the message starts with the prefix, and the column name must appear in the
// driver text that follows.
TEST_F(SysLogInTest, UserRowWithoutAnExpectedColumnIsAnErrorNotACrash) {
    store("ALTER TABLE SysUser DROP COLUMN TenderForm4;");
    EXPECT_FALSE(verify("SYSTEM", "QUOBAT"));
    EXPECT_EQ(gErrorMsg.rfind("[sli_VerifyUser] Error verifying the user. Reason: ", 0), 0u) << gErrorMsg;
    EXPECT_NE(gErrorMsg.find("TenderForm4"), std::string::npos);
}

// Each case removes the data that one login step needs. The exact message shows that the login
// stopped at that step, and that no later step overwrote the message.
TEST_F(SysLogInTest, CompanyLoginFailuresStopAtTheFailingStep) {
    struct Case {
        const char* name;
        const char* setup;
        std::string message;
    };
    // Read once, because the period message embeds today's date.
    const std::string today = sfg_GetServerDate();
    // In the currency case the parameter holds ' XYZ ', yet the message quotes "XYZ", so the code
    // is trimmed before the lookup.
    const Case cases[] = {
        {"no company row", "DELETE FROM SysCompany;",
         "Failed to load company data. Reason: Data not found for company \"01\"."},
        {"no branch row", "DELETE FROM SysBranch;", "Branch data not found for company code: #01 and branch #001"},
        {"no period for today", "DELETE FROM SysAP;", "Accounting period for : " + today + " was not found"},
        {"branch without sharing row", "DELETE FROM SysBRShare;",
         "No records found in SysBRShare for the specified company and branch."},
        {"no branch-level parameters", "DELETE FROM SYSParameter WHERE Branch = '001' AND ModCode = '';",
         "System branch parameters data not found"},
        {"no company-level parameters", "DELETE FROM SYSParameter WHERE Branch = '' AND ModCode = '';",
         "System company parameters data not found"},
        {"no user-group parameters", "DELETE FROM SYSGrpParam;", "System user group parameters data not found"},
        {"no tax codes", "DELETE FROM SysTax;", "System tax codes data not found"},
        {"unknown home currency", "UPDATE SYSParameter SET ParamValue = ' XYZ ' WHERE ParamNo = 32 AND ModCode = '';",
         "Failed to load default currency details. No information found for currency: \"XYZ\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildDatabases(true);
        store(c.setup);
        EXPECT_FALSE(login());
        EXPECT_EQ(gErrorMsg, c.message);
    }
}

// With no rows in vcSysAccess the login fails with its own message.
TEST_F(SysLogInTest, EmptyAccessDefaultsFailTheLogin) {
    common("DELETE FROM vcSysAccess;");
    EXPECT_FALSE(login());
    EXPECT_EQ(gErrorMsg, "System default access codes not found");
}

// Only the prefix is compared, because the database driver's error text follows it; each step's
// prefix names that step.
TEST_F(SysLogInTest, DatabaseErrorsOfTheStepsNameTheStep) {
    struct Case {
        const char* name;
        const char* setup;
        const char* prefix;
    };
    const Case cases[] = {
        {"company table", "DROP TABLE SysCompany;", "Error loading company data. Reason: "},
        {"branch table", "DROP TABLE SysBranch;", "An error occurred while loading branch data\nError details: "},
        {"sharing table", "DROP TABLE SysBRShare;",
         "An error occurred while retrieving shared branches data.\nError Details: "},
        {"period table", "DROP TABLE SysAP;", "An error occurred while accessing account period data\nError details: "},
        {"bank table", "DROP TABLE GLGBankMaster;", "Error loading default company bank account. Reason: "},
        {"currency table", "DROP TABLE SysCurrencyMst;",
         "[sli_LoadCCYDetails] Error loading system default currency details. Reason: "},
        {"till table", "DROP TABLE POSCOFTillMst;", "Error retrieving data from POSCOFTillMst.\nError Details: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildDatabases(true);
        store(c.setup);
        EXPECT_FALSE(login());
        EXPECT_EQ(gErrorMsg.rfind(c.prefix, 0), 0u) << gErrorMsg;
    }
}

// SHSTK, SHDEB and SHVIP feed the stock, debtor and VIP branches. The creditor branch stays the
// login branch "001", and the stock company stays "01".
TEST_F(SysLogInTest, SharedBranchesComeFromTheSharingRow) {
    store("UPDATE SysBRShare SET SHSTK = '000', SHDEB = '002', SHVIP = '003';");
    ASSERT_TRUE(login()) << gErrorMsg;
    EXPECT_EQ(gStkBranch, "000");
    EXPECT_EQ(gDebBranch, "002");
    EXPECT_EQ(gVIPBranch, "003");
    EXPECT_EQ(gCrdBranch, "001");
    EXPECT_EQ(gStkCO, "01");
}

// Only a one-character value is used: "3" gives 3. "10" has two characters, and "" and "x" are not
// usable, so each of these leaves the preset 5 in place.
TEST_F(SysLogInTest, CostDecimalsOnlyFromASingleCharacter) {
    struct Case {
        const char* value;
        int expected;
    };
    for (const Case& c : {Case{"3", 3}, Case{"10", 5}, Case{"", 5}, Case{"x", 5}}) {
        SCOPED_TRACE(c.value);
        buildDatabases(true);
        store(std::string("UPDATE SYSParameter SET ParamValue = '") + c.value +
              "' WHERE ParamNo = 40 AND Branch = '' AND ModCode = '';");
        gCostDecimal = 5;
        ASSERT_TRUE(login()) << gErrorMsg;
        EXPECT_EQ(gCostDecimal, c.expected);
    }
}

// Only an upper-case "Y" in branch parameter 149 swaps in the branch's name, phone, e-mail and
// account; "y" keeps the company's identity.
TEST_F(SysLogInTest, BranchIdentityReplacesTheCompanysOnlyForUpperCaseY) {
    for (const char* v : {"y", "Y"}) {
        SCOPED_TRACE(v);
        buildDatabases(true);
        store(std::string("UPDATE SYSParameter SET ParamValue = '") + v + "' WHERE ParamNo = 149 AND Branch = '001';");
        ASSERT_TRUE(login()) << gErrorMsg;
        if (std::string(v) == "Y") {
            EXPECT_EQ(gCOName, "Demo Online Store");
            EXPECT_EQ(gCOPhone, "011 555 0101");
            EXPECT_EQ(gCOEMail, "shop@demo.example");
            EXPECT_EQ(gCOAccNo, "62000000002");
        } else {
            EXPECT_EQ(gCOName, "Demo Trading (Pty) Ltd");
            EXPECT_EQ(gCOAccNo, "62000000001");  // the default bank's account
        }
    }
}

// GLG parameter 28 sets the sub-account flag, 29 the account length and the inserted 30 the
// sub-account length; each replaces its default only when present.
TEST_F(SysLogInTest, LedgerSettingsReplaceTheirDefaultsWhenSet) {
    store("INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue) VALUES "
          "('01', '', 'GLG', '', 30, 'Sub-account length', '3');"
          "UPDATE SYSParameter SET ParamValue = 'Y' WHERE ModCode = 'GLG' AND ParamNo = 28;"
          "UPDATE SYSParameter SET ParamValue = '6' WHERE ModCode = 'GLG' AND ParamNo = 29;");
    ASSERT_TRUE(login()) << gErrorMsg;
    EXPECT_EQ(gGLSubAcc, "Y");
    EXPECT_EQ(gGLAccLen, 6);
    EXPECT_EQ(gGLSubAccLen, 3);
}

// After the seams are installed, all four callbacks must be set. A successful verifyUser leaves
// sli_UserPswd empty, and loginToCompany then completes the same company login.
TEST_F(SysLogInTest, SeamsVerifyAndLogInAndForgetThePassword) {
    erp_InstallSeams();
    ServiceSeams& s = app_Seams();
    ASSERT_TRUE(s.verifyUser && s.loginToCompany && s.inboundPass && s.outboundPass);
    EXPECT_FALSE(s.verifyUser("01", "SYSTEM", "WRONG"));
    EXPECT_EQ(gErrorMsg, "Failed to verify user. Reason: The password is invalid.");
    EXPECT_TRUE(s.verifyUser("01", "SYSTEM", "QUOBAT")) << gErrorMsg;
    EXPECT_TRUE(sli_UserPswd.empty());
    secss_CO = "01";
    secss_Branch = "001";
    EXPECT_TRUE(s.loginToCompany(secss_CO, secss_Branch)) << gErrorMsg;
    EXPECT_EQ(gBRName, "Demo Online Store");
}

}  // namespace
}  // namespace tobrix
