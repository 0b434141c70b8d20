// Rewrites the SQL Server text the service builds into statements SQLite
// understands.
//
// The text is tokenized first (string literals with doubled quotes, bracketed
// and double-quoted names, comments), so nothing inside a literal or a name is
// ever touched. A batch is split on ";" outside literals, and every statement
// is translated on its own:
//
//   WITH (NOLOCK), (NOLOCK)          removed
//   [dbo].name                       name
//   N'text'                          'text'
//   TOP(n) / TOP n                   LIMIT n at the end of that SELECT
//   ISNULL(a,b)                      IFNULL(a,b)
//   LEN(x), DATALENGTH(x)            length(rtrim(x)), length(x)
//   SUBSTRING(x,a,b)                 substr(x,a,b)
//   LEFT(x,n), RIGHT(x,n)            substr(...)
//   current_timestamp, GETDATE()     (datetime('now','localtime'))
//   'text' + x                       'text' || x (string concatenation)
//   STUFF((SELECT ',' + v FROM (VALUES ...) AS T(v) FOR XML PATH('')),1,1,'')
//                                    (SELECT group_concat(v, ',') FROM ...)
//   IF [NOT] EXISTS (q) A [ELSE B]   A and B as guarded statements
//   EXEC of the ERP's procedures     statements on the procedures' tables
//   TRUNCATE TABLE t                 DELETE FROM t
//
// Anything else that only SQL Server understands raises DbError naming the
// statement, rather than letting SQLite run something with another meaning.
#include "db/SqlDialect.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

namespace {

enum class Tok { Space, String, Bracket, Quoted, Number, Word, Param, Punct };

struct Token {
    Tok kind;
    std::string text;
};

using Tokens = std::vector<Token>;

constexpr size_t kMaxStatementInMessage = 1000;



std::string render(const Tokens& t, size_t b = 0, size_t e = std::string::npos) {
    std::string out;
    e = std::min(e, t.size());
    for (size_t i = b; i < e; ++i) out += t[i].text;
    return out;
}


[[noreturn]] void fail(const std::string& reason, const std::string& statement) {
    std::string shown = sfg_Trim(statement);
    if (shown.size() > kMaxStatementInMessage) shown = shown.substr(0, kMaxStatementInMessage) + " ...";
    throw DbError("Cannot translate SQL for SQLite: " + reason + " in statement: " + shown);
}

// ---- tokenizer ----------------------------------------------------------------

bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c >= 0x80; }

Tokens tokenize(const std::string& s) {
    Tokens out;
    const size_t n = s.size();
    size_t i = 0;
    size_t statementStart = 0;  // for messages: the text from the last ";"
    auto unterminated = [&](const char* what) {
        fail(std::string("unterminated ") + what, s.substr(statementStart));
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t start = i;
        if (std::isspace(c)) {
            while (i < n && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Tok::Space, s.substr(start, i - start)});
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // A comment becomes a blank: appended clauses (LIMIT) must never
            // end up behind it.
            while (i < n && s[i] != '\n') ++i;
            out.push_back({Tok::Space, " "});
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            if (end == std::string::npos) unterminated("comment");
            i = end + 2;
            out.push_back({Tok::Space, " "});
        } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'' &&
                                 (out.empty() || out.back().kind != Tok::Word))) {
            // A national-character prefix has no meaning for SQLite: drop it.
            if (c != '\'') ++i;
            const size_t q = i;
            ++i;
            for (;;) {
                if (i >= n) unterminated("string literal");
                if (s[i] == '\'') {
                    if (i + 1 < n && s[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({Tok::String, s.substr(q, i - q)});
        } else if (c == '[' || c == '"') {
            const char close = c == '[' ? ']' : '"';
            ++i;
            for (;;) {
                if (i >= n) unterminated(c == '[' ? "bracketed name" : "quoted name");
                if (s[i] == close) {
                    if (i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({c == '[' ? Tok::Bracket : Tok::Quoted, s.substr(start, i - start)});
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) {
                if ((s[i] == 'e' || s[i] == 'E') && i + 1 < n && (s[i + 1] == '+' || s[i + 1] == '-')) ++i;
                ++i;
            }
            out.push_back({Tok::Number, s.substr(start, i - start)});
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Tok::Word, s.substr(start, i - start)});
        } else if (c == '@' || c == '?' || c == '$' ||
                   (c == ':' && i + 1 < n && isWordStart(static_cast<unsigned char>(s[i + 1])))) {
            ++i;
            while (i < n && (isWordChar(static_cast<unsigned char>(s[i])) || s[i] == '@')) ++i;
            out.push_back({Tok::Param, s.substr(start, i - start)});
        } else {
            static const char* const twoChar[] = {"<=", ">=", "<>", "!=", "||", "==", "!<", "!>"};
            std::string op(1, static_cast<char>(c));
            if (i + 1 < n) {
                const std::string two = s.substr(i, 2);
                for (const char* t : twoChar)
                    if (two == t) op = two;
            }
            i += op.size();
            if (op == ";") statementStart = i;
            out.push_back({Tok::Punct, op});
        }
    }
    return out;
}

// ---- token helpers --------------------------------------------------------------

bool isWord(const Token& t, std::string_view kw) {
    if (t.kind != Tok::Word || t.text.size() != kw.size()) return false;
    for (size_t i = 0; i < kw.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(t.text[i])) != std::toupper(static_cast<unsigned char>(kw[i])))
            return false;
    return true;
}

bool isPunct(const Token& t, std::string_view p) { return t.kind == Tok::Punct && t.text == p; }

bool isIdent(const Token& t) { return t.kind == Tok::Word || t.kind == Tok::Bracket || t.kind == Tok::Quoted; }

// Index of the next token at or after i that is not blank; t.size() when none.
size_t sig(const Tokens& t, size_t i) {
    while (i < t.size() && t[i].kind == Tok::Space) ++i;
    return i;
}

bool sigIsWord(const Tokens& t, size_t i, std::string_view kw) {
    size_t k = sig(t, i);
    return k < t.size() && isWord(t[k], kw);
}

bool sigIsPunct(const Tokens& t, size_t i, std::string_view p) {
    size_t k = sig(t, i);
    return k < t.size() && isPunct(t[k], p);
}

// Index of the ")" that closes the "(" at i; t.size() when unbalanced.
size_t matchParen(const Tokens& t, size_t open) {
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (isPunct(t[i], "(")) ++depth;
        else if (isPunct(t[i], ")") && --depth == 0) return i;
    }
    return t.size();
}

// A name without brackets or quotes, lower case, for comparisons.
std::string normIdent(const Token& t) {
    if (t.kind == Tok::Bracket || t.kind == Tok::Quoted) {
        const char close = t.text.back();
        std::string inner;
        for (size_t i = 1; i + 1 < t.text.size(); ++i) {
            inner += t.text[i];
            if (t.text[i] == close) ++i;
        }
        return sfg_Lower(inner);
    }
    return sfg_Lower(t.text);
}

// The content of a string literal token, quotes undoubled.
std::string literalValue(const Token& t) {
    std::string v;
    for (size_t i = 1; i + 1 < t.text.size(); ++i) {
        v += t.text[i];
        if (t.text[i] == '\'') ++i;
    }
    return v;
}

bool looksNumeric(std::string_view v) {
    std::string s = sfg_Trim(v);
    if (s.empty()) return false;
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    bool digits = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
    }
    if (digits && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    }
    return digits && i == s.size();
}

Tokens trimTokens(const Tokens& t) {
    size_t b = 0, e = t.size();
    while (b < e && t[b].kind == Tok::Space) ++b;
    while (e > b && t[e - 1].kind == Tok::Space) --e;
    return Tokens(t.begin() + static_cast<std::ptrdiff_t>(b), t.begin() + static_cast<std::ptrdiff_t>(e));
}

Tokens slice(const Tokens& t, size_t b, size_t e) {
    e = std::min(e, t.size());
    b = std::min(b, e);
    return Tokens(t.begin() + static_cast<std::ptrdiff_t>(b), t.begin() + static_cast<std::ptrdiff_t>(e));
}

void append(Tokens& out, const Tokens& more) { out.insert(out.end(), more.begin(), more.end()); }

void appendText(Tokens& out, const std::string& text) { append(out, tokenize(text)); }

// ---- expression rewriting ------------------------------------------------------

const std::set<std::string> kTableHints = {
    "NOLOCK",  "READUNCOMMITTED", "UPDLOCK",      "ROWLOCK",       "HOLDLOCK",       "TABLOCK", "TABLOCKX",
    "PAGLOCK", "READPAST",        "XLOCK",        "SERIALIZABLE",  "READCOMMITTED",  "NOWAIT",  "INDEX",
    "REPEATABLEREAD", "SNAPSHOT", "FORCESEEK",    "READCOMMITTEDLOCK"};

const std::set<std::string> kServerOnlyFunctions = {
    "CONVERT",  "TRY_CONVERT", "TRY_CAST", "DATEADD",  "DATEDIFF",      "DATEPART",     "DATENAME",
    "CHARINDEX", "PATINDEX",   "STUFF",    "ISNUMERIC", "NEWID",        "SCOPE_IDENTITY", "IDENT_CURRENT",
    "OBJECT_ID", "FORMAT",     "STRING_AGG", "CONCAT", "CONCAT_WS",     "EOMONTH",      "DATEFROMPARTS",
    "GETUTCDATE", "SYSUTCDATETIME", "SWITCHOFFSET", "TODATETIMEOFFSET", "SPACE", "REPLICATE", "STR",
    "ISDATE",    "DAY",        "MONTH",    "YEAR"};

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

// The parts of SQL Server's idiom for joining values with a separator:
// STUFF((SELECT sep + v FROM (VALUES ...) AS T(v) FOR XML PATH('')), 1, len, '').
struct StuffJoin {
    std::string separator;  // string literal token
    std::string column;     // column name as written
    Tokens rows;            // the row constructors after VALUES
    size_t end = 0;         // index of STUFF's closing ")"
};

// True when the word STUFF at i starts that idiom; fills `out`.
bool matchStuffJoin(const Tokens& t, size_t i, StuffJoin& out) {
    // STUFF ( ( SELECT sep + v FROM ( VALUES rows ) [AS] T ( v ) FOR XML PATH ( '' ) ) , 1 , n , '' )
    size_t k = sig(t, i + 1);
    if (k >= t.size() || !isPunct(t[k], "(")) return false;
    const size_t outerOpen = k;
    const size_t outerClose = matchParen(t, outerOpen);
    if (outerClose >= t.size()) return false;
    k = sig(t, k + 1);
    if (k >= t.size() || !isPunct(t[k], "(")) return false;
    const size_t subClose = matchParen(t, k);
    if (subClose >= outerClose) return false;
    k = sig(t, k + 1);
    if (k >= subClose || !isWord(t[k], "SELECT")) return false;
    k = sig(t, k + 1);
    if (k >= subClose || t[k].kind != Tok::String) return false;
    out.separator = t[k].text;
    k = sig(t, k + 1);
    if (k >= subClose || !isPunct(t[k], "+")) return false;
    k = sig(t, k + 1);
    if (k >= subClose || !isIdent(t[k])) return false;
    out.column = t[k].text;
    const std::string col = normIdent(t[k]);
    k = sig(t, k + 1);
    if (k >= subClose || !isWord(t[k], "FROM")) return false;
    k = sig(t, k + 1);
    if (k >= subClose || !isPunct(t[k], "(")) return false;
    const size_t valuesClose = matchParen(t, k);
    if (valuesClose >= subClose) return false;
    k = sig(t, k + 1);
    if (k >= valuesClose || !isWord(t[k], "VALUES")) return false;
    out.rows = slice(t, k + 1, valuesClose);
    k = sig(t, valuesClose + 1);
    if (k < subClose && isWord(t[k], "AS")) k = sig(t, k + 1);
    if (k >= subClose || !isIdent(t[k])) return false;
    k = sig(t, k + 1);
    if (k >= subClose || !isPunct(t[k], "(")) return false;
    k = sig(t, k + 1);
    if (k >= subClose || !isIdent(t[k]) || normIdent(t[k]) != col) return false;
    k = sig(t, k + 1);
    if (k >= subClose || !isPunct(t[k], ")")) return false;
    for (const char* w : {"FOR", "XML", "PATH"}) {
        k = sig(t, k + 1);
        if (k >= subClose || !isWord(t[k], w)) return false;
    }
    k = sig(t, k + 1);
    if (k >= subClose || !isPunct(t[k], "(")) return false;
    k = sig(t, k + 1);
    if (k >= subClose || t[k].text != "''") return false;
    k = sig(t, k + 1);
    if (k >= subClose || !isPunct(t[k], ")")) return false;
    if (sig(t, k + 1) != subClose) return false;
    // , 1 , len(sep) , '' )
    const std::string sepLen = std::to_string(literalValue(Token{Tok::String, out.separator}).size());
    k = sig(t, subClose + 1);
    if (k >= outerClose || !isPunct(t[k], ",")) return false;
    k = sig(t, k + 1);
    if (k >= outerClose || t[k].text != "1") return false;
    k = sig(t, k + 1);
    if (k >= outerClose || !isPunct(t[k], ",")) return false;
    k = sig(t, k + 1);
    if (k >= outerClose || t[k].text != sepLen) return false;
    k = sig(t, k + 1);
    if (k >= outerClose || !isPunct(t[k], ",")) return false;
    k = sig(t, k + 1);
    if (k >= outerClose || t[k].text != "''") return false;
    if (sig(t, k + 1) != outerClose) return false;
    out.end = outerClose;
    return true;
}

Tokens rewriteExpressions(const Tokens& t, const std::string& stmt);

// TOP(n) / TOP n after SELECT [DISTINCT|ALL] becomes LIMIT n at the end of
// that SELECT: before the ")" that closes its parentheses, or at the end of
// the statement.
Tokens moveTopToLimit(const Tokens& t, const std::string& stmt) {
    struct Scope {
        bool hasTop = false;
        bool compound = false;
        Tokens limit;
    };
    std::vector<Scope> scopes(1);
    Tokens out;
    auto closeScope = [&](Scope& s) {
        if (!s.hasTop) return;
        while (!out.empty() && out.back().kind == Tok::Space) out.pop_back();
        out.push_back({Tok::Space, " "});
        out.push_back({Tok::Word, "LIMIT"});
        out.push_back({Tok::Space, " "});
        append(out, s.limit);
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (isPunct(tok, "(")) {
            scopes.emplace_back();
            out.push_back(tok);
            continue;
        }
        if (isPunct(tok, ")")) {
            if (scopes.size() > 1) {
                closeScope(scopes.back());
                scopes.pop_back();
            }
            out.push_back(tok);
            continue;
        }
        if (isWord(tok, "UNION") || isWord(tok, "EXCEPT") || isWord(tok, "INTERSECT")) {
            if (scopes.back().hasTop) fail("TOP in a SELECT combined with " + sfg_Upper(tok.text), stmt);
            scopes.back().compound = true;
            out.push_back(tok);
            continue;
        }
        if ((isWord(tok, "UPDATE") || isWord(tok, "DELETE")) && sigIsWord(t, i + 1, "TOP"))
            fail("TOP in " + sfg_Upper(tok.text), stmt);
        if (!isWord(tok, "SELECT")) {
            out.push_back(tok);
            continue;
        }
        out.push_back(tok);
        size_t k = sig(t, i + 1);
        if (k < t.size() && (isWord(t[k], "DISTINCT") || isWord(t[k], "ALL"))) {
            append(out, slice(t, i + 1, k + 1));
            i = k;
            k = sig(t, i + 1);
        }
        if (k >= t.size() || !isWord(t[k], "TOP")) continue;
        Scope& s = scopes.back();
        if (s.hasTop || s.compound) fail("TOP in a SELECT combined with another SELECT", stmt);
        size_t v = sig(t, k + 1);
        size_t last;
        if (v < t.size() && isPunct(t[v], "(")) {
            last = matchParen(t, v);
            if (last >= t.size()) fail("unbalanced parentheses after TOP", stmt);
            s.limit = trimTokens(slice(t, v + 1, last));
            if (s.limit.empty()) fail("TOP without a row count", stmt);
        } else if (v < t.size() && t[v].kind == Tok::Number) {
            last = v;
            s.limit = {t[v]};
        } else {
            fail("TOP without a row count", stmt);
        }
        if (sigIsWord(t, last + 1, "PERCENT")) fail("TOP ... PERCENT", stmt);
        if (sigIsWord(t, last + 1, "WITH") && sigIsWord(t, sig(t, last + 1) + 1, "TIES"))
            fail("TOP ... WITH TIES", stmt);
        s.hasTop = true;
        out.push_back({Tok::Space, " "});
        i = last;
    }
    closeScope(scopes.front());
    return out;
}

Tokens rewriteExpressions(const Tokens& t, const std::string& stmt) {
    Tokens out;
    std::map<size_t, std::string> closeAfter;  // extra text after the ")" at an index
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (tok.kind == Tok::Param)
            fail("parameter or variable \"" + tok.text + "\" (values must be written as literals)", stmt);

        if (isPunct(tok, ")")) {
            out.push_back(tok);
            auto it = closeAfter.find(i);
            if (it != closeAfter.end()) appendText(out, it->second);
            continue;
        }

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
                appendText(out, "(datetime('now','localtime'))");
                continue;
            }
            if ((u == "GETDATE" || u == "SYSDATETIME") && call) {
                size_t open = sig(t, i + 1);
                size_t close = matchParen(t, open);
                if (close >= t.size() || sig(t, open + 1) != close) fail(u + " with arguments", stmt);
                appendText(out, "(datetime('now','localtime'))");
                i = close;
                continue;
            }
            if (u == "ISNULL" && call) {
                out.push_back({Tok::Word, "IFNULL"});
                continue;
            }
            if (u == "SUBSTRING" && call) {
                out.push_back({Tok::Word, "substr"});
                continue;
            }
            if (u == "DATALENGTH" && call) {
                out.push_back({Tok::Word, "length"});
                continue;
            }
            if (u == "LEN" && call) {
                // LEN ignores trailing blanks.
                size_t open = sig(t, i + 1);
                size_t close = matchParen(t, open);
                if (close >= t.size()) fail("unbalanced parentheses after LEN", stmt);
                appendText(out, "length(rtrim");
                closeAfter[close] += ")";
                i = open - 1;
                continue;
            }
            if ((u == "LEFT" || u == "RIGHT") && call) {
                // LEFT(x, n) -> substr(x, 1, n); RIGHT(x, n) -> the last n characters.
                size_t open = sig(t, i + 1);
                size_t close = matchParen(t, open);
                size_t comma = close;
                int depth = 0;
                for (size_t c = open + 1; c < close; ++c) {
                    if (isPunct(t[c], "(")) ++depth;
                    else if (isPunct(t[c], ")")) --depth;
                    else if (depth == 0 && isPunct(t[c], ",")) {
                        comma = c;
                        break;
                    }
                }
                if (close >= t.size() || comma >= close) fail(u + " without two arguments", stmt);
                Tokens x = slice(t, open + 1, comma);
                Tokens n = slice(t, comma + 1, close);
                Tokens rebuilt = tokenize("substr(");
                append(rebuilt, x);
                if (u == "LEFT") {
                    appendText(rebuilt, ", 1, (");
                    append(rebuilt, n);
                    appendText(rebuilt, "))");
                } else {
                    appendText(rebuilt, ", max(length(");
                    append(rebuilt, x);
                    appendText(rebuilt, ") - (");
                    append(rebuilt, n);
                    appendText(rebuilt, ") + 1, 1))");
                }
                append(out, rewriteExpressions(rebuilt, stmt));
                i = close;
                continue;
            }
            if (u == "STUFF" && call) {
                StuffJoin sj;
                if (!matchStuffJoin(t, i, sj)) fail("STUFF other than joining a list of values", stmt);
                appendText(out, "(SELECT group_concat(" + sj.column + ", " + sj.separator + ") FROM (SELECT column1 AS " +
                                    sj.column + " FROM (VALUES");
                append(out, rewriteExpressions(sj.rows, stmt));
                appendText(out, ")))");
                i = sj.end;
                continue;
            }
            if (call && kServerOnlyFunctions.count(u)) fail("SQL Server function " + u, stmt);
            if ((u == "CROSS" || u == "OUTER") && sigIsWord(t, i + 1, "APPLY")) fail(u + " APPLY", stmt);
            if (u == "FOR" && (sigIsWord(t, i + 1, "XML") || sigIsWord(t, i + 1, "JSON")))
                fail("FOR XML / FOR JSON", stmt);
            if (u == "OUTPUT" && (sigIsWord(t, i + 1, "INSERTED") || sigIsWord(t, i + 1, "DELETED")))
                fail("OUTPUT clause", stmt);
        }

        // "+" next to a text literal joins strings in SQL Server; a quoted
        // number next to it ([Paid] + '12.5') is still arithmetic.
        if (isPunct(tok, "+")) {
            size_t p = i;
            while (p > 0 && t[p - 1].kind == Tok::Space) --p;
            const Token* before = p > 0 ? &t[p - 1] : nullptr;
            size_t nx = sig(t, i + 1);
            const Token* after = nx < t.size() ? &t[nx] : nullptr;
            auto textLit = [](const Token* x) { return x && x->kind == Tok::String && !looksNumeric(literalValue(*x)); };
            auto anyLit = [](const Token* x) { return x && x->kind == Tok::String; };
            if (textLit(before) || textLit(after) || (anyLit(before) && anyLit(after))) {
                out.push_back({Tok::Punct, "||"});
                continue;
            }
        }
        out.push_back(tok);
    }
    return moveTopToLimit(out, stmt);
}

// ---- IF [NOT] EXISTS ---------------------------------------------------------

// Names of the tables a query reads (after FROM and JOIN), normalized.
std::set<std::string> tablesRead(const Tokens& q) {
    std::set<std::string> names;
    for (size_t i = 0; i < q.size(); ++i) {
        if (!isWord(q[i], "FROM") && !isWord(q[i], "JOIN")) continue;
        size_t k = sig(q, i + 1);
        std::string last;
        while (k < q.size() && isIdent(q[k])) {
            last = normIdent(q[k]);
            if (!sigIsPunct(q, k + 1, ".")) break;
            k = sig(q, sig(q, k + 1) + 1);
        }
        if (!last.empty()) names.insert(last);
    }
    return names;
}

// The table a write statement changes, normalized.
std::string targetTable(const Tokens& s) {
    size_t k = sig(s, 0);
    if (k >= s.size()) return "";
    if (isWord(s[k], "INSERT") || isWord(s[k], "DELETE")) {
        k = sig(s, k + 1);
        if (k < s.size() && (isWord(s[k], "INTO") || isWord(s[k], "FROM"))) k = sig(s, k + 1);
    } else {
        k = sig(s, k + 1);
    }
    std::string last;
    while (k < s.size() && isIdent(s[k])) {
        last = normIdent(s[k]);
        if (!sigIsPunct(s, k + 1, ".")) break;
        k = sig(s, sig(s, k + 1) + 1);
    }
    return last;
}

// Index of the first word `kw` at parenthesis depth 0 at or after `from`.
size_t topLevelWord(const Tokens& s, std::string_view kw, size_t from = 0) {
    int depth = 0;
    for (size_t i = from; i < s.size(); ++i) {
        if (isPunct(s[i], "(")) ++depth;
        else if (isPunct(s[i], ")")) --depth;
        else if (depth == 0 && isWord(s[i], kw)) return i;
    }
    return s.size();
}

// True when running `s` cannot change whether `cond` finds a row: it writes
// a table the condition does not read, or it is an UPDATE whose assignments
// to columns the condition tests repeat the condition's own equality
// (SET [Key] = '5' with WHERE [Key] = '5').
bool cannotChangeCondition(const Tokens& s, const Tokens& cond) {
    const std::set<std::string> read = tablesRead(cond);
    if (!read.count(targetTable(s))) return true;
    size_t k = sig(s, 0);
    if (k >= s.size() || !isWord(s[k], "UPDATE")) return false;
    const size_t set = topLevelWord(s, "SET");
    if (set >= s.size()) return false;
    size_t end = std::min(topLevelWord(s, "WHERE", set), topLevelWord(s, "FROM", set));
    // Assignments split on top-level commas.
    std::vector<Tokens> entries(1);
    int depth = 0;
    for (size_t i = set + 1; i < end; ++i) {
        if (isPunct(s[i], "(")) ++depth;
        if (isPunct(s[i], ")")) --depth;
        if (depth == 0 && isPunct(s[i], ",")) {
            entries.emplace_back();
            continue;
        }
        entries.back().push_back(s[i]);
    }
    for (const Tokens& raw : entries) {
        Tokens e = trimTokens(raw);
        size_t eq = 0;
        while (eq < e.size() && !isPunct(e[eq], "=")) ++eq;
        if (eq == 0 || eq >= e.size()) return false;
        size_t colAt = eq;
        while (colAt > 0 && e[colAt - 1].kind == Tok::Space) --colAt;
        if (colAt == 0 || !isIdent(e[colAt - 1])) return false;
        const std::string col = normIdent(e[colAt - 1]);
        Tokens value = trimTokens(slice(e, eq + 1, e.size()));
        const bool literal = value.size() == 1 && (value[0].kind == Tok::String || value[0].kind == Tok::Number);
        for (size_t c = 0; c < cond.size(); ++c) {
            if (!isIdent(cond[c]) || normIdent(cond[c]) != col) continue;
            // Every mention must read "col = <the same literal>".
            if (!literal) return false;
            size_t op = sig(cond, c + 1);
            if (op >= cond.size() || !isPunct(cond[op], "=")) return false;
            size_t v = sig(cond, op + 1);
            if (v >= cond.size() || cond[v].text != value[0].text) return false;
            size_t next = sig(cond, v + 1);
            if (next < cond.size() && !isWord(cond[next], "AND") && !isPunct(cond[next], ")")) return false;
        }
    }
    return true;
}

// A write statement that only takes effect when `guard` (a condition) holds.
Tokens guarded(const Tokens& s, const std::string& guard, const std::string& stmt) {
    size_t k = sig(s, 0);
    if (k < s.size() && (isWord(s[k], "UPDATE") || isWord(s[k], "DELETE"))) {
        Tokens out;
        size_t where = topLevelWord(s, "WHERE");
        if (where < s.size()) {
            append(out, slice(s, 0, where + 1));
            appendText(out, " (");
            append(out, slice(s, where + 1, s.size()));
            appendText(out, ") AND " + guard);
        } else {
            append(out, s);
            appendText(out, " WHERE " + guard);
        }
        return out;
    }
    if (k < s.size() && isWord(s[k], "INSERT")) {
        size_t values = topLevelWord(s, "VALUES");
        if (values < s.size()) {
            size_t open = sig(s, values + 1);
            if (open >= s.size() || !isPunct(s[open], "(")) fail("INSERT without a row of values", stmt);
            size_t close = matchParen(s, open);
            if (close >= s.size() || sig(s, close + 1) != s.size())
                fail("INSERT of several rows in an IF branch", stmt);
            Tokens out = slice(s, 0, values);
            appendText(out, "SELECT ");
            append(out, slice(s, open + 1, close));
            appendText(out, " WHERE " + guard);
            return out;
        }
        size_t select = topLevelWord(s, "SELECT");
        if (select < s.size()) {
            Tokens out = slice(s, 0, select);
            appendText(out, "SELECT * FROM (");
            append(out, slice(s, select, s.size()));
            appendText(out, ") WHERE " + guard);
            return out;
        }
        fail("INSERT without VALUES or SELECT in an IF branch", stmt);
    }
    fail("only a single UPDATE, INSERT or DELETE may follow IF EXISTS or ELSE", stmt);
}

std::vector<Tokens> translateIf(const Tokens& s, const std::string& stmt) {
    size_t k = sig(s, 1);
    bool negated = false;
    if (k < s.size() && isWord(s[k], "NOT")) {
        negated = true;
        k = sig(s, k + 1);
    }
    if (k >= s.size() || !isWord(s[k], "EXISTS")) fail("IF without EXISTS", stmt);
    size_t open = sig(s, k + 1);
    if (open >= s.size() || !isPunct(s[open], "(")) fail("IF EXISTS without a parenthesized query", stmt);
    size_t close = matchParen(s, open);
    if (close >= s.size()) fail("unbalanced parentheses after IF EXISTS", stmt);
    const Tokens cond = trimTokens(slice(s, open + 1, close));
    if (cond.empty() || !isWord(cond[0], "SELECT")) fail("IF EXISTS without a SELECT", stmt);

    // The ELSE of the IF: outside parentheses and outside CASE ... END.
    size_t elseAt = s.size();
    int depth = 0, caseDepth = 0;
    for (size_t i = close + 1; i < s.size(); ++i) {
        if (isPunct(s[i], "(")) ++depth;
        else if (isPunct(s[i], ")")) --depth;
        else if (depth == 0 && isWord(s[i], "CASE")) ++caseDepth;
        else if (depth == 0 && isWord(s[i], "END") && caseDepth > 0) --caseDepth;
        else if (depth == 0 && caseDepth == 0 && isWord(s[i], "ELSE")) {
            elseAt = i;
            break;
        }
    }
    Tokens first = trimTokens(slice(s, close + 1, elseAt));
    Tokens second = elseAt < s.size() ? trimTokens(slice(s, elseAt + 1, s.size())) : Tokens{};
    if (first.empty()) fail("IF EXISTS without a statement", stmt);
    if (elseAt < s.size() && second.empty()) fail("ELSE without a statement", stmt);
    for (const Tokens* b : {&first, &second}) {
        if (b->empty()) continue;
        if (!isWord((*b)[0], "UPDATE") && !isWord((*b)[0], "INSERT") && !isWord((*b)[0], "DELETE"))
            fail("only a single UPDATE, INSERT or DELETE may follow IF EXISTS or ELSE", stmt);
    }
    // whenFound runs when the query finds a row, otherwise whenMissing.
    const Tokens& whenFound = negated ? second : first;
    const Tokens& whenMissing = negated ? first : second;
    const std::string condText = sfg_Trim(render(cond));
    const std::string found = "EXISTS (" + condText + ")";
    const std::string missing = "NOT EXISTS (" + condText + ")";

    std::vector<Tokens> out;
    if (whenFound.empty() || whenMissing.empty()) {
        if (!whenFound.empty()) out.push_back(guarded(whenFound, found, stmt));
        if (!whenMissing.empty()) out.push_back(guarded(whenMissing, missing, stmt));
        return out;
    }
    // Both branches: the branch that runs first must not change what the
    // query finds, or the second would see the first's effect.
    if (cannotChangeCondition(whenFound, cond)) {
        out.push_back(guarded(whenFound, found, stmt));
        out.push_back(guarded(whenMissing, missing, stmt));
    } else if (cannotChangeCondition(whenMissing, cond)) {
        out.push_back(guarded(whenMissing, missing, stmt));
        out.push_back(guarded(whenFound, found, stmt));
    } else {
        // Record the outcome first, then let each branch test the record.
        out.push_back(tokenize("CREATE TEMP TABLE IF NOT EXISTS tobrix_if_outcome (found INTEGER NOT NULL)"));
        out.push_back(tokenize("DELETE FROM temp.tobrix_if_outcome"));
        out.push_back(tokenize("INSERT INTO temp.tobrix_if_outcome (found) SELECT " + found));
        out.push_back(guarded(whenFound, "EXISTS (SELECT 1 FROM temp.tobrix_if_outcome WHERE found = 1)", stmt));
        out.push_back(guarded(whenMissing, "EXISTS (SELECT 1 FROM temp.tobrix_if_outcome WHERE found = 0)", stmt));
    }
    return out;
}

// ---- EXEC of the ERP's procedures ----------------------------------------------

std::vector<Tokens> translateExec(const Tokens& s, const std::string& stmt) {
    size_t k = sig(s, 1);
    std::vector<std::string> nameParts;
    while (k < s.size() && isIdent(s[k])) {
        nameParts.push_back(normIdent(s[k]));
        if (!sigIsPunct(s, k + 1, ".")) {
            k = sig(s, k + 1);
            break;
        }
        k = sig(s, sig(s, k + 1) + 1);
    }
    if (nameParts.empty()) fail("EXEC without a procedure name", stmt);
    const std::string proc = nameParts.back();
    if (nameParts.size() > 3 || (nameParts.size() >= 2 && nameParts[nameParts.size() - 2] != "dbo"))
        fail("EXEC of a procedure outside the dbo schema", stmt);

    // Arguments: literals only, separated by commas.
    std::vector<std::string> args;
    Tokens rest = trimTokens(slice(s, k, s.size()));
    if (!rest.empty()) {
        std::vector<Tokens> parts(1);
        for (const Token& t : rest) {
            if (isPunct(t, ",")) parts.emplace_back();
            else parts.back().push_back(t);
        }
        for (const Tokens& raw : parts) {
            Tokens a = trimTokens(raw);
            std::string text;
            size_t i = 0;
            if (!a.empty() && (isPunct(a[0], "-") || isPunct(a[0], "+"))) {
                text = a[0].text;
                i = sig(a, 1);
            }
            if (i + 1 != a.size() || (a[i].kind != Tok::String && a[i].kind != Tok::Number) ||
                (!text.empty() && a[i].kind != Tok::Number))
                fail("EXEC argument \"" + sfg_Trim(render(a)) + "\" is not a literal", stmt);
            args.push_back(text + a[i].text);
        }
    }
    auto needArgs = [&](size_t n) {
        if (args.size() != n)
            fail("EXEC " + proc + " takes " + std::to_string(n) + " argument(s), " + std::to_string(args.size()) +
                     " given",
                 stmt);
    };

    std::vector<Tokens> out;
    if (proc == "corvale_generate_number") {
        needArgs(4);
        const std::string where = " WHERE [CO] = " + args[0] + " AND [Branch] = " + args[1] + " AND [ModCode] = " +
                                  args[2] + " AND [TxTp] = " + args[3];
        out.push_back(tokenize("UPDATE CorvaleNumberSeries SET [LastNumber] = [LastNumber] + 1" + where));
        out.push_back(tokenize("SELECT CAST(IFNULL((SELECT [LastNumber] FROM CorvaleNumberSeries" + where +
                               "), 0) AS INTEGER) AS [Number]"));
        return out;
    }
    if (proc == "pos_getvippoints" || proc == "gsm_getvippoints") {
        needArgs(1);
        const std::string module = proc == "pos_getvippoints" ? "'POS'" : "'GSM'";
        out.push_back(tokenize("SELECT CAST(IFNULL(SUM([Points]), 0) AS INTEGER) AS [TotalPoints] FROM VIPPointsTxans"
                               " WHERE [Module] = " +
                               module + " AND [VIPNo] = " + args[0]));
        return out;
    }
    fail("unknown procedure \"" + proc + "\"", stmt);
}

// ---- statements --------------------------------------------------------------

std::vector<Tokens> translateStatement(const Tokens& raw) {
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
        if (!p.empty() && (isWord(p[0], "CREATE"))) out.push_back(p);  // the IF outcome table
        else out.push_back(rewriteExpressions(p, stmt));
    }
    return out;
}

// Splits the tokens of a batch on ";". A CREATE TRIGGER body keeps its inner
// semicolons up to its END.
std::vector<Tokens> splitStatements(const Tokens& all) {
    std::vector<Tokens> out(1);
    int blockDepth = 0;
    bool trigger = false;
    for (const Token& t : all) {
        Tokens& cur = out.back();
        if (isPunct(t, ";") && blockDepth == 0) {
            out.emplace_back();
            trigger = false;
            continue;
        }
        if (t.kind == Tok::Word) {
            if (!trigger && isWord(t, "TRIGGER")) {
                // "CREATE [TEMP|TEMPORARY] TRIGGER" at the start of a statement.
                std::vector<std::string> words;
                for (const Token& h : cur)
                    if (h.kind == Tok::Word) words.push_back(sfg_Upper(h.text));
                    else if (h.kind != Tok::Space) words.push_back("?");
                trigger = !words.empty() && words[0] == "CREATE" &&
                          (words.size() == 1 ||
                           (words.size() == 2 && (words[1] == "TEMP" || words[1] == "TEMPORARY")));
            } else if (trigger && (isWord(t, "BEGIN") || isWord(t, "CASE"))) {
                ++blockDepth;
            } else if (trigger && isWord(t, "END") && blockDepth > 0) {
                --blockDepth;
            }
        }
        cur.push_back(t);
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

std::vector<std::string> translateToSqlite(const std::string& tsql) {
    std::vector<std::string> result;
    // "IF EXISTS (...) UPDATE ... ; ELSE INSERT ..." is one statement in
    // SQL Server: the ";" before ELSE ends only the first branch.
    std::vector<Tokens> statements;
    for (Tokens& part : splitStatements(tokenize(tsql))) {
        const size_t k = sig(part, 0);
        const bool continuesIf = k < part.size() && isWord(part[k], "ELSE") && !statements.empty() &&
                                 sig(statements.back(), 0) < statements.back().size() &&
                                 isWord(statements.back()[sig(statements.back(), 0)], "IF");
        if (continuesIf) {
            statements.back().push_back({Tok::Space, " "});
            append(statements.back(), part);
        } else {
            statements.push_back(std::move(part));
        }
    }
    for (const Tokens& statement : statements) {
        for (const Tokens& translated : translateStatement(statement)) {
            std::string text = sfg_Trim(sqliteText(translated));
            if (!text.empty()) result.push_back(std::move(text));
        }
    }
    return result;
}

}  // namespace tobrix
