// The document writers: statement text against the ERP's layouts, the
// validation order, and every statement executed on a fresh store database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ErpFixture.h"
#include "WriterChecks.h"
#include "db/DataModules.h"
#include "erp/posting/TDocDetails.h"
#include "erp/posting/TDocHeader.h"

namespace tobrix {
namespace {

using test::cell;
using test::ErpTest;
using test::executeAsBatch;
using test::storeRows;

// ---- Statement text -------------------------------------------------------------

class DocWritersText : public ErpTest {};

TEST_F(DocWritersText, HeaderStatementFollowsTheLayoutColumnForColumn) {
    TDocHeader h(gData->Corvale);
    h.Prepare();
    h.zDocTable = "ORD";
    h.zCO = "01";
    h.zBranch = "001";
    h.zTxTp = "DEBSOR";
    h.zDocNo = "SO1";
    h.zAccount = "WEB001";
    h.zName = "O'Brien";
    h.zTotalIncl = 1234.5;
    h.zDocDiscount = -0.1;
    h.zTotalVAT = 1.77e-10;
    h.zAP = 7;
    h.zWH = "ABCDEFG";
    h.zCCYSale = "ZAR";
    h.zLoyaltyPnts = -3;
    std::string result;
    ASSERT_TRUE(h.GenerateSQL(result)) << result;
    // On success both result and zErrorCode read "0".
    EXPECT_EQ(result, "0");
    EXPECT_EQ(h.zErrorCode, "0");
    EXPECT_EQ(h.zReturnSQL,
        "INSERT INTO ORDHeader ( [CO],[Branch],[TxTp],[TillNo],[DocNo],[Account],[TranDate],[TranTime],[Name]"
        ",[Address1],[Address2],[Address3],[Address4],[Contact],[Telephone],[Fax],[VATNumber],[SalesRep],[Ref"
        "erence],[BaseType],[BaseRef],[VATIndicator],[DocDiscount],[TotalVAT],[TotalExcl],[TotalIncl],[TotalT"
        "axable],[TotalExempt],[TotalCostExcl],[TotalCostIncl],[Profit],[AP],[WH],[PaymentDate],[Details],[No"
        "tes],[DeliveryMethod],[DeliveryDate],[Dispatch],[Cash],[Cheques],[CreditCards],[Vouchers],[Transfers"
        "],[TenderAmount1],[TenderAmount2],[TenderAmount3],[TenderAmount4],[Tendered],[TenderChange],[Roundin"
        "gDown],[RoundingUp],[DTODate],[DTOTime],[DTOUser],[DTOMacID],[CashUpnumber],[CashUpdate],[CashUptime"
        "],[UField1],[UField2],[UField3],[UField4],[UnAllocated],[ReturnInvoice],[Deposit],[Paid],[Balance],["
        "RefInv],[OrderBy],[PurchaseOrder],[TermDays],[Status],[PrintCount],[SBO_TimeStamp],[DeliveryAddress1"
        "],[DeliveryAddress2],[DeliveryAddress3],[DeliveryAddress4],[EODDate],[Supervisor],[SAPDocNo],[Server"
        "Status],[ServerDate],[ServerTime],[DCurr],[D030],[D060],[D090],[D120],[D150],[D180],[DOver],[TotalLi"
        "neDisc],[TotalRebAmnt],[Weight],[Cases],[Pallets],[Dimensions],[DrCr],[DetailLines],[TotalDiscount],"
        "[FinalTotal],[ManProfit],[ManDiscount],[ManVAT],[ManTotal],[Version],[ScanUser],[ScanDate],[ScanTime"
        "],[SourceBranch],[InUse],[CellPhone],[DocDiscVAT],[DropSafe],[DispatchBranch],[OnlineAccount],[Walle"
        "ts],[LoyaltyPnts],[LicenseNo],[LicenseExpDate],[CashierID],[CCYSale],[ExportDoc],[Transport],[RegNo]"
        ",[SallyDiscExcl],[SallyDiscIncl],[SallyDiscVAT] ) VALUES ( '01','001','DEBSOR','','SO1','WEB001','',"
        "'','O''Brien','','','','','','','','','','','','','','-0.1','0.000000000177','0','1234.5','0','"
        "0','0','0','0','7','ABCDE','','','','','','','0','0','0','0','0','0','0','0','0','0','0','0','0','',"
        "'','','','0','','','','','','','','','0','0','0','','','','0','','0','','','','','','','','','','','"
        "','0','0','0','0','0','0','0','0','0','0','0','0','0','0','','0','0','0','0','0','0','0','0.0.0.0','"
        "','','','','','','0','0','','','0','-3','','','','Z','N','0','','0','0','0')");
}

// The 49 x's plus the quote fill Description1's 50 characters. The kept quote is written doubled
// ('''), so the cut happens before escaping and the literal still closes. CCYRate 0.00001 is
// written as a plain decimal, and DispatchItem defaults to 'N'.
TEST_F(DocWritersText, DetailStatementFollowsTheLayoutColumnForColumn) {
    TDocDetails d;
    d.zDocTable = "PLB";
    d.zCO = "01";
    d.zBranch = "001";
    d.zTxTp = "DEBSOR";
    d.zDocNo = "SO1";
    d.zAccount = "WEB001";
    d.zLineNo = 3;
    d.zStockCode = std::string(30, 'S');             // kept: the first 25
    d.zDescription1 = std::string(49, 'x') + "'bc";  // the quote is the 50th character
    d.zQuantity = 2;
    d.zPriceIncl = 11.5;
    d.zVATRate = 15;
    d.zCCYRate = 0.00001;
    std::string result;
    ASSERT_TRUE(d.GenerateSQL(result)) << result;
    EXPECT_EQ(d.zReturnSQL,
        "INSERT INTO POSLBDetail ( [CO],[Branch],[TxTp],[TillNo],[DocNo],[Account],[TranDate],[LineNo],[Stock"
        "Code],[LinkCode],[Description1],[Description2],[Quantity],[Price],[PriceExcl],[PriceIncl],[DiscountT"
        "ype],[DiscountValue],[LineDiscount],[LineVAT],[LineTotal],[LineTotalExcl],[LineTotalIncl],[LinkQty],"
        "[VATCode],[VATRate],[VATIndicator],[CostExcl],[CostIncl],[TotalCostExcl],[TotalCostIncl],[Profit],[W"
        "h],[SalesRep],[Dept],[SubDept],[Units],[Weight],[StockType],[AP],[Text1],[Text2],[PriceCode],[Promot"
        "ion],[PromotionType],[PromotionCode],[AuthoriseCode],[PackSize],[SerialTrack],[SerialCount],[OldPric"
        "e],[SqmBox],[TileSize],[TileGrade],[NoOfBox],[Cases],[Palettes],[DispatchQty],[DispatchReturns],[Dis"
        "patchBalance],[Status],[BaseType],[BaseRef],[BaseLine],[RebAmnt],[FreeLineInd],[CreditNoteReason],[B"
        "arCode],[EODDate],[Supervisor],[SapDocNo],[QtyInvoice],[QtyReturned],[QtyBalance],[BaseDocAmnt],[Bas"
        "eDocBal],[BasePayamnt],[BasePayDisc],[Dimensions],[DrCr],[TotalDiscount],[FinalTotal],[ManProfit],[M"
        "anDiscount],[ManVAT],[ManTotal],[Onhand],[AvgWeekSale],[AvgCostExcl],[AvgCostIncl],[Supervisor2],[Re"
        "bAvgAmnt],[Variant],[SourceBranch],[BasePrice],[BasePriceCode],[PriceChange],[SaleGroup],[ManQty],[M"
        "anPrice],[DispatchBranch],[DispatchBox],[SplitCode],[SplitQty],[SplitUnits],[SplitPriceExcl],[SplitP"
        "riceIncl],[LoyaltyPnts],[PickQty],[PickBox],[SizeItem],[SizeCode],[FabricItem],[DelMthd],[CCYCode],["
        "CCYRateDate],[CCYRate],[CCYPriceExcl],[CCYPriceIncl],[CCYTotalExcl],[CCYTotalIncl],[CCYTax],[Text3],"
        "[Text4],[ImportTxTp],[ImportDocNo],[ImportRecID],[DispatchID],[SallyDiscExcl],[SallyDiscIncl],[LineN"
        "otes],[DispatchItem],[PORequest],[POReqNo],[POReqQty] ) VALUES ( '01','001','DEBSOR','','SO1','WEB00"
        "1','','3','SSSSSSSSSSSSSSSSSSSSSSSSS','','xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx''','','2"
        "','0','0','11.5','','0','0','0','0','0','0','0','','15','','0','0','0','0','0','','','','','0','0','"
        "','0','','','','','','','','','','0','0','0','','','0','0','0','0','0','0','','','','0','0','','',''"
        ",'','','','0','0','0','0','0','0','0','0','','0','0','0','0','0','0','0','0','0','0','','0','','','0"
        "','','','','0','0','','0','0','0','0','0','0','0','0','0','','','','','','','0.00001','0','0','0','0"
        "','0','','','','','0','0','0','0','','N','','0','0')");
}

// Each table code maps to a header table and a detail table; PLB has only a detail table, so the
// header writer rejects it. The header passes with just CO and Branch, and zCheckDups "N" keeps
// the DOC case from reading the database. The detail writer also needs TxTp, DocNo and Account.
TEST_F(DocWritersText, EachTableCodeWritesItsOwnTable) {
    struct Case {
        const char* code;
        const char* header;  // "" when the header writer has no such table
        const char* detail;
    } cases[] = {{"DOC", "DOCHeader", "DOCDetails"},
                 {"ORD", "ORDHeader", "ORDDetails"},
                 {"TMP", "TempHeader", "TempDetails"},
                 {"PRK", "POSParkHeader", "POSParkDetails"},
                 {"PLB", "", "POSLBDetail"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TDocHeader h(gData->Corvale);
        h.zDocTable = c.code;
        h.zCheckDups = "N";
        h.zCO = "01";
        h.zBranch = "001";
        std::string result;
        // A non-empty header name means the header call must succeed; "" means it must fail.
        EXPECT_EQ(h.GenerateSQL(result), *c.header != 0) << result;
        if (*c.header) {
            // rfind starting at position 0 can only match at the start, so this checks that the
            // statement begins with the table name and the first two columns.
            EXPECT_EQ(h.zReturnSQL.rfind(std::string("INSERT INTO ") + c.header + " ( [CO],[Branch],", 0), 0u);
        }
        TDocDetails d;
        d.zDocTable = c.code;
        d.zCO = d.zBranch = d.zTxTp = d.zDocNo = d.zAccount = "X";
        ASSERT_TRUE(d.GenerateSQL(result)) << result;
        EXPECT_EQ(d.zReturnSQL.rfind(std::string("INSERT INTO ") + c.detail + " ( [CO],[Branch],", 0), 0u);
    }
}

TEST_F(DocWritersText, PrepareLeavesOnlyTheDefaults) {
    TDocHeader h(gData->Corvale);
    h.zName = "stale";
    h.zTotalIncl = 5;
    h.zDocTable = "ORD";
    h.zCheckDups = "N";
    h.zVersion = "9";
    h.Prepare();
    EXPECT_EQ(h.zName, "");
    EXPECT_EQ(h.zTotalIncl, 0);
    EXPECT_EQ(h.zDocTable, "DOC");
    EXPECT_EQ(h.zCheckDups, "Y");
    EXPECT_EQ(h.zVersion, "0.0.0.0");
    EXPECT_EQ(h.zExportDoc, "N");
    EXPECT_EQ(h.zCCYSale, "");
    TDocDetails d;
    d.zDocTable = "ORD";
    d.zDispatchItem = "Y";
    d.zQuantity = 3;
    d.Prepare();
    EXPECT_EQ(d.zDocTable, "DOC");
    EXPECT_EQ(d.zDispatchItem, "N");
    EXPECT_EQ(d.zQuantity, 0);
}

// ---- Validation ----------------------------------------------------------------

struct HeaderRule {
    // One header case: the three fields to set and the full "code - message" text expected.
    const char *co, *branch, *table, *result;
};

// Unlike the debtor writers, the header stops at its first failing rule. The order is company,
// branch, blank table, invalid table, so the all-blank case reports 1. A space or a tab counts as
// blank, but the table code must match exactly: lower case, a leading space and PLB are all
// invalid. zErrorCode and zErrorMessage joined with " - " give the same text as result.
TEST_F(DocWritersText, HeaderStopsAtTheFirstFailingRule) {
    const HeaderRule cases[] = {
        {"", "", "", "1 - Company Code is Blank"},
        {" ", "001", "DOC", "1 - Company Code is Blank"},
        {"01", "\t", "", "2 - Branch Code is Blank"},
        {"01", "001", " ", "3 - Document Table Code is Blank"},
        {"01", "001", "doc", "4 - Document Table Code is Invalid"},
        {"01", "001", "PLB", "4 - Document Table Code is Invalid"},
        {"01", "001", " ORD", "4 - Document Table Code is Invalid"},
    };
    for (const HeaderRule& c : cases) {
        SCOPED_TRACE(c.result);
        TDocHeader h(gData->Corvale);
        h.zCO = c.co;
        h.zBranch = c.branch;
        h.zDocTable = c.table;
        std::string result;
        EXPECT_FALSE(h.GenerateSQL(result));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(h.zErrorCode + " - " + h.zErrorMessage, c.result);
        EXPECT_EQ(h.zReturnSQL, "");
    }
}

// A new header defaults to table DOC with zCheckDups "Y". Once CO and Branch pass, it reads
// DOCHEADER for duplicates and fails with code 99 when that read fails.
TEST_F(DocWritersText, DuplicateCheckWithoutADatabaseIsAReadError) {
    TDocHeader h(gData->Corvale);  // the store database is not connected
    h.zCO = "01";
    h.zBranch = "001";
    std::string result;
    EXPECT_FALSE(h.GenerateSQL(result));
    EXPECT_EQ(result.rfind("99 - SQL Error Reading DOCHEADER. - ", 0), 0u) << result;
    EXPECT_EQ(h.zReturnSQL, "");
    h.zCheckDups = "y";  // only "Y" checks
    EXPECT_TRUE(h.GenerateSQL(result)) << result;
}

// One detail case: the six fields to set and the expected message.
struct DetailRule {
    const char *table, *co, *branch, *txtp, *docno, *account, *result;
};

// Detail rules also stop at the first failure. A blank table code is checked before the company
// and reported as 3, the number the TxTp rule also uses. An invalid code is checked last, as 6,
// once every field is present. Each message carries the "[vtDocDetails]-" prefix.
TEST_F(DocWritersText, DetailStopsAtTheFirstFailingRule) {
    const DetailRule cases[] = {
        {"", "", "", "", "", "", "3 - [vtDocDetails]-Document Table Code is Blank"},
        {"ORD", "", "", "", "", "", "1 - [vtDocDetails]-Company Code is Blank"},
        {"ORD", "01", " ", "", "", "", "2 - [vtDocDetails]-Branch Code is Blank"},
        {"ORD", "01", "001", "", "", "", "3 - [vtDocDetails]-TxTp is Blank"},
        {"ORD", "01", "001", "DEBSOR", " ", "", "4 - [vtDocDetails]-Document Number is Blank"},
        {"ORD", "01", "001", "DEBSOR", "SO1", "", "5 - [vtDocDetails]-Account is Blank"},
        {"ord", "01", "001", "DEBSOR", "SO1", "WEB001", "6 - [vtDocDetails]-Document Table Code is Invalid"},
    };
    for (const DetailRule& c : cases) {
        SCOPED_TRACE(c.result);
        TDocDetails d;
        d.zDocTable = c.table;
        d.zCO = c.co;
        d.zBranch = c.branch;
        d.zTxTp = c.txtp;
        d.zDocNo = c.docno;
        d.zAccount = c.account;
        std::string result;
        EXPECT_FALSE(d.GenerateSQL(result));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(d.zReturnSQL, "");
    }
}


// ---- Executed on a fresh store database ----------------------------------------------

class DocWritersDb : public ErpTest {
protected:
    // Each test builds the databases anew, so counts and unfiltered reads see only that test's
    // rows.
    void SetUp() override {
        ErpTest::SetUp();
        buildDatabases(false);
    }
};

// Reads a first-row cell as a double; atof yields 0 for text that is not a number.
double number(const ResultSet& rs, const std::string& column) { return std::atof(cell(rs, 0, column).c_str()); }

// The five key fields every header case starts from; DocNo is replaced wherever rows must differ.
void headerKeys(TDocHeader& h) {
    h.zCO = "01";
    h.zBranch = "001";
    h.zTxTp = "DEBSOR";
    h.zDocNo = "SO1";
    h.zAccount = "WEB001";
}

// table names the table the row is read back from, which must be the one the case's zDocTable
// selects.
struct HeaderDbCase {
    const char* what;
    std::function<void(TDocHeader&)> fill;
    const char* table;
    std::vector<std::pair<const char*, std::string>> text;     // column, stored text
    std::vector<std::pair<const char*, double>> numbers;        // column, stored number
};

// Each case writes one header and reads it back by DocNo from its table. The cut case shows each
// limit applied before quoting: Details is 250 characters ending in the kept quote, Notes 250, WH
// 5, CCYSale 1, and DeliveryAddress1 40 keeping only one of its two quotes. SAPDocNo is cut to 20.
TEST_F(DocWritersDb, HeaderRowsAsStored) {
    const HeaderDbCase cases[] = {
        {"defaults", [](TDocHeader&) {}, "DOCHeader",
         {{"Version", "0.0.0.0"}, {"ExportDoc", "N"}, {"CCYSale", ""}, {"Name", ""}, {"DocNo", "SO1"}},
         {{"TotalIncl", 0}, {"AP", 0}, {"LoyaltyPnts", 0}}},
        {"numbers",
         [](TDocHeader& h) {
             h.zTotalIncl = 1234.5;
             h.zDocDiscount = -0.1;
             h.zTotalVAT = 1.77e-10;
             h.zAP = 7;
             h.zLoyaltyPnts = -3;
             h.zTermDays = 30;
         },
         "DOCHeader", {},
         // TotalVAT is DECIMAL(18,4): stored rounded to four decimals, as on SQL Server.
         {{"TotalIncl", 1234.5}, {"DocDiscount", -0.1}, {"TotalVAT", 0}, {"AP", 7}, {"LoyaltyPnts", -3},
          {"TermDays", 30}}},
        {"cuts with a quote at the cut",
         [](TDocHeader& h) {
             h.zDetails = std::string(249, 'd') + "'zz";
             h.zNotes = std::string(300, 'n');
             h.zWH = "ABCD'E";
             h.zCCYSale = "'Z";
             h.zDeliveryAddress1 = std::string(39, 'a') + "''";
             h.zSAPDocNo = std::string(25, 's');
             h.zName = std::string(300, 'x');  // not cut by the writer
         },
         "DOCHeader",
         {{"Details", std::string(249, 'd') + "'"},
          {"Notes", std::string(250, 'n')},
          {"WH", "ABCD'"},
          {"CCYSale", "'"},
          {"DeliveryAddress1", std::string(39, 'a') + "'"},
          {"SAPDocNo", std::string(20, 's')},
          {"Name", std::string(300, 'x')}},
         {}},
        {"sales order", [](TDocHeader& h) { h.zDocTable = "ORD"; }, "ORDHeader", {{"TxTp", "DEBSOR"}}, {}},
        {"temporary", [](TDocHeader& h) { h.zDocTable = "TMP"; }, "TempHeader", {{"TxTp", "DEBSOR"}}, {}},
        {"parked sale", [](TDocHeader& h) { h.zDocTable = "PRK"; }, "POSParkHeader", {{"TxTp", "DEBSOR"}}, {}},
    };
    int n = 0;
    for (const HeaderDbCase& c : cases) {
        SCOPED_TRACE(c.what);
        TDocHeader h(gData->Corvale);
        headerKeys(h);
        // DOC headers are checked for duplicates, so every case needs its own number (SO1 to SO6),
        // or the second DOC case would fail with code 98.
        h.zDocNo = "SO" + std::to_string(++n);
        c.fill(h);
        std::string result;
        ASSERT_TRUE(h.GenerateSQL(result)) << result;
        ASSERT_TRUE(executeAsBatch(h.zReturnSQL)) << gErrorMsg;
        const ResultSet rs = storeRows(std::string("SELECT * FROM ") + c.table + " WHERE [DocNo] = '" + h.zDocNo + "'");
        ASSERT_EQ(rs.rows.size(), 1u);
        for (const auto& [column, text] : c.text) EXPECT_EQ(cell(rs, 0, column), text) << column;
        for (const auto& [column, value] : c.numbers) EXPECT_DOUBLE_EQ(number(rs, column), value) << column;
    }
}

// Awkward text in every header column, for each table code that has a header; PLB is left out
// because the header writer rejects it. Each table gets one row, so the read-back needs no filter.
TEST_F(DocWritersDb, HeaderAwkwardTextInEveryTextColumnOfEveryTable) {
    for (const char* code : {"DOC", "ORD", "TMP", "PRK"}) {
        SCOPED_TRACE(code);
        TDocHeader h(gData->Corvale);
        test::fillAwkwardText<TDocHeaderFields>(h, TDocHeader::Columns());
        h.zDocTable = code;
        std::string result;
        ASSERT_TRUE(h.GenerateSQL(result)) << result;
        ASSERT_TRUE(executeAsBatch(h.zReturnSQL)) << gErrorMsg;
        test::expectAwkwardText(storeRows("SELECT * FROM " + TDocHeader::HeaderTable(code)), 0, TDocHeader::Columns());
    }
}

// generate executes the statement only when GenerateSQL accepted it, so the counts below count
// accepted headers. That is two DOC headers (the first "Y" and the "N") and two ORD headers.
TEST_F(DocWritersDb, PostedDocumentNumbersAreCheckedForDuplicates) {
    auto generate = [](const char* table, const char* checkDups, std::string& result) {
        TDocHeader h(gData->Corvale);
        headerKeys(h);
        h.zDocTable = table;
        h.zCheckDups = checkDups;
        const bool ok = h.GenerateSQL(result);
        if (ok) {
            EXPECT_TRUE(executeAsBatch(h.zReturnSQL)) << gErrorMsg;
        }
        return ok;
    };
    std::string result;
    ASSERT_TRUE(generate("DOC", "Y", result)) << result;
    EXPECT_FALSE(generate("DOC", "Y", result));
    // The message names the number and the type, with two spaces before the bracket.
    EXPECT_EQ(result, "98 - Duplicate Document Found. Doc.No : SO1  [DEBSOR]");
    EXPECT_TRUE(generate("DOC", "N", result)) << result;   // the check is the caller's choice
    EXPECT_TRUE(generate("ORD", "Y", result)) << result;   // orders are never checked
    EXPECT_TRUE(generate("ORD", "Y", result)) << result;
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM DOCHeader"), "2");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM ORDHeader"), "2");
    // The same number under another type or branch is no duplicate.
    TDocHeader other(gData->Corvale);
    headerKeys(other);
    other.zTxTp = "DEBPMX";
    // DEBPMX differs only in type from the stored SO1 rows, so the duplicate check finds no match.
    EXPECT_TRUE(other.GenerateSQL(result)) << result;
    // A read error is reported as such, with no statement.
    store("DROP TABLE DOCHeader;");
    EXPECT_FALSE(other.GenerateSQL(result));
    EXPECT_EQ(result.rfind("99 - SQL Error Reading DOCHEADER. - ", 0), 0u) << result;
    // After the fixed prefix, the result carries the database's own error text, which names the
    // dropped table.
    EXPECT_NE(result.find("DOCHeader"), std::string::npos) << result;
    EXPECT_EQ(other.zReturnSQL, "");
}

TEST_F(DocWritersDb, DetailRowsAsStored) {
    struct Case {
        const char* what;
        std::function<void(TDocDetails&)> fill;
        const char* table;
        std::vector<std::pair<const char*, std::string>> text;
        std::vector<std::pair<const char*, double>> numbers;
    };
    const Case cases[] = {
        {"defaults", [](TDocDetails&) {}, "DOCDetails",
         {{"DispatchItem", "N"}, {"Description1", ""}, {"StockCode", ""}}, {{"Quantity", 0}, {"LineNo", 0}}},
        {"numbers",
         [](TDocDetails& d) {
             d.zLineNo = 3;
             d.zQuantity = 2.5;
             d.zPriceIncl = 11.5;
             d.zLineDiscount = -0.1;
             d.zCCYRate = 18.4275;
             d.zPOReqNo = -4;
         },
         "DOCDetails", {},
         {{"LineNo", 3}, {"Quantity", 2.5}, {"PriceIncl", 11.5}, {"LineDiscount", -0.1}, {"CCYRate", 18.4275},
          {"POReqNo", -4}}},
        {"cuts with a quote at the cut",
         [](TDocDetails& d) {
             d.zDescription1 = std::string(49, 'x') + "'bc";
             d.zStockCode = std::string(30, 'S');
             d.zVATCode = "Z'";
             d.zDiscountType = "'P";
             d.zLineNotes = std::string(400, 'l');  // not cut
         },
         "DOCDetails",
         {{"Description1", std::string(49, 'x') + "'"},
          {"StockCode", std::string(25, 'S')},
          {"VATCode", "Z'"},
          {"DiscountType", "'"},
          {"LineNotes", std::string(400, 'l')}},
         {}},
        {"order line", [](TDocDetails& d) { d.zDocTable = "ORD"; }, "ORDDetails", {{"TxTp", "DEBSOR"}}, {}},
        {"temporary", [](TDocDetails& d) { d.zDocTable = "TMP"; }, "TempDetails", {{"TxTp", "DEBSOR"}}, {}},
        {"parked", [](TDocDetails& d) { d.zDocTable = "PRK"; }, "POSParkDetails", {{"TxTp", "DEBSOR"}}, {}},
        {"loyalty", [](TDocDetails& d) { d.zDocTable = "PLB"; }, "POSLBDetail", {{"TxTp", "DEBSOR"}}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDocDetails d;
        d.zCO = "01";
        d.zBranch = "001";
        d.zTxTp = "DEBSOR";
        d.zDocNo = "SO" + std::to_string(++n);
        d.zAccount = "WEB001";
        c.fill(d);
        std::string result;
        ASSERT_TRUE(d.GenerateSQL(result)) << result;
        ASSERT_TRUE(executeAsBatch(d.zReturnSQL)) << gErrorMsg;
        const ResultSet rs = storeRows(std::string("SELECT * FROM ") + c.table + " WHERE [DocNo] = '" + d.zDocNo + "'");
        ASSERT_EQ(rs.rows.size(), 1u);
        for (const auto& [column, text] : c.text) EXPECT_EQ(cell(rs, 0, column), text) << column;
        for (const auto& [column, value] : c.numbers) EXPECT_DOUBLE_EQ(number(rs, column), value) << column;
    }
}

// Awkward text in every line column for all five codes, PLB included, since the detail writer
// accepts it.
TEST_F(DocWritersDb, DetailAwkwardTextInEveryTextColumnOfEveryTable) {
    for (const char* code : {"DOC", "ORD", "TMP", "PRK", "PLB"}) {
        SCOPED_TRACE(code);
        TDocDetails d;
        test::fillAwkwardText<TDocDetailsFields>(d, TDocDetails::Columns());
        d.zDocTable = code;
        std::string result;
        ASSERT_TRUE(d.GenerateSQL(result)) << result;
        ASSERT_TRUE(executeAsBatch(d.zReturnSQL)) << gErrorMsg;
        test::expectAwkwardText(storeRows("SELECT * FROM " + TDocDetails::DetailTable(code)), 0, TDocDetails::Columns());
    }
}

TEST_F(DocWritersDb, HeaderAndLinesGoIntoOneBatch) {
    TDocHeader h(gData->Corvale);
    headerKeys(h);
    h.zDocTable = "ORD";
    std::string result;
    ASSERT_TRUE(h.GenerateSQL(result));
    sfg_AddSQL(h.zReturnSQL, "NEW");
    TDocDetails d;
    for (int line = 1; line <= 3; ++line) {
        // Prepare resets the reused object between lines and puts zDocTable back to "DOC", so ORD
        // and the keys must be set again on every pass.
        d.Prepare();
        d.zDocTable = "ORD";
        d.zCO = "01";
        d.zBranch = "001";
        d.zTxTp = "DEBSOR";
        d.zDocNo = "SO1";
        d.zAccount = "WEB001";
        d.zLineNo = line;
        ASSERT_TRUE(d.GenerateSQL(result));
        sfg_AddSQL(d.zReturnSQL);
    }
    ASSERT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM ORDHeader"), "1");
    EXPECT_EQ(storeValue("SELECT group_concat([LineNo]) FROM ORDDetails"), "1,2,3");
}

}  // namespace
}  // namespace tobrix
