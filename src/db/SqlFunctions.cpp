// SQL Server's functions, CAST, table hints and the dbo prefix, rewritten
// for SQLite. Where SQLite's function of the same name answers
// differently, the call goes to a function with SQL Server's meaning
// (TsqlFunctions.h):
//
//   WITH (NOLOCK), (NOLOCK)          removed (other hints are refused)
//   [dbo].name                       name
//   ISNULL(a,b)                      IFNULL(a,b)
//   LEN(x)                           length(rtrim(x)) (trailing blanks do not count)
//   DATALENGTH(x)                    tsql_datalength(x, 'x' is a VARCHAR literal)
//   SUBSTRING, LEFT, RIGHT           tsql_substring, tsql_left, tsql_right
//   GETDATE(), current_timestamp     tsql_getdate()
//   CAST(x AS type)                  tsql_cast_text/decimal/int/float/datetime
//
// CONVERT, the date functions and the others SQLite lacks are refused,
// naming the statement, as are FOR XML (with the STUFF idiom built on it),
// APPLY and OUTPUT.
#include <set>

#include "db/SqlTranslate.h"
#include "db/SysFuncGlobal.h"

namespace tobrix::sqlt {

namespace {

const std::set<std::string> kTableHints = {
    "NOLOCK",  "READUNCOMMITTED", "UPDLOCK",      "ROWLOCK",       "HOLDLOCK",       "TABLOCK", "TABLOCKX",
    "PAGLOCK", "READPAST",        "XLOCK",        "SERIALIZABLE",  "READCOMMITTED",  "NOWAIT",  "INDEX",
    "REPEATABLEREAD", "SNAPSHOT", "FORCESEEK",    "READCOMMITTEDLOCK"};

const std::set<std::string> kServerOnlyFunctions = {
    "CONVERT",  "TRY_CONVERT", "TRY_CAST", "DATEADD",  "DATEDIFF",      "DATEPART",     "DATENAME",
    "CHARINDEX", "PATINDEX",   "STUFF",    "ISNUMERIC", "NEWID",        "SCOPE_IDENTITY", "IDENT_CURRENT",
    "OBJECT_ID", "FORMAT",     "STRING_AGG", "CONCAT", "CONCAT_WS",     "EOMONTH",      "DATEFROMPARTS",
    "GETUTCDATE", "SYSUTCDATETIME", "SWITCHOFFSET", "TODATETIMEOFFSET", "SPACE", "REPLICATE", "STR",
    "ISDATE",    "DAY",        "MONTH",    "YEAR",     "REVERSE",       "SIGN",         "CEILING",
    "FLOOR",     "POWER",      "SQRT",     "LOG",      "EXP",           "CHAR",         "NCHAR",
    "UNICODE",   "ASCII",      "QUOTENAME", "SOUNDEX", "DIFFERENCE",    "TRANSLATE",    "CHOOSE"};

// Hint words inside "( ... )" when every word is a table hint; returns the
// index after the ")" or 0 when this is no hint list.
size_t matchHintList(const Tokens& t, size_t open, bool& onlyNoLock, std::string& hints) {
    const size_t first = sig(t, open + 1);
    if (first >= t.size() || t[first].kind != Tok::Word || !kTableHints.count(sfg_Upper(t[first].text))) return 0;
    size_t close = matchParen(t, open);
    if (close >= t.size()) return 0;
    onlyNoLock = true;
    bool any = false;
    for (size_t k = open + 1; k < close; ++k) {
        if (t[k].kind == Tok::Space || isPunct(t[k], ",")) continue;
        if (t[k].kind != Tok::Word || !kTableHints.count(sfg_Upper(t[k].text))) return 0;
        any = true;
        const std::string u = sfg_Upper(t[k].text);
        if (u != "NOLOCK" && u != "READUNCOMMITTED") onlyNoLock = false;
    }
    if (!any) return 0;
    hints = render(t, open, close + 1);
    return close + 1;
}

// The ")" closing the call whose name is at i; fails when unbalanced.
size_t callClose(const Tokens& t, size_t i, const std::string& what, const std::string& stmt) {
    const size_t close = matchParen(t, sig(t, i + 1));
    if (close >= t.size()) fail("unbalanced parentheses after " + what, stmt);
    return close;
}

// CAST(x AS type): the function with SQL Server's conversion.
Tokens translateCast(const Tokens& t, size_t open, size_t close, const std::string& stmt) {
    // The AS at the call's own level (a sub-select inside has its own).
    size_t as = close;
    int depth = 0;
    for (size_t k = open + 1; k < close; ++k) {
        if (isPunct(t[k], "(")) ++depth;
        else if (isPunct(t[k], ")")) --depth;
        else if (depth == 0 && isWord(t[k], "AS")) as = k;
    }
    if (as >= close) fail("CAST without AS", stmt);
    const Tokens value = rewriteFunctions(slice(t, open + 1, as), stmt);
    const Tokens type = trimTokens(slice(t, as + 1, close));
    if (type.empty() || type[0].kind != Tok::Word) fail("CAST without a type", stmt);
    const std::string name = sfg_Upper(type[0].text);
    std::vector<std::string> args;
    size_t k = sig(type, 1);
    if (k < type.size()) {
        if (!isPunct(type[k], "(") || matchParen(type, k) + 1 != type.size())
            fail("CAST to " + sfg_Trim(render(type)), stmt);
        for (const Tokens& a : splitTopLevel(type, k + 1, type.size() - 1)) {
            const Tokens v = trimTokens(a);
            if (v.size() != 1 || (v[0].kind != Tok::Number && !isWord(v[0], "MAX")))
                fail("CAST to " + sfg_Trim(render(type)), stmt);
            args.push_back(isWord(v[0], "MAX") ? "-1" : v[0].text);
        }
    }
    auto arg = [&](size_t n, const char* dflt) { return n < args.size() ? args[n] : std::string(dflt); };
    std::string fn, rest;
    if (name == "VARCHAR" || name == "NVARCHAR" || name == "CHAR" || name == "NCHAR") {
        const bool pad = name == "CHAR" || name == "NCHAR";
        const bool national = name[0] == 'N';
        fn = "tsql_cast_text";
        rest = arg(0, "30") + ", " + (pad ? "1" : "0") + ", " + (national ? "1" : "0");
    } else if (name == "DECIMAL" || name == "NUMERIC" || name == "DEC") {
        fn = "tsql_cast_decimal";
        rest = arg(0, "18") + ", " + arg(1, "0");
    } else if (name == "MONEY" || name == "SMALLMONEY") {
        fn = "tsql_cast_decimal";
        rest = name == "MONEY" ? "19, 4" : "10, 4";
    } else if (name == "INT" || name == "INTEGER" || name == "BIGINT" || name == "SMALLINT" || name == "TINYINT") {
        fn = "tsql_cast_int";
        rest = name == "BIGINT" ? "8" : name == "SMALLINT" ? "2" : name == "TINYINT" ? "1" : "4";
    } else if (name == "FLOAT" || name == "REAL") {
        fn = "tsql_cast_float";
    } else if (name == "DATETIME" || name == "SMALLDATETIME" || name == "DATETIME2" || name == "DATE") {
        fn = "tsql_cast_datetime";
        rest = name == "DATE" ? "1" : "0";
    } else {
        fail("CAST to " + sfg_Trim(render(type)), stmt);
    }
    Tokens out = tokenize(fn + "(");
    append(out, value);
    if (!rest.empty()) appendText(out, ", " + rest);
    appendText(out, ")");
    return out;
}

}  // namespace

Tokens rewriteFunctions(const Tokens& t, const std::string& stmt) {
    Tokens out;
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        // ":Name" parameters are bound by the driver; variables and the
        // other placeholders have no value here.
        if (tok.kind == Tok::Param && (tok.text.size() < 2 || tok.text[0] != ':'))
            fail("parameter or variable \"" + tok.text + "\" (values are literals or :Name parameters)", stmt);

        // Table hints: WITH (NOLOCK) and the older (NOLOCK) go; other hints
        // change locking in ways SQLite cannot mirror.
        if (isWord(tok, "WITH") && sigIsPunct(t, i + 1, "(")) {
            bool onlyNoLock = false;
            std::string hints;
            size_t after = matchHintList(t, sig(t, i + 1), onlyNoLock, hints);
            if (after) {
                if (!onlyNoLock) fail("table hint WITH " + hints, stmt);
                out.push_back({Tok::Space, " "});
                i = after - 1;
                continue;
            }
        }
        if (isPunct(tok, "(") && !out.empty()) {
            size_t prev = out.size();
            while (prev > 0 && out[prev - 1].kind == Tok::Space) --prev;
            if (prev > 0 && isIdent(out[prev - 1])) {
                bool onlyNoLock = false;
                std::string hints;
                size_t after = matchHintList(t, i, onlyNoLock, hints);
                if (after && onlyNoLock) {
                    out.push_back({Tok::Space, " "});
                    i = after - 1;
                    continue;
                }
            }
        }

        if (isIdent(tok) && normIdent(tok) == "dbo" && sigIsPunct(t, i + 1, ".")) {
            size_t dot = sig(t, i + 1);
            size_t name = sig(t, dot + 1);
            if (name < t.size() && isIdent(t[name])) {
                i = name - 1;  // keep the name itself
                continue;
            }
        }

        if (tok.kind == Tok::Word) {
            const std::string u = sfg_Upper(tok.text);
            const bool call = sigIsPunct(t, i + 1, "(");
            if (u == "CURRENT_TIMESTAMP" && !call) {
                appendText(out, "tsql_getdate()");
                continue;
            }
            if ((u == "GETDATE" || u == "SYSDATETIME") && call) {
                size_t open = sig(t, i + 1);
                size_t close = matchParen(t, open);
                if (close >= t.size() || sig(t, open + 1) != close) fail(u + " with arguments", stmt);
                appendText(out, "tsql_getdate()");
                i = close;
                continue;
            }
            if (call && (u == "ISNULL" || u == "SUBSTRING" || u == "LEFT" || u == "RIGHT")) {
                out.push_back({Tok::Word, u == "ISNULL"      ? "IFNULL"
                                          : u == "SUBSTRING" ? "tsql_substring"
                                          : u == "LEFT"      ? "tsql_left"
                                                             : "tsql_right"});
                continue;
            }
            if (call && u == "LEN") {
                // LEN ignores trailing blanks.
                const size_t open = sig(t, i + 1);
                const size_t close = callClose(t, i, u, stmt);
                appendText(out, "length(rtrim(");
                append(out, rewriteFunctions(slice(t, open + 1, close), stmt));
                appendText(out, "))");
                i = close;
                continue;
            }
            if (call && u == "DATALENGTH") {
                // A literal without N is VARCHAR: one byte per character.
                const size_t open = sig(t, i + 1);
                const size_t close = callClose(t, i, u, stmt);
                const Tokens arg = trimTokens(slice(t, open + 1, close));
                const bool singleByte = arg.size() == 1 && arg[0].kind == Tok::String && !arg[0].national;
                appendText(out, "tsql_datalength(");
                append(out, rewriteFunctions(arg, stmt));
                appendText(out, singleByte ? ", 1)" : ", 0)");
                i = close;
                continue;
            }
            if (call && u == "CAST") {
                const size_t open = sig(t, i + 1);
                const size_t close = callClose(t, i, u, stmt);
                append(out, translateCast(t, open, close, stmt));
                i = close;
                continue;
            }
            if (call && kServerOnlyFunctions.count(u)) fail("SQL Server function " + u, stmt);
            if ((u == "CROSS" || u == "OUTER") && sigIsWord(t, i + 1, "APPLY")) fail(u + " APPLY", stmt);
            if (u == "FOR" && (sigIsWord(t, i + 1, "XML") || sigIsWord(t, i + 1, "JSON")))
                fail("FOR XML / FOR JSON", stmt);
            if (u == "OUTPUT" && (sigIsWord(t, i + 1, "INSERTED") || sigIsWord(t, i + 1, "DELETED")))
                fail("OUTPUT clause", stmt);
        }
        out.push_back(tok);
    }
    return out;
}

}  // namespace tobrix::sqlt
