// All or nothing on SQL Server: a batch whose k-th statement fails at run
// time leaves nothing of the statements before it, whichever way the batch is
// sent (a statement list in the caller's transaction, a write batch, a read
// that also writes, a batch with its own transaction), and the connection is
// usable afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "TsqlEngine.h"

namespace tobrix {
namespace {


class BatchOnEngine : public ::testing::Test {
protected:
    void SetUp() override {
        TOBRIX_REQUIRE_TSQL();
        db = test::openTsql();
        db->execute("IF OBJECT_ID('dbo.TbxBatch', 'U') IS NOT NULL DROP TABLE dbo.TbxBatch");
        db->execute("CREATE TABLE dbo.TbxBatch (K INT NOT NULL PRIMARY KEY, V NVARCHAR(10) NOT NULL, N INT NULL)");
        db->execute("INSERT INTO TbxBatch (K, V) VALUES (0, 'kept')");
    }
    void TearDown() override {
        if (db) db->execute("IF OBJECT_ID('dbo.TbxBatch', 'U') IS NOT NULL DROP TABLE dbo.TbxBatch");
    }
    std::unique_ptr<Database> db;
};

// Statement i of a batch of `count` statements; the k-th fails with `error`.
std::string statement(int i, int k, const std::string& error) {
    if (i != k) return "INSERT INTO TbxBatch (K, V) VALUES (" + std::to_string(i) + ", 'row')";
    if (error == "duplicate key") return "INSERT INTO TbxBatch (K, V) VALUES (0, 'again')";
    if (error == "conversion") return "INSERT INTO TbxBatch (K, V, N) VALUES (" + std::to_string(i) + ", 'x', 'abc')";
    if (error == "division by zero") return "UPDATE TbxBatch SET N = 1 / (K - K) WHERE K = 0";
    return "INSERT INTO TbxBatch (K, V) VALUES (" + std::to_string(i) + ", 'far too long a text')";  // truncation
}

TEST_F(BatchOnEngine, AFailingStatementLeavesNothingOfTheOnesBefore) {
    const int count = 4;
    const std::vector<std::string> errors = {"duplicate key", "conversion", "division by zero", "truncation"};
    // How the batch reaches the engine.
    const std::vector<std::string> ways = {"statement list", "write batch", "read batch", "own transaction"};
    for (const std::string& way : ways) {
        for (const std::string& error : errors) {
            for (int k = 1; k <= count; ++k) {
                SCOPED_TRACE(way + ", " + error + " in statement " + std::to_string(k));
                db->execute("DELETE FROM TbxBatch WHERE K <> 0\nUPDATE TbxBatch SET N = NULL");
                std::string batch;
                // Statements separated by line breaks only, as T-SQL allows.
                for (int i = 1; i <= count; ++i) batch += statement(i, k, error) + "\n";
                bool failed = false;
                try {
                    if (way == "statement list") {
                        db->begin();
                        db->execute(batch);
                        db->commit();
                    } else if (way == "write batch") {
                        db->execute(batch);
                    } else if (way == "read batch") {
                        db->query(batch + "SELECT COUNT(*) FROM TbxBatch");
                    } else {
                        db->execute("BEGIN TRANSACTION\n" + batch + "COMMIT TRANSACTION");
                    }
                } catch (const DbError&) {
                    failed = true;
                    db->rollback();
                }
                EXPECT_TRUE(failed);
                EXPECT_FALSE(db->inTransaction());
                EXPECT_EQ(test::scalar(*db, "SELECT @@TRANCOUNT"), "0");
                EXPECT_EQ(test::scalar(*db, "SELECT COUNT(*) FROM TbxBatch"), "1");
                EXPECT_EQ(test::scalar(*db, "SELECT ISNULL(N, -1) FROM TbxBatch WHERE K = 0"), "-1");
            }
        }
    }
    // A batch without an error commits whole.
    db->query("INSERT INTO TbxBatch (K, V) VALUES (1, 'a')\nINSERT INTO TbxBatch (K, V) VALUES (2, 'b')\nSELECT 1");
    EXPECT_EQ(test::scalar(*db, "SELECT COUNT(*) FROM TbxBatch"), "3");
}

TEST_F(BatchOnEngine, TransactionsCommitRollBackAndLeaveAutocommitAfterwards) {
    auto other = test::openTsql();
    // The text reaches the engine unchanged.
    EXPECT_EQ(test::scalar(*db, "SELECT TOP (1) [V] FROM TbxBatch WITH (NOLOCK) ORDER BY [K]"), "kept");
    db->begin();
    db->execute("INSERT INTO TbxBatch (K, V) VALUES (40, 'undone')");
    db->rollback();
    db->begin();
    db->execute("INSERT INTO TbxBatch (K, V) VALUES (41, 'committed')");
    db->commit();
    EXPECT_EQ(test::scalar(*other, "SELECT COUNT(*) FROM TbxBatch WITH (NOLOCK) WHERE K >= 40"), "1");
    // Back in autocommit: a single write is visible to others at once, and a
    // failed one leaves no transaction behind.
    db->execute("INSERT INTO TbxBatch (K, V) VALUES (42, 'single')");
    EXPECT_THROW(db->execute("INSERT INTO TbxBatch (K, V) VALUES (42, 'again')"), DbError);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(test::scalar(*db, "SELECT @@TRANCOUNT"), "0");
    EXPECT_EQ(test::scalar(*other, "SELECT COUNT(*) FROM TbxBatch WHERE K >= 40"), "2");
    // A transaction the engine ended on its own (an error under XACT_ABORT)
    // is rolled back cleanly, and the next one is a real transaction.
    db->begin();
    EXPECT_THROW(db->execute("INSERT INTO TbxBatch (K, V) VALUES (43, 'x')\nINSERT INTO TbxBatch (K, V) VALUES (0, 'dup')"),
                 DbError);
    db->rollback();
    db->begin();
    db->execute("INSERT INTO TbxBatch (K, V) VALUES (44, 'inside')");
    EXPECT_EQ(test::scalar(*db, "SELECT @@TRANCOUNT"), "1");
    db->rollback();
    EXPECT_EQ(test::scalar(*other, "SELECT COUNT(*) FROM TbxBatch WHERE K >= 43"), "0");
    // A commit that finds no transaction is an error, not a silent success.
    db->begin();
    db->execute("ROLLBACK TRANSACTION");
    EXPECT_THROW(db->commit(), DbError);
    db->rollback();
    EXPECT_FALSE(db->inTransaction());
}

}  // namespace
}  // namespace tobrix
