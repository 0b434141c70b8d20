// Translation of the SQL Server text the service builds into SQLite statements.
#pragma once

#include <string>
#include <vector>

namespace tobrix {

// Splits a T-SQL batch (statements separated by ";" at the end of a line, as
// the statement lists write them, or by ";" outside literals) and rewrites
// every statement for SQLite. A statement the rewriter does not know how to
// translate raises DbError naming it. String literals and bracketed names
// are never altered.
std::vector<std::string> translateToSqlite(const std::string& tsql);

}  // namespace tobrix
