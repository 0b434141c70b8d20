// A fresh embedded store database built from the bundled schema, connected as
// the store module's database, for the staging tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "db/DataModules.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"

namespace tobrix::test {

class WooStoreDbTest : public TobrixTest {
protected:
    void SetUp() override {
        TobrixTest::SetUp();
        dbFile = tmp.file("store.db");
        schema_CreateDatabase(dbFile, SchemaKind::Store, false);
        ASSERT_TRUE(gData->ConnectDB_COR("SQLite", "", dbFile, "", "")) << gErrorMsg;
    }

    // Executes statement list 1 and fails the test with the batch error when it does not run.
    void execList() {
        const std::string text = gSQL.Text();
        ASSERT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg << "\n--- batch ---\n" << text;
    }

    // Rows of a query, straight from the connection.
    ResultSet rows(const std::string& sql) { return gData->Corvale->query(sql); }

    long long count(const std::string& table, const std::string& where = "") {
        ResultSet rs = rows("SELECT COUNT(*) AS N FROM " + table + (where.empty() ? "" : " WHERE " + where));
        return std::stoll(rs.rows.at(0).at(0).value_or("0"));
    }

    // One column of the single row `where` selects (the test fails when not exactly one row).
    std::string value(const std::string& table, const std::string& column, const std::string& where) {
        ResultSet rs = rows("SELECT [" + column + "] FROM " + table + " WHERE " + where);
        EXPECT_EQ(rs.rows.size(), 1u) << table << " WHERE " << where;
        if (rs.rows.size() != 1) return "<" + std::to_string(rs.rows.size()) + " rows>";
        return rs.rows[0].at(0).value_or("<NULL>");
    }

    std::string dbFile;
};

}  // namespace tobrix::test
