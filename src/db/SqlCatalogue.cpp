// The column types the SQLite translation reads from the database it
// translates for (SqlDialect.h).
#include <cctype>
#include <cstdlib>

#include "db/SqlDialect.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

using tsql::SqlType;

// Compares by exact equality, so the caller must pass the name in lower case; the scan follows the
// table's column order and the first column of that name wins.
const SqlType* SqlTableInfo::column(std::string_view lowerName) const {
    for (const auto& [name, type] : columns)
        if (name == lowerName) return &type;
    return nullptr;
}

// A table read before is answered from the map. Otherwise the reader is asked for its (name,
// declared type) pairs, and each name is stored lower-cased with its translated type. The returned
// pointer stays valid until clear(), because std::map does not move its entries when others are
// added.
const SqlTableInfo* SqliteCatalogue::table(const std::string& lowerName) {
    if (auto it = tables_.find(lowerName); it != tables_.end()) return &it->second;
    SqlTableInfo info;
    for (const auto& [name, declared] : reader_(lowerName))
        info.columns.emplace_back(sfg_Lower(name), sql_TypeOfDeclared(declared));
    // A name that is no table (yet) is not remembered: it is asked again.
    if (info.columns.empty()) return nullptr;
    // Only a table with at least one column is cached.
    return &(tables_[lowerName] = std::move(info));
}

namespace {

// The numbers in "(a[,b])" after position `open`; -1 for MAX.
void sizes(const std::string& t, size_t open, int& a, int& b) {
    // Without a ")" the text runs to the end of the string. A number that does not parse gives 0
    // through atoi. When there is no comma, b keeps the caller's value.
    const size_t close = t.find(')', open);
    const std::string inner = t.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    const size_t comma = inner.find(',');
    const std::string first = sfg_Trim(inner.substr(0, comma));
    a = first == "MAX" ? -1 : std::atoi(first.c_str());
    if (comma != std::string::npos) b = std::atoi(sfg_Trim(inner.substr(comma + 1)).c_str());
}

}  // namespace

// Example: "decimal(10, 2)" is upper-cased to "DECIMAL(10, 2)", giving base "DECIMAL", a 10 and b
// 2, and so decimal(10,2). A bare "NUMERIC" gives (18,0). "DECIMAL(MAX)" gives a of -1, which
// fails the range check and returns the default type.
SqlType sql_TypeOfDeclared(std::string_view declaredType) {
    const std::string t = sfg_Upper(sfg_Trim(std::string(declaredType)));
    const size_t open = t.find('(');
    const std::string base = sfg_Trim(t.substr(0, open));
    int a = -1, b = 0;
    if (base == "DECIMAL_TEXT" || base == "DECIMAL" || base == "NUMERIC" || base == "DEC") {
        a = 18;
        if (open != std::string::npos) sizes(t, open, a, b);
        if (a < 1 || a > tsql::kMaxDecimalPrecision || b < 0 || b > a) return {};
        return SqlType::decimal(a, b);
    }
    if (base == "MONEY") return SqlType::decimal(19, 4);
    if (base == "SMALLMONEY") return SqlType::decimal(10, 4);
    // Any base containing INT counts, so INTEGER and MEDIUMINT become a 4-byte int. The decimal
    // and money names are tested first.
    if (base.find("INT") != std::string::npos || base == "BIT") {
        if (base == "BIGINT") return SqlType::integer(8);
        if (base == "SMALLINT") return SqlType::integer(2);
        if (base == "TINYINT" || base == "BIT") return SqlType::integer(1);
        return SqlType::integer(4);
    }
    if (base == "REAL" || base == "FLOAT" || base == "DOUBLE" || base == "DOUBLE PRECISION") return {SqlType::Kind::Float};
    if (base == "DATETIME" || base == "DATETIME2" || base == "SMALLDATETIME") return {SqlType::Kind::DateTime};
    if (base == "DATE") return {SqlType::Kind::Date};
    struct Text {
        const char* name;
        SqlType::Kind kind;
    };
    static const Text texts[] = {{"NVARCHAR", SqlType::Kind::NVarChar},
                                 {"VARCHAR", SqlType::Kind::VarChar},
                                 {"NCHAR", SqlType::Kind::NChar},
                                 {"CHAR", SqlType::Kind::Char}};
    for (const Text& x : texts) {
        if (base != x.name) continue;
        // A length given in parentheses replaces this default: 1 for CHAR and NCHAR, 30 for the
        // varying kinds. MAX gives -1.
        a = x.kind == SqlType::Kind::NChar || x.kind == SqlType::Kind::Char ? 1 : 30;
        if (open != std::string::npos) sizes(t, open, a, b);
        return SqlType::text(x.kind, a);
    }
    // A length of -1 marks text of unbounded length.
    if (base == "TEXT" || base == "NTEXT" || base == "CLOB") return SqlType::text(SqlType::Kind::NVarChar, -1);
    // Any other declared type gives the default SqlType.
    return {};
}

}  // namespace tobrix
