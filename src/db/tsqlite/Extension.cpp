// Entry point of tobrix_sqlext.so, the SQLite extension that the SQLite
// ODBC driver loads (connection attribute LoadExt=) so that a connection
// through ODBC has the same collation and functions as the embedded
// backend. Built only into the extension, never into the service.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "db/tsqlite/TsqlFunctions.h"

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char** error,
                                                                            const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    const int rc = tobrix::tsql_RegisterSqliteFunctions(db);
    if (rc != SQLITE_OK && error) *error = sqlite3_mprintf("cannot register the T-SQL functions: %s", sqlite3_errstr(rc));
    return rc;
}
