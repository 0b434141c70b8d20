// The ERP tables the service uses, bundled into the program for building
// fresh databases (the demo and the tests) and for a SQL Server test
// installation. The service never creates tables in a real ERP database.
//
// One source: the SQL Server DDL of schema/sqlserver/. The build derives the
// SQLite form from it (tools/schema-gen, SchemaDdl.h); schema/demo/ holds
// demo rows as plain INSERT statements that both engines run.
#pragma once

#include <string>
#include <vector>

namespace tobrix {

class Database;

struct SchemaFile {
    // Relative to schema/: "sqlserver/store/10_login.sql" (the source),
    // "sqlite/store/10_login.sql" (derived by the build), "demo/store/10_demo.sql".
    std::string path;
    std::string content;
};

// Every bundled script, sorted by path.
const std::vector<SchemaFile>& schema_Bundled();

// The bundled scripts whose path starts with `prefix` ("sqlserver/store/"), in name order.
std::vector<const SchemaFile*> schema_Files(const std::string& prefix);

enum class SchemaKind { Common, Store };

// "common/" or "store/".
std::string schema_Folder(SchemaKind kind);

// Creates (or replaces) an SQLite database file with the tables of `kind`
// and, when asked, the demo data. Throws std::runtime_error naming the script on failure.
void schema_CreateDatabase(const std::string& file, SchemaKind kind, bool withDemoData);

// Runs one more SQLite script on an existing database file.
void schema_RunScript(const std::string& file, const std::string& script, const std::string& name);

// Installs the tables, procedures and, when asked, the demo data of `kind`
// on an open SQL Server database, batch by batch. Objects that exist are kept
// (the DDL guards them); run it on an empty database. Throws DbError naming
// the script.
void schema_InstallSqlServer(Database& db, SchemaKind kind, bool withDemoData);

// Loads the demo rows of `kind` through an open database of either engine,
// and for the store the monthly accounting periods of every company from two
// years back to two years ahead (periods before last month closed).
void schema_LoadDemoData(Database& db, SchemaKind kind);

}  // namespace tobrix
