/*
 * Tests TWooProduct in three stages: reading a shop product or variation from JSON, the staging
 * statements it writes, and how those statements act on an embedded store database. Each staging
 * test fills a record with LoadFromJSON or by hand and sets StockCode and LinkCode. It then clears
 * the shared gSQL list with sfg_ClearSQL, calls DeleteSQL or InsertSQL to append statements, and
 * either reads the lines back or runs them with execList. gSQL and gAppID are process-wide state,
 * so every staging test clears gSQL before it stages anything.
 */
#include "woo/catalogue/TWooProduct.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "WooFixtures.h"
#include "WooStoreDb.h"
#include "app/ServiceGlobals.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLoadData.h"
#include "woo/WooRecordJson.h"

namespace tobrix {
namespace {

using test::kVariableProductJson;
using test::kVariationJson;

// Term ids of the local taxonomy, standing in for sld_GetWooAttributeTermID.
struct TermTable {
    // Term ids are keyed by (attribute id, term name); any other pair yields 0, so the lookup for
    // attribute 0 and "S" returns 0. Each call is logged in order in calls, so tests can check
    // which terms InsertSQL asked for and in what sequence.
    std::map<std::pair<int, std::string>, int> ids{{{6, "Black"}, 101}, {{6, "Green"}, 102}};
    std::vector<std::tuple<int, int, std::string>> calls;
    TWooTermIdLookup lookup() {
        // The lambda captures this, so the TermTable must outlive every use of the returned
        // lookup; the tests keep it on the stack across InsertSQL.
        return [this](int app, int attr, const std::string& name) {
            calls.emplace_back(app, attr, name);
            auto it = ids.find({attr, name});
            return it == ids.end() ? 0 : it->second;
        };
    }
};

// Reads the full variable-product fixture and checks each member that LoadFromJSON fills, list
// order included.
TEST(TWooProductLoad, VariableProductFillsEveryReadField) {
    TWooProduct p;
    ASSERT_TRUE(p.LoadFromJSON(kVariableProductJson));
    EXPECT_EQ(p.ID, 794);
    EXPECT_EQ(p.Name, "Hoodie \"Classic\" O'Neill – Größe M");
    EXPECT_EQ(p.Slug, "hoodie-classic");
    EXPECT_EQ(p.DateCreated, "2024-03-01T10:15:00");
    EXPECT_EQ(p.DateCreatedGMT, "2024-03-01T08:15:00");
    EXPECT_EQ(p.DateModifiedGMT, "2024-04-11T07:02:41");
    EXPECT_EQ(p.TType, "variable");
    EXPECT_TRUE(p.Featured);
    EXPECT_EQ(p.Description, "<p>Warm fleece hoodie. Don't tumble-dry.</p>\n");
    EXPECT_EQ(p.Sku, "HOOD-001");
    EXPECT_EQ(p.Price, "45.00");
    EXPECT_EQ(p.RegularPrice, "");
    EXPECT_EQ(p.DateOnSaleFrom, "");
    EXPECT_EQ(p.DateOnSaleToGMT, "");
    EXPECT_TRUE(p.Purchasable);
    EXPECT_EQ(p.TotalSales, 12);
    EXPECT_EQ(p.StockQuantity, 0);
    EXPECT_EQ(p.StockStatus, "instock");
    EXPECT_EQ(p.Backorders, "no");
    EXPECT_EQ(p.Weight, "0.75");
    EXPECT_EQ(p.Dimensions.Length, "30");
    EXPECT_EQ(p.Dimensions.Width, "25.5");
    EXPECT_EQ(p.Dimensions.Height, "4");
    EXPECT_EQ(p.ParentID, 0);
    EXPECT_EQ(p.RelatedIDs, (std::vector<int>{31, 22, 369}));
    EXPECT_TRUE(p.UpSellIDs.empty());
    EXPECT_EQ(p.CrossSellIDs, (std::vector<int>{57}));
    EXPECT_EQ(p.Variations, (std::vector<int>{796, 797, 798}));

    ASSERT_EQ(p.Categories.size(), 2u);
    EXPECT_EQ(p.Categories[1].ID, 14);
    EXPECT_EQ(p.Categories[1].Name, "Hoodies & Sweaters");
    ASSERT_EQ(p.Tags.size(), 1u);
    EXPECT_EQ(p.Tags[0].Slug, "winter");
    ASSERT_EQ(p.Images.size(), 2u);
    EXPECT_EQ(p.Images[0].ID, 795);
    EXPECT_EQ(p.Images[0].Alt, "Front");
    EXPECT_EQ(p.Images[1].Src, "https://shop.example.com/wp-content/uploads/2024/03/hoodie-back.jpg");
    EXPECT_EQ(p.Images[0].DateCreated, "") << "image dates are not read";
    ASSERT_EQ(p.Attributes.size(), 2u);
    EXPECT_EQ(p.Attributes[0].ID, 6);
    EXPECT_EQ(p.Attributes[0].Options, (std::vector<std::string>{"Black", "Green"}));
    EXPECT_EQ(p.Attributes[1].Position, 1);
    EXPECT_FALSE(p.Attributes[1].Visible);
    EXPECT_TRUE(p.Attributes[1].Variation);
    ASSERT_EQ(p.DefaultAttributes.size(), 1u);
    EXPECT_EQ(p.DefaultAttributes[0].Option, "Black");

    ASSERT_EQ(p.MetaData.size(), 4u);
    EXPECT_EQ(p.MetaData[0].Value, "HOOD-001");
    EXPECT_EQ(p.MetaData[1].Value, R"(["S","M","Gr\u00f6\u00dfe"])");
    EXPECT_EQ(p.MetaData[2].Value, "") << "object values are not kept";
    EXPECT_EQ(p.MetaData[3].Value, "") << "a product keeps only string and array values";
    EXPECT_EQ(p.MetaData[3].ID, 1204);

    // Members the shop sends but the record does not read.
    EXPECT_EQ(p.CatalogVisibility, "");
    EXPECT_EQ(p.TaxStatus, "");
    EXPECT_EQ(p.Downloadlimit, 0);
    EXPECT_EQ(p.AverageRating, "");
    EXPECT_FALSE(p.ReviewsAllowed);
}

// A variation's own id and its parent id land in separate members. An attribute without options
// gets an empty Options list rather than being dropped.
TEST(TWooProductLoad, VariationKeepsItsOwnIdAndItsParent) {
    TWooProduct p;
    ASSERT_TRUE(p.LoadFromJSON(kVariationJson));
    EXPECT_EQ(p.ID, 797);
    EXPECT_EQ(p.ParentID, 794);
    EXPECT_EQ(p.TType, "variation");
    EXPECT_EQ(p.StockQuantity, 17);
    EXPECT_EQ(p.DateOnSaleFrom, "2024-05-01T00:00:00");
    EXPECT_EQ(p.DateOnSaleFromGMT, "2024-04-30T22:00:00");
    EXPECT_TRUE(p.Images.empty()) << "a variation's single \"image\" is not the \"images\" list";
    ASSERT_EQ(p.Attributes.size(), 2u);
    EXPECT_TRUE(p.Attributes[1].Options.empty());
}

// One member at a time: how each kind of value lands in the record.
TEST(TWooProductLoad, MemberConversions) {
    // Each case loads a one-member JSON object into a fresh record and runs its own check on the
    // result.
    struct Case {
        const char* json;
        std::function<void(const TWooProduct&)> check;
    };
    // Conversions shown: null or non-numeric text gives integer 0, and numeric text is parsed. A
    // JSON number becomes the shortest text in a text field (12.5 becomes "12.5"). In id lists an
    // object's "value" is taken and anything else becomes 0. 4000000000 is above the int range, so
    // ID stays 0. A member of the wrong container kind is ignored without an error.
    const Case cases[] = {
        {R"({"stock_quantity": null})", [](const TWooProduct& p) { EXPECT_EQ(p.StockQuantity, 0); }},
        {R"({"stock_quantity": 17})", [](const TWooProduct& p) { EXPECT_EQ(p.StockQuantity, 17); }},
        {R"({"stock_quantity": "23"})", [](const TWooProduct& p) { EXPECT_EQ(p.StockQuantity, 23); }},
        {R"({"stock_quantity": "lots"})", [](const TWooProduct& p) { EXPECT_EQ(p.StockQuantity, 0); }},
        {R"({"date_on_sale_from": null})", [](const TWooProduct& p) { EXPECT_EQ(p.DateOnSaleFrom, ""); }},
        {R"({"price": 12.5})", [](const TWooProduct& p) { EXPECT_EQ(p.Price, "12.5"); }},
        {R"({"related_ids": [12, 15]})",
         [](const TWooProduct& p) { EXPECT_EQ(p.RelatedIDs, (std::vector<int>{12, 15})); }},
        {R"({"related_ids": [{"value": 7}, "x", 3.5, {"id": 2}, 9]})",
         [](const TWooProduct& p) { EXPECT_EQ(p.RelatedIDs, (std::vector<int>{7, 0, 0, 0, 9})); }},
        {R"({"id": 4000000000})", [](const TWooProduct& p) { EXPECT_EQ(p.ID, 0) << "out of range keeps 0"; }},
        {R"({"id": "812"})", [](const TWooProduct& p) { EXPECT_EQ(p.ID, 812); }},
        {R"({"featured": "yes"})", [](const TWooProduct& p) { EXPECT_FALSE(p.Featured); }},
        {R"({"dimensions": "30x20"})", [](const TWooProduct& p) { EXPECT_EQ(p.Dimensions.Length, ""); }},
        {R"({"images": {"id": 5}})", [](const TWooProduct& p) { EXPECT_TRUE(p.Images.empty()); }},
        {R"({"attributes": [{"id": 3, "options": ["a", 2, null]}]})",
         [](const TWooProduct& p) {
             ASSERT_EQ(p.Attributes.size(), 1u);
             // Inside options a number becomes its text and null becomes "".
             EXPECT_EQ(p.Attributes[0].Options, (std::vector<std::string>{"a", "2", ""}));
         }},
        // A variation's attribute names its one term as "option".
        {R"({"type": "variation", "attributes": [{"id": 1, "name": "Size", "option": "M"}, {"id": 2, "name": "X"}]})",
         [](const TWooProduct& p) {
             // The variation form gives the single "option" as a one-element Options list. An
             // attribute with neither form gets no options.
             ASSERT_EQ(p.Attributes.size(), 2u);
             EXPECT_EQ(p.Attributes[0].Options, (std::vector<std::string>{"M"}));
             EXPECT_TRUE(p.Attributes[1].Options.empty());
         }},
        {R"({"meta_data": [{"id": 1, "key": "k", "value": ["a","b"]}, {"id": 2, "key": "o", "value": {"x": 1}}]})",
         [](const TWooProduct& p) {
             ASSERT_EQ(p.MetaData.size(), 2u);
             EXPECT_EQ(p.MetaData[0].Value, R"(["a","b"])");
             EXPECT_EQ(p.MetaData[1].Value, "");
         }},
        {R"({"meta_data": [{"id": 1, "key": "ctl", "value": ["tab\there", "line\nbreak"]}]})",
         [](const TWooProduct& p) {
             ASSERT_EQ(p.MetaData.size(), 1u);
             EXPECT_EQ(p.MetaData[0].Value, R"(["tab\u0009here","line\u000abreak"])");
         }},
    };
    // A new record per case matters, because a reload keeps absent flags, integers and lists.
    // SCOPED_TRACE tags each failure with its JSON.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TWooProduct p;
        ASSERT_TRUE(p.LoadFromJSON(c.json));
        c.check(p);
    }
}

// Loading into a used record mixes data: texts are reset, flags, integers and Dimensions keep old
// values, and a list changes only if its member is present.
TEST(TWooProductLoad, ReloadReplacesTextsAndPresentListsOnly) {
    TWooProduct p;
    ASSERT_TRUE(p.LoadFromJSON(kVariableProductJson));
    ASSERT_TRUE(p.LoadFromJSON(R"({"id": 5, "tags": [], "stock_quantity": 3})"));
    EXPECT_EQ(p.ID, 5);
    EXPECT_EQ(p.Name, "") << "absent texts are cleared";
    EXPECT_TRUE(p.Featured) << "absent flags keep their value";
    EXPECT_EQ(p.TotalSales, 12) << "absent integers keep their value";
    EXPECT_TRUE(p.Tags.empty()) << "an empty array empties the list";
    EXPECT_EQ(p.Images.size(), 2u) << "an absent array keeps the list";
    EXPECT_EQ(p.RelatedIDs.size(), 3u);
    EXPECT_EQ(p.Dimensions.Width, "25.5");
}

// Each input is unusable for different reasons: empty, truncated, half the fixture, a top-level
// array, string or null, or 100000 nested brackets. Every one must make LoadFromJSON return false
// and leave the earlier load untouched.
TEST(TWooProductLoad, UnreadableTextLeavesTheRecordAlone) {
    TWooProduct p;
    ASSERT_TRUE(p.LoadFromJSON(kVariableProductJson));
    const std::string full = kVariableProductJson;
    for (const std::string& bad : {std::string(""), std::string("{\"id\": 1,"), full.substr(0, full.size() / 2),
                                  std::string("[{\"id\": 1}]"), std::string("\"text\""), std::string("null"),
                                  std::string(100000, '[')}) {
        SCOPED_TRACE(bad.substr(0, 40));
        EXPECT_FALSE(p.LoadFromJSON(bad));
        EXPECT_EQ(p.ID, 794);
        EXPECT_EQ(p.Name, "Hoodie \"Classic\" O'Neill – Größe M");
    }
}

// A non-object element in an object list throws EWooJSONTypeError instead of returning false. The
// message names the element index and member, the value's kind and the value itself.
TEST(TWooProductLoad, NonObjectListElementRaisesNamingMemberAndElement) {
    TWooProduct p;
    ASSERT_TRUE(p.LoadFromJSON(kVariableProductJson));
    try {
        p.LoadFromJSON(R"({"id": 9, "name": "changed", "images": [{"id": 1}, "https://x/y.jpg"]})");
        FAIL() << "no exception";
    } catch (const EWooJSONTypeError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("element 1 of \"images\""), std::string::npos) << msg;
        EXPECT_NE(msg.find("a string"), std::string::npos) << msg;
        EXPECT_NE(msg.find("https://x/y.jpg"), std::string::npos) << msg;
    }
    // The id and name come before the bad element in the text, yet they are not applied, so a load
    // either applies fully or not at all.
    EXPECT_EQ(p.ID, 794) << "a failed load changes nothing";
    EXPECT_EQ(p.Name, "Hoodie \"Classic\" O'Neill – Größe M");
    EXPECT_EQ(p.Images.size(), 2u);

    // A nested array and a null element raise the same error as a string does.
    EXPECT_THROW(p.LoadFromJSON(R"({"meta_data": [[1, 2]]})"), EWooJSONTypeError);
    EXPECT_THROW(p.LoadFromJSON(R"({"categories": [null]})"), EWooJSONTypeError);
}

// ---- Staging text ------------------------------------------------------------------

class TWooProductSql : public ::testing::Test {
protected:
    // gSQL collects statements across calls, so it is emptied before and after each test to keep
    // line counts exact.
    void SetUp() override { sfg_ClearSQL(); }
    void TearDown() override { sfg_ClearSQL(); }
    std::vector<std::string> lines() const { return gSQL.Lines(); }
};

// DeleteSQL writes 15 DELETE statements. Quotes in the stock code are doubled, so HOOD'01 becomes
// 'HOOD''01'. The categories table is matched by AppId and StockCode only, while the products and
// attribute terms tables also match LinkCode.
TEST_F(TWooProductSql, DeletesComeFirstForEveryTable) {
    TWooProduct p;
    p.StockCode = "HOOD'01";
    p.LinkCode = "";
    p.DeleteSQL(3);
    const auto l = lines();
    ASSERT_EQ(l.size(), 15u);
    EXPECT_EQ(l[0], "DELETE FROM WooProducts WHERE [AppId] = 3   AND [StockCode] = 'HOOD''01'   AND [LinkCode] = '' ;");
    EXPECT_EQ(l[2], "DELETE FROM WooProductCategories WHERE [AppId] = 3   AND [StockCode] = 'HOOD''01' ;");
    EXPECT_EQ(l[7],
              "DELETE FROM WooProductAttributeTerms WHERE [AppId] = 3 AND [StockCode] = 'HOOD''01' AND [LinkCode] = '' ;");
    EXPECT_EQ(l[14].rfind("DELETE FROM WooProductReviews WHERE", 0), 0u);
}

TEST_F(TWooProductSql, ProductRowConvertsNumbersAndQuotesEverything) {
    TWooProduct p;
    ASSERT_TRUE(p.LoadFromJSON(R"({"id": 42, "name": "O'Neill", "price": "12.50", "regular_price": "",
                                  "sale_price": "abc", "weight": "1.000", "type": "simple", "featured": true})"));
    p.StockCode = "S1";
    p.InsertSQL(3, nullptr);
    const auto l = lines();
    ASSERT_EQ(l.size(), 16u);
    const std::string& row = l[15];
    EXPECT_EQ(row.rfind("INSERT INTO WooProducts ( [AppId], [StockCode], [LinkCode], [ProductId], [Name],", 0), 0u) << row;
    // Every value, numbers included, is written as a quoted string.
    EXPECT_NE(row.find(" ) VALUES ( '3','S1','','42','O''Neill',"), std::string::npos) << row;
    // Price, regular price, sale price: number, empty -> 0, not a number -> 0.
    EXPECT_NE(row.find(",'12.5','0','0',"), std::string::npos) << row;
    // Weight and the three empty dimensions.
    EXPECT_NE(row.find(",'1','0','0','0',"), std::string::npos) << row;
    // The last 6 characters are the closing of an empty quoted value followed by the statement
    // end.
    EXPECT_EQ(row.substr(row.size() - 6), ",'') ;") << "purchase note is the last value";
}

// One term row is written per option per attribute: 2 for the first attribute plus 3 for the
// second gives 5. The lookup is called for each option in order and then again for the default
// term, with attribute id 0 for the second attribute.
TEST_F(TWooProductSql, AttributesAreStagedForProductsAndVariations) {
    // A variable product's attributes, their options and its default term:
    // the next publish builds the product's attributes from these rows.
    TermTable terms;
    TWooProduct p;
    ASSERT_TRUE(p.LoadFromJSON(kVariableProductJson));
    p.StockCode = "HOOD-001";
    p.InsertSQL(3, terms.lookup());
    int attributes = 0, termRows = 0, defaults = 0;
    for (const auto& l : lines()) {
        attributes += l.rfind("INSERT INTO WooProductAttributes ", 0) == 0;
        termRows += l.rfind("INSERT INTO WooProductAttributeTerms ", 0) == 0;
        defaults += l.rfind("INSERT INTO WooProductDefaultAttributes ", 0) == 0;
    }
    EXPECT_EQ(attributes, 2);
    EXPECT_EQ(termRows, 5);  // Black, Green; S, M, L
    EXPECT_EQ(defaults, 1);
    const std::vector<std::tuple<int, int, std::string>> looked{{3, 6, "Black"}, {3, 6, "Green"}, {3, 0, "S"},
                                                                {3, 0, "M"},     {3, 0, "L"},     {3, 6, "Black"}};
    EXPECT_EQ(terms.calls, looked);
    terms.calls.clear();

    // The variation is staged on a cleared list under its own link code, with a fresh call log.
    sfg_ClearSQL();
    TWooProduct v;
    ASSERT_TRUE(v.LoadFromJSON(kVariationJson));
    v.StockCode = "HOOD-001";
    v.LinkCode = "GRN";
    v.InsertSQL(3, terms.lookup());
    std::vector<std::string> attr;
    for (const auto& l : lines())
        if (l.find("Attribute") != std::string::npos && l.rfind("DELETE", 0) != 0) attr.push_back(l);
    // Six lines: the first attribute row, its two term rows, the second attribute row, the default
    // row and the IsDefault update.
    ASSERT_EQ(attr.size(), 6u);
    EXPECT_EQ(attr[0],
              "INSERT INTO WooProductAttributes ([AppID], [StockCode], [LinkCode], [ProductId], [AttributeId], "
              "[Position], [Visible], [Variation], [Options]) VALUES (3,'HOOD-001','GRN',797,6,0,1,1,'Green,Black') ;");
    // Term rows follow the attribute's option order: Green (102) first, then Black (101), both
    // with IsDefault 0. The attribute row itself writes unquoted numbers.
    EXPECT_NE(attr[1].find("VALUES ( '3','HOOD-001','GRN','797','6','102','0')"), std::string::npos) << attr[1];
    EXPECT_NE(attr[2].find("VALUES ( '3','HOOD-001','GRN','797','6','101','0')"), std::string::npos) << attr[2];
    // An attribute without options writes NULL for Options and gets no term rows.
    EXPECT_EQ(attr[3].substr(attr[3].size() - 12), ",1,0,NULL) ;") << "no options: NULL and no term rows";
    EXPECT_NE(attr[4].find("INSERT INTO WooProductDefaultAttributes"), std::string::npos);
    EXPECT_EQ(attr[5],
              "UPDATE WooProductAttributeTerms SET  [IsDefault] = 1 WHERE [AppId] = 3   AND [StockCode] = 'HOOD-001'"
              "   AND [LinkCode] = 'GRN'   AND [TermId] = 102 ;");
    const std::vector<std::tuple<int, int, std::string>> expected{{3, 6, "Green"}, {3, 6, "Black"}, {3, 6, "Green"}};
    EXPECT_EQ(terms.calls, expected);
}

// Consecutive inserts into the same table collapse to one entry, so the alternating attribute and
// terms entries show that each attribute is followed by its own terms.
TEST_F(TWooProductSql, StatementOrderFollowsTheTables) {
    TWooProduct p;
    ASSERT_TRUE(p.LoadFromJSON(kVariableProductJson));
    p.StockCode = "HOOD-001";
    p.InsertSQL(3, nullptr);
    std::vector<std::string> tables;
    for (const auto& l : lines()) {
        if (l.rfind("INSERT INTO ", 0) != 0) continue;
        // "INSERT INTO " is 12 characters long, so the table name runs from index 12 to the next
        // space.
        std::string t = l.substr(12, l.find(' ', 12) - 12);
        if (tables.empty() || tables.back() != t) tables.push_back(t);
    }
    // A variable product stages its attributes, their terms and its
    // defaults as well (the next publish builds them from these rows).
    const std::vector<std::string> expected{"WooProducts",
                                            "WooRelatedProducts",
                                            "WooCrossSellProducts",
                                            "WooVariationProducts",
                                            "WooProductCategories",
                                            "WooProductTags",
                                            "WooProductImages",
                                            "WooProductAttributes",
                                            "WooProductAttributeTerms",
                                            "WooProductAttributes",
                                            "WooProductAttributeTerms",
                                            "WooProductDefaultAttributes",
                                            "WooProductMetaData"};
    EXPECT_EQ(tables, expected);
}

// ---- Staging on the embedded store database -------------------------------------------

class TWooProductStaging : public test::WooStoreDbTest {};

// InsertSQL starts with the deletes, so staging the same item again replaces its rows instead of
// adding to them.
TEST_F(TWooProductStaging, StagingTwiceLeavesOneSetOfRowsWithTheSecondValues) {
    TermTable terms;
    TWooProduct p;
    ASSERT_TRUE(p.LoadFromJSON(kVariableProductJson));
    p.StockCode = "HOOD-001";
    sfg_ClearSQL();
    p.InsertSQL(3, terms.lookup());
    execList();

    EXPECT_EQ(count("WooProducts"), 1);
    EXPECT_EQ(value("WooProducts", "Name", "[AppId] = 3"), "Hoodie \"Classic\" O'Neill – Größe M");
    EXPECT_EQ(value("WooProducts", "Description", "[AppId] = 3"), "<p>Warm fleece hoodie. Don't tumble-dry.</p>\n");
    EXPECT_DOUBLE_EQ(std::stod(value("WooProducts", "Price", "[AppId] = 3")), 45.0);
    EXPECT_EQ(count("WooRelatedProducts"), 3);
    EXPECT_EQ(count("WooVariationProducts"), 3);
    EXPECT_EQ(count("WooProductCategories"), 2);
    EXPECT_EQ(value("WooProductCategories", "Name", "[CategoryId] = 14"), "Hoodies & Sweaters");
    EXPECT_EQ(count("WooProductImages"), 2);
    EXPECT_EQ(count("WooProductMetaData"), 4);
    EXPECT_EQ(value("WooProductMetaData", "MetaValue", "[MetaID] = 1202"), R"(["S","M","Gr\u00f6\u00dfe"])");

    // The shop's second answer: renamed, one related id and one image fewer.
    std::string second = kVariableProductJson;
    // 28 is the length of the related-ids text being replaced, so the list shrinks from three ids
    // to one.
    second.replace(second.find("\"related_ids\": [31, 22, 369]"), 28, "\"related_ids\": [31]");
    // Swaps a 7-character run of the name for text holding three apostrophes, to check that quote
    // doubling survives the round trip to the database.
    second.replace(second.find("O'Neill"), 7, "O''Neil'");
    TWooProduct p2;
    ASSERT_TRUE(p2.LoadFromJSON(second));
    p2.StockCode = "HOOD-001";
    // Price and Images are changed after the load, which shows that staging writes the in-memory
    // members, not the JSON.
    p2.Price = "49.99";
    p2.Images.pop_back();
    sfg_ClearSQL();
    p2.InsertSQL(3, terms.lookup());
    execList();

    EXPECT_EQ(count("WooProducts"), 1);
    EXPECT_EQ(value("WooProducts", "Name", "[AppId] = 3"), "Hoodie \"Classic\" O''Neil' – Größe M");
    EXPECT_DOUBLE_EQ(std::stod(value("WooProducts", "Price", "[AppId] = 3")), 49.99);
    EXPECT_EQ(count("WooRelatedProducts"), 1);
    EXPECT_EQ(count("WooProductImages"), 1);
    EXPECT_EQ(count("WooProductCategories"), 2);
    EXPECT_EQ(count("WooProductMetaData"), 4);
}

TEST_F(TWooProductStaging, VariationTermsAndDefaultsLandOnTheirRows) {
    TermTable terms;
    TWooProduct v;
    ASSERT_TRUE(v.LoadFromJSON(kVariationJson));
    v.StockCode = "HOOD-001";
    v.LinkCode = "GRN";
    sfg_ClearSQL();
    v.InsertSQL(3, terms.lookup());
    execList();

    EXPECT_EQ(value("WooProductAttributes", "Options", "[AttributeId] = 6"), "Green,Black");
    // The value helper reports a NULL column as "<NULL>".
    EXPECT_EQ(value("WooProductAttributes", "Options", "[AttributeId] = 7"), "<NULL>");
    EXPECT_EQ(count("WooProductAttributeTerms", "[LinkCode] = 'GRN'"), 2);
    // The UPDATE after the default row marks only the default's term (102) as IsDefault 1.
    EXPECT_EQ(value("WooProductAttributeTerms", "IsDefault", "[TermId] = 102"), "1");
    EXPECT_EQ(value("WooProductAttributeTerms", "IsDefault", "[TermId] = 101"), "0");
    EXPECT_EQ(value("WooProductDefaultAttributes", "Option", "[AttributeId] = 6"), "Green");
    EXPECT_EQ(value("WooProducts", "StockQuantity", "[LinkCode] = 'GRN'"), "17");
    EXPECT_DOUBLE_EQ(std::stod(value("WooProducts", "SalePrice", "[LinkCode] = 'GRN'")), 39.9);

    // The categories table has no link code: the categories are the stock
    // code's, staged with its product. A variation's staging (or its
    // deletion) leaves them alone; the product's replaces them, while the
    // variation's other rows stay.
    TWooProduct parent;
    // Staging the parent product, with an empty link code, replaces the stock code's categories
    // with category 9.
    ASSERT_TRUE(parent.LoadFromJSON(R"({"id": 794, "type": "variable", "categories": [{"id": 9, "name": "C"}]})"));
    parent.StockCode = "HOOD-001";
    sfg_ClearSQL();
    parent.InsertSQL(3, terms.lookup());
    execList();
    EXPECT_EQ(value("WooProductCategories", "CategoryId", "[AppId] = 3"), "9");
    // A copy of the variation with an extra category is staged, deleted and staged again. Category
    // 9 survives, so a variation neither writes nor deletes categories.
    TWooProduct withCategory = v;
    withCategory.Categories.push_back({5, "Sale", "sale"});
    sfg_ClearSQL();
    withCategory.InsertSQL(3, terms.lookup());
    withCategory.DeleteSQL(3);
    withCategory.InsertSQL(3, terms.lookup());
    execList();
    EXPECT_EQ(value("WooProductCategories", "CategoryId", "[AppId] = 3"), "9");
    // Two product rows remain: the parent's with an empty link code and the variation's under GRN.
    EXPECT_EQ(count("WooProducts"), 2);
    EXPECT_EQ(count("WooProductAttributeTerms", "[LinkCode] = 'GRN'"), 2);
}

// A is staged under app 3, and B under apps 3 and 4, each with 2 images, giving 6 image rows.
// Deleting B under app 3 leaves A/3 and B/4, two image rows each.
TEST_F(TWooProductStaging, DeleteRemovesOnlyThisItemsRows) {
    TWooProduct a, b;
    ASSERT_TRUE(a.LoadFromJSON(kVariableProductJson));
    b = a;
    a.StockCode = "A";
    b.StockCode = "B";
    sfg_ClearSQL();
    a.InsertSQL(3, nullptr);
    b.InsertSQL(3, nullptr);
    b.InsertSQL(4, nullptr);
    execList();
    EXPECT_EQ(count("WooProductImages"), 6);
    sfg_ClearSQL();
    b.DeleteSQL(3);
    execList();
    EXPECT_EQ(count("WooProducts"), 2);
    EXPECT_EQ(count("WooProductImages", "[StockCode] = 'B'"), 2);
    EXPECT_EQ(count("WooProductImages", "[AppId] = 3"), 2);
}

}  // namespace
}  // namespace tobrix

namespace tobrix {
namespace {

// The service's own form: the service row's application id and the store's
// attribute terms, through sld_GetWooAttributeTermID.
TEST_F(TWooProductStaging, ServiceRowFormUsesTheApplicationAndTheStoresTerms) {
    // The store's terms table also holds a Green term for application 8. That shows the lookup
    // filters by application, so Green resolves to 201, not 999.
    test::runSqliteScript(dbFile,
                          "CREATE TABLE IF NOT EXISTS WooAttributeTerms (AppID INTEGER NOT NULL, AttributeId INTEGER "
                          "NOT NULL DEFAULT 0, TermId INTEGER NOT NULL, Name TEXT NOT NULL DEFAULT '');"
                          "INSERT INTO WooAttributeTerms (AppID, AttributeId, TermId, Name) VALUES "
                          "(7, 6, 201, 'Green'), (7, 6, 202, 'Black'), (8, 6, 999, 'Green');");
    // gAppID is the process-wide application id that the service row supplies. It is passed to
    // InsertSQL and DeleteSQL in place of a literal.
    gAppID = 7;
    TWooProduct v;
    ASSERT_TRUE(v.LoadFromJSON(kVariationJson));
    v.StockCode = "HOOD-001";
    v.LinkCode = "GRN";
    sfg_ClearSQL();
    // sld_GetWooAttributeTermID fits the TWooTermIdLookup signature of application, attribute and
    // name returning an id, so it can stand where TermTable's lambda did.
    v.InsertSQL(gAppID, sld_GetWooAttributeTermID);
    execList();
    EXPECT_EQ(count("WooProducts", "[AppId] = 7"), 1);
    EXPECT_EQ(value("WooProductAttributeTerms", "IsDefault", "[AppID] = 7 AND [TermId] = 201"), "1");
    EXPECT_EQ(value("WooProductAttributeTerms", "IsDefault", "[AppID] = 7 AND [TermId] = 202"), "0");

    sfg_ClearSQL();
    // Deleting the variation under the same application removes every row it staged, term rows
    // included.
    v.DeleteSQL(gAppID);
    execList();
    EXPECT_EQ(count("WooProducts"), 0);
    EXPECT_EQ(count("WooProductAttributeTerms"), 0);
}

}  // namespace
}  // namespace tobrix
