/*
 * Checks the stock look-ups against a freshly built store database: on-hand quantity and its other
 * buckets from STKBalance, the selling price valid today from STKPrice, and the outstanding
 * quantity of open sales orders. The fixture fixes the day at local noon on 2025/03/15 through
 * syss_SetClock and attaches a RecordingDialog, so each error test can prove no dialog was shown.
 * TearDown detaches the dialog and resets the stock globals. Results come back through return
 * values and global registers (gDParam1 to gDParam6, gP fields, gIRecID, gErrorCode, gErrorMsg),
 * so tests set stale values first to prove each call overwrites them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "ErpFixture.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysSTK.h"

namespace tobrix {
namespace {

using test::ErpTest;

// Local noon of a calendar day, for the log clock the price look-up reads.
std::chrono::system_clock::time_point localNoon(int y, int m, int d) {
    // Zero-initialised so the fields not set below (minutes, seconds) are 0.
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so localNoon(2025, 3, 15) sets tm_year 125
    // and tm_mon 2.
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    // Noon keeps the time point inside the same calendar day when it is turned back into a local
    // date.
    tm.tm_hour = 12;
    // -1 lets mktime decide whether daylight saving applies on that day.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

class RecordingDialog : public ErrorDialog {
public:
    // Keeps only the message text, so a test can check that the list stayed empty.
    void show(const ErrorDialogFields& f) override { shown.push_back(f.message); }
    std::vector<std::string> shown;
};

class SysSTKTest : public ErpTest {
protected:
    void SetUp() override {
        ErpTest::SetUp();
        buildDatabases(false);
        gCO = "01";
        gStkBranch = "001";
        gDebBranch = "001";
        syss_SetClock([] { return localNoon(2025, 3, 15); });
        // The dialog is a fixture member and must outlive every call that could show it.
        syss_SetErrorDialog(&dialog);
    }
    void TearDown() override {
        // Detached before the member dialog is destroyed, so no dangling pointer is left behind.
        syss_SetErrorDialog(nullptr);
        sk_ResetGlobals();
        ErpTest::TearDown();
    }
    void balance(const char* co, const char* branch, const char* stock, const char* wh, double onhand,
                 double purOrder = 0, double salesOrder = 0, double dispatch = 0, double laybye = 0,
                 double consignment = 0, double inTransit = 0) {
        // Values are pasted into the SQL text unescaped, so callers must double any quote in a
        // code themselves. Buckets left out default to 0.
        store("INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand, PurOrder, SalesOrder, Dispatch, Laybye, "
              "Consignment, InTransit) VALUES ('" + std::string(co) + "','" + branch + "','" + stock + "','" + wh +
              "'," + sfg_FloatToStr(onhand) + "," + sfg_FloatToStr(purOrder) + "," + sfg_FloatToStr(salesOrder) +
              "," + sfg_FloatToStr(dispatch) + "," + sfg_FloatToStr(laybye) + "," + sfg_FloatToStr(consignment) +
              "," + sfg_FloatToStr(inTransit) + ");");
    }
    void price(const char* link, const char* code, const char* from, const char* to, double incl) {
        // Always company 01, branch 001, item SHIRT, MUP 40 and rule R1. Excl is Incl / 1.15, so
        // an Incl of 115 stores Excl 100, which the price test reads back.
        store("INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, FromDate, ToDate, Excl, Incl, MUP, "
              "PriceRule) VALUES ('01','001','SHIRT','" + std::string(link) + "','" + code + "','" + from + "','" +
              to + "'," + sfg_FloatToStr(incl / 1.15) + "," + sfg_FloatToStr(incl) + ",40,'R1');");
    }
    RecordingDialog dialog;
};

// ---- On-hand stock -----------------------------------------------------------------

TEST_F(SysSTKTest, OnhandSumsTheSelectedBranchAndWarehouse) {
    balance("01", "001", "MUG", "01", 10, 1, 2, 3, 4, 5, 6);
    balance("01", "001", "MUG", "02", 2.5, 1, 1, 1, 1, 1, 1);
    balance("01", "002", "MUG", "01", 100);
    balance("02", "001", "MUG", "01", 1000);
    balance("01", "001", "CUP", "01", 7);
    struct Case {
        const char* wh;
        const char* branch;
        const char* co;
        double onhand;
    };
    // MUG in company 01, branch 001: "" and a blank warehouse sum both warehouses (10 + 2.5 =
    // 12.5), and "01" gives 10. "*ALL*" adds branch 002 (12.5 + 100 = 112.5), "002" gives 100, and
    // company 02 gives 1000. CUP's row never counts.
    for (const Case& c : {Case{"", "", "", 12.5}, Case{"01", "", "", 10}, Case{"  ", "", "", 12.5},
                          Case{"", "*ALL*", "", 112.5}, Case{"", "002", "", 100}, Case{"01", "", "02", 1000}}) {
        SCOPED_TRACE(std::string("wh '") + c.wh + "' branch '" + c.branch + "' co '" + c.co + "'");
        // Stale error values prove a successful call clears them.
        gErrorCode = 1;
        gErrorMsg = "stale";
        EXPECT_DOUBLE_EQ(sk_GetOnhandStock("MUG", c.wh, c.branch, c.co), c.onhand);
        EXPECT_EQ(gErrorCode, 0);
        EXPECT_EQ(gErrorMsg, "");
    }
    // The other buckets, in the register order PurOrder, SalesOrder, Laybye, Dispatch, Consignment, InTransit.
    sk_GetOnhandStock("MUG", "01");
    EXPECT_DOUBLE_EQ(gDParam1, 1);
    EXPECT_DOUBLE_EQ(gDParam2, 2);
    // gDParam3 is Laybye (4) and gDParam4 is Dispatch (3), the reverse of their column order.
    EXPECT_DOUBLE_EQ(gDParam3, 4);
    EXPECT_DOUBLE_EQ(gDParam4, 3);
    EXPECT_DOUBLE_EQ(gDParam5, 5);
    EXPECT_DOUBLE_EQ(gDParam6, 6);
}

TEST_F(SysSTKTest, ItemWithoutBalanceRowsHasNothingAnywhere) {
    // A stale 9 in gDParam3 shows that every register is reset to 0 when no rows match.
    gDParam3 = 9;
    EXPECT_DOUBLE_EQ(sk_GetOnhandStock("NONE", ""), 0);
    EXPECT_EQ(gErrorCode, 0);
    for (double d : {gDParam1, gDParam2, gDParam3, gDParam4, gDParam5, gDParam6}) EXPECT_DOUBLE_EQ(d, 0);
}

TEST_F(SysSTKTest, OnhandDatabaseErrorIsFlaggedNotZeroQuietly) {
    store("DROP TABLE STKBalance;");
    // The 0 returned looks like an empty item, so only gErrorCode 1 tells the failure apart. No
    // dialog is shown.
    EXPECT_DOUBLE_EQ(sk_GetOnhandStock("MUG", "01"), 0);
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg.rfind("[sk_GetOnhandStock] SQL Error getting onhand for stock code: MUG. Reason: ", 0), 0u)
        << gErrorMsg;
    EXPECT_TRUE(dialog.shown.empty());
}

TEST_F(SysSTKTest, QuoteInAStockCodeIsData) {
    balance("01", "001", "O''NEIL", "01", 3);  // the helper pastes SQL text
    EXPECT_DOUBLE_EQ(sk_GetOnhandStock("O'NEIL", ""), 3);
    EXPECT_EQ(gErrorCode, 0);
}

// ---- Selling price ---------------------------------------------------------------------

TEST_F(SysSTKTest, PriceValidTodayWithOpenEndAndLimits) {
    struct Case {
        const char* from;
        const char* to;
        bool applies;
    };
    // Today is 2025/03/15.
    for (const Case& c : {Case{"2025/01/01", "", true}, Case{"2025/03/15", "2025/03/15", true},
                          Case{"2025/03/16", "", false}, Case{"2024/01/01", "2025/03/14", false},
                          Case{"", "", true}, Case{"2025-03-01", "2025-03-31", true}}) {
        SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
        // Each case starts with only its own price row.
        store("DELETE FROM STKPrice;");
        price("S-RED", "01", c.from, c.to, 115);
        // A row for the link and price code exists, so the call succeeds even when its window
        // excludes today. In that case gPIncl and gIRecID are 0.
        EXPECT_TRUE(sk_GetSellPrice("SHIRT", "S-RED", "01"));
        EXPECT_EQ(gErrorCode, 0);
        EXPECT_DOUBLE_EQ(gPIncl, c.applies ? 115 : 0);
        EXPECT_EQ(gIRecID != 0, c.applies);
        if (c.applies) {
            EXPECT_EQ(gPFromDate, c.from);
            EXPECT_EQ(gPToDate, c.to);
            EXPECT_DOUBLE_EQ(gPExcl, 100);
            EXPECT_DOUBLE_EQ(gPMUP, 40);
            EXPECT_EQ(gPPriceRule, "R1");
        }
    }
}

TEST_F(SysSTKTest, OverlappingPricesAlwaysGiveTheLatestWindow) {
    // Entered in an order where the server's natural order would pick the
    // standing price; the promotion that started later wins every time.
    price("S-RED", "01", "2025/03/01", "2025/03/31", 99);
    price("S-RED", "01", "2024/01/01", "", 115);
    price("S-RED", "01", "2025/04/01", "", 120);  // not yet valid
    // Repeated to show the choice does not depend on the order rows come back in.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sk_GetSellPrice("SHIRT", "S-RED", "01"));
        EXPECT_DOUBLE_EQ(gPIncl, 99);
    }
    // The same window twice: the row entered last.
    price("S-RED", "01", "2025/03/01", "2025/03/31", 95);
    ASSERT_TRUE(sk_GetSellPrice("SHIRT", "S-RED", "01"));
    EXPECT_DOUBLE_EQ(gPIncl, 95);
}

TEST_F(SysSTKTest, PriceCodeOrLinkCodeWithoutRows) {
    price("S-RED", "01", "2025/01/01", "", 115);
    gPIncl = 7;
    // No row for S-BLUE is a not-found and not a database error, so gErrorCode stays 0 and gPIncl
    // is reset from 7 to 0.
    EXPECT_FALSE(sk_GetSellPrice("SHIRT", "S-BLUE", "01"));
    EXPECT_EQ(gErrorCode, 0);
    EXPECT_EQ(gErrorMsg, "Failed to retrieve stock price. Reason: The price for item \"S-BLUE\" with price code "
                         "\"01\" was not found.");
    EXPECT_DOUBLE_EQ(gPIncl, 0);
    // With an empty link code the message names the stock code instead.
    EXPECT_FALSE(sk_GetSellPrice("SHIRT", "", "02"));
    EXPECT_EQ(gErrorMsg, "Failed to retrieve stock price. Reason: The price for item \"SHIRT\" with price code "
                         "\"02\" was not found.");
}

TEST_F(SysSTKTest, PriceDatabaseError) {
    store("DROP TABLE STKPrice;");
    // A missing table sets gErrorCode 1 and writes the message without a dialog.
    EXPECT_FALSE(sk_GetSellPrice("SHIRT", "", "01"));
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg.rfind("[sk_GetSellPrice] Error retrieving stock price. Reason: ", 0), 0u) << gErrorMsg;
    EXPECT_TRUE(dialog.shown.empty());
}

// ---- Sales-order quantity -------------------------------------------------------------

class SalesOrderQtyTest : public SysSTKTest {
protected:
    void SetUp() override {
        SysSTKTest::SetUp();
        // The tables are created only when the built schema lacks them, with just the columns the
        // look-up reads.
        if (storeValue("SELECT name FROM sqlite_master WHERE name = 'ORDDetails'").empty()) {
            // The sales-order tables belong to the document writers; until they
            // are in the schema the look-up's columns are enough here.
            store("CREATE TABLE ORDHeader (CO TEXT, Branch TEXT, TxTp TEXT, DocNo TEXT, Status TEXT);"
                  "CREATE TABLE ORDDetails (CO TEXT, Branch TEXT, TxTp TEXT, DocNo TEXT, StockCode TEXT, "
                  "LinkCode TEXT, Quantity REAL, QtyInvoice REAL, Units INTEGER, WH TEXT, SourceBranch TEXT);");
        }
        // The items are kept at head office ("HQ"); the online branch 001 takes the orders.
        gStkBranch = "HQ";
        // TILE has 2 quantity decimals, and the two SHIRT link codes have 0.
        store("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, QtyDecimal) VALUES "
              "('01','HQ','TILE','','S',2), ('01','HQ','SHIRT','S-RED','C',0), ('01','HQ','SHIRT','S-BLUE','C',0);");
    }
    void order(const char* docNo, const char* txTp, const char* status, const char* branch = "001") {
        store("INSERT INTO ORDHeader (CO, Branch, TxTp, DocNo, Status) VALUES ('01','" + std::string(branch) + "','" +
              txTp + "','" + docNo + "','" + status + "');");
    }
    void line(const char* docNo, const char* stock, const char* link, double qty, double invoiced, int units,
              const char* wh = "01", const char* txTp = "DEBSOR", const char* branch = "001") {
        // SourceBranch is always '001', the branch that takes the orders.
        store("INSERT INTO ORDDetails (CO, Branch, TxTp, DocNo, StockCode, LinkCode, Quantity, QtyInvoice, Units, WH, "
              "SourceBranch) VALUES ('01','" + std::string(branch) + "','" + txTp + "','" + docNo + "','" + stock +
              "','" + link + "'," + sfg_FloatToStr(qty) + "," + sfg_FloatToStr(invoiced) + "," +
              std::to_string(units) + ",'" + wh + "','001');");
    }
};

TEST_F(SalesOrderQtyTest, OutstandingQuantityOfOpenOrders) {
    order("SO1", "DEBSOR", "1");
    line("SO1", "SHIRT", "S-RED", 5, 7, 1);   // over-invoiced: 0
    line("SO1", "SHIRT", "S-BLUE", 5, 2, 6);  // 3 packs of 6: 18
    order("SO2", "DEBSOR", "8");              // closed
    line("SO2", "SHIRT", "S-RED", 4, 0, 1);
    order("SO3", "DEBSOR", "9");
    line("SO3", "SHIRT", "S-RED", 4, 0, 1);
    order("SO4", "DEBSOR", "0");
    line("SO4", "SHIRT", "S-RED", 2, 0, 1, "02");  // other warehouse
    order("QT1", "DEBQOT", "1");                   // a quotation
    line("QT1", "SHIRT", "S-RED", 50, 0, 1, "01", "DEBQOT");
    order("SO5", "DEBSOR", "1", "002");            // another debtor branch
    line("SO5", "SHIRT", "S-RED", 50, 0, 1, "01", "DEBSOR", "002");

    // In warehouse 01, SO1 gives 0 for S-RED (5 - 7 is clipped at 0) and (5 - 2) * 6 = 18 for
    // S-BLUE. Statuses 8 and 9, the quotation and branch 002 are excluded.
    EXPECT_DOUBLE_EQ(sk_CalcSalesOrderQty("SHIRT", "01"), 18);
    EXPECT_EQ(gErrorCode, 0);
    // With no warehouse given, SO4's 2 in warehouse 02 is added: 18 + 2 = 20.
    EXPECT_DOUBLE_EQ(sk_CalcSalesOrderQty("SHIRT", ""), 20);
    // An item with no order lines gives 0 without an error.
    EXPECT_DOUBLE_EQ(sk_CalcSalesOrderQty("NONE", ""), 0);
    EXPECT_EQ(gErrorCode, 0);
}

TEST_F(SalesOrderQtyTest, RoundedToTheItemsQuantityDecimals) {
    order("SO1", "DEBSOR", "1");
    line("SO1", "TILE", "", 1.2345, 0, 1);
    line("SO1", "TILE", "", 2.0049, 0, 1, "01");
    // One group per stock code, link code, units and decimals: 3.2394 -> 3.24.
    EXPECT_DOUBLE_EQ(sk_CalcSalesOrderQty("TILE", ""), 3.24);
}

TEST_F(SalesOrderQtyTest, ItemsAreThoseOfTheStockBranchNotTheOrdersSource) {
    // The order line's source branch (001) keeps no item master; the stock
    // branch HQ does. The quantity is the real one, not 0.
    order("SO1", "DEBSOR", "1");
    line("SO1", "SHIRT", "S-BLUE", 4, 1, 2);
    // (4 - 1) * 2 units = 6, found through HQ's item row.
    EXPECT_DOUBLE_EQ(sk_CalcSalesOrderQty("SHIRT", ""), 6);
}

TEST_F(SalesOrderQtyTest, DatabaseErrorIsLoggedAndFlaggedWithoutADialog) {
    store("DROP TABLE ORDDetails;");
    // The dialog and clock are attached again after syss_Reset, so the error path runs with the
    // recording dialog and the fixed day.
    syss_Reset();
    syss_SetErrorDialog(&dialog);
    syss_SetClock([] { return localNoon(2025, 3, 15); });
    EXPECT_DOUBLE_EQ(sk_CalcSalesOrderQty("SHIRT", ""), 0);
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg.rfind("[sk_CalcSalesOrderQty] SQL Error on Table: ORDDetails :-\n", 0), 0u) << gErrorMsg;
    EXPECT_TRUE(dialog.shown.empty());
    // The error reaches the memo log even though no dialog was shown.
    ASSERT_FALSE(syss_MemoLines().empty());
    EXPECT_NE(syss_MemoLines().back().find("SQL Error on Table: ORDDetails"), std::string::npos);
    // The next good call clears the flag.
    EXPECT_DOUBLE_EQ(sk_GetOnhandStock("SHIRT", ""), 0);
    EXPECT_EQ(gErrorCode, 0);
}

}  // namespace
}  // namespace tobrix
