#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "app/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {
namespace {

using test::TobrixTest;

class StatementListTest : public TobrixTest {
protected:
    void SetUp() override {
        TobrixTest::SetUp();
        db = tmp.file("store.db");
        test::runSqliteScript(db, "CREATE TABLE T (K INTEGER PRIMARY KEY, V TEXT);");
        ASSERT_TRUE(gData->ConnectDB_COR("SQLite", "", db, "", "")) << gErrorMsg;
    }
    std::string db;
};

TEST_F(StatementListTest, EmptyListSucceedsWithoutTouchingTheErrorFile) {
    EXPECT_TRUE(gData->cor_ExecSQL(1));
    EXPECT_FALSE(std::filesystem::exists(gSQLPath + "SQLError-Corvale.txt"));
}

TEST_F(StatementListTest, KeyViolationInThirdStatementCommitsNothing) {
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (1, 'a')", "NEW");
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (2, 'b')");
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (1, 'c')");
    EXPECT_FALSE(gData->cor_ExecSQL(1));
    EXPECT_TRUE(gSQL.Empty());
    EXPECT_EQ(gErrorMsg.rfind("Failed to execute SQL command 1", 0), 0u) << gErrorMsg;
    const std::string saved = test::readFile(gSQLPath + "SQLError-Corvale.txt");
    EXPECT_NE(saved.find("VALUES (1, 'a') ;"), std::string::npos) << saved;
    EXPECT_NE(saved.find("VALUES (1, 'c') ;"), std::string::npos) << saved;
    gData->vLoadQuery1.SQL.Clear();
    gData->vLoadQuery1.SQL.Add("SELECT COUNT(*) AS N FROM T");
    gData->vLoadQuery1.Open();
    EXPECT_EQ(gData->vLoadQuery1.FieldByName("N").AsInteger(), 0);
}

// The batch still fails as a whole; the error file that cannot be written
// (its folder cannot be made) is said in the log instead of vanishing.
TEST_F(StatementListTest, ErrorFileThatCannotBeWrittenIsLogged) {
    gSQLPath = "/proc/tobrix-no-such-place/SQL/";
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (1, 'a')", "NEW");
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (1, 'b')");
    EXPECT_FALSE(gData->cor_ExecSQL(1));
    EXPECT_EQ(gErrorMsg.rfind("Failed to execute SQL command 1", 0), 0u) << gErrorMsg;
    ASSERT_EQ(syss_MemoLines().size(), 1u);
    const std::string& line = syss_MemoLines().front();
    EXPECT_EQ(line.substr(0, 3), "?  ");
    EXPECT_NE(line.find("The text of the failed SQL batch could not be saved to "
                        "\"/proc/tobrix-no-such-place/SQL/SQLError-Corvale.txt\": "),
              std::string::npos)
        << line;
}

}  // namespace
}  // namespace tobrix
