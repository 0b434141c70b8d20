// A shop payment and the debtor balances on the real T-SQL engine with the
// demo data: the one batch of header and postings, the balance row's
// IF EXISTS ... UPDATE ... ELSE INSERT, and the engine's own rounding of
// DECIMAL sums.
#include <gtest/gtest.h>

#include <string>

#include "ErpFixture.h"
#include "TsqlEngine.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysDEBBalance_ReCalc.h"
#include "erp/posting/SysDEBPayments.h"
#include "erp/posting/SysDeb.h"
#include "erp/posting/TDocHeader.h"

namespace tobrix {
namespace {

class PaymentsOnEngine : public test::ErpTest {
protected:
    void SetUp() override {
        test::ErpTest::SetUp();
        if (test::tsqlConnectionString().empty()) return;
        gData->Corvale = test::openTsql();
        test::installTsqlSchema(*gData->Corvale, true);
        cData->CorvaleCommon = test::openTsql();
    }
    std::string value(const std::string& sql) {
        const ResultSet rs = gData->Corvale->query(sql);
        return rs.rows.empty() || !rs.rows[0][0] ? "<none>" : *rs.rows[0][0];
    }
};

TEST_F(PaymentsOnEngine, ShopPaymentPostsWithItsBalance) {
    TOBRIX_REQUIRE_TSQL();
    ASSERT_TRUE(loginDemo()) << gErrorMsg;
    const std::string today = sfg_Date(0);
    TDocHeader h(gData->Corvale);
    h.Prepare();
    h.zCO = gCO;
    h.zBranch = gDebBranch;
    h.zTxTp = "DEBPMX";
    h.zDocNo = "PMT1";
    h.zAccount = "WEB001";
    h.zTranDate = h.zPaymentDate = h.zDTODate = today;
    h.zTranTime = h.zDTOTime = sfg_Time();
    h.zName = "Jane O'Neil";
    h.zReference = "1001";
    h.zTotalExcl = h.zTotalIncl = 250.5;
    h.zBaseType = "BANK";
    h.zBaseRef = sfcor_GetParam("CO", 69);
    h.zAP = gAP;
    h.zDetails = "ECOMMERECE PAYMENT";
    h.zUnAllocated = "Y";
    h.zDrCr = "C";
    h.zSourceBranch = gBranch;
    ASSERT_TRUE(spm_PostNewPayment(h)) << gErrorMsg;

    EXPECT_EQ(value("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'DEBPMX' AND Reference = '1001'"), "1");
    EXPECT_EQ(value("SELECT CAST(Balance AS VARCHAR(20)) + ' ' + CAST(Gltrace AS VARCHAR(5)) + ' ' + PaymentBank "
                    "FROM DEBTxan WHERE DocNo = 'PMT1'"),
              "250.5000 1 FNB");
    EXPECT_EQ(value("SELECT COUNT(*) FROM GLGAccTxans WHERE GLTrace = 1"), "2");
    EXPECT_EQ(value("SELECT CAST(SUM(Debit) - SUM(Credit) AS VARCHAR(20)) FROM GLGAccTxans"), "0.0000");
    EXPECT_EQ(value("SELECT COUNT(*) FROM SvrTrig WHERE TxTp = 'DEBPMX'"), "1");
    EXPECT_EQ(value("SELECT CAST(DCurr AS VARCHAR(20)) + ' ' + CAST(BCurr AS VARCHAR(20)) FROM DEBBalance"),
              "-250.5000 -250.5000");

    // Ties at the third decimal: the movements are summed and rounded to
    // three decimals by the engine (0.3745 -> 0.375), then to cents with
    // ties to even (0.38); the open balance is rounded to cents directly
    // (0.3745 -> 0.37). The existing row is updated in place.
    gData->Corvale->execute(
        "INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, AP, DocNo, TxTp, Amount, DrCr, Balance) VALUES "
        "('01', '001', 'D', 'WEB001', " + std::to_string(gAP) + ", 'IN1', 'DEBINV', 250.8745, 'D', 250.8745)");
    ASSERT_TRUE(deb_ReCalc_Aged_Balances("WEB001", gAP)) << gErrorMsg;
    EXPECT_EQ(value("SELECT COUNT(*) FROM DEBBalance"), "1");
    EXPECT_EQ(value("SELECT CAST(DCurr AS VARCHAR(20)) + ' ' + CAST(BCurr AS VARCHAR(20)) FROM DEBBalance"),
              "0.3800 0.3700");
}

}  // namespace
}  // namespace tobrix
