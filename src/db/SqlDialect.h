// Translation of the SQL Server text the service builds into SQLite
// statements that give SQL Server's answers.
#pragma once

#include <string>
#include <vector>

namespace tobrix {

// Splits a T-SQL batch (statements separated by ";" at the end of a line, as
// the statement lists write them, or by ";" outside literals) and rewrites
// every statement for SQLite. A statement the rewriter does not know how to
// translate raises DbError naming it. String literals and bracketed names
// are never altered; ":Name" parameters pass through for the driver to bind.
std::vector<std::string> translateToSqlite(const std::string& tsql);

// The text with each ":Name" parameter (outside literals, names and
// comments) replaced by "?", for drivers that bind by position; `names`
// receives the parameters' names (without the colon) in order.
std::string sql_PositionalParameters(const std::string& sql, std::vector<std::string>& names);

}  // namespace tobrix
