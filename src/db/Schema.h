// The ERP tables the service uses, as bundled SQLite scripts, for building
// fresh embedded databases (the demo and the tests). The service never
// creates tables in a real ERP database.
#pragma once

#include <string>
#include <vector>

namespace tobrix {

struct SchemaFile {
    std::string path;     // relative to schema/, e.g. "sqlite/store/10_login.sql"
    std::string content;
};

// Every bundled script, sorted by path.
const std::vector<SchemaFile>& schema_Bundled();

enum class SchemaKind { Common, Store };

// Creates (or replaces) an SQLite database file with the tables of `kind`
// (schema/sqlite/<kind>/*.sql in name order) and, when asked, the demo data
// (schema/demo/<kind>/*.sql). Throws std::runtime_error naming the script on failure.
void schema_CreateDatabase(const std::string& file, SchemaKind kind, bool withDemoData);

// Runs one more SQLite script on an existing database file.
void schema_RunScript(const std::string& file, const std::string& script, const std::string& name);

}  // namespace tobrix
