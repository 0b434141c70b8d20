#include "db/Schema.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

#include "db/tsqlite/TsqlFunctions.h"

namespace tobrix {

void schema_RunScript(const std::string& file, const std::string& script, const std::string& name) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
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
    sqlite3_busy_timeout(db, 15000);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("Schema script " + name + " failed on " + file + ": " + msg);
}

void schema_CreateDatabase(const std::string& file, SchemaKind kind, bool withDemoData) {
    std::remove(file.c_str());
    const std::string sub = kind == SchemaKind::Common ? "common/" : "store/";
    // An empty database file even when no script exists yet for this kind.
    schema_RunScript(file, "PRAGMA user_version = 1;", "(create)");
    for (const auto& f : schema_Bundled())
        if (f.path.rfind("sqlite/" + sub, 0) == 0) schema_RunScript(file, f.content, f.path);
    if (!withDemoData) return;
    for (const auto& f : schema_Bundled())
        if (f.path.rfind("demo/" + sub, 0) == 0) schema_RunScript(file, f.content, f.path);
}

}  // namespace tobrix
