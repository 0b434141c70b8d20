/*
 * Helpers for fixture tests: temporary folders, SQLite scripts run with the T-SQL function set
 * registered, flattened results, file reads and writes, and one reset of all global state.
 * TobrixTest resets the globals, points the home, SQL, log and temp paths into its own temporary
 * folder, then creates the data modules. TearDown resets again so no state leaks into the next
 * test.
 */
#include "TestSupport.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/ServiceGlobals.h"
#include "app/ServiceSeams.h"
#include "base/RowFaults.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"
#include "db/tsqlite/TsqlFunctions.h"
#include "import/OrderImportState.h"
#include "import/SysCustomers.h"
#include "sms/SysComms.h"
#include "sms/SysSendSMS.h"

namespace tobrix::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tobrix-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void runSqliteScript(const std::string& dbFile, const std::string& script) {
    sqlite3* db = nullptr;
    if (sqlite3_open(dbFile.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + dbFile);
    // Registering the T-SQL functions lets a script call them through SQLite.
    tsql_RegisterSqliteFunctions(db);
    char* err = nullptr;
    int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &err);
    // The message is copied before sqlite3_free, and the handle is closed before the throw, so
    // neither leaks on failure.
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("script failed on " + dbFile + ": " + msg);
}

std::string flat(const ResultSet& rs) {
    std::string out;
    for (size_t r = 0; r < rs.rows.size(); ++r) {
        if (r) out += ";";
        for (size_t c = 0; c < rs.rows[r].size(); ++c) {
            if (c) out += "|";
            // Rows {a, b} and {c, NULL} give "a|b;c|<null>".
            out += rs.rows[r][c] ? *rs.rows[r][c] : "<null>";
        }
    }
    return out;
}

std::string scalar(Database& db, const std::string& sql) {
    const ResultSet rs = db.query(sql);
    if (rs.rows.empty() || rs.rows[0].empty()) return "<none>";
    return rs.rows[0][0] ? *rs.rows[0][0] : "<null>";
}

std::string bundledScript(const std::string& path) {
    for (const SchemaFile& f : schema_Bundled())
        if (f.path == path) return f.content;
    throw std::runtime_error("no bundled schema script " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

void resetGlobals() {
    db_DestroyDataModules();
    syss_Reset();
    sfg_ResetGlobals();
    sfg_ResetSysReg();
    db_SetSQLTraceFile("");
    db_SetBatchFault(nullptr);
    base_ClearFaults();
    app_ResetServiceGlobals();
    app_ResetSeams();
    syssms_ResetGlobals();
    sysc_ResetGlobals();
    imp_ResetOrderImportState();
    imp_ResetCustomerImportState();
}

void TobrixTest::SetUp() {
    resetGlobals();
    // Each path ends with "/": for a home of ".../tobrix-test-ab12cd/" the SQL path is
    // ".../tobrix-test-ab12cd/SQL/".
    gHomePath = tmp.path() + "/";
    gSQLPath = gHomePath + "SQL/";
    gLogPath = gHomePath + "LOGS/";
    gTempPath = gHomePath + "TEMP/";
    db_CreateDataModules();
}

void TobrixTest::TearDown() { resetGlobals(); }

}  // namespace tobrix::test
