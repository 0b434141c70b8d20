/*
 * Tests the TQuery and TField layer on a SQLite store reached through gData's query objects.
 * TQueryTest checks how field values convert and how fields behave past the last row or after
 * Close. TQueryParamTest runs the same named-parameter checks on both SQLite connectors.
 * Parameters are set through ParamByName before Open or ExecSQL, and they keep their values until
 * the SQL is cleared.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {
namespace {

class TQueryTest : public test::TobrixTest {
protected:
    void SetUp() override {
        TobrixTest::SetUp();
        const std::string db = tmp.file("store.db");
        test::runSqliteScript(db, "CREATE TABLE T (K INTEGER PRIMARY KEY);");
        ASSERT_TRUE(gData->ConnectDB_COR("SQLite", "", db, "", "")) << gErrorMsg;
    }

    // Opens a one-row query whose field V holds `literal` (SQL text).
    TField field(const std::string& literal) {
        // The query is closed before its SQL changes. The returned TField is a value that the
        // caller reads after this helper returns.
        TQuery& q = gData->vLoadQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT " + literal + " AS V");
        q.Open();
        return q.FieldByName("V");
    }
};

// AsInteger trims blanks and accepts a fraction of zeros ("12.0000" gives 12). Empty text and NULL
// read as 0, and both ends of the 64-bit range are accepted.
TEST_F(TQueryTest, IntegerFieldsConvertOnlyValuesThatFit) {
    struct Case {
        const char* literal;
        long long expected;
    } good[] = {{"'12'", 12},
                {"' -5 '", -5},
                {"'12.0000'", 12},
                {"''", 0},
                {"NULL", 0},
                {"'9223372036854775807'", 9223372036854775807LL},
                {"'-9223372036854775808'", -9223372036854775807LL - 1}};
    for (const auto& c : good) EXPECT_EQ(field(c.literal).AsInteger(), c.expected) << c.literal;

    // Numbers beyond 64 bits, exponent forms, nan, inf and text with non-digits must throw
    // DbError, not wrap or give a partial value.
    for (const char* bad : {"'99999999999999999999'", "'1e30'", "'-1e30'", "'nan'", "'inf'", "'abc'", "'12x'"})
        EXPECT_THROW(field(bad).AsInteger(), DbError) << bad;
}

// On an empty result, Eof is true at once and a known field reads as NULL and "". An unknown field
// name throws DbError, and after Close every field lookup throws.
TEST_F(TQueryTest, FieldsPastTheLastRowReadAsNullAndUnknownFieldsFail) {
    TQuery& q = gData->vLoadQuery1;
    q.SQL.Clear();
    q.SQL.Add("SELECT [K] FROM T WITH (NOLOCK)");
    q.Open();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.FieldByName("K").IsNull());
    EXPECT_EQ(q.FieldByName("K").AsString(), "");
    EXPECT_THROW(q.FieldByName("Missing"), DbError);
    q.Close();
    EXPECT_THROW(q.FieldByName("K"), DbError);
}


// Named parameters, bound by the driver on both SQLite paths (the embedded
// backend and the SQLite ODBC driver).
class TQueryParamTest : public test::TobrixTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        TobrixTest::SetUp();
        const std::string db = tmp.file("store.db");
        test::runSqliteScript(db,
                              "CREATE TABLE P (K INTEGER PRIMARY KEY, Name TEXT COLLATE TSQL_CI_AS, Amount REAL);"
                              "INSERT INTO P VALUES (1, 'O''Brien', 2.5), (2, 'Zoë', NULL), (3, 'x:y', 7);");
        // GetParam() is the connector string from INSTANTIATE_TEST_SUITE_P, so each test runs once
        // per SQLite path.
        ASSERT_TRUE(gData->ConnectDB_COR(GetParam(), "", db, "", "")) << gErrorMsg;
    }

    // Renders every row of q from the first: ";" between rows, "|" between columns, "<null>" for
    // NULL. Fields are read by the result's own column names.
    std::string rows(TQuery& q) {
        std::string out;
        for (q.First(); !q.Eof(); q.Next()) {
            if (!out.empty()) out += ";";
            for (size_t c = 0; c < q.Result().columns.size(); ++c) {
                if (c) out += "|";
                const TField f = q.FieldByName(q.Result().columns[c]);
                out += f.IsNull() ? "<null>" : f.AsString();
            }
        }
        return out;
    }
};

// Parameter names match without regard to case and with or without the leading ":". So :Low and
// :low share one value, set through ":LOW", and reading "name" returns what "Name" was given. The
// Name column's TSQL_CI_AS collation lets "o'brien" match O'Brien.
TEST_P(TQueryParamTest, ValuesAreBoundByNameAndNeverBecomeSqlText) {
    TQuery& q = gData->vQuery1;
    q.Close();
    q.SQL.Clear();
    q.SQL.Add("SELECT [K] FROM P WITH (NOLOCK)");
    q.SQL.Add(" WHERE [Name] = :Name");
    q.SQL.Add("   AND [K] >= :Low AND [K] >= :low");  // one parameter, written twice
    q.ParamByName("Name").AsString = "o'brien";
    q.ParamByName(":LOW").AsInteger = 1;
    q.Open();
    EXPECT_EQ(rows(q), "1");
    EXPECT_EQ(std::string(q.ParamByName("name").AsString), "o'brien");

    // A value that looks like SQL stays a value.
    q.ParamByName("Name").AsString = "x' OR '1'='1";
    // Open without Close runs the query again with the new value; the injected text matches no
    // name and returns no rows.
    q.Open();
    EXPECT_EQ(rows(q), "");

    // ":" inside a literal is no parameter; a float and NULL bind as such.
    q.Close();
    q.SQL.Clear();
    // The ":y" inside the quoted literal is text, not a parameter, so only :Amount needs a value.
    q.SQL.Add("SELECT [K], [Name] FROM P WHERE [Name] = 'x:y' OR [Amount] = :Amount OR [Amount] IS NULL ORDER BY [K]");
    q.ParamByName("Amount").AsFloat = 2.5;
    q.Open();
    EXPECT_EQ(rows(q), "1|O'Brien;2|Zoë;3|x:y");
    // Clear binds NULL, which "[Amount] = :Amount" never matches, so row 1 drops out. Row 2 comes
    // through IS NULL and row 3 through the literal.
    q.ParamByName("Amount").Clear();
    q.Open();
    EXPECT_EQ(rows(q), "2|Zoë;3|x:y");
}

// :K appears three times and :Name twice, and each is bound once. The first ExecSQL finds no key 4
// and inserts; the second finds it and updates, leaving the single row 4|newer.
TEST_P(TQueryParamTest, WritesWithParametersAndUnboundParametersFail) {
    TQuery& q = gData->vUpdSQL;
    q.Close();
    q.SQL.Clear();
    q.SQL.Add("IF EXISTS (SELECT 1 FROM P WHERE [K] = :K) UPDATE P SET [Name] = :Name WHERE [K] = :K");
    q.SQL.Add("ELSE INSERT INTO P ([K], [Name]) VALUES (:K, :Name)");
    q.ParamByName("K").AsInteger = 4;
    q.ParamByName("Name").AsString = "new";
    q.ExecSQL();
    q.ParamByName("Name").AsString = "newer";
    q.ExecSQL();
    TQuery& r = gData->vQuery2;
    r.Close();
    r.SQL.Clear();
    r.SQL.Add("SELECT [K], [Name] FROM P WHERE [K] >= 4");
    r.Open();
    EXPECT_EQ(rows(r), "4|newer");

    // Clearing the SQL clears the values: a parameter without one fails,
    // naming it, and nothing is sent with an empty value.
    r.Close();
    // SQL.Clear also drops r's parameter values, so :K has none here. Open must fail with a
    // DbError naming ":K", not send an empty value.
    r.SQL.Clear();
    r.SQL.Add("SELECT [K] FROM P WHERE [K] = :K");
    try {
        r.Open();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find(":K has no value"), std::string::npos) << e.what();
    }
}

// "SQLite" is the embedded backend and "ODBC:SQLite3" the SQLite ODBC driver; each TEST_P runs
// once on each.
INSTANTIATE_TEST_SUITE_P(BothSqlitePaths, TQueryParamTest, ::testing::Values("SQLite", "ODBC:SQLite3"));

}  // namespace
}  // namespace tobrix
