/*
 * Tests the period, document-number, loyalty-point, currency-rate, duplicate-check and
 * attribute-term lookups. The fixture seeds periods 9 to 12 for company 01, with a gap between 10
 * and 11, plus one period for company 02, and sets gCO to "01" so lookups stay within one company.
 * Lookups report through gErrorCode and gErrorMsg and return extra values in the gSParam and
 * gIParam registers. dirtyErrorState stains those globals before a call, so a test can show which
 * ones the call resets. One test runs a second connection on another thread to check that document
 * numbers stay unique.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <thread>
#include <vector>

#include "ErpFixture.h"
#include "db/DataModules.h"
#include "db/Database.h"
#include "db/SysFuncGlobal.h"
#include "db/TQuery.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"

namespace tobrix {
namespace {

using test::ErpTest;

class SysLookupsTest : public ErpTest {
protected:
    void SetUp() override {
        ErpTest::SetUp();
        buildDatabases(false);
        // Lookups are scoped to gCO, which is why company 02's period 13 is never found.
        gCO = "01";
        // Periods 9 to 12 of 2024, with a gap between 10 and 11.
        store("INSERT INTO SysAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES "
              "('01', 9,  '2024/09/01', '2024/09/30', 'Y', 'N'),"
              "('01', 10, '2024/10/01', '2024/10/31', 'Y', 'Y'),"
              "('01', 11, '2024/11/05', '2024/11/30', 'N', 'Y'),"
              "('01', 12, '2024/12/01', '2024/12/31', 'Y', 'Y'),"
              "('02', 13, '2025/01/01', '2025/01/31', 'Y', 'Y');");
    }
    // Stains the error globals and a register the lookups do not fill, so a later check proves
    // that the call reset each of them.
    void dirtyErrorState() {
        gErrorCode = 1;
        gErrorMsg = "stale";
        gSParam5 = "stale";
    }
};

// Both bounds are inclusive: 2024/10/31 equals period 10's ToDate and 2024/09/01 equals period 9's
// FromDate. gSParam1 to gSParam4 return FromDate, ToDate, APActive and APOpen.
TEST_F(SysLookupsTest, PeriodOfADate) {
    dirtyErrorState();
    EXPECT_EQ(sld_GetPeriod("2024/10/31"), 10);  // equal to ToDate
    EXPECT_EQ(gErrorCode, 0);
    EXPECT_EQ(gErrorMsg, "");
    EXPECT_EQ(gSParam1, "2024/10/01");
    EXPECT_EQ(gSParam2, "2024/10/31");
    EXPECT_EQ(gSParam3, "Y");
    EXPECT_EQ(gSParam4, "Y");
    EXPECT_EQ(gSParam5, "");  // every register cleared first
    EXPECT_EQ(sld_GetPeriod("2024/09/01"), 9);  // equal to FromDate
    EXPECT_EQ(gSParam4, "N");
}

// 2024/11/02 lies between period 10's end on 10/31 and period 11's start on 11/05, so no row
// covers it and error code 1 is set.
TEST_F(SysLookupsTest, DateInAGapOrOfAnotherCompanyHasNoPeriod) {
    EXPECT_EQ(sld_GetPeriod("2024/11/02"), 0);
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg, "Accounting period for : 2024/11/02 was not found");
    EXPECT_EQ(gSParam1, "");
    EXPECT_EQ(sld_GetPeriod("2025/01/15"), 0);  // company 02's period
}

// Worked cases: from 12 back 3 steps over 11 and 10 to 9, and from 11 back 2 to 9. From 40 back 0
// gives 12, the latest period at or before 40. gSParam3 joins the dates as "from - to".
TEST_F(SysLookupsTest, PreviousPeriods) {
    struct Case {
        int ap, count, expected;
        const char* from;
        const char* to;
    };
    for (const Case& c : {Case{12, 1, 11, "2024/11/05", "2024/11/30"}, Case{12, 0, 12, "2024/12/01", "2024/12/31"},
                          Case{12, 3, 9, "2024/09/01", "2024/09/30"}, Case{11, 2, 9, "2024/09/01", "2024/09/30"},
                          Case{40, 0, 12, "2024/12/01", "2024/12/31"}}) {
        SCOPED_TRACE(std::to_string(c.ap) + " back " + std::to_string(c.count));
        dirtyErrorState();
        EXPECT_EQ(sld_GetPrevAP(c.ap, c.count), c.expected);
        EXPECT_EQ(gErrorCode, 0);
        EXPECT_EQ(gErrorMsg, "");
        EXPECT_EQ(gIParam1, c.expected);
        EXPECT_EQ(gSParam1, c.from);
        EXPECT_EQ(gSParam2, c.to);
        EXPECT_EQ(gSParam3, std::string(c.from) + " - " + c.to);
    }
}

TEST_F(SysLookupsTest, PreviousPeriodBeyondTheFirstOrBeforeAny) {
    // From 12, four steps back needs a period 8, which does not exist, so the result is 0 with no
    // error message.
    EXPECT_EQ(sld_GetPrevAP(12, 5), 0);  // fewer periods than steps: no message
    EXPECT_EQ(gErrorCode, 0);
    EXPECT_EQ(gErrorMsg, "");
    EXPECT_EQ(sld_GetPrevAP(12, 4), 0);
    EXPECT_EQ(gErrorMsg, "");

    // When no period at or before the start exists at all, the result is an error with a message.
    EXPECT_EQ(sld_GetPrevAP(8, 0), 0);  // nothing at or before period 8
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg,
              "Faild to get previous accounting period. Reason: No data not found for accounting period <= \"8\".");
    EXPECT_EQ(sld_GetPrevAP(12, -1), 0);

    // The largest count: the row limit is the count plus ten, not a wrapped
    // negative number.
    const std::string trace = tmp.file("prevap.sql");
    db_SetSQLTraceFile(trace);
    // INT_MAX steps is more than the periods available, so the result is 0 with no error, as with
    // five steps.
    EXPECT_EQ(sld_GetPrevAP(12, INT_MAX), 0);
    db_SetSQLTraceFile("");
    EXPECT_EQ(gErrorCode, 0);
    EXPECT_EQ(gErrorMsg, "");
    EXPECT_NE(test::readFile(trace).find("SELECT TOP(2147483657) [AP], [FromDate], [ToDate] \n"), std::string::npos)
        << test::readFile(trace);
}

// The next period follows the numbering across the date gap (10 to 11), and from 0 the first
// period, 9, is returned. After 12 the result is 0, and the error state is reset rather than set.
TEST_F(SysLookupsTest, NextPeriod) {
    EXPECT_EQ(sld_GetNextAP(10), 11);
    EXPECT_EQ(gSParam3, "2024/11/05 - 2024/11/30");
    EXPECT_EQ(gIParam1, 11);
    EXPECT_EQ(sld_GetNextAP(0), 9);
    dirtyErrorState();
    EXPECT_EQ(sld_GetNextAP(12), 0);  // company 02's period 13 does not count
    EXPECT_EQ(gErrorCode, 0);
    EXPECT_EQ(gErrorMsg, "");
}

// Each lookup reports a database failure with its own message prefix and sets error code 1.
TEST_F(SysLookupsTest, PeriodDatabaseErrors) {
    store("DROP TABLE SysAP;");
    EXPECT_EQ(sld_GetPeriod("2024/10/10"), 0);
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg.rfind("An error occurred while accessing account period data\nError details: ", 0), 0u)
        << gErrorMsg;
    EXPECT_EQ(sld_GetPrevAP(12, 1), 0);
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg.rfind("[sld_GetPrevAP] Error accessing previous account period data. Reason: ", 0), 0u)
        << gErrorMsg;
    EXPECT_EQ(sld_GetNextAP(10), 0);
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg.rfind("Error has occured when getting next accunting period\nError details: ", 0), 0u)
        << gErrorMsg;
}

// Each call advances the series' LastNumber by one and returns the new value: 41 gives 42 then 43,
// and 0 gives 1. A missing series returns "0" with a message, but gErrorCode stays 0.
TEST_F(SysLookupsTest, DocumentNumbers) {
    store("INSERT INTO CorvaleNumberSeries (CO, Branch, ModCode, TxTp, LastNumber) VALUES "
          "('01', '001', 'DEB', 'DEBSOR', 41), ('01', '001', 'DEB', 'DEBPMT', 0);");
    EXPECT_EQ(sld_GenerateDocNo("01", "001", "DEB", "DEBSOR"), "42");
    EXPECT_EQ(sld_GenerateDocNo("01", "001", "DEB", "DEBSOR"), "43");
    EXPECT_EQ(sld_GenerateDocNo("01", "001", "DEB", "DEBPMT"), "1");
    EXPECT_EQ(gErrorMsg, "");

    // A series without a row: the procedure answers 0.
    dirtyErrorState();
    EXPECT_EQ(sld_GenerateDocNo("01", "001", "POS", "POSVPM"), "0");
    EXPECT_EQ(gErrorMsg, "Failed to generate document number (POSVPM).");
    EXPECT_EQ(gErrorCode, 0);

    // A quote in an argument is only text.
    EXPECT_EQ(sld_GenerateDocNo("01", "001", "DEB", "X'; DELETE FROM SysAP; --"), "0");
    // The count is still 5, so the quoted text went to the procedure only as an argument and no
    // statement inside it ran.
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM SysAP"), "5");

    store("DROP TABLE CorvaleNumberSeries;");
    EXPECT_EQ(sld_GenerateDocNo("01", "001", "DEB", "DEBSOR"), "0");
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg.rfind("An error occurred while generating document number.\nError Details: ", 0), 0u)
        << gErrorMsg;
}

// Two connections asking for numbers at the same time never get the same one.
TEST_F(SysLookupsTest, DocumentNumbersAreUniqueAcrossConnections) {
    store("INSERT INTO CorvaleNumberSeries (CO, Branch, ModCode, TxTp, LastNumber) VALUES "
          "('01', '001', 'DEB', 'DEBSOR', 0);");
    constexpr int kEach = 150;
    std::vector<long long> mine, theirs;
    std::string otherError;
    // A second thread calls the number procedure directly on its own connection to the same store
    // file, while the main thread uses sld_GenerateDocNo.
    std::thread other([&] {
        // Exceptions are caught and kept, because one escaping a std::thread would call
        // std::terminate; the error is checked after join.
        try {
            auto db = makeSqliteDatabase(storeDb);
            db->open();
            for (int i = 0; i < kEach; ++i) {
                ResultSet rs = db->query("EXEC CORVALE_GENERATE_NUMBER '01','001','DEB','DEBSOR'\n");
                // Reads the Number column of the first result row.
                theirs.push_back(std::stoll(*rs.rows.at(0).at(static_cast<size_t>(rs.columnIndex("Number")))));
            }
        } catch (const std::exception& e) {
            otherError = e.what();
        }
    });
    for (int i = 0; i < kEach; ++i) mine.push_back(std::stoll(sld_GenerateDocNo("01", "001", "DEB", "DEBSOR")));
    other.join();
    ASSERT_EQ(otherError, "");
    std::set<long long> all(mine.begin(), mine.end());
    all.insert(theirs.begin(), theirs.end());
    // 300 distinct values running from 1 to 300 mean that no number was handed out twice and none
    // was skipped.
    EXPECT_EQ(all.size(), static_cast<size_t>(2 * kEach));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 2 * kEach);
    // The stored LastNumber must equal the total count of numbers issued by both threads.
    EXPECT_EQ(storeValue("SELECT LastNumber FROM CorvaleNumberSeries"), std::to_string(2 * kEach));
}

// With an empty module, VIP 1001 gives 100, the sum of its two POS rows (120 - 20), without the
// GSM row. " GSM " is trimmed and gives 7, and a VIP with no rows gives 0 with no error.
TEST_F(SysLookupsTest, LoyaltyPoints) {
    store("INSERT INTO VIPPointsTxans (Module, VIPNo, Points) VALUES "
          "('POS', 1001, 120), ('POS', 1001, -20), ('GSM', 1001, 7), ('POS', 1002, 5);");
    EXPECT_EQ(sld_GetVIPPoints(1001, ""), 100);
    EXPECT_EQ(sld_GetVIPPoints(1001, " GSM "), 7);
    EXPECT_EQ(sld_GetVIPPoints(1003, ""), 0);
    EXPECT_EQ(gErrorCode, 0);
    store("DROP TABLE VIPPointsTxans;");
    EXPECT_EQ(sld_GetVIPPoints(1001, ""), 0);
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg.rfind("Error has occured when getting VIP Points\nError details: ", 0), 0u) << gErrorMsg;
}

// The latest rate is chosen by rate date rather than by insertion order: 2024/07/01 (18.7) wins
// although 2024/06/01 was inserted after it. The registers return code, name and rate date.
TEST_F(SysLookupsTest, LatestCurrencyRate) {
    store("INSERT INTO SysCurrencyMst (CCYCode, CCYName) VALUES ('USD', 'US Dollar'), ('EUR', 'Euro');"
          "INSERT INTO SysCurrencyRates (CCYCode, CCYRateDate, CCYRate) VALUES "
          "('USD', '2024/05/01', 18.1), ('USD', '2024/07/01', 18.7), ('USD', '2024/06/01', 18.4),"
          "('EUR', '2024/08/01', 20.25), ('GBP', '2024/08/01', 23.0);");
    dirtyErrorState();
    EXPECT_DOUBLE_EQ(sld_GetCCYRate("USD"), 18.7);
    EXPECT_EQ(gSParam1, "USD");
    EXPECT_EQ(gSParam2, "US Dollar");
    EXPECT_EQ(gSParam3, "2024/07/01");
    EXPECT_EQ(gSParam5, "");
    EXPECT_EQ(gErrorCode, 0);
    // A rate without a currency row, and a currency without rates: 0, no message.
    EXPECT_DOUBLE_EQ(sld_GetCCYRate("GBP"), 0);
    EXPECT_DOUBLE_EQ(sld_GetCCYRate("JPY"), 0);
    EXPECT_EQ(gErrorMsg, "");
    EXPECT_EQ(gSParam1, "");
    store("DROP TABLE SysCurrencyRates;");
    EXPECT_DOUBLE_EQ(sld_GetCCYRate("USD"), 0);
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg.rfind("Error has occured when getting currency rate details\nError details: ", 0), 0u);
}

// True when the query returns any row. A failing query gives false with error code 1, and the
// table name given is placed in the message.
TEST_F(SysLookupsTest, DuplicateCheck) {
    EXPECT_TRUE(sld_CheckDuplicates("SELECT * FROM SysAP WITH (NOLOCK) WHERE [CO] = " + quote("01"), "SysAP"));
    EXPECT_FALSE(sld_CheckDuplicates("SELECT * FROM SysAP WITH (NOLOCK) WHERE [CO] = " + quote("03"), "SysAP"));
    EXPECT_EQ(gErrorCode, 0);
    EXPECT_FALSE(sld_CheckDuplicates("SELECT * FROM NoSuchTable WITH (NOLOCK)", "NoSuchTable"));
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg.rfind("Error has occured while checking duplicate records in table (NoSuchTable)\nError "
                              "details: ",
                              0),
              0u)
        << gErrorMsg;
}

// A term is found by app, attribute and name together, so the same name under another app or
// attribute gives another ID. The doubled quote in 'Men''s' stores one apostrophe.
TEST_F(SysLookupsTest, AttributeTermId) {
    store("CREATE TABLE IF NOT EXISTS WooAttributeTerms (AppId INTEGER, AttributeId INTEGER, Name TEXT, "
          "TermId INTEGER);"
          "INSERT INTO WooAttributeTerms (AppId, AttributeId, Name, TermId) VALUES "
          "(1, 3, 'Red', 31), (1, 3, 'Men''s', 32), (2, 3, 'Red', 99), (1, 4, 'Red', 41);");
    EXPECT_EQ(sld_GetWooAttributeTermID(1, 3, "Red"), 31);
    EXPECT_EQ(sld_GetWooAttributeTermID(1, 3, "Men's"), 32);
    EXPECT_EQ(sld_GetWooAttributeTermID(1, 4, "Red"), 41);
    // Names compare without regard to case, as under SQL Server's default collation.
    EXPECT_EQ(sld_GetWooAttributeTermID(1, 3, "red"), 31);
    // A name with no matching row returns 0 without setting an error.
    EXPECT_EQ(sld_GetWooAttributeTermID(1, 3, "Blue"), 0);
    EXPECT_EQ(gErrorCode, 0);
    store("DROP TABLE WooAttributeTerms;");
    EXPECT_EQ(sld_GetWooAttributeTermID(1, 3, "Red"), 0);
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg.rfind("Error has occured when getting attribute term ID\nError details: ", 0), 0u);
}

}  // namespace
}  // namespace tobrix
