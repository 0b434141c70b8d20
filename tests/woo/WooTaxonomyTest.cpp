/*
 * Tests the taxonomy records (categories, tags, attributes, attribute terms and shipping classes)
 * in two stages: how LoadFromJSON fills their members, and what rows the statements they queue in
 * gSQL leave in a database. The JSON tests build records directly and preset members to tell a
 * field left alone from one set to zero. The SQL fixture builds a fresh SQLite file from the
 * bundled taxonomy script plus the two product link tables, connects it and sets gAppID to 3. Each
 * statement test queues through InsertSQL or DeleteSQL, runs list 1 with cor_ExecSQL, then reads
 * rows back through the shared vLoadQuery1.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "app/ServiceGlobals.h"
#include "woo/catalogue/WooPAttributeTerms.h"
#include "woo/catalogue/WooPAttributes.h"
#include "woo/catalogue/WooPCategories.h"
#include "woo/catalogue/WooPShippingClasses.h"
#include "woo/catalogue/WooPTags.h"

namespace tobrix {
namespace {

// ---- JSON loading ---------------------------------------------------------------------

TEST(WooTaxonomyJson, CategoryReadsItsMembersAndImageButNotMenuOrder) {
    TWooPCategory c;
    ASSERT_TRUE(c.LoadFromJSON(R"({"id":15,"name":"Caf\u00e9s","slug":"cafes","parent":3,"description":"Hot",
        "display":"products","menu_order":7,"count":12,
        "image":{"id":99,"date_created":"2026-01-02T03:04:05","date_created_gmt":"2026-01-02T01:04:05",
                 "date_modified":"2026-02-02T03:04:05","date_modified_gmt":"2026-02-02T01:04:05",
                 "src":"https://shop/img.jpg","name":"img","alt":"A cup"}})"));
    EXPECT_EQ(c.ID(), 15);
    EXPECT_EQ(c.Name(), "Caf\xC3\xA9s");
    EXPECT_EQ(c.Parent(), 3);
    EXPECT_EQ(c.Display(), "products");
    EXPECT_EQ(c.Count(), 12);
    // The JSON carries menu_order 7, yet the category keeps 0, so a category does not read that
    // member.
    EXPECT_EQ(c.MenuOrder(), 0);
    EXPECT_EQ(c.Image().ID(), 99);
    EXPECT_EQ(c.Image().DateCreatedGMT(), "2026-01-02T01:04:05");
    EXPECT_EQ(c.Image().Src(), "https://shop/img.jpg");
    EXPECT_EQ(c.Image().Alt(), "A cup");

    // A category without an image object keeps what it had; "image": null is no object.
    ASSERT_TRUE(c.LoadFromJSON(R"({"name":"Tea","image":null})"));
    EXPECT_EQ(c.Name(), "Tea");
    EXPECT_EQ(c.Slug(), "");     // texts are cleared first
    EXPECT_EQ(c.ID(), 15);       // integers only when present
    EXPECT_EQ(c.Image().ID(), 99);
}

TEST(WooTaxonomyJson, RecordsReadErrorBodiesAndRejectWhatIsNoObject) {
    TWooPTag t;
    // An error body is still a JSON object, so loading succeeds and fills Code and Message while
    // ID keeps a fresh record's 0.
    ASSERT_TRUE(t.LoadFromJSON(R"({"code":"woocommerce_rest_term_invalid","message":"Resource does not exist.","data":{"status":404}})"));
    EXPECT_EQ(t.Code(), "woocommerce_rest_term_invalid");
    EXPECT_EQ(t.Message(), "Resource does not exist.");
    EXPECT_EQ(t.ID(), 0);
    // Each input is empty, not JSON, an array, a truncated object or a bare number, and all three
    // record kinds refuse every one of them.
    for (const char* bad : {"", "not json", "[1,2]", "{\"id\":", "42"}) {
        SCOPED_TRACE(bad);
        TWooPAttribute a;
        TWooPAttributeTerm term;
        TWooPShippingClass s;
        EXPECT_FALSE(a.LoadFromJSON(bad));
        EXPECT_FALSE(term.LoadFromJSON(bad));
        EXPECT_FALSE(s.LoadFromJSON(bad));
    }
    // Members of an unexpected kind are treated as absent, never raised.
    TWooPAttribute a;
    // The quoted "7" is read as the integer 7, null leaves the text empty, "yes" is no flag, and
    // the number 5 becomes the text "5".
    ASSERT_TRUE(a.LoadFromJSON(R"({"id":"7","name":null,"has_archives":"yes","type":5})"));
    EXPECT_EQ(a.ID(), 7);
    EXPECT_EQ(a.Name(), "");
    EXPECT_FALSE(a.HasArchives());
    EXPECT_EQ(a.TType(), "5");
}

// A number no integer can hold is treated as absent, never converted.
TEST(WooTaxonomyJson, NumbersBeyondTheIntegerRangeLeaveTheFieldAlone) {
    struct Case {
        const char* json;
        long long id, count;
    };
    // A long long holds at most about 9.22e18, so 1e300 and 1e19 keep the presets 5 and 8, 9.3e18
    // keeps 5 while the whole 2.0 gives 2, and 31.0 gives 31.
    const Case cases[] = {
        {R"({"id": 1e300, "count": -1e300})", 5, 8},
        {R"({"id": 1e19, "count": -1e19})", 5, 8},
        {R"({"id": 9.3e18, "count": 2.0})", 5, 2},
        {R"({"id": 31.0, "count": 4})", 31, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TWooPTag t;
        // Presets that differ from zero show whether a member was written or left alone.
        t.FTagId = 5;
        t.FCount = 8;
        ASSERT_TRUE(t.LoadFromJSON(c.json));
        EXPECT_EQ(t.ID(), c.id);
        EXPECT_EQ(t.Count(), c.count);
    }
}

TEST(WooTaxonomyJson, TermDoesNotReadItsAttributeId) {
    TWooPAttributeTerm t;
    t.FAttributeID = 4;
    // The JSON's attribute_id 9 is ignored and the preset 4 stays, so the attribute id must be set
    // on the term by its caller.
    ASSERT_TRUE(t.LoadFromJSON(R"({"id":31,"name":"Red","slug":"red","description":"","menu_order":2,"count":5,"attribute_id":9})"));
    EXPECT_EQ(t.AttributeID(), 4);
    EXPECT_EQ(t.ID(), 31);
    EXPECT_EQ(t.MenuOrder(), 2);
    EXPECT_EQ(t.Count(), 5);
}

// ---- Statements -----------------------------------------------------------------------------

class WooTaxonomySqlTest : public test::TobrixTest {
protected:
    void SetUp() override {
        test::TobrixTest::SetUp();
        // Globals are reset before setting the app id, so every test starts from the same service
        // state; TearDown resets them again.
        app_ResetServiceGlobals();
        // Every statement writes and matches on this app id, which is why the expected rows show
        // AppID 3.
        gAppID = 3;
        db = tmp.file("store.db");
        test::runSqliteScript(db, test::bundledScript("sqlite/store/50_taxonomy.sql"));
        // The product link tables the category and tag removals also clear.
        test::runSqliteScript(db,
                              "CREATE TABLE IF NOT EXISTS WooProductCategories (RecID INTEGER PRIMARY KEY, AppId INTEGER, "
                              "StockCode TEXT, CategoryId INTEGER, Name TEXT, Slug TEXT);"
                              "CREATE TABLE IF NOT EXISTS WooProductTags (RecID INTEGER PRIMARY KEY, AppId INTEGER, "
                              "StockCode TEXT, LinkCode TEXT, ProductId INTEGER, TagId INTEGER, Name TEXT, Slug TEXT);");
        // Connects only after both scripts have run, so the connection sees all the tables the
        // statements touch.
        ASSERT_TRUE(gData->ConnectDB_COR("SQLite", "", db, "", "")) << gErrorMsg;
    }
    void TearDown() override {
        app_ResetServiceGlobals();
        test::TobrixTest::TearDown();
    }
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        // The query object is shared between calls, so it is closed and its text cleared before
        // the new statement is loaded.
        gData->vLoadQuery1.Close();
        gData->vLoadQuery1.SQL.Clear();
        gData->vLoadQuery1.SQL.Add(sql);
        gData->vLoadQuery1.Open();
        std::vector<std::vector<std::string>> out;
        const auto& rs = gData->vLoadQuery1.Result();
        for (const auto& r : rs.rows) {
            std::vector<std::string> row;
            // A NULL column becomes the text "NULL", so whole result sets compare as vectors of
            // strings.
            for (const auto& v : r) row.push_back(v.value_or("NULL"));
            out.push_back(row);
        }
        return out;
    }
    std::string db;
};

TEST_F(WooTaxonomySqlTest, AttributeStatementsHaveTheirExactText) {
    TWooPAttribute a;
    a.FAttributeID = 6;
    a.FName = "Size";
    a.FSlug = "pa_size";
    a.FType = "select";
    a.FOrderBy = "menu_order";
    a.FHasArchives = true;
    a.InsertSQL(gAppID);
    a.DeleteSQL(gAppID);
    // Two calls queue exactly two statements in call order; the count only holds if gSQL starts
    // empty.
    ASSERT_EQ(gSQL.Count(), 2u);
    // The upsert checks for the row by AppId and AttributeId, updates it when found and inserts
    // otherwise; every value is quoted and the flag is written as '1'.
    EXPECT_EQ(gSQL[0],
              "IF EXISTS ( SELECT [RecID] FROM WooAttributes WHERE [AppId] = 3   AND [AttributeId] = 6 ) "
              "UPDATE WooAttributes SET [Name] = 'Size',[Slug] = 'pa_size',[Type] = 'select',[OrderBy] = 'menu_order',"
              "[HasArchives] = '1' WHERE [AppId] = 3   AND [AttributeId] = 6 ELSE INSERT INTO WooAttributes ( "
              "[AppID], [AttributeId], [Name], [Slug], [Type], [OrderBy], [HasArchives] ) VALUES ( "
              "'3','6','Size','pa_size','select','menu_order','1') ;");
    EXPECT_EQ(gSQL[1], "DELETE FROM WooAttributes WHERE [AppId] = 3   AND [AttributeId] = 6 ;");
}

// O'Brien's and later Tea's carry apostrophes, so the statements must quote them for both rounds
// to run.
TEST_F(WooTaxonomySqlTest, StagingTwiceLeavesOneUpdatedRowForEveryRecord) {
    TWooPCategory c;
    ASSERT_TRUE(c.LoadFromJSON(R"({"id":15,"name":"O'Brien's","slug":"obriens","parent":0,"display":"default",
        "count":2,"image":{"id":9,"src":"s","name":"n","alt":"a"}})"));
    TWooPAttribute a;
    ASSERT_TRUE(a.LoadFromJSON(R"({"id":6,"name":"Size","slug":"pa_size","type":"select","order_by":"name","has_archives":true})"));
    TWooPAttributeTerm t;
    ASSERT_TRUE(t.LoadFromJSON(R"({"id":31,"name":"Red","slug":"red","menu_order":2,"count":5})"));
    TWooPShippingClass s;
    ASSERT_TRUE(s.LoadFromJSON(R"({"id":41,"name":"Heavy","slug":"heavy","description":"d","count":1})"));
    TWooPTag g;
    ASSERT_TRUE(g.LoadFromJSON(R"({"id":51,"name":"New","slug":"new","description":"","count":3})"));

    for (int round = 0; round < 2; ++round) {
        // Clearing the batch keeps the first round's statements from running again in the second
        // round.
        sfg_ClearSQL();
        c.InsertSQL(gAppID);
        a.InsertSQL(gAppID);
        t.InsertSQL(gAppID);
        s.InsertSQL(gAppID);
        g.InsertSQL(gAppID);
        ASSERT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
        // These changes are made after the first execution, so only the second round writes them.
        c.FName = "Tea's";
        c.FImage.FAlt = "cup";
        a.FHasArchives = false;
        t.FAttributeID = 6;
        s.FCount = 8;
        g.FDescription = "fresh";
    }
    // One row each, holding the values of the second staging.
    EXPECT_EQ(rows("SELECT AppID, CategoryId, Name, Slug, ImgID, ImgAlt, MenuOrder, Count FROM WooCategories"),
              (std::vector<std::vector<std::string>>{{"3", "15", "Tea's", "obriens", "9", "cup", "0", "2"}}));
    // HasArchives 0 here proves the second round updated the row rather than adding one.
    EXPECT_EQ(rows("SELECT AppID, AttributeId, Name, Type, OrderBy, HasArchives FROM WooAttributes"),
              (std::vector<std::vector<std::string>>{{"3", "6", "Size", "select", "name", "0"}}));
    // Staged first with attribute id 0 (not in the term's JSON), then with 6.
    EXPECT_EQ(rows("SELECT AppID, AttributeId, TermId, Name, MenuOrder, Count FROM WooAttributeTerms"),
              (std::vector<std::vector<std::string>>{{"3", "6", "31", "Red", "2", "5"}}));
    EXPECT_EQ(rows("SELECT ShippingId, Name, Count FROM WooShippingClasses"),
              (std::vector<std::vector<std::string>>{{"41", "Heavy", "8"}}));
    EXPECT_EQ(rows("SELECT TagId, Name, Description FROM WooTags"),
              (std::vector<std::vector<std::string>>{{"51", "New", "fresh"}}));
}

TEST_F(WooTaxonomySqlTest, TermWithoutAttributeIdIsStoredWithZero) {
    TWooPAttributeTerm t;
    // No attribute_id is read and none is set, so the term is stored with a fresh record's 0.
    ASSERT_TRUE(t.LoadFromJSON(R"({"id":77,"name":"Blue"})"));
    t.InsertSQL(gAppID);
    ASSERT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
    EXPECT_EQ(rows("SELECT AttributeId, TermId FROM WooAttributeTerms"), (std::vector<std::vector<std::string>>{{"0", "77"}}));
}

TEST_F(WooTaxonomySqlTest, DeletingATagOrCategoryRemovesItsProductLinksOnlyForThisApplication) {
    // App 4 holds tag 51 and a link to it, to show that removal for app 3 leaves another
    // application's rows.
    test::runSqliteScript(db,
                          "INSERT INTO WooTags (AppID, TagId, Name) VALUES (3, 51, 'New'), (3, 52, 'Old'), (4, 51, 'New');"
                          "INSERT INTO WooProductTags (AppId, StockCode, TagId) VALUES (3, 'A', 51), (3, 'B', 51), (3, 'C', 52), (4, 'A', 51);"
                          "INSERT INTO WooCategories (AppID, CategoryId, Name) VALUES (3, 15, 'Tea'), (3, 16, 'Coffee');"
                          "INSERT INTO WooProductCategories (AppId, StockCode, CategoryId) VALUES (3, 'A', 15), (3, 'B', 16);");
    TWooPTag g;
    g.FTagId = 51;
    g.DeleteSQL(gAppID);
    TWooPCategory c;
    c.FCategoryId = 15;
    c.DeleteSQL(gAppID, "01", "001");
    ASSERT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
    // Tag 51 goes only for app 3, and its product links A and B go with it, while tag 52 and app
    // 4's rows stay.
    EXPECT_EQ(rows("SELECT AppID, TagId FROM WooTags ORDER BY AppID, TagId"),
              (std::vector<std::vector<std::string>>{{"3", "52"}, {"4", "51"}}));
    EXPECT_EQ(rows("SELECT AppId, StockCode, TagId FROM WooProductTags ORDER BY AppId, StockCode"),
              (std::vector<std::vector<std::string>>{{"3", "C", "52"}, {"4", "A", "51"}}));
    // Removing category 15 also removes its one product link, leaving category 16 and product B.
    EXPECT_EQ(rows("SELECT CategoryId FROM WooCategories"), (std::vector<std::vector<std::string>>{{"16"}}));
    EXPECT_EQ(rows("SELECT StockCode FROM WooProductCategories"), (std::vector<std::vector<std::string>>{{"B"}}));
}

TEST_F(WooTaxonomySqlTest, AttributeAndShippingClassAndTermRemoval) {
    test::runSqliteScript(db,
                          "INSERT INTO WooAttributes (AppID, AttributeId) VALUES (3, 6), (3, 7);"
                          "INSERT INTO WooAttributeTerms (AppID, AttributeId, TermId) VALUES (3, 6, 31), (3, 6, 32);"
                          "INSERT INTO WooShippingClasses (AppID, ShippingId) VALUES (3, 41), (5, 41);");
    TWooPAttribute a;
    a.FAttributeID = 6;
    a.DeleteSQL(gAppID);
    TWooPAttributeTerm t;
    t.FTermID = 32;
    t.DeleteSQL(gAppID);
    TWooPShippingClass s;
    s.FShippingId = 41;
    s.DeleteSQL(gAppID);
    ASSERT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
    // Removing attribute 6 leaves term 31 in place, so an attribute's removal does not clear its
    // terms.
    EXPECT_EQ(rows("SELECT AttributeId FROM WooAttributes"), (std::vector<std::vector<std::string>>{{"7"}}));
    EXPECT_EQ(rows("SELECT TermId FROM WooAttributeTerms"), (std::vector<std::vector<std::string>>{{"31"}}));
    // Shipping class 41 is removed only for app 3; app 5's row with the same id stays.
    EXPECT_EQ(rows("SELECT AppID FROM WooShippingClasses"), (std::vector<std::vector<std::string>>{{"5"}}));
}

}  // namespace
}  // namespace tobrix
