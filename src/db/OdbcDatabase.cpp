// The ODBC backend (unixODBC).
//
// SQL Server: the service's text goes to the server unchanged, one batch per
// SQLExecDirect, and every result of the batch is walked with SQLMoreResults.
// Transactions are BEGIN / COMMIT / ROLLBACK TRANSACTION statements. The
// session runs with XACT_ABORT ON and every batch that may write runs in a
// transaction, so a batch is all or nothing.
//
// SQLite through its ODBC driver (Driver=SQLite3): the driver accepts one
// statement per call, so the text is rewritten (SqlDialect.h) and run
// statement by statement. The connection loads the project's SQLite
// extension (LoadExt=, tobrix_sqlext.so) with the collation and functions
// the rewritten text uses, and checks that it did. Transactions are BEGIN IMMEDIATE / COMMIT /
// ROLLBACK statements, as on the embedded backend: the write lock is taken
// at the start, so two connections running read-then-write batches wait
// for each other instead of failing with "database is locked".
//
// Named parameters (":Name") become "?" markers bound with
// SQLBindParameter.
//
// The ODBC headers stay inside this file (they define BOOL and friends).
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/Watchdog.h"
#include "db/Database.h"
#include "db/MachineConfig.h"
#include "db/SqlDialect.h"
#include "db/SysFuncGlobal.h"
#include "db/tsqlite/TsqlFunctions.h"
#include "db/tsqlite/TsqlText.h"

namespace tobrix {

namespace {

constexpr int kLockTimeoutMs = 15000;
// The TDS protocol version FreeTDS speaks unless the user chose one (TDSVER
// in the environment). Left to negotiate ("auto"), FreeTDS waits without a
// limit for a server that accepts the connection and never answers; with a
// fixed version the login time-out covers the whole login.
constexpr const char* kDefaultTdsVersion = "7.4";
// A driver that has not returned this long after its own login time-out
// never will: the watchdog then ends the process (base/Watchdog.h).
constexpr std::chrono::seconds kConnectDeadlineGrace{10};
constexpr size_t kMaxStatementInMessage = 1000;
// Shorter passwords are not masked in driver texts: masking one or two
// letters everywhere would garble the message and hide nothing.
constexpr size_t kMinMaskedSecret = 4;

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

bool isFreeTdsDriver(const std::string& driver) {
    const std::string d = sfg_Lower(driver);
    return d.find("freetds") != std::string::npos || d.find("tdsodbc") != std::string::npos;
}

bool hasKey(const std::vector<std::pair<std::string, std::string>>& keys, const std::string& key) {
    for (const auto& kv : keys)
        if (kv.first == key) return true;
    return false;
}

std::string keyValue(const std::vector<std::pair<std::string, std::string>>& keys, const std::string& key) {
    for (const auto& kv : keys)
        if (kv.first == key) return kv.second;
    return "";
}

// The values of the password keys ("PWD", "Password").
std::vector<std::string> connectionSecrets(const std::string& cs) {
    std::vector<std::string> secrets;
    for (const auto& [key, value] : odbcConnectionKeys(cs)) {
        if ((key != "pwd" && key != "password") || value.empty()) continue;
        secrets.push_back(value);
        const std::string t = sfg_Trim(value);
        if (!t.empty() && t != value) secrets.push_back(t);
    }
    return secrets;
}

std::string shortened(const std::string& sql) {
    std::string s = sfg_Trim(sql);
    if (s.size() > kMaxStatementInMessage) s = s.substr(0, kMaxStatementInMessage) + " ...";
    return s;
}

// True when a SQL Server batch must run in a transaction of its own to be
// all or nothing: it holds several statements (a ";" outside literals, names
// and comments with more text after it), or a word that may write. T-SQL
// needs no ";" between statements, so "INSERT ... INSERT ... SELECT ..." is
// several statements too, and each would commit on its own.
bool needsOwnTransaction(const std::string& sql) {
    static const char* const kWriting[] = {"INSERT", "UPDATE", "DELETE", "MERGE", "EXEC",  "EXECUTE",
                                           "TRUNCATE", "CREATE", "DROP",  "ALTER", "INTO"};
    bool separated = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            for (++i; i < sql.size(); ++i) {
                if (sql[i] != close) continue;
                if (i + 1 < sql.size() && sql[i + 1] == close) {
                    ++i;
                    continue;
                }
                break;
            }
            if (separated) return true;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            // Block comments nest in T-SQL.
            int depth = 0;
            for (; i + 1 < sql.size(); ++i) {
                if (sql[i] == '/' && sql[i + 1] == '*') ++depth, ++i;
                else if (sql[i] == '*' && sql[i + 1] == '/' && (++i, --depth == 0)) break;
            }
            if (depth != 0) i = sql.size();
        } else if (c == ';') {
            separated = true;
        } else if (!std::isspace(static_cast<unsigned char>(c)) && separated) {
            return true;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#') {
            size_t end = i;
            while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_' ||
                                        sql[end] == '@' || sql[end] == '#' || sql[end] == '$'))
                ++end;
            const std::string word = sfg_Upper(sql.substr(i, end - i));
            for (const char* w : kWriting)
                if (word == w) return true;
            i = end - 1;
        }
    }
    return false;
}

class OdbcDatabase final : public Database {
public:
    OdbcDatabase(std::string connectionString, SqlDialect dialect, std::string description)
        : catalogue_([this](const std::string& table) { return columnsOf(table); }),
          conn_(std::move(connectionString)),
          dialect_(dialect),
          description_(std::move(description)),
          secrets_(connectionSecrets(conn_)) {
        const auto keys = odbcConnectionKeys(conn_);
        auto add = [this](const std::string& pair) {
            if (!conn_.empty() && conn_.back() != ';') conn_ += ';';
            conn_ += pair + ";";
        };
        if (dialect_ == SqlDialect::Sqlite) {
            // The SQLite driver creates a missing database file by default; a
            // mistyped path must fail like any unreachable database instead.
            if (!hasKey(keys, "nocreat")) add("NoCreat=1");
            // Wait for another writer as long as the embedded backend does.
            if (!hasKey(keys, "timeout")) add("Timeout=" + std::to_string(kLockTimeoutMs));
            // SQL Server's collation and functions, as on the embedded
            // backend; the driver loads the extensions listed, comma-separated.
            extension_ = sqlite_ExtensionPath();
            if (!extension_.empty() && extension_.find_first_of(",;{}") == std::string::npos) {
                const std::string other = keyValue(keys, "loadext");
                if (hasKey(keys, "loadext")) removeKey("loadext");
                add("LoadExt=" + (other.empty() ? extension_ : other + "," + extension_));
            }
        } else if (isFreeTdsDriver(keyValue(keys, "driver"))) {
            // Texts travel as UTF-8 in both directions (FreeTDS would use its
            // configured client character set otherwise).
            if (!hasKey(keys, "clientcharset")) add("ClientCharset=UTF-8");
            const char* tdsver = std::getenv("TDSVER");
            if (!hasKey(keys, "tds_version") && !(tdsver && *tdsver))
                add(std::string("TDS_Version=") + kDefaultTdsVersion);
        }
    }

    ~OdbcDatabase() override { close(); }

    OdbcDatabase(const OdbcDatabase&) = delete;
    OdbcDatabase& operator=(const OdbcDatabase&) = delete;

    void open() override {
        close();
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
            env_ = SQL_NULL_HENV;
            throw DbError("Cannot connect to " + description_ + ": the ODBC driver manager is not available.");
        }
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
            std::string why = diagnostics(SQL_HANDLE_ENV, env_);
            freeHandles();
            throw DbError("Cannot connect to " + description_ + ": " + why);
        }
        const long loginTimeout = gSettings.sqlLoginTimeout > 0 ? gSettings.sqlLoginTimeout : 15;
        SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), 0);
        std::vector<SQLCHAR> text(conn_.begin(), conn_.end());
        text.push_back(0);
        SQLSMALLINT outLen = 0;
        SQLRETURN rc;
        {
            const WatchdogDeadline deadline(std::chrono::seconds(loginTimeout) + kConnectDeadlineGrace,
                                            "The connection to " + description_);
            rc = SQLDriverConnect(dbc_, nullptr, text.data(), SQL_NTS, nullptr, 0, &outLen, SQL_DRIVER_NOPROMPT);
        }
        std::fill(text.begin(), text.end(), SQLCHAR{0});
        if (!succeeded(rc)) {
            std::string why = diagnostics(SQL_HANDLE_DBC, dbc_);
            freeHandles();
            throw DbError("Cannot connect to " + description_ + ": " + why);
        }
        connected_ = true;
        inTx_ = false;
        catalogue_.clear();
        if (dialect_ == SqlDialect::Sqlite) checkExtension();
        if (dialect_ == SqlDialect::SqlServer) {
            // A run-time error ends the batch and rolls its transaction back,
            // so no statement after it runs and no COMMIT in the batch keeps
            // half of it (SQL Server's default goes on with the next statement).
            try {
                runDirect("SET XACT_ABORT ON", nullptr);
            } catch (const DbError& e) {
                close();
                throw DbError("Cannot connect to " + description_ + ": " + e.what());
            }
        }
    }

    void close() noexcept override {
        if (connected_) {
            if (inTx_) rollback();
            SQLDisconnect(dbc_);
            connected_ = false;
        }
        freeHandles();
    }

    bool isOpen() const override { return connected_; }

    // Transactions are statements on both engines. A SQL Server that ends a
    // transaction of its own (an error under XACT_ABORT, or one that dooms
    // the transaction) leaves the driver's transaction calls out of step with
    // it; a ROLLBACK guarded by @@TRANCOUNT cannot be.
    void begin() override {
        requireOpen();
        if (inTx_) throw DbError("A transaction is already active on " + description_ + ".");
        try {
            runDirect(dialect_ == SqlDialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN TRANSACTION", nullptr);
        } catch (const DbError& e) {
            throw DbError("Cannot start a transaction: " + std::string(e.what()));
        }
        inTx_ = true;
    }

    void commit() override {
        requireOpen();
        if (!inTx_) throw DbError("No active transaction to commit.");
        try {
            runDirect(dialect_ == SqlDialect::Sqlite ? "COMMIT" : "COMMIT TRANSACTION", nullptr);
        } catch (const DbError& e) {
            throw DbError("Cannot commit the transaction: " + std::string(e.what()));
        }
        inTx_ = false;
    }

    void rollback() noexcept override {
        if (!connected_ || !inTx_) return;
        // SQLite: the IDENTITY numbers the transaction drew stay drawn, as on
        // SQL Server (see the embedded backend).
        ResultSet drawn;
        if (dialect_ == SqlDialect::Sqlite) {
            try {
                runDirect("SELECT name, seq FROM sqlite_sequence", &drawn);
            } catch (...) {
                drawn = ResultSet{};
            }
        }
        try {
            runDirect(dialect_ == SqlDialect::Sqlite ? "ROLLBACK" : "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION", nullptr);
        } catch (...) {
            // The engine may already have rolled back on its own (SQLite after
            // an I/O or lock error); nothing is left to undo.
        }
        inTx_ = false;
        for (const auto& row : drawn.rows) {
            if (row.size() != 2 || !row[0] || !row[1]) continue;
            SqlParams p(2);
            p[0].name = "Name";
            p[0].type = SqlParam::Type::Text;
            p[0].text = *row[0];
            p[1].name = "Seq";
            p[1].type = SqlParam::Type::Integer;
            p[1].integer = std::strtoll(row[1]->c_str(), nullptr, 10);
            try {
                std::vector<std::string> names;
                runDirect(sql_PositionalParameters(
                              "UPDATE sqlite_sequence SET seq = :Seq WHERE name = :Name AND seq < :Seq", names),
                          nullptr, names, p);
                runDirect(sql_PositionalParameters("INSERT INTO sqlite_sequence (name, seq) SELECT :Name, :Seq WHERE "
                                                   "NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = :Name)",
                                                   names),
                          nullptr, names, p);
            } catch (...) {
                // A counter that cannot be kept only loses the gap.
            }
        }
    }

    bool inTransaction() const override { return inTx_; }

    void execute(const std::string& sql, const SqlParams& params) override { run(sql, params, nullptr, true); }

    ResultSet query(const std::string& sql, const SqlParams& params) override {
        ResultSet rs;
        run(sql, params, &rs, false);
        return rs;
    }

    SqlDialect dialect() const override { return dialect_; }
    std::string describe() const override { return description_; }

private:
    struct Statement {
        SQLHSTMT h = SQL_NULL_HSTMT;
        ~Statement() {
            if (h != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h);
        }
    };

    void requireOpen() const {
        if (!connected_) throw DbError("The database " + description_ + " is not open.");
    }

    void freeHandles() noexcept {
        if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
        dbc_ = SQL_NULL_HDBC;
        env_ = SQL_NULL_HENV;
        connected_ = false;
        inTx_ = false;
    }

    // Every diagnostic record of a handle, as "[SQLSTATE] text", with any
    // password of the connection string masked.
    std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) const {
        std::string out;
        for (SQLSMALLINT i = 1;; ++i) {
            SQLCHAR state[6] = {0};
            SQLINTEGER native = 0;
            SQLSMALLINT len = 0;
            std::vector<SQLCHAR> msg(1024);
            SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, msg.data(),
                                         static_cast<SQLSMALLINT>(msg.size()), &len);
            if (rc == SQL_SUCCESS_WITH_INFO && len >= static_cast<SQLSMALLINT>(msg.size())) {
                msg.resize(static_cast<size_t>(len) + 1);
                rc = SQLGetDiagRec(type, handle, i, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()),
                                   &len);
            }
            if (!succeeded(rc)) break;
            std::string text(reinterpret_cast<const char*>(msg.data()));
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (!out.empty()) out += "; ";
            out += "[" + std::string(reinterpret_cast<const char*>(state)) + "] " + text;
        }
        if (out.empty()) out = "unknown ODBC error";
        return masked(out);
    }

    std::string masked(std::string text) const {
        for (const std::string& secret : secrets_) {
            if (secret.size() < kMinMaskedSecret) continue;
            for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
                text.replace(at, secret.size(), "***");
        }
        return text;
    }

    void run(const std::string& sql, const SqlParams& params, ResultSet* out, bool isWrite) {
        requireOpen();
        std::vector<std::string> statements;
        bool several;
        if (dialect_ == SqlDialect::Sqlite) {
            statements = translateToSqlite(sql, &catalogue_);
            for (const std::string& s : statements) {
                // A change of the schema through this connection: read it again.
                const std::string first = sfg_Upper(s.substr(0, s.find_first_of(" \t\r\n")));
                if (first == "CREATE" || first == "DROP" || first == "ALTER") catalogue_.clear();
            }
            several = statements.size() > 1;
        } else {
            statements.push_back(sql);
            // A write batch always runs as a unit; a read when it holds
            // several statements or may write.
            several = isWrite || needsOwnTransaction(sql);
        }
        const bool wrap = !inTx_ && several;
        if (wrap) begin();
        // A failed commit must end the transaction too (see the embedded backend).
        try {
            for (const std::string& s : statements) {
                // Without values the text goes as it is (a ":" in a SQL
                // Server literal means nothing); the rewritten SQLite text
                // only holds ":Name" where the caller wrote a parameter.
                std::vector<std::string> names;
                if (!params.empty() || (dialect_ == SqlDialect::Sqlite && s.find(':') != std::string::npos))
                    runDirect(sql_PositionalParameters(s, names), out, names, params);
                else
                    runDirect(s, out, names, params);
            }
            if (wrap) commit();
        } catch (...) {
            if (wrap) rollback();
            throw;
        }
    }

    // The values of the "?" markers, kept alive until the statement is done.
    struct BoundValue {
        std::vector<SQLWCHAR> wide;
        std::string narrow;
        long long integer = 0;
        double real = 0;
        SQLLEN indicator = 0;
    };

    void bindParameters(SQLHSTMT h, const std::vector<std::string>& names, const SqlParams& params,
                        std::vector<BoundValue>& values, const std::string& sql) const {
        values.resize(names.size());
        for (size_t k = 0; k < names.size(); ++k) {
            const SqlParam* p = findParam(params, names[k]);
            if (!p) {
                std::string msg = "The parameter :" + names[k] + " has no value";
                if (dialect_ == SqlDialect::Sqlite) msg += " in statement: " + masked(shortened(sql));
                throw DbError(msg);
            }
            BoundValue& v = values[k];
            const auto n = static_cast<SQLUSMALLINT>(k + 1);
            SQLRETURN rc = SQL_SUCCESS;
            switch (p->type) {
                case SqlParam::Type::Null:
                    v.narrow = " ";
                    v.indicator = SQL_NULL_DATA;
                    rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, v.narrow.data(), 0,
                                          &v.indicator);
                    break;
                case SqlParam::Type::Text:
                    if (dialect_ == SqlDialect::SqlServer) {
                        // UTF-16 for NVARCHAR: every character arrives whatever
                        // the client character set.
                        for (char32_t c : tsql::toCodePoints(p->text)) {
                            if (c >= 0x110000) c = 0xFFFD;
                            if (c >= 0x10000) {
                                v.wide.push_back(static_cast<SQLWCHAR>(0xD800 + ((c - 0x10000) >> 10)));
                                v.wide.push_back(static_cast<SQLWCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF)));
                            } else {
                                v.wide.push_back(static_cast<SQLWCHAR>(c));
                            }
                        }
                        const size_t units = v.wide.size();
                        v.wide.push_back(0);
                        v.indicator = static_cast<SQLLEN>(units * sizeof(SQLWCHAR));
                        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                              units > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR,
                                              units == 0 ? 1 : units, 0, v.wide.data(), v.indicator, &v.indicator);
                    } else {
                        v.narrow = p->text;
                        v.indicator = static_cast<SQLLEN>(v.narrow.size());
                        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                              v.narrow.empty() ? 1 : v.narrow.size(), 0, v.narrow.data(), v.indicator,
                                              &v.indicator);
                    }
                    break;
                case SqlParam::Type::Integer:
                    v.integer = p->integer;
                    rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &v.integer, 0,
                                          nullptr);
                    break;
                case SqlParam::Type::Float:
                    v.real = p->real;
                    rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &v.real, 0, nullptr);
                    break;
            }
            if (!succeeded(rc)) fail(h, sql);
        }
    }

    // Runs one text with SQLExecDirect and walks all its results; the last
    // result with columns goes to `out`.
    void runDirect(const std::string& sql, ResultSet* out, const std::vector<std::string>& names = {},
                   const SqlParams& params = {}) {
        Statement st;
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st.h))) {
            st.h = SQL_NULL_HSTMT;
            throw DbError("Cannot prepare a statement: " + diagnostics(SQL_HANDLE_DBC, dbc_));
        }
        // A statement that runs longer fails with the driver's time-out
        // error (the batch is rolled back); 0 means no limit.
        if (gSettings.sqlQueryTimeout > 0)
            SQLSetStmtAttr(st.h, SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(gSettings.sqlQueryTimeout)), 0);
        std::vector<BoundValue> values;
        bindParameters(st.h, names, params, values, sql);
        std::vector<SQLCHAR> text(sql.begin(), sql.end());
        text.push_back(0);
        SQLRETURN rc = SQLExecDirect(st.h, text.data(), static_cast<SQLINTEGER>(sql.size()));
        if (!succeeded(rc) && rc != SQL_NO_DATA) fail(st.h, sql);
        for (;;) {
            SQLSMALLINT cols = 0;
            if (succeeded(rc) && succeeded(SQLNumResultCols(st.h, &cols)) && cols > 0) {
                ResultSet rs = fetchAll(st.h, cols, sql);
                if (out) *out = std::move(rs);
            }
            rc = SQLMoreResults(st.h);
            if (rc == SQL_NO_DATA) break;
            if (!succeeded(rc)) fail(st.h, sql);
        }
    }

    [[noreturn]] void fail(SQLHSTMT h, const std::string& sql) const {
        std::string msg = diagnostics(SQL_HANDLE_STMT, h);
        // The SQLite dialect names the statement that failed, as the
        // embedded backend does; a SQL Server batch is kept in the error
        // file by the caller and its driver text gives the line.
        if (dialect_ == SqlDialect::Sqlite) msg += " in statement: " + masked(shortened(sql));
        throw DbError(msg);
    }

    ResultSet fetchAll(SQLHSTMT h, SQLSMALLINT cols, const std::string& sql) const {
        ResultSet rs;
        std::vector<bool> binary;
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
            std::vector<SQLCHAR> name(256);
            SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLRETURN rc = SQLDescribeCol(h, c, name.data(), static_cast<SQLSMALLINT>(name.size()), &len, &type, &size,
                                          &digits, &nullable);
            if (succeeded(rc) && len >= static_cast<SQLSMALLINT>(name.size())) {
                name.resize(static_cast<size_t>(len) + 1);
                rc = SQLDescribeCol(h, c, name.data(), static_cast<SQLSMALLINT>(name.size()), &len, &type, &size,
                                    &digits, &nullable);
            }
            if (!succeeded(rc)) fail(h, sql);
            rs.columns.emplace_back(reinterpret_cast<const char*>(name.data()));
            // Binary columns (pictures) arrive as their bytes, not as hex text.
            binary.push_back(type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY);
        }
        for (;;) {
            SQLRETURN rc = SQLFetch(h);
            if (rc == SQL_NO_DATA) break;
            if (!succeeded(rc)) fail(h, sql);
            std::vector<std::optional<std::string>> row;
            row.reserve(static_cast<size_t>(cols));
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c)
                row.push_back(value(h, c, sql, binary[c - 1]));
            rs.rows.push_back(std::move(row));
        }
        return rs;
    }

    // One column of the current row as text (a binary column as its bytes),
    // read in pieces so that values of any length arrive whole; NULL is an
    // empty optional.
    std::optional<std::string> value(SQLHSTMT h, SQLUSMALLINT col, const std::string& sql, bool binary) const {
        std::string v;
        char buf[16384];
        // Text pieces end in a NUL the driver adds; binary pieces fill the buffer.
        const size_t room = binary ? sizeof buf : sizeof buf - 1;
        for (;;) {
            SQLLEN ind = 0;
            SQLRETURN rc = SQLGetData(h, col, binary ? SQL_C_BINARY : SQL_C_CHAR, buf, sizeof buf, &ind);
            if (rc == SQL_NO_DATA) break;
            if (!succeeded(rc)) fail(h, sql);
            if (ind == SQL_NULL_DATA) return std::nullopt;
            const bool truncated = ind == SQL_NO_TOTAL || ind > static_cast<SQLLEN>(room);
            const size_t got = truncated ? room : static_cast<size_t>(ind);
            v.append(buf, got);
            if (!truncated) break;
        }
        return v;
    }

    // Fails the connection when the SQLite extension did not load (the
    // driver only notes that in a diagnostic).
    void checkExtension() {
        std::string why;
        try {
            ResultSet rs;
            runDirect("SELECT tsql_version()", &rs);
            if (rs.rows.size() == 1 && rs.rows[0].size() == 1 && rs.rows[0][0] == kTsqlFunctionsVersion) return;
            why = "it reports another version";
        } catch (const DbError& e) {
            why = e.what();
        }
        close();
        throw DbError("Cannot connect to " + description_ + ": the SQLite extension with SQL Server's functions (" +
                      (extension_.empty() ? std::string("tobrix_sqlext.so, not found") : extension_) +
                      ") is not loaded: " + why);
    }

    void removeKey(const std::string& key) {
        std::string rebuilt;
        for (const auto& [k, v] : odbcConnectionKeys(conn_)) {
            if (k == key) continue;
            rebuilt += k + "=" + (v.find_first_of(";{}") != std::string::npos ? "{" + v + "}" : v) + ";";
        }
        conn_ = rebuilt;
    }

    // A table's (column, declared type) pairs, for the rewriter's catalogue.
    std::vector<std::pair<std::string, std::string>> columnsOf(const std::string& table) {
        std::vector<std::pair<std::string, std::string>> out;
        try {
            SqlParams p(1);
            p[0].name = "Table";
            p[0].type = SqlParam::Type::Text;
            p[0].text = table;
            std::vector<std::string> names;
            ResultSet rs;
            runDirect(sql_PositionalParameters("SELECT name, type FROM pragma_table_info(:Table)", names), &rs, names,
                      p);
            for (const auto& row : rs.rows)
                if (row.size() == 2 && row[0]) out.emplace_back(*row[0], row[1] ? *row[1] : "");
        } catch (const DbError&) {
            // Unknown: the statement is translated without the table's types.
        }
        return out;
    }

    SqliteCatalogue catalogue_;
    std::string conn_;
    std::string extension_;
    SqlDialect dialect_;
    std::string description_;
    std::vector<std::string> secrets_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    bool inTx_ = false;
};

}  // namespace

std::unique_ptr<Database> makeOdbcDatabase(const std::string& connectionString, SqlDialect dialect,
                                           const std::string& description) {
    return std::make_unique<OdbcDatabase>(connectionString, dialect, description);
}

}  // namespace tobrix
