// What the SQLite translation knows of types before a statement runs: the
// columns of the tables a statement names (from the catalogue), the types
// of literals, CASTs and aggregates, and the number literals written so
// that they keep their T-SQL type (SqlTranslate.h).
#include <cctype>
#include <set>
#include <string_view>

#include "db/SqlTranslate.h"
#include "db/SysFuncGlobal.h"
#include "db/tsqlite/TsqlDecimal.h"
#include "db/tsqlite/TsqlText.h"

namespace tobrix::sqlt {

using tsql::SqlType;

namespace {

// Two types match only when kind and both parameters agree, so DECIMAL(10,2) and DECIMAL(10,3)
// count as different; columnType uses this to detect an unqualified column whose type differs
// between sources.
bool sameType(const SqlType& a, const SqlType& b) { return a.kind == b.kind && a.a == b.a && a.b == b.b; }

// Words after a table name that are no alias.
const std::set<std::string, std::less<>> kNoAlias = {
    "WHERE", "SET",    "ON",     "JOIN",  "INNER",  "LEFT",  "RIGHT",  "FULL",   "CROSS",  "OUTER", "WITH",
    "GROUP", "ORDER",  "HAVING", "UNION", "EXCEPT", "INTERSECT", "VALUES", "SELECT", "LIMIT", "OFFSET",
    "USING", "NATURAL", "OUTPUT", "DEFAULT", "WINDOW", "FOR", "OPTION", "AS", "FROM", "INTO", "AND", "OR"};

// Only Word tokens are looked up, upper-cased, in kNoAlias; a token of any other kind never counts
// as a keyword here.
bool isNoAlias(const Token& t) { return t.kind == Tok::Word && kNoAlias.count(sfg_Upper(t.text)) > 0; }

// The names of a "a.b.c" reference, blanks ignored; empty when it is none.
std::vector<std::string> referenceNames(const Tokens& t) {
    std::vector<std::string> names;
    // Names and dots must alternate, starting with a name: "a . b" gives {"a","b"}, "a b" fails on
    // the second name, and "a." fails at the end.
    bool wantName = true;
    for (const Token& tok : t) {
        if (tok.kind == Tok::Space) continue;
        if (wantName) {
            // NULL and the keywords are refused so that "NULL" or "WHERE" is never taken for a
            // column.
            if (!isIdent(tok) || (tok.kind == Tok::Word && (isWord(tok, "NULL") || isNoAlias(tok)))) return {};
            names.push_back(normIdent(tok));
            wantName = false;
        } else {
            if (!isPunct(tok, ".")) return {};
            wantName = true;
        }
    }
    // Still wanting a name means the input was blank or ended on a dot, so there is no reference.
    if (wantName) return {};
    return names;
}

}  // namespace

// The type comes from the catalogue through the sources that makeContext found; an empty SqlType
// means unknown.
tsql::SqlType Context::columnType(const Tokens& ref) const {
    const std::vector<std::string> names = referenceNames(ref);
    if (names.empty()) return {};
    const std::string& column = names.back();
    if (names.size() >= 2) {
        // The part before the column is matched against table names and aliases alike; for "s.t.c"
        // only "t" is compared, and the first source with that name holding the column decides.
        const std::string& qualifier = names[names.size() - 2];
        for (const Source& s : sources)
            if (s.table && s.name == qualifier)
                if (const SqlType* t = s.table->column(column)) return *t;
        return {};
    }
    const SqlType* found = nullptr;
    // Unqualified: all sources that hold the column must agree. With t1.x DECIMAL(10,2) and t2.x
    // INT the result is unknown. A table listed under both its name and its alias is seen twice
    // with the same type, which is not a conflict.
    for (const Source& s : sources) {
        if (!s.table) continue;
        const SqlType* t = s.table->column(column);
        if (!t) continue;
        if (found && !sameType(*found, *t)) return {};
        found = t;
    }
    return found ? *found : SqlType{};
}

// Sources whose table is not in the catalogue are skipped, so an unknown table gives nullptr just
// like a name that is not found.
const SqlTableInfo* Context::table(const std::string& nameOrAlias) const {
    for (const Source& s : sources)
        if (s.table && s.name == nameOrAlias) return s.table;
    return nullptr;
}

// Every FROM, JOIN, UPDATE and INTO in the token list adds sources, including those inside
// subqueries. Each table is added under its name and again under its alias. Without a catalogue
// the source list stays empty.
Context makeContext(const Tokens& t, SqlCatalogue* catalogue, const std::string& stmt) {
    Context c;
    c.catalogue = catalogue;
    c.stmt = stmt;
    if (!catalogue) return c;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!(isWord(t[i], "FROM") || isWord(t[i], "JOIN") || isWord(t[i], "UPDATE") || isWord(t[i], "INTO"))) continue;
        // Only FROM takes a comma-separated list; the other keywords name one table.
        const bool list = isWord(t[i], "FROM");
        size_t k = sig(t, i + 1);
        for (;;) {
            if (k >= t.size()) break;
            std::string table;
            if (isPunct(t[k], "(")) {
                // A derived table leaves `table` empty, so no source is added, but an alias after
                // it is still stepped over.
                k = matchParen(t, k) + 1;  // a derived table: its columns are not known
            } else if (isIdent(t[k]) && !isNoAlias(t[k])) {
                // [schema.]name: the last part names the table.
                table = normIdent(t[k]);
                // Each ". name" replaces the table with the later part, so "dbo.Orders" gives
                // "Orders"; a dot without a name after it ends the loop at the last good part.
                while (sigIsPunct(t, k + 1, ".")) {
                    const size_t next = sig(t, sig(t, k + 1) + 1);
                    if (next >= t.size() || !isIdent(t[next])) break;
                    table = normIdent(t[next]);
                    k = next;
                }
                ++k;
            } else {
                break;
            }
            // [AS] alias
            size_t a = sig(t, k);
            if (a < t.size() && isWord(t[a], "AS")) a = sig(t, a + 1);
            std::string alias;
            // A word that is followed by "(" is not taken as an alias.
            if (a < t.size() && isIdent(t[a]) && !isNoAlias(t[a]) && !sigIsPunct(t, a + 1, "(")) {
                alias = normIdent(t[a]);
                k = a + 1;
            }
            if (!table.empty()) {
                // A table missing from the catalogue is still recorded, with null info, which
                // columnType and table skip.
                const SqlTableInfo* info = catalogue->table(table);
                c.sources.push_back({table, info});
                if (!alias.empty()) c.sources.push_back({alias, info});
            }
            // Table hints: WITH (...) or (...).
            size_t h = sig(t, k);
            if (h < t.size() && isWord(t[h], "WITH") && sigIsPunct(t, h + 1, "(")) h = sig(t, h + 1);
            // After INTO a "(" opens the column list and is not a hint, and a "(" starting with
            // SELECT is left in place; other parentheses, such as WITH (NOLOCK), are stepped over.
            if (h < t.size() && isPunct(t[h], "(") && !table.empty() && !isWord(t[i], "INTO")) {
                const size_t first = sig(t, h + 1);
                if (first < t.size() && t[first].kind == Tok::Word && !isWord(t[first], "SELECT")) k = matchParen(t, h) + 1;
            }
            if (!list || !sigIsPunct(t, k, ",")) break;
            // k moves to the token after the comma, where the next table name starts.
            k = sig(t, sig(t, k) + 1);
        }
    }
    return c;
}

bool isColumnRef(const Tokens& t) { return !referenceNames(t).empty(); }

// Only DECIMAL columns are wrapped: a DECIMAL(10,2) column "price" becomes tsql_dec(price, 10, 2).
// Other and unknown types are returned unchanged.
Tokens typedColumn(const Tokens& ref, const Context& c) {
    const SqlType type = c.columnType(ref);
    if (type.kind != SqlType::Kind::Decimal) return ref;
    Tokens out = tokenize("tsql_dec(");
    append(out, trimTokens(ref));
    appendText(out, ", " + std::to_string(type.a) + ", " + std::to_string(type.b) + ")");
    return out;
}

Tokens convertedTo(const Tokens& expr, const SqlType& t) {
    Tokens out = tokenize("tsql_as(");
    append(out, expr);
    // The kind goes into the SQL as the enum's number, so the order of SqlType::Kind is part of
    // what the generated text means.
    appendText(out, ", " + std::to_string(static_cast<int>(t.kind)) + ", " + std::to_string(t.a) + ", " +
                        std::to_string(t.b) + ")");
    return out;
}

// The argument list must close the text and hold only plain digit strings or MAX, which becomes
// -1; "10.5", "-1" or anything after ")" make the name unknown. Character types without a length
// take defaultLength.
std::optional<SqlType> typeNamed(const Tokens& raw, int defaultLength) {
    const Tokens type = trimTokens(raw);
    if (type.empty() || type[0].kind != Tok::Word) return std::nullopt;
    const std::string name = sfg_Upper(type[0].text);
    std::vector<int> args;
    size_t k = sig(type, 1);
    if (k < type.size()) {
        if (!isPunct(type[k], "(") || matchParen(type, k) + 1 != type.size()) return std::nullopt;
        for (const Tokens& a : splitTopLevel(type, k + 1, type.size() - 1)) {
            const Tokens v = trimTokens(a);
            if (v.size() != 1 || (v[0].kind != Tok::Number && !isWord(v[0], "MAX"))) return std::nullopt;
            if (v[0].kind == Tok::Number && v[0].text.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            args.push_back(isWord(v[0], "MAX") ? -1 : std::atoi(v[0].text.c_str()));
        }
    }
    auto arg = [&](size_t n, int dflt) { return n < args.size() ? args[n] : dflt; };
    if (name == "VARCHAR") return SqlType::text(SqlType::Kind::VarChar, arg(0, defaultLength));
    if (name == "NVARCHAR") return SqlType::text(SqlType::Kind::NVarChar, arg(0, defaultLength));
    if (name == "CHAR") return SqlType::text(SqlType::Kind::Char, arg(0, defaultLength));
    if (name == "NCHAR") return SqlType::text(SqlType::Kind::NChar, arg(0, defaultLength));
    if (name == "DECIMAL" || name == "NUMERIC" || name == "DEC") {
        // Defaults follow T-SQL: DECIMAL alone is (18,0). A precision outside
        // 1..kMaxDecimalPrecision or a scale above the precision, such as DECIMAL(5,6), is
        // refused.
        const int p = arg(0, 18), s = arg(1, 0);
        if (p < 1 || p > tsql::kMaxDecimalPrecision || s < 0 || s > p) return std::nullopt;
        return SqlType::decimal(p, s);
    }
    // Apart from the types above, only FLOAT and DATETIME2 accept arguments, and those arguments
    // are ignored.
    if (!args.empty() && name != "FLOAT" && name != "DATETIME2") return std::nullopt;
    if (name == "MONEY") return SqlType::decimal(19, 4);
    if (name == "SMALLMONEY") return SqlType::decimal(10, 4);
    if (name == "INT" || name == "INTEGER") return SqlType::integer(4);
    if (name == "BIGINT") return SqlType::integer(8);
    if (name == "SMALLINT") return SqlType::integer(2);
    if (name == "TINYINT") return SqlType::integer(1);
    if (name == "FLOAT" || name == "REAL") return SqlType{SqlType::Kind::Float};
    if (name == "DATETIME" || name == "SMALLDATETIME" || name == "DATETIME2") return SqlType{SqlType::Kind::DateTime};
    if (name == "DATE") return SqlType{SqlType::Kind::Date};
    return std::nullopt;
}

namespace {

SqlType literalType(const Token& t) {
    if (t.kind == Tok::String) {
        // The length counts code points, not bytes; an empty string still gets length 1.
        const int n = static_cast<int>(tsql::toCodePoints(literalValue(t)).size());
        return SqlType::text(t.national ? SqlType::Kind::NVarChar : SqlType::Kind::VarChar, n > 0 ? n : 1);
    }
    if (t.kind != Tok::Number) return {};
    // numberLiteral may throw on text it cannot read; staticType catches that.
    const tsql::Value v = tsql::numberLiteral(t.text);
    if (v.kind == tsql::Value::Kind::Integer) return SqlType::integer(4);
    if (v.kind == tsql::Value::Kind::Decimal) return SqlType::decimal(v.d.precision, v.d.scale);
    return SqlType{SqlType::Kind::Float};
}

}  // namespace

// Derives an expression's type from its text alone, recursing through parentheses, minus signs and
// function arguments; an empty SqlType means unknown.
SqlType staticType(const Tokens& raw, const Context& c) {
    const Tokens e = trimTokens(raw);
    if (e.empty()) return {};
    if (e.size() == 1 && (e[0].kind == Tok::String || e[0].kind == Tok::Number)) {
        try {
            return literalType(e[0]);
        } catch (const std::exception&) {
            return {};
        }
    }
    // A minus sign directly before a number, blanks allowed, keeps the number's type: "- 5" is
    // INT.
    if (e.size() >= 2 && isPunct(e[0], "-") && sig(e, 1) == e.size() - 1 && e.back().kind == Tok::Number)
        return staticType(Tokens{e.back()}, c);
    if (isColumnRef(e)) return c.columnType(e);
    // Outer parentheses are stripped only when the first one closes at the end, so "(a)+(b)" stays
    // whole.
    if (isPunct(e[0], "(") && matchParen(e, 0) == e.size() - 1) return staticType(slice(e, 1, e.size() - 1), c);
    if (e[0].kind != Tok::Word || !sigIsPunct(e, 1, "(")) return {};
    const size_t open = sig(e, 1);
    if (matchParen(e, open) != e.size() - 1) return {};
    const std::string fn = sfg_Upper(e[0].text);
    const std::vector<Tokens> args = splitTopLevel(e, open + 1, e.size() - 1);
    if (fn == "CAST") {
        const Tokens& a = args[0];
        // Depth tracking skips an AS inside nested parentheses, such as that of an inner CAST; the
        // last AS at depth 0 marks the type, and a missing length becomes 30: CAST(x AS VARCHAR)
        // is VARCHAR(30).
        int depth = 0;
        size_t as = a.size();
        for (size_t k = 0; k < a.size(); ++k) {
            if (isPunct(a[k], "(")) ++depth;
            else if (isPunct(a[k], ")")) --depth;
            else if (depth == 0 && isWord(a[k], "AS")) as = k;
        }
        if (as >= a.size()) return {};
        return typeNamed(slice(a, as + 1, a.size()), 30).value_or(SqlType{});
    }
    if (fn == "CONVERT") return typeNamed(args[0], 30).value_or(SqlType{});
    if (fn == "COUNT") return SqlType::integer(4);
    if (fn == "ISNULL" || fn == "MIN" || fn == "MAX" || fn == "ROUND" || fn == "ABS") return staticType(args[0], c);
    // SUM keeps the argument's scale and AVG raises it to at least 6, both at the largest
    // precision: AVG over DECIMAL(10,2) gives (kMaxDecimalPrecision,6). BIGINT stays BIGINT, and
    // smaller integers become INT.
    if (fn == "SUM" || fn == "AVG") {
        Tokens a = trimTokens(args[0]);
        if (!a.empty() && isWord(a[0], "DISTINCT")) a = slice(a, 1, a.size());
        const SqlType t = staticType(a, c);
        if (t.kind == SqlType::Kind::Decimal)
            return SqlType::decimal(tsql::kMaxDecimalPrecision, fn == "SUM" ? t.b : std::max(t.b, 6));
        if (t.kind == SqlType::Kind::Int) return SqlType::integer(t.a >= 8 ? 8 : 4);
        if (t.kind == SqlType::Kind::Float) return t;
        return {};
    }
    return {};
}

// Fractional literals and integers beyond the INT range become tsql_num('text'); exponent literals
// and INT-range integers pass unchanged.
Tokens typeLiterals(const Tokens& t) {
    Tokens out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (tok.kind != Tok::Number) {
            out.push_back(tok);
            continue;
        }
        const bool fraction = tok.text.find('.') != std::string::npos;
        const bool exponent = tok.text.find_first_of("eE") != std::string::npos;
        bool wide = false;
        if (!fraction && !exponent) {
            const std::string& d = tok.text;
            // Ten-digit strings are compared as text, which orders like numbers at equal length:
            // 2147483648 is wide, 2147483647 is not.
            wide = d.find_first_not_of("0123456789") == std::string::npos &&
                   (d.size() > 10 || (d.size() == 10 && d > "2147483647"));
        }
        if (exponent || (!fraction && !wide)) {
            out.push_back(tok);
            continue;
        }
        // A "-" right before the literal is a unary minus: every binary one
        // has become tsql_sub(...) by now.
        std::string sign;
        // Blanks between the minus and the number are dropped with the minus, so "- 1.5" becomes
        // tsql_num('-1.5').
        size_t back = out.size();
        while (back > 0 && out[back - 1].kind == Tok::Space) --back;
        if (back > 0 && isPunct(out[back - 1], "-")) {
            sign = "-";
            out.resize(back - 1);
        }
        appendText(out, "tsql_num('" + sign + tok.text + "')");
    }
    return out;
}

}  // namespace tobrix::sqlt
