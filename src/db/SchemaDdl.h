// The ERP tables are written once, as SQL Server DDL a DBA would read
// (schema/sqlserver/). This unit reads that DDL into a small model and writes
// the SQLite form of it; the build runs it through tools/schema-gen, so the
// embedded databases of the demo and the tests are built from the same source
// as a SQL Server test installation.
//
// What the reader accepts (anything else is an error naming file and line):
//   GO                             batch separator (a line of its own)
//   SET <option> ON|OFF, PRINT     ignored
//   IF OBJECT_ID('[dbo.]T'[, 'U']) IS NULL CREATE TABLE [dbo.]T (...)
//   CREATE TABLE [dbo.]T (...) [ON [PRIMARY]] [TEXTIMAGE_ON [PRIMARY]]
//     columns: name type [IDENTITY[(seed, 1)]] [NULL | NOT NULL]
//              [[CONSTRAINT n] DEFAULT literal] [[CONSTRAINT n] PRIMARY KEY | UNIQUE]
//              [COLLATE c] (the collation is ignored: the SQLite form gets its own)
//     table constraints: [CONSTRAINT n] PRIMARY KEY | UNIQUE [[NON]CLUSTERED] (cols) [WITH (...)]
//   IF NOT EXISTS (SELECT ... FROM sys.indexes WHERE name = 'X' ...) CREATE INDEX X ...
//   CREATE [UNIQUE] [[NON]CLUSTERED] INDEX X ON [dbo.]T (cols [ASC|DESC]) [INCLUDE (...)] [WITH (...)]
//   INSERT INTO [dbo.]T (cols) VALUES (literals), ...      seed rows
//   [IF OBJECT_ID('P', 'P') IS NOT NULL] DROP PROCEDURE P  ignored
//   CREATE [OR ALTER] PROCEDURE P ...   first statement of its batch; not part
//     of the SQLite form (the SQLite rewriter turns EXEC of the ERP's
//     procedures into statements on their tables)
//
// Types: CHAR, NCHAR, VARCHAR, NVARCHAR, TEXT, NTEXT, SYSNAME, UNIQUEIDENTIFIER
// (text); BIT, TINYINT, SMALLINT, INT, BIGINT (integer); DECIMAL, NUMERIC,
// MONEY, SMALLMONEY (decimal); FLOAT, REAL; DATE, TIME, DATETIME, DATETIME2,
// SMALLDATETIME; BINARY, VARBINARY, IMAGE.
//
// Names compare without regard to case, as on SQL Server: a script that
// declares DebTxan and DEBTxan, or one column twice in another case, is
// refused, and an index or key may name its columns in any case.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/tsqlite/TsqlText.h"

namespace tobrix {

// The collation every text column of the SQLite form gets: SQL Server's
// default comparison of text (case-insensitive beyond ASCII, trailing
// blanks ignored), which every SQLite connection of the service registers
// (db/tsqlite/TsqlFunctions.h). Opening such a database with another
// SQLite program needs the extension tobrix_sqlext.so loaded first.
inline constexpr std::string_view kSqliteTextCollation = tsql::kCollationName;
// The collation of DECIMAL columns, which the SQLite form stores as their
// exact text ("2.6750", every digit of the scale): numeric order.
inline constexpr std::string_view kSqliteDecimalCollation = tsql::kDecimalCollationName;

class DdlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class DdlKind { Text, Integer, Decimal, Float, DateTime, Binary };

struct DdlColumn {
    std::string name;
    std::string type;                   // as declared, upper case: "NVARCHAR(50)", "DECIMAL(18,4)"
    DdlKind kind = DdlKind::Text;
    int precision = 0;                  // Decimal: DECIMAL(p,s), MONEY (19,4), SMALLMONEY (10,4)
    int scale = 0;
    bool notNull = false;               // also set for primary-key columns
    bool identity = false;
    long long identitySeed = 1;
    std::optional<std::string> defaultValue;  // SQLite text: 'x', 0, -1.5, NULL, (datetime(...))
    int line = 0;
};

struct DdlTable {
    std::string name;
    bool guarded = false;               // IF OBJECT_ID(...) IS NULL
    std::vector<DdlColumn> columns;
    std::vector<std::string> primaryKey;
    std::vector<std::vector<std::string>> uniques;
    int line = 0;

    // The column of that name in any case, or nullptr.
    const DdlColumn* column(std::string_view name) const;
};

struct DdlIndex {
    std::string name;
    std::string table;
    bool unique = false;
    bool guarded = false;
    std::vector<std::string> columns;   // each "Name" or "Name DESC"
    int line = 0;
};

struct DdlProcedure {
    std::string name;
    int parameters = 0;
    int line = 0;
};

struct DdlInsert {
    std::string table;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;  // SQLite literal text
    int line = 0;
};

using DdlItem = std::variant<DdlTable, DdlIndex, DdlProcedure, DdlInsert>;

struct DdlScript {
    std::string name;                   // e.g. "store/10_login.sql", used in messages
    std::vector<DdlItem> items;         // in the order of the source

    std::vector<const DdlTable*> tables() const;
    std::vector<const DdlProcedure*> procedures() const;
};

// Reads one SQL Server script. Throws DdlError "name:line: reason".
DdlScript ddl_Parse(std::string_view text, const std::string& name);

// Checks a set of scripts that share one database: table and index names
// unique without regard to case, every key, index and seed row naming an
// existing table and columns. Names in keys, indexes and seed rows take the
// case of their declaration. Throws DdlError.
void ddl_Resolve(std::vector<DdlScript>& scripts);

// The SQLite script of a resolved script.
std::string ddl_SqliteScript(const DdlScript& script);

// The kind of a SQL Server type name ("nvarchar", "DECIMAL"); nullopt when unknown.
std::optional<DdlKind> ddl_TypeKind(std::string_view typeName);

// The SQLite declared type of a column: "TEXT", "INTEGER", "REAL", "BLOB",
// and "DECIMAL_TEXT(p,s)" for a decimal, which has text affinity (so the
// stored text keeps every digit) and names the type for the SQLite
// translation, which rounds what is written to the scale.
std::string ddl_SqliteType(const DdlColumn& column);

// A number literal as the exact text a DECIMAL(p,s) column holds, rounded
// half away from zero to the scale ("2.675" in DECIMAL(18,4): "2.6750");
// nullopt when it is no number or its whole part does not fit.
std::optional<std::string> ddl_DecimalText(std::string_view literal, int precision, int scale);

// The batches of a SQL Server script (the text between GO lines), for
// sending one by one to a server; empty batches are left out.
std::vector<std::string> ddl_SplitBatches(std::string_view text);

}  // namespace tobrix
