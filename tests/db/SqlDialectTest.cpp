// The SQLite rewriter, checked by running the rewritten SQL Server text on a
// real SQLite file through the embedded backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <latch>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "db/Database.h"
#include "db/SqlDialect.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {
namespace {

using test::TempDir;

// These tables are laid over the bundled procedures script in each test's file. T's row 2 has a
// NULL N for the ISNULL cases, [My Table] has names with blanks, WooOrders backs the upsert test,
// and Options backs one refused statement.
const char* const kTables = R"(
CREATE TABLE T (K INTEGER PRIMARY KEY, V TEXT, N REAL);
INSERT INTO T VALUES (1, 'one', 1.5), (2, 'two', NULL), (3, 'three', 4);
CREATE TABLE [My Table] ([Order Id] INTEGER, [Desc] TEXT);
INSERT INTO [My Table] VALUES (7, 'seven');
CREATE TABLE People (Id INTEGER PRIMARY KEY, First TEXT, Last TEXT, Paid REAL);
INSERT INTO People VALUES (1, 'Ann', 'Lee', 10);
CREATE TABLE WooOrders (RecID INTEGER PRIMARY KEY AUTOINCREMENT, CO TEXT, AppId INTEGER, OrderId INTEGER,
                        Status TEXT, Total REAL, Note TEXT);
CREATE TABLE Options (Id INTEGER, Options TEXT);
)";

using test::flat;

class SqlDialectTest : public ::testing::Test {
protected:
    // The procedures script must run first; kTables then adds the plain tables to the same file.
    // Only after both does the fixture open its own connection.
    void SetUp() override {
        file = tmp.file("store.db");
        test::runSqliteScript(file, test::bundledScript("sqlite/store/05_procedures.sql"));
        test::runSqliteScript(file, kTables);
        db = connect();
    }

    // Each call opens a new connection to the same file, which lets the threads in the number test
    // each hold their own.
    std::unique_ptr<Database> connect() {
        auto d = makeSqliteDatabase(file);
        d->open();
        return d;
    }

    // Runs T-SQL through the backend and flattens the result. Going by the expectations, columns
    // are joined by "|", rows by ";", and NULL shows as "<null>".
    std::string q(const std::string& tsql) { return flat(db->query(tsql)); }

    TempDir tmp;
    std::string file;
    std::unique_ptr<Database> db;
};

struct QueryCase {
    const char* what;
    const char* tsql;
    const char* rows;
};

TEST_F(SqlDialectTest, ReadsWrittenForSqlServerReturnTheSameRows) {
    // Some expectations are worth tracing. Paid 10 plus '12.5' gives 22.5, a sum and not text.
    // LEN('ab  ') is 2. RIGHT('ab', 5) is the whole 'ab', while zero lengths give empty text. A
    // REAL 4 prints as 4.0.
    const QueryCase cases[] = {
        {"hint after table", "SELECT [V] FROM T WITH (NOLOCK) WHERE [K] = 1", "one"},
        {"hint any case and spacing", "SELECT [V] FROM T with(  nolock\n) WHERE [K] = 2", "two"},
        {"hint after alias and in join",
         "SELECT T0.[V], T1.[Desc] FROM T T0 WITH (NOLOCK) INNER JOIN [My Table] T1 WITH (NOLOCK) ON T1.[Order Id] = "
         "T0.[K] + 6",
         "one|seven"},
        {"old hint form", "SELECT [V] FROM T (NOLOCK) WHERE [K] = 3", "three"},
        {"TOP with ORDER BY", "SELECT TOP(2) [K] FROM T WITH (NOLOCK) ORDER BY [K] DESC", "3;2"},
        {"TOP without parentheses", "SELECT TOP 1 [K], [V] FROM T ORDER BY [V]", "1|one"},
        {"TOP with CASE in ORDER BY",
         "SELECT TOP(100) * FROM T\n WHERE [K] > 0\n ORDER BY CASE WHEN [V] = 'two' THEN 1 ELSE 0 END, [K]\n",
         "1|one|1.5;3|three|4.0;2|two|<null>"},
        {"TOP in a subquery", "SELECT [V] FROM T WHERE [K] IN (SELECT TOP(1) [K] FROM T ORDER BY [K] DESC) ORDER BY [K]",
         "three"},
        {"DISTINCT TOP", "SELECT DISTINCT TOP 2 [K] FROM T ORDER BY [K]", "1;2"},
        {"ISNULL of an empty sum", "SELECT ISNULL(SUM(N),0) AS [S] FROM T WITH (NOLOCK) WHERE [K] = 99", "0"},
        {"ISNULL of a NULL column", "SELECT ISNULL([N], -1) FROM T WHERE [K] = 2", "-1"},
        {"bracketed names with blanks", "SELECT [Order Id], [Desc] FROM [My Table] WHERE [Desc] = 'seven'", "7|seven"},
        {"dbo prefix", "SELECT [Desc] FROM [dbo].[My Table]", "seven"},
        {"string concatenation", "SELECT [First] + ' ' + [Last] AS [Name] FROM People", "Ann Lee"},
        {"adding a quoted number", "SELECT [Paid] + '12.5' FROM People", "22.5"},
        {"LEN ignores trailing blanks", "SELECT LEN('ab  '), LEN([V]) FROM T WHERE [K] = 3", "2|5"},
        {"SUBSTRING", "SELECT SUBSTRING([V], 2, 3) FROM T WHERE [K] = 3", "hre"},
        {"LEFT and RIGHT, not LEFT JOIN",
         "SELECT LEFT([V], 2), RIGHT([V], 3), RIGHT('ab', 5), RIGHT('ab', 0), LEFT('ab', 0) FROM T T0 LEFT JOIN People P "
         "ON P.[Id] = T0.[K] WHERE T0.[K] = 3",
         "th|ree|ab||"},
        {"national literal", "SELECT [K] FROM T WHERE [V] = N'two'", "2"},
        {"comment at the end does not swallow LIMIT", "SELECT TOP 1 [K] FROM T ORDER BY [K] -- first", "1"},
        {"ROUND, SUM and CASE", "SELECT ROUND(SUM(CASE WHEN [K] = 1 THEN N ELSE N*-1 END),2) AS [B] FROM T", "-2.5"},
        {"MIN", "SELECT MIN(K) AS [MinK] FROM T WITH (NOLOCK)", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(q(c.tsql), c.rows) << c.what << ": " << c.tsql;
}

TEST_F(SqlDialectTest, LiteralsKeepEveryCharacter) {
    // The values hold SQL keywords, statement separators, comment markers, quotes, brackets,
    // non-ASCII text and the empty string, each of which a rewriter could mistake for syntax.
    const std::string values[] = {
        "it's",
        " ELSE ",
        "a ;",
        "x ;\nINSERT INTO T (K) VALUES (99) ;",
        "WITH (NOLOCK)",
        "IF EXISTS ( SELECT 1 ) UPDATE T SET V = 'x' ELSE INSERT",
        "TOP(5) ISNULL( current_timestamp GETDATE() EXEC CORVALE_GENERATE_NUMBER",
        "line one\nline two\r\n'quoted' \"double\" [bracket] -- not a comment /* nor this */",
        "Zoë Ångström – 日本語 ✓",
        "' + 'concat' + '",
        "",
    };
    // Keys start at 101, clear of rows 1 to 3 and of the key 99 that one value tries to smuggle
    // in.
    int k = 100;
    for (const std::string& v : values) {
        ++k;
        // The trailing " ;\n" makes each insert a one-statement batch that ends in a separator, as
        // the service writes them.
        db->execute("INSERT INTO T (K, V) VALUES (" + std::to_string(k) + ", " + quote(v) + ") ;\n");
        EXPECT_EQ(q("SELECT [V] FROM T WITH (NOLOCK) WHERE [K] = " + std::to_string(k)), v);
        // The literal is compared in a WHERE as well, so the rewriting must keep it intact in a
        // condition and not only in stored data.
        EXPECT_EQ(q("SELECT COUNT(*) FROM T WHERE [V] = " + quote(v) + " AND [K] = " + std::to_string(k)), "1") << v;
    }
    // The literal that looks like a second statement inserted nothing.
    EXPECT_EQ(q("SELECT COUNT(*) FROM T WHERE [K] = 99"), "0");
}

TEST_F(SqlDialectTest, BatchesSplitOnSemicolonsOutsideLiteralsOnly) {
    std::string batch;
    batch += "INSERT INTO T (K, V) VALUES (10, 'a;b') ;\n";
    batch += "INSERT INTO T (K, V) VALUES (11, 'c ;\nd') ; INSERT INTO T (K, V) VALUES (12, [e]) ;\n";
    // The third statement puts a bracketed name where a value belongs, so the batch fails.
    EXPECT_THROW(db->execute(batch), DbError);  // [e] is a name, not a value
    // None of the three rows stays, so the two valid inserts before the failing one leave nothing
    // behind.
    EXPECT_EQ(q("SELECT COUNT(*) FROM T WHERE [K] >= 10"), "0");

    batch = "INSERT INTO T (K, V) VALUES (10, 'a;b') ;\n";
    // The trailing "\n\n ;" is an empty statement: the rewriter yields three statements, not four.
    batch += "INSERT INTO T (K, V) VALUES (11, 'c ;\nd') ; INSERT INTO T (K, V) VALUES (12, 'e');\n\n ;";
    db->execute(batch);
    EXPECT_EQ(q("SELECT [K], [V] FROM T WHERE [K] >= 10 ORDER BY [K]"), "10|a;b;11|c ;\nd;12|e");
    EXPECT_EQ(translateToSqlite(batch).size(), 3u);
}

TEST_F(SqlDialectTest, ServerTimeIsLocalTimeInTheServerFormat) {
    // A zone far from UTC shows whether local time is used.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // In a POSIX TZ string, "-10" puts the zone ten hours east of UTC.
    setenv("TZ", "TBX-10", 1);
    tzset();
    const std::time_t before = std::time(nullptr);
    const std::string a = q("SELECT current_timestamp AS SDate");
    const std::string b = q("SELECT GETDATE()");
    const std::time_t after = std::time(nullptr);
    // TZ is restored before the ASSERTs below, since a failing ASSERT returns from the test and
    // would leave the zone changed.
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();

    // SQL Server's DATETIME through ODBC: milliseconds on 1/300 s ticks.
    const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d\d[037])");
    for (const std::string& s : {a, b}) {
        ASSERT_TRUE(std::regex_match(s, shape)) << s;
        // The text read as UTC plus ten hours lies between the two clocks.
        std::tm tm{};
        ASSERT_TRUE(strptime(s.c_str(), "%Y-%m-%d %H:%M:%S", &tm));
        // timegm reads the text as if it were UTC; taking off ten hours gives the real instant
        // when local time is UTC+10.
        const std::time_t asUtc = timegm(&tm) - 10 * 3600;
        // One second of slack on each side covers the fraction that strptime leaves unread.
        EXPECT_GE(asUtc, before - 1) << s;
        EXPECT_LE(asUtc, after + 1) << s;
    }
}

TEST_F(SqlDialectTest, UpsertInsertsThenUpdatesTheSameRow) {
    // The note values carry ELSE, ";", a quote and an IF EXISTS text, so a rewriter that splits on
    // those inside literals would pick the wrong branch or cut the statement.
    auto upsert = [](const std::string& status, const std::string& total, const std::string& note) {
        const std::string where = " WHERE [CO] = '01'   AND [AppId] = '3'   AND [OrderId] = '5'";
        return "IF EXISTS ( SELECT [RecID] FROM WooOrders" + where + " ) UPDATE WooOrders SET [Status] = " +
               quote(status) + ",[Total] = " + quote(total) + ",[Note] = " + quote(note) + where +
               " ELSE INSERT INTO WooOrders ( [CO], [AppId], [OrderId], [Status], [Total], [Note] ) VALUES ( '01','3','5'," +
               quote(status) + "," + quote(total) + "," + quote(note) + ")";
    };
    // No row exists yet, so the ELSE branch inserts.
    db->execute(upsert("pending", "10.5", "first ELSE ; it's") + " ;\n");
    EXPECT_EQ(q("SELECT [CO], [AppId], [OrderId], [Status], [Total], [Note] FROM WooOrders"),
              "01|3|5|pending|10.5|first ELSE ; it's");
    // The row now exists, so the same text updates it in place; Total '12' reads back as 12.0 in
    // the REAL column.
    db->execute(upsert("processing", "12", "IF EXISTS (x) UPDATE") + " ;\n");
    EXPECT_EQ(q("SELECT [CO], [AppId], [OrderId], [Status], [Total], [Note] FROM WooOrders"),
              "01|3|5|processing|12.0|IF EXISTS (x) UPDATE");
}

struct UpsertCase {
    const char* what;
    const char* tsql;  // run twice with an existing row (K=5, V='old') and without
    const char* rowsWhenPresent;
    const char* rowsWhenAbsent;
};

TEST_F(SqlDialectTest, ConditionalWritesFollowTheBranchTheServerWouldTake) {
    // For "test on another table": T always has K = 1, so the update runs, and on an empty U it
    // changes nothing. For "key column changed": the row moves to K 6 and keeps 'old'.
    const UpsertCase cases[] = {
        {"no blank after SET",
         "IF EXISTS ( SELECT [RecID] FROM U WHERE [K] = '5' ) UPDATE U SET[V] = 'new' WHERE [K] = '5' ELSE INSERT INTO "
         "U ( [K], [V] ) VALUES ( '5','ins')",
         "5|new", "5|ins"},
        {"blank before UPDATE, hint in the test",
         "IF EXISTS ( SELECT [RecID] FROM U WITH (NOLOCK) WHERE [K] = '5' )  UPDATE U SET  [V] = 'new' WHERE [K] = '5' "
         "ELSE INSERT INTO U ( [K], [V] ) VALUES ( '5','ins')",
         "5|new", "5|ins"},
        {"key column set to its own value",
         "IF EXISTS ( SELECT [RecID] FROM U WHERE [K] = '5' ) UPDATE U SET [K] = '5', [V] = 'new' WHERE [K] = '5' ELSE "
         "INSERT INTO U ( [K], [V] ) VALUES ( '5','ins')",
         "5|new", "5|ins"},
        {"key column changed by the update",
         "IF EXISTS ( SELECT [RecID] FROM U WHERE [K] = '5' ) UPDATE U SET [K] = '6' WHERE [K] = '5' ELSE INSERT INTO "
         "U ( [K], [V] ) VALUES ( '5','ins')",
         "6|old", "5|ins"},
        {"CASE with ELSE inside the update",
         "IF EXISTS ( SELECT 1 FROM U WHERE [K] = 5 ) UPDATE U SET [V] = CASE WHEN [K] = 5 THEN 'new' ELSE 'x' END "
         "WHERE [K] = 5 ELSE INSERT INTO U ([K], [V]) VALUES (5, 'ins')",
         "5|new", "5|ins"},
        {"IF NOT EXISTS with ELSE",
         "IF NOT EXISTS (SELECT 1 FROM U WHERE [K] = 5) INSERT INTO U ([K], [V]) VALUES (5, 'ins') ELSE UPDATE U SET "
         "[V] = 'new' WHERE [K] = 5",
         "5|new", "5|ins"},
        {"semicolon before ELSE",
         "IF EXISTS (SELECT 1 FROM U WHERE [K] = 5) UPDATE U SET [V] = 'new' WHERE [K] = 5 ;\nELSE INSERT INTO U ([K], "
         "[V]) VALUES (5, 'ins')",
         "5|new", "5|ins"},
        {"IF NOT EXISTS without ELSE", "IF NOT EXISTS (SELECT 1 FROM U WHERE [K] = 5) INSERT INTO U ([K], [V]) VALUES (5, 'ins')",
         "5|old", "5|ins"},
        {"IF EXISTS without ELSE", "IF EXISTS (SELECT 1 FROM U WHERE [K] = 5) DELETE FROM U WHERE [K] = 5", "",
         ""},
        {"test on another table",
         "IF EXISTS (SELECT 1 FROM T WHERE [K] = 1) UPDATE U SET [V] = 'new' ELSE INSERT INTO U ([K], [V]) VALUES (9, 'x')",
         "5|new", ""},
        {"insert in both branches",
         "IF EXISTS (SELECT 1 FROM U WHERE [K] = 5) INSERT INTO U ([K], [V]) VALUES (7, 'seven') ELSE INSERT INTO U ([K], [V]) VALUES (5, "
         "'ins')",
         "5|old;7|seven", "5|ins"},
        {"delete that makes the test false",
         "IF EXISTS (SELECT 1 FROM U WHERE [K] = 5) DELETE FROM U WHERE [K] = 5 ELSE INSERT INTO U ([K], [V]) VALUES (5, 'ins')",
         "", "5|ins"},
    };
    for (const auto& c : cases) {
        for (bool present : {true, false}) {
            // U is dropped and recreated before each run so that no run sees another's rows. K is
            // UNIQUE, so a wrong extra insert would fail rather than add a row.
            test::runSqliteScript(file, "DROP TABLE IF EXISTS U; CREATE TABLE U (RecID INTEGER PRIMARY KEY AUTOINCREMENT, K INTEGER UNIQUE, V TEXT);");
            if (present) test::runSqliteScript(file, "INSERT INTO U (K, V) VALUES (5, 'old');");
            // The statement runs through the fixture's connection, while the setup above writes
            // the same file through a separate script run.
            db->execute(std::string(c.tsql) + " ;\n");
            EXPECT_EQ(q("SELECT [K], [V] FROM U ORDER BY [K]"), present ? c.rowsWhenPresent : c.rowsWhenAbsent)
                << c.what << (present ? " (row present)" : " (row absent)");
        }
    }
}

TEST_F(SqlDialectTest, TruncateEmptiesTheTable) {
    db->execute("TRUNCATE TABLE People");
    EXPECT_EQ(q("SELECT COUNT(*) FROM People"), "0");
}

TEST_F(SqlDialectTest, DocumentNumbersAreHandedOutOnceEach) {
    test::runSqliteScript(file,
                          "INSERT INTO CorvaleNumberSeries (CO, Branch, ModCode, TxTp, LastNumber) VALUES "
                          "('01', '001', 'DEB', 'DEBSOR', 41), ('01', '001', 'DEB', 'DEBPMT', 7);");
    // The series were seeded at 41 and 7; each call hands back LastNumber + 1 and stores it,
    // giving 42, then 43, and 8 for DEBPMT.
    const ResultSet first = db->query("EXEC CORVALE_GENERATE_NUMBER '01','001','DEB','DEBSOR'");
    // The result's single column must be named Number, as callers look it up by name.
    ASSERT_EQ(first.columnIndex("Number"), 0);
    EXPECT_EQ(flat(first), "42");
    EXPECT_EQ(q("EXEC CORVALE_GENERATE_NUMBER '01','001','DEB','DEBSOR'"), "43");
    // The EXECUTE keyword, a bracketed [dbo].[name] and blanks after commas are accepted as well.
    EXPECT_EQ(q("EXECUTE [dbo].[CORVALE_GENERATE_NUMBER] '01', '001', 'DEB', 'DEBPMT'"), "8");
    // A series without a row gives 0 and creates nothing.
    EXPECT_EQ(q("EXEC CORVALE_GENERATE_NUMBER '01','001','POS','POSVPM'"), "0");
    EXPECT_EQ(q("SELECT COUNT(*) FROM CorvaleNumberSeries"), "2");
    // Inside an open transaction the number is taken with it.
    db->begin();
    EXPECT_EQ(q("EXEC CORVALE_GENERATE_NUMBER '01','001','DEB','DEBSOR'"), "44");
    // The rollback undoes the increment, so the counter is back at 43 and the next call hands out
    // 44 again.
    db->rollback();
    EXPECT_EQ(q("EXEC CORVALE_GENERATE_NUMBER '01','001','DEB','DEBSOR'"), "44");
}

TEST_F(SqlDialectTest, TwoConnectionsAskingAtOnceNeverGetTheSameNumber) {
    test::runSqliteScript(file,
                          "INSERT INTO CorvaleNumberSeries (CO, Branch, ModCode, TxTp, LastNumber) VALUES "
                          "('01', '001', 'DEB', 'DEBSOR', 0);");
    // 40 numbers per thread, so 80 in all from a series starting at 0.
    constexpr int kPerThread = 40;
    // Each worker writes only its own slot of these arrays, so the threads need no lock between
    // them.
    std::vector<std::string> got[2];
    std::string errors[2];
    // Both threads open their connection before either asks for a number, so the calls overlap
    // rather than run one after the other.
    std::latch start(2);
    auto worker = [&](int w) {
        try {
            auto conn = connect();
            start.arrive_and_wait();
            for (int i = 0; i < kPerThread; ++i)
                got[w].push_back(flat(conn->query("EXEC CORVALE_GENERATE_NUMBER '01','001','DEB','DEBSOR'")));
        } catch (const std::exception& e) {
            // Exceptions are kept per worker, because one escaping a std::thread function would
            // call std::terminate.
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
    // 80 distinct values means no number was handed out twice.
    EXPECT_EQ(all.size(), 2u * kPerThread);
    std::set<std::string> expected;
    for (int i = 1; i <= 2 * kPerThread; ++i) expected.insert(std::to_string(i));
    // Exactly 1 to 80 means none was skipped either.
    EXPECT_EQ(all, expected);
}

TEST_F(SqlDialectTest, LoyaltyPointsAreSummedPerModuleAndMember) {
    test::runSqliteScript(file,
                          "INSERT INTO VIPPointsTxans (Module, VIPNo, Points) VALUES "
                          "('POS', 7, 10), ('POS', 7, 5), ('POS', 7, -3), ('POS', 8, 100), ('GSM', 7, 50);");
    // Member 7's POS points are 10 + 5 - 3 = 12; the 50 GSM points and member 8's rows are left
    // out.
    const ResultSet pos = db->query("EXEC [dbo].POS_GetVIPPoints 7");
    ASSERT_EQ(pos.columnIndex("TotalPoints"), 0);
    EXPECT_EQ(flat(pos), "12");
    EXPECT_EQ(q("EXEC [dbo].GSM_GetVIPPoints 7"), "50");
    // A quoted '8' selects the same as a bare number.
    EXPECT_EQ(q("EXEC dbo.POS_GetVIPPoints '8'"), "100");
    // A member with no rows gives 0, not NULL.
    EXPECT_EQ(q("EXEC [dbo].POS_GetVIPPoints 9"), "0");
}

TEST_F(SqlDialectTest, UnknownConstructsFailNamingTheStatement) {
    const char* const texts[] = {
        "EXEC sp_who",
        "EXEC [dbo].POS_GetVIPPoints @VIPNo",
        "EXEC [dbo].POS_GetVIPPoints [K]",
        "EXEC CORVALE_GENERATE_NUMBER '01','001','DEB'",
        "EXEC other.CORVALE_GENERATE_NUMBER '01','001','DEB','X'",
        "DECLARE @n INT",
        "SET NOCOUNT ON",
        "MERGE INTO T USING People ON 1 = 1 WHEN MATCHED THEN DELETE",
        "SELECT CONVERT(varchar(10), [K], [K]) FROM T",
        "SELECT DATEADD('day', 1, [V]) FROM T",
        "SELECT DATENAME(month, [V]) FROM T",
        "SELECT CONVERT(xml, [V]) FROM T",
        "SELECT [V] FROM T WHERE [K] = ?",
        "SELECT [V] FROM T WHERE [K] = @K",
        "UPDATE T WITH (UPDLOCK) SET [V] = 'x'",
        "SELECT TOP 10 PERCENT * FROM T",
        "SELECT TOP 1 [K] FROM T UNION SELECT [K] FROM T",
        "UPDATE TOP (1) T SET [V] = 'x'",
        "SELECT [V] FROM T FOR XML PATH('')",
        "SELECT STUFF([V], 1, 1, '') FROM T",
        // SQL Server's join of values escapes them as XML ('M &amp; L'); the
        // service joins in C++ instead.
        "INSERT INTO Options ([Id], [Options]) VALUES (1, (SELECT STUFF((SELECT ',' + value FROM (VALUES ('S'), "
        "('M & L')) AS T(value) FOR XML PATH('')), 1, 1, '')))",
        "IF EXISTS (SELECT 1 FROM T) SELECT 1",
        "IF EXISTS (SELECT 1 FROM T) BEGIN UPDATE T SET [V] = 'x' END",
        "BEGIN TRAN",
        "SELECT 'open literal FROM T",
        "SELECT [open name FROM T",
    };
    // Each text must be refused at translation time, before anything runs.
    for (const char* t : texts) {
        try {
            translateToSqlite(t);
            // ADD_FAILURE rather than FAIL, so that one accepted text still lets the loop check
            // the rest.
            ADD_FAILURE() << "no error for: " << t;
        } catch (const DbError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("in statement: "), std::string::npos) << msg;
            // The start of the statement is named in the message.
            EXPECT_NE(msg.find(std::string(t).substr(0, 12)), std::string::npos) << msg;
        }
    }
}

TEST_F(SqlDialectTest, AnUntranslatableStatementStopsTheWholeBatch) {
    std::string batch = "INSERT INTO T (K, V) VALUES (20, 'a') ;\n";
    batch += "EXEC sp_unknown 'x' ;\n";
    try {
        // The first statement is valid and the second has no SQLite form.
        db->execute(batch);
        FAIL() << "no error";
    } catch (const DbError& e) {
        // The message names the failing statement without its " ;".
        EXPECT_NE(std::string(e.what()).find("EXEC sp_unknown 'x'"), std::string::npos) << e.what();
    }
    // The valid insert before it leaves no row either.
    EXPECT_EQ(q("SELECT COUNT(*) FROM T WHERE [K] = 20"), "0");
}

}  // namespace
}  // namespace tobrix
