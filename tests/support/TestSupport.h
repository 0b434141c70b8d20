// Shared test fixtures: temporary folders, fresh embedded databases built
// from schema/, and a clean global state for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db/Database.h"

namespace tobrix::test {

// A temporary folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }  // ends without "/"
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs an SQLite script (plain SQLite text, no rewriting) against a database file.
void runSqliteScript(const std::string& dbFile, const std::string& script);
// A script of the bundled schema by its path below schema/ ("sqlite/store/50_taxonomy.sql").
std::string bundledScript(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// The rows of a result as "a|b;c|d", NULL as "<null>".
std::string flat(const ResultSet& rs);
// The first value of a query's first row, "<none>" when there is none, "<null>" for NULL.
std::string scalar(Database& db, const std::string& sql);

// Resets every global unit the tests touch, so each test starts clean.
void resetGlobals();

// A fixture with a temp folder as home folder and clean globals.
class TobrixTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TempDir tmp;
};

}  // namespace tobrix::test
