// The embedded backend: an SQLite file, with the service's SQL Server text
// rewritten statement by statement, and SQL Server's collation and
// functions registered on the connection.
#include <sqlite3.h>

#include "db/Database.h"
#include "db/SqlDialect.h"
#include "db/tsqlite/TsqlFunctions.h"

namespace tobrix {

namespace {

class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(std::string path) : path_(std::move(path)) {}
    ~SqliteDatabase() override { close(); }

    void open() override {
        close();
        if (path_.empty()) throw DbError("No database file given for the embedded database.");
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close(db);
            throw DbError("Cannot open embedded database \"" + path_ + "\": " + msg);
        }
        if (tsql_RegisterSqliteFunctions(db) != SQLITE_OK) {
            std::string msg = sqlite3_errmsg(db);
            sqlite3_close(db);
            throw DbError("Cannot register the SQL Server functions on embedded database \"" + path_ + "\": " + msg);
        }
        db_ = db;
        sqlite3_busy_timeout(db_, 15000);
        sqlite3_extended_result_codes(db_, 1);
    }

    void close() noexcept override {
        if (!db_) return;
        if (inTx_) rollback();
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    bool isOpen() const override { return db_ != nullptr; }

    void begin() override {
        requireOpen();
        if (inTx_) throw DbError("A transaction is already active on the embedded database.");
        runOne("BEGIN IMMEDIATE", {}, nullptr);
        inTx_ = true;
    }

    void commit() override {
        requireOpen();
        if (!inTx_) throw DbError("No active transaction to commit.");
        runOne("COMMIT", {}, nullptr);
        inTx_ = false;
    }

    void rollback() noexcept override {
        if (!db_ || !inTx_) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTx_ = false;
    }

    bool inTransaction() const override { return inTx_; }

    void execute(const std::string& sql, const SqlParams& params) override { run(sql, params, nullptr); }

    ResultSet query(const std::string& sql, const SqlParams& params) override {
        ResultSet rs;
        run(sql, params, &rs);
        return rs;
    }

    SqlDialect dialect() const override { return SqlDialect::Sqlite; }
    std::string describe() const override { return "embedded database \"" + path_ + "\""; }

private:
    void requireOpen() const {
        if (!db_) throw DbError("The embedded database \"" + path_ + "\" is not open.");
    }

    void run(const std::string& sql, const SqlParams& params, ResultSet* out) {
        requireOpen();
        std::vector<std::string> statements = translateToSqlite(sql);
        const bool wrap = !inTx_ && statements.size() > 1;
        if (wrap) begin();
        // The commit is inside the try: a COMMIT that fails (a deferred
        // constraint, a lock) leaves SQLite's transaction open otherwise.
        try {
            // The result is that of the last statement that returns columns
            // (a SELECT followed by a write returns the SELECT's rows), as
            // SQL Server's batch gives it through ODBC.
            for (const std::string& s : statements) runOne(s, params, out);
            if (wrap) commit();
        } catch (...) {
            if (wrap) rollback();
            throw;
        }
    }

    void bind(sqlite3_stmt* st, const SqlParams& params, const std::string& sql) {
        const int count = sqlite3_bind_parameter_count(st);
        for (int i = 1; i <= count; ++i) {
            const char* raw = sqlite3_bind_parameter_name(st, i);
            const std::string name = raw && raw[0] == ':' ? raw + 1 : (raw ? raw : "?");
            const SqlParam* p = findParam(params, name);
            if (!p) throw DbError("The parameter :" + name + " has no value in statement: " + sql);
            int rc = SQLITE_OK;
            switch (p->type) {
                case SqlParam::Type::Null:
                    rc = sqlite3_bind_null(st, i);
                    break;
                case SqlParam::Type::Text:
                    rc = sqlite3_bind_text(st, i, p->text.data(), static_cast<int>(p->text.size()), SQLITE_TRANSIENT);
                    break;
                case SqlParam::Type::Integer:
                    rc = sqlite3_bind_int64(st, i, p->integer);
                    break;
                case SqlParam::Type::Float:
                    rc = sqlite3_bind_double(st, i, p->real);
                    break;
            }
            if (rc != SQLITE_OK) throw DbError(std::string(sqlite3_errmsg(db_)) + " in statement: " + sql);
        }
    }

    void runOne(const std::string& sql, const SqlParams& params, ResultSet* out) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, &tail);
        if (rc != SQLITE_OK) throw DbError(std::string(sqlite3_errmsg(db_)) + " in statement: " + sql);
        if (!st) return;  // blank text
        struct Finalizer {
            sqlite3_stmt* s;
            ~Finalizer() { sqlite3_finalize(s); }
        } fin{st};
        bind(st, params, sql);
        const int cols = sqlite3_column_count(st);
        if (cols == 0) out = nullptr;  // a write keeps the previous result
        if (out) {
            out->columns.clear();
            out->rows.clear();
            for (int i = 0; i < cols; ++i) out->columns.emplace_back(sqlite3_column_name(st, i));
        }
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!out) continue;
            std::vector<std::optional<std::string>> row;
            row.reserve(cols);
            for (int i = 0; i < cols; ++i) {
                if (sqlite3_column_type(st, i) == SQLITE_NULL) {
                    row.emplace_back(std::nullopt);
                } else {
                    const auto* txt = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    row.emplace_back(std::string(txt ? txt : "", static_cast<size_t>(sqlite3_column_bytes(st, i))));
                }
            }
            out->rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) throw DbError(std::string(sqlite3_errmsg(db_)) + " in statement: " + sql);
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    bool inTx_ = false;
};

}  // namespace

std::unique_ptr<Database> makeSqliteDatabase(const std::string& path) { return std::make_unique<SqliteDatabase>(path); }

}  // namespace tobrix
