/*
 * Prepares each ERP test's environment. SetUp resets the globals of every unit and picks two
 * temporary database paths. buildDatabases, which needs those paths and so must follow SetUp,
 * creates the common and store files from the schema and connects both data modules. storeValue
 * reads single values through its own SQLite connection. loginDemo fills the login globals and
 * logs into the demo company and branch.
 */
#include "ErpFixture.h"

#include <sqlite3.h>

#include <ctime>
#include <stdexcept>

#include "app/ServiceSeams.h"
#include "app/SysECSSControl.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"
#include "db/tsqlite/TsqlFunctions.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLoadParams.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysDEBBalance_ReCalc.h"
#include "erp/posting/SysDEBPayments.h"
#include "erp/triggers/SysWriteTrigger.h"

namespace tobrix::test {

std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A value of -1 lets mktime decide from the date whether summer time applies. For example,
    // localTime(2024, 7, 1, 12, 0, 0) is noon on the local clock either way.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// This runs in both SetUp and TearDown, so each test starts and ends with the same unit state,
// whatever an earlier test left behind.
void resetErpGlobals() {
    spm_ResetGlobals();
    dbal_ResetGlobals();
    svrt_ResetGlobals();
    sli_ResetGlobals();
    par_ResetGlobals();
    sfcor_InitSystem();
    secss_ResetGlobals();
    secss_ResetRoutines();
    app_ResetSeams();
}

void ErpTest::SetUp() {
    TobrixTest::SetUp();
    resetErpGlobals();
    commonDb = tmp.file("common.db");
    storeDb = tmp.file("store.db");
}

void ErpTest::TearDown() {
    resetErpGlobals();
    TobrixTest::TearDown();
}

void ErpTest::buildDatabases(bool demo) {
    // Both modules are closed before the files are rebuilt, so a second call in one test
    // reconnects to the freshly built files.
    cData->CloseDB_Common();
    gData->CloseDB_COR();
    schema_CreateDatabase(commonDb, SchemaKind::Common, demo);
    schema_CreateDatabase(storeDb, SchemaKind::Store, demo);
    // ConnectDB_Common takes no arguments and reads these two globals, so they must be set before
    // it is called. The store module gets its settings as arguments instead.
    gCmnConnector = "SQLite";
    gCmnDBName = commonDb;
    // Connection failures throw with gErrorMsg appended, so the test stops with the module's
    // reason.
    if (!cData->ConnectDB_Common()) throw std::runtime_error("common database: " + gErrorMsg);
    if (!gData->ConnectDB_COR("SQLite", "", storeDb, "", "")) throw std::runtime_error("store database: " + gErrorMsg);
}

std::string ErpTest::storeValue(const std::string& sql) const {
    sqlite3* db = nullptr;
    // A separate connection is opened for each call, apart from the data modules.
    if (sqlite3_open(storeDb.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + storeDb);
    // The functions are registered so that the query text may call the SQL functions this adds.
    tsql_RegisterSqliteFunctions(db);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("query failed: " + msg);
    }
    // Only the first column of the first row is read. No row, or a NULL value, leaves "", while
    // COUNT(*) on an empty table still yields "0".
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

bool ErpTest::loginDemo() {
    sli_DBDefCO = "01";
    sli_UserCode = "SYSTEM";
    sli_UserPswd = "QUOBAT";
    secss_CO = "01";
    secss_Branch = "001";
    // Login_to_Company runs only when sli_VerifyUser succeeds, because && short-circuits.
    return sli_VerifyUser() && Login_to_Company(secss_CO, secss_Branch);
}

}  // namespace tobrix::test
