// Rewrites the SQL Server text the service builds into statements SQLite
// understands, with SQL Server's answers.
//
// The text is tokenized first (SqlTokens.h: string literals with doubled
// quotes, bracketed and double-quoted names, nested comments), so nothing
// inside a literal or a name is ever touched. A batch is split into
// statements (SqlSplitter.cpp) and every statement is translated on its
// own by the unit for its construct:
//
//   SqlAssign.cpp      values written to DECIMAL and INT columns converted to
//                      the column's type (decimals rounded to the scale)
//   SqlFunctions.cpp   hints, dbo, ISNULL, COALESCE, LEN, DATALENGTH, SUBSTRING,
//                      LEFT, RIGHT, GETDATE, CAST, CONVERT, SUM, AVG, ROUND,
//                      ABS, the date functions; refusals
//   SqlOperators.cpp   + - * / % and comparisons by the operands' types
//   SqlTypes.cpp       the types known before a statement runs: columns (from
//                      the catalogue), literals, CASTs, aggregates
//   SqlTopLimit.cpp    TOP(n) -> LIMIT n
//   SqlIfExists.cpp    IF [NOT] EXISTS (q) A [ELSE B]
//   SqlExec.cpp        EXEC of the ERP's procedures
//   TRUNCATE TABLE t   DELETE FROM t
//
// The functions the translation calls (tsql_add ...) and the collation of
// text columns live in the SQLite extension code (tsqlite/TsqlFunctions.h).
// Anything that only SQL Server understands raises DbError naming the
// statement, rather than letting SQLite run something with another meaning.
#include "db/SqlDialect.h"

#include <algorithm>
#include <string>
#include <vector>

#include "db/Database.h"
#include "db/SqlTranslate.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

namespace sqlt {

Tokens rewriteExpressions(const Tokens& t, const Context& c) {
    const size_t k = sig(t, 0);
    const bool isUpdate = k < t.size() && isWord(t[k], "UPDATE");
    const Tokens assigned = convertAssignments(t, c);
    return moveTopToLimit(typeLiterals(rewriteOperators(rewriteFunctions(assigned, c), isUpdate, c)), c.stmt);
}

}  // namespace sqlt

namespace {

using namespace sqlt;

// GETDATE() written into a column: SQL Server stores a DATETIME column's
// date, but a text column gets 'Mon dd yyyy hh:miAM'; the column's type
// is not known here, so such a write is refused. Reading it (a WHERE, a
// SELECT) is translated.
void refuseWrittenServerTime(const Tokens& s, const std::string& stmt) {
    const size_t k = sig(s, 0);
    const bool insert = k < s.size() && isWord(s[k], "INSERT");
    const bool update = k < s.size() && isWord(s[k], "UPDATE");
    if (!insert && !update) return;
    size_t from = 0, to = s.size();
    if (update) {
        from = topLevelWord(s, "SET");
        to = std::min(topLevelWord(s, "WHERE", from), topLevelWord(s, "FROM", from));
    }
    for (size_t i = from; i < to && i < s.size(); ++i) {
        if (isWord(s[i], "CURRENT_TIMESTAMP") || ((isWord(s[i], "GETDATE") || isWord(s[i], "SYSDATETIME")) &&
                                                   sigIsPunct(s, i + 1, "(")))
            fail("the server's date and time written into a column (write the date as a 'yyyy/mm/dd' literal)", stmt);
    }
}

std::vector<Tokens> translateStatement(const Tokens& raw, SqlCatalogue* catalogue) {
    const Tokens s = trimTokens(raw);
    if (s.empty()) return {};
    const std::string stmt = render(s);
    if (s[0].kind != Tok::Word) fail("unknown statement", stmt);
    const std::string first = sfg_Upper(s[0].text);

    // Schema statements go through as written (plain SQLite DDL).
    if (first == "CREATE" || first == "DROP" || first == "ALTER" || first == "PRAGMA") return {s};

    std::vector<Tokens> plain;
    if (first == "SELECT" || first == "INSERT" || first == "UPDATE" || first == "DELETE" || first == "WITH") {
        if ((first == "INSERT" || first == "UPDATE" || first == "DELETE") && sigIsWord(s, 1, "TOP"))
            fail("TOP in " + first, stmt);
        plain.push_back(s);
    } else if (first == "IF") {
        plain = translateIf(s, stmt);
    } else if (first == "EXEC" || first == "EXECUTE") {
        plain = translateExec(s, stmt);
    } else if (first == "TRUNCATE") {
        size_t k = sig(s, 1);
        if (k >= s.size() || !isWord(s[k], "TABLE")) fail("unknown statement", stmt);
        Tokens del = tokenize("DELETE FROM ");
        append(del, slice(s, sig(s, k + 1), s.size()));
        plain.push_back(del);
    } else if (first == "BEGIN" || first == "COMMIT" || first == "ROLLBACK" || first == "SAVE") {
        fail("transaction control inside a batch (the connection runs the batch in one transaction)", stmt);
    } else {
        fail("unknown statement " + first, stmt);
    }

    std::vector<Tokens> out;
    for (const Tokens& p : plain) {
        if (!p.empty() && isWord(p[0], "CREATE")) {
            out.push_back(p);  // the IF outcome table
            continue;
        }
        refuseWrittenServerTime(p, stmt);
        out.push_back(rewriteExpressions(p, makeContext(p, catalogue, stmt)));
    }
    return out;
}

// The statement's text for SQLite. SQLite reads [names] but knows no "]]"
// escape inside them, so such a name is written in double quotes instead.
std::string sqliteText(const Tokens& t) {
    std::string out;
    for (const Token& tok : t) {
        if (tok.kind == Tok::Bracket && tok.text.find("]]") != std::string::npos) {
            std::string name;
            for (size_t i = 1; i + 1 < tok.text.size(); ++i) {
                name += tok.text[i];
                if (tok.text[i] == ']') ++i;
            }
            out += '"';
            for (char c : name) {
                out += c;
                if (c == '"') out += '"';
            }
            out += '"';
        } else {
            out += tok.text;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> translateToSqlite(const std::string& tsql, SqlCatalogue* catalogue) {
    std::vector<std::string> result;
    for (const Tokens& statement : splitBatch(tokenize(tsql))) {
        for (const Tokens& translated : translateStatement(statement, catalogue)) {
            std::string text = sfg_Trim(sqliteText(translated));
            if (!text.empty()) result.push_back(std::move(text));
        }
    }
    return result;
}

std::string sql_PositionalParameters(const std::string& sql, std::vector<std::string>& names) {
    names.clear();
    std::string out;
    for (const Token& t : tokenize(sql)) {
        if (t.kind == Tok::Param && t.text.size() > 1 && t.text[0] == ':') {
            names.push_back(t.text.substr(1));
            out += '?';
        } else {
            if (t.national) out += 'N';
            out += t.text;
        }
    }
    return out;
}

}  // namespace tobrix
