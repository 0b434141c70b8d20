// The schema has one source, the SQL Server DDL; the SQLite form is derived
// from it by the build. These tests read DDL the way a DBA writes it, check
// what the SQLite form does with it, and prove that the bundled SQLite
// databases have exactly the tables and columns of the SQL Server source.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SchemaDdl.h"
#include "db/SqlDialect.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {
namespace {

using test::flat;

// Parses and resolves scripts given as (name, text).
std::vector<DdlScript> parsed(const std::vector<std::pair<std::string, std::string>>& sources) {
    // Every script is parsed on its own first and only then resolved as a set. This is why the
    // cross-script checks can name two places, as in the case of one table declared in two scripts
    // below.
    std::vector<DdlScript> scripts;
    for (const auto& [name, text] : sources) scripts.push_back(ddl_Parse(text, name));
    ddl_Resolve(scripts);
    return scripts;
}

// Returns the message of the DdlError that parsing or resolving throws, or the marker "(no error)"
// when the sources pass. An expected fragment cannot be found in that marker, so a case the parser
// accepts fails. Only DdlError is caught; any other exception leaves the test.
std::string ddlError(const std::vector<std::pair<std::string, std::string>>& sources) {
    try {
        parsed(sources);
    } catch (const DdlError& e) {
        return e.what();
    }
    return "(no error)";
}

// A DBA's script: brackets, dbo., guards, named defaults, SSMS storage
// options, GO batches, names in other cases, seed rows and a procedure.
const char* const kDbaScript = R"sql(
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
/* Debtor transactions /* nested comment */ still a comment */
IF OBJECT_ID(N'[dbo].[DebTxan]', N'U') IS NULL
CREATE TABLE [dbo].[DebTxan] (
  [RecID]   INT IDENTITY(100,1) NOT NULL,
  [CO]      NVARCHAR(10) NOT NULL CONSTRAINT [DF_DebTxan_CO] DEFAULT (N''),
  [Account] VARCHAR(20) NOT NULL,
  [Amount]  DECIMAL(18,4) NOT NULL DEFAULT ((0)),
  [Rate]    FLOAT NULL,
  [Qty]     SMALLINT NOT NULL DEFAULT -1,
  [Posted]  BIT NOT NULL DEFAULT 0,
  [Stamp]   DATETIME NOT NULL DEFAULT GETDATE(),
  [Note]    NVARCHAR(MAX) COLLATE Latin1_General_CI_AS NULL,
  CONSTRAINT [PK_DebTxan] PRIMARY KEY CLUSTERED ([co] ASC, [ACCOUNT] ASC) WITH (PAD_INDEX = OFF) ON [PRIMARY]
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = 'IX_DebTxan_Rec' AND object_id = OBJECT_ID('dbo.DebTxan'))
CREATE UNIQUE NONCLUSTERED INDEX IX_DebTxan_Rec ON dbo.DEBTXAN (recid DESC) INCLUDE (Amount);
INSERT INTO DEBTxan (co, account, amount) VALUES (N'01', 'it''s', 12)
go
CREATE PROCEDURE dbo.Dx_Total @CO NVARCHAR(10), @Account VARCHAR(20) AS
BEGIN
  SELECT SUM(Amount) AS Total FROM DebTxan WHERE CO = @CO AND Account = @Account;
END
GO
)sql";

// build() turns a parsed script into its SQLite form, runs that into a file in the fixture's
// temporary directory and hands back the opened database, which the caller owns. Every call uses
// the same file name "t.db".
class SchemaDdlTest : public test::TobrixTest {
protected:
    // A database built from the SQLite form of `script`.
    std::unique_ptr<Database> build(const DdlScript& script) {
        const std::string file = tmp.file("t.db");
        schema_RunScript(file, ddl_SqliteScript(script), script.name);
        auto db = makeSqliteDatabase(file);
        db->open();
        return db;
    }
};

TEST_F(SchemaDdlTest, DbaScriptBecomesAnSqliteTableThatBehavesLikeSqlServers) {
    // The name carries a folder prefix like the bundled scripts, and it is the name the error
    // messages and the build use.
    const std::vector<DdlScript> scripts = parsed({{"store/90_deb.sql", kDbaScript}});
    const DdlScript& s = scripts[0];
    // The SET lines, the GO batches, the index and the seed row are not tables, so exactly one
    // table is left from the whole script.
    ASSERT_EQ(s.tables().size(), 1u);
    const DdlTable& t = *s.tables()[0];
    EXPECT_EQ(t.name, "DebTxan");
    // The flag is set because the CREATE TABLE sits under an IF OBJECT_ID(...) IS NULL test naming
    // the same table.
    EXPECT_TRUE(t.guarded);
    // Keys take the case of the declaration; key columns are NOT NULL.
    EXPECT_EQ(t.primaryKey, (std::vector<std::string>{"CO", "Account"}));
    // Column lookup ignores case: "co" and "AMOUNT" find CO and Amount.
    EXPECT_TRUE(t.column("co")->notNull);
    // The type keeps its declared precision and scale as text, upper case, without brackets.
    EXPECT_EQ(t.column("AMOUNT")->type, "DECIMAL(18,4)");
    // Note is declared NULL, and it is not part of the key, so it stays nullable.
    EXPECT_FALSE(t.column("Note")->notNull);
    ASSERT_EQ(s.procedures().size(), 1u);
    EXPECT_EQ(s.procedures()[0]->name, "Dx_Total");
    // The count is the number of @ parameters in the procedure's header, here @CO and @Account.
    EXPECT_EQ(s.procedures()[0]->parameters, 2);

    auto db = build(s);
    // The seed row: identity from its seed, the defaults of each type.
    EXPECT_EQ(flat(db->query("SELECT RecID, CO, Account, Amount, Rate, Qty, Posted, Note FROM debtxan")),
              "100|01|it's|12.0000|<null>|-1|0|<null>");
    EXPECT_EQ(db->query("SELECT Stamp FROM DEBTXAN").rows.at(0).at(0)->size(), 19u);  // yyyy-mm-dd hh:mm:ss
    // This insert gives no RecID, so it takes the next identity value: seed 100 plus increment 1
    // gives 101.
    db->execute("INSERT INTO DebTxan (CO, Account, Amount) VALUES ('02', 'x', 7)");
    EXPECT_EQ(flat(db->query("SELECT MAX(RecID) FROM DebTxan")), "101");
    // Decimal columns keep fractions in arithmetic, as SQL Server's decimals
    // do (an integer-typed 12 / 100 would be 0), with SQL Server's scale:
    // DECIMAL(18,4) / INT has 15 decimals, DECIMAL(38,4) / INT 6.
    EXPECT_EQ(flat(db->query("SELECT Amount / 100, SUM(Amount) / 8 FROM DebTxan WHERE CO = '01'")),
              "0.120000000000000|1.500000");
    // Text compares without regard to case, keys included.
    EXPECT_EQ(flat(db->query("SELECT COUNT(*) FROM DebTxan WHERE Account = 'IT''S'")), "1");
    // 'IT''S' under CO '01' clashes with the seed row's key ('01', 'it''s') because keys compare
    // without case.
    EXPECT_THROW(db->execute("INSERT INTO DebTxan (CO, Account) VALUES ('01', 'IT''S')"), DbError);
    // CO is a key column and so NOT NULL, even though the NOT NULL is only written once in the
    // declaration.
    EXPECT_THROW(db->execute("INSERT INTO DebTxan (CO, Account) VALUES (NULL, 'y')"), DbError);
    // The identity stays the row key; the declared key is unique.
    EXPECT_THROW(db->execute("INSERT INTO DebTxan (RecID, CO, Account) VALUES (100, '03', 'z')"), DbError);
    // The procedure is SQL Server's only.
    EXPECT_EQ(flat(db->query("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'Dx%'")), "0");
    // Names starting with sqlite are SQLite's own automatic indexes, so only the declared
    // IX_DebTxan_Rec is expected.
    EXPECT_EQ(flat(db->query("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite%'")),
              "IX_DebTxan_Rec");
}

TEST_F(SchemaDdlTest, BatchesSplitOnGoLinesOnly) {
    // kDbaScript has five GO lines (one written as go). Only blank text follows the last one, and
    // that gives no sixth batch.
    EXPECT_EQ(ddl_SplitBatches(kDbaScript).size(), 5u);
    // The GO inside the quoted string, the one after "--" and the bracketed [go] are not
    // separators. The line "  GO  " splits, with its leading blanks left at the end of the first
    // batch and its trailing blanks starting the second. "go -- done" splits with its comment
    // dropped. The blank text before the final " GO" yields no batch.
    const auto b = ddl_SplitBatches("SELECT 'GO\nGO'\n  GO  \n-- GO\nSELECT [go]\ngo -- done\n\n GO\n");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0], "SELECT 'GO\nGO'\n  ");
    EXPECT_EQ(b[1], "  \n-- GO\nSELECT [go]\n");
}

TEST_F(SchemaDdlTest, WhatSqlServerWouldTakeAsOneNameOrRefuseIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> sources;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"one table in two cases, two scripts",
         {{"common/a.sql", "CREATE TABLE DebTxan (A INT)"}, {"store/b.sql", "\nCREATE TABLE dbo.DEBTxan (B INT)"}},
         "store/b.sql:2: table DEBTxan is declared again (first as DebTxan in common/a.sql:1); names ignore case"},
        {"one column in two cases", {{"s.sql", "CREATE TABLE T (\n  Amount INT,\n  AMOUNT INT)"}},
         "s.sql:3: column AMOUNT is declared again"},
        {"an index name used twice",
         {{"s.sql", "CREATE TABLE T (A INT, B INT)\nCREATE INDEX IX ON T (A)\nCREATE INDEX ix ON T (B)"}},
         "s.sql:3: index ix is declared again"},
        {"an index named like a table", {{"s.sql", "CREATE TABLE T (A INT)\nCREATE INDEX t ON T (A)"}},
         "s.sql:2: index t is declared again"},
        {"a key on a missing column", {{"s.sql", "CREATE TABLE T (A INT, PRIMARY KEY (B))"}},
         "s.sql:1: table T has no column B"},
        {"a key listing a column twice", {{"s.sql", "CREATE TABLE T (A INT, UNIQUE (A, a))"}},
         "column A listed twice"},
        {"an index before its table", {{"s.sql", "CREATE INDEX IX ON T (A)\nCREATE TABLE T (A INT)"}},
         "s.sql:1: table T is not declared before this statement"},
        {"a guard naming another table", {{"s.sql", "IF OBJECT_ID('dbo.WooTag', 'U') IS NULL\nCREATE TABLE WooTags (A INT)"}},
         "s.sql:2: the guard tests WooTag but the statement creates WooTags"},
        {"another schema", {{"s.sql", "CREATE TABLE sales.T (A INT)"}}, "s.sql:1: a table name outside the dbo schema"},
        {"an unknown type", {{"s.sql", "CREATE TABLE T (\n  A GEOGRAPHY)"}}, "s.sql:2: unknown type GEOGRAPHY in column T.A"},
        {"a foreign key", {{"s.sql", "CREATE TABLE T (A INT, FOREIGN KEY (A) REFERENCES U (A))"}},
         "FOREIGN KEY and inline indexes are not supported"},
        {"a quoted default of a number", {{"s.sql", "CREATE TABLE T (A INT NOT NULL DEFAULT '')"}},
         "a quoted default for a number column in column T.A"},
        {"an identity on text", {{"s.sql", "CREATE TABLE T (A NVARCHAR(5) IDENTITY)"}},
         "IDENTITY on a column that is no integer"},
        {"two primary keys", {{"s.sql", "CREATE TABLE T (A INT PRIMARY KEY, B INT, PRIMARY KEY (B))"}},
         "table T has a second primary key"},
        {"a procedure inside a batch", {{"s.sql", "CREATE TABLE T (A INT)\nCREATE PROCEDURE P AS SELECT 1"}},
         "s.sql:2: CREATE PROCEDURE must be the first statement of its batch"},
        {"a seed row without a required column",
         {{"s.sql", "CREATE TABLE T (A INT NOT NULL, B INT NOT NULL DEFAULT 0)\nINSERT INTO T (B) VALUES (1)"}},
         "s.sql:2: the seed rows leave out A, which has no default"},
        {"a seed row of the wrong width", {{"s.sql", "CREATE TABLE T (A INT, B INT)\nINSERT T (A, B) VALUES (1)"}},
         "a row of 1 values for 2 columns"},
        {"a statement the generator does not know", {{"s.sql", "CREATE TABLE T (A INT)\nALTER TABLE T ADD B INT"}},
         "s.sql:2: unexpected \"ALTER\" at the start of a statement"},
        {"an unterminated string", {{"s.sql", "CREATE TABLE T (A NVARCHAR(5) DEFAULT 'x)\n\n"}},
         "s.sql:1: unterminated string"},
    };
    for (const Case& c : cases) {
        // The trace puts the case's description into any failure reported inside this loop pass.
        SCOPED_TRACE(c.what);
        EXPECT_NE(ddlError(c.sources).find(c.error), std::string::npos) << ddlError(c.sources);
    }
}

// ---- The bundled schema ----------------------------------------------------------

std::vector<DdlScript> bundledSource() {
    std::vector<std::pair<std::string, std::string>> sources;
    // substr(10) drops the "sqlserver/" prefix, so names read like "store/...". The folder filter
    // and the "sqlite/" + name lookup below both rely on that form.
    for (const SchemaFile* f : schema_Files("sqlserver/")) sources.emplace_back(f->path.substr(10), f->content);
    return parsed(sources);
}

TEST_F(SchemaDdlTest, BundledSqliteFormIsTheGeneratorsOutputOfTheSource) {
    const std::vector<DdlScript> scripts = bundledSource();
    ASSERT_FALSE(scripts.empty());
    // Each source script must have exactly one bundled SQLite counterpart; an extra or missing
    // generated file fails here.
    EXPECT_EQ(schema_Files("sqlite/").size(), scripts.size());
    // The bundled text must equal the generator's output byte for byte, so a source edit without
    // regenerating the SQLite form fails here.
    for (const DdlScript& s : scripts) EXPECT_EQ(test::bundledScript("sqlite/" + s.name), ddl_SqliteScript(s)) << s.name;
}

TEST_F(SchemaDdlTest, SqliteDatabasesHaveTheSourcesTablesAndColumns) {
    const std::vector<DdlScript> scripts = bundledSource();
    for (SchemaKind kind : {SchemaKind::Common, SchemaKind::Store}) {
        const std::string folder = schema_Folder(kind);
        SCOPED_TRACE(folder);
        // What the source declares: "table|column|type|notnull" lines.
        std::vector<std::string> expected;
        for (const DdlScript& s : scripts) {
            // rfind(folder, 0) == 0 is a prefix test: only scripts under this kind's folder belong
            // to this database.
            if (s.name.rfind(folder, 0) != 0) continue;
            for (const DdlTable* t : s.tables())
                for (const DdlColumn& c : t->columns)
                    expected.push_back(sfg_Upper(t->name) + "|" + sfg_Upper(c.name) + "|" +
                                       ddl_SqliteType(c) + "|" + (c.notNull ? "1" : "0"));
        }
        std::sort(expected.begin(), expected.end());
        ASSERT_FALSE(expected.empty());

        // The database file is named after the folder without its last character, one file per
        // kind.
        const std::string file = tmp.file(folder.substr(0, folder.size() - 1) + ".db");
        // The last argument is false here, while the demo-data test below passes true and then
        // finds seeded rows.
        schema_CreateDatabase(file, kind, false);
        auto db = makeSqliteDatabase(file);
        db->open();
        const ResultSet rs = db->query(
            "SELECT upper(m.name), upper(p.name), p.type, p.\"notnull\" FROM sqlite_master m, pragma_table_info(m.name) p "
            "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%'");
        std::vector<std::string> actual;
        // Each row is joined into the same "table|column|type|notnull" shape as the expected
        // lines, and both lists are sorted, so column order does not matter.
        for (const auto& row : rs.rows) actual.push_back(*row[0] + "|" + *row[1] + "|" + *row[2] + "|" + *row[3]);
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, expected);
        // Every text column carries the one text collation.
        const ResultSet ddl = db->query("SELECT sql FROM sqlite_master WHERE type = 'table' AND sql LIKE '% TEXT %'");
        for (const auto& row : ddl.rows)
            EXPECT_NE(row[0]->find("COLLATE " + std::string(kSqliteTextCollation)), std::string::npos) << *row[0];
        // Every decimal column holds its exact text under the decimal collation.
        const ResultSet decimals = db->query(
            "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table'"
            " AND p.type LIKE 'DECIMAL_TEXT(%' AND m.sql NOT LIKE '%\"' || p.name || '\" ' || p.type || '%COLLATE "
            + std::string(kSqliteDecimalCollation) + "%'");
        EXPECT_TRUE(decimals.rows.empty()) << *decimals.rows[0][0] << "." << *decimals.rows[0][1];
    }
}

TEST_F(SchemaDdlTest, EveryProcedureOfTheSourceIsOneTheRewriterRunsOnSqlite) {
    int procedures = 0;
    for (const DdlScript& s : bundledSource()) {
        for (const DdlProcedure* p : s.procedures()) {
            ++procedures;
            // Builds "EXEC [dbo].name" with one '1' per parameter; for example, two parameters
            // give "EXEC [dbo].P '1', '1'". Only the rewriting is checked, and nothing runs.
            std::string exec = "EXEC [dbo]." + p->name;
            for (int i = 0; i < p->parameters; ++i) exec += std::string(i ? ", " : " ") + "'1'";
            EXPECT_NO_THROW(translateToSqlite(exec)) << exec;
        }
    }
    // The bundled source declares exactly three procedures, so adding one means teaching the
    // rewriter its EXEC and raising this count.
    EXPECT_EQ(procedures, 3);
}

TEST_F(SchemaDdlTest, DemoDataLoadsWithPeriodsAroundToday) {
    const std::string file = tmp.file("store.db");
    // true loads the demo rows as well as the tables.
    schema_CreateDatabase(file, SchemaKind::Store, true);
    auto db = makeSqliteDatabase(file);
    db->open();
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char today[16];
    // The date is built in local time and formatted with slashes, the form the test compares
    // against FromDate and ToDate in SysAP.
    std::strftime(today, sizeof today, "%Y/%m/%d", &tm);
    const std::string t = quote(today);
    EXPECT_EQ(flat(db->query("SELECT COUNT(*) FROM SysAP WHERE CO = '01'")), "49");
    // The one period holding today must be active and open. Its AP number must match its starting
    // month, where (AP - 1) % 12 + 1 maps AP 13 to month 1 and AP 12 to month 12.
    EXPECT_EQ(flat(db->query("SELECT APActive, APOpen, (AP - 1) % 12 + 1 = CAST(substr(FromDate, 6, 2) AS INTEGER) "
                             "FROM SysAP WHERE FromDate <= " + t + " AND ToDate >= " + t)),
              "Y|Y|1");
    // Months follow each other without gaps, the older ones closed.
    EXPECT_EQ(flat(db->query("SELECT COUNT(*) FROM SysAP a JOIN SysAP b ON b.AP = a.AP + 1 "
                             "WHERE date(replace(b.FromDate, '/', '-'), '-1 day') = replace(a.ToDate, '/', '-')")),
              "48");
    // 23 of the 49 periods are closed.
    EXPECT_EQ(flat(db->query("SELECT COUNT(*) FROM SysAP WHERE APOpen = 'N'")), "23");
    EXPECT_EQ(flat(db->query("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '0'")), "5");
}

}  // namespace
}  // namespace tobrix
