// The ledger journal writer on a fresh store database: period and link
// look-ups, the balance check in cents, the rounding difference on one tax
// line, the discount lines on the side of the inclusive link, the contra
// line, and the trace counter drawn last, once, atomically.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ErpFixture.h"
#include "WriterChecks.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "erp/posting/TGlgPosting.h"

namespace tobrix {
namespace {

using test::cell;
using test::ErpTest;
using test::executeAsBatch;
using test::storeRows;

// Fixture seeding one store database per test. Company 01 has four periods covering every
// open/active mix: 10 inactive and open, 11 inactive and closed, 12 active and open, 13 active and
// closed. Company 02 has only period 12. The GLG trace counter of 01 starts at 41, so the first
// journal drawn is 42. Company 02 has no GLG counter row at all.
class GlgPostingTest : public test::WriterTest {
protected:
    void SetUp() override {
        test::WriterTest::SetUp();
        // The databases are built fresh before the seed rows go in, so every test starts from the
        // same counter and empty journal table.
        buildDatabases(false);
        // ODD links an amount type Q and a cost type C. GHOST links only account 9999, which is
        // absent from GLGAccMaster. TWOT has two tax links and NOTT none. Company 02 gets a DEBPMX
        // link but no trace counter.
        store(R"(
INSERT INTO SysAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES
  ('01', 10, '2025/01/01', '2025/01/31', 'N', 'Y'),
  ('01', 11, '2025/02/01', '2025/02/28', 'N', 'N'),
  ('01', 12, '2025/03/01', '2025/03/31', 'Y', 'Y'),
  ('01', 13, '2025/04/01', '2025/04/30', 'Y', 'N'),
  ('02', 12, '2025/03/01', '2025/03/31', 'Y', 'Y');
INSERT INTO GLGAccMaster (CO, GLAccNo, Description) VALUES
  ('01', 1000, 'Debtors control'), ('01', 2300, 'VAT output'), ('01', 2301, 'VAT output 2'),
  ('01', 2310, 'VAT on discount'), ('01', 4000, 'Sales'), ('01', 4500, 'Discount allowed'),
  ('01', 8400, 'Bank'), ('02', 1000, 'Debtors control'), ('02', 8400, 'Bank');
INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES
  ('01', 'DEBPMX', 1000, 'I', 'C'),
  ('01', 'SALE', 1000, 'I', 'D'), ('01', 'SALE', 4000, 'E', 'C'), ('01', 'SALE', 2300, 'T', 'C'),
  ('01', 'CRN', 1000, 'I', 'C'), ('01', 'CRN', 4000, 'E', 'D'), ('01', 'CRN', 2300, 'T', 'D'),
  ('01', 'TWOT', 1000, 'I', 'D'), ('01', 'TWOT', 4000, 'E', 'C'), ('01', 'TWOT', 2300, 'T', 'C'),
  ('01', 'TWOT', 2301, 'T', 'C'),
  ('01', 'NOTT', 1000, 'I', 'D'), ('01', 'NOTT', 4000, 'E', 'C'),
  ('01', 'ODD', 1000, 'I', 'D'), ('01', 'ODD', 4000, 'Q', 'C'), ('01', 'ODD', 8400, 'C', 'C'),
  ('01', 'GHOST', 9999, 'I', 'D'),
  ('02', 'DEBPMX', 1000, 'I', 'C');
INSERT INTO SYSNUMBERS (CO, MODCODE, TXTP, NUMBER) VALUES ('01', 'GLG', 'GLGTRC', 41), ('01', 'DEB', 'DEBPMT', 7);
)");
    }

    // A payment of `amount` from debtor WEB001 into the bank (contra 8400).
    static void payment(TGlgPosting& g, double amount) {
        // Prepare runs first so that values left on a reused writer by an earlier journal do not
        // carry over. The discount test relies on this when it posts a second journal without the
        // contra account.
        g.Prepare();
        g.zCO = "01";
        g.zTxTp = "DEBPMX";
        g.zTranDate = "2025/03/07";
        // The apostrophe has to come out doubled as O''Brien in the generated SQL.
        g.zDetails = "ACCOUNT PAYMENT: [WEB001] O'Brien";
        // DEBPMX links only the inclusive amount, so this gives the single credit on 1000 that the
        // contra debit balances.
        g.zAmntIncl = g.zAmntExcl = amount;
        g.zSourceBranch = "001";
        g.zAccount = "WEB001";
        g.zDocNo = "P1";
        g.zDocTxTp = "DEBPMX";
        g.zRemarks = "Order 7";
        g.zDTOMacID = "PC1";
        g.zContraAccNo = 8400;
        g.zContraAmount = amount;
        g.zContraDrCr = "D";
    }

    // A document of type `txtp` with its inclusive, exclusive and tax amounts.
    static void document(TGlgPosting& g, const char* txtp, double incl, double excl, double tax) {
        g.Prepare();
        g.zCO = "01";
        g.zTxTp = txtp;
        g.zTranDate = "2025/03/07";
        g.zSourceBranch = "001";
        g.zAccount = "WEB001";
        g.zDocNo = "I9";
        g.zAmntIncl = incl;
        g.zAmntExcl = excl;
        g.zAmntTax = tax;
        g.zVATCode = "S";
    }

    // Generates and, on success, executes the journal; the writer's result.
    static std::string post(TGlgPosting& g) {
        // The result is "0" on success, otherwise the writer's numbered message.
        std::string result;
        // Only a successful journal is executed. A refused one must leave zReturnSQL empty, so
        // nothing half-built can be run.
        if (g.GenerateSQL(result)) {
            EXPECT_TRUE(executeAsBatch(g.zReturnSQL)) << gErrorMsg;
        } else {
            EXPECT_EQ(g.zReturnSQL, "");
        }
        return result;
    }

    // Reads the company 01 GLG counter only; the DEB row seeded beside it is never touched.
    std::string counter() { return storeValue("SELECT NUMBER FROM SYSNUMBERS WHERE CO = '01' AND MODCODE = 'GLG'"); }

    // The lines of a journal as "account:D|C:amount", in insert order.
    std::vector<std::string> lines(int trace) {
        // Ordering by RecID gives insert order. The amount goes through atof and sfg_FloatToStr,
        // so stored numeric text compares in a short form such as "0.3" or "100".
        const ResultSet rs = storeRows("SELECT * FROM GLGAccTxans WHERE [GLTrace] = " + std::to_string(trace) +
                                       " ORDER BY [RecID]");
        std::vector<std::string> out;
        for (size_t r = 0; r < rs.rows.size(); ++r)
            out.push_back(cell(rs, r, "GLAccNo") + ":" + cell(rs, r, "DrCr") + ":" +
                          sfg_FloatToStr(std::atof(cell(rs, r, "Amount").c_str())));
        return out;
    }

    // Debit total minus credit total of a stored journal, in cents.
    long long imbalanceCents(int trace) {
        const ResultSet rs =
            storeRows("SELECT SUM([Debit]) AS D, SUM([Credit]) AS C FROM GLGAccTxans WHERE [GLTrace] = " +
                      std::to_string(trace));
        // Each sum is rounded to whole cents before subtracting. Sums such as 100.2 and 100.1,
        // which differ by slightly more than 0.1 in doubles, then compare as 10020 against 10010.
        return std::llround(std::atof(cell(rs, 0, "D").c_str()) * 100) -
               std::llround(std::atof(cell(rs, 0, "C").c_str()) * 100);
    }
};

TEST_F(GlgPostingTest, PaymentWithBankContraIsTwoLinesUnderOneTraceNumber) {
    TGlgPosting g(gData->Corvale);
    payment(g, 100);
    std::string result;
    // The trace is the counter 41 plus one. The period is 12 because 2025/03/07 falls in the
    // active, open March period of company 01.
    ASSERT_TRUE(g.GenerateSQL(result)) << result;
    EXPECT_EQ(result, "0");
    EXPECT_EQ(g.zGLTrace, 42);
    EXPECT_EQ(g.zAP, 12);
    EXPECT_EQ(g.zPostDR, 100);
    EXPECT_EQ(g.zPostCR, 100);
    // The linked 1000 line lists VATAmount and ReconNo. The contra 8400 line's column list leaves
    // both out. DTOTime, DTOUser and the posting date come from the writer's defaults.
    EXPECT_EQ(g.zReturnSQL,
        "INSERT INTO GLGAccTxans ( [CO],[GLAccNo],[GLSubAccNo],[GLTrace],[AP],[TranDate],[TxTp],[Details],[De"
        "bit],[Credit],[Amount],[DrCr],[SourceBranch],[Remarks],[Account],[DocNo],[DocTxTp],[Ref1],[Ref2],[Re"
        "f3],[VATCode],[VATAmount],[CostCenter],[Reversal],[Recon],[ReconDate],[ReconNo],[PostingDate],[DTODa"
        "te],[DTOTime],[DTOUser],[DTOMacID] ) VALUES ( '01','1000','0','42','12','2025/03/07','DEBPMX','ACCOU"
        "NT PAYMENT: [WEB001] O''Brien','0','100','100','C','001','Order 7','WEB001','P1','DEBPMX','','','','"
        "','0','','N','N','','0','2025/03/07','2025/03/07','10:11:12','SYSTEM','PC1');INSERT INTO GLGAccTxans"
        " ( [CO],[GLAccNo],[GLSubAccNo],[GLTrace],[AP],[TranDate],[TxTp],[Details],[Debit],[Credit],[Amount],"
        "[DrCr],[SourceBranch],[Remarks],[Account],[DocNo],[DocTxTp],[Ref1],[Ref2],[Ref3],[VATCode],[CostCent"
        "er],[Reversal],[Recon],[ReconDate],[PostingDate],[DTODate],[DTOTime],[DTOUser],[DTOMacID] ) VALUES ("
        " '01','8400','0','42','12','2025/03/07','DEBPMX','ACCOUNT PAYMENT: [WEB001] O''Brien','100','0','100"
        "','D','001','Order 7','WEB001','P1','DEBPMX','','','','','','N','N','','2025/03/07','2025/03/07','10"
        ":11:12','SYSTEM','PC1');");
    // The counter already stands at 42 before this batch runs; GenerateSQL drew it.
    ASSERT_TRUE(executeAsBatch(g.zReturnSQL)) << gErrorMsg;
    EXPECT_EQ(lines(42), (std::vector<std::string>{"1000:C:100", "8400:D:100"}));
    EXPECT_EQ(counter(), "42");
}

// Debits and credits may differ by up to ten cents, counted in cents. The first credit tax line
// absorbs the difference. In the third case credits exceed debits, so the tax line shrinks from
// 10.20 to 10.10.
TEST_F(GlgPostingTest, SidesBalanceWhenTheyDifferByTenCentsCountedInCents) {
    struct Case {
        double incl, excl, tax;
        const char* journal[3];
    } cases[] = {
        // 0.30 against 0.20: the tax line takes the 0.10 on its (credit) side.
        {0.30, 0.10, 0.10, {"1000:D:0.3", "2300:C:0.2", "4000:C:0.1"}},
        // 100.20 against 100.10: 0.10 as well, though 100.2 - 100.1 > 0.1 in doubles.
        {100.20, 90.00, 10.10, {"1000:D:100.2", "2300:C:10.2", "4000:C:90"}},
        {100.10, 90.00, 10.20, {"1000:D:100.1", "2300:C:10.1", "4000:C:90"}},
        {115.00, 100.00, 15.00, {"1000:D:115", "2300:C:15", "4000:C:100"}},
    };
    // Each successful post draws exactly one number, so the four cases expect traces 42 to 45 in
    // turn.
    int trace = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.incl);
        TGlgPosting g(gData->Corvale);
        document(g, "SALE", c.incl, c.excl, c.tax);
        ASSERT_EQ(post(g), "0");
        EXPECT_EQ(g.zGLTrace, ++trace);
        // 2300 comes out before 4000 although the 4000 link was seeded first.
        EXPECT_EQ(lines(trace), (std::vector<std::string>{c.journal[0], c.journal[1], c.journal[2]}));
        EXPECT_EQ(imbalanceCents(trace), 0);
        // The writer's own running totals agree in cents after the tax line has absorbed the
        // difference.
        EXPECT_EQ(std::llround(g.zPostDR * 100), std::llround(g.zPostCR * 100));
    }
    // Eleven cents is too much.
    TGlgPosting g(gData->Corvale);
    // 100.21 against 100.10 is eleven cents, one over the limit. The message quotes both totals.
    document(g, "SALE", 100.21, 90.00, 10.10);
    EXPECT_EQ(post(g), "999 - TxTp : SALE - Account: WEB001 - DocNo: I9\nDr/Cr Posting Mismatch. DR = 100.21 - CR = 100.1");
    // The refused journal drew no number; the counter still holds the last trace used above.
    EXPECT_EQ(counter(), std::to_string(trace));
}

// Each tax link gets the full zAmntTax. In TWOT, credits are 90 + 5.05 + 5.05 = 100.10 against
// debits of 100.20, and only 2300 grows by the 0.10. A tax link with zero tax writes no line.
// Without a tax line, even a five-cent difference is refused.
TEST_F(GlgPostingTest, RoundingDifferenceIsAbsorbedOnceOnOneTaxLineOnItsSide) {
    struct Case {
        const char* what;
        const char* txtp;
        double incl, excl, tax;
        std::vector<std::string> journal;  // empty: refused with "999"
    } cases[] = {
        {"credit-side tax line", "SALE", 100.20, 90.00, 10.10, {"1000:D:100.2", "2300:C:10.2", "4000:C:90"}},
        // A credit note: debits 100.10, credits 100.20; the debit tax line grows.
        {"debit-side tax line", "CRN", 100.20, 90.00, 10.10, {"1000:C:100.2", "2300:D:10.2", "4000:D:90"}},
        {"debit-side tax line, other way", "CRN", 100.00, 90.00, 10.10, {"1000:C:100", "2300:D:10", "4000:D:90"}},
        // Two tax lines: only the first takes the difference.
        {"two tax lines", "TWOT", 100.20, 90.00, 5.05, {"1000:D:100.2", "2300:C:5.15", "2301:C:5.05", "4000:C:90"}},
        // No tax line: an unbalanced journal is refused, a balanced one posts.
        {"no tax line, unbalanced", "NOTT", 100.05, 100.00, 0, {}},
        {"no tax line, balanced", "NOTT", 100.00, 100.00, 0, {"1000:D:100", "4000:C:100"}},
        // A tax link without tax gives no line and cannot absorb anything.
        {"zero tax", "SALE", 100.05, 100.00, 0, {}},
        {"zero tax, balanced", "SALE", 100.00, 100.00, 0, {"1000:D:100", "4000:C:100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGlgPosting g(gData->Corvale);
        document(g, c.txtp, c.incl, c.excl, c.tax);
        // Taken before posting, so a refusal can be shown to leave the counter as it was.
        const std::string before = counter();
        const std::string result = post(g);
        if (c.journal.empty()) {
            // rfind at position 0 is a prefix test; the mismatch totals follow the newline and are
            // not checked here.
            EXPECT_EQ(result.rfind("999 - TxTp : " + std::string(c.txtp) + " - Account: WEB001 - DocNo: I9\n", 0), 0u)
                << result;
            EXPECT_EQ(counter(), before);
            continue;
        }
        ASSERT_EQ(result, "0");
        EXPECT_EQ(lines(g.zGLTrace), c.journal);
        EXPECT_EQ(imbalanceCents(g.zGLTrace), 0);
    }
}

// Credits are 100 + 11.50 = 111.50 and debits 1.50 + 110 = 111.50. The discount lines come after
// the linked line and before the contra line.
TEST_F(GlgPostingTest, DiscountLinesFollowTheSideOfTheInclusiveLink) {
    // A payment of 100 credited to the debtor with a document discount of
    // 11.50 (1.50 tax): the discount on the debtor's (credit) side, its tax
    // on the debit side, the bank debited with 110.
    TGlgPosting g(gData->Corvale);
    payment(g, 100);
    g.zContraAmount = 110;
    g.zDocDiscount = 11.5;
    g.zDocDiscVAT = 1.5;
    g.zDiscAccNo = 4500;
    g.zDiscVATAccNo = 2310;
    ASSERT_EQ(post(g), "0");
    EXPECT_EQ(lines(g.zGLTrace), (std::vector<std::string>{"1000:C:100", "4500:C:11.5", "2310:D:1.5", "8400:D:110"}));
    EXPECT_EQ(imbalanceCents(g.zGLTrace), 0);
    // This journal is the only one in the table at this point, so the filter needs no trace. Each
    // Remarks value is zRemarks followed by a fixed suffix.
    const ResultSet rs = storeRows("SELECT [Remarks] FROM GLGAccTxans WHERE [GLAccNo] IN (4500, 2310) ORDER BY [RecID]");
    EXPECT_EQ(cell(rs, 0, "Remarks"), "Order 7 Document Discount");
    EXPECT_EQ(cell(rs, 1, "Remarks"), "Order 7 VAT on Document Discount");

    // On a debit-side inclusive link the discount is a debit, its tax a credit.
    document(g, "SALE", 103.5, 100, 13.5);
    g.zDocDiscount = 11.5;
    g.zDocDiscVAT = 1.5;
    g.zDiscAccNo = 4500;
    g.zDiscVATAccNo = 2310;
    ASSERT_EQ(post(g), "0");
    EXPECT_EQ(lines(g.zGLTrace),
              (std::vector<std::string>{"1000:D:103.5", "2300:C:13.5", "4000:C:100", "4500:D:11.5", "2310:C:1.5"}));
    EXPECT_EQ(imbalanceCents(g.zGLTrace), 0);
}

// Without the previous-posting flag a closed period is refused, and the closed check wins over the
// inactive one (period 11 is both). With the flag set to "Y", both closed period 11 and inactive
// period 10 post. A date outside every period is refused even then.
TEST_F(GlgPostingTest, PeriodMustBeOpenThenActive) {
    struct Case {
        const char *date, *allowPrev, *result;
    } cases[] = {
        {"2025/02/10", "N", "99 - Account Period : 11 IS CLOSED"},    // closed and inactive: closed first
        {"2025/04/10", "N", "99 - Account Period : 13 IS CLOSED"},
        {"2025/01/10", "N", "99 - Account Period : 10 IS INACTIVE"},
        {"2025/02/10", "Y", "0"},
        {"2025/01/10", "Y", "0"},
        {"2025/05/10", "Y", "99 - Accounting Period NOT FOUND for : 2025/05/10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        TGlgPosting g(gData->Corvale);
        payment(g, 100);
        g.zTranDate = c.date;
        g.zAllowPrevPost = c.allowPrev;
        // Whatever the caller puts in zAP is overwritten by the period the date falls in; only the
        // successful cases check this.
        g.zAP = 99;  // always replaced by the period found
        EXPECT_EQ(post(g), c.result);
        if (std::string(c.result) == "0") {
            EXPECT_NE(g.zAP, 99);
        }
    }
}

// Each case changes one field of an otherwise valid payment. Every refusal must leave zGLTrace at
// 0, draw no number and write no line.
TEST_F(GlgPostingTest, RefusalsBeforeAnyNumberIsDrawn) {
    struct Case {
        const char* what;
        void (*change)(TGlgPosting&);
        const char* result;
    } cases[] = {
        {"blank company", [](TGlgPosting& g) { g.zCO = " "; }, "1 - Company Code is Blank"},
        {"blank type", [](TGlgPosting& g) { g.zTxTp = ""; }, "2 - Transaction Type is Blank"},
        {"blank date", [](TGlgPosting& g) { g.zTranDate = ""; }, "3 - Transaction DATE is Blank"},
        {"blank source branch", [](TGlgPosting& g) { g.zSourceBranch = ""; }, "4 - Source Branch is Blank"},
        {"no amounts",
         [](TGlgPosting& g) {
             g.zAmntIncl = g.zAmntExcl = 0;
             g.zAmntExempt = 5;  // exempt alone does not count
         },
         "5 - Exclusive/Inclusive/Tax/Cost Amounts are both Blank"},
        {"contra without amount", [](TGlgPosting& g) { g.zContraAmount = 0; }, "99 - Contra Account has no Amount"},
        {"contra without amount or side",
         [](TGlgPosting& g) {
             // With amount -1 and a blank side, the side message is the one reported.
             g.zContraAmount = -1;
             g.zContraDrCr = " ";
         },
         "99 - Contra Account Debit/Credit Indicator Not entered"},
        {"split posting",
         [](TGlgPosting& g) {
             // The split flag is tried without a contra account.
             g.zContraAccNo = 0;
             g.zSplitPost = true;
         },
         "91 - Split postings are not supported: they need the till database, which this service does not "
         "connect. TxTp : DEBPMX - DocNo: P1"},
        {"type without links", [](TGlgPosting& g) { g.zTxTp = "NONE"; },
         "80 - Linked Transaction Types NOT FOUND for : [01] - NONE"},
        {"links to missing accounts only", [](TGlgPosting& g) { g.zTxTp = "GHOST"; },
         "80 - Linked Transaction Types NOT FOUND for : [01] - GHOST"},
        {"missing contra account", [](TGlgPosting& g) { g.zContraAccNo = 8401; },
         "80 - Contra GL Account NOT FOUND for : [01] - 8401"},
        {"unbalanced against the contra", [](TGlgPosting& g) { g.zContraAmount = 100.11; },
         "999 - TxTp : DEBPMX - Account: WEB001 - DocNo: P1\nDr/Cr Posting Mismatch. DR = 100.11 - CR = 100"},
        {"contra inside the tolerance but nothing absorbs it", [](TGlgPosting& g) { g.zContraAmount = 100.05; },
         "999 - TxTp : DEBPMX - Account: WEB001 - DocNo: P1\nDr/Cr Posting Mismatch. DR = 100.05 - CR = 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGlgPosting g(gData->Corvale);
        payment(g, 100);
        c.change(g);
        EXPECT_EQ(post(g), c.result);
        EXPECT_EQ(g.zGLTrace, 0);
    }
    // None of the refusals above drew a number or stored a line.
    EXPECT_EQ(counter(), "41");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM GLGAccTxans"), "0");
}

// Company 02 passes the period, link and account checks, then fails only on its missing counter
// row. Company 01's counter is untouched and no line is stored.
TEST_F(GlgPostingTest, MissingTraceCounterFailsAfterTheChecksAndBeforeAnyLine) {
    TGlgPosting g(gData->Corvale);
    payment(g, 100);
    g.zCO = "02";
    EXPECT_EQ(post(g), "99 - NO Trace Numbering Record Found for Company : 02");
    EXPECT_EQ(counter(), "41");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM GLGAccTxans"), "0");
}

TEST_F(GlgPostingTest, FailedDiscountJournalAfterAPaymentJournalLeavesTheCounter) {
    TGlgPosting g(gData->Corvale);
    payment(g, 100);
    std::string result;
    ASSERT_TRUE(g.GenerateSQL(result)) << result;
    EXPECT_EQ(g.zGLTrace, 42);
    // The payment statements are added to the pending global batch, which is cleared below without
    // ever running.
    sfg_AddSQL(g.zReturnSQL, "NEW");
    // The discount journal of the same payment has no links: refused.
    g.Prepare();
    g.zCO = "01";
    g.zTxTp = "DEBDIS";
    g.zTranDate = "2025/03/07";
    g.zSourceBranch = "001";
    g.zAmntIncl = 11.5;
    g.zAmntExcl = 10;
    g.zAmntTax = 1.5;
    // The writer is reused after the payment and refused on links.
    EXPECT_FALSE(g.GenerateSQL(result));
    EXPECT_EQ(result, "80 - Linked Transaction Types NOT FOUND for : [01] - DEBDIS");
    // Only the payment drew a number; the refused journal left the counter at 42.
    EXPECT_EQ(counter(), "42");
    gSQL.Clear();
    // The next journal gets the next number: none was burnt.
    payment(g, 50);
    ASSERT_TRUE(g.GenerateSQL(result)) << result;
    EXPECT_EQ(g.zGLTrace, 43);
}

TEST_F(GlgPostingTest, OddLinksAndZeroAmountsGiveNoLine) {
    TGlgPosting g(gData->Corvale);
    // The Q link yields no amount and the C link takes the cost amount. So 50 is debited with
    // nothing credited, and the journal is refused.
    document(g, "ODD", 50, 50, 0);  // "Q" carries nothing; the cost amount is 0
    ASSERT_EQ(post(g), "999 - TxTp : ODD - Account: WEB001 - DocNo: I9\nDr/Cr Posting Mismatch. DR = 50 - CR = 0");
    document(g, "ODD", 50, 50, 0);
    // A cost amount of 50 gives the 8400 credit line that balances the 1000 debit.
    g.zAmntCost = 50;
    ASSERT_EQ(post(g), "0");
    EXPECT_EQ(lines(g.zGLTrace), (std::vector<std::string>{"1000:D:50", "8400:C:50"}));
}

// The one-cent contra credit balances the inclusive debit of 115.01 against 100 + 15 + 0.01. The
// contra line is the fourth row.
TEST_F(GlgPostingTest, EveryTextReachesTheLinesWithTheAuditCuts) {
    TGlgPosting g(gData->Corvale);
    document(g, "SALE", 115, 100, 15);
    for (std::string* f : {&g.zDetails, &g.zSourceBranch, &g.zRemarks, &g.zAccount, &g.zDocNo, &g.zDocTxTp, &g.zRef1,
                           &g.zRef2, &g.zRef3, &g.zVATCode, &g.zCostCenter, &g.zReconDate, &g.zPostingDate,
                           &g.zDTOUser, &g.zDTOMacID})
        *f = test::awkwardText("X");
    // The linked lines store DTODate cut to ten characters and DTOTime to eight. The contra line
    // stores both as given.
    g.zDTODate = "2025/03/07 extra";
    g.zDTOTime = "10:11:12.345";
    g.zContraAccNo = 8400;  // a contra line beside the linked ones
    g.zContraAmount = 0.01;
    g.zContraDrCr = "C";
    g.zAmntIncl = 115.01;
    ASSERT_EQ(post(g), "0");
    const ResultSet rs = storeRows("SELECT * FROM GLGAccTxans ORDER BY [RecID]");
    ASSERT_EQ(rs.rows.size(), 4u);
    const std::string stored = test::storedAwkwardText("X", 0);
    for (size_t r = 0; r < rs.rows.size(); ++r) {
        SCOPED_TRACE(r);
        for (const char* column : {"Details", "SourceBranch", "Remarks", "Account", "DocNo", "DocTxTp", "Ref1", "Ref2",
                                   "Ref3", "CostCenter", "ReconDate", "PostingDate", "DTOUser", "DTOMacID"})
            EXPECT_EQ(cell(rs, r, column), stored) << column;
        const bool contra = r == 3;
        EXPECT_EQ(cell(rs, r, "DTODate"), contra ? "2025/03/07 extra" : "2025/03/07");
        EXPECT_EQ(cell(rs, r, "DTOTime"), contra ? "10:11:12.345" : "10:11:12");
        // The tax code is on the exclusive line and the contra line only.
        const std::string account = cell(rs, r, "GLAccNo");
        // The SALE tax link and inclusive link lines carry no VAT code.
        EXPECT_EQ(cell(rs, r, "VATCode"), account == "4000" || contra ? stored : "") << account;
    }
}

// Left blank, the audit fields get defaults from the writer, and these are written back to the
// object. The posting date follows the audit date, including a date the caller supplies.
TEST_F(GlgPostingTest, AuditDefaultsAndPostingDate) {
    TGlgPosting g(gData->Corvale);
    document(g, "SALE", 115, 100, 15);
    ASSERT_EQ(post(g), "0");
    EXPECT_EQ(g.zDTODate, "2025/03/07");
    EXPECT_EQ(g.zDTOTime, "10:11:12");
    EXPECT_EQ(g.zDTOUser, "SYSTEM");
    EXPECT_EQ(g.zDTOMacID, "00-00-00-00");
    EXPECT_EQ(g.zPostingDate, "2025/03/07");  // the audit date
    document(g, "SALE", 115, 100, 15);
    g.zDTODate = "2025/03/09";
    ASSERT_EQ(post(g), "0");
    EXPECT_EQ(g.zPostingDate, "2025/03/09");
}

// The counter update commits on its own before the lines exist. A failing batch therefore leaves
// the number drawn and no line stored.
TEST_F(GlgPostingTest, TraceNumberIsCommittedOnItsOwnAndNeverInsideAnotherTransaction) {
    TGlgPosting g(gData->Corvale);
    payment(g, 100);
    std::string result;
    ASSERT_TRUE(g.GenerateSQL(result)) << result;
    // The batch that carries the lines fails: the number stays drawn.
    sfg_AddSQL(g.zReturnSQL, "NEW");
    sfg_AddSQL("INSERT INTO NoSuchTable (X) VALUES ('1')");
    // The whole batch fails together: the unknown table also stops the two journal lines from
    // being stored.
    EXPECT_FALSE(gData->cor_ExecSQL(1));
    EXPECT_EQ(counter(), "42");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM GLGAccTxans"), "0");
    // Inside a transaction of the caller no number is drawn.
    gData->Corvale->begin();
    payment(g, 100);
    EXPECT_FALSE(g.GenerateSQL(result));
    EXPECT_EQ(result.rfind("99 - SQL Error Updating SYSNUMBERS - the store connection is inside another transaction", 0),
              0u)
        << result;
    gData->Corvale->rollback();
    EXPECT_EQ(counter(), "42");
}

// Two threads each open their own connection to the same store file and draw 200 numbers at the
// same moment. Only the numbers are checked; no line is executed.
TEST_F(GlgPostingTest, TwoConnectionsDrawingAtOnceNeverShareANumber) {
    constexpr int kPerConnection = 200;
    std::vector<int> drawn[2];
    std::string errors[2];
    // Both workers wait on the latch so their draws overlap.
    std::latch start(2);
    auto worker = [&](int w) {
        std::unique_ptr<Database> conn = makeSqliteDatabase(storeDb);
        try {
            conn->open();
        } catch (const std::exception& e) {
            errors[w] = e.what();
            // A worker that fails to open still counts down, so the other's arrive_and_wait can
            // complete.
            start.count_down();
            return;
        }
        TGlgPosting g(conn);
        start.arrive_and_wait();
        for (int i = 0; i < kPerConnection; ++i) {
            payment(g, 100);
            std::string result;
            if (!g.GenerateSQL(result)) {
                errors[w] = result;
                return;
            }
            drawn[w].push_back(g.zGLTrace);
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    std::set<int> all(drawn[0].begin(), drawn[0].end());
    all.insert(drawn[1].begin(), drawn[1].end());
    // 400 distinct numbers prove that no draw was shared or lost. They must run from 42 to 441,
    // and the counter must end on the last.
    ASSERT_EQ(all.size(), 2u * kPerConnection);
    EXPECT_EQ(*all.begin(), 42);
    EXPECT_EQ(*all.rbegin(), 41 + 2 * kPerConnection);
    EXPECT_EQ(counter(), std::to_string(41 + 2 * kPerConnection));
}

}  // namespace
}  // namespace tobrix
