// The service's own money statements with amounts that binary fractions
// get wrong: open invoices of 0.3, 1.005, 2.675 and 21.7391304347826, a
// shop payment allocated against them (three allocations of 0.1 to the
// first), its ledger journal, and the debtor's aged balances. The stored
// values and their sums must be SQL Server's to the last decimal: the
// DECIMAL(18,4) columns round on storing (21.7391304347826 is 21.7391), the
// allocation updates leave exactly 0, and the balance query's ROUND(SUM(),
// 2) rounds 2.4750 half away from zero.
//
// The same run goes on the embedded database (always) and on the real
// T-SQL engine (when TOBRIX_TSQL_CONN is set), through the service's own
// writers and posting routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErpFixture.h"
#include "TsqlEngine.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysDEBPayments.h"
#include "erp/posting/TDocHeader.h"

namespace tobrix {
namespace {

class ExactMoney : public test::ErpTest {
protected:
    bool onEngine = false;

    std::string value(const std::string& sql) {
        const ResultSet rs = gData->Corvale->query(sql);
        if (rs.rows.empty()) return "<none>";
        std::string out;
        for (size_t k = 0; k < rs.rows[0].size(); ++k) {
            if (k) out += "|";
            out += rs.rows[0][k] ? *rs.rows[0][k] : "<null>";
        }
        return out;
    }
    std::string rows(const std::string& sql) {
        const ResultSet rs = gData->Corvale->query(sql);
        std::string out;
        for (size_t r = 0; r < rs.rows.size(); ++r) {
            if (r) out += ";";
            for (size_t k = 0; k < rs.rows[r].size(); ++k) {
                if (k) out += "|";
                out += rs.rows[r][k] ? *rs.rows[r][k] : "<null>";
            }
        }
        return out;
    }

    // An open invoice of WEB001 in the period before the current one, as
    // the service writes amounts: sfg_FloatToStr.
    void invoice(const std::string& docNo, double amount) {
        gData->Corvale->execute(
            "INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, AP, DocType, DocNo, TxTp, Amount, DrCr, Balance) "
            "VALUES ('01', '001', 'D', 'WEB001', " + std::to_string(gAP - 1) + ", 'I', " + quote(docNo) +
            ", 'DEBINV', " + sfg_FloatToStr(amount) + ", 'D', " + sfg_FloatToStr(amount) + ")");
    }

    struct Line {
        const char* invoice;
        double amount;
    };

    // The payment document with its allocation lines, as the ERP leaves it
    // for the service to post.
    void paymentDocument(const std::string& docNo, double paid, const std::vector<Line>& lines) {
        const std::string today = sfg_Date(0);
        TDocHeader h(gData->Corvale);
        h.Prepare();
        h.zCO = gCO;
        h.zBranch = gDebBranch;
        h.zTxTp = "DEBPMX";
        h.zTillNo = gDefTillNo;
        h.zDocNo = docNo;
        h.zAccount = "WEB001";
        h.zTranDate = h.zPaymentDate = h.zDTODate = today;
        h.zTranTime = h.zDTOTime = sfg_Time();
        h.zName = "Jane O'Neil";
        h.zReference = "1001";
        h.zVATIndicator = "N";
        h.zTotalExcl = h.zTotalIncl = h.zTransfers = h.zTendered = h.zFinalTotal = h.zManTotal = paid;
        h.zBaseType = "BANK";
        h.zBaseRef = sfcor_GetParam("CO", 69);
        h.zAP = gAP;
        h.zDetails = "ECOMMERECE PAYMENT";
        h.zDTOUser = gUserCode;
        h.zDTOMacID = gPCName;
        h.zUnAllocated = "Y";
        h.zStatus = "A";
        h.zDrCr = "C";
        h.zVersion = gVersion;
        h.zSourceBranch = gBranch;
        h.zDetailLines = static_cast<int>(lines.size());
        std::string result;
        ASSERT_TRUE(h.GenerateSQL(result)) << result;
        sfg_AddSQL(h.zReturnSQL, "NEW");
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            sfg_AddSQL("INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, [LineNo], BaseType, BaseRef, LineTotalIncl, "
                       "LineDiscount, Description2, Text1, DrCr) VALUES ('01', '001', 'DEBPMX', " + quote(docNo) +
                       ", " + n + ", 'DEBINV', " + quote(lines[i].invoice) + ", " + sfg_FloatToStr(lines[i].amount) +
                       ", 0, 'Line " + n + "', '2025/01/31', 'C')");
        }
        ASSERT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
    }

    // The whole run on whichever store database is connected.
    void postAndCheck() {
        ASSERT_TRUE(loginDemo()) << gErrorMsg;
        gData->Corvale->execute("UPDATE DEBMaster SET AccountType = 'OI' WHERE Account = 'WEB001'");
        invoice("IN0001", 0.3);
        invoice("IN0002", 1.005);
        invoice("IN0003", 2.675);
        invoice("IN0004", 21.7391304347826);
        const std::vector<Line> lines = {{"IN0001", 0.1},   {"IN0001", 0.1}, {"IN0001", 0.1},
                                         {"IN0002", 1.005}, {"IN0003", 0.2}, {"IN0004", 21.7391304347826}};
        double paid = 0;
        for (const Line& l : lines) paid += l.amount;
        paymentDocument("PMT9", paid, lines);
        spm_TxTp = "DEBPMX";
        spm_DocNo = "PMT9";
        ASSERT_TRUE(spm_WriteServerPayment()) << gErrorMsg;

        // The payment and its lines as stored: rounded to four decimals.
        EXPECT_EQ(value("SELECT TotalExcl FROM DOCHeader WHERE DocNo = 'PMT9'"), "23.2441");
        EXPECT_EQ(rows("SELECT LineTotalIncl FROM DOCDetails WHERE DocNo = 'PMT9' ORDER BY [LineNo]"),
                  "0.1000;0.1000;0.1000;1.0050;0.2000;21.7391");
        // Each invoice: amount, paid, open balance; 0.3 less three times 0.1 is 0.
        EXPECT_EQ(rows("SELECT DocNo, Amount, PaidAmount, Balance FROM DEBTxan WHERE TxTp = 'DEBINV' ORDER BY DocNo"),
                  "IN0001|0.3000|0.3000|0.0000;IN0002|1.0050|1.0050|0.0000;IN0003|2.6750|0.2000|2.4750;"
                  "IN0004|21.7391|21.7391|0.0000");
        EXPECT_EQ(value("SELECT COUNT(*) FROM DEBTxan WHERE TxTp = 'DEBINV' AND Balance = 0"), "3");
        // The sums, to the last decimal.
        EXPECT_EQ(value("SELECT SUM(Amount), SUM(PaidAmount), SUM(Balance) FROM DEBTxan WHERE TxTp = 'DEBINV'"),
                  "25.7191|23.2441|2.4750");
        EXPECT_EQ(value("SELECT CASE WHEN SUM(Amount) - SUM(PaidAmount) = SUM(Balance) THEN 'equal' ELSE 'differ' END"
                        " FROM DEBTxan WHERE TxTp = 'DEBINV'"),
                  "equal");
        // The receipt: the payment, nothing left unallocated.
        EXPECT_EQ(value("SELECT Amount, Balance FROM DEBTxan WHERE TxTp = 'DEBPMX' AND DocNo = 'PMT9'"),
                  "23.2441|0.0000");
        // The allocations: one row on each side per line, summing to the payment.
        EXPECT_EQ(value("SELECT COUNT(*), SUM(Amount) FROM DebTxanDetail WHERE DrCr = 'C'"), "6|23.2441");
        EXPECT_EQ(value("SELECT COUNT(*), SUM(Amount) FROM DebTxanDetail WHERE DrCr = 'D'"), "6|23.2441");
        // The ledger journal balances to the last decimal.
        EXPECT_EQ(value("SELECT SUM(Debit), SUM(Credit), SUM(Debit) - SUM(Credit) FROM GLGAccTxans"),
                  "23.2441|23.2441|0.0000");
        // The aged balances: the open 2.4750 of the previous period is B030,
        // ROUND(SUM(), 2) half away from zero (2.48; binary fractions give
        // 2.47); the D ageing takes the movements to three decimals
        // (ROUND(25.7191, 3) - ROUND(23.2441, 3) = 2.475) and the service
        // rounds that to cents.
        EXPECT_EQ(value("SELECT DCurr, D030, BCurr, B030 FROM DEBBalance WHERE Account = 'WEB001' AND AP = " +
                        std::to_string(gAP)),
                  "0.0000|2.4800|0.0000|2.4800");
        // SQL Server's ROUND keeps the type of the sum, DECIMAL(38,4);
        // Babelfish's gives eight decimals (the differential suite says so).
        EXPECT_EQ(value("SELECT ROUND(SUM(Balance), 2), ROUND(SUM(Amount), 3) FROM DEBTxan WHERE TxTp = 'DEBINV'"),
                  onEngine ? "2.48000000|25.71900000" : "2.4800|25.7190");
    }
};

TEST_F(ExactMoney, EmbeddedStoresAndSumsAsSqlServer) {
    buildDatabases(true);
    postAndCheck();
}

TEST_F(ExactMoney, EngineStoresAndSumsTheSame) {
    TOBRIX_REQUIRE_TSQL();
    gData->Corvale = test::openTsql();
    test::installTsqlSchema(*gData->Corvale, true);
    cData->CorvaleCommon = test::openTsql();
    onEngine = true;
    postAndCheck();
}

}  // namespace
}  // namespace tobrix
