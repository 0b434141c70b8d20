/*
 * Opens the T-SQL engine named by TOBRIX_TSQL_CONN, and drops or reinstalls the bundled SQL Server
 * schema there.
 */
#include "TsqlEngine.h"

#include <cstdlib>

#include "db/Schema.h"
#include "db/SchemaDdl.h"
#include "db/SysFuncGlobal.h"

namespace tobrix::test {

std::string tsqlConnectionString() {
    const char* conn = std::getenv("TOBRIX_TSQL_CONN");
    // The value is trimmed, so one made only of blanks counts as unset.
    return conn ? sfg_Trim(conn) : "";
}

std::unique_ptr<Database> openTsql() {
    auto db = makeOdbcDatabase(tsqlConnectionString(), SqlDialect::SqlServer, "the T-SQL engine");
    db->open();
    return db;
}

void dropTsqlSchema(Database& db) {
    std::vector<DdlScript> scripts;
    for (const SchemaFile* f : schema_Files("sqlserver/")) scripts.push_back(ddl_Parse(f->content, f->path));
    // Scripts are undone in reverse order, and within each script procedures go before tables. The
    // OBJECT_ID guards turn a missing object into a no-op, so dropping works on an empty database.
    for (auto s = scripts.rbegin(); s != scripts.rend(); ++s) {
        for (const DdlProcedure* p : s->procedures())
            db.execute("IF OBJECT_ID(" + quote("dbo." + p->name) + ", 'P') IS NOT NULL DROP PROCEDURE dbo.[" +
                       p->name + "]");
        for (const DdlTable* t : s->tables())
            db.execute("IF OBJECT_ID(" + quote("dbo." + t->name) + ", 'U') IS NOT NULL DROP TABLE dbo.[" + t->name +
                       "]");
    }
}

void installTsqlSchema(Database& db, bool withDemoData) {
    // Dropping first lets an install run over objects left by an earlier test.
    dropTsqlSchema(db);
    schema_InstallSqlServer(db, SchemaKind::Common, withDemoData);
    schema_InstallSqlServer(db, SchemaKind::Store, withDemoData);
}

}  // namespace tobrix::test
