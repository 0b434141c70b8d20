// The aged balances of a debtor (DEBBalance), computed on a fresh store
// database and checked against figures worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ErpFixture.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysDEBBalance_ReCalc.h"
#include "erp/posting/SysDeb.h"

namespace tobrix {
namespace {

using test::ErpTest;

// One debtor transaction: period, side, amount and open balance.
struct Txn {
    int ap;
    const char* drCr;
    double amount;
    double balance;
};

// DCurr, D030 ... D180, Dover and BCurr, B030 ... B180, BOver.
using Buckets = std::array<double, 8>;
const char* const kDNames[8] = {"DCurr", "D030", "D060", "D090", "D120", "D150", "D180", "Dover"};
const char* const kBNames[8] = {"BCurr", "B030", "B060", "B090", "B120", "B150", "B180", "BOver"};

class DebtorBalanceTest : public ErpTest {
protected:
    void SetUp() override {
        ErpTest::SetUp();
        buildDatabases(false);
        gCO = "01";
        gDebBranch = "001";
        gUserCode = "SYSTEM";
        gPCName = "TILL-7";
    }

    // SysAP rows of company 01 for the given periods (one month each).
    void periods(const std::vector<int>& aps) {
        for (int ap : aps) {
            const std::string month = std::to_string(2020 + (ap - 1) / 12) + "/" +
                                      sfg_PADL(std::to_string((ap - 1) % 12 + 1), '0', 2);
            store("INSERT INTO SysAP (CO, AP, FromDate, ToDate) VALUES ('01', " + std::to_string(ap) + ", '" + month +
                  "/01', '" + month + "/28');");
        }
    }
    void periodsUpTo(int last) {
        std::vector<int> aps;
        for (int ap = 1; ap <= last; ++ap) aps.push_back(ap);
        periods(aps);
    }
    void txns(const std::string& account, const std::vector<Txn>& rows, const std::string& co = "01",
              const std::string& branch = "001") {
        for (const Txn& t : rows)
            store("INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, AP, DocNo, TxTp, Amount, DrCr, Balance) "
                  "VALUES ('" + co + "', '" + branch + "', 'D', '" + account + "', " + std::to_string(t.ap) +
                  ", 'X', 'DEBINV', " + sfg_FloatToStr(t.amount) + ", '" + t.drCr + "', " +
                  sfg_FloatToStr(t.balance) + ");");
    }

    struct Row {
        bool found = false;
        Buckets d{}, b{};
        std::string debtorType, pdc, dtoUser, dtoMac;
    };
    Row row(const std::string& account, int ap) {
        TQuery& q = gData->vQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM DEBBalance WHERE CO = '01' AND Branch = '001' AND Account = " + quote(account) +
                  " AND AP = " + std::to_string(ap));
        q.Open();
        Row r;
        r.found = !q.Eof();
        if (r.found) {
            for (int k = 0; k < 8; ++k) {
                r.d[k] = q.FieldByName(kDNames[k]).AsFloat();
                r.b[k] = q.FieldByName(kBNames[k]).AsFloat();
            }
            r.debtorType = q.FieldByName("DebtorType").AsString();
            r.pdc = q.FieldByName("PDC").AsString();
            r.dtoUser = q.FieldByName("DTOUser").AsString();
            r.dtoMac = q.FieldByName("DTOMacID").AsString();
        }
        EXPECT_EQ(q.RecordCount(), r.found ? 1 : 0) << "one row per account and period";
        q.Close();
        return r;
    }
    int rowCount() { return std::stoi(storeValue("SELECT COUNT(*) FROM DEBBalance")); }

    void expectBuckets(const Row& r, const Buckets& d, const Buckets& b) {
        ASSERT_TRUE(r.found);
        for (int k = 0; k < 8; ++k) {
            EXPECT_DOUBLE_EQ(r.d[k], d[k]) << kDNames[k];
            EXPECT_DOUBLE_EQ(r.b[k], b[k]) << kBNames[k];
        }
    }
};

// The ageings of one period, each worked out by hand.
TEST_F(DebtorBalanceTest, BucketsOfOnePeriod) {
    struct Case {
        const char* name;
        std::vector<int> sysAP;  // periods of the company
        int ap;                  // the period computed (also the current period)
        std::vector<Txn> txns;
        Buckets d, b;
    };
    const std::vector<Case> cases = {
        // Eleven periods with transactions (2 to 12): periods 5, 4, 3 and 2
        // all have age 8 and sum into Dover (50 + 30 + 20). The credits of
        // 200 clear Dover (100), D180 (50) and D150 (50) exactly.
        {"more than eight periods",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         12,
         {{12, "D", 100, 100}, {11, "D", 50, 50}, {10, "D", 50, 50}, {9, "D", 50, 0}, {8, "D", 50, 25},
          {7, "D", 50, 50}, {6, "D", 50, 50}, {5, "D", 50, 50}, {4, "D", 30, 30}, {2, "D", 20, 20},
          {11, "C", 120, 0}, {12, "C", 80, 10}},
         {100, 50, 50, 50, 50, 0, 0, 0},
         {90, 50, 50, 0, 25, 50, 50, 100}},
        // The example of eight periods: debits 100 now and 50 in each of the
        // seven before, credits 200: ages 8, 7, 6 and 5 are cleared.
        {"eight periods, credits clear the oldest four",
         {1, 2, 3, 4, 5, 6, 7, 8},
         8,
         {{8, "D", 100, 100}, {7, "D", 50, 50}, {6, "D", 50, 50}, {5, "D", 50, 50}, {4, "D", 50, 50},
          {3, "D", 50, 50}, {2, "D", 50, 50}, {1, "D", 50, 50}, {8, "C", 200, 0}},
         {100, 50, 50, 50, 0, 0, 0, 0},
         {100, 50, 50, 50, 50, 50, 50, 50}},
        // Credits of 600 against debits of 450: the rest shows as a negative
        // current balance.
        {"credit beyond all debits",
         {1, 2, 3},
         3,
         {{1, "D", 150, 0}, {2, "D", 150, 0}, {3, "D", 150, 0}, {3, "C", 600, 150}},
         {-150, 0, 0, 0, 0, 0, 0, 0},
         {-150, 0, 0, 0, 0, 0, 0, 0}},
        // A company with four periods: the walk back ends after period 1, so
        // B120 to B180 and BOver are 0. Ages: 4 -> 1, 3 -> 2, 2 -> 3, 1 -> 4;
        // the credit of 50 clears period 1's 40 and takes 10 of period 3's 60.
        {"fewer than seven periods",
         {1, 2, 3, 4},
         4,
         {{1, "D", 40, 10}, {3, "D", 60, 50}, {4, "D", 25.5, 25.5}, {4, "C", 50, 0}},
         {25.5, 50, 0, 0, 0, 0, 0, 0},
         {25.5, 50, 0, 10, 0, 0, 0, 0}},
        // Transactions only in the computed period.
        {"only the current period",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         10,
         {{10, "D", 75.25, 75.25}, {10, "C", 5, 5}},
         {70.25, 0, 0, 0, 0, 0, 0, 0},
         {70.25, 0, 0, 0, 0, 0, 0, 0}},
        // Period 7 is missing from SysAP: ages count SysAP rows, so period 6
        // is one period back from 8 and the D buckets shift; the B buckets
        // walk the same rows (P1 = 9, P2 = 8, P3 = 6 ... P6 = 3).
        {"a period missing from SysAP",
         {1, 2, 3, 4, 5, 6, 8, 9, 10},
         10,
         {{1, "D", 10, 10}, {2, "D", 20, 20}, {3, "D", 30, 30}, {4, "D", 40, 40}, {5, "D", 50, 50},
          {6, "D", 60, 60}, {8, "D", 80, 80}, {9, "D", 90, 90}, {10, "D", 100, 100}},
         {100, 90, 80, 60, 50, 40, 30, 30},
         {100, 90, 80, 60, 50, 40, 30, 30}},
        // The carry of the credits reaches 0 exactly (the ageing counts in
        // thousandths: 0.1 + 0.2 - 0.3 is not 0 in binary fractions).
        // Credits of 1.06 clear 1 and 0.06 and leave nothing for the 0.375
        // of the current period, which rounds to 0.38 (a tie, to even). In
        // binary fractions the carry ends a hair below 0 and takes it to 0.37.
        {"carry that reaches exactly 0",
         {1, 2, 3},
         3,
         {{1, "D", 1, 0}, {2, "D", 0.06, 0}, {3, "D", 0.375, 0.375}, {3, "C", 1.06, 0}},
         {0.38, 0, 0, 0, 0, 0, 0, 0},
         {0.38, 0, 0, 0, 0, 0, 0, 0}},
        {"carry that reaches exactly 0 in cents",
         {1, 2, 3},
         3,
         {{1, "D", 0.1, 0}, {2, "D", 0.2, 0}, {3, "D", 5, 5}, {3, "C", 0.3, 0}},
         {5, 0, 0, 0, 0, 0, 0, 0},
         {5, 0, 0, 0, 0, 0, 0, 0}},
        {"credits equal to every debit",
         {1, 2, 3},
         3,
         {{1, "D", 10.1, 0}, {2, "D", 20.2, 0}, {3, "C", 30.3, 0}},
         {0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0}},
        // Ties: the movements are summed to three decimals (0.3745 -> 0.375,
        // 10.1245 -> 10.125), then rounded to cents with ties to even (0.38,
        // 10.12); the open balances are rounded to cents by the database
        // directly (0.37, 10.12).
        {"rounding tie at the third decimal",
         {1, 2},
         2,
         {{2, "D", 0.3745, 0.3745}, {1, "D", 10.1245, 10.1245}},
         {0.38, 10.12, 0, 0, 0, 0, 0, 0},
         {0.37, 10.12, 0, 0, 0, 0, 0, 0}},
        // A tie reached through the carry: 1 - 0.195 leaves 0.805 in D030,
        // which rounds to 0.81 as the same figure read from the database
        // does (0.805 is held just above the tie). Subtracting in binary
        // fractions gives 0.80499999999999994 and 0.80 instead.
        {"rounding tie reached through the carry",
         {1, 2},
         2,
         {{1, "D", 1, 0}, {2, "C", 0.195, 0}},
         {0, 0.81, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store("DELETE FROM SysAP; DELETE FROM DEBTxan; DELETE FROM DEBBalance;");
        periods(c.sysAP);
        txns("D1", c.txns);
        // Rows that must not count: another account, branch and company.
        txns("D2", {{c.ap, "D", 999, 999}});
        txns("D1", {{c.ap, "D", 999, 999}}, "01", "002");
        txns("D1", {{c.ap, "D", 999, 999}}, "02", "001");
        gAP = c.ap;
        ASSERT_TRUE(deb_ReCalc_Aged_Balances("D1", c.ap)) << gErrorMsg;
        EXPECT_EQ(rowCount(), 1);
        const Row r = row("D1", c.ap);
        expectBuckets(r, c.d, c.b);
        EXPECT_EQ(r.debtorType, "D");
        EXPECT_DOUBLE_EQ(std::stod(r.pdc), 0);
        EXPECT_EQ(r.dtoUser, "SYSTEM");
        EXPECT_EQ(r.dtoMac, "TILL-7");
    }
}

// A payment's period and every later period up to the current one are
// computed, each from the account's first period; the payment's row is
// replaced, later rows are updated in place.
TEST_F(DebtorBalanceTest, WalkFromThePaymentPeriodToTheCurrentPeriod) {
    periodsUpTo(12);
    txns("D1", {{8, "D", 100, 100}, {9, "D", 40, 40}, {11, "C", 30, 0}, {12, "D", 5, 5}});
    gAP = 12;

    // A payment in the current period recomputes only that period.
    ASSERT_TRUE(deb_ReCalc_Aged_Balances("D1", 12)) << gErrorMsg;
    EXPECT_EQ(rowCount(), 1);
    expectBuckets(row("D1", 12), {5, 0, 0, 40, 70, 0, 0, 0}, {5, 0, 0, 40, 100, 0, 0, 0});

    // Existing rows: 10's is stale and carries the ERP's own columns, 11's too.
    store("INSERT INTO DEBBalance (CO, Branch, DebtorType, Account, AP, DCurr, PDC) VALUES "
          "('01', '001', 'X', 'D1', 10, 555, 7), ('01', '001', 'X', 'D1', 11, 555, 7);");
    // A payment two periods back recomputes three rows.
    ASSERT_TRUE(deb_ReCalc_Aged_Balances("D1", 10)) << gErrorMsg;
    EXPECT_EQ(rowCount(), 3);
    const Row r10 = row("D1", 10), r11 = row("D1", 11);
    expectBuckets(r10, {0, 40, 100, 0, 0, 0, 0, 0}, {0, 40, 100, 0, 0, 0, 0, 0});
    EXPECT_EQ(r10.debtorType, "D");  // replaced: written afresh
    EXPECT_DOUBLE_EQ(std::stod(r10.pdc), 0);
    expectBuckets(r11, {0, 0, 40, 70, 0, 0, 0, 0}, {0, 0, 40, 100, 0, 0, 0, 0});
    EXPECT_EQ(r11.debtorType, "X");  // updated in place: the ERP's columns stay
    EXPECT_DOUBLE_EQ(std::stod(r11.pdc), 7);
    expectBuckets(row("D1", 12), {5, 0, 0, 40, 70, 0, 0, 0}, {5, 0, 0, 40, 100, 0, 0, 0});

    // A period after the last SysAP period has nothing after it to walk to.
    gAP = 11;
    ASSERT_TRUE(deb_ReCalc_Aged_Balances("D1", 12)) << gErrorMsg;
    EXPECT_EQ(rowCount(), 3);
}

// The payment period's row is deleted and written in one batch: a failure
// of that batch leaves the previous row, never no row. A later period that
// fails is skipped and the walk goes on.
TEST_F(DebtorBalanceTest, FailuresLeaveThePreviousRows) {
    periodsUpTo(6);
    txns("D1", {{4, "D", 100, 100}, {6, "C", 25, 25}});
    store("INSERT INTO DEBBalance (CO, Branch, DebtorType, Account, AP, DCurr) VALUES "
          "('01', '001', 'D', 'D1', 4, 1), ('01', '001', 'D', 'D1', 5, 2), ('01', '001', 'D', 'D1', 6, 3);");
    gAP = 6;

    db_SetBatchFault([](int n, const std::string&) { return n == 1; });
    EXPECT_FALSE(deb_ReCalc_Aged_Balances("D1", 4));
    EXPECT_NE(gErrorMsg.find(kInjectedBatchFailure), std::string::npos) << gErrorMsg;
    EXPECT_EQ(db_BatchCount(), 1);  // nothing after the payment period's failure
    EXPECT_EQ(rowCount(), 3);
    EXPECT_DOUBLE_EQ(row("D1", 4).d[0], 1);

    db_SetBatchFault([](int n, const std::string&) { return n == 2; });
    EXPECT_TRUE(deb_ReCalc_Aged_Balances("D1", 4)) << gErrorMsg;
    EXPECT_EQ(db_BatchCount(), 3);
    expectBuckets(row("D1", 4), {100, 0, 0, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(row("D1", 5).d[0], 2);  // its batch failed: left as it was
    expectBuckets(row("D1", 6), {0, 0, 75, 0, 0, 0, 0, 0}, {-25, 0, 100, 0, 0, 0, 0, 0});
}

// Read failures name the step; the computed period needs a SysAP row.
TEST_F(DebtorBalanceTest, ReadFailures) {
    txns("D1", {{3, "D", 10, 10}});
    gAP = 3;
    EXPECT_FALSE(deb_ReCalc_Aged_Balances("D1", 3));  // no periods at all
    EXPECT_EQ(gErrorMsg,
              "[dbal_Calculate_Balance] Error getting accounting period. Reason: Accounting period was not found");
    EXPECT_EQ(rowCount(), 0);

    periodsUpTo(3);
    store("DROP TABLE DEBTxan;");
    EXPECT_FALSE(deb_ReCalc_Aged_Balances("D1", 3));
    EXPECT_EQ(gErrorMsg.rfind("[deb_ReCalc_Aged_Balances] Error reading debtors transactions. Reason: ", 0), 0u)
        << gErrorMsg;

    dbal_Account = "D1";
    gErrorCode = 0;
    EXPECT_EQ(dbal_Calc_Balance_By_Period(3, "N"), 0);
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gErrorMsg.rfind("[dbal_Calc_Balance_By_Period] Error getting debtors balance by period: ", 0), 0u)
        << gErrorMsg;

    dbal_MinAP = 1;
    dbal_AP = 3;
    EXPECT_FALSE(dbal_Calculate_Balance());
    EXPECT_EQ(gErrorMsg.rfind("[dbal_Calc_Period_Balances] Error getting debtors transaction records. Reason: ", 0),
              0u)
        << gErrorMsg;
    EXPECT_EQ(rowCount(), 0);
}

}  // namespace
}  // namespace tobrix
