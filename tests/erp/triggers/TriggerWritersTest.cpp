// The trigger writers: statement text against the queue layouts, the
// last-failure validation, the per-branch rows, and the one-call routines,
// with every statement executed on a fresh store database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErpFixture.h"
#include "WriterChecks.h"
#include "app/ServiceGlobals.h"
#include "erp/login/SysLogIn.h"
#include "erp/triggers/SysWriteTrigger.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "erp/triggers/TOnlineSvrTrig.h"
#include "erp/triggers/TSvrTrig.h"

namespace tobrix {
namespace {

using test::cell;
using test::ErpTest;
using test::executeAsBatch;
using test::storeRows;

using TriggerWritersText = test::WriterTest;

// A single branch row: the exclude branch is cleared to "" and plays no part. The statement uses
// the spaced insert style without a trailing separator. It has Status '0', RetryCnt '0' and the
// default creation user and MAC. The account's apostrophe is doubled.
TEST_F(TriggerWritersText, BranchTriggerStatement) {
    TSvrTrig t(gData->Corvale);
    t.zCO = "01";
    t.zBranch = "001";
    t.zTxTp = "DEBPMX";
    t.zAccount = "O'Brien";
    t.zDocNo = "P1";
    t.zExcludeBranch = "002";  // ignored for a single row
    std::string result;
    ASSERT_TRUE(t.GenerateSQL(result)) << result;
    EXPECT_EQ(result, "0");
    EXPECT_EQ(t.zExcludeBranch, "");
    EXPECT_EQ(t.zReturnSQL,
        "INSERT INTO SvrTrig ( [Status],[CO],[Branch],[TxTp],[StockCode],[LinkCode],[Description1],[PriceCode"
        "],[Account],[SubAccount],[DocNo],[TillNo],[Text1],[Text2],[Text3],[CreateDate],[CreateTime],[CreateU"
        "ser],[CreateMacID],[ProcessDate],[ProcessTime],[ProcessUser],[ProcessMacID],[ReturnMSG],[RetryCnt] )"
        " VALUES ( '0','01','001','DEBPMX','','','','','O''Brien','','P1','','','','','2025/03/07','10:11:12'"
        ",'GSMUSER','00-00-00-00','','','','','','0')");
}

// The shop queue uses the compact insert style and has no TillNo or RetryCnt column. Its AppID is
// written quoted, and the creation user defaults to vsHQInSvr.
TEST_F(TriggerWritersText, ShopTriggerStatementIsAlwaysWaiting) {
    TOnlineSvrTrig t(gData->Corvale);
    t.zStatus = "9";  // not written: a new row always waits
    t.zCO = "01";
    t.zBranch = "001";
    t.zAppID = 7;
    t.zTxTp = "POSVIP";
    t.zStockCode = "1234";
    t.zLinkCode = "0821234567";
    std::string result;
    ASSERT_TRUE(t.GenerateSQL(result)) << result;
    EXPECT_EQ(t.zReturnSQL,
        "INSERT INTO OnlineSvrTrig ([Status],[CO],[Branch],[AppID],[TxTp],[StockCode],[LinkCode],[Description"
        "1],[PriceCode],[Account],[SubAccount],[DocNo],[Text1],[Text2],[Text3],[CreateDate],[CreateTime],[Cre"
        "ateUser],[CreateMacID],[ProcessDate],[ProcessTime],[ProcessUser],[ProcessMacID],[ReturnMsg]) VALUES "
        "('0','01','001','7','POSVIP','1234','0821234567','','','','','','','','','2025/03/07','10:11:12','vs"
        "HQInSvr','00-00-00-00','','','','','')");
}

// Rules are checked in order 1 company, 2 branch, 3 type, and only the last failing one is
// reported. A blank type hides a blank company, and a blank branch hides a blank company. A branch
// of one space counts as blank.
TEST_F(TriggerWritersText, BranchTriggerReportsTheLastFailingRule) {
    struct Case {
        const char *co, *branch, *txtp, *all, *result;
    } cases[] = {
        {"", "", "", "N", "3 - Transaction Type is Blank"},
        {"", "001", "", "N", "3 - Transaction Type is Blank"},
        {"", "001", "X", "N", "1 - Company Code is Blank"},
        {"01", " ", "X", "N", "2 - Branch Code is Blank"},
        {"", "", "X", "N", "2 - Branch Code is Blank"},
        {"", "", "X", "Y", "1 - Company Code is Blank"},  // no branch needed for every branch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        TSvrTrig t(gData->Corvale);
        t.zCO = c.co;
        t.zBranch = c.branch;
        t.zTxTp = c.txtp;
        t.zAllBranches = c.all;
        std::string result;
        EXPECT_FALSE(t.GenerateSQL(result));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(t.zReturnSQL, "");
    }
}

// The shop queue checks company, branch, application ID and type as rules 1 to 4, again reporting
// the last failure. Unlike the branch queue, it needs a branch even for every-branch rows.
TEST_F(TriggerWritersText, ShopTriggerReportsTheLastFailingRule) {
    struct Case {
        const char *co, *branch;
        int app;
        const char *txtp, *all, *result;
    } cases[] = {
        {"", "", 0, "", "N", "4 - [vTOnlineSvrTrig]-Transaction Type is Blank"},
        {"", "", 0, "X", "N", "3 - [vTOnlineSvrTrig]-Application ID is not setup"},
        {"01", "001", 0, "X", "Y", "3 - [vTOnlineSvrTrig]-Application ID is not setup"},
        {"01", "", 7, "X", "Y", "2 - [vTOnlineSvrTrig]-Branch Code is Blank"},
        {"", "001", 7, "X", "N", "1 - [vTOnlineSvrTrig]-Company Code is Blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        TOnlineSvrTrig t(gData->Corvale);
        t.zCO = c.co;
        t.zBranch = c.branch;
        t.zAppID = c.app;
        t.zTxTp = c.txtp;
        t.zAllBranches = c.all;
        std::string result;
        EXPECT_FALSE(t.GenerateSQL(result));
        EXPECT_EQ(result, c.result);
    }
}

// Blank creation fields are filled with each queue's defaults and written back to the object. A
// creation user given by the caller is kept.
TEST_F(TriggerWritersText, BlankCreationFieldsGetEachQueuesDefaults) {
    TSvrTrig s(gData->Corvale);
    s.zCO = s.zBranch = s.zTxTp = "X";
    std::string result;
    ASSERT_TRUE(s.GenerateSQL(result));
    EXPECT_EQ(s.zCreateDate, "2025/03/07");
    EXPECT_EQ(s.zCreateTime, "10:11:12");
    EXPECT_EQ(s.zCreateUser, "GSMUSER");
    EXPECT_EQ(s.zCreateMacID, "00-00-00-00");
    TOnlineSvrTrig o(gData->Corvale);
    o.zCO = o.zBranch = o.zTxTp = "X";
    o.zAppID = 1;
    o.zCreateUser = "CLERK";
    ASSERT_TRUE(o.GenerateSQL(result));
    EXPECT_EQ(o.zCreateDate, "2025/03/07");
    EXPECT_EQ(o.zCreateUser, "CLERK");
    EXPECT_EQ(o.zCreateMacID, "00-00-00-00");
    // After Prepare, the shop writer's creation user is its default again rather than CLERK.
    o.Prepare();
    o.zCO = o.zBranch = o.zTxTp = "X";
    o.zAppID = 1;
    ASSERT_TRUE(o.GenerateSQL(result));
    EXPECT_EQ(o.zCreateUser, "vsHQInSvr");
}

// This fixture builds no databases, so the every-branch query fails. Both writers return code 9
// with the table name, spelled SYSBranch in one and SYSBRANCH in the other. The branch writer also
// leaves zReturnSQL empty.
TEST_F(TriggerWritersText, AFailedBranchLookUpIsAFailure) {
    // The store database is not connected: the branch query cannot run.
    TSvrTrig s(gData->Corvale);
    s.zCO = "01";
    s.zTxTp = "DEBBAL";
    s.zAllBranches = "Y";
    std::string result;
    EXPECT_FALSE(s.GenerateSQL(result));
    EXPECT_EQ(result.rfind("9 - SQL Error on Table: SYSBranch:-\n", 0), 0u) << result;
    EXPECT_EQ(s.zReturnSQL, "");
    TOnlineSvrTrig o(gData->Corvale);
    o.zCO = "01";
    o.zBranch = "001";
    o.zAppID = 1;
    o.zTxTp = "POSVIP";
    o.zAllBranches = "Y";
    EXPECT_FALSE(o.GenerateSQL(result));
    EXPECT_EQ(result.rfind("9 - [vTOnlineSvrTrig]-SQL Error on Table: SYSBRANCH:-\n", 0), 0u) << result;
}


// ---- Executed on a fresh store database ----------------------------------------------

class TriggerWritersDb : public TriggerWritersText {
protected:
    // Company 01 has two trading shops, 001 and 002. Beside them are head office 000 with category
    // H and non-trading warehouse 003. Company 02 has a shop of its own. The globals feed the
    // one-call routines below.
    void SetUp() override {
        TriggerWritersText::SetUp();
        buildDatabases(false);
        store(R"(
INSERT INTO SysBranch (CO, Branch, BRName, TradingBranch, BranchCategory) VALUES
  ('01', '002', 'Second shop', 'Y', 'S'),
  ('01', '000', 'Head office', 'Y', 'H'),
  ('01', '001', 'Online shop', 'Y', 'S'),
  ('01', '003', 'Warehouse', 'N', 'S'),
  ('02', '001', 'Other company', 'Y', 'S');
)");
        gCO = "01";
        gBranch = "001";
        gUserCode = "SYSTEM";
        gPCName = "PC1";
        gMACAddress = "AA-BB-CC-DD-EE-FF";
        gAppID = 7;
    }

    // "CO/Branch/TxTp/CreateUser/CreateMacID" of every row of a queue, in insert order.
    std::vector<std::string> queue(const std::string& table) {
        // Ordered by RecID, so rows appear in insert order.
        const ResultSet rs = storeRows("SELECT * FROM " + table + " ORDER BY RecID");
        std::vector<std::string> out;
        for (size_t r = 0; r < rs.rows.size(); ++r)
            out.push_back(cell(rs, r, "CO") + "/" + cell(rs, r, "Branch") + "/" + cell(rs, r, "TxTp") + "/" +
                          cell(rs, r, "CreateUser") + "/" + cell(rs, r, "CreateMacID"));
        return out;
    }
};

// Only 001 and 002 get rows: 000 is category H, 003 is not trading and the company 02 branch
// belongs to another company. Rows come in branch order although 002 was seeded first, and an
// unknown exclude branch changes nothing.
TEST_F(TriggerWritersDb, PerBranchRowsGoToEveryTradingBranchButHeadOffice) {
    struct Case {
        const char* what;
        const char* exclude;
        std::vector<std::string> rows;
    } cases[] = {
        {"all", "", {"01/001/DEBPMX/GSMUSER/00-00-00-00", "01/002/DEBPMX/GSMUSER/00-00-00-00"}},
        {"without 002", "002", {"01/001/DEBPMX/GSMUSER/00-00-00-00"}},
        {"without an unknown branch", "009",
         {"01/001/DEBPMX/GSMUSER/00-00-00-00", "01/002/DEBPMX/GSMUSER/00-00-00-00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both queues are emptied per case so queue() sees only this case's rows.
        store("DELETE FROM SvrTrig; DELETE FROM OnlineSvrTrig;");
        TSvrTrig s(gData->Corvale);
        s.zCO = "01";
        s.zTxTp = "DEBPMX";
        s.zAllBranches = "Y";
        s.zExcludeBranch = c.exclude;
        std::string result;
        ASSERT_TRUE(s.GenerateSQL(result)) << result;
        // The every-branch SQL is each branch's single-row insert followed by " ;", in branch
        // order.
        EXPECT_EQ(s.zReturnSQL, s.Build_Insert_SQL("001") + " ;" + (c.rows.size() > 1 ? s.Build_Insert_SQL("002") + " ;" : ""));
        ASSERT_TRUE(executeAsBatch(s.zReturnSQL)) << gErrorMsg;
        EXPECT_EQ(queue("SvrTrig"), c.rows);

        TOnlineSvrTrig o(gData->Corvale);
        o.zCO = "01";
        o.zBranch = "001";  // required, though every branch gets a row
        o.zAppID = 7;
        o.zTxTp = "POSVIP";
        o.zAllBranches = "Y";
        o.zExcludeBranch = c.exclude;
        ASSERT_TRUE(o.GenerateSQL(result)) << result;
        ASSERT_TRUE(executeAsBatch(o.zReturnSQL)) << gErrorMsg;
        std::vector<std::string> expected;
        // The 14 characters replaced are "DEBPMX/GSMUSER", swapped for the shop type and the shop
        // queue's default user.
        for (std::string row : c.rows) expected.push_back(row.replace(row.find("DEBPMX/GSMUSER"), 14, "POSVIP/vsHQInSvr"));
        EXPECT_EQ(queue("OnlineSvrTrig"), expected);
    }
}

// A company with no trading branch succeeds with empty SQL, and that empty batch executes without
// adding a row.
TEST_F(TriggerWritersDb, ACompanyWithoutTradingBranchesGetsNoRow) {
    TSvrTrig s(gData->Corvale);
    s.zCO = "09";
    s.zTxTp = "DEBBAL";
    s.zAllBranches = "Y";
    std::string result;
    ASSERT_TRUE(s.GenerateSQL(result)) << result;
    EXPECT_EQ(s.zReturnSQL, "");
    ASSERT_TRUE(executeAsBatch(s.zReturnSQL)) << gErrorMsg;
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM SvrTrig"), "0");
}

TEST_F(TriggerWritersDb, AwkwardTextInEveryTextColumn) {
    TSvrTrig s(gData->Corvale);
    test::fillAwkwardText<TSvrTrigFields>(s, TSvrTrig::Columns());
    s.zRetryCnt = 3;
    std::string result;
    ASSERT_TRUE(s.GenerateSQL(result)) << result;
    ASSERT_TRUE(executeAsBatch(s.zReturnSQL)) << gErrorMsg;
    const ResultSet branchRows = storeRows("SELECT * FROM SvrTrig");
    test::expectAwkwardText(branchRows, 0, TSvrTrig::Columns());
    EXPECT_EQ(cell(branchRows, 0, "RetryCnt"), "3");

    TOnlineSvrTrig o(gData->Corvale);
    test::fillAwkwardText<TOnlineSvrTrigFields>(o, TOnlineSvrTrig::Columns());
    o.zAppID = 2147483647LL;  // the largest an INT column holds
    ASSERT_TRUE(o.GenerateSQL(result)) << result;
    ASSERT_TRUE(executeAsBatch(o.zReturnSQL)) << gErrorMsg;
    const ResultSet shopRows = storeRows("SELECT * FROM OnlineSvrTrig");
    // Status is left out of the text check because the shop queue always writes '0'.
    test::expectAwkwardText(shopRows, 0, TOnlineSvrTrig::Columns(), {"Status"});
    EXPECT_EQ(cell(shopRows, 0, "Status"), "0");
    EXPECT_EQ(cell(shopRows, 0, "AppID"), "2147483647");
}

// The call commits its row immediately and leaves gSQL empty. The pending PENDING insert never
// runs, which is why only one row is found. The row takes company and branch from gCO and gBranch
// and the user from gUserCode. Its MAC column holds gPCName's value, PC1.
TEST_F(TriggerWritersDb, WriteTriggerCommitsOneRowOnItsOwn) {
    sfg_AddSQL("INSERT INTO SvrTrig (CO, TxTp) VALUES ('01', 'PENDING')");  // discarded
    svrt_InitTriggerFields();
    svrt_TxTp = "DEBBAL";
    svrt_Account = "WEB001";
    svrt_DocNo = "12";
    svrt_ExcludeBranch = "001";  // a single row ignores it
    ASSERT_TRUE(svrt_WriteTrigger()) << gErrorMsg;
    EXPECT_TRUE(gSQL.Empty());
    EXPECT_EQ(queue("SvrTrig"), (std::vector<std::string>{"01/001/DEBBAL/SYSTEM/PC1"}));
    const ResultSet rs = storeRows("SELECT * FROM SvrTrig");
    EXPECT_EQ(cell(rs, 0, "Account"), "WEB001");
    EXPECT_EQ(cell(rs, 0, "DocNo"), "12");
    // The date comes from sfg_Date(0), while the time still shows the fixed workstation time.
    EXPECT_EQ(cell(rs, 0, "CreateDate"), sfg_Date(0));  // the server's date
    EXPECT_EQ(cell(rs, 0, "CreateTime"), "10:11:12");   // the workstation's time
    EXPECT_EQ(cell(rs, 0, "Status"), "0");
}

// With branch category H, the call writes a row for every trading branch of gCO.
TEST_F(TriggerWritersDb, WriteTriggerAtHeadOfficeWritesEveryTradingBranch) {
    gBRCategory = "H";
    svrt_InitTriggerFields();
    svrt_TxTp = "DEBBAL";
    svrt_ExcludeBranch = "002";
    ASSERT_TRUE(svrt_WriteTrigger()) << gErrorMsg;
    EXPECT_EQ(queue("SvrTrig"), (std::vector<std::string>{"01/001/DEBBAL/SYSTEM/PC1", "01/002/DEBBAL/SYSTEM/PC1"}));
}

// A trigger that fails to build leaves gSQL untouched: the pending statement is still there, and
// no row is stored. Each message is the writer's own, after a routine prefix.
TEST_F(TriggerWritersDb, WriteTriggerReportsEveryFailure) {
    // A trigger that cannot be built: nothing is executed, list 1 is kept.
    sfg_AddSQL("INSERT INTO SvrTrig (CO, TxTp) VALUES ('01', 'PENDING')");
    svrt_InitTriggerFields();
    EXPECT_FALSE(svrt_WriteTrigger());
    EXPECT_EQ(gErrorMsg, "[svrt_WriteTrigger] Failed to generate Insert SQL for SvrTrig: 3 - Transaction Type is Blank");
    EXPECT_EQ(gSQL.Count(), 1u);
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM SvrTrig"), "0");
    gSQL.Clear();

    // The branch list cannot be read.
    gBRCategory = "H";
    svrt_TxTp = "DEBBAL";
    // Renaming the table makes the branch query fail for the head-office path; the name is
    // restored afterwards for the next case.
    store("ALTER TABLE SysBranch RENAME TO SysBranchGone;");
    EXPECT_FALSE(svrt_WriteTrigger());
    EXPECT_EQ(gErrorMsg.rfind("[svrt_WriteTrigger] Failed to generate Insert SQL for SvrTrig: 9 - SQL Error on Table: "
                              "SYSBranch:-\n",
                              0),
              0u)
        << gErrorMsg;
    store("ALTER TABLE SysBranchGone RENAME TO SysBranch;");

    // The commit fails.
    gBRCategory = "S";
    // An SQLite trigger aborts every insert, so the single-row path fails at commit. gErrorMsg
    // carries the database's message, and no row is stored.
    store("CREATE TRIGGER SvrTrigRefused BEFORE INSERT ON SvrTrig BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(svrt_WriteTrigger());
    EXPECT_NE(gErrorMsg.find("refused"), std::string::npos) << gErrorMsg;
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM SvrTrig"), "0");
}

// The shop routine appends its insert to gSQL and does not execute it. The batch is run
// explicitly, storing the pending SvrTrig row too. The shop row takes gMACAddress as its MAC and
// gUserCode as its user.
TEST_F(TriggerWritersDb, ShopTriggerJoinsTheCallersBatch) {
    sfg_AddSQL("INSERT INTO SvrTrig (CO, TxTp) VALUES ('01', 'PENDING')");
    ASSERT_TRUE(sfcor_ECommTrigger(gCO, gBranch, gAppID, "POSVIP", "1234", "0821234567", "")) << gErrorMsg;
    EXPECT_EQ(gErrorMsg, "");
    EXPECT_EQ(gSQL.Count(), 2u);
    ASSERT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
    EXPECT_EQ(queue("OnlineSvrTrig"), (std::vector<std::string>{"01/001/POSVIP/SYSTEM/AA-BB-CC-DD-EE-FF"}));
    const ResultSet rs = storeRows("SELECT * FROM OnlineSvrTrig");
    EXPECT_EQ(cell(rs, 0, "AppID"), "7");
    EXPECT_EQ(cell(rs, 0, "StockCode"), "1234");
    EXPECT_EQ(cell(rs, 0, "LinkCode"), "0821234567");
    EXPECT_EQ(cell(rs, 0, "CreateDate"), sfg_Date(0));
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM SvrTrig"), "1");

    // With application ID 0 the routine fails on rule 3 and sets gErrorMsg. gSQL stays empty, so
    // the refused call added nothing.
    gAppID = 0;
    EXPECT_FALSE(sfcor_ECommTrigger(gCO, gBranch, gAppID, "POSVIP", "1234", "0821234567", ""));
    EXPECT_EQ(gErrorMsg, "3 - [vTOnlineSvrTrig]-Application ID is not setup");
    EXPECT_TRUE(gSQL.Empty());
}

}  // namespace
}  // namespace tobrix
