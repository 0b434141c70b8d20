// The parts of the SQLite translation (SqlDialect.h), one unit per
// construct. Internal to src/db.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/SqlDialect.h"
#include "db/SqlTokens.h"
#include "db/tsqlite/TsqlValues.h"

namespace tobrix::sqlt {

// What a statement is translated with: the catalogue and the tables the
// statement names (by alias and by name), for the types of its columns.
struct Context {
    SqlCatalogue* catalogue = nullptr;
    std::string stmt;  // the statement as written, for messages
    struct Source {
        std::string name;  // alias or table name, lower case
        const SqlTableInfo* table;
    };
    std::vector<Source> sources;

    // The type of a column reference ("[Amount]", "T.[Amount]"): unknown
    // when no table of the statement has it, or two have it with other types.
    tsql::SqlType columnType(const Tokens& ref) const;
    // The table a statement writes to, by its name or alias.
    const SqlTableInfo* table(const std::string& nameOrAlias) const;
};

// The tables after FROM, JOIN, UPDATE and INTO anywhere in the statement.
Context makeContext(const Tokens& statement, SqlCatalogue* catalogue, const std::string& stmt);

// SqlTypes.cpp: what is known of an expression's type before it runs.
// A reference to a column: a name, or names joined by "." (blanks ignored).
bool isColumnRef(const Tokens& t);
// The reference as its value with its type: a DECIMAL column's stored text
// becomes tsql_dec(ref, p, s); anything else is returned as it is.
Tokens typedColumn(const Tokens& ref, const Context& c);
// The type of an expression as written: a column, a literal, CAST, CONVERT,
// ISNULL, SUM, AVG, MIN, MAX, COUNT, ROUND, ABS; unknown otherwise.
tsql::SqlType staticType(const Tokens& expr, const Context& c);
// A type named in CAST or CONVERT ("DECIMAL(18,4)", "VARCHAR"); nullopt
// when the name is none the translation knows. `defaultLength` for a text
// type written without one.
std::optional<tsql::SqlType> typeNamed(const Tokens& type, int defaultLength);
// "tsql_as(", the expression, ", kind, a, b)".
Tokens convertedTo(const Tokens& expr, const tsql::SqlType& t);
// Number literals with a fraction or beyond an int become tsql_num('...'),
// which carries their T-SQL type (a unary minus goes into the literal).
Tokens typeLiterals(const Tokens& t);

// SqlAssign.cpp: the values an INSERT or UPDATE writes to DECIMAL and INT
// columns converted to the column's type (a literal once, here; an
// expression when it runs).
Tokens convertAssignments(const Tokens& t, const Context& c);

// SqlSplitter.cpp: the statements of a batch, split on ";" outside
// literals; "IF ... ; ELSE ..." stays one statement and a CREATE TRIGGER
// keeps the semicolons of its body.
std::vector<Tokens> splitBatch(const Tokens& all);

// SqlFunctions.cpp: table hints, the dbo prefix, SQL Server's functions and
// CAST; refuses what SQLite would run with another meaning.
Tokens rewriteFunctions(const Tokens& t, const Context& c);

// SqlOperators.cpp: + - * / % and the comparisons resolved at run time by
// the operands' types, as SQL Server resolves them; ORDER BY and GROUP BY
// expressions under SQL Server's collation. `isUpdate` marks the
// assignments of an UPDATE's SET list.
Tokens rewriteOperators(const Tokens& t, bool isUpdate, const Context& c);

// SqlTopLimit.cpp: TOP(n) becomes LIMIT n at the end of its SELECT.
Tokens moveTopToLimit(const Tokens& t, const std::string& stmt);

// SqlIfExists.cpp: IF [NOT] EXISTS (query) write [ELSE write].
std::vector<Tokens> translateIf(const Tokens& s, const std::string& stmt);

// SqlExec.cpp: EXEC of the ERP's procedures.
std::vector<Tokens> translateExec(const Tokens& s, const std::string& stmt);

// SqlDialect.cpp: all expression rewriting of one plain statement.
Tokens rewriteExpressions(const Tokens& t, const Context& c);

}  // namespace tobrix::sqlt
