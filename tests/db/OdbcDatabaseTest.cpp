// The ODBC backend against Debian's SQLite ODBC driver (Driver=SQLite3) on a
// temporary file, and against FreeTDS for a SQL Server that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "db/DataModules.h"
#include "db/Database.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {
namespace {

using test::TobrixTest;

using test::flat;

// Fixture in which each test gets a fresh SQLite file in the fixture's temporary folder. The
// bundled procedures script is loaded first, then a table T whose row 2 has NULL text and NULL
// real, so every test starts from the same known rows.
class OdbcDatabaseTest : public TobrixTest {
protected:
    void SetUp() override {
        TobrixTest::SetUp();
        // Kept in a member so that open(), the extra scripts some tests run and the DbLocations
        // they build all reach the same database file.
        file = tmp.file("store.db");
        // ProceduresRunThroughTheDriver relies on tables from this script, such as
        // CorvaleNumberSeries.
        test::runSqliteScript(file, test::bundledScript("sqlite/store/05_procedures.sql"));
        test::runSqliteScript(file,
                              "CREATE TABLE T (K INTEGER PRIMARY KEY, V TEXT, N REAL);"
                              "INSERT INTO T VALUES (1, 'one', 1.5), (2, NULL, NULL);");
    }

    // Builds an ODBC connector for the driver named SQLite3 on the fixture file and opens it
    // before returning. The caller therefore gets a live connection, or the DbError from open()
    // propagates.
    std::unique_ptr<Database> open(const std::string& password = "") {
        auto db = makeDatabase(DbLocation{"ODBC:SQLite3", "", file, "", password, "", ""});
        db->open();
        return db;
    }

    std::string file;
};

TEST_F(OdbcDatabaseTest, QueriesReturnNamedColumnsTextAndNulls) {
    auto db = open();
    EXPECT_TRUE(db->isOpen());
    EXPECT_EQ(db->dialect(), SqlDialect::Sqlite);
    // The query uses SQL Server spellings (bracketed names, a WITH (NOLOCK) hint) against the
    // SQLite driver, and the test expects them to run and to return all three columns.
    const ResultSet rs = db->query("SELECT [K], [V] AS [Value], N FROM T WITH (NOLOCK) ORDER BY [K]");
    ASSERT_EQ(rs.columns.size(), 3u);
    // The lookups use a different letter case from the SQL ("k" for K, "VALUE" for the alias
    // Value), so column lookup ignores case.
    EXPECT_EQ(rs.columnIndex("k"), 0);
    EXPECT_EQ(rs.columnIndex("VALUE"), 1);
    EXPECT_EQ(rs.columnIndex("N"), 2);
    // flat joins fields with '|' and rows with ';', and prints NULL as <null>. Here the REAL 1.5
    // arrives as the text "1.5".
    EXPECT_EQ(flat(rs), "1|one|1.5;2|<null>|<null>");
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_FALSE(rs.rows[1][1].has_value());  // NULL, not an empty text

    // Two statements go in one execute call, each ended by " ;\n", the same shape as the
    // statement-list batches further down.
    db->execute("INSERT INTO T (K, V) VALUES (3, '') ;\nUPDATE T SET [V] = 'uno' WHERE [K] = 1 ;\n");
    // TOP(2) with DESC yields rows 3 and 2. Row 3's empty V prints as "3|" while row 2's NULL
    // prints as "2|<null>", so empty text and NULL stay distinct.
    EXPECT_EQ(flat(db->query("SELECT TOP(2) [K], [V] FROM T ORDER BY [K] DESC")), "3|;2|<null>");
    // ISNULL turns row 2's NULL into 'none'. Row 1 reads 'uno' because of the UPDATE in the batch
    // above.
    EXPECT_EQ(flat(db->query("SELECT ISNULL([V], 'none') FROM T WHERE [K] IN (1, 2) ORDER BY [K]")), "uno;none");
    // A statement that changes nothing is no error.
    db->execute("DELETE FROM T WHERE [K] = 99");
    EXPECT_EQ(flat(db->query("SELECT [K] FROM T WHERE [K] = 99")), "");
}

TEST_F(OdbcDatabaseTest, LongTextsArriveWhole) {
    auto db = open();
    std::string big;
    // Each piece mixes ASCII, an apostrophe, a two-byte ë and a three-byte check mark. Pieces are
    // added until the text is at least 200 * 1024 bytes.
    for (int i = 0; big.size() < 200 * 1024; ++i) big += "row " + std::to_string(i) + " it's Zoë ✓ ;\n";
    // quote has to double the apostrophe in "it's" for the literal to parse.
    db->execute("INSERT INTO T (K, V) VALUES (10, " + quote(big) + ")");
    const ResultSet rs = db->query("SELECT [V], DATALENGTH([V]) AS [Bytes] FROM T WHERE [K] = 10");
    ASSERT_EQ(rs.rows.size(), 1u);
    // DATALENGTH counts UTF-16 bytes, as for SQL Server's NVARCHAR: two per
    // character here.
    size_t characters = 0;
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). For example, ë is C3 AB
    // and only C3 counts. No character here needs a surrogate pair, so 2 * characters is the
    // UTF-16 byte count.
    for (unsigned char c : big) characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(*rs.rows[0][1], std::to_string(2 * characters));
    ASSERT_TRUE(rs.rows[0][0].has_value());
    EXPECT_EQ(rs.rows[0][0]->size(), big.size());
    // Inside EXPECT_TRUE a failing == does not make gtest print both 200 KiB strings; the size
    // check above already reports any truncation.
    EXPECT_TRUE(*rs.rows[0][0] == big);
}

TEST_F(OdbcDatabaseTest, BinaryColumnsArriveAsTheirBytes) {
    // A picture: every byte value, NULs included, longer than one read piece.
    std::string bytes;
    // i % 256 cycles through every byte value 0..255, NUL included, until the text reaches 40000
    // bytes.
    for (int i = 0; bytes.size() < 40000; ++i) bytes += static_cast<char>(i % 256);
    // sfg_HexText gives the hex digits for the X'' blob literal. The three rows are a full blob, a
    // zero-length blob and NULL.
    test::runSqliteScript(file, "CREATE TABLE P (K INTEGER, D BLOB); INSERT INTO P VALUES (1, X'" + sfg_HexText(bytes) +
                                    "'), (2, X''), (3, NULL);");
    auto db = open();
    const ResultSet rs = db->query("SELECT [D] FROM P ORDER BY [K]");
    ASSERT_EQ(rs.rows.size(), 3u);
    ASSERT_TRUE(rs.rows[0][0].has_value());
    EXPECT_EQ(rs.rows[0][0]->size(), bytes.size());
    EXPECT_TRUE(*rs.rows[0][0] == bytes);
    // The zero-length blob must come back as an empty string. value_or would show <null> if it had
    // arrived as NULL.
    EXPECT_EQ(rs.rows[1][0].value_or("<null>"), "");
    EXPECT_FALSE(rs.rows[2][0].has_value());
}

// The SQLite driver only notes an extension that did not load; the
// connection checks and fails, naming it, rather than run SQL Server text
// without SQL Server's functions and collation. (The extension here is one
// the driver cannot be given, a path with a comma: a path the driver fails
// to load makes it leak the loader's error text.)
TEST_F(OdbcDatabaseTest, ConnectionWithoutTheSqlServerFunctionsFails) {
    // The comma in this file name is what keeps the driver from being given the path.
    const std::string missing = tmp.file("tobrix,sqlext.so");
    setenv("TOBRIX_SQLITE_EXTENSION", missing.c_str(), 1);
    auto db = makeDatabase(DbLocation{"ODBC:SQLite3", "", file, "", "", "", ""});
    try {
        db->open();
        ADD_FAILURE() << "connected without the extension";
    } catch (const DbError& e) {
        // The error must name the extension path it could not use.
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    // This runs after the try block, so the second connection below uses the built extension
    // again.
    unsetenv("TOBRIX_SQLITE_EXTENSION");
    EXPECT_FALSE(db->isOpen());
    // With the built extension the same connection works.
    auto again = makeDatabase(DbLocation{"ODBC:SQLite3", "", file, "", "", "", ""});
    again->open();
    // Row 1 matches 'ONE  ' only if the comparison ignores letter case and trailing spaces. The
    // line also needs ISNULL, so it checks both the functions and the collation the extension
    // brings.
    EXPECT_EQ(flat(again->query("SELECT [V] FROM T WHERE ISNULL([V], '') = 'ONE  '")), "one");
}

TEST_F(OdbcDatabaseTest, TransactionsCommitAndRollBack) {
    auto db = open();
    db->begin();
    EXPECT_TRUE(db->inTransaction());
    // Transactions do not nest: a second begin throws while one is open.
    EXPECT_THROW(db->begin(), DbError);
    db->execute("INSERT INTO T (K, V) VALUES (20, 'gone')");
    db->rollback();
    EXPECT_FALSE(db->inTransaction());
    db->begin();
    db->execute("INSERT INTO T (K, V) VALUES (21, 'kept')");
    db->commit();
    EXPECT_EQ(flat(db->query("SELECT [K] FROM T WHERE [K] >= 20")), "21");
    // A commit with no open transaction throws.
    EXPECT_THROW(db->commit(), DbError);

    // A batch outside a transaction is all or nothing as well.
    EXPECT_THROW(db->execute("INSERT INTO T (K, V) VALUES (30, 'a') ;\nINSERT INTO T (K, V) VALUES (30, 'b') ;\n"),
                 DbError);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(flat(db->query("SELECT COUNT(*) FROM T WHERE [K] = 30")), "0");
}

// A batch run outside a transaction gets one of its own; when its COMMIT
// fails (here a deferred foreign key), that transaction must still end.
TEST_F(OdbcDatabaseTest, AFailedCommitOfABatchLeavesNoTransactionOpen) {
    // INITIALLY DEFERRED moves the foreign key check to COMMIT, so both INSERTs succeed and only
    // the batch's own COMMIT fails.
    test::runSqliteScript(file,
                          "CREATE TABLE Parent (Id INTEGER PRIMARY KEY);"
                          "CREATE TABLE Child (Id INTEGER PRIMARY KEY, ParentId INTEGER"
                          " REFERENCES Parent (Id) DEFERRABLE INITIALLY DEFERRED);");
    // Both the native connector and the ODBC one run the same steps on the same file.
    for (const char* connector : {"SQLite", "ODBC:SQLite3"}) {
        SCOPED_TRACE(connector);
        auto db = makeDatabase(DbLocation{connector, "", file, "", "", "", ""});
        db->open();
        db->execute("PRAGMA foreign_keys = ON");
        EXPECT_THROW(db->execute("INSERT INTO Child (Id, ParentId) VALUES (1, 99) ;\n"
                                 "INSERT INTO Child (Id, ParentId) VALUES (2, 99) ;\n"),
                     DbError);
        EXPECT_FALSE(db->inTransaction());
        EXPECT_EQ(flat(db->query("SELECT COUNT(*) FROM Child")), "0");
        // The connection takes the next batch.
        db->execute("INSERT INTO Parent (Id) VALUES (99) ;\nINSERT INTO Child (Id, ParentId) VALUES (1, 99) ;\n");
        EXPECT_EQ(flat(db->query("SELECT COUNT(*) FROM Child")), "1");
        // Empties both tables so the next connector's pass starts from the same state.
        db->execute("DELETE FROM Child ;\nDELETE FROM Parent ;\n");
    }
}

TEST_F(OdbcDatabaseTest, DriverErrorsNameTheFailedStatement) {
    auto db = open();
    try {
        // Key 1 already exists from SetUp.
        db->execute("INSERT INTO T (K, V) VALUES (1, 'duplicate')");
        FAIL() << "no error";
    } catch (const DbError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("UNIQUE constraint failed"), std::string::npos) << msg;
        // The message carries the driver's text plus "in statement: " and the exact SQL that
        // failed.
        EXPECT_NE(msg.find("in statement: INSERT INTO T (K, V) VALUES (1, 'duplicate')"), std::string::npos) << msg;
    }
    db->close();
    EXPECT_FALSE(db->isOpen());
    // After close, a query throws rather than reopening the connection.
    EXPECT_THROW(db->query("SELECT 1"), DbError);
}

TEST_F(OdbcDatabaseTest, ProceduresRunThroughTheDriver) {
    // Seeds a number series for company '01' at LastNumber 0, and two point rows for VIP 4 that
    // sum to 42.
    test::runSqliteScript(file,
                          "INSERT INTO CorvaleNumberSeries (CO, Branch, ModCode, TxTp, LastNumber) VALUES "
                          "('01', '001', 'POS', 'POSVPM', 0);"
                          "INSERT INTO VIPPointsTxans (Module, VIPNo, Points) VALUES ('POS', 4, 30), ('POS', 4, 12);");
    auto db = open();
    EXPECT_EQ(flat(db->query("EXEC [dbo].POS_GetVIPPoints 4")), "42");
    // For company 'XX', which has no series row, the result is "0". The '01' series still starts
    // at 1 below.
    EXPECT_EQ(flat(db->query("EXEC CORVALE_GENERATE_NUMBER 'XX','001','POS','POSVPM'")), "0");

    constexpr int kPerThread = 25;
    std::vector<std::string> got[2];
    std::string errors[2];
    // The latch releases both threads only after both have connected, so their generator calls
    // overlap.
    std::latch start(2);
    auto worker = [&](int w) {
        try {
            auto conn = open();
            start.arrive_and_wait();
            for (int i = 0; i < kPerThread; ++i)
                got[w].push_back(flat(conn->query("EXEC CORVALE_GENERATE_NUMBER '01','001','POS','POSVPM'")));
        } catch (const std::exception& e) {
            // The exception is caught inside the thread because one escaping a std::thread
            // function calls std::terminate. The texts are checked after join.
            errors[w] = e.what();
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    std::set<std::string> all;
    for (const auto& g : got) all.insert(g.begin(), g.end());
    std::set<std::string> expected;
    for (int i = 1; i <= 2 * kPerThread; ++i) expected.insert(std::to_string(i));
    // The 50 results must be exactly 1..50, so no number is handed out twice or skipped while two
    // connections call the generator at once.
    EXPECT_EQ(all, expected);
}

// The SQL Server path (text unchanged, transactions through the driver's
// autocommit switch and SQLEndTran), driven here through the SQLite driver.
class OdbcStatementListTest : public OdbcDatabaseTest {
protected:
    void SetUp() override {
        OdbcDatabaseTest::SetUp();
        // On failure gErrorMsg holds the reason, which the assertion prints.
        ASSERT_TRUE(gData->ConnectDB_COR("ODBC:SQLite3", "", file, "", "")) << gErrorMsg;
    }
};

TEST_F(OdbcStatementListTest, BatchCommitsAllStatements) {
    // The literal holds an escaped quote, a semicolon and ELSE. The query at the end shows the
    // batch kept them inside the string.
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (5, 'it''s ; ELSE')", "NEW");
    // Row 1 exists, so the UPDATE branch runs and V becomes 'upd'.
    sfg_AddSQL("IF EXISTS ( SELECT [K] FROM T WHERE [K] = 1 ) UPDATE T SET [V] = 'upd' WHERE [K] = 1 ELSE INSERT INTO "
               "T ( [K], [V] ) VALUES ( 1, 'ins')");
    EXPECT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
    // Running the list leaves gSQL empty.
    EXPECT_TRUE(gSQL.Empty());
    gData->vLoadQuery1.Close();
    gData->vLoadQuery1.SQL.Clear();
    // The three Add pieces join into one statement.
    gData->vLoadQuery1.SQL.Add("SELECT [K], [V] FROM T WITH (NOLOCK)");
    gData->vLoadQuery1.SQL.Add(" WHERE [K] IN (1, 5)");
    gData->vLoadQuery1.SQL.Add(" ORDER BY [K]");
    gData->vLoadQuery1.Open();
    EXPECT_EQ(flat(gData->vLoadQuery1.Result()), "1|upd;5|it's ; ELSE");
}

TEST_F(OdbcStatementListTest, KeyViolationInThirdStatementCommitsNothing) {
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (11, 'a')", "NEW");
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (12, 'b')");
    // Key 11 repeats the first statement's key, so the third statement fails.
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (11, 'c')");
    EXPECT_FALSE(gData->cor_ExecSQL(1));
    EXPECT_TRUE(gSQL.Empty());
    // rfind with position 0 tests that the message starts with this text.
    EXPECT_EQ(gErrorMsg.rfind("Failed to execute SQL command 1", 0), 0u) << gErrorMsg;
    EXPECT_NE(gErrorMsg.find("Error Details: "), std::string::npos) << gErrorMsg;
    // The failed batch is written to this file, each statement followed by " ;\n".
    const std::string saved = test::readFile(gSQLPath + "SQLError-Corvale.txt");
    EXPECT_EQ(saved,
              "INSERT INTO T (K, V) VALUES (11, 'a') ;\n"
              "INSERT INTO T (K, V) VALUES (12, 'b') ;\n"
              "INSERT INTO T (K, V) VALUES (11, 'c') ;\n");
    gData->vLoadQuery1.Close();
    gData->vLoadQuery1.SQL.Clear();
    gData->vLoadQuery1.SQL.Add("SELECT COUNT(*) AS N FROM T WHERE [K] > 10");
    gData->vLoadQuery1.Open();
    // None of the three rows remain: the two that succeeded were rolled back.
    EXPECT_EQ(gData->vLoadQuery1.FieldByName("N").AsInteger(), 0);
    // The connection is usable for the next batch.
    sfg_AddSQL("INSERT INTO T (K, V) VALUES (11, 'a')", "NEW");
    EXPECT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
}

TEST_F(OdbcDatabaseTest, MissingDatabaseOrDriverFailsWithTheDriverText) {
    // The driver's failure text, tagged "[SQLite]", reaches gErrorMsg.
    EXPECT_FALSE(gData->ConnectDB_COR("ODBC:SQLite3", "", tmp.file("missing.db"), "", ""));
    EXPECT_NE(gErrorMsg.find("[SQLite]"), std::string::npos) << gErrorMsg;
    EXPECT_FALSE(gData->Connected());
    // The driver did not create the file it could not find.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("missing.db")));

    EXPECT_FALSE(gData->ConnectDB_COR("ODBC:SQLite3", "", tmp.file("no/such/folder/store.db"), "", ""));
    EXPECT_NE(gErrorMsg.find("[SQLite]"), std::string::npos) << gErrorMsg;

    // For an unknown driver the message names the driver.
    EXPECT_FALSE(gData->ConnectDB_COR("ODBC:NoSuchOdbcDriver", "", file, "", ""));
    EXPECT_NE(gErrorMsg.find("NoSuchOdbcDriver"), std::string::npos) << gErrorMsg;

    // After those failures a good database still connects.
    ASSERT_TRUE(gData->ConnectDB_COR("ODBC:SQLite3", "", file, "", "")) << gErrorMsg;
    EXPECT_TRUE(gData->Connected());
}

TEST_F(OdbcDatabaseTest, PasswordsNeverAppearInErrorsOrDescriptions) {
    // The value contains ';' and '}', which separate and quote values in ODBC connection strings.
    const std::string secret = "S3cret;Pw}x";
    // SQL Server through FreeTDS, on a port where nothing listens.
    gSettings.sqlServerDriver = "FreeTDS";
    gSettings.sqlServerPort = "1";
    // The host has spaces around it, and nothing listens on port 1, so the connection fails.
    EXPECT_FALSE(gData->ConnectDB_COR("SQL Server", " 127.0.0.1 ", "Store", "sa", secret));
    EXPECT_NE(gErrorMsg.find("[FreeTDS]"), std::string::npos) << gErrorMsg;
    EXPECT_EQ(gErrorMsg.find("S3cret"), std::string::npos) << gErrorMsg;

    // Carries the same driver and port that the settings above hold.
    auto sqlServer = makeDatabase(DbLocation{"SQL Server", "127.0.0.1", "Store", "sa", secret, "FreeTDS", "1"});
    EXPECT_EQ(sqlServer->describe().find("S3cret"), std::string::npos);
    EXPECT_EQ(sqlServer->dialect(), SqlDialect::SqlServer);
    try {
        sqlServer->open();
        FAIL() << "connected to nothing";
    } catch (const DbError& e) {
        EXPECT_EQ(std::string(e.what()).find("S3cret"), std::string::npos) << e.what();
        // The error names the host but never the password.
        EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }

    // Even a driver text that repeats the password does not show it.
    auto db = makeOdbcDatabase("Driver=SQLite3;Database=" + file + ";PWD={Hidden}}Word};", SqlDialect::Sqlite,
                               "test database");
    db->open();
    try {
        // The table name repeats the password, so the driver's "no such table" text contains it,
        // and the message must still hide it.
        db->query("SELECT * FROM [Hidden}Word_table]");
        FAIL() << "no error";
    } catch (const DbError& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.find("Hidden}Word"), std::string::npos) << msg;
        EXPECT_NE(msg.find("no such table"), std::string::npos) << msg;
    }
}

}  // namespace
}  // namespace tobrix
