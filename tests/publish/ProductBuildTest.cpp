// The product's parts read from the store database: meta data with location
// quantities, tags, related ids, attributes; and the slug of a name.
#include <gtest/gtest.h>

#include "PublishFixture.h"
#include "publish/SysProductBuild.h"
#include "publish/SysProductImages.h"

namespace tobrix {
namespace {

using test::Json;
using test::PublishTest;

TEST(CreateSlug, Names) {
    struct Case {
        const char* name;
        const char* slug;
    };
    for (const Case& c : {Case{"Red Shirt XL", "red-shirt-xl"}, Case{"A & B", "a-b"}, Case{"A  &  B", "a--b"},
                          Case{" Blue ", "blue"}, Case{"   Blue", "blue"}, Case{"Blue   ", "blue"},
                          Case{"Größe 42", "gre-42"}, Case{"Äö", ""}, Case{"../etc/passwd", "etcpasswd"},
                          Case{"a\r\nb", "ab"}}) {
        EXPECT_EQ(CreateSlug(c.name), c.slug) << "'" << c.name << "'";
    }
}

class ProductBuild : public PublishTest {
protected:
    // Meta fields of company 01 as the ERP configures them.
    void meta(const std::string& branch, const std::string& table, const std::string& field,
              const std::string& key, const std::string& slug = "", const std::string& name = "") {
        store("INSERT INTO SysMetaData (CO, MetaType, Branch, TableName, FieldName, MetaField, LocSlug, LocName) "
              "VALUES ('01','STKMST'," + quote(branch) + "," + quote(table) + "," + quote(field) + "," + quote(key) +
              "," + quote(slug) + "," + quote(name) + ");");
    }
    Json published(const std::string& sku) {
        EXPECT_TRUE(publish("STKMSA", sku)) << trig.ReturnMsg;
        const auto w = writes();
        return w.empty() ? Json() : body(w.back());
    }
};

TEST_F(ProductBuild, OnhandMetaRowsGiveLocationsAndTheQuantity) {
    item("CUP", "", "S", "Cup", 2);
    price("CUP", "", 10);
    balance("CUP", 10, "01");
    balance("CUP", 5, "02");
    balance("CUP", 100, "001");  // the stock branch's own balance is not what is published
    meta("01", "STKBalance", " Onhand ", "stock_jhb", "jhb", "Johannesburg");
    meta("02", "STKBalance", "Onhand", "stock_cpt", "cpt", "Cape Town");
    meta("001", "STKMaster", "Barcode", "ean");  // no location, no quantity
    store("UPDATE STKMaster SET Barcode = '6001234' WHERE StockCode = 'CUP';");
    const Json b = published("CUP");
    EXPECT_EQ(b["locations"], Json::parse(R"([{"name":"Johannesburg","slug":"jhb","quantity":"5"},
                                              {"name":"Cape Town","slug":"cpt","quantity":"2.5"}])"));
    EXPECT_EQ(b["meta_data"], Json::parse(R"([{"key":"stock_jhb","value":"5"},{"key":"stock_cpt","value":"2.5"},
                                              {"key":"ean","value":"6001234"}])"));
    EXPECT_EQ(b["stock_quantity"], "7");
}

TEST_F(ProductBuild, MetaFieldsWithoutOnhandLeaveTheQuantityAlone) {
    simpleItem("CUP", 10, 9);
    meta("001", "STKMaster", "Description1", "title");
    const Json b = published("CUP");
    EXPECT_EQ(b["meta_data"], Json::parse(R"([{"key":"title","value":"Item CUP"}])"));
    EXPECT_EQ(b["locations"], Json::array());
    EXPECT_EQ(b["stock_quantity"], "9");
}

TEST_F(ProductBuild, MetaTablesAndColumnsMustBeTheErps) {
    simpleItem("CUP", 10, 9);
    // Names that are no table or column of the ERP never reach the SQL text.
    meta("001", "STKMaster] WITH (NOLOCK); DELETE FROM STKPrice; --", "Barcode", "bad_table");
    meta("001", "STKMaster", "Barcode] FROM STKMaster; DELETE FROM STKPrice; --", "bad_column");
    meta("001", "stkmaster", "description1", "title");  // any case
    db_SetSQLTraceFile(tmp.file("trace.sql"));
    const Json b = published("CUP");
    EXPECT_EQ(b["meta_data"], Json::parse(R"([{"key":"title","value":"Item CUP"}])"));
    EXPECT_EQ(b["stock_quantity"], "9");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM STKPrice"), "1");
    EXPECT_EQ(test::readFile(tmp.file("trace.sql")).find("DELETE FROM STKPrice"), std::string::npos);
    EXPECT_TRUE(logHas("which the ERP schema does not have"));

    // An on-hand row that cannot be read stops the publish: no quantity is better than a wrong one.
    meta("001", "NoSuchTable", "Onhand", "stock");
    EXPECT_FALSE(publish("STKMSU", "CUP"));
    EXPECT_NE(trig.ReturnMsg.find("for meta field \"stock\" could not be read"), std::string::npos) << trig.ReturnMsg;
}

TEST_F(ProductBuild, HeadOfficeStockComesFromTheRemoteDatabase) {
    item("CUP", "", "S", "Cup", 1);
    price("CUP", "", 10);
    balance("CUP", 50, "01");
    meta("01", "STKBalance", "Onhand", "stock_hq", "hq", "Head office");
    setParam("SYS", 165, "Y");
    // Not reachable: the trigger fails rather than publish 0.
    EXPECT_FALSE(publish("STKMSA", "CUP"));
    EXPECT_NE(trig.ReturnMsg.find("head-office stock of SKU CUP"), std::string::npos) << trig.ReturnMsg;
    EXPECT_TRUE(writes().empty());

    const std::string hq = tmp.file("hq.db");
    schema_CreateDatabase(hq, SchemaKind::Store, false);
    test::runSqliteScript(hq, "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES "
                              "('01','01','CUP','01',12), ('01','01','CUP','02',1000);");
    gData->RemoteDB = makeSqliteDatabase(hq);
    gData->RemoteDB->open();
    const Json b = published("CUP");
    EXPECT_EQ(b["meta_data"], Json::parse(R"([{"key":"stock_hq","value":"12"}])"));
    EXPECT_EQ(b["stock_quantity"], "12");
}

TEST_F(ProductBuild, TagsRelatedIdsAndAttributesOfTheItem) {
    // Child TEE-S with its price and stock, tags and related ids of the stock code and of the child.
    auto child = [&] {
        item("TEE", "TEE-S", "C", "Tee S");
        price("TEE", "TEE-S", 100);
        balance("TEE", 1);
        store("INSERT INTO WooProductTags (AppId, StockCode, LinkCode, ProductId, TagId, Name, Slug) VALUES "
              "(1, 'TEE', '', 0, 31, 'new', 'new'), (1, 'TEE', 'TEE-S', 0, 32, 'sale', 'sale');"
              "INSERT INTO WooRelatedProducts (AppId, StockCode, LinkCode, ProductId, RelatedId) VALUES "
              "(1, 'TEE', '', 0, 77), (1, 'TEE', 'TEE-S', 0, 78), (2, 'TEE', '', 0, 79);");
    };
    item("TEE", "", "P", "Tee");
    child();
    store("INSERT INTO WooUpSellProducts (AppId, StockCode, LinkCode, ProductId, UpSellId) VALUES (1, 'TEE', '', 0, 88);"
          "INSERT INTO WooProductAttributes (AppID, StockCode, LinkCode, ProductId, AttributeId, Position, Visible, "
          "Variation) VALUES (1, 'TEE', '', 0, 5, 2, 0, 1), (1, 'TEE', 'TEE-S', 0, 6, 0, 1, 0);");
    ASSERT_TRUE(publish("STKMSA", "TEE")) << trig.ReturnMsg;
    const Json parent = body(writes().at(0));
    // Without a link code every tag of the stock code; related ids of the empty link code only.
    EXPECT_EQ(parent["tags"].size(), 2u);
    EXPECT_EQ(parent["related_ids"], Json::parse("[77]"));
    EXPECT_EQ(parent["upsell_ids"], Json::parse("[88]"));
    EXPECT_FALSE(parent.contains("cross_sell_ids"));
    // The parent's own attribute only; without term rows it has no "options".
    EXPECT_EQ(parent["attributes"], Json::parse(R"([{"id":5,"position":2,"visible":false,"variation":true}])"));

    // A simple product of the child (SYS/139 "N", a fresh shop): the link code's tags and related ids.
    TearDown();
    SetUp();
    child();
    setParam("SYS", 139, "N");
    ASSERT_TRUE(publish("STKMSA", "TEE", "TEE-S")) << trig.ReturnMsg;
    const Json simple = body(writes().at(0));
    EXPECT_EQ(simple["tags"], Json::parse(R"([{"id":32,"name":"sale","slug":"sale"}])"));
    EXPECT_EQ(simple["related_ids"], Json::parse("[78]"));
}

}  // namespace
}  // namespace tobrix
