// The SQL Server DDL of the schema on the real T-SQL engine: it installs,
// it has the tables and columns the source declares (as the SQLite form has,
// tests/db/SchemaTest.cpp), the demo data loads, and the procedures answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TsqlEngine.h"
#include "db/Schema.h"
#include "db/SchemaDdl.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {
namespace {


// "TABLE|COLUMN|kind|size|nullable" of a column.
std::string line(const std::string& table, const std::string& column, DdlKind kind, const std::string& size,
                 bool nullable) {
    // Both the expected side from the DDL and the actual side from the engine are reduced to this
    // one string, so the two sorted vectors can be compared whole. The kind is written as its
    // integer value.
    return sfg_Upper(table) + "|" + sfg_Upper(column) + "|" + std::to_string(static_cast<int>(kind)) + "|" + size +
           "|" + (nullable ? "null" : "not null");
}

// The DDL must install, match the engine's column catalogue column for column, load the same demo
// row counts as SQLite, and its procedures must answer.
TEST(SchemaOnEngine, InstallsWithTheSourcesTablesColumnsAndDemoData) {
    TOBRIX_REQUIRE_TSQL();
    auto db = test::openTsql();
    test::installTsqlSchema(*db, true);

    std::vector<std::string> expected;
    std::set<std::string> tables;
    for (const SchemaFile* f : schema_Files("sqlserver/")) {
        const DdlScript s = ddl_Parse(f->content, f->path);
        for (const DdlTable* t : s.tables()) {
            tables.insert(sfg_Upper(t->name));
            for (const DdlColumn& c : t->columns) {
                // Only text and decimal columns carry a size, taken from the type's parenthesised
                // suffix, so VARCHAR(20) gives "(20)". Primary key columns count as not nullable
                // even without NOT NULL.
                const bool sized = c.kind == DdlKind::Text || c.kind == DdlKind::Decimal;
                const size_t open = c.type.find('(');
                const bool key = std::find(t->primaryKey.begin(), t->primaryKey.end(), c.name) != t->primaryKey.end();
                expected.push_back(line(t->name, c.name, c.kind,
                                        sized && open != std::string::npos ? c.type.substr(open) : "",
                                        !c.notNull && !key));
            }
        }
    }
    std::sort(expected.begin(), expected.end());

    const ResultSet rs = db->query(
        "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, "
        "IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = 'dbo'");
    std::vector<std::string> actual;
    for (const auto& r : rs.rows) {
        // Tables that no schema file declares are ignored.
        if (!tables.count(sfg_Upper(*r[0]))) continue;  // another test's table
        const std::optional<DdlKind> kind = ddl_TypeKind(*r[2]);
        ASSERT_TRUE(kind) << *r[0] << "." << *r[1] << " has type " << *r[2];
        std::string size;
        // The engine reports -1 as the maximum length of a MAX column, which becomes "(MAX)" to
        // match the DDL's spelling.
        if (*kind == DdlKind::Text && r[3]) size = "(" + (*r[3] == "-1" ? std::string("MAX") : *r[3]) + ")";
        // Precision and scale form the size only for decimal and numeric types, for example
        // "(18,4)". Other types of the decimal kind get an empty size.
        if (*kind == DdlKind::Decimal && (sfg_SameText(*r[2], "decimal") || sfg_SameText(*r[2], "numeric")))
            size = "(" + r[4].value_or("") + "," + r[5].value_or("") + ")";
        actual.push_back(line(*r[0], *r[1], *kind, size, sfg_SameText(r[6].value_or(""), "YES")));
    }
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);

    // The demo rows: as many in every table as in the embedded databases.
    test::TempDir tmp;
    // For each schema kind, a SQLite file with demo data is built and each table's row count is
    // compared with the engine's. The file is named after the first five characters of the kind's
    // folder.
    for (SchemaKind kind : {SchemaKind::Common, SchemaKind::Store}) {
        const std::string file = tmp.file(schema_Folder(kind).substr(0, 5) + ".db");
        schema_CreateDatabase(file, kind, true);
        auto lite = makeSqliteDatabase(file);
        lite->open();
        for (const SchemaFile* f : schema_Files("sqlserver/" + schema_Folder(kind))) {
            const DdlScript s = ddl_Parse(f->content, f->path);
            for (const DdlTable* t : s.tables()) {
                const std::string count = "SELECT COUNT(*) FROM " + t->name;
                EXPECT_EQ(test::scalar(*db, count), test::scalar(*lite, count)) << t->name;
            }
        }
    }
    EXPECT_EQ(test::scalar(*db, "SELECT COUNT(*) FROM SysAP WHERE CO = '01' AND APOpen = 'Y'"), "26");
    EXPECT_EQ(test::scalar(*db, "SELECT UserName FROM SysUser WHERE UserCode = 'system'"), "WooCommerce service");

    // The procedures, with names and codes in any case.
    // The demo data holds the sales-order series.
    db->execute("UPDATE CorvaleNumberSeries SET LastNumber = 41 WHERE CO = '01' AND Branch = '001' AND ModCode = 'DEB' "
                "AND TxTp = 'DEBSOR'");
    // With LastNumber at 41, the procedure returns 42 and then 43, so each call raises the stored
    // number. A lowercase module code still matches, and an unknown TxTp returns 0.
    EXPECT_EQ(test::scalar(*db, "EXEC corvale_generate_number '01','001','deb','DEBSOR'"), "42");
    EXPECT_EQ(test::scalar(*db, "EXEC CORVALE_GENERATE_NUMBER '01','001','DEB','DEBSOR'"), "43");
    EXPECT_EQ(test::scalar(*db, "EXEC CORVALE_GENERATE_NUMBER '01','001','DEB','NONE'"), "0");
    db->execute("INSERT INTO VIPPointsTxans (Module, VIPNo, Points) VALUES ('POS', 7, 10), ('POS', 7, 5), "
                "('GSM', 7, 100)");
    // Points are summed per module: the POS rows give 10 + 5 = 15 and the GSM row gives 100. VIPNo
    // 8 has no rows and returns 0.
    EXPECT_EQ(test::scalar(*db, "EXEC [dbo].POS_GetVIPPoints 7"), "15");
    EXPECT_EQ(test::scalar(*db, "EXEC [dbo].GSM_GetVIPPoints 7"), "100");
    EXPECT_EQ(test::scalar(*db, "EXEC [dbo].GSM_GetVIPPoints 8"), "0");
}

}  // namespace
}  // namespace tobrix
