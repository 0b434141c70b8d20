/*
 * Tests cor_ExecSQL, which runs the whole gSQL list on the COR connection as one batch that
 * commits or rolls back whole. A failed batch leaves its message in gErrorMsg and its text in
 * SQLError-Corvale.txt under gSQLPath. When that file cannot be written, a line goes to the memo
 * log instead. db_SetBatchFault installs a hook that can fail a chosen batch through the normal
 * failure path, and db_BatchCount reports how many batches reached the database. Each test starts
 * from a new store file holding table T.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/SysECommUtils.h"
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
        // Connection errors arrive in gErrorMsg, so the assertion prints it.
        ASSERT_TRUE(gData->ConnectDB_COR("SQLite", "", db, "", "")) << gErrorMsg;
    }
    std::string db;
};

// An empty list is a success that writes nothing, so no error file appears.
TEST_F(StatementListTest, EmptyListSucceedsWithoutTouchingTheErrorFile) {
    EXPECT_TRUE(gData->cor_ExecSQL(1));
    EXPECT_FALSE(std::filesystem::exists(gSQLPath + "SQLError-Corvale.txt"));
}

// The third INSERT repeats key 1. The first two, already run inside the batch, must be rolled back
// as well.
TEST_F(StatementListTest, KeyViolationInThirdStatementCommitsNothing) {
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (1, 'a')", "NEW");
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (2, 'b')");
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (1, 'c')");
    EXPECT_FALSE(gData->cor_ExecSQL(1));
    // gSQL is emptied even after a failure, so the failed statements are not run again with the
    // next batch.
    EXPECT_TRUE(gSQL.Empty());
    EXPECT_EQ(gErrorMsg.rfind("Failed to execute SQL command 1", 0), 0u) << gErrorMsg;
    const std::string saved = test::readFile(gSQLPath + "SQLError-Corvale.txt");
    // The saved text is the whole batch, both the statement that worked and the one that failed,
    // each with its " ;" ending.
    EXPECT_NE(saved.find("VALUES (1, 'a') ;"), std::string::npos) << saved;
    EXPECT_NE(saved.find("VALUES (1, 'c') ;"), std::string::npos) << saved;
    gData->vLoadQuery1.SQL.Clear();
    gData->vLoadQuery1.SQL.Add("SELECT COUNT(*) AS N FROM T");
    gData->vLoadQuery1.Open();
    // A count of 0 shows that the rollback took back the first two rows too.
    EXPECT_EQ(gData->vLoadQuery1.FieldByName("N").AsInteger(), 0);
}

// The fault-injection hook: the chosen batch runs, then rolls back through
// the ordinary failure path; the batches around it commit; the count covers
// every batch that reached the database, failed or not.
TEST_F(StatementListTest, InjectedFaultRollsBackOnlyTheChosenBatch) {
    std::vector<std::string> seen;
    // The hook receives the batch number and the batch text, and fails the batch by returning
    // true; here only batch 2 fails. It also records each text so the test can check what reached
    // the database.
    db_SetBatchFault([&](int n, const std::string& text) {
        seen.push_back(text);
        return n == 2;
    });
    for (int k = 1; k <= 3; ++k) {
        sfg_AddSQL("INSERT INTO T (K, V) VALUES (" + std::to_string(k) + ", 'v')", "NEW");
        // Each loop turn sends a one-statement batch, and only the second is expected to fail.
        EXPECT_EQ(gData->cor_ExecSQL(1), k != 2) << k;
    }
    // The successful third batch leaves gErrorMsg empty after the injected failure before it.
    EXPECT_EQ(gErrorMsg, "");
    EXPECT_TRUE(gData->cor_ExecSQL(1));  // an empty list is no batch
    EXPECT_EQ(db_BatchCount(), 3);
    ASSERT_EQ(seen.size(), 3u);
    // The text given to the hook is the joined list, with the " ;\n" ending of each entry.
    EXPECT_EQ(seen[1], "INSERT INTO T (K, V) VALUES (2, 'v') ;\n");
    // An injected failure takes the ordinary failure path, so it also writes the error file.
    EXPECT_NE(test::readFile(gSQLPath + "SQLError-Corvale.txt").find("(2, 'v')"), std::string::npos);
    gData->vLoadQuery1.SQL.Clear();
    gData->vLoadQuery1.SQL.Add("SELECT GROUP_CONCAT(K) AS Keys FROM (SELECT K FROM T ORDER BY K)");
    gData->vLoadQuery1.Open();
    // Only the rows of batches 1 and 3 exist; GROUP_CONCAT over the ordered keys gives "1,3".
    EXPECT_EQ(gData->vLoadQuery1.FieldByName("Keys").AsString(), "1,3");

    sfg_AddSQL("INSERT INTO T (K, V) VALUES (2, 'v')", "NEW");
    // This hook picks its batch by text rather than by number.
    db_SetBatchFault([](int, const std::string& text) { return text.find("(2, 'v')") != std::string::npos; });
    EXPECT_FALSE(gData->cor_ExecSQL(1));
    // The detail part of the message is the fixed injected-failure text, two kCR after the command
    // line.
    EXPECT_EQ(gErrorMsg, "Failed to execute SQL command 1" + kCR + kCR + "Error Details: " + kInjectedBatchFailure);
    // nullptr removes the hook, so the same INSERT then succeeds.
    db_SetBatchFault(nullptr);
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (2, 'v')", "NEW");
    EXPECT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
    EXPECT_EQ(db_BatchCount(), 1);
}

// The batch still fails as a whole; the error file that cannot be written
// (its folder cannot be made) is said in the log instead of vanishing.
TEST_F(StatementListTest, ErrorFileThatCannotBeWrittenIsLogged) {
    // A folder under /proc cannot be created, so the error file cannot be written there.
    gSQLPath = "/proc/tobrix-no-such-place/SQL/";
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (1, 'a')", "NEW");
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (1, 'b')");
    EXPECT_FALSE(gData->cor_ExecSQL(1));
    EXPECT_EQ(gErrorMsg.rfind("Failed to execute SQL command 1", 0), 0u) << gErrorMsg;
    // Exactly one memo line is written, and it starts with the "?  " mark.
    ASSERT_EQ(syss_MemoLines().size(), 1u);
    const std::string& line = syss_MemoLines().front();
    EXPECT_EQ(line.substr(0, 3), "?  ");
    // The log line quotes the full path it tried, so the lost batch text can be traced.
    EXPECT_NE(line.find("The text of the failed SQL batch could not be saved to "
                        "\"/proc/tobrix-no-such-place/SQL/SQLError-Corvale.txt\": "),
              std::string::npos)
        << line;
}

}  // namespace
}  // namespace tobrix
