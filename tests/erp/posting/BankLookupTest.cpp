// The bank look-up of a payment on a fresh store database.
#include <gtest/gtest.h>

#include <string>

#include "ErpFixture.h"
#include "base/SysECommUtils.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysGLG.h"

namespace tobrix {
namespace {

using test::ErpTest;

class DialogSpy : public ErrorDialog {
public:
    void show(const ErrorDialogFields&) override { ++shown; }
    int shown = 0;
};

class BankLookupTest : public ErpTest {
protected:
    void SetUp() override {
        ErpTest::SetUp();
        buildDatabases(false);
        syss_SetErrorDialog(&dialog);
        gCO = "01";
        store("INSERT INTO GLGBankMaster (CO, BankCode, BankName, GLAccNo, LastCheqNo) VALUES "
              "('01', 'FNB', 'First Bank', '8400', '1207'), ('02', 'STD', 'Other company''s bank', '8500', '');");
    }
    void dirty() {
        gErrorCode = 1;
        gErrorMsg = "stale";
        gSParam1 = gSParam2 = "stale";
        gIParam1 = gIParam2 = gIParam3 = 99;
    }
    DialogSpy dialog;
};

TEST_F(BankLookupTest, FoundAndNotFound) {
    dirty();
    EXPECT_TRUE(glg_GetBank("FNB"));
    EXPECT_EQ(gErrorCode, 0);
    EXPECT_EQ(gSParam1, "First Bank");
    EXPECT_EQ(gIParam1, 8400);
    EXPECT_EQ(gIParam2, 1207);
    EXPECT_EQ(gSParam2, "");  // every register cleared first
    EXPECT_EQ(gIParam3, 0);

    for (const char* code : {"STD", "NONE", "FNB' OR '1'='1"}) {
        SCOPED_TRACE(code);
        dirty();
        EXPECT_FALSE(glg_GetBank(code));  // another company's bank, no bank, a quote in the code
        EXPECT_EQ(gErrorCode, 0);
        EXPECT_EQ(gErrorMsg, "");
        EXPECT_EQ(gSParam1, "");
        EXPECT_EQ(gIParam1, 0);
    }
    EXPECT_TRUE(syss_MemoLines().empty());
}

// A database error is not "no bank": gErrorCode says so, the log has the
// reason, and no dialog stops the unattended service.
TEST_F(BankLookupTest, DatabaseErrorIsLoggedAndFlagged) {
    // A ledger account that is not a number cannot be used either.
    store("UPDATE GLGBankMaster SET GLAccNo = 'x84' WHERE BankCode = 'FNB';");
    dirty();
    EXPECT_FALSE(glg_GetBank("FNB"));
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gSParam1, "");

    store("DROP TABLE GLGBankMaster;");
    dirty();
    EXPECT_FALSE(glg_GetBank("FNB"));
    EXPECT_EQ(gErrorCode, 1);
    const std::string prefix = "SQL Error on Table: GLGBankMaster :-" + kCR;
    EXPECT_EQ(gErrorMsg.rfind(prefix, 0), 0u) << gErrorMsg;
    EXPECT_NE(gErrorMsg.find("no such table", prefix.size()), std::string::npos) << gErrorMsg;
    EXPECT_EQ(gSParam1, "");
    EXPECT_EQ(dialog.shown, 0);
    ASSERT_EQ(syss_MemoLines().size(), 2u);
    EXPECT_EQ(syss_MemoLines()[1].substr(0, 2), "! ");
    EXPECT_NE(syss_MemoLines()[1].find("[glg_GetBank] " + prefix), std::string::npos);
}

}  // namespace
}  // namespace tobrix
