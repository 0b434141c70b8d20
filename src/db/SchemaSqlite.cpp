// Writes the SQLite form of the SQL Server DDL (SchemaDdl.h).
//
// Types: text becomes TEXT with the one text collation (kSqliteTextCollation);
// integers and BIT become INTEGER; FLOAT and REAL become REAL (binary, as on
// SQL Server). DECIMAL, NUMERIC and MONEY become DECIMAL_TEXT(p,s) with the
// decimal collation (kSqliteDecimalCollation): the column has text affinity
// and holds the exact value as SQL Server's driver writes it ("2.6750", every
// digit of the scale), so nothing is lost to binary fractions and a reader
// sees the text it would see from SQL Server. The collation orders and
// compares such texts as numbers (12.5 equals 12.50, 9 sorts before 10), so
// comparisons with literals, ORDER BY, MIN, MAX and indexes need nothing
// else; the SQLite translation rounds what is written to the scale and does
// the arithmetic exactly (SqlDialect.h). Defaults and seed values of decimal
// columns are written in that exact text. Dates and times are TEXT, binary
// columns BLOB.
//
// Keys: an IDENTITY column becomes INTEGER PRIMARY KEY AUTOINCREMENT (numbers
// are never reused, as with IDENTITY). When the table declares another
// primary key, that key becomes a UNIQUE constraint, since SQLite allows one
// primary key and the identity must be the rowid. Primary-key columns are
// written NOT NULL: SQLite would otherwise accept NULL in them.
#include <string>

#include "db/SchemaDdl.h"

namespace tobrix {

namespace {

std::string name(std::string_view n) {
    std::string out = "\"";
    for (char c : n) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

std::string nameList(const std::vector<std::string>& cols) {
    std::string out = "(";
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i) out += ", ";
        const std::string& c = cols[i];
        const bool desc = c.size() > 5 && c.compare(c.size() - 5, 5, " DESC") == 0;
        out += desc ? name(c.substr(0, c.size() - 5)) + " DESC" : name(c);
    }
    return out + ")";
}

// A decimal column's default as the exact text it holds.
std::string defaultText(const DdlColumn& c, const DdlTable& tab) {
    const std::string& v = *c.defaultValue;
    if (c.kind != DdlKind::Decimal || v == "NULL" || v.empty() || v[0] == '(') return v;
    const auto exact = ddl_DecimalText(v, c.precision, c.scale);
    if (!exact) throw DdlError("the default " + v + " of " + tab.name + "." + c.name + " does not fit " + c.type);
    return "'" + *exact + "'";
}

std::string text(const DdlTable& tab) {
    const DdlColumn* identity = nullptr;
    for (const DdlColumn& c : tab.columns)
        if (c.identity) identity = &c;
    std::vector<std::string> lines;
    for (const DdlColumn& c : tab.columns) {
        std::string line = "  " + name(c.name) + " " + ddl_SqliteType(c);
        if (c.notNull || c.identity) line += " NOT NULL";
        if (c.identity) line += " PRIMARY KEY AUTOINCREMENT";
        if (c.kind == DdlKind::Text) line += " COLLATE " + std::string(kSqliteTextCollation);
        if (c.kind == DdlKind::Decimal) line += " COLLATE " + std::string(kSqliteDecimalCollation);
        if (c.defaultValue) line += " DEFAULT " + defaultText(c, tab);
        lines.push_back(line);
    }
    const bool keyIsIdentity = identity && tab.primaryKey.size() == 1 && tab.primaryKey[0] == identity->name;
    if (!tab.primaryKey.empty() && !keyIsIdentity)
        lines.push_back(std::string(identity ? "  UNIQUE " : "  PRIMARY KEY ") + nameList(tab.primaryKey));
    for (const auto& u : tab.uniques) lines.push_back("  UNIQUE " + nameList(u));

    std::string out = std::string("CREATE TABLE ") + (tab.guarded ? "IF NOT EXISTS " : "") + name(tab.name) + " (\n";
    for (size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
    out += ");\n";
    if (identity && identity->identitySeed != 1) {
        // The first number drawn is the seed.
        const std::string table = "'" + tab.name + "'";
        out += "INSERT INTO sqlite_sequence (name, seq) SELECT " + table + ", " +
               std::to_string(identity->identitySeed - 1) +
               " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = " + table + ");\n";
    }
    return out;
}

std::string text(const DdlIndex& ix) {
    return std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " + (ix.guarded ? "IF NOT EXISTS " : "") +
           name(ix.name) + " ON " + name(ix.table) + " " + nameList(ix.columns) + ";\n";
}

std::string text(const DdlProcedure& p) {
    return "-- Procedure " + p.name + " (parameters: " + std::to_string(p.parameters) +
           ") is SQL Server's: for SQLite the rewriter turns EXEC " + p.name + " into statements on its tables.\n";
}

std::string text(const DdlInsert& ins) {
    std::string out = "INSERT INTO " + name(ins.table) + " " + nameList(ins.columns) + " VALUES";
    for (size_t r = 0; r < ins.rows.size(); ++r) {
        out += r ? ",\n  (" : "\n  (";
        for (size_t i = 0; i < ins.rows[r].size(); ++i) out += (i ? ", " : "") + ins.rows[r][i];
        out += ")";
    }
    return out + ";\n";
}

}  // namespace

std::string ddl_SqliteType(const DdlColumn& c) {
    switch (c.kind) {
        case DdlKind::Integer: return "INTEGER";
        case DdlKind::Decimal:
            return "DECIMAL_TEXT(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
        case DdlKind::Float: return "REAL";
        case DdlKind::Binary: return "BLOB";
        case DdlKind::Text:
        case DdlKind::DateTime: break;
    }
    return "TEXT";
}

std::optional<std::string> ddl_DecimalText(std::string_view literal, int precision, int scale) {
    std::string_view s = literal;
    if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') s = s.substr(1, s.size() - 2);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::string whole, fraction;
    bool point = false;
    for (char ch : s) {
        if (ch == '.' && !point) point = true;
        else if (ch >= '0' && ch <= '9') (point ? fraction : whole) += ch;
        else return std::nullopt;
    }
    if (whole.empty() && fraction.empty()) return std::nullopt;
    // Half away from zero at the scale: the first dropped digit decides.
    const bool up = static_cast<int>(fraction.size()) > scale && fraction[static_cast<size_t>(scale)] >= '5';
    fraction.resize(static_cast<size_t>(scale), '0');
    std::string digits = whole + fraction;
    if (up) {
        size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        if (k == 0) digits.insert(digits.begin(), '1');
        else ++digits[k - 1];
    }
    std::string w = digits.substr(0, digits.size() - static_cast<size_t>(scale));
    const std::string f = digits.substr(digits.size() - static_cast<size_t>(scale));
    while (w.size() > 1 && w[0] == '0') w.erase(0, 1);
    if (w.empty()) w = "0";
    if (w != "0" && static_cast<int>(w.size()) > precision - scale) return std::nullopt;
    const bool zero = w == "0" && f.find_first_not_of('0') == std::string::npos;
    return (negative && !zero ? "-" : "") + w + (scale > 0 ? "." + f : "");
}

std::string ddl_SqliteScript(const DdlScript& script) {
    std::string out = "-- Generated from schema/sqlserver/" + script.name +
                      " by tobrix-schema-gen. Do not edit: change the SQL Server form.\n";
    for (const DdlItem& item : script.items) {
        out += "\n";
        std::visit([&](const auto& x) { out += text(x); }, item);
    }
    return out;
}

}  // namespace tobrix
