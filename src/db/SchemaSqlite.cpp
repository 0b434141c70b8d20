// Writes the SQLite form of the SQL Server DDL (SchemaDdl.h).
//
// Types: text becomes TEXT with the one text collation (kSqliteTextCollation);
// integers and BIT become INTEGER; DECIMAL, NUMERIC, MONEY and FLOAT become
// REAL. REAL rather than NUMERIC on purpose: a NUMERIC column stores 15 as the
// integer 15, and 15 / 100 is then 0 in SQLite, where SQL Server's decimal
// arithmetic gives 0.15. REAL keeps every value a floating-point number, so
// division, SUM and AVG keep their fractions; a double holds 15 significant
// digits, which covers DECIMAL(18,4) amounts below 10^11 exactly as written.
// Dates and times are TEXT, binary columns BLOB.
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

std::string text(const DdlTable& tab) {
    const DdlColumn* identity = nullptr;
    for (const DdlColumn& c : tab.columns)
        if (c.identity) identity = &c;
    std::vector<std::string> lines;
    for (const DdlColumn& c : tab.columns) {
        std::string line = "  " + name(c.name) + " " + std::string(ddl_SqliteType(c.kind));
        if (c.notNull || c.identity) line += " NOT NULL";
        if (c.identity) line += " PRIMARY KEY AUTOINCREMENT";
        if (c.kind == DdlKind::Text) line += " COLLATE " + std::string(kSqliteTextCollation);
        if (c.defaultValue) line += " DEFAULT " + *c.defaultValue;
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

std::string_view ddl_SqliteType(DdlKind kind) {
    switch (kind) {
        case DdlKind::Integer: return "INTEGER";
        case DdlKind::Decimal:
        case DdlKind::Float: return "REAL";
        case DdlKind::Binary: return "BLOB";
        case DdlKind::Text:
        case DdlKind::DateTime: break;
    }
    return "TEXT";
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
