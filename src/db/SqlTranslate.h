// The parts of the SQLite translation (SqlDialect.h), one unit per
// construct. Internal to src/db.
#pragma once

#include <string>
#include <vector>

#include "db/SqlTokens.h"

namespace tobrix::sqlt {

// SqlSplitter.cpp: the statements of a batch, split on ";" outside
// literals; "IF ... ; ELSE ..." stays one statement and a CREATE TRIGGER
// keeps the semicolons of its body.
std::vector<Tokens> splitBatch(const Tokens& all);

// SqlFunctions.cpp: table hints, the dbo prefix, SQL Server's functions and
// CAST; refuses what SQLite would run with another meaning.
Tokens rewriteFunctions(const Tokens& t, const std::string& stmt);

// SqlOperators.cpp: + - * / % and the comparisons resolved at run time by
// the operands' types, as SQL Server resolves them; ORDER BY and GROUP BY
// expressions under SQL Server's collation. `isUpdate` marks the
// assignments of an UPDATE's SET list.
Tokens rewriteOperators(const Tokens& t, bool isUpdate);

// SqlTopLimit.cpp: TOP(n) becomes LIMIT n at the end of its SELECT.
Tokens moveTopToLimit(const Tokens& t, const std::string& stmt);

// SqlIfExists.cpp: IF [NOT] EXISTS (query) write [ELSE write].
std::vector<Tokens> translateIf(const Tokens& s, const std::string& stmt);

// SqlExec.cpp: EXEC of the ERP's procedures.
std::vector<Tokens> translateExec(const Tokens& s, const std::string& stmt);

// SqlDialect.cpp: all expression rewriting of one plain statement.
Tokens rewriteExpressions(const Tokens& t, const std::string& stmt);

}  // namespace tobrix::sqlt
