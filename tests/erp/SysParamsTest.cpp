/*
 * Checks the login-time load of system parameters, tax rates and access rights against freshly
 * built store and common databases. Each fixture writes rows with store() or common() first and
 * then runs the loader. The loaders are par_LoadParameters, par_LoadVATRates and acc_LoadAccess.
 * Results are read back through sfcor_GetParam, sfcor_GetVATRate, the gParam_ arrays, and the
 * grdParams and grdAccess grids. In both grids row 0 is a header, so the look-ups start at row 1.
 * Failures are checked by the leading text of gErrorMsg, which names the step that failed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "ErpFixture.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "db/TQuery.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLoadAccess.h"
#include "erp/login/SysLoadParams.h"
#include "erp/login/SysLogIn.h"

namespace tobrix {
namespace {

using test::ErpTest;

class SysParamsTest : public ErpTest {
protected:
    // Every test starts from rebuilt databases, so rows written by one test never reach another.
    void SetUp() override {
        ErpTest::SetUp();
        buildDatabases(true);
        // Picks the user group whose SYSGrpParam rows the load reads; the traced group statement
        // shows UserGroup = 'ADMIN'.
        gUserGroup = "ADMIN";
    }
    void param(const std::string& branch, const std::string& mod, int no, const std::string& value) {
        // INSERT OR REPLACE lets a test overwrite a fixture row with the same key. An empty branch
        // makes a company row and an empty module a non-module row. The fixed name 'store name' is
        // what nameOf later finds for a store value that has no default.
        store("INSERT OR REPLACE INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue) "
              "VALUES ('01', '" + branch + "', '" + mod + "', '', " + std::to_string(no) + ", 'store name', '" +
              value + "');");
    }
    // Company 01 and branch 001, the same keys param() writes, so the rows it stores are the ones
    // loaded.
    bool load() { return par_LoadParameters("01", "001"); }
    // The name column of the parameter row of (key, number), "" when none.
    static std::string nameOf(const std::string& key, int no) {
        // Starts at 1 to skip the header row; the parameter number is compared as text, so 5
        // matches the cell "5".
        for (int r = 1; r < grdParams.RowCount(); ++r)
            if (grdParams.Cells(kParCode, r) == key && grdParams.Cells(kParNo, r) == std::to_string(no))
                return grdParams.Cells(kParName, r);
        // An empty name and a missing row look the same to callers.
        return "";
    }
};

// Number 5 is stored at three levels with three values, and each key reads only its own level.
// Keys match in any letter case ("sys", "Sys").
TEST_F(SysParamsTest, DefaultsStoreValuesAndLevelsStaySeparate) {
    param("", "", 5, "C5");       // company
    param("001", "", 5, "B5");    // branch
    param("001", "SYS", 5, "S5"); // module
    ASSERT_TRUE(load()) << gErrorMsg;
    EXPECT_EQ(sfcor_GetParam("CO", 5), "C5");
    EXPECT_EQ(sfcor_GetParam("BRANCH", 5), "B5");
    EXPECT_EQ(sfcor_GetParam("SYS", 5), "S5");
    EXPECT_EQ(sfcor_GetParam("sys", 5), "S5");
    EXPECT_EQ(sfcor_GetParam("Sys", 5), "S5");
    // A default without a store row reads as the default.
    store("DELETE FROM SYSParameter WHERE ModCode = 'SYS' AND ParamNo = 138;");
    ASSERT_TRUE(load()) << gErrorMsg;
    // With its store row gone, parameter 138 comes from vcSysParmControl.
    EXPECT_EQ(sfcor_GetParam("SYS", 138), "21");
    // A store value overrides the default and keeps the default's name.
    EXPECT_EQ(sfcor_GetParam("SYS", 166), "processing");
    EXPECT_EQ(sfcor_GetParam("CO", 32), "ZAR");
    // The value 'ZAR' comes from the store, but the name still comes from the default row.
    EXPECT_EQ(nameOf("CO", 32), "Home currency code");
    // A store value without a default becomes readable with the store's name.
    EXPECT_EQ(nameOf("SYS", 5), "store name");
    // User-group values.
    EXPECT_EQ(sfcor_GetParam("USER", 1), "Y");
    // Missing parameters read as empty.
    EXPECT_EQ(sfcor_GetParam("SYS", 999), "");
    // An unknown key gives an empty value rather than an error.
    EXPECT_EQ(sfcor_GetParam("NOPE", 1), "");
}

// GLG rows are read only with an empty branch and STK rows only with branch 001. So GLG 8 and STK
// 9 stay empty, and a SYS row of branch 002 is never read for branch 001.
TEST_F(SysParamsTest, ModulesReadTheirOwnBranchOrTheCompanyWideRows) {
    param("", "GLG", 7, "company-wide");   // GLG is read with an empty branch
    param("001", "GLG", 8, "branch GLG");  // so this row is not read
    param("", "STK", 9, "company STK");    // STK is read for the branch
    param("001", "STK", 10, "branch STK");
    param("002", "SYS", 11, "other branch");
    ASSERT_TRUE(load()) << gErrorMsg;
    EXPECT_EQ(sfcor_GetParam("GLG", 7), "company-wide");
    EXPECT_EQ(sfcor_GetParam("GLG", 8), "");
    EXPECT_EQ(sfcor_GetParam("STK", 9), "");
    EXPECT_EQ(sfcor_GetParam("STK", 10), "branch STK");
    EXPECT_EQ(sfcor_GetParam("SYS", 11), "");
}

// Both default rows share ParmType, ModCode and ParmNo, so the ordering does not separate them.
// The test expects the value of the row inserted second.
TEST_F(SysParamsTest, LastMatchingRowWins) {
    common("INSERT INTO vcSysParmControl (Suite, ParmType, ModCode, ParmNo, ParmName, DefaultValue) VALUES "
           "('CORVALE', 'M', 'SVR', 1, 'first', 'a'), ('CORVALE', 'M', 'SVR', 1, 'second', 'b');");
    ASSERT_TRUE(load()) << gErrorMsg;
    EXPECT_EQ(sfcor_GetParam("SVR", 1), "b");
}

// The gParam_ arrays are filled only from store rows, while sfcor_GetParam also sees defaults.
// Numbers such as 301 and module VIP are still readable through sfcor_GetParam.
TEST_F(SysParamsTest, ArraysHoldStoreValuesAndKeepThemAcrossLogins) {
    param("001", "SYS", 167, "Y");
    param("", "", 20, "Y");
    param("001", "SYS", 301, "beyond");
    param("001", "VIP", 12, "Y");
    store("DELETE FROM SYSParameter WHERE ModCode = 'SYS' AND ParamNo = 138;");  // the default alone
    ASSERT_TRUE(load()) << gErrorMsg;
    EXPECT_EQ(gParam_SYS[167], "Y");
    EXPECT_EQ(gParam_CO[20], "Y");
    EXPECT_EQ(gParam_SYS[138], "");  // defaults never reach the arrays
    EXPECT_EQ(sfcor_GetParam("SYS", 301), "beyond");
    EXPECT_EQ(sfcor_GetParam("VIP", 12), "Y");

    // The next login without the row: the table falls back to the default,
    // the array keeps what the earlier login put there.
    store("DELETE FROM SYSParameter WHERE ModCode = 'SYS' AND ParamNo = 167;");
    // On the second load the table value falls back to the default 'N', but gParam_SYS[167] is not
    // cleared and still reads 'Y'.
    ASSERT_TRUE(load()) << gErrorMsg;
    EXPECT_EQ(sfcor_GetParam("SYS", 167), "N");
    EXPECT_EQ(gParam_SYS[167], "Y");
}

TEST_F(SysParamsTest, ReloadStartsFromScratch) {
    param("001", "SYS", 50, "once");
    ASSERT_TRUE(load()) << gErrorMsg;
    // Row count after the first load. It includes the header and the row for parameter 50.
    const int rows = grdParams.RowCount();
    store("DELETE FROM SYSParameter WHERE ModCode = 'SYS' AND ParamNo = 50;");
    ASSERT_TRUE(load()) << gErrorMsg;
    EXPECT_EQ(sfcor_GetParam("SYS", 50), "");
    // One row fewer shows the grid was rebuilt rather than added to, and row 0 is still the
    // header.
    EXPECT_EQ(grdParams.RowCount(), rows - 1);
    EXPECT_EQ(grdParams.Cells(kParCode, 0), "ModCode");
}

// The statements of a load, as the trace file records them (one entry per
// statement, the header line dropped).
std::vector<std::string> tracedStatements(const std::string& trace) {
    // Each "-- " line opens a new entry, and every other line is appended with its newline
    // restored. Lines before the first header are dropped because there is no entry yet.
    std::vector<std::string> out;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 only matches at the start, so this is a starts-with test.
        if (line.rfind("-- ", 0) == 0)
            out.emplace_back();
        else if (!out.empty())
            out.back() += line + "\n";
    }
    return out;
}

TEST_F(SysParamsTest, StatementTextsOfTheLoad) {
    const std::string trace = tmp.file("params.sql");
    // Tracing is on only for this one load, so the file holds exactly its statements.
    db_SetSQLTraceFile(trace);
    const bool ok = load();
    // Tracing is switched off before the ASSERT, so a failed load cannot leave it on for later
    // tests.
    db_SetSQLTraceFile("");
    ASSERT_TRUE(ok) << gErrorMsg;
    const std::vector<std::string> statements = tracedStatements(test::readFile(trace));
    const char* const expected[] = {
        "SELECT * FROM vcSysParmControl WITH (NOLOCK)\n WHERE [Suite] = 'CORVALE'\n"
        " ORDER BY [ParmType], [ModCode], [ParmNo] \n",
        // Company and branch levels: no blank after the ordering column.
        "SELECT [ParamNo], [ParamName], [ParamValue] FROM SYSParameter WITH (NOLOCK)\n WHERE [CO] = '01'\n"
        "   AND [Branch] = ''\n   AND [ModCode] = ''\n   AND [UserCode] = ''\n ORDER BY [ParamNo]\n",
        "SELECT [ParamNo], [ParamName], [ParamValue] FROM SYSParameter WITH (NOLOCK)\n WHERE [CO] = '01'\n"
        "   AND [Branch] = '001'\n   AND [ModCode] = ''\n   AND [UserCode] = ''\n ORDER BY [ParamNo]\n",
        "SELECT * FROM SYSGrpParam WITH (NOLOCK)\n WHERE [CO] = '01'\n   AND [UserGroup] = 'ADMIN'\n"
        " ORDER BY [ParamNo]\n",
        // Modules: a blank after it; GLG company-wide, SYS per branch.
        "SELECT [ParamNo], [ParamName], [ParamValue] FROM SYSParameter WITH (NOLOCK)\n WHERE [CO] = '01'\n"
        "   AND [Branch] = ''\n   AND [ModCode] = 'GLG'\n   AND [UserCode] = ''\n ORDER BY [ParamNo] \n",
        "SELECT [ParamNo], [ParamName], [ParamValue] FROM SYSParameter WITH (NOLOCK)\n WHERE [CO] = '01'\n"
        "   AND [Branch] = '001'\n   AND [ModCode] = 'SYS'\n   AND [UserCode] = ''\n ORDER BY [ParamNo] \n",
        // Tax rates in sequence order (on SQLite a scan of SysTax comes in
        // sequence order anyway, so only the text shows the ordering).
        "SELECT * FROM SysTax WITH (NOLOCK)\n ORDER BY [SeqNo] \n",
    };
    // Each expected text must match a whole entry, blanks and newlines included, but the order of
    // the statements is not checked.
    for (const char* e : expected)
        EXPECT_TRUE(std::find(statements.begin(), statements.end(), e) != statements.end()) << e;
    // Defaults, company, branch, group, 14 modules, tax rates.
    EXPECT_EQ(statements.size(), 19u);
}

TEST_F(SysParamsTest, LoadFailures) {
    struct Case {
        const char* name;
        const char* storeSql;
        const char* commonSql;
        const char* prefix;
    };
    // Each case breaks one table, or deletes the branch-level rows, and expects the message of
    // that step. An empty SQL string leaves the other database as built.
    const Case cases[] = {
        {"defaults table", "", "DROP TABLE vcSysParmControl;",
         "An error occurred while loading default parameters.\nError Details: "},
        {"store table", "DROP TABLE SYSParameter;", "",
         "An error occurred while loading company parameters.\nError Details: "},
        {"group table", "DROP TABLE SYSGrpParam;", "",
         "An error occurred while loading user group parameters.\nError Details: "},
        {"tax table", "DROP TABLE SysTax;", "", "An error occurred while loading system tax codes.\nError Details: "},
        {"no branch rows", "DELETE FROM SYSParameter WHERE Branch = '001' AND ModCode = '';", "",
         "System branch parameters data not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The databases are rebuilt before each case, so a table dropped by one case is back for
        // the next.
        buildDatabases(true);
        store(c.storeSql);
        common(c.commonSql);
        EXPECT_FALSE(load());
        // Only the prefix is compared, because the "Error Details" part carries the database's own
        // text.
        EXPECT_EQ(gErrorMsg.rfind(c.prefix, 0), 0u) << gErrorMsg;
    }
}

// The row has ParamNo 'abc' under module POS. The defaults, company and branch steps run before
// it, and the error still names module parameters.
TEST_F(SysParamsTest, ModuleReadErrorNamesModuleParameters) {
    // A module row whose number is not a number fails only the module step.
    store("INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue) "
          "VALUES ('01', '001', 'POS', '', 'abc', 'bad', 'x');");
    EXPECT_FALSE(load());
    EXPECT_EQ(gErrorMsg.rfind("An error occurred while loading module parameters.\nError Details: ", 0), 0u)
        << gErrorMsg;
}

// ---- Tax rates --------------------------------------------------------------------

class VATRateTest : public SysParamsTest {
protected:
    // Replaces every SysTax row and reloads only the tax rates. A failing ASSERT here returns from
    // this helper, not from the calling test.
    void rates(const std::string& values) {
        store("DELETE FROM SysTax; INSERT INTO SysTax (SeqNo, TaxCode, TaxDesc, TaxRate, FromDate, ToDate) VALUES " +
              values + ";");
        ASSERT_TRUE(par_LoadVATRates()) << gErrorMsg;
    }
};

// Rows 1 and 2 both cover 2018/02/15 to 2018/03/31, and the higher sequence (15) wins. The code is
// trimmed, so " S " finds S. A date before every row, or an unknown code, gives 0.
TEST_F(VATRateTest, OverlappingRatesLaterSequenceWins) {
    rates("(1, 'S', 'old', 14, '2010/01/01', '2018/03/31'),"
          "(2, 'S', 'new', 15, '2018/01/01', ''),"
          "(3, 'Z', 'zero', 0, '', '')");
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("S", "2017/12/31"), 14);
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("S", "2018/02/15"), 15);  // overlap
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("S", "2018/03/31"), 15);
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate(" S ", "2019/01/01"), 15);
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("S", "2009/12/31"), 0);
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("X", "2019/01/01"), 0);
}

// Sequence 9 is inserted first but is last in SeqNo order, so its 16.5 wins over sequence 1.
TEST_F(VATRateTest, SequenceOrderNotInsertOrderDecides) {
    rates("(9, 'S', 'first written, last in sequence', 16.5, '', ''),"
          "(1, 'S', 'written second', 15, '', '')");
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("S", "2020/06/01"), 16.5);
}

// Blank From and To dates cover 2000/01/01 to 2100/01/01, both ends included. One day outside
// either end gives 0.
TEST_F(VATRateTest, BlankDatesCoverTheWholeDefaultRange) {
    rates("(1, 'E', 'exempt', 7.25, '', '')");
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("E", "2000/01/01"), 7.25);
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("E", "2100/01/01"), 7.25);
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("E", "1999/12/31"), 0);
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("E", "2100/01/02"), 0);
}

// An empty date argument is read as the server date. It matches only the row that runs from today
// to today (20), while yesterday falls in the row ending yesterday (10).
TEST_F(VATRateTest, BlankDateMeansTheServerDate) {
    const std::string today = sfg_GetServerDate();
    rates("(1, 'S', 'until yesterday', 10, '', '" + sfg_AddDays(today, -1) + "'),"
          "(2, 'S', 'from today', 20, '" + today + "', '" + today + "')");
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("S", ""), 20);
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("S", sfg_AddDays(today, -1)), 10);
}

// ---- Access rights ------------------------------------------------------------------

class AccessTest : public SysParamsTest {
protected:
    // Returns "(none)" rather than "" when there is no row, so a missing right can be told apart
    // from an empty value.
    static std::string right(const std::string& mod, int no) {
        for (int r = 1; r < grdAccess.RowCount(); ++r)
            if (grdAccess.Cells(kAccMod, r) == mod && grdAccess.Cells(kAccNo, r) == std::to_string(no))
                return grdAccess.Cells(kAccValue, r);
        return "(none)";
    }
};

TEST_F(AccessTest, UserRightOverridesGroupRight) {
    store("INSERT OR REPLACE INTO SYSGrpAccess VALUES ('01', 'ADMIN', 'DEB', 3, 'Y');"
          "INSERT OR REPLACE INTO SYSUserAccess VALUES ('01', '001', 'SYSTEM', 'DEB', 3, 'N');"
          "INSERT OR REPLACE INTO SYSUserAccess VALUES ('01', '002', 'SYSTEM', 'DEB', 2, 'N');"
          "INSERT OR REPLACE INTO SYSGrpAccess VALUES ('01', 'ADMIN', 'DEB', 99, 'Y');"
          "INSERT OR REPLACE INTO SYSUserAccess VALUES ('01', '001', 'SYSTEM', 'XYZ', 1, 'Y');");
    // The rights are built from the vcSysAccess defaults, then ADMIN group rows, then SYSTEM user
    // rows of branch 001. A user row overrides its group row.
    ASSERT_TRUE(acc_LoadAccess("01", "001", "SYSTEM")) << gErrorMsg;
    EXPECT_EQ(right("DEB", 3), "N");       // user over group
    EXPECT_EQ(right("DEB", 2), "Y");       // group; the user row is for another branch
    EXPECT_EQ(right("DEB", 1), "Y");       // group
    EXPECT_EQ(right("SYS", 2), "Y");       // user only
    EXPECT_EQ(right("GLG", 1), "N");       // default
    EXPECT_EQ(right("UTL", 1), "Y");       // utilities for the system user
    // A group row whose key has no default row is dropped, and so is the user row for XYZ.
    EXPECT_EQ(right("DEB", 99), "(none)");  // no default row: ignored
    EXPECT_EQ(right("XYZ", 1), "(none)");
}

TEST_F(AccessTest, UtilitiesRefusedForOtherUsers) {
    // Even with no user rows, a user other than SYSTEM gets 'N' on UTL 1.
    ASSERT_TRUE(acc_LoadAccess("01", "001", "CLERK")) << gErrorMsg;
    EXPECT_EQ(right("UTL", 1), "N");
    EXPECT_EQ(right("DEB", 1), "Y");  // the group's right still applies
}

TEST_F(AccessTest, Failures) {
    common("DELETE FROM vcSysAccess;");
    EXPECT_FALSE(acc_LoadAccess("01", "001", "SYSTEM"));
    // An empty defaults table gives its own message, with no database details.
    EXPECT_EQ(gErrorMsg, "System default access codes not found");

    buildDatabases(true);
    // A missing group table does not fail the load; the SYSTEM user rows still apply.
    store("DROP TABLE SYSGrpAccess;");  // ignored
    EXPECT_TRUE(acc_LoadAccess("01", "001", "SYSTEM")) << gErrorMsg;
    EXPECT_EQ(right("SYS", 2), "Y");

    store("DROP TABLE SYSUserAccess;");
    EXPECT_FALSE(acc_LoadAccess("01", "001", "SYSTEM"));
    EXPECT_EQ(gErrorMsg.rfind("An error occurred while loading system user access codes.\nError Details: ", 0), 0u)
        << gErrorMsg;

    // Both the user table and the defaults table are now gone, and the error names the defaults
    // step, so defaults are read before user rows.
    common("DROP TABLE vcSysAccess;");
    EXPECT_FALSE(acc_LoadAccess("01", "001", "SYSTEM"));
    EXPECT_EQ(gErrorMsg.rfind("An error occurred while loading default access codes.\nError Details: ", 0), 0u)
        << gErrorMsg;
}

}  // namespace
}  // namespace tobrix
