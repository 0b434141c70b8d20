// The trigger writers: statement text against the queue layouts, the
// last-failure validation, the per-branch rows, and the one-call routines,
// with every statement executed on a fresh store database.
#include <gtest/gtest.h>

#include <string>

#include "ErpFixture.h"
#include "app/SysECommUtils.h"
#include "db/DataModules.h"
#include "erp/triggers/TOnlineSvrTrig.h"
#include "erp/triggers/TSvrTrig.h"

namespace tobrix {
namespace {

using test::ErpTest;

class TriggerWritersText : public ErpTest {
protected:
    void SetUp() override {
        ErpTest::SetUp();
        syss_SetClock([] { return test::localTime(2025, 3, 7, 10, 11, 12); });
    }
};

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
    o.Prepare();
    o.zCO = o.zBranch = o.zTxTp = "X";
    o.zAppID = 1;
    ASSERT_TRUE(o.GenerateSQL(result));
    EXPECT_EQ(o.zCreateUser, "vsHQInSvr");
}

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

}  // namespace
}  // namespace tobrix
