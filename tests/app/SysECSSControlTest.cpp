/*
 * Tests secss_LOCAL_Triggers, which reads the waiting rows (Status "0") of OnlineSvrTrig for
 * secss_CO and secss_Branch, dispatches each by TxTp to a routine in secss_Routines() or to
 * PublishTogether for a batch, and writes each outcome's status, message and processing stamps
 * back. It returns false when the queue is empty or unreadable or the pass stops early. Statuses
 * seen here are "9" done, "2" failed, "5" not catered for and "1" empty type. Parameters SYS/164,
 * 165 and 167 come from grdParams, limits from gSettings; the last tests cover inbound imports and
 * a demo login through app_Seams.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "ErpFixture.h"
#include "base/AbortFlag.h"
#include "app/ServiceSeams.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "root/ErpSeams.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"

namespace tobrix {
namespace {

using test::ErpTest;

// One recorded routine call: the routine's name and the RecID of the trigger it was given.
struct Call {
    std::string routine;
    long long recID;
};

class SysECSSControlTest : public ErpTest {
protected:
    void SetUp() override {
        ErpTest::SetUp();
        // false builds the databases without the demo data; the demo tests rebuild them with true.
        buildDatabases(false);
        secss_CO = "01";
        secss_Branch = "001";
        // Host and database name appear in log and error texts, such as "Reading Online Server
        // Triggers on [host1] store1...".
        secss_LocalHost = "host1";
        secss_LocalDB = "store1";
        // gPCName is written into each processed row's ProcessMacID.
        gPCName = "TESTPC";
        // A fixed workstation clock: 2024-03-05 14:15:16 local time.
        std::tm tm{};
        // tm_year counts from 1900 and tm_mon from 0; tm_isdst -1 lets mktime work out daylight
        // saving, so the clock reads 14:15:16 local time, the ProcessTime a test expects.
        tm.tm_year = 124;
        tm.tm_mon = 2;
        tm.tm_mday = 5;
        tm.tm_hour = 14;
        tm.tm_min = 15;
        tm.tm_sec = 16;
        tm.tm_isdst = -1;
        const auto fixed = std::chrono::system_clock::from_time_t(std::mktime(&tm));
        // syss_SetClock makes every clock read in the pass return this fixed instant.
        syss_SetClock([fixed] { return fixed; });
    }

    // Every outbound routine records its call and succeeds with a message.
    void installRecordingRoutines() {
        // rec(name) makes a routine that appends {name, RecID} to calls, marks the trigger done
        // with "done by <name>" and succeeds.
        TDispatchRoutines& r = secss_Routines();
        auto rec = [this](const char* name) {
            return [this, name](TTrigger& t, TWooCommerceAPI&) {
                calls.push_back({name, t.RecID});
                t.Status = kTrigDone;
                t.ReturnMsg = std::string("done by ") + name;
                return true;
            };
        };
        // Only these five routines are set; PublishTogether and the inbound imports stay as they
        // were.
        r.ProcessStockItem = rec("item");
        r.ProcessStockPrices = rec("prices");
        r.ProcessStockQuantity = rec("quantity");
        r.ProcessSalesOrders = rec("sales");
        r.ProcessCustomerLoyalty = rec("loyalty");
    }

    // Appends a row (module, number, value) to grdParams, which is where the pass reads parameters
    // such as SYS/164.
    static void setParam(const std::string& mod, int no, const std::string& value) {
        const int r = sfcor_AppendRow(grdParams);
        grdParams.Cells(kParCode, r) = mod;
        grdParams.Cells(kParNo, r) = std::to_string(no);
        grdParams.Cells(kParValue, r) = value;
    }

    // Inserts a waiting row and returns its RecID.
    long long addTrig(const std::string& txTp, const std::string& co = "01", const std::string& branch = "001",
                      const std::string& returnMsg = "") {
        // Every row is inserted waiting, with fixed stock, link, price and document codes; the
        // values go through quote, so a message holding an apostrophe is stored as written.
        store("INSERT INTO OnlineSvrTrig (Status, CO, Branch, AppID, TxTp, StockCode, LinkCode, PriceCode, DocNo, "
              "ReturnMsg) VALUES ('0', " + quote(co) + ", " + quote(branch) + ", 1, " + quote(txTp) +
              ", 'SKU-1', 'L1', '01', 'SO1', " + quote(returnMsg) + ");");
        // The new row's RecID is the largest one in the table.
        return std::stoll(storeValue("SELECT MAX(RecID) FROM OnlineSvrTrig"));
    }
    // Reads one column of one row as text, the form the tests compare.
    std::string col(long long recID, const std::string& column) const {
        return storeValue("SELECT " + column + " FROM OnlineSvrTrig WHERE RecID = " + std::to_string(recID));
    }
    static bool logHas(const std::string& text) {
        for (const auto& l : syss_MemoLines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string logText() {
        std::string all;
        for (const auto& l : syss_MemoLines()) all += l + "\n";
        return all;
    }

    std::vector<Call> calls;
};

// 150 rows of this branch, every fifth a stock balance (30) and the other 120 stock items, plus 6
// rows elsewhere. With 100 per pass and balances sorted last, the first pass takes the first 100
// items in RecID order, the second the other 20 items then the 30 balances, and the third finds
// nothing and returns false.
TEST_F(SysECSSControlTest, HundredAndFiftyRowsTakeTwoPassesStockBalancesLast) {
    gSettings.triggersPerPass = 100;  // TriggersPerPass=100
    installRecordingRoutines();
    std::vector<long long> others, balances;
    for (int i = 1; i <= 150; ++i) {
        if (i % 5 == 0)
            balances.push_back(addTrig("STKBAL"));
        else
            others.push_back(addTrig("STKMST"));
        // At i = 50, 100 and 150 one row of branch 002 and one of company 02 are added: 6 rows the
        // passes must not touch.
        if (i % 50 == 0) {  // rows of another branch and company stay untouched
            addTrig("STKMST", "01", "002");
            addTrig("STKMST", "02", "001");
        }
    }
    ASSERT_EQ(others.size(), 120u);

    ASSERT_TRUE(secss_LOCAL_Triggers());
    ASSERT_EQ(calls.size(), 100u);
    for (size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(calls[i].routine, "item");
        EXPECT_EQ(calls[i].recID, others[i]);
    }
    // The pass says how many wait in all (150 of this branch), not only how many it takes.
    EXPECT_TRUE(logHas("Local triggers found to process: 100 of 150 waiting")) << logText();
    EXPECT_TRUE(logHas("100 records processed."));
    // 50 rows of this branch still wait, plus the 6 foreign rows: 56.
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '0'"), "56");

    calls.clear();
    ASSERT_TRUE(secss_LOCAL_Triggers());
    ASSERT_EQ(calls.size(), 50u);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(calls[i].recID, others[100 + i]);
    for (size_t i = 0; i < 30; ++i) {
        EXPECT_EQ(calls[20 + i].routine, "quantity");
        EXPECT_EQ(calls[20 + i].recID, balances[i]);
    }
    EXPECT_TRUE(logHas("Local triggers found to process: 50 of 50 waiting")) << logText();
    EXPECT_TRUE(logHas("50 records processed."));
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE CO = '01' AND Branch = '001' AND Status <> '9'"),
              "0");
    // Only the 6 rows of the other branch and company are still waiting.
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '0'"), "6");

    calls.clear();
    EXPECT_FALSE(secss_LOCAL_Triggers());
    EXPECT_TRUE(calls.empty());
}

// perPass 0 leaves the default, which takes all 150 in one pass; 100 gives 100 then 50, and 40
// gives 40, 40, 40 and 30.
TEST_F(SysECSSControlTest, APassTakesTheRowsTheSettingAllows) {
    installRecordingRoutines();
    struct Case {
        long perPass;  // 0: the default
        std::vector<size_t> passes;
    };
    for (const Case& c : {Case{0, {150}}, Case{100, {100, 50}}, Case{40, {40, 40, 40, 30}}}) {
        SCOPED_TRACE(c.perPass);
        // Settings are reset in each case so a limit from the previous case does not remain.
        gSettings = ServiceSettings{};
        if (c.perPass) gSettings.triggersPerPass = c.perPass;
        store("DELETE FROM OnlineSvrTrig;");
        // i % 3 == 0 gives a stock balance: 50 balances and 100 stock items.
        for (int i = 0; i < 150; ++i) addTrig(i % 3 ? "STKMST" : "STKBAL");
        std::vector<size_t> passes;
        // Passes run until one returns false on the empty queue; each pass's call count is kept.
        for (calls.clear(); secss_LOCAL_Triggers(); calls.clear()) passes.push_back(calls.size());
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '9'"), "150");
    }
}

// TxTp matching as the table shows: item and price types match only in upper case and a leading
// space defeats the item type; the balance type ignores surrounding spaces but not case; sales
// types ignore case but not a trailing space; loyalty matches only in upper case; an empty or
// blank type gets "1". SYS/164 "Y" enables loyalty and SYS/165 "N" keeps balances here.
TEST_F(SysECSSControlTest, TransactionTypeTestsAndTheirCaseRules) {
    installRecordingRoutines();
    setParam("SYS", 164, "Y");
    setParam("SYS", 165, "N");
    struct Case {
        const char* txTp;
        const char* status;
        const char* routine;  // "" when none is called
    };
    const Case cases[] = {
        {"STKMST", "9", "item"},       {"STKMS", "9", "item"},        {"stkmst", "5", ""},
        {" STKMST", "5", ""},          {"STKSPU", "9", "prices"},     {"StKSP1", "5", ""},
        {"STKBAL", "9", "quantity"},   {" STKBAL ", "9", "quantity"}, {"stkbal", "5", ""},
        {"STKBALX", "5", ""},          {"POSCSH", "9", "sales"},      {"poscsh", "9", "sales"},
        {"PosArt", "9", "sales"},      {"POSASL", "9", "sales"},      {"posCSR", "9", "sales"},
        {"POSCSH ", "5", ""},          {"POSVIP", "9", "loyalty"},    {"posvip", "5", ""},
        {"DEBSOR", "5", ""},           {"", "1", ""},                 {"   ", "1", ""},
    };
    std::vector<long long> ids;
    // All rows go in one pass under the default limit.
    for (const Case& c : cases) ids.push_back(addTrig(c.txTp));
    ASSERT_TRUE(secss_LOCAL_Triggers());

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string("[") + c.txTp + "]");
        EXPECT_EQ(col(ids[i], "Status"), c.status);
        std::string called;
        // The last call made for the row's RecID is taken; with no call the name stays empty.
        for (const Call& k : calls)
            if (k.recID == ids[i]) called = k.routine;
        EXPECT_EQ(called, c.routine);
        const std::string msg = col(ids[i], "ReturnMsg");
        if (std::string(c.status) == "9")
            EXPECT_EQ(msg, std::string("done by ") + c.routine);
        else if (std::string(c.status) == "1")
            EXPECT_EQ(msg, "ERROR - The Transaction Type field is empty.");
        else
            EXPECT_EQ(msg, "ERROR - Transaction Type NOT catered for in Service");
    }
}

// A loyalty row is served only when SYS/164 is exactly "Y": unset, "N" and "y" all leave it not
// catered for, with no routine call and a warning naming the value, which is empty when unset.
TEST_F(SysECSSControlTest, LoyaltyRowsNeedSys164) {
    installRecordingRoutines();
    for (const char* v : {"", "N", "y"}) {
        SCOPED_TRACE(v);
        // Each value starts from reset globals; the routines, company and branch are set again
        // after the reset.
        test::resetErpGlobals();
        installRecordingRoutines();
        secss_CO = "01";
        secss_Branch = "001";
        if (*v) setParam("SYS", 164, v);
        const long long id = addTrig("POSVIP");
        calls.clear();
        ASSERT_TRUE(secss_LOCAL_Triggers());
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(col(id, "Status"), "5");
        EXPECT_EQ(col(id, "ReturnMsg"), "ERROR - Transaction Type NOT catered for in Service");
        // The log names the cause, the parameter and its value.
        const std::string why = "Trigger " + std::to_string(id) +
                                " [POSVIP] is not catered for: loyalty points are published only when parameter "
                                "SYS/164 is \"Y\", and it is \"" + v + "\".";
        bool found = false;
        for (const auto& l : syss_MemoLines())
            if (l.find(why) != std::string::npos) {
                found = true;
                EXPECT_EQ(l.rfind("?  [", 0), 0u) << l;  // a warning
            }
        EXPECT_TRUE(found) << logText();
    }
}

// A type the service does not know is marked "5" with the fixed text, and the
// log says why; a routine that reports neither success nor failure likewise.
TEST_F(SysECSSControlTest, NotCateredRowsLogTheirReason) {
    installRecordingRoutines();
    // This routine succeeds without setting Status, which the pass treats as not catered for.
    secss_Routines().ProcessStockPrices = [this](TTrigger& t, TWooCommerceAPI&) {
        calls.push_back({"prices", t.RecID});
        return true;  // no status set
    };
    const long long unknown = addTrig("DEBSOR");
    const long long silent = addTrig("STKSPU");
    ASSERT_TRUE(secss_LOCAL_Triggers());
    EXPECT_EQ(col(unknown, "Status"), "5");
    EXPECT_EQ(col(silent, "Status"), "5");
    EXPECT_TRUE(logHas("Trigger " + std::to_string(unknown) +
                       " [DEBSOR] is not catered for: the service has no routine for this transaction type."))
        << logText();
    EXPECT_TRUE(logHas("Trigger " + std::to_string(silent) +
                       " [STKSPU] is not catered for: its routine reported neither success nor failure."))
        << logText();
}

// The window's Stop during a pass: the trigger in progress ends with its
// outcome, the rest stay waiting, and the pass says so.
TEST_F(SysECSSControlTest, StopAfterTheCurrentTriggerLeavesTheRestWaiting) {
    installRecordingRoutines();
    std::vector<long long> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(addTrig("STKMST"));
    secss_Routines().ProcessStockItem = [this](TTrigger& t, TWooCommerceAPI&) {
        calls.push_back({"item", t.RecID});
        if (calls.size() == 2) app_StopFlag().store(true);  // pressed while the second runs
        t.Status = kTrigDone;
        t.ReturnMsg = "done";
        return true;
    };
    // A stopped pass returns false; the 3 in the log line is the 5 rows less the 2 already run.
    EXPECT_FALSE(secss_LOCAL_Triggers());
    // The stop flag is global, so it is cleared before the checks.
    app_StopFlag().store(false);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(col(ids[0], "Status"), "9");
    EXPECT_EQ(col(ids[1], "Status"), "9");
    for (size_t i = 2; i < ids.size(); ++i) {
        EXPECT_EQ(col(ids[i], "Status"), "0");
        EXPECT_EQ(col(ids[i], "ReturnMsg"), "");
    }
    EXPECT_TRUE(logHas("Stopping: the remaining 3 triggers stay waiting for the next run.")) << logText();
    EXPECT_FALSE(logHas("records processed.")) << logText();
}

// With SYS/165 "Y" a stock balance row is refused with "2" and the head-office message without
// calling its routine, while the item row is served as usual.
TEST_F(SysECSSControlTest, StockBalancesRefusedWhenHeldAtHeadOffice) {
    installRecordingRoutines();
    setParam("SYS", 165, "Y");
    const long long id = addTrig("STKBAL");
    const long long other = addTrig("STKMST");
    ASSERT_TRUE(secss_LOCAL_Triggers());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].recID, other);
    EXPECT_EQ(col(id, "Status"), "2");
    EXPECT_EQ(col(id, "ReturnMsg"), "ERROR - Stock balance updates are handled at head office level.");

    // Only an upper-case "Y" means head office.
    test::resetErpGlobals();
    // Globals, routines, company and branch are set up again before the lower-case value is tried.
    installRecordingRoutines();
    secss_CO = "01";
    secss_Branch = "001";
    setParam("SYS", 165, "y");
    const long long again = addTrig("STKBAL");
    calls.clear();
    ASSERT_TRUE(secss_LOCAL_Triggers());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(col(again, "Status"), "9");
}

// Routine outcomes: a failure writes "2" with its message cut to 200 characters, or keeps the
// row's old message when it gives none; success without a status gives "5"; an exception gives "2"
// with its text; the pass goes on after each.
TEST_F(SysECSSControlTest, RoutineOutcomesBecomeStatusAndMessage) {
    TDispatchRoutines& r = secss_Routines();
    // 250 characters, cut to 200 below.
    const std::string longMsg = std::string(250, 'x');
    std::string accented = std::string(199, 'a') + "\xC3\xA9" + "tail";  // 199 + "é" + 4 characters
    r.ProcessStockItem = [&](TTrigger& t, TWooCommerceAPI&) {
        t.ReturnMsg = longMsg;
        return false;
    };
    r.ProcessStockPrices = [&](TTrigger& t, TWooCommerceAPI&) {
        t.ReturnMsg = accented;
        return false;
    };
    r.ProcessSalesOrders = [](TTrigger&, TWooCommerceAPI&) { return false; };     // no message of its own
    r.ProcessCustomerLoyalty = [](TTrigger&, TWooCommerceAPI&) { return true; };  // "success" without a status
    // An unexpected error.
    r.ProcessStockQuantity = [](TTrigger&, TWooCommerceAPI&) -> bool { throw std::runtime_error("boom"); };
    setParam("SYS", 164, "Y");
    const long long cut = addTrig("STKMST");
    const long long utf8 = addTrig("STKSPU");
    // The stored message contains an apostrophe and must survive unchanged.
    const long long keep = addTrig("POSCSH", "01", "001", "It's the old text");
    const long long noStatus = addTrig("POSVIP");
    const long long thrown = addTrig("STKBAL");
    const long long after = addTrig("XYZ");
    ASSERT_TRUE(secss_LOCAL_Triggers());

    EXPECT_EQ(col(cut, "Status"), "2");
    EXPECT_EQ(col(cut, "ReturnMsg"), std::string(200, 'x'));
    EXPECT_EQ(col(utf8, "Status"), "2");
    // The cut counts characters: 199 letters plus the next character make 200, so that character
    // is kept whole and the tail dropped.
    EXPECT_EQ(col(utf8, "ReturnMsg"), std::string(199, 'a') + "\xC3\xA9");
    EXPECT_EQ(col(keep, "Status"), "2");
    EXPECT_EQ(col(keep, "ReturnMsg"), "It's the old text");
    EXPECT_EQ(col(noStatus, "Status"), "5");
    EXPECT_EQ(col(noStatus, "ReturnMsg"), "ERROR - Transaction Type NOT catered for in Service");
    EXPECT_EQ(col(thrown, "Status"), "2");
    EXPECT_NE(col(thrown, "ReturnMsg").find("boom"), std::string::npos);
    EXPECT_EQ(col(after, "Status"), "5");  // the pass went on
    // All six rows count as processed, the failures included.
    EXPECT_TRUE(logHas("6 records processed."));
}

// A type the service knows whose routine this build lacks stays waiting,
// untouched, for a build that has it; only a type the service does not
// know at all is "not catered for". The log says so once per pass.
TEST_F(SysECSSControlTest, KnownTypesWithoutTheirRoutineStayWaiting) {
    // Only the price routine is installed here; SYS/164 "Y" makes POSVIP a known type.
    setParam("SYS", 164, "Y");
    secss_Routines().ProcessStockPrices = [](TTrigger& t, TWooCommerceAPI&) {
        t.Status = kTrigDone;
        return true;
    };
    // STKMST and STKMS9 need ProcessStockItem, POSCSH and posART ProcessSalesOrders, POSVIP
    // ProcessCustomerLoyalty and STKBAL ProcessStockQuantity: the counts in the log line below.
    const std::vector<std::string> known = {"STKMST", "POSCSH", "STKBAL", "POSVIP", "posART", "STKMS9"};
    std::vector<long long> waiting;
    for (const auto& tp : known) waiting.push_back(addTrig(tp, "01", "001", "before"));
    const long long prices = addTrig("STKSPU");
    const long long unknown = addTrig("DEBSOR");
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(secss_LOCAL_Triggers());
        for (size_t i = 0; i < waiting.size(); ++i) {
            EXPECT_EQ(col(waiting[i], "Status"), "0") << known[i];
            EXPECT_EQ(col(waiting[i], "ReturnMsg"), "before") << known[i];
            // An empty ProcessUser shows the waiting rows were not stamped either.
            EXPECT_EQ(col(waiting[i], "ProcessUser"), "") << known[i];
        }
        EXPECT_EQ(col(prices, "Status"), "9");
        EXPECT_EQ(col(unknown, "Status"), "5");
        EXPECT_EQ(col(unknown, "ReturnMsg"), "ERROR - Transaction Type NOT catered for in Service");
    }
    const std::string line = "6 triggers stay waiting because this build lacks the routine for their transaction type: "
                             "ProcessStockItem (2), ProcessSalesOrders (2), ProcessCustomerLoyalty (1), "
                             "ProcessStockQuantity (1).";
    int seen = 0;
    for (const auto& l : syss_MemoLines())
        if (l.find(line) != std::string::npos) {
            ++seen;
            EXPECT_EQ(l.substr(0, 3), "?  ");
        }
    EXPECT_EQ(seen, 2) << logText();  // once per pass
    // First pass: the 6 waiting rows plus STKSPU and DEBSOR make 8; the second pass reads only the
    // 6 still waiting.
    EXPECT_TRUE(logHas("8 records processed."));
    EXPECT_TRUE(logHas("6 records processed."));  // the second pass reads the waiting rows again
}

// The routine sees the row's fields with Status cleared and ReturnMsg still holding the stored
// text; afterwards sysb_RecID holds the row's RecID, and the row carries the routine's outcome and
// the stamps: server date, the fixed clock's time, user WCSVR and the PC name.
TEST_F(SysECSSControlTest, CurrentTriggerGlobalsAndProcessingStamps) {
    std::string seen;
    secss_Routines().ProcessStockItem = [&](TTrigger& t, TWooCommerceAPI&) {
        seen = t.CO + "|" + t.Branch + "|" + t.TxTp + "|" + t.StockCode + "|" + t.LinkCode + "|" + t.PriceCode + "|" +
               t.DocNo + "|" + t.Status + "|" + t.ReturnMsg;
        t.Status = "9";
        t.ReturnMsg = "Product updated";
        return true;
    };
    const long long id = addTrig("STKMST", "01", "001", "stored");
    ASSERT_TRUE(secss_LOCAL_Triggers());
    EXPECT_EQ(seen, "01|001|STKMST|SKU-1|L1|01|SO1||stored");  // status cleared before dispatch
    EXPECT_EQ(sysb_RecID, id);
    EXPECT_EQ(col(id, "Status"), "9");
    EXPECT_EQ(col(id, "ReturnMsg"), "Product updated");
    EXPECT_EQ(col(id, "ProcessDate"), sfg_GetServerDate());
    EXPECT_EQ(col(id, "ProcessTime"), "14:15:16");
    EXPECT_EQ(col(id, "ProcessUser"), "WCSVR");
    EXPECT_EQ(col(id, "ProcessMacID"), "TESTPC");

    EXPECT_TRUE(logHas("Reading Online Server Triggers on [host1] store1..."));
    EXPECT_TRUE(logHas("Local triggers found to process: 1"));
    EXPECT_TRUE(logHas("Processing LOCAL Trigger: 1 out of 1 records - Transaction Type: [STKMST]"));
    EXPECT_TRUE(logHas("1 records processed."));
}

// Only a row of another branch waits: the pass returns false, logs that nothing was found and
// leaves that row unstamped.
TEST_F(SysECSSControlTest, EmptyQueueWritesNothing) {
    const long long other = addTrig("STKMST", "01", "002");
    EXPECT_FALSE(secss_LOCAL_Triggers());
    EXPECT_TRUE(logHas("No local triggers found to process."));
    EXPECT_FALSE(logHas("Local triggers found to process:"));
    EXPECT_FALSE(logHas("records processed."));
    EXPECT_EQ(col(other, "Status"), "0");
    EXPECT_EQ(col(other, "ProcessUser"), "");
}

// A database trigger refuses updates of the third row: its routine runs, the write fails, the pass
// stops with false, and rows three to five stay waiting with no message and no open transaction.
TEST_F(SysECSSControlTest, FailedStatusUpdateStopsThePass) {
    installRecordingRoutines();
    std::vector<long long> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(addTrig("STKMST"));
    store("CREATE TRIGGER refuse_update BEFORE UPDATE ON OnlineSvrTrig WHEN OLD.RecID = " + std::to_string(ids[2]) +
          " BEGIN SELECT RAISE(ABORT, 'update refused'); END;");
    EXPECT_FALSE(secss_LOCAL_Triggers());
    EXPECT_EQ(calls.size(), 3u);  // the third row's routine ran, its update failed
    EXPECT_EQ(col(ids[0], "Status"), "9");
    EXPECT_EQ(col(ids[1], "Status"), "9");
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(col(ids[i], "Status"), "0");
    EXPECT_EQ(col(ids[2], "ReturnMsg"), "");
    EXPECT_TRUE(logHas("SQL Error updating processed transtion status.\nError details: ")) << logText();
    EXPECT_TRUE(logHas("update refused"));
    EXPECT_FALSE(logHas("records processed."));
    EXPECT_FALSE(gData->Corvale->inTransaction());

    // Next pass: the third row is dispatched again once the update works.
    store("DROP TRIGGER refuse_update;");
    calls.clear();
    EXPECT_TRUE(secss_LOCAL_Triggers());
    ASSERT_EQ(calls.size(), 3u);
    // The row whose status could not be written is the first dispatched in the next pass.
    EXPECT_EQ(calls[0].recID, ids[2]);
}

// A close that aborts the work in progress (shop transfers fail at once)
// must not mark the rows it cuts short, or the rest of the pass, as failed:
// "2" is never retried, so the change would never reach the shop.
TEST_F(SysECSSControlTest, AbortedPassLeavesTheRowsItDidNotFinishWaiting) {
    // abortInRow 0 sets the abort before the pass and nothing runs; 2 aborts during the second
    // routine, which then fails or succeeds. A failed routine under abort leaves its row at "0"
    // instead of "2", a success is written "9", and later rows stay "0".
    struct Case {
        const char* name;
        int abortInRow;         // 0: before the pass; n: during row n's routine
        bool routineSucceeds;   // outcome of the routine that sees the abort
        std::vector<std::string> statuses;
        size_t routinesRun;
    } cases[] = {
        {"abort before the pass", 0, false, {"0", "0", "0"}, 0},
        {"transfer aborted in the second row", 2, false, {"9", "0", "0"}, 2},
        {"second row finished before the abort", 2, true, {"9", "9", "0"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store("DELETE FROM OnlineSvrTrig;");
        calls.clear();
        // The abort flag is global; it is set here only for the case that aborts before the pass.
        app_AbortFlag().store(c.abortInRow == 0);
        int row = 0;
        secss_Routines().ProcessStockItem = [&](TTrigger& t, TWooCommerceAPI&) {
            calls.push_back({"item", t.RecID});
            // row counts this case's routine calls, so the abort happens in the call numbered
            // abortInRow.
            if (++row == c.abortInRow) {
                app_AbortFlag().store(true);
                if (!c.routineSucceeds) {
                    t.ReturnMsg = "The request was cancelled because the service is closing.";
                    return false;
                }
            }
            t.Status = kTrigDone;
            return true;
        };
        std::vector<long long> ids;
        for (int i = 0; i < 3; ++i) ids.push_back(addTrig("STKMST"));
        EXPECT_FALSE(secss_LOCAL_Triggers());
        // Cleared so the next case and later tests run without the abort.
        app_AbortFlag().store(false);
        EXPECT_EQ(calls.size(), c.routinesRun);
        for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(col(ids[i], "Status"), c.statuses[i]) << "row " << i + 1;
        EXPECT_FALSE(logHas("records processed.")) << logText();
    }
}

// With the queue table dropped, the pass returns false, gErrorMsg starts with the read error
// naming host and database, and an error line with "! <- " is logged.
TEST_F(SysECSSControlTest, QueueReadErrorIsLogged) {
    store("DROP TABLE OnlineSvrTrig;");
    EXPECT_FALSE(secss_LOCAL_Triggers());
    EXPECT_EQ(gErrorMsg.rfind("SQL Error reading Online Server Triggers on [host1] store1\n", 0), 0u) << gErrorMsg;
    EXPECT_TRUE(logHas("! <- "));
}

// sfg_CutText's limit counts UTF-8 characters: a multi-byte character is kept or dropped whole,
// never split, and empty text stays empty.
TEST_F(SysECSSControlTest, CutTextCountsCharactersNotBytes) {
    EXPECT_EQ(sfg_CutText("abc", 200), "abc");
    EXPECT_EQ(sfg_CutText("abcdef", 3), "abc");
    EXPECT_EQ(sfg_CutText("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2), "\xE2\x82\xAC\xE2\x82\xAC");
    EXPECT_EQ(sfg_CutText("a\xF0\x9F\x98\x80z", 2), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(sfg_CutText("", 5), "");
}

// ---- Price, stock and short product triggers of a pass published together --------------------

class BatchDispatchTest : public SysECSSControlTest {
protected:
    // A routine that records each call and gives every trigger an outcome
    // (stock code "BAD" fails) with one held log line; `done` limits how
    // many it finishes, `thrown` makes it throw after that.
    void installBatchRoutines(size_t done = SIZE_MAX, bool thrown = false) {
        // The routine receives the pass's batch as one vector and records every RecID in runs,
        // finished or not.
        secss_Routines().PublishTogether = [this, done, thrown](std::vector<TTrigger>& run, TWooCommerceAPI&) {
            std::vector<long long> ids;
            for (size_t k = 0; k < run.size(); ++k) {
                ids.push_back(run[k].RecID);
                // Triggers from index done on keep Done false, as if the routine had been cut
                // short.
                if (k >= done) continue;
                TTrigger& t = run[k];
                t.Done = true;
                t.Ok = t.StockCode != "BAD";
                // A failed trigger gets no status of its own; the pass writes "2" for it, as the
                // "BAD" row shows.
                t.Status = t.Ok ? "9" : "";
                t.ReturnMsg = "together " + std::to_string(t.RecID);
                t.Log.push_back({"held for " + std::to_string(t.RecID), lmtInformation, ldNone});
            }
            runs.push_back(ids);
            // Throwing after the loop leaves the triggers already finished with their outcome.
            if (thrown) throw std::runtime_error("boom");
        };
    }
    long long add(const std::string& txTp, const std::string& stock = "SKU-1") {
        const long long id = addTrig(txTp);
        // The stock code is set afterwards, so "BAD" can mark a trigger whose publishing fails.
        store("UPDATE OnlineSvrTrig SET StockCode = " + quote(stock) + " WHERE RecID = " + std::to_string(id) + ";");
        return id;
    }
    // Index of the first log line containing `text` (-1 when none).
    static long lineOf(const std::string& text) {
        // Line positions let tests check the order of log lines.
        const auto& lines = syss_MemoLines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
        return -1;
    }
    // One entry per PublishTogether call, holding the RecIDs it was given.
    std::vector<std::vector<long long>> runs;
};

// With SYS/167 "Y", STKMSA joins the batch with the price and balance types while STKMST and
// STKMSD go one by one; the batch keeps the pass order with balances last and is logged as 7 of 9.
TEST_F(BatchDispatchTest, PriceStockAndShortProductTriggersOfAPassGoTogetherAndAreWrittenInOrder) {
    installRecordingRoutines();
    installBatchRoutines();
    setParam("SYS", 167, "Y");
    const long long a = add("STKSPU"), b = add("STKSP1"), c = add("STKMST"), d = add("STKSPU");
    const long long m = add("STKMSA"), x = add("STKMSD");
    const long long e = add("STKBAL"), f = add("STKBAL"), g = add("STKBAL", "BAD");
    ASSERT_TRUE(secss_LOCAL_Triggers());

    // One call with every one of them, in the order of the pass; the
    // others go one by one.
    EXPECT_EQ(runs, (std::vector<std::vector<long long>>{{a, b, d, m, e, f, g}}));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].recID, c);
    EXPECT_EQ(calls[1].recID, x);
    for (long long id : {a, b, d, m, e, f}) EXPECT_EQ(col(id, "Status"), "9");
    EXPECT_EQ(col(a, "ReturnMsg"), "together " + std::to_string(a));
    EXPECT_EQ(col(g, "Status"), "2");
    EXPECT_EQ(col(g, "ReturnMsg"), "together " + std::to_string(g));
    EXPECT_EQ(col(g, "ProcessUser"), "WCSVR");

    // Each trigger's held lines follow its own "Processing" line, in the pass's order.
    const long run = lineOf("Publishing LOCAL Triggers together: 7 of 9 records - Transaction Types: "
                            "[STKSPU][STKSP1][STKMSA][STKBAL]");
    const long p1 = lineOf("Processing LOCAL Trigger: 1 out of 9"), h1 = lineOf("held for " + std::to_string(a));
    const long p2 = lineOf("Processing LOCAL Trigger: 2 out of 9"), h2 = lineOf("held for " + std::to_string(b));
    const long p3 = lineOf("Processing LOCAL Trigger: 3 out of 9"), p4 = lineOf("Processing LOCAL Trigger: 4 out of 9");
    const long p9 = lineOf("Processing LOCAL Trigger: 9 out of 9"), h9 = lineOf("held for " + std::to_string(g));
    // p + 1 == h: each held line comes right after its own "Processing" line.
    EXPECT_TRUE(run >= 0 && run < p1 && p1 + 1 == h1 && h1 < p2 && p2 + 1 == h2 && h2 < p3 && p3 < p4 &&
                p9 + 1 == h9)
        << logText();
    EXPECT_TRUE(logHas("9 records processed."));

    // Without short updates a product trigger is published on its own.
    runs.clear();
    calls.clear();
    // The "N" row is appended after the earlier "Y" and the pass uses it, so STKMSU goes one by
    // one.
    setParam("SYS", 167, "N");
    const long long m2 = add("STKMSU"), p = add("STKSP1"), q = add("STKBAL");
    ASSERT_TRUE(secss_LOCAL_Triggers());
    EXPECT_EQ(runs, (std::vector<std::vector<long long>>{{p, q}}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].recID, m2);
}

TEST_F(BatchDispatchTest, OneByOneWhenSwitchedOffOrHeldAtHeadOffice) {
    installRecordingRoutines();
    installBatchRoutines();
    // With batchPublishing off every trigger goes through its single routine.
    gSettings.batchPublishing = false;
    add("STKSPU");
    add("STKSPU");
    add("STKBAL");
    add("STKBAL");
    ASSERT_TRUE(secss_LOCAL_Triggers());
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(calls.size(), 4u);

    gSettings.batchPublishing = true;
    // SYS/165 "Y" refuses the balances before batching, leaving only the two price triggers in the
    // batch.
    setParam("SYS", 165, "Y");
    calls.clear();
    const long long p1 = add("STKSPU"), p2 = add("STKSPU"), s1 = add("STKBAL"), s2 = add("STKBAL");
    ASSERT_TRUE(secss_LOCAL_Triggers());
    EXPECT_EQ(runs, (std::vector<std::vector<long long>>{{p1, p2}}));
    for (long long id : {s1, s2}) {
        EXPECT_EQ(col(id, "Status"), "2");
        EXPECT_EQ(col(id, "ReturnMsg"), "ERROR - Stock balance updates are handled at head office level.");
    }

    // A single one goes one by one (the same requests).
    calls.clear();
    runs.clear();
    // A batch of one is sent one by one.
    const long long alone = add("STKSPU");
    ASSERT_TRUE(secss_LOCAL_Triggers());
    EXPECT_TRUE(runs.empty());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].recID, alone);
}

// The statuses of triggers published together are written a hundred to a
// transaction: a refused update rolls back its whole hundred, which stays
// waiting with the rest of the pass; the hundred before it is written.
TEST_F(BatchDispatchTest, StatusesAreWrittenAHundredToATransaction) {
    // 250 rows alternate between a price type and a stock balance; the query lists their RecIDs in
    // pass order, prices first then balances, each by RecID. The 150th refuses its update, so rows
    // 101 to 200 roll back together and 201 to 250 are not written; only the first 100 become "9",
    // and the next pass publishes the other 150.
    installBatchRoutines();
    std::vector<long long> ids;
    std::string script = "BEGIN;";
    for (int i = 0; i < 250; ++i)
        script += "INSERT INTO OnlineSvrTrig (Status, CO, Branch, AppID, TxTp, StockCode) VALUES ('0', '01', '001', "
                  "1, " + std::string(i % 2 ? "'STKBAL'" : "'STKSP01'") + ", 'SKU-" + std::to_string(i) + "');";
    // The 250 inserts run in one transaction.
    store(script + "COMMIT;");
    const std::string all = storeValue("SELECT GROUP_CONCAT(RecID) FROM (SELECT RecID FROM OnlineSvrTrig "
                                       "ORDER BY CASE WHEN TxTp = 'STKBAL' THEN 1 ELSE 0 END, RecID)");
    // Splits the comma-separated RecIDs; the last one has no comma after it.
    for (size_t at = 0; at < all.size();) {
        const size_t comma = all.find(',', at);
        ids.push_back(std::stoll(all.substr(at, comma - at)));
        at = comma == std::string::npos ? all.size() : comma + 1;
    }
    ASSERT_EQ(ids.size(), 250u);
    // The 150th row of the pass refuses its update.
    store("CREATE TRIGGER refuse_update BEFORE UPDATE ON OnlineSvrTrig WHEN OLD.RecID = " + std::to_string(ids[149]) +
          " BEGIN SELECT RAISE(ABORT, 'update refused'); END;");
    EXPECT_FALSE(secss_LOCAL_Triggers());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].size(), 250u);
    for (size_t i = 0; i < 250; ++i) EXPECT_EQ(col(ids[i], "Status"), i < 100 ? "9" : "0") << "row " << i + 1;
    EXPECT_TRUE(logHas("update refused"));
    EXPECT_FALSE(logHas("records processed."));

    // The next pass writes the rest.
    store("DROP TRIGGER refuse_update;");
    runs.clear();
    EXPECT_TRUE(secss_LOCAL_Triggers());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].size(), 150u);
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '9'"), "250");
}

TEST_F(BatchDispatchTest, UnfinishedTriggersStayWaiting) {
    installBatchRoutines(1);  // the routine was cut short after the first trigger
    const long long a = add("STKSPU"), b = add("STKSPU"), c = add("STKSPU");
    // With two triggers unfinished the pass returns false and leaves them waiting.
    EXPECT_FALSE(secss_LOCAL_Triggers());
    EXPECT_EQ(col(a, "Status"), "9");
    EXPECT_EQ(col(b, "Status"), "0");
    EXPECT_EQ(col(c, "Status"), "0");
    EXPECT_TRUE(logHas("Closing: the remaining 2 triggers stay waiting for the next run."));
    EXPECT_FALSE(logHas("records processed."));
}

TEST_F(BatchDispatchTest, ARoutineThatThrowsFailsWhatItHadNotFinished) {
    // The routine finishes the first trigger and then throws: the finished one keeps "9", the
    // other gets "2" with the exception's text, and the pass still returns true.
    installBatchRoutines(1, true);
    const long long a = add("STKBAL"), b = add("STKBAL");
    ASSERT_TRUE(secss_LOCAL_Triggers());
    EXPECT_EQ(col(a, "Status"), "9");
    EXPECT_EQ(col(b, "Status"), "2");
    EXPECT_EQ(col(b, "ReturnMsg"), "ERROR - Unexpected error while processing the trigger: boom");
}

// ---- Inbound --------------------------------------------------------------------------

TEST_F(SysECSSControlTest, InboundOrdersThenCustomersWhenSys164) {
    // Orders are imported first and customers only when SYS/164 is "Y"; a failed customer import
    // fails the call, and a failed order import fails it without importing customers. gStoreURL is
    // named in the log.
    gStoreURL = "https://shop.example";
    std::vector<std::string> order;
    bool ordersOk = true, customersOk = true;
    TDispatchRoutines& r = secss_Routines();
    r.ProcessOrders = [&] {
        order.push_back("orders");
        return ordersOk;
    };
    r.ProcessCustomers = [&] {
        order.push_back("customers");
        return customersOk;
    };

    EXPECT_TRUE(secss_EC_Process_Records());  // SYS/164 not set: orders only
    EXPECT_EQ(order, std::vector<std::string>{"orders"});
    EXPECT_TRUE(logHas("Reading WooCommerce endpoints from \"https://shop.example\"..."));

    setParam("SYS", 164, "Y");
    order.clear();
    EXPECT_TRUE(secss_EC_Process_Records());
    EXPECT_EQ(order, (std::vector<std::string>{"orders", "customers"}));

    order.clear();
    customersOk = false;
    EXPECT_FALSE(secss_EC_Process_Records());

    order.clear();
    ordersOk = false;
    EXPECT_FALSE(secss_EC_Process_Records());
    EXPECT_EQ(order, std::vector<std::string>{"orders"});  // no customers after a failed order import
}

TEST_F(SysECSSControlTest, InboundWithoutImportsOrWithAnErrorFailsCleanly) {
    // With no ProcessOrders routine the call fails and logs that; a throwing import fails too,
    // with its text in syse_ReturnMsg.
    EXPECT_FALSE(secss_EC_Process_Records());
    EXPECT_TRUE(logHas("[secss_EC_Process_Records] ProcessOrders is not available in this build."));
    secss_Routines().ProcessOrders = []() -> bool { throw std::runtime_error("shop exploded"); };
    EXPECT_FALSE(secss_EC_Process_Records());
    EXPECT_NE(syse_ReturnMsg.find("shop exploded"), std::string::npos);
}

// The demo store: the service user logs in and one pass dispatches the
// demo's queue rows (no publishing routines are built in yet).
TEST_F(SysECSSControlTest, DemoLoginAndOneDispatchPass) {
    // The demo data hold 5 waiting rows; erp_InstallSeams connects app_Seams to the login and
    // dispatch code used here.
    buildDatabases(true);
    erp_InstallSeams();
    ServiceSeams& s = app_Seams();
    ASSERT_TRUE(s.verifyUser("01", "SYSTEM", "QUOBAT")) << gErrorMsg;
    ASSERT_TRUE(s.loginToCompany("01", "001")) << gErrorMsg;
    s.outboundPass();
    EXPECT_TRUE(logHas("Local triggers found to process: 5")) << logText();
    EXPECT_TRUE(logHas("Processing LOCAL Trigger: 2 out of 5 records - Transaction Type: [STKSPU]")) << logText();
    EXPECT_TRUE(logHas("Processing LOCAL Trigger: 5 out of 5 records - Transaction Type: [STKBAL]"));
    EXPECT_TRUE(logHas("5 records processed."));
    // No publishing routine is installed here: the rows of the types they
    // serve stay waiting, loyalty too (the demo publishes points: SYS/164 "Y").
    EXPECT_TRUE(logHas("5 triggers stay waiting because this build lacks the routine")) << logText();
    // All 5 stay waiting and unstamped, and none is marked "5".
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '0' AND ProcessUser = ''"), "5");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '5'"), "0");
}

// The same over the ODBC driver manager with the SQLite ODBC driver: values
// come back as the driver renders them (decimals, integers).
TEST_F(SysECSSControlTest, DemoLoginAndOneDispatchPassOverOdbc) {
    buildDatabases(true);
    // Connects through ODBC to the same store database; the test is skipped only when the build
    // lacks the ODBC backend.
    if (!gData->ConnectDB_COR("ODBC:SQLite3", "", storeDb, "", "") &&
        gErrorMsg.find("ODBC backend not available") != std::string::npos)
        GTEST_SKIP() << "this build has no ODBC backend yet: " << gErrorMsg;
    ASSERT_TRUE(gData->Connected()) << gErrorMsg;
    erp_InstallSeams();
    ServiceSeams& s = app_Seams();
    ASSERT_TRUE(s.verifyUser("01", "SYSTEM", "QUOBAT")) << gErrorMsg;
    // A wrong password is refused, and the right one is still accepted after it.
    EXPECT_FALSE(s.verifyUser("01", "SYSTEM", "QUOBAT!"));
    ASSERT_TRUE(s.verifyUser("01", "SYSTEM", "QUOBAT")) << gErrorMsg;
    ASSERT_TRUE(s.loginToCompany("01", "001")) << gErrorMsg;
    // Values loaded at login, read back through the ODBC driver.
    EXPECT_EQ(gCCYNumCode, 710);
    EXPECT_GT(gAP, 0);
    EXPECT_DOUBLE_EQ(sfcor_GetVATRate("S", "2019/01/01"), 15);
    // With the stock item routine installed, the STKMST row is published and the other 4 stay
    // waiting.
    secss_Routines().ProcessStockItem = [](TTrigger& t, TWooCommerceAPI&) {
        t.Status = "9";
        t.ReturnMsg = "Published";
        return true;
    };
    s.outboundPass();
    EXPECT_TRUE(logHas("5 records processed.")) << logText();
    EXPECT_EQ(storeValue("SELECT ReturnMsg FROM OnlineSvrTrig WHERE TxTp = 'STKMST'"), "Published");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '5'"), "0");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '0'"), "4");
}

}  // namespace
}  // namespace tobrix
