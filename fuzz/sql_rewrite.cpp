// libFuzzer target: the T-SQL to SQLite rewriter, without and with a
// catalogue of typed columns, and the parameter rewriting. A statement it cannot translate is refused with
// DbError; anything else escaping is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/Database.h"
#include "db/SqlDialect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    try {
        tobrix::translateToSqlite(sql);
    } catch (const tobrix::DbError&) {
    }
    tobrix::SqliteCatalogue catalogue([](const std::string& table) {
        std::vector<std::pair<std::string, std::string>> columns;
        if (table == "t" || table == "stkbalance" || table == "ordheader")
            columns = {{"a", "DECIMAL(18,4)"}, {"b", "INT"}, {"c", "NVARCHAR(20)"}, {"onhand", "DECIMAL(18,4)"},
                       {"salesorder", "DECIMAL(18,4)"}, {"totalincl", "DECIMAL(18,4)"}, {"co", "NVARCHAR(3)"}};
        return columns;
    });
    try {
        tobrix::translateToSqlite(sql, &catalogue);
    } catch (const tobrix::DbError&) {
    }
    std::vector<std::string> names;
    try {
        tobrix::sql_PositionalParameters(sql, names);
    } catch (const tobrix::DbError&) {
    }
    return 0;
}
