// Checks shared by the record-writer tests: running a writer's statements
// through statement list 1 on the store database, reading rows back, and
// filling every text column of a writer with awkward text (a quote, a NUL
// and non-ASCII characters) to compare with what the database stored.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ErpFixture.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/posting/TRecordWriter.h"

namespace tobrix::test {

// The ERP fixture with the workstation clock standing at 2025/03/07 10:11:12,
// the date and time the writers fill into blank audit fields.
class WriterTest : public ErpTest {
protected:
    void SetUp() override {
        ErpTest::SetUp();
        syss_SetClock([] { return localTime(2025, 3, 7, 10, 11, 12); });
    }
};

// Adds the text to statement list 1 as a caller does and executes the list
// on the store database; false with gErrorMsg set when the batch fails.
inline bool executeAsBatch(const std::string& sql) {
    sfg_AddSQL(sql);
    return gData->cor_ExecSQL(1);
}

// The rows of a query on the store database.
inline ResultSet storeRows(const std::string& sql) { return gData->Corvale->query(sql); }

// The text of a column of a row ("<null>" for NULL, "<missing>" when absent).
inline std::string cell(const ResultSet& rs, size_t row, const std::string& column) {
    const int i = rs.columnIndex(column);
    if (i < 0 || row >= rs.rows.size()) return "<missing>";
    const auto& v = rs.rows[row][static_cast<size_t>(i)];
    return v ? *v : "<null>";
}

// The characters of the awkward text of a column: "Ä", a quote, a NUL, "ü",
// then the column's name.
inline std::vector<std::string> awkwardChars(const std::string& column) {
    std::vector<std::string> chars = {"\xC3\x84", "'", std::string(1, '\0'), "\xC3\xBC"};
    for (char c : column) chars.emplace_back(1, c);
    return chars;
}

inline std::string awkwardText(const std::string& column) {
    std::string s;
    for (const std::string& c : awkwardChars(column)) s += c;
    return s;
}

// What the database holds after the writer kept the first `cut` characters
// (0 = all) and the NUL was dropped on the way.
inline std::string storedAwkwardText(const std::string& column, size_t cut) {
    const std::vector<std::string> chars = awkwardChars(column);
    std::string s;
    for (size_t i = 0; i < chars.size() && (cut == 0 || i < cut); ++i)
        if (chars[i] != std::string(1, '\0')) s += chars[i];
    return s;
}

// Fills every text column of a record with its awkward text.
template <class F>
void fillAwkwardText(F& record, const std::vector<TColumn<F>>& columns) {
    for (const auto& c : columns)
        if (auto m = std::get_if<writer::Text F::*>(&c.field)) record.**m = awkwardText(c.name);
}

// Expects row `row` of `rs` to hold the stored form of the awkward text in
// every text column but the named exceptions.
template <class F>
void expectAwkwardText(const ResultSet& rs, size_t row, const std::vector<TColumn<F>>& columns,
                       const std::set<std::string>& except = {}) {
    ASSERT_LT(row, rs.rows.size());
    int checked = 0;
    for (const auto& c : columns) {
        if (!std::holds_alternative<writer::Text F::*>(c.field) || except.count(c.name)) continue;
        EXPECT_EQ(cell(rs, row, c.name), storedAwkwardText(c.name, c.cut)) << "column " << c.name;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace tobrix::test
