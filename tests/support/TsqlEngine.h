// The real T-SQL engine (../shared/peers/tsql, Babelfish through FreeTDS and
// unixODBC) for the tests that prove the SQL Server side. scripts/test.sh
// starts it (scripts/peer-tsql.sh) and puts its ODBC connection string in
// TOBRIX_TSQL_CONN; without it these tests skip with a loud reason.
//
// The tests of tests/tsql/ share the engine's one database and run one at a
// time (ctest resource lock "tsql_engine").
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/Database.h"

namespace tobrix::test {

// TOBRIX_TSQL_CONN, or "" when it is not set.
std::string tsqlConnectionString();

// The engine as a SQL Server database (ODBC, SQL Server dialect), opened.
std::unique_ptr<Database> openTsql();

// Drops every table and procedure of the bundled schema from the engine's database.
void dropTsqlSchema(Database& db);

// Drops every table and procedure of the bundled schema from the engine's
// database, then installs the common and store tables there (one database
// holds both), with the demo data when asked.
void installTsqlSchema(Database& db, bool withDemoData);

}  // namespace tobrix::test

// Skips the current test when no engine is configured.
#define TOBRIX_REQUIRE_TSQL()                                                                                   \
    do {                                                                                                        \
        if (::tobrix::test::tsqlConnectionString().empty())                                                     \
            GTEST_SKIP() << "REAL T-SQL ENGINE NOT AVAILABLE: TOBRIX_TSQL_CONN is not set (scripts/test.sh "   \
                            "starts the engine with scripts/peer-tsql.sh); this test is skipped";              \
    } while (0)
