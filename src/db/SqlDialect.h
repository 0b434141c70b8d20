// Translation of the SQL Server text the service builds into SQLite
// statements that give SQL Server's answers.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/tsqlite/TsqlValues.h"

namespace tobrix {

// The SQL Server types of a table's columns, as the SQLite form declares
// them (SchemaDdl.h): names in lower case, in the table's order.
struct SqlTableInfo {
    std::vector<std::pair<std::string, tsql::SqlType>> columns;
    // The column's type; nullptr when the table has no such column.
    const tsql::SqlType* column(std::string_view lowerName) const;
};

// What the translation knows of the database's tables. Without it the
// translation still runs, but cannot round what is written to a DECIMAL
// column's scale or give its values their type in expressions.
class SqlCatalogue {
public:
    virtual ~SqlCatalogue() = default;
    // The table of that name (lower case); nullptr when there is none.
    virtual const SqlTableInfo* table(const std::string& lowerName) = 0;
};

// A catalogue read from an SQLite database with the given query, which
// returns a table's (column name, declared type) pairs (PRAGMA table_info);
// each table is read once until clear(), a name that is no table every time.
class SqliteCatalogue final : public SqlCatalogue {
public:
    using Reader = std::function<std::vector<std::pair<std::string, std::string>>(const std::string& table)>;
    explicit SqliteCatalogue(Reader reader) : reader_(std::move(reader)) {}
    const SqlTableInfo* table(const std::string& lowerName) override;
    void clear() { tables_.clear(); }

private:
    Reader reader_;
    std::map<std::string, SqlTableInfo> tables_;
};

// The SQL Server type an SQLite declared type stands for: DECIMAL_TEXT(p,s)
// a decimal, INTEGER and the integer names an int, REAL and FLOAT a float,
// TEXT and the character types text (of unknown length unless given).
tsql::SqlType sql_TypeOfDeclared(std::string_view declaredType);

// Splits a T-SQL batch (statements separated by ";" at the end of a line, as
// the statement lists write them, or by ";" outside literals) and rewrites
// every statement for SQLite. A statement the rewriter does not know how to
// translate raises DbError naming it. String literals and bracketed names
// are never altered; ":Name" parameters pass through for the driver to bind.
// With a catalogue, values written to DECIMAL and INT columns are converted
// to the column's type, and DECIMAL columns read in expressions are exact.
std::vector<std::string> translateToSqlite(const std::string& tsql, SqlCatalogue* catalogue = nullptr);

// The text with each ":Name" parameter (outside literals, names and
// comments) replaced by "?", for drivers that bind by position; `names`
// receives the parameters' names (without the colon) in order.
std::string sql_PositionalParameters(const std::string& sql, std::vector<std::string>& names);

}  // namespace tobrix
