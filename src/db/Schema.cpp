/*
 * Builds the bundled schema on either engine. For SQLite, schema_CreateDatabase deletes the file
 * and then calls schema_RunScript once per script; each call opens its own raw sqlite3 connection,
 * registers the T-SQL functions, runs the whole script and closes the connection. For SQL Server,
 * schema_InstallSqlServer splits each script into GO batches with ddl_SplitBatches and runs them
 * through an open Database. Both paths can end in schema_LoadDemoData, which runs the demo scripts
 * and, for stores, inserts monthly accounting periods computed from the local clock. Scripts run
 * in the order schema_Files returns them.
 */
#include "db/Schema.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "db/Database.h"
#include "db/SchemaDdl.h"
#include "db/SysFuncGlobal.h"
#include "db/tsqlite/TsqlFunctions.h"

namespace tobrix {

namespace {

// Runs every batch of a script (GO-separated) through `db`; an error names the script.
void runBatches(Database& db, const SchemaFile& f) {
    for (const std::string& batch : ddl_SplitBatches(f.content)) {
        try {
            db.execute(batch);
        } catch (const DbError& e) {
            throw DbError("Schema script " + f.path + " failed on " + db.describe() + ": " + e.what());
        }
    }
}

struct YearMonth {
    int year;
    int month;  // 1..12
};

YearMonth addMonths(YearMonth ym, int months) {
    // Counting months from year 0 lets offsets carry across years. For example, March 2024 minus 3
    // gives 2024*12 + 2 - 3 = 24287, which is December 2023.
    const int index = ym.year * 12 + (ym.month - 1) + months;
    return {index / 12, index % 12 + 1};
}

int daysIn(YearMonth ym) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    const bool leap = (ym.year % 4 == 0 && ym.year % 100 != 0) || ym.year % 400 == 0;
    return ym.month == 2 && leap ? 29 : days[ym.month - 1];
}

std::string dateText(YearMonth ym, int day) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", ym.year, ym.month, day);
    return buf;
}

// Monthly periods around today for every company; AP counts months since
// January 2000, so it ascends in time.
void addDemoPeriods(Database& db) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The POSIX reentrant form of localtime, so the periods follow the local calendar month.
    localtime_r(&now, &tm);
    const YearMonth today{tm.tm_year + 1900, tm.tm_mon + 1};
    const ResultSet companies = db.query("SELECT [CO] FROM SysCompany ORDER BY [CO]");
    for (const auto& row : companies.rows) {
        // Companies whose CO is NULL get no periods.
        if (!row.at(0)) continue;
        std::string sql = "INSERT INTO SysAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES";
        // 49 periods per company: 24 months back, the current month and 24 months ahead, all in
        // one multi-row INSERT.
        for (int n = -24; n <= 24; ++n) {
            const YearMonth ym = addMonths(today, n);
            // For example, March 2024 gives (2024 - 2000) * 12 + 3 = 291.
            const int ap = (ym.year - 2000) * 12 + ym.month;
            // Only the first row lacks the leading comma. APOpen is 'N' for months before last
            // month, so last month and later stay open.
            sql += std::string(n == -24 ? "\n" : ",\n") + "  (" + quote(*row[0]) + ", " + std::to_string(ap) + ", " +
                   quote(dateText(ym, 1)) + ", " + quote(dateText(ym, daysIn(ym))) + ", 'Y', " +
                   (n < -1 ? "'N'" : "'Y'") + ")";
        }
        db.execute(sql);
    }
}

}  // namespace

std::vector<const SchemaFile*> schema_Files(const std::string& prefix) {
    std::vector<const SchemaFile*> out;
    for (const SchemaFile& f : schema_Bundled())
        if (f.path.rfind(prefix, 0) == 0) out.push_back(&f);
    return out;
}

std::string schema_Folder(SchemaKind kind) { return kind == SchemaKind::Common ? "common/" : "store/"; }

void schema_RunScript(const std::string& file, const std::string& script, const std::string& name) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // A failed open can still hand back a handle that carries the message and must be closed;
        // a null handle means SQLite could not allocate one.
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("Cannot create database " + file + ": " + msg);
    }
    // Text columns carry SQL Server's collation: it must be known to create them.
    if (tsql_RegisterSqliteFunctions(db) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("Cannot register the SQL Server functions on " + file + ": " + msg);
    }
    // Waits up to 15 seconds for locks that other connections hold instead of failing at once.
    sqlite3_busy_timeout(db, 15000);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &err);
    // The message is copied before sqlite3_free, and the connection is closed before any throw, so
    // no handle is left open.
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("Schema script " + name + " failed on " + file + ": " + msg);
}

void schema_CreateDatabase(const std::string& file, SchemaKind kind, bool withDemoData) {
    // The result is ignored, so a file that does not exist yet is not an error.
    std::remove(file.c_str());
    // An empty database file even when no script exists yet for this kind.
    schema_RunScript(file, "PRAGMA user_version = 1;", "(create)");
    // Each script gets a fresh connection through schema_RunScript.
    for (const SchemaFile* f : schema_Files("sqlite/" + schema_Folder(kind))) schema_RunScript(file, f->content, f->path);
    if (!withDemoData) return;
    // Demo rows go through the Database layer only after every raw connection is closed.
    auto db = makeSqliteDatabase(file);
    db->open();
    schema_LoadDemoData(*db, kind);
}

void schema_InstallSqlServer(Database& db, SchemaKind kind, bool withDemoData) {
    // Nothing is removed first; the guards in the DDL leave existing objects as they are.
    for (const SchemaFile* f : schema_Files("sqlserver/" + schema_Folder(kind))) runBatches(db, *f);
    if (withDemoData) schema_LoadDemoData(db, kind);
}

void schema_LoadDemoData(Database& db, SchemaKind kind) {
    for (const SchemaFile* f : schema_Files("demo/" + schema_Folder(kind))) runBatches(db, *f);
    // Only stores get periods, and they read SysCompany, which the demo scripts just filled.
    if (kind == SchemaKind::Store) {
        try {
            addDemoPeriods(db);
        } catch (const DbError& e) {
            // Rewraps the error so it names the database.
            throw DbError("The demo accounting periods could not be added on " + db.describe() + ": " + e.what());
        }
    }
}

}  // namespace tobrix
