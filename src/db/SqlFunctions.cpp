// SQL Server's functions, CAST, table hints and the dbo prefix, rewritten
// for SQLite. Where SQLite's function of the same name answers
// differently, the call goes to a function with SQL Server's meaning
// (TsqlFunctions.h):
//
//   WITH (NOLOCK), (NOLOCK)          removed (other hints are refused)
//   [dbo].name                       name
//   ISNULL(a,b)                      IFNULL(a,b), converted to a's type when
//                                    that is known (tsql_as(..., type))
//   COALESCE(a,b,...)                COALESCE, converted to the type of the
//                                    highest precedence when all are known
//   LEN(x)                           length(rtrim(x)) (trailing blanks do not count)
//   DATALENGTH(x)                    tsql_datalength(x, 'x' is a VARCHAR literal)
//   SUBSTRING, LEFT, RIGHT           tsql_substring, tsql_left, tsql_right
//   GETDATE(), current_timestamp     tsql_getdate()
//   CAST(x AS type)                  tsql_convert(x, type, -1)
//   CONVERT(type, x[, style])        tsql_convert(x, type, style)
//   SUM, AVG, ROUND, ABS             tsql_sum, tsql_avg, tsql_round, tsql_abs
//                                    (exact on decimals, in x's type)
//   MIN(col), MAX(col) of a DECIMAL  tsql_dec(MIN(col), p, s)
//   DATEADD, DATEDIFF, DATEPART      tsql_dateadd('part', ...) ...
//   YEAR, MONTH, DAY, EOMONTH        tsql_datepart('year', x) ..., tsql_eomonth
//
// A DECIMAL column given to these functions carries its type
// (tsql_dec(col, p, s)). The functions SQLite lacks are refused, naming
// the statement, as are FOR XML (with the STUFF idiom built on it), APPLY
// and OUTPUT.
#include <cstdlib>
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
    "TRY_CONVERT", "TRY_CAST", "DATENAME",
    "CHARINDEX", "PATINDEX",   "STUFF",    "ISNUMERIC", "NEWID",        "SCOPE_IDENTITY", "IDENT_CURRENT",
    "OBJECT_ID", "FORMAT",     "STRING_AGG", "CONCAT", "CONCAT_WS",     "DATEFROMPARTS",
    "GETUTCDATE", "SYSUTCDATETIME", "SWITCHOFFSET", "TODATETIMEOFFSET", "SPACE", "REPLICATE", "STR",
    "ISDATE",    "REVERSE",       "SIGN",         "CEILING",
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

// An argument as a value with its type: a DECIMAL column carries it;
// anything else is translated.
Tokens argument(const Tokens& a, const Context& c) {
    const Tokens t = trimTokens(a);
    if (isColumnRef(t)) return typedColumn(t, c);
    return rewriteFunctions(a, c);
}

Tokens callOf(const std::string& fn, const std::vector<Tokens>& args) {
    Tokens out = tokenize(fn + "(");
    for (size_t k = 0; k < args.size(); ++k) {
        if (k) appendText(out, ", ");
        append(out, trimTokens(args[k]));
    }
    appendText(out, ")");
    return out;
}

std::string typeArguments(const tsql::SqlType& t) {
    return std::to_string(static_cast<int>(t.kind)) + ", " + std::to_string(t.a) + ", " + std::to_string(t.b);
}

// CAST(x AS type) and CONVERT(type, x[, style]): SQL Server's conversion.
Tokens converted(const Tokens& value, const Tokens& type, const std::string& what, long long style, const Context& c) {
    const std::optional<tsql::SqlType> to = typeNamed(type, 30);
    if (!to) fail(what + " to " + sfg_Trim(render(type)), c.stmt);
    Tokens out = tokenize("tsql_convert(");
    append(out, argument(value, c));
    appendText(out, ", " + typeArguments(*to) + ", " + std::to_string(style) + ")");
    return out;
}

Tokens translateCast(const Tokens& t, size_t open, size_t close, const Context& c) {
    // The AS at the call's own level (a sub-select inside has its own).
    size_t as = close;
    int depth = 0;
    for (size_t k = open + 1; k < close; ++k) {
        if (isPunct(t[k], "(")) ++depth;
        else if (isPunct(t[k], ")")) --depth;
        else if (depth == 0 && isWord(t[k], "AS")) as = k;
    }
    if (as >= close) fail("CAST without AS", c.stmt);
    const Tokens type = trimTokens(slice(t, as + 1, close));
    if (type.empty() || type[0].kind != Tok::Word) fail("CAST without a type", c.stmt);
    return converted(slice(t, open + 1, as), type, "CAST", -1, c);
}

Tokens translateConvert(const std::vector<Tokens>& args, const Context& c) {
    if (args.size() != 2 && args.size() != 3) fail("CONVERT with " + std::to_string(args.size()) + " arguments", c.stmt);
    long long style = -1;
    if (args.size() == 3) {
        const Tokens s = trimTokens(args[2]);
        if (s.size() != 1 || s[0].kind != Tok::Number || s[0].text.find_first_not_of("0123456789") != std::string::npos)
            fail("CONVERT with a style that is no number literal", c.stmt);
        style = std::atoll(s[0].text.c_str());
    }
    return converted(args[1], args[0], "CONVERT", style, c);
}

// The first argument of DATEADD, DATEDIFF and DATEPART: a word naming the part.
std::string datePartName(const Tokens& a, const Context& c) {
    const Tokens t = trimTokens(a);
    if (t.size() != 1 || (t[0].kind != Tok::Word && t[0].kind != Tok::Bracket))
        fail("a date part that is no name (" + sfg_Trim(render(a)) + ")", c.stmt);
    return "'" + normIdent(t[0]) + "'";
}

// Whether a value of type `from` is already one of type `to` for ISNULL and
// COALESCE: a text in a text at least as long, an int in an int or a float.
bool fits(const tsql::SqlType& from, const tsql::SqlType& to) {
    if (from.kind == to.kind && from.a == to.a && from.b == to.b) return true;
    if (from.isText() && to.isText())
        return (to.kind == tsql::SqlType::Kind::NVarChar || to.kind == tsql::SqlType::Kind::VarChar) &&
               (to.a < 0 || (from.a >= 0 && from.a <= to.a));
    // An int where a float goes: the same number, which readers take either way.
    if (from.kind == tsql::SqlType::Kind::Int && to.kind == tsql::SqlType::Kind::Float) return true;
    return from.kind == tsql::SqlType::Kind::Int && to.kind == tsql::SqlType::Kind::Int && from.a <= to.a;
}

}  // namespace

Tokens rewriteFunctions(const Tokens& t, const Context& c) {
    const std::string& stmt = c.stmt;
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
            if (call && (u == "SUBSTRING" || u == "LEFT" || u == "RIGHT")) {
                out.push_back({Tok::Word, u == "SUBSTRING" ? "tsql_substring" : u == "LEFT" ? "tsql_left" : "tsql_right"});
                continue;
            }
            if (call && (u == "ISNULL" || u == "COALESCE")) {
                const size_t open = sig(t, i + 1);
                const size_t close = callClose(t, i, u, stmt);
                const std::vector<Tokens> args = splitTopLevel(t, open + 1, close);
                if (u == "ISNULL" && args.size() != 2) fail("ISNULL with " + std::to_string(args.size()) + " arguments", stmt);
                std::vector<Tokens> values;
                for (const Tokens& a : args) values.push_back(argument(a, c));
                // The result's type: the first argument's (ISNULL), the one
                // of the highest precedence (COALESCE); a NULL has none.
                tsql::SqlType type;
                bool allKnown = true, allFit = true;
                std::vector<tsql::SqlType> types;
                for (const Tokens& a : args) {
                    const Tokens v = trimTokens(a);
                    if (v.size() == 1 && isWord(v[0], "NULL")) continue;
                    const tsql::SqlType at = staticType(a, c);
                    types.push_back(at);
                    allKnown = allKnown && at.known();
                    if (u == "ISNULL") break;
                }
                if (!types.empty() && allKnown) {
                    type = types[0];
                    for (size_t k = 1; k < types.size() && u == "COALESCE"; ++k) type = tsql::commonType(type, types[k]);
                    for (size_t k = 0; k < args.size(); ++k) {
                        const tsql::SqlType at = staticType(args[k], c);
                        const Tokens v = trimTokens(args[k]);
                        if (!(v.size() == 1 && isWord(v[0], "NULL")) && !fits(at, type)) allFit = false;
                    }
                }
                const Tokens plain = callOf(u == "ISNULL" ? "IFNULL" : "COALESCE", values);
                append(out, type.known() && !allFit ? convertedTo(plain, type) : plain);
                i = close;
                continue;
            }
            if (call && (u == "SUM" || u == "AVG") && !sigIsWord(t, callClose(t, i, u, stmt) + 1, "OVER")) {
                const size_t open = sig(t, i + 1);
                const size_t close = callClose(t, i, u, stmt);
                Tokens arg = trimTokens(slice(t, open + 1, close));
                Tokens inner;
                if (!arg.empty() && (isWord(arg[0], "DISTINCT") || isWord(arg[0], "ALL"))) {
                    if (isWord(arg[0], "DISTINCT")) appendText(inner, "DISTINCT ");
                    arg = slice(arg, 1, arg.size());
                }
                append(inner, argument(arg, c));
                append(out, callOf(u == "SUM" ? "tsql_sum" : "tsql_avg", {inner}));
                i = close;
                continue;
            }
            if (call && (u == "MIN" || u == "MAX")) {
                const size_t open = sig(t, i + 1);
                const size_t close = callClose(t, i, u, stmt);
                const Tokens arg = trimTokens(slice(t, open + 1, close));
                const tsql::SqlType type = isColumnRef(arg) ? c.columnType(arg) : tsql::SqlType{};
                if (type.kind == tsql::SqlType::Kind::Decimal && !sigIsWord(t, close + 1, "OVER")) {
                    // The column's own order (its collation) finds the value; the result carries its type.
                    Tokens v = tokenize("tsql_dec(" + u + "(");
                    append(v, arg);
                    appendText(v, "), " + std::to_string(type.a) + ", " + std::to_string(type.b) + ")");
                    append(out, v);
                    i = close;
                    continue;
                }
            }
            if (call && (u == "ROUND" || u == "ABS")) {
                const size_t open = sig(t, i + 1);
                const size_t close = callClose(t, i, u, stmt);
                std::vector<Tokens> args = splitTopLevel(t, open + 1, close);
                if ((u == "ABS" && args.size() != 1) || (u == "ROUND" && args.size() != 2 && args.size() != 3))
                    fail(u + " with " + std::to_string(args.size()) + " arguments", stmt);
                args[0] = argument(args[0], c);
                for (size_t k = 1; k < args.size(); ++k) args[k] = rewriteFunctions(args[k], c);
                append(out, callOf(u == "ROUND" ? "tsql_round" : "tsql_abs", args));
                i = close;
                continue;
            }
            if (call && (u == "DATEADD" || u == "DATEDIFF" || u == "DATEPART")) {
                const size_t open = sig(t, i + 1);
                const size_t close = callClose(t, i, u, stmt);
                std::vector<Tokens> args = splitTopLevel(t, open + 1, close);
                if (args.size() != (u == "DATEPART" ? 2u : 3u))
                    fail(u + " with " + std::to_string(args.size()) + " arguments", stmt);
                args[0] = tokenize(datePartName(args[0], c));
                for (size_t k = 1; k < args.size(); ++k) args[k] = argument(args[k], c);
                append(out, callOf("tsql_" + sfg_Lower(u), args));
                i = close;
                continue;
            }
            if (call && (u == "YEAR" || u == "MONTH" || u == "DAY" || u == "EOMONTH")) {
                const size_t open = sig(t, i + 1);
                const size_t close = callClose(t, i, u, stmt);
                std::vector<Tokens> args = splitTopLevel(t, open + 1, close);
                if (args.size() != 1 && !(u == "EOMONTH" && args.size() == 2))
                    fail(u + " with " + std::to_string(args.size()) + " arguments", stmt);
                for (Tokens& a : args) a = argument(a, c);
                if (u == "EOMONTH") {
                    append(out, callOf("tsql_eomonth", args));
                } else {
                    args.insert(args.begin(), tokenize("'" + sfg_Lower(u) + "'"));
                    append(out, callOf("tsql_datepart", args));
                }
                i = close;
                continue;
            }
            if (call && u == "CONVERT") {
                const size_t open = sig(t, i + 1);
                const size_t close = callClose(t, i, u, stmt);
                append(out, translateConvert(splitTopLevel(t, open + 1, close), c));
                i = close;
                continue;
            }
            if (call && u == "LEN") {
                // LEN ignores trailing blanks.
                const size_t open = sig(t, i + 1);
                const size_t close = callClose(t, i, u, stmt);
                appendText(out, "length(rtrim(");
                append(out, argument(slice(t, open + 1, close), c));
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
                append(out, argument(arg, c));
                appendText(out, singleByte ? ", 1)" : ", 0)");
                i = close;
                continue;
            }
            if (call && u == "CAST") {
                const size_t open = sig(t, i + 1);
                const size_t close = callClose(t, i, u, stmt);
                append(out, translateCast(t, open, close, c));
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
