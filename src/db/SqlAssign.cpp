// The values an INSERT or UPDATE writes, converted to the column's type as
// SQL Server converts them on assignment (SqlTranslate.h):
//
//   DECIMAL(p,s)   rounded half away from zero to the scale and stored as the
//                  exact text ("2.675" in DECIMAL(18,4): "2.6750"); a literal
//                  is converted here, an expression by tsql_as(...) when it
//                  runs; a whole part that does not fit is an overflow
//   INT            the fraction dropped (2.7 is 2), '' is 0, a text that is
//                  no integer an error; integer literals are left as written
//
// Other columns take what SQLite's column affinity gives, which is SQL
// Server's answer for texts, floats and dates written as the service writes
// them. INSERT without a column list and INSERT of a compound SELECT are
// left as written.
#include "db/SqlTranslate.h"
#include "db/SysFuncGlobal.h"
#include "db/tsqlite/TsqlDecimal.h"

namespace tobrix::sqlt {

using tsql::SqlType;

namespace {

// A literal with an optional sign: its text ("-1.5", "'12'"), or nullopt.
std::optional<std::string> literalText(const Tokens& v, bool& quoted) {
    const Tokens t = trimTokens(v);
    if (t.size() == 1 && t[0].kind == Tok::String) {
        quoted = true;
        return literalValue(t[0]);
    }
    quoted = false;
    if (t.size() == 1 && t[0].kind == Tok::Number) return t[0].text;
    if (t.size() >= 2 && (isPunct(t[0], "-") || isPunct(t[0], "+")) && sig(t, 1) == t.size() - 1 &&
        t.back().kind == Tok::Number)
        return (isPunct(t[0], "-") ? "-" : "") + t.back().text;
    return std::nullopt;
}

bool isNullOrDefault(const Tokens& v) {
    const Tokens t = trimTokens(v);
    return t.size() == 1 && (isWord(t[0], "NULL") || isWord(t[0], "DEFAULT"));
}

// The value converted to the column's type; the blanks around it are kept.
Tokens converted(const Tokens& value, const SqlType& type) {
    if (type.kind != SqlType::Kind::Decimal && type.kind != SqlType::Kind::Int) return value;
    if (isNullOrDefault(value) || trimTokens(value).empty()) return value;
    bool quoted = false;
    const std::optional<std::string> literal = literalText(value, quoted);
    if (literal && type.kind == SqlType::Kind::Int) {
        // An integer literal is stored as written by the column's affinity.
        const std::string& l = *literal;
        const size_t start = !l.empty() && l[0] == '-' ? 1 : 0;
        if (l.size() > start && l.size() - start <= 9 && l.find_first_not_of("0123456789", start) == std::string::npos)
            return value;
    }
    if (literal && type.kind == SqlType::Kind::Decimal) {
        if (auto d = tsql::decimalFromText(*literal)) {
            try {
                const std::string exact = tsql::decimalText(tsql::decimalConvert(*d, type.a, type.b));
                size_t b = 0, e = value.size();
                while (b < e && value[b].kind == Tok::Space) ++b;
                while (e > b && value[e - 1].kind == Tok::Space) --e;
                Tokens out = slice(value, 0, b);
                out.push_back({Tok::String, "'" + exact + "'"});
                append(out, slice(value, e, value.size()));
                return out;
            } catch (const std::exception&) {
                // An overflow: raised when the statement runs, as on SQL Server.
            }
        }
    }
    size_t b = 0, e = value.size();
    while (b < e && value[b].kind == Tok::Space) ++b;
    while (e > b && value[e - 1].kind == Tok::Space) --e;
    Tokens out = slice(value, 0, b);
    append(out, convertedTo(slice(value, b, e), type));
    append(out, slice(value, e, value.size()));
    return out;
}

// The select list of a plain SELECT starting at `select`: the ranges of its
// items; empty for "*" or a compound SELECT.
std::vector<std::pair<size_t, size_t>> selectItems(const Tokens& t, size_t select) {
    static const char* const kEnds[] = {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "UNION", "EXCEPT",
                                        "INTERSECT"};
    size_t k = sig(t, select + 1);
    while (k < t.size() && (isWord(t[k], "DISTINCT") || isWord(t[k], "ALL"))) k = sig(t, k + 1);
    if (k < t.size() && isWord(t[k], "TOP")) return {};
    for (const char* w : {"UNION", "EXCEPT", "INTERSECT"})
        if (topLevelWord(t, w, k) < t.size()) return {};
    size_t end = t.size();
    for (const char* w : kEnds) end = std::min(end, topLevelWord(t, w, k));
    std::vector<std::pair<size_t, size_t>> items;
    int depth = 0;
    size_t start = k;
    for (size_t i = k; i < end; ++i) {
        if (isPunct(t[i], "(")) ++depth;
        else if (isPunct(t[i], ")")) --depth;
        else if (depth == 0 && isPunct(t[i], ",")) {
            items.emplace_back(start, i);
            start = i + 1;
        }
    }
    items.emplace_back(start, end);
    for (const auto& [b, e] : items) {
        const Tokens item = trimTokens(slice(t, b, e));
        if (item.size() == 1 && isPunct(item[0], "*")) return {};
    }
    return items;
}

Tokens convertInsert(const Tokens& t, const Context& c) {
    // INSERT [INTO] name (columns) VALUES (...), ... | SELECT ...
    size_t k = sig(t, 1);
    if (k < t.size() && isWord(t[k], "INTO")) k = sig(t, k + 1);
    if (k >= t.size() || !isIdent(t[k])) return t;
    std::string table = normIdent(t[k]);
    while (sigIsPunct(t, k + 1, ".")) {
        const size_t next = sig(t, sig(t, k + 1) + 1);
        if (next >= t.size() || !isIdent(t[next])) return t;
        table = normIdent(t[next]);
        k = next;
    }
    const SqlTableInfo* info = c.catalogue ? c.catalogue->table(table) : nullptr;
    if (!info) return t;
    const size_t open = sig(t, k + 1);
    if (open >= t.size() || !isPunct(t[open], "(")) return t;  // no column list
    const size_t close = matchParen(t, open);
    if (close >= t.size()) return t;
    std::vector<SqlType> types;
    bool any = false;
    for (const Tokens& col : splitTopLevel(t, open + 1, close)) {
        const Tokens name = trimTokens(col);
        const SqlType* type = name.size() == 1 && isIdent(name[0]) ? info->column(normIdent(name[0])) : nullptr;
        types.push_back(type ? *type : SqlType{});
        any = any || (type && (type->kind == SqlType::Kind::Decimal || type->kind == SqlType::Kind::Int));
    }
    if (!any) return t;
    Tokens out = slice(t, 0, close + 1);
    size_t v = sig(t, close + 1);
    if (v < t.size() && isWord(t[v], "VALUES")) {
        append(out, slice(t, close + 1, v + 1));
        size_t i = v + 1;
        while (i < t.size()) {
            const size_t rowOpen = sig(t, i);
            if (rowOpen >= t.size() || !isPunct(t[rowOpen], "(")) break;
            const size_t rowClose = matchParen(t, rowOpen);
            if (rowClose >= t.size()) return t;
            append(out, slice(t, i, rowOpen + 1));
            const std::vector<Tokens> values = splitTopLevel(t, rowOpen + 1, rowClose);
            if (values.size() != types.size()) return t;  // SQLite names the mismatch
            for (size_t n = 0; n < values.size(); ++n) {
                if (n) appendText(out, ",");
                append(out, converted(values[n], types[n]));
            }
            out.push_back(t[rowClose]);
            i = rowClose + 1;
            const size_t comma = sig(t, i);
            if (comma < t.size() && isPunct(t[comma], ",")) {
                append(out, slice(t, i, comma + 1));
                i = comma + 1;
                continue;
            }
            break;
        }
        append(out, slice(t, i, t.size()));
        return out;
    }
    if (v < t.size() && isWord(t[v], "SELECT")) {
        const auto items = selectItems(t, v);
        if (items.size() != types.size()) return t;
        append(out, slice(t, close + 1, items[0].first));
        for (size_t n = 0; n < items.size(); ++n) {
            if (n) appendText(out, ",");
            append(out, converted(slice(t, items[n].first, items[n].second), types[n]));
        }
        append(out, slice(t, items.back().second, t.size()));
        return out;
    }
    return t;
}

Tokens convertUpdate(const Tokens& t, const Context& c) {
    // UPDATE name [alias] SET col = value, ... [FROM ...] [WHERE ...]
    const size_t k = sig(t, 1);
    if (k >= t.size() || !isIdent(t[k])) return t;
    std::string target = normIdent(t[k]);
    for (size_t n = k; sigIsPunct(t, n + 1, ".");) {
        const size_t next = sig(t, sig(t, n + 1) + 1);
        if (next >= t.size() || !isIdent(t[next])) return t;
        target = normIdent(t[next]);
        n = next;
    }
    const SqlTableInfo* info = c.table(target);
    if (!info) return t;
    const size_t set = topLevelWord(t, "SET");
    if (set >= t.size()) return t;
    size_t end = std::min(topLevelWord(t, "FROM", set), topLevelWord(t, "WHERE", set));
    end = std::min(end, topLevelWord(t, "OUTPUT", set));
    Tokens out = slice(t, 0, set + 1);
    const std::vector<Tokens> assignments = splitTopLevel(t, set + 1, end);
    for (size_t n = 0; n < assignments.size(); ++n) {
        if (n) appendText(out, ",");
        const Tokens& a = assignments[n];
        size_t eq = a.size();
        for (size_t i = 0; i < a.size(); ++i)
            if (isPunct(a[i], "=")) {
                eq = i;
                break;
            }
        if (eq >= a.size()) {
            append(out, a);
            continue;
        }
        // The column: the last name before "=" (T.[Col] or [Col]).
        const Tokens target = trimTokens(slice(a, 0, eq));
        const SqlType* type = nullptr;
        if (!target.empty() && isIdent(target.back()) && isColumnRef(target)) type = info->column(normIdent(target.back()));
        append(out, slice(a, 0, eq + 1));
        append(out, type ? converted(slice(a, eq + 1, a.size()), *type) : slice(a, eq + 1, a.size()));
    }
    append(out, slice(t, end, t.size()));
    return out;
}

}  // namespace

Tokens convertAssignments(const Tokens& t, const Context& c) {
    if (!c.catalogue) return t;
    const size_t k = sig(t, 0);
    if (k >= t.size()) return t;
    if (isWord(t[k], "INSERT")) return convertInsert(slice(t, k, t.size()), c);
    if (isWord(t[k], "UPDATE")) return convertUpdate(slice(t, k, t.size()), c);
    return t;
}

}  // namespace tobrix::sqlt
