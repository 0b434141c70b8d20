// Database access: one small interface with two backends.
//
// The SQL the service builds is SQL Server text. A backend decides how that
// text reaches its engine: the ODBC backend to SQL Server sends it unchanged,
// one batch per call; the embedded SQLite backend (and ODBC to an SQLite file)
// rewrites it statement by statement (SqlDialect.h).
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tobrix {

// Every error a backend meets (connect, prepare, execute, fetch, an SQL text
// the rewriter cannot translate) is a DbError carrying the driver's text.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SqlDialect { SqlServer, Sqlite };

// The rows of a query, fetched in full. Values are text as the driver
// renders them; NULL is an empty optional.
struct ResultSet {
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;

    // Index of a column by name, ignoring case; -1 when absent.
    int columnIndex(std::string_view name) const;
};

// A value for a named parameter (":Name" in the SQL text), bound by the
// driver: the value never becomes part of the SQL text.
struct SqlParam {
    enum class Type { Null, Text, Integer, Float };
    std::string name;  // without the colon; matched without regard to case
    Type type = Type::Null;
    std::string text;
    long long integer = 0;
    double real = 0;
};
using SqlParams = std::vector<SqlParam>;

// The parameter of that name, or null.
const SqlParam* findParam(const SqlParams& params, std::string_view name);

class Database {
public:
    virtual ~Database() = default;

    virtual void open() = 0;             // throws DbError
    virtual void close() noexcept = 0;
    virtual bool isOpen() const = 0;

    virtual void begin() = 0;            // throws DbError
    virtual void commit() = 0;           // throws DbError
    virtual void rollback() noexcept = 0;
    virtual bool inTransaction() const = 0;

    // Runs a batch of statements. Starts no transaction of its own when one is
    // open; otherwise a multi-statement batch runs in an implicit one.
    // Every ":Name" in the text needs a value in `params`.
    virtual void execute(const std::string& sql, const SqlParams& params = {}) = 0;
    // Runs a query (or a batch) and returns the rows of the last statement
    // that returns columns.
    virtual ResultSet query(const std::string& sql, const SqlParams& params = {}) = 0;

    virtual SqlDialect dialect() const = 0;
    // A description for log lines, without any password.
    virtual std::string describe() const = 0;
};

// Where a database lives. `connector` picks the backend: "SQLite" (any case)
// is the embedded file database named by `database`; "ODBC:<driver>" names an
// ODBC driver directly (an SQLite driver gets the SQLite dialect); anything
// else is SQL Server through the ODBC driver `odbcDriver`.
struct DbLocation {
    std::string connector;
    std::string host;
    std::string database;
    std::string user;
    std::string password;
    std::string odbcDriver;   // SQL Server ODBC driver name
    std::string odbcPort;     // optional port for the SQL Server driver
};

bool isEmbeddedConnector(std::string_view connector);

// What a driver's error text says about the database itself, rather than
// about the statement: Unreachable when the server could not be reached or
// the connection was lost (SQLSTATE class 08, a time-out, "Adaptive Server
// is unavailable", an embedded file that cannot be opened); CannotWrite when
// the database cannot take a write (a full disk or transaction log, a
// read-only database, an I/O error); None for everything else (a constraint,
// a syntax error, a missing column), which is the statement's own fault.
enum class DbFault { None, Unreachable, CannotWrite };
DbFault db_FaultOf(std::string_view driverText);

// Builds the backend for a location; the connection is not opened yet.
std::unique_ptr<Database> makeDatabase(const DbLocation& where);

std::unique_ptr<Database> makeSqliteDatabase(const std::string& path);
std::unique_ptr<Database> makeOdbcDatabase(const std::string& connectionString, SqlDialect dialect,
                                           const std::string& description);

// The ODBC connection string for SQL Server or an ODBC SQLite driver.
std::string odbcConnectionString(const DbLocation& where);

// The SQLite extension with SQL Server's collation and functions
// (tobrix_sqlext.so), which connections through the SQLite ODBC driver
// load: the file named by the environment variable TOBRIX_SQLITE_EXTENSION,
// else the one next to the program, in ../lib/tobrix, or where the build
// put it; "" when none is found.
std::string sqlite_ExtensionPath();

// The keys (lower case) and values of an ODBC connection string, in order;
// values may be written in braces with "}" doubled.
std::vector<std::pair<std::string, std::string>> odbcConnectionKeys(const std::string& connectionString);

}  // namespace tobrix
