// The debtor transaction writers: statement text against the ERP's layouts,
// last-failure validation, audit defaults, the reverse allocation row, and
// every statement executed on a fresh store database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ErpFixture.h"
#include "WriterChecks.h"
#include "base/SysECommUtils.h"
#include "erp/posting/TDebTxan.h"
#include "erp/posting/TDebTxanDetail.h"

namespace tobrix {
namespace {

using test::cell;
using test::ErpTest;
using test::executeAsBatch;
using test::storeRows;

using DebtorWritersText = test::WriterTest;

// Sets every field the transaction rules check to a passing value, so each validation case breaks
// only the fields it names. The apostrophe in zDetails exercises quote doubling, and the amount
// 100.2 checks that a decimal is written exactly as given.
void fillPayment(TDebTxan& t) {
    t.zCO = "01";
    t.zBranch = "001";
    t.zDebtorType = "D";
    t.zAccount = "WEB001";
    t.zTranDate = "2025/03/07";
    t.zAP = 12;
    t.zDocType = "R";
    t.zDocNo = "P1";
    t.zTxTp = "DEBPMX";
    t.zDetails = "Payment for order 7's";
    t.zAmount = 100.2;
    t.zDrCr = "C";
    t.zVATCode = "Z";
    t.zDCURR = 1.5;
    t.zGLTrace = 41;
    t.zGLAccNo = 8400;
    t.zNotePad = "n";
}

// The expected text shows the writer's full column list. Unset text fields are written as '' and
// unset numbers as '0', and Previouspost defaults to 'N'. PostingDate, DTODate, DTOTime and
// DTOUser are filled although only zDTOMacID is set. Every value, numbers included, is quoted, and
// the apostrophe in Details is doubled so the literal stays closed.
TEST_F(DebtorWritersText, TransactionStatementKeepsTheErpColumnNames) {
    TDebTxan t;
    fillPayment(t);
    t.zDTOMacID = "PC1";  // the other audit fields and the posting date are filled
    std::string result;
    // On success result holds "0"; on failure it holds the numbered message, so streaming it on a
    // failed assertion shows the rule that stopped the statement.
    ASSERT_TRUE(t.GenerateSQL(result)) << result;
    EXPECT_EQ(result, "0");
    EXPECT_EQ(t.zReturnSQL,
        "INSERT INTO DEBTxan ( [CO],[Branch],[DebtorType],[Account],[SubAccount],[SourceBranch],[TxNo],[TranD"
        "ate],[AP],[DocType],[DocNo],[Reference],[TxTp],[Details],[Amount],[DrCr],[VATAmount],[VATRate],[VATC"
        "ode],[Balance],[DCurr],[D030],[D060],[D090],[D120],[D150],[D180],[DOver],[DTODate],[DTOTime],[DTOUse"
        "r],[DTOMacID],[BaseDocType],[BaseDocNo],[BaseDocDate],[Discount],[DiscVATRate],[DiscVATAmount],[Term"
        "Code],[PaymentDue],[PaymentMethod],[PaymentRef],[PaidAmount],[PaymentStatus],[Previouspost],[Gltrace"
        "],[TargetdocType],[TargetDocNo],[PaymentDate],[Notepad],[PaymentBank],[GLAccNo],[PostingDate],[Produ"
        "ctionDate],[ReasonCode],[DealRangeDays],[GLSubAccNo] ) VALUES ( '01','001','D','WEB001','','','0','2"
        "025/03/07','12','R','P1','','DEBPMX','Payment for order 7''s','100.2','C','0','0','Z','0','1.5','0',"
        "'0','0','0','0','0','0','2025/03/07','10:11:12','SYSTEM','PC1','','','','0','0','0','','','','','0',"
        "'','N','41','','','','n','','8400','2025/03/07','','','0','0')");
}

// One allocation yields two INSERTs, each ending ";\n", concatenated in zReturnSQL. The second row
// swaps SourceTxTp/SourceDocNo with TxTp/DocNo, flips DrCr from C to D, and takes zDetails where
// the first row took zSourceDetails. Reference, Amount, Discount, GLTrace and the dates are the
// same in both rows, and the unset allocation MacID defaults to eight zeros.
TEST_F(DebtorWritersText, AllocationIsAMainAndAReverseRow) {
    TDebTxanDetail a;
    a.zCO = "01";
    a.zBranch = "001";
    a.zAccount = "WEB001";
    a.zSourceBranch = "001";
    a.zTranDate = "2025/03/07";
    a.zSourceTxTp = "DEBPMX";
    a.zSourceDocNo = "P1";
    a.zTxTp = "INV";
    a.zDocNo = "I9";
    a.zReference = "Order 7's";
    a.zDetails = "Invoice I9";
    a.zSourceDetails = "Payment P1";
    a.zAmount = -100.2;  // amounts keep their sign in both rows
    a.zDiscount = 0.5;
    a.zDrCr = "C";
    a.zGLTrace = 41;
    a.zDocDate = "2025/02/01";
    std::string result;
    ASSERT_TRUE(a.GenerateSQL(result)) << result;
    EXPECT_EQ(a.zReturnSQL,
        "INSERT INTO DebTxanDetail ( [CO],[Branch],[Account],[SourceBranch],[TranDate],[SourceTxTp],[SourceDo"
        "cNo],[TxTp],[DocNo],[Reference],[Details],[Amount],[VATAmount],[Discount],[DiscVATAmount],[DrCr],[St"
        "atus],[GLTrace],[DocDate],[DTODate],[DTOTime],[DTOUser],[DTOMacID] ) VALUES ( '01','001','WEB001','0"
        "01','2025/03/07','DEBPMX','P1','INV','I9','Order 7''s','Payment P1','-100.2','0','0.5','0','C','','4"
        "1','2025/02/01','2025/03/07','10:11:12','SYSTEM','00000000');\nINSERT INTO DebTxanDetail ( [CO],[Bran"
        "ch],[Account],[SourceBranch],[TranDate],[SourceTxTp],[SourceDocNo],[TxTp],[DocNo],[Reference],[Detai"
        "ls],[Amount],[VATAmount],[Discount],[DiscVATAmount],[DrCr],[Status],[GLTrace],[DocDate],[DTODate],[D"
        "TOTime],[DTOUser],[DTOMacID] ) VALUES ( '01','001','WEB001','001','2025/03/07','INV','I9','DEBPMX','"
        "P1','Order 7''s','Invoice I9','-100.2','0','0.5','0','D','','41','2025/02/01','2025/03/07','10:11:12"
        "','SYSTEM','00000000');\n");
    // zBulkSQL keeps the two statements separately, main row first, which the next test indexes
    // into.
    EXPECT_EQ(a.zBulkSQL.Count(), 2u);
}

// The table shows the reverse row is 'D' only when the main row is "C". Any other value, an
// unknown "X" or a blank, gives 'C', while the main row writes its value unchanged, even when
// blank.
TEST_F(DebtorWritersText, ReverseRowTakesTheOtherSide) {
    struct Case {
        const char *drCr, *main, *reverse;
    } cases[] = {{"D", "'D'", "'C'"}, {"C", "'C'", "'D'"}, {"X", "'X'", "'C'"}, {"", "''", "'C'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drCr);
        TDebTxanDetail a;
        // Chained assignment gives the seven fields the allocation rules check a non-blank value;
        // with a nonzero amount this is the smallest allocation that passes.
        a.zCO = a.zBranch = a.zAccount = a.zSourceDocNo = a.zSourceTxTp = a.zDocNo = a.zTxTp = "X";
        a.zAmount = 1;
        a.zDrCr = c.drCr;
        std::string result;
        ASSERT_TRUE(a.GenerateSQL(result)) << result;
        ASSERT_EQ(a.zBulkSQL.Count(), 2u);
        // DrCr is the 16th value; Status (empty) and GLTrace (0) follow it.
        for (int row = 0; row < 2; ++row) {
            const std::string& sql = a.zBulkSQL[static_cast<size_t>(row)];
            // The search also matches the four values before DrCr: '1' for Amount and '0' for
            // VATAmount, Discount and DiscVATAmount. That anchors it at the DrCr position rather
            // than at any other quoted letter in the row.
            const std::string tail = std::string(row ? c.reverse : c.main) + ",'','0',";
            EXPECT_NE(sql.find("'1','0','0','0'," + tail), std::string::npos) << sql;
        }
    }
}

// The reported message belongs to the last rule that fails, not the first. So a fully cleared
// transaction reports rule 8, and each two-field case reports the higher rule: 7 over the blank
// account, 6 over the blank company. The " " side shows that a space-only value counts as blank.
TEST_F(DebtorWritersText, TransactionReportsTheLastFailingRule) {
    struct Case {
        const char* what;
        void (*change)(TDebTxan&);
        const char* result;
    } cases[] = {
        {"everything blank", [](TDebTxan& t) { t.Prepare(); }, "8 - Debit/Credit Indicator is Blank"},
        {"blank account and zero amount",
         [](TDebTxan& t) {
             t.zAccount = " ";
             t.zAmount = 0;
         },
         "7 - The Transaction Amount is Zero"},
        {"blank company", [](TDebTxan& t) { t.zCO = ""; }, "1 - Company Code is Blank"},
        {"blank branch", [](TDebTxan& t) { t.zBranch = ""; }, "2 - Branch Code is Blank"},
        {"blank account", [](TDebTxan& t) { t.zAccount = ""; }, "3 - Debtor Account Code is Blank"},
        {"blank date", [](TDebTxan& t) { t.zTranDate = ""; }, "4 - Transaction Date is Blank"},
        {"no period", [](TDebTxan& t) { t.zAP = 0; }, "5 - Accounting Period is Blank"},
        {"blank type and company",
         [](TDebTxan& t) {
             t.zTxTp = "";
             t.zCO = "";
         },
         "6 - Transaction Type is Blank"},
        {"zero amount", [](TDebTxan& t) { t.zAmount = 0; }, "7 - The Transaction Amount is Zero"},
        {"blank side", [](TDebTxan& t) { t.zDrCr = " "; }, "8 - Debit/Credit Indicator is Blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDebTxan t;
        fillPayment(t);
        c.change(t);
        std::string result;
        // A failed call returns false and leaves zReturnSQL empty.
        EXPECT_FALSE(t.GenerateSQL(result));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(t.zReturnSQL, "");
    }
    // zForceZeroPost "Y" lifts rule 7, letting a zero amount through when every other field
    // passes.
    TDebTxan forced;
    fillPayment(forced);
    forced.zAmount = 0;
    forced.zForceZeroPost = "Y";
    std::string result;
    EXPECT_TRUE(forced.GenerateSQL(result)) << result;
}

// GenerateSQL writes the defaults it applies back into the object's blank fields, where the test
// reads them; values already set are kept as given.
TEST_F(DebtorWritersText, BlankAuditFieldsGetTheWritersDefaults) {
    TDebTxan t;
    fillPayment(t);
    std::string result;
    ASSERT_TRUE(t.GenerateSQL(result)) << result;
    EXPECT_EQ(t.zPostingDate, "2025/03/07");
    EXPECT_EQ(t.zDTODate, "2025/03/07");
    EXPECT_EQ(t.zDTOTime, "10:11:12");
    EXPECT_EQ(t.zDTOUser, "SYSTEM");
    EXPECT_EQ(t.zDTOMacID, "0000000000");
    // Prepare clears the fields the first call filled. After refilling, PostingDate and DTOUser
    // are set explicitly while the other audit fields are blank again.
    t.Prepare();
    fillPayment(t);
    t.zPostingDate = "2025/03/08";
    t.zDTOUser = "CLERK";
    ASSERT_TRUE(t.GenerateSQL(result)) << result;
    EXPECT_EQ(t.zPostingDate, "2025/03/08");
    EXPECT_EQ(t.zDTOUser, "CLERK");

    TDebTxanDetail a;
    a.zCO = a.zBranch = a.zAccount = a.zSourceDocNo = a.zSourceTxTp = a.zDocNo = a.zTxTp = "X";
    a.zAmount = 1;
    ASSERT_TRUE(a.GenerateSQL(result)) << result;
    EXPECT_EQ(a.zDTODate, "2025/03/07");
    EXPECT_EQ(a.zDTOTime, "10:11:12");
    EXPECT_EQ(a.zDTOUser, "SYSTEM");
    // The allocation's MacID default is eight zeros, where the transaction's is ten.
    EXPECT_EQ(a.zDTOMacID, "00000000");
}

// Allocations use the same last-failing-rule reporting with eight rules: the cleared allocation
// reports 8, and the blank type (7) wins over the blank number (6). A failure leaves no statement
// in either zReturnSQL or zBulkSQL.
TEST_F(DebtorWritersText, AllocationReportsTheLastFailingRule) {
    struct Case {
        const char* what;
        void (*change)(TDebTxanDetail&);
        const char* result;
    } cases[] = {
        {"everything blank", [](TDebTxanDetail& a) { a.Prepare(); }, "8 - Allocation Amount is Zero"},
        {"blank company", [](TDebTxanDetail& a) { a.zCO = ""; }, "1 - Company Code is Blank"},
        {"blank branch", [](TDebTxanDetail& a) { a.zBranch = ""; }, "2 - Branch Code is Blank"},
        {"blank account", [](TDebTxanDetail& a) { a.zAccount = ""; }, "3 - Debtor Account Code is Blank"},
        {"blank source number", [](TDebTxanDetail& a) { a.zSourceDocNo = ""; }, "4 - Source Document Number is Blank"},
        {"blank source type", [](TDebTxanDetail& a) { a.zSourceTxTp = ""; }, "5 - Source Txan Type is Blank"},
        {"blank number", [](TDebTxanDetail& a) { a.zDocNo = ""; }, "6 - Document Number is Blank"},
        {"blank type and number",
         [](TDebTxanDetail& a) {
             a.zTxTp = "";
             a.zDocNo = "";
         },
         "7 - Transaction Type is Blank"},
        {"zero amount", [](TDebTxanDetail& a) { a.zAmount = 0; }, "8 - Allocation Amount is Zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDebTxanDetail a;
        a.zCO = a.zBranch = a.zAccount = a.zSourceDocNo = a.zSourceTxTp = a.zDocNo = a.zTxTp = "X";
        a.zAmount = 1;
        c.change(a);
        std::string result;
        EXPECT_FALSE(a.GenerateSQL(result));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(a.zReturnSQL, "");
        EXPECT_EQ(a.zBulkSQL.Count(), 0u);
    }
}


// ---- Executed on a fresh store database ----------------------------------------------

class DebtorWritersDb : public DebtorWritersText {
protected:
    // Each test builds the databases anew, so unfiltered SELECTs and RecID ordering see only the
    // rows that test wrote.
    void SetUp() override {
        DebtorWritersText::SetUp();
        buildDatabases(false);
    }
};

// Each case's statement is executed and its row read back. Text columns must match exactly, while
// numbers are parsed with atof, so the stored textual form of a number does not matter.
TEST_F(DebtorWritersDb, TransactionRowsAsStored) {
    struct Case {
        const char* what;
        void (*fill)(TDebTxan&);
        std::vector<std::pair<const char*, std::string>> text;
        std::vector<std::pair<const char*, double>> numbers;
    } cases[] = {
        {"audit defaults and posting date", [](TDebTxan&) {},
         {{"PostingDate", "2025/03/07"}, {"DTODate", "2025/03/07"}, {"DTOTime", "10:11:12"}, {"DTOUser", "SYSTEM"},
          {"DTOMacID", "0000000000"}, {"Previouspost", "N"}, {"Details", "Payment for order 7's"}},
         {}},
        {"a forced zero amount",
         [](TDebTxan& t) {
             t.zAmount = 0;
             t.zForceZeroPost = "Y";
         },
         {}, {{"Amount", 0}}},
        {"numbers",
         [](TDebTxan& t) {
             t.zAmount = 100.2;
             t.zDCURR = 1.5;
             t.zD180 = -0.01;
             t.zGLTrace = 41;
             t.zGLAccNo = 8400;
             t.zDealRangeDays = -2;
         },
         {},
         {{"Amount", 100.2}, {"DCurr", 1.5}, {"D180", -0.01}, {"Gltrace", 41}, {"GLAccNo", 8400},
          {"DealRangeDays", -2}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDebTxan t;
        fillPayment(t);
        // A per-case DocNo (P1, P2, P3) gives each row its own key for the lookup below; it is set
        // before c.fill, so a case could still override it.
        t.zDocNo = "P" + std::to_string(++n);
        c.fill(t);
        std::string result;
        ASSERT_TRUE(t.GenerateSQL(result)) << result;
        ASSERT_TRUE(executeAsBatch(t.zReturnSQL)) << gErrorMsg;
        const ResultSet rs = storeRows("SELECT * FROM DEBTxan WHERE [DocNo] = '" + t.zDocNo + "'");
        ASSERT_EQ(rs.rows.size(), 1u);
        for (const auto& [column, text] : c.text) EXPECT_EQ(cell(rs, 0, column), text) << column;
        for (const auto& [column, value] : c.numbers)
            EXPECT_DOUBLE_EQ(std::atof(cell(rs, 0, column).c_str()), value) << column;
    }
}

// fillAwkwardText fills every text column named by Columns(). zAP and zAmount are then set because
// a zero period (rule 5) or a zero amount (rule 7) would fail validation. The table holds only
// this row, so the read-back needs no filter.
TEST_F(DebtorWritersDb, TransactionAwkwardTextInEveryTextColumn) {
    TDebTxan t;
    test::fillAwkwardText<TDebTxanFields>(t, TDebTxan::Columns());
    t.zAP = 1;
    t.zAmount = 1;
    std::string result;
    ASSERT_TRUE(t.GenerateSQL(result)) << result;
    ASSERT_TRUE(executeAsBatch(t.zReturnSQL)) << gErrorMsg;
    test::expectAwkwardText(storeRows("SELECT * FROM DEBTxan"), 0, TDebTxan::Columns());
}

// The five columns in sides differ between the main and reverse rows, so they are left out of the
// awkward-text check and compared with the expected values explicitly below.
TEST_F(DebtorWritersDb, AllocationWritesBothRowsInOneEntry) {
    TDebTxanDetail a;
    test::fillAwkwardText<TDebTxanDetailFields>(a, TDebTxanDetail::Columns());
    a.zSourceTxTp = "DEBPMX";
    a.zSourceDocNo = "P1";
    a.zTxTp = "INV";
    a.zDocNo = "I9";
    a.zDrCr = "D";
    a.zAmount = 250.75;
    a.zGLTrace = 42;
    std::string result;
    ASSERT_TRUE(a.GenerateSQL(result)) << result;
    ASSERT_TRUE(executeAsBatch(a.zReturnSQL)) << gErrorMsg;  // "...;\n...;\n" + " ;"
    // RecID order puts the main row first and the reverse row second, matching the rows of
    // expected.
    const ResultSet rs = storeRows("SELECT * FROM DebTxanDetail ORDER BY RecID");
    ASSERT_EQ(rs.rows.size(), 2u);
    const std::set<std::string> sides = {"SourceTxTp", "SourceDocNo", "TxTp", "DocNo", "DrCr"};
    test::expectAwkwardText(rs, 0, TDebTxanDetail::Columns(), sides);
    test::expectAwkwardText(rs, 1, TDebTxanDetail::Columns(), sides);
    const char* expected[2][5] = {{"DEBPMX", "P1", "INV", "I9", "D"}, {"INV", "I9", "DEBPMX", "P1", "C"}};
    for (size_t row = 0; row < 2; ++row) {
        size_t i = 0;
        for (const char* column : {"SourceTxTp", "SourceDocNo", "TxTp", "DocNo", "DrCr"})
            EXPECT_EQ(cell(rs, row, column), expected[row][i++]) << row << " " << column;
        EXPECT_DOUBLE_EQ(std::atof(cell(rs, row, "Amount").c_str()), 250.75);
        EXPECT_EQ(cell(rs, row, "GLTrace"), "42");
    }
    // A separate description of the settling document goes to the main row only.
    a.zSourceDetails = "Payment P1";
    a.zDetails = "Invoice I9";
    ASSERT_TRUE(a.GenerateSQL(result)) << result;
    ASSERT_TRUE(executeAsBatch(a.zReturnSQL)) << gErrorMsg;
    // RecID > 2 selects only the second allocation's pair: its main row stores zSourceDetails and
    // its reverse row zDetails.
    EXPECT_EQ(storeValue("SELECT group_concat(Details, '|') FROM DebTxanDetail WHERE RecID > 2"),
              "Payment P1|Invoice I9");
}

}  // namespace
}  // namespace tobrix
