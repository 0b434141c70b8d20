// Debtor payments posted on a fresh store database with the demo data: the
// journals, the debtor rows, the allocations, the triggers and the balances,
// and a failure injected at each batch of a payment followed by a retry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ErpFixture.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysDEBBalance_ReCalc.h"
#include "erp/posting/SysDEBPayments.h"
#include "erp/posting/TDocHeader.h"

namespace tobrix {
namespace {

using test::ErpTest;

class DebtorPaymentTest : public ErpTest {
protected:
    void SetUp() override {
        ErpTest::SetUp();
        buildDatabases(true);
        ASSERT_TRUE(loginDemo()) << gErrorMsg;
        today = sfg_Date(0);
    }

    // The payment header of a paid shop order, filled as the order import
    // fills it; not generated yet.
    std::unique_ptr<TDocHeader> header(const std::string& docNo, double paid, const std::string& orderId = "1001") {
        auto h = std::make_unique<TDocHeader>(gData->Corvale);
        h->Prepare();
        h->zCO = gCO;
        h->zBranch = gDebBranch;
        h->zTxTp = "DEBPMX";
        h->zTillNo = gDefTillNo;
        h->zDocNo = docNo;
        h->zAccount = "WEB001";
        h->zTranDate = today;
        h->zTranTime = sfg_Time();
        h->zName = "Jane O'Neil";
        h->zReference = orderId;
        h->zVATIndicator = "N";
        h->zTotalExcl = h->zTotalIncl = h->zTransfers = h->zTendered = h->zFinalTotal = h->zManTotal = paid;
        h->zBaseType = "BANK";
        h->zBaseRef = sfcor_GetParam("CO", 69);
        h->zAP = gAP;
        h->zPaymentDate = today;
        h->zDetails = "ECOMMERECE PAYMENT";
        h->zNotes = "Payment Method: card";
        h->zDTODate = today;
        h->zDTOTime = sfg_Time();
        h->zDTOUser = gUserCode;
        h->zDTOMacID = gPCName;
        h->zUnAllocated = "Y";
        h->zStatus = "A";
        h->zDrCr = "C";
        h->zVersion = gVersion;
        h->zSourceBranch = gBranch;
        return h;
    }

    // What the order import does for a paid order: skip it when its payment
    // exists, otherwise draw a number and post header and postings together.
    bool payOrder(const std::string& orderId, double paid) {
        const bool exists = sld_CheckDuplicates(
            "SELECT [RecID] FROM DocHeader WITH (NOLOCK) WHERE [CO] = " + quote(gCO) + "   AND [Branch] = " +
                quote(gDebBranch) + "   AND [Account] = " + quote("WEB001") + "   AND [TxTp] = " + quote("DEBPMX") +
                "   AND [Reference] = " + quote(orderId),
            "DocHeader");
        if (gErrorCode == 1) return false;
        if (exists) return true;
        const std::string docNo = sld_GenerateDocNo(gCO, gBranch, "DEB", "DEBPMT");
        if (docNo == "0") return false;
        return spm_PostNewPayment(*header("PMT" + docNo, paid, orderId));
    }

    // A payment document already in DOCHeader, with allocation lines.
    struct Line {
        const char* baseType;
        const char* baseRef;
        double amount;
        double discount;
    };
    void writeDocument(const std::string& docNo, double paid, const std::vector<Line>& lines, double discount = 0) {
        auto h = header(docNo, paid);
        h->zDocDiscount = discount;
        h->zDetailLines = static_cast<int>(lines.size());
        std::string result;
        ASSERT_TRUE(h->GenerateSQL(result)) << result;
        sfg_AddSQL(h->zReturnSQL, "NEW");
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            const std::string n = std::to_string(i + 1);
            sfg_AddSQL("INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, [LineNo], BaseType, BaseRef, LineTotalIncl, "
                       "LineDiscount, Description2, Text1, DrCr) VALUES ('01', '001', 'DEBPMX', " +
                       quote(docNo) + ", " + n + ", " + quote(l.baseType) + ", " + quote(l.baseRef) + ", " +
                       sfg_FloatToStr(l.amount) + ", " + sfg_FloatToStr(l.discount) + ", 'Line " + n +
                       "', '2025/01/31', 'C')");
        }
        ASSERT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
    }
    // An open invoice of WEB001 in the period before the current one.
    void invoice(const std::string& docNo, double amount) {
        store("INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, AP, DocType, DocNo, TxTp, Amount, DrCr, Balance) "
              "VALUES ('01', '001', 'D', 'WEB001', " + std::to_string(gAP - 1) + ", 'I', '" + docNo +
              "', 'DEBINV', " + sfg_FloatToStr(amount) + ", 'D', " + sfg_FloatToStr(amount) + ");");
    }

    int count(const std::string& sql) { return std::stoi(storeValue("SELECT COUNT(*) FROM " + sql)); }
    // The documents besides the demo data's till receipt.
    int documents() { return count("DOCHeader WHERE NOT (TxTp = 'POSCSH' AND DocNo = 'CS000001')"); }
    double number(const std::string& sql) {
        const std::string v = storeValue(sql);
        return v.empty() ? 0 : std::stod(v);
    }
    std::string receipt(const std::string& column, const std::string& docNo) {
        return storeValue("SELECT " + column + " FROM DEBTxan WHERE TxTp = 'DEBPMX' AND DocNo = '" + docNo + "'");
    }
    // Every journal balances to the cent and has lines on both sides.
    void expectBalancedJournals() {
        EXPECT_EQ(count("(SELECT GLTrace FROM GLGAccTxans GROUP BY GLTrace "
                        "HAVING ROUND(SUM(Debit), 2) <> ROUND(SUM(Credit), 2) OR SUM(Debit) = 0)"),
                  0);
    }
    // The journal lines of a trace number as "account side amount", by account.
    std::vector<std::string> journal(int trace) {
        std::vector<std::string> out;
        TQuery& q = gData->vQuery5;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT GLAccNo, DrCr, Debit, Credit, Amount, TxTp FROM GLGAccTxans WHERE GLTrace = " +
                  std::to_string(trace) + " ORDER BY GLAccNo, DrCr");
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const double amount = q.FieldByName("Amount").AsFloat();
            const bool debit = q.FieldByName("DrCr").AsString() == "D";
            EXPECT_DOUBLE_EQ(q.FieldByName(debit ? "Debit" : "Credit").AsFloat(), amount);
            EXPECT_DOUBLE_EQ(q.FieldByName(debit ? "Credit" : "Debit").AsFloat(), 0);
            out.push_back(q.FieldByName("TxTp").AsString() + " " + q.FieldByName("GLAccNo").AsString() + " " +
                          q.FieldByName("DrCr").AsString() + " " + sfg_FloatToStr(amount));
        }
        q.Close();
        return out;
    }
    void clearPostings() {
        store("DELETE FROM DOCHeader; DELETE FROM DOCDetails; DELETE FROM DEBTxan; DELETE FROM DebTxanDetail; "
              "DELETE FROM GLGAccTxans; DELETE FROM SvrTrig; DELETE FROM DEBBalance; "
              "UPDATE SYSNUMBERS SET NUMBER = 0;");
    }

    std::string today;
};

// The demo posts a shop payment end to end: header, journal, receipt,
// branch trigger and balance, in one batch and one balance batch.
TEST_F(DebtorPaymentTest, ShopPaymentPostsEndToEndOnTheDemo) {
    ASSERT_TRUE(payOrder("1001", 250.5)) << gErrorMsg;
    EXPECT_EQ(gErrorCode, 0);
    EXPECT_TRUE(gSQL.Empty());
    const std::string docNo = "PMT1";
    EXPECT_EQ(count("DOCHeader WHERE TxTp = 'DEBPMX' AND DocNo = 'PMT1' AND Reference = '1001'"), 1);
    EXPECT_EQ(spm_BankName, "First Bank");
    EXPECT_EQ(spm_GLTrace, 1);

    EXPECT_EQ(journal(1), (std::vector<std::string>{"DEBPMX 1000 C 250.5", "DEBPMX 8400 D 250.5"}));
    expectBalancedJournals();

    EXPECT_EQ(count("DEBTxan"), 1);
    EXPECT_EQ(receipt("DebtorType || DocType || DrCr || VATCode || PaymentStatus", docNo), "DRCZY");
    EXPECT_EQ(number("SELECT Amount FROM DEBTxan"), 250.5);
    EXPECT_EQ(number("SELECT Balance FROM DEBTxan"), 250.5);  // unallocated: all of it is open
    EXPECT_EQ(number("SELECT PaidAmount FROM DEBTxan"), 250.5);
    EXPECT_EQ(receipt("GLAccNo || ' ' || PaymentBank || ' ' || Gltrace || ' ' || AP", docNo),
              "8400 FNB 1 " + std::to_string(gAP));
    EXPECT_EQ(receipt("Details || '|' || Reference || '|' || SourceBranch || '|' || DTOUser", docNo),
              "ECOMMERECE PAYMENT|1001|001|SYSTEM");

    // Branch type "S": one trigger for the branch, no balance trigger.
    EXPECT_EQ(storeValue("SELECT Branch || ' ' || TxTp || ' ' || DocNo || ' ' || Account || ' ' || Status "
                         "FROM SvrTrig"),
              "001 DEBPMX PMT1 WEB001 0");
    EXPECT_EQ(count("SvrTrig"), 1);

    EXPECT_EQ(count("DEBBalance"), 1);
    EXPECT_EQ(number("SELECT DCurr FROM DEBBalance WHERE AP = " + std::to_string(gAP)), -250.5);
    EXPECT_EQ(number("SELECT BCurr FROM DEBBalance WHERE AP = " + std::to_string(gAP)), -250.5);

    // The same order again: its payment exists, nothing more is posted.
    ASSERT_TRUE(payOrder("1001", 250.5)) << gErrorMsg;
    EXPECT_EQ(documents(), 1);
    EXPECT_EQ(count("DEBTxan"), 1);
    EXPECT_EQ(count("GLGAccTxans"), 2);
}

// Without a bank line the journal balances only when the linked accounts
// balance by themselves; a refused journal leaves nothing, header included.
TEST_F(DebtorPaymentTest, PaymentWithoutBankLine) {
    struct Case {
        const char* name;
        const char* baseType;
        const char* baseRef;
        const char* paymentBank;
    };
    for (const Case& c : {Case{"BaseType not BANK", "CASH", "FNB", ""}, Case{"no bank row", "BANK", "NOBANK", "NOBANK"}}) {
        SCOPED_TRACE(c.name);
        clearPostings();
        store("DELETE FROM GLGTxTpLinks WHERE TxTp = 'DEBPMX' AND DrCr = 'D';");
        auto h = header("PMTX", 40);
        h->zBaseType = c.baseType;
        h->zBaseRef = c.baseRef;
        EXPECT_FALSE(spm_PostNewPayment(*h));
        EXPECT_EQ(gErrorCode, 1);
        EXPECT_EQ(gErrorMsg.rfind("[spm_PostGL] Error Posting GL payment transaction record: 999 - ", 0), 0u)
            << gErrorMsg;
        EXPECT_TRUE(gSQL.Empty());
        EXPECT_EQ(count("DOCHeader") + count("DEBTxan") + count("GLGAccTxans") + count("SvrTrig"), 0);

        // Linked accounts that balance by themselves: cash control debited.
        store("INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01', 'DEBPMX', 8400, 'E', 'D');");
        h = header("PMTX", 40);
        h->zBaseType = c.baseType;
        h->zBaseRef = c.baseRef;
        ASSERT_TRUE(spm_PostNewPayment(*h)) << gErrorMsg;
        EXPECT_EQ(spm_BankGLAccNo, 0);
        EXPECT_EQ(journal(spm_GLTrace), (std::vector<std::string>{"DEBPMX 1000 C 40", "DEBPMX 8400 D 40"}));
        EXPECT_EQ(receipt("GLAccNo || '|' || PaymentBank", "PMTX"), std::string("0|") + c.paymentBank);
        expectBalancedJournals();
    }
}

// No journal at a branch whose category is neither "H" nor "T", or when
// company parameter 20 is not "Y": the receipt then has trace number 0.
TEST_F(DebtorPaymentTest, NoJournalOutsideTradingBranchesOrWhenSwitchedOff) {
    struct Case {
        const char* name;
        const char* category;
        const char* postToLedger;
    };
    for (const Case& c : {Case{"category S", "S", "Y"}, Case{"category X", "X", "Y"}, Case{"parameter 20 N", "T", "N"}}) {
        SCOPED_TRACE(c.name);
        clearPostings();
        store(std::string("UPDATE SysBranch SET BranchCategory = '") + c.category + "' WHERE Branch = '001';" +
              "UPDATE SYSParameter SET ParamValue = '" + c.postToLedger + "' WHERE ParamNo = 20 AND ModCode = '';");
        ASSERT_TRUE(loginDemo()) << gErrorMsg;
        ASSERT_TRUE(payOrder("2002", 75)) << gErrorMsg;
        EXPECT_EQ(count("GLGAccTxans"), 0);
        EXPECT_EQ(number("SELECT NUMBER FROM SYSNUMBERS WHERE TXTP = 'GLGTRC'"), 0);  // no trace number drawn
        EXPECT_EQ(count("DEBTxan"), 1);
        EXPECT_EQ(number("SELECT Gltrace FROM DEBTxan"), 0);
        EXPECT_EQ(count("SvrTrig"), 1);
    }
}

// Allocations of an open-item debtor: "UA/" lines and lines of 0 are
// skipped; the receipt's open balance is what the lines leave unallocated;
// a debtor of another account type gets no allocations.
TEST_F(DebtorPaymentTest, AllocationsAgainstOpenItems) {
    struct Case {
        const char* name;
        const char* accountType;
        std::vector<Line> lines;
        int allocationRows;
        double inv1Balance, inv2Balance, receiptBalance;
    };
    const std::vector<Case> cases = {
        {"part allocated, a UA/ line and a zero line",
         "OI",
         {{"DEBINV", "IN0001", 60, 0}, {"DEBPMX", "UA/PMT1", 40, 0}, {"DEBINV", "IN0002", 0, 5}},
         2,
         40,
         80,
         40},
        {"fully allocated", "OI", {{"DEBINV", "IN0001", 100, 0}}, 2, 0, 80, 0},
        {"two invoices", "OI", {{"DEBINV", "IN0001", 30, 0}, {"DEBINV", "IN0002", 70, 0}}, 4, 70, 10, 0},
        {"account type other than OI", "BF", {{"DEBINV", "IN0001", 60, 0}}, 0, 100, 80, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearPostings();
        store(std::string("UPDATE DEBMaster SET AccountType = '") + c.accountType + "' WHERE Account = 'WEB001';");
        invoice("IN0001", 100);
        invoice("IN0002", 80);
        writeDocument("PMT9", 100, c.lines);
        spm_TxTp = "DEBPMX";
        spm_DocNo = "PMT9";
        ASSERT_TRUE(spm_WriteServerPayment()) << gErrorMsg;
        EXPECT_EQ(spm_AccType, c.accountType);
        EXPECT_EQ(count("DebTxanDetail"), c.allocationRows);
        EXPECT_EQ(number("SELECT Balance FROM DEBTxan WHERE DocNo = 'IN0001'"), c.inv1Balance);
        EXPECT_EQ(number("SELECT PaidAmount FROM DEBTxan WHERE DocNo = 'IN0001'"), 100 - c.inv1Balance);
        EXPECT_EQ(number("SELECT Balance FROM DEBTxan WHERE DocNo = 'IN0002'"), c.inv2Balance);
        EXPECT_EQ(number(std::string("SELECT Balance FROM DEBTxan WHERE DocNo = 'PMT9'")), c.receiptBalance);
        EXPECT_EQ(count("DebTxanDetail WHERE DocNo LIKE 'UA/%' OR SourceDocNo LIKE 'UA/%' OR Amount = 0"), 0);
        expectBalancedJournals();
    }
    // The allocation rows of the last open-item case: the payment's view and
    // the invoice's view of the same allocation.
    clearPostings();
    store("UPDATE DEBMaster SET AccountType = 'OI';");
    invoice("IN0001", 100);
    writeDocument("PMT9", 100, {{"DEBINV", "IN0001", 60, 1.5}});
    spm_TxTp = "DEBPMX";
    spm_DocNo = "PMT9";
    ASSERT_TRUE(spm_WriteServerPayment()) << gErrorMsg;
    EXPECT_EQ(storeValue("SELECT group_concat(SourceTxTp || ' ' || SourceDocNo || ' ' || TxTp || ' ' || DocNo || ' ' || "
                         "DrCr || ' ' || Amount || ' ' || Discount || ' ' || Details || ' ' || DocDate, '|') FROM "
                         "(SELECT * FROM DebTxanDetail ORDER BY RecID)"),
              "DEBPMX PMT9 DEBINV IN0001 C 60.0000 1.5000 Line 1 2025/01/31|DEBINV IN0001 DEBPMX PMT9 D 60.0000 "
              "1.5000 Line 1 2025/01/31");
}

// A settlement discount: its own journal ("DEBDIS", 115 at 15 % splits into
// 100 and 15) and its own debtor row; with ledger parameter 7 set the
// exclusive part goes to that account as the contra line.
TEST_F(DebtorPaymentTest, SettlementDiscount) {
    struct Case {
        const char* name;
        const char* contraParam;
        const char* links;  // the DEBDIS links
        std::vector<std::string> discountJournal;
    };
    const std::vector<Case> cases = {
        {"no contra account",
         "0",
         "('01', 'DEBDIS', 1000, 'I', 'C'), ('01', 'DEBDIS', 5300, 'E', 'D'), ('01', 'DEBDIS', 9500, 'T', 'D')",
         {"DEBDIS 1000 C 115", "DEBDIS 5300 D 100", "DEBDIS 9500 D 15"}},
        {"contra account 5300",
         "5300",
         "('01', 'DEBDIS', 1000, 'I', 'C'), ('01', 'DEBDIS', 9500, 'T', 'D')",
         {"DEBDIS 1000 C 115", "DEBDIS 5300 D 100", "DEBDIS 9500 D 15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearPostings();
        store(std::string("DELETE FROM GLGTxTpLinks WHERE TxTp = 'DEBDIS'; INSERT INTO GLGTxTpLinks (CO, TxTp, "
                          "GLAccNo, AmountType, DrCr) VALUES ") +
              c.links + "; UPDATE SYSParameter SET ParamValue = '" + c.contraParam +
              "' WHERE ModCode = 'GLG' AND ParamNo = 7;");
        ASSERT_TRUE(loginDemo()) << gErrorMsg;
        writeDocument("PMT5", 885, {}, 115);
        spm_TxTp = "DEBPMX";
        spm_DocNo = "PMT5";
        ASSERT_TRUE(spm_WriteServerPayment()) << gErrorMsg;
        EXPECT_EQ(journal(spm_GLTrace), (std::vector<std::string>{"DEBPMX 1000 C 885", "DEBPMX 8400 D 885"}));
        EXPECT_EQ(journal(spm_GLDISTrace), c.discountJournal);
        expectBalancedJournals();
        EXPECT_EQ(storeValue("SELECT TxTp || '|' || Details || '|' || Amount || '|' || Balance || '|' || PaidAmount || "
                             "'|' || Gltrace || '|' || DrCr FROM DEBTxan WHERE TxTp = 'DEBDIS'"),
                  "DEBDIS|DISCOUNT ON : PMT5|115.0000|0.0000|0.0000|" + std::to_string(spm_GLDISTrace) + "|C");
        EXPECT_EQ(number("SELECT Discount FROM DEBTxan WHERE TxTp = 'DEBPMX'"), 115);
        // Credits of 1000 age as one current credit; the open balances are
        // the receipt's 885.
        EXPECT_EQ(number("SELECT DCurr FROM DEBBalance"), -1000);
        EXPECT_EQ(number("SELECT BCurr FROM DEBBalance"), -885);
    }
    // A discount needs the tax rate as a number.
    clearPostings();
    store("UPDATE SYSParameter SET ParamValue = '15%' WHERE ModCode = '' AND Branch = '' AND ParamNo = 1;");
    ASSERT_TRUE(loginDemo()) << gErrorMsg;
    writeDocument("PMT6", 885, {}, 115);
    spm_TxTp = "DEBPMX";
    spm_DocNo = "PMT6";
    EXPECT_FALSE(spm_WriteServerPayment());
    EXPECT_EQ(gErrorMsg, "[spm_PostGL] The standard tax rate (company parameter 1) is not a number: \"15%\"");
    EXPECT_EQ(count("DEBTxan") + count("GLGAccTxans"), 0);
}

// A failure at each batch of a payment at a head-office branch (the
// posting, the balance, the balance trigger), each followed by a retry as
// the order import makes it, ends with one posted payment whose journal
// balances. The trace counter's own transaction is tried the same way.
TEST_F(DebtorPaymentTest, FailureAtEachBatchThenRetryPostsOnce) {
    store("UPDATE SysBranch SET BranchType = 'H', BranchCategory = 'H' WHERE Branch = '001';"
          "INSERT INTO SysBranch (CO, Branch, BRName, BranchType, TradingBranch, BranchCategory) VALUES "
          "('01', '002', 'Mall', 'S', 'Y', 'T'), ('01', '003', 'Depot', 'S', 'Y', 'S'), "
          "('01', '004', 'Office', 'S', 'N', 'T');");
    ASSERT_TRUE(loginDemo()) << gErrorMsg;

    // A clean run: which batches a payment has.
    std::vector<std::string> batches;
    db_SetBatchFault([&](int, const std::string& text) {
        batches.push_back(text);
        return false;
    });
    ASSERT_TRUE(payOrder("3003", 120)) << gErrorMsg;
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_NE(batches[0].find("INSERT INTO DOCHeader"), std::string::npos);
    EXPECT_NE(batches[0].find("INSERT INTO GLGAccTxans"), std::string::npos);
    EXPECT_NE(batches[0].find("INSERT INTO DEBTxan"), std::string::npos);
    EXPECT_NE(batches[0].find("INSERT INTO SvrTrig"), std::string::npos);
    EXPECT_NE(batches[1].find("DEBBalance"), std::string::npos);
    EXPECT_NE(batches[2].find("'DEBBAL'"), std::string::npos);
    // At a head office: the triggers go to every trading branch but head offices.
    const std::string ap = std::to_string(gAP);
    EXPECT_EQ(storeValue("SELECT group_concat(Branch || ' ' || TxTp || ' ' || DocNo, '|') FROM "
                         "(SELECT * FROM SvrTrig ORDER BY RecID)"),
              "002 DEBPMX PMT1|003 DEBPMX PMT1|002 DEBBAL " + ap + "|003 DEBBAL " + ap);

    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE("batch " + std::to_string(failing));
        clearPostings();
        syss_Reset();
        db_SetBatchFault([failing](int n, const std::string&) { return n == failing; });
        const bool first = payOrder("3003", 120);
        EXPECT_EQ(first, failing != 1) << gErrorMsg;  // after the posting batch the payment stands
        if (failing == 1) {
            EXPECT_NE(gErrorMsg.find(kInjectedBatchFailure), std::string::npos) << gErrorMsg;
            EXPECT_EQ(count("DOCHeader") + count("DEBTxan") + count("GLGAccTxans") + count("SvrTrig"), 0);
        } else {
            ASSERT_FALSE(syss_MemoLines().empty());
            EXPECT_NE(syss_MemoLines().back().find("[spm_WriteServerPayment] The balance"), std::string::npos)
                << syss_MemoLines().back();
        }
        db_SetBatchFault(nullptr);
        ASSERT_TRUE(payOrder("3003", 120)) << gErrorMsg;

        EXPECT_EQ(count("DOCHeader WHERE TxTp = 'DEBPMX' AND Reference = '3003'"), 1);
        EXPECT_EQ(count("DEBTxan WHERE TxTp = 'DEBPMX'"), 1);
        EXPECT_EQ(count("GLGAccTxans"), 2);
        EXPECT_EQ(journal(static_cast<int>(number("SELECT Gltrace FROM DEBTxan"))),
                  (std::vector<std::string>{"DEBPMX 1000 C 120", "DEBPMX 8400 D 120"}));
        expectBalancedJournals();
        EXPECT_EQ(count("SvrTrig WHERE TxTp = 'DEBPMX'"), 2);
        EXPECT_EQ(count("DEBBalance"), failing == 2 ? 0 : 1);
        EXPECT_EQ(count("SvrTrig WHERE TxTp = 'DEBBAL'"), failing == 1 ? 2 : 0);

        // Posting the document again only brings its balances up to date.
        spm_TxTp = "DEBPMX";
        spm_DocNo = storeValue("SELECT DocNo FROM DOCHeader");
        ASSERT_TRUE(spm_WriteServerPayment()) << gErrorMsg;
        EXPECT_EQ(count("DEBTxan") + count("GLGAccTxans"), 3);
        EXPECT_EQ(count("DEBBalance"), 1);
        EXPECT_EQ(number("SELECT DCurr FROM DEBBalance"), -120);
    }

    // The trace counter cannot be drawn: nothing is posted, the retry posts.
    clearPostings();
    store("UPDATE SYSNUMBERS SET TXTP = 'GLGOFF' WHERE TXTP = 'GLGTRC';");
    EXPECT_FALSE(payOrder("3003", 120));
    EXPECT_NE(gErrorMsg.find("NO Trace Numbering Record Found for Company : 01"), std::string::npos) << gErrorMsg;
    EXPECT_EQ(count("DOCHeader") + count("DEBTxan") + count("GLGAccTxans") + count("SvrTrig"), 0);
    store("UPDATE SYSNUMBERS SET TXTP = 'GLGTRC' WHERE TXTP = 'GLGOFF';");
    ASSERT_TRUE(payOrder("3003", 120)) << gErrorMsg;
    EXPECT_EQ(count("DOCHeader"), 1);
    EXPECT_EQ(count("DEBTxan"), 1);
    expectBalancedJournals();
}

// Missing rows and read errors fail the payment and commit nothing.
TEST_F(DebtorPaymentTest, FailuresCommitNothing) {
    spm_TxTp = "DEBPMX";
    spm_DocNo = "NOPE";
    EXPECT_FALSE(spm_WriteServerPayment());
    EXPECT_EQ(gErrorMsg, "[spm_ReadPayment] Payment record not found");
    EXPECT_EQ(gErrorCode, 1);

    auto h = header("PMT7", 10);
    h->zAccount = "NOBODY";
    EXPECT_FALSE(spm_PostNewPayment(*h));
    EXPECT_EQ(gErrorMsg, "[spm_Read_DebMaster] Debtor NOT FOUND : NOBODY");

    // A payment number that exists already.
    writeDocument("PMT8", 10, {});
    EXPECT_FALSE(spm_PostNewPayment(*header("PMT8", 10)));
    EXPECT_EQ(gErrorMsg, "[spm_PostNewPayment] Error writing the payment header: 98 - Duplicate Document Found. "
                         "Doc.No : PMT8  [DEBPMX]");

    // The bank cannot be read: that is no "payment without a bank".
    store("ALTER TABLE GLGBankMaster RENAME TO GLGBankMasterGone;");
    EXPECT_FALSE(spm_PostNewPayment(*header("PMT9", 10)));
    EXPECT_EQ(gErrorMsg.rfind("[spm_ReadPayment] Error fetching bank record: SQL Error on Table: GLGBankMaster :-", 0),
              0u)
        << gErrorMsg;
    store("ALTER TABLE GLGBankMasterGone RENAME TO GLGBankMaster;");

    store("ALTER TABLE DOCPayments RENAME TO DOCPaymentsGone;");
    spm_DocNo = "PMT8";
    EXPECT_FALSE(spm_WriteServerPayment());
    EXPECT_EQ(gErrorMsg.rfind("[spm_ReadPayment] Error fetching payment type records: ", 0), 0u) << gErrorMsg;
    store("ALTER TABLE DOCPaymentsGone RENAME TO DOCPayments;");

    EXPECT_EQ(documents(), 1);  // only the document written above
    EXPECT_EQ(count("DEBTxan") + count("GLGAccTxans") + count("SvrTrig") + count("DEBBalance"), 0);
    EXPECT_EQ(number("SELECT NUMBER FROM SYSNUMBERS WHERE TXTP = 'GLGTRC'"), 0);

    // The document posts once, however often it is asked for.
    ASSERT_TRUE(spm_WriteServerPayment()) << gErrorMsg;
    ASSERT_TRUE(spm_WriteServerPayment()) << gErrorMsg;
    EXPECT_EQ(count("DEBTxan"), 1);
    EXPECT_EQ(count("GLGAccTxans"), 2);
    EXPECT_EQ(count("SvrTrig"), 1);
}

}  // namespace
}  // namespace tobrix
