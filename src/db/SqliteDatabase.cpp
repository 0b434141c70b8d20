// The embedded backend: an SQLite file, with the service's SQL Server text
// rewritten statement by statement, and SQL Server's collation and
// functions registered on the connection. The rewriter reads the column
// types from the file's own schema (a catalogue kept until the schema
// version changes).
//
// IDENTITY numbers are not given back by a rollback, as on SQL Server: the
// counters that the rolled-back transaction advanced (sqlite_sequence) are
// set back to the highest number it drew.
#include <sqlite3.h>

#include <utility>
#include <vector>

#include "db/Database.h"
#include "db/SqlDialect.h"
#include "db/tsqlite/TsqlFunctions.h"

namespace tobrix {

namespace {

class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(std::string path)
        : path_(std::move(path)), catalogue_([this](const std::string& table) { return columnsOf(table); }) {}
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
        catalogue_.clear();
        schemaVersion_ = -1;
    }

    void close() noexcept override {
        if (!db_) return;
        if (inTx_) rollback();
        if (schemaQuery_) sqlite3_finalize(schemaQuery_);
        schemaQuery_ = nullptr;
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
        const auto drawn = identityCounters();
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTx_ = false;
        keepIdentityGaps(drawn);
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

    // A table's (column, declared type) pairs, for the rewriter's catalogue.
    std::vector<std::pair<std::string, std::string>> columnsOf(const std::string& table) {
        std::vector<std::pair<std::string, std::string>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT name, type FROM pragma_table_info(?1)", -1, &st, nullptr) != SQLITE_OK)
            return out;
        sqlite3_bind_text(st, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            out.emplace_back(n ? n : "", t ? t : "");
        }
        sqlite3_finalize(st);
        return out;
    }

    // The catalogue, emptied when the schema has changed since it was read.
    // The schema version is read only when the file has changed at all (its
    // data version, which costs no read of the file): keyed reads pay nothing.
    SqlCatalogue* catalogue() {
        unsigned int dataVersion = 0;
        const bool known = sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &dataVersion) == SQLITE_OK;
        if (known && dataVersion == dataVersion_ && schemaVersion_ >= 0) return &catalogue_;
        dataVersion_ = dataVersion;
        if (!schemaQuery_ && sqlite3_prepare_v2(db_, "PRAGMA schema_version", -1, &schemaQuery_, nullptr) != SQLITE_OK) {
            schemaQuery_ = nullptr;
            catalogue_.clear();
            schemaVersion_ = -1;
            return &catalogue_;
        }
        long long version = -1;
        if (sqlite3_step(schemaQuery_) == SQLITE_ROW) version = sqlite3_column_int64(schemaQuery_, 0);
        sqlite3_reset(schemaQuery_);
        if (version != schemaVersion_ || version < 0) {
            catalogue_.clear();
            schemaVersion_ = version;
        }
        return &catalogue_;
    }

    // The IDENTITY counters (sqlite_sequence) as the transaction left them.
    std::vector<std::pair<std::string, long long>> identityCounters() noexcept {
        std::vector<std::pair<std::string, long long>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT name, seq FROM sqlite_sequence", -1, &st, nullptr) != SQLITE_OK) return out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out.emplace_back(n ? n : "", sqlite3_column_int64(st, 1));
        }
        sqlite3_finalize(st);
        return out;
    }

    // After a rollback: no counter goes below what the transaction drew.
    void keepIdentityGaps(const std::vector<std::pair<std::string, long long>>& drawn) noexcept {
        if (drawn.empty()) return;
        const auto now = identityCounters();
        for (const auto& [table, seq] : drawn) {
            bool present = false, behind = false;
            for (const auto& [t, s] : now)
                if (t == table) present = true, behind = s < seq;
            if (present && !behind) continue;
            sqlite3_stmt* st = nullptr;
            const char* sql = present ? "UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1"
                                      : "INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)";
            if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) continue;
            sqlite3_bind_text(st, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, seq);
            sqlite3_step(st);
            sqlite3_finalize(st);
        }
    }

    void run(const std::string& sql, const SqlParams& params, ResultSet* out) {
        requireOpen();
        std::vector<std::string> statements = translateToSqlite(sql, catalogue());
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
    SqliteCatalogue catalogue_;
    sqlite3_stmt* schemaQuery_ = nullptr;
    long long schemaVersion_ = -1;
    unsigned int dataVersion_ = 0;
};

}  // namespace

std::unique_ptr<Database> makeSqliteDatabase(const std::string& path) { return std::make_unique<SqliteDatabase>(path); }

}  // namespace tobrix
