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
        TQuery& q = gData->vLoadQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT " + literal + " AS V");
        q.Open();
        return q.FieldByName("V");
    }
};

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

    for (const char* bad : {"'99999999999999999999'", "'1e30'", "'-1e30'", "'nan'", "'inf'", "'abc'", "'12x'"})
        EXPECT_THROW(field(bad).AsInteger(), DbError) << bad;
}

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

}  // namespace
}  // namespace tobrix
