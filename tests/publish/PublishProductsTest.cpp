// Publishing stock items to the shop simulator: what is sent (the
// simulator's request log), what the trigger reports, what is staged.
#include <gtest/gtest.h>

#include <algorithm>

#include "PublishFixture.h"
#include "publish/PublishUnits.h"

namespace tobrix {
namespace {

using test::Json;
using test::PublishTest;

class PublishProducts : public PublishTest {
protected:
    // A variable item: parent HOOD with children HOOD-M and HOOD-L, attribute
    // Size (1) with terms M (21) and L (22), category Clothing (16), as the
    // ERP's writers stage them before the first publish.
    void variableItem() {
        // The parent row has an empty link code and type "P"; the children share stock code HOOD
        // and differ by link code with type "C". The one balance row is keyed by stock code only,
        // so each child reads the same 24 on hand, as ParentWithTwoChildrenIntoAnEmptyShop expects
        // for both variations.
        item("HOOD", "", "P", "Hoodie");
        item("HOOD", "HOOD-M", "C", "Hoodie M");
        item("HOOD", "HOOD-L", "C", "Hoodie L");
        // Only the children are priced. The parent then carries no regular_price, and
        // ModesOfParameter139 adds a parent price when the parent goes out as a simple product.
        price("HOOD", "HOOD-M", 450);
        price("HOOD", "HOOD-L", 480);
        balance("HOOD", 24);
        // The staged taxonomy uses the ids the simulator is seeded with below. The parent holds
        // both terms, with 21 (M) as its default, and each child holds the one term that names its
        // option.
        store("INSERT INTO WooCategories (AppID, CategoryId, Name, Slug) VALUES (1, 16, 'Clothing', 'clothing');"
              "INSERT INTO WooAttributes (AppID, AttributeId, Name, Slug) VALUES (1, 1, 'Size', 'size');"
              "INSERT INTO WooAttributeTerms (AppID, AttributeId, TermId, Name, Slug) VALUES "
              "(1, 1, 21, 'M', 'm'), (1, 1, 22, 'L', 'l');"
              "INSERT INTO WooProductCategories (AppId, StockCode, CategoryId, Name, Slug) VALUES "
              "(1, 'HOOD', 16, 'Clothing', 'clothing');"
              "INSERT INTO WooProductAttributes (AppID, StockCode, LinkCode, ProductId, AttributeId, Position, "
              "Visible, Variation) VALUES (1, 'HOOD', '', 0, 1, 0, 1, 1);"
              "INSERT INTO WooProductAttributeTerms (AppID, StockCode, LinkCode, ProductId, AttributeId, TermId, "
              "IsDefault) VALUES (1, 'HOOD', '', 0, 1, 21, 1), (1, 'HOOD', '', 0, 1, 22, 0),"
              "(1, 'HOOD', 'HOOD-M', 0, 1, 21, 0), (1, 'HOOD', 'HOOD-L', 0, 1, 22, 0);");
        // The category, attribute and terms are seeded into the simulator under the same ids as
        // the staged rows, so the ids in the bodies refer to objects the shop holds.
        seedShop(Json{{"categories", {{{"id", 16}, {"name", "Clothing"}}}},
                      {"attributes", {{{"id", 1}, {"name", "Size"}, {"slug", "size"}}}},
                      {"attribute_terms",
                       {{{"id", 21}, {"attribute_id", 1}, {"name", "M"}}, {{"id", 22}, {"attribute_id", 1}, {"name", "L"}}}}});
    }
    // `where` is raw SQL, so callers quote their own values; the query returns a single value from
    // WooProducts.
    std::string staged(const std::string& column, const std::string& where) {
        return storeValue("SELECT " + column + " FROM WooProducts WHERE " + where);
    }
};

// Expects one POST for the parent, then one POST per child under the id the shop gave the parent.
TEST_F(PublishProducts, ParentWithTwoChildrenIntoAnEmptyShop) {
    variableItem();
    ASSERT_TRUE(publish("STKMSA", "HOOD")) << trig.ReturnMsg;
    EXPECT_EQ(trig.Status, "9");

    const auto w = writes();
    // Only writes are counted, because the SKU look-ups are GETs. On failure the full call list is
    // printed.
    ASSERT_EQ(w.size(), 3u) << ::testing::PrintToString(calls());
    EXPECT_EQ(w[0].method + " " + w[0].resource(), "POST products");
    const Json parent = body(w[0]);
    EXPECT_EQ(parent["type"], "variable");
    EXPECT_EQ(parent["sku"], "HOOD");
    EXPECT_EQ(parent["name"], "Hoodie");
    // Price and quantity belong to the variations, not to the variable parent.
    EXPECT_FALSE(parent.contains("regular_price"));
    EXPECT_FALSE(parent.contains("stock_quantity"));
    EXPECT_EQ(parent["categories"], Json::parse(R"([{"id":16,"name":"Clothing","slug":"clothing"}])"));
    EXPECT_EQ(parent["attributes"],
              Json::parse(R"([{"id":1,"position":0,"visible":true,"variation":true,"options":["M","L"]}])"));
    EXPECT_EQ(parent["default_attributes"], Json::parse(R"([{"id":1,"name":"Size","option":"M"}])"));
    EXPECT_FALSE(parent.contains("images")) << "no pictures: the key is left out";

    // The simulator assigns the parent's id, so it is read back from the simulator rather than
    // assumed.
    const long long parentId = shopBySku("HOOD")["id"].get<long long>();
    // Indices 1 and 2 are the two children, in the order they were entered.
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w[i].method + " " + w[i].resource(),
                  "POST products/" + std::to_string(parentId) + "/variations");
        const Json v = body(w[i]);
        EXPECT_EQ(v["purchasable"], true);
        EXPECT_EQ(v["status"], "publish");
        EXPECT_EQ(v["manage_stock"], true);
        // The quantity is sent as a string, and so are the prices.
        EXPECT_EQ(v["stock_quantity"], "24");
        EXPECT_FALSE(v.contains("categories"));
    }
    EXPECT_EQ(body(w[1])["sku"], "HOOD-M");  // children as entered
    EXPECT_EQ(body(w[1])["regular_price"], "450");
    EXPECT_EQ(body(w[1])["attributes"], Json::parse(R"([{"id":1,"name":"Size","option":"M"}])"));
    EXPECT_EQ(body(w[2])["sku"], "HOOD-L");
    EXPECT_EQ(body(w[2])["regular_price"], "480");

    // Staged as the shop answered: parent and variations with their ids.
    EXPECT_EQ(staged("ProductId", "[LinkCode] = ''"), std::to_string(parentId));
    // The staging records the shop's id and type for the parent row, which has an empty link code.
    EXPECT_EQ(staged("Type", "[LinkCode] = ''"), "variable");
    // Each child's staged ProductId is its variation id in the simulator, and its ParentId is the
    // parent's id.
    for (const char* sku : {"HOOD-M", "HOOD-L"}) {
        const Json v = shopBySku(sku);
        EXPECT_EQ(staged("ProductId", std::string("[LinkCode] = '") + sku + "'"), std::to_string(v["id"].get<long long>()));
        EXPECT_EQ(staged("ParentId", std::string("[LinkCode] = '") + sku + "'"), std::to_string(parentId));
    }
    // The variation's "option" staged as its term; the parent's categories survive the variations' staging.
    EXPECT_EQ(storeValue("SELECT TermId FROM WooProductAttributeTerms WHERE LinkCode = 'HOOD-L'"), "22");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM WooProductCategories WHERE StockCode = 'HOOD'"), "1");
    // The parent's two term rows survive the staging of the children's single-term rows.
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM WooProductAttributeTerms WHERE LinkCode = ''"), "2");
}

// A second publish (STKMSU) finds what the first one created, so the parent goes out as a PUT on
// its id instead of a POST.
TEST_F(PublishProducts, RepublishingKeepsWhatTheFirstPublishStaged) {
    variableItem();
    ASSERT_TRUE(publish("STKMSA", "HOOD")) << trig.ReturnMsg;
    // The log is cleared so that writes() shows only the second publish.
    sim->clearRequests();
    ASSERT_TRUE(publish("STKMSU", "HOOD")) << trig.ReturnMsg;
    const auto w = writes();
    ASSERT_EQ(w.size(), 3u);
    const long long parentId = shopBySku("HOOD")["id"].get<long long>();
    EXPECT_EQ(w[0].method + " " + w[0].resource(), "PUT products/" + std::to_string(parentId));
    // The second publish still names the categories and the attribute with its options.
    EXPECT_EQ(body(w[0])["categories"][0]["id"], 16);
    // (in the order the shop staged them: the shop keeps its terms' own order)
    std::vector<std::string> options = body(w[0])["attributes"][0]["options"].get<std::vector<std::string>>();
    std::sort(options.begin(), options.end());
    EXPECT_EQ(options, (std::vector<std::string>{"L", "M"}));
    EXPECT_EQ(body(w[1])["attributes"], Json::parse(R"([{"id":1,"name":"Size","option":"M"}])"));
    // ReturnMsg collects one line per SKU, so this searches it instead of comparing for equality.
    EXPECT_NE(trig.ReturnMsg.find("SKU (HOOD-M) successfully created/updated."), std::string::npos) << trig.ReturnMsg;
}

// The shop already holds the parent (500) and HOOD-M (501) but not HOOD-L, and SYS/167 is "Y" for
// this run.
TEST_F(PublishProducts, ShortUpdatesWithAnExistingParentAndANewChild) {
    variableItem();
    seedShop(Json{{"products", {{{"id", 500}, {"type", "variable"}, {"sku", "HOOD"}, {"name", "Hoodie"}}}},
                  {"variations",
                   {{{"id", 501}, {"parent_id", 500}, {"sku", "HOOD-M"}, {"regular_price", "1"}}}}});
    // The later parameter row wins over the "N" set in SetUp.
    setParam("SYS", 167, "Y");
    ASSERT_TRUE(publish("STKMSU", "HOOD")) << trig.ReturnMsg;
    // The order of calls is checked exactly. The parent is only looked up, not written. Each
    // child's look-up is followed at once by its own write: a PUT for the known child and a POST
    // for the new one.
    EXPECT_EQ(calls(), (std::vector<std::string>{"GET products?sku=HOOD", "GET products?sku=HOOD-M",
                                                 "PUT products/500/variations/501", "GET products?sku=HOOD-L",
                                                 "POST products/500/variations"}));
    const auto w = writes();
    // The existing child gets only price and quantity.
    EXPECT_EQ(body(w[0]), Json::parse(R"({"regular_price":"450","manage_stock":true,"stock_quantity":"24"})"));
    // The new child attaches to the existing parent, with the full body.
    EXPECT_EQ(body(w[1])["sku"], "HOOD-L");
    EXPECT_TRUE(body(w[1]).contains("attributes"));
}

// Each case resets the whole fixture, so that the shop, databases and parameters start fresh. With
// "X" the parent and both children are posted as simple products. With "N" only the children are
// posted. With "N" and a link code only that child is posted.
TEST_F(PublishProducts, ModesOfParameter139) {
    struct Case {
        const char* mode;
        const char* link;
        std::vector<std::string> created;  // SKU:type of each POST
    };
    for (const Case& c : {Case{"X", "", {"HOOD:simple", "HOOD-M:simple", "HOOD-L:simple"}},
                          Case{"N", "", {"HOOD-M:simple", "HOOD-L:simple"}},
                          Case{"N", "HOOD-M", {"HOOD-M:simple"}}}) {
        SCOPED_TRACE(std::string("SYS/139 ") + c.mode + " link " + c.link);
        TearDown();
        SetUp();
        variableItem();
        // Gives the parent a price, because a simple item without a price is skipped (see
        // PriceZero), and mode "X" sends the parent as simple.
        price("HOOD", "", 400);
        setParam("SYS", 139, c.mode);
        ASSERT_TRUE(publish("STKMSA", "HOOD", c.link)) << trig.ReturnMsg;
        std::vector<std::string> created;
        for (const auto& r : writes()) {
            // In these modes every write is a top-level product POST; nothing goes to a variations
            // path.
            EXPECT_EQ(r.method + " " + r.resource(), "POST products");
            created.push_back(body(r)["sku"].get<std::string>() + ":" + body(r)["type"].get<std::string>());
        }
        EXPECT_EQ(created, c.created);
    }
}

// The company currency is ZAR and the shop currency (SYS/162) is USD, so the price is divided by
// the rate. 115/15 = 7.666… is sent as "7.67". 0.25/2 = 0.125 is an exact half and goes to the
// even cent, "0.12". 1.005 is held as a double just below itself, so it rounds to 1.00 and is sent
// as "1". 99.99/1 stays "99.99".
TEST_F(PublishProducts, PricesInTheShopCurrency) {
    struct Case {
        double price, rate;
        const char* sent;
    };
    // Exact halves go to the even cent; 1.005 is held just below itself.
    for (const Case& c : {Case{115, 15, "7.67"}, Case{0.25, 2, "0.12"}, Case{1.005, 1, "1"}, Case{99.99, 1, "99.99"}}) {
        SCOPED_TRACE(c.price);
        TearDown();
        SetUp();
        // SetUp turns conversion off, so each case turns it back on.
        gCCYActive = "Y";
        gCCY = "ZAR";
        setParam("SYS", 162, "USD");
        // Existing USD rows are deleted first, so this case's rate is the only one for USD.
        store("DELETE FROM SysCurrencyRates WHERE CCYCode = 'USD';"
              "INSERT INTO SysCurrencyRates (CCYCode, CCYRateDate, CCYRate) VALUES ('USD', '2025/01/01', " +
              sfg_FloatToStr(c.rate) + ");");
        simpleItem("CUP", c.price, 3);
        ASSERT_TRUE(publish("STKMSA", "CUP")) << trig.ReturnMsg;
        ASSERT_EQ(writes().size(), 1u);
        // Trailing zeros are dropped from the price that is sent.
        EXPECT_EQ(body(writes()[0])["regular_price"], c.sent);
    }
}

// The first case leaves no USD rate at all, and the second stores a rate of 0. Both fail the
// trigger, and the message names the currency.
TEST_F(PublishProducts, MissingOrZeroRateFailsTheTriggerAndSendsNothing) {
    for (const char* rates : {"", "INSERT INTO SysCurrencyRates (CCYCode, CCYRateDate, CCYRate) VALUES ('USD', '2025/01/01', 0);"}) {
        TearDown();
        SetUp();
        gCCYActive = "Y";
        gCCY = "ZAR";
        setParam("SYS", 162, "USD");
        store(std::string("DELETE FROM SysCurrencyRates WHERE CCYCode = 'USD';") + rates);
        simpleItem("CUP", 115, 3);
        EXPECT_FALSE(publish("STKMSA", "CUP"));
        EXPECT_NE(trig.ReturnMsg.find("\"USD\""), std::string::npos) << trig.ReturnMsg;
        EXPECT_NE(trig.ReturnMsg.find("prices cannot be converted"), std::string::npos) << trig.ReturnMsg;
        // Not even the SKU look-up is made: the conversion fails before any request.
        EXPECT_EQ(sim->requestCount(), 0u);
    }
    // The shop selling in the company's own currency needs no rate.
    TearDown();
    SetUp();
    gCCYActive = "Y";
    gCCY = "ZAR";
    setParam("SYS", 162, "ZAR");
    simpleItem("CUP", 115, 3);
    ASSERT_TRUE(publish("STKMSA", "CUP")) << trig.ReturnMsg;
    // The same currency on both sides sends 115 unchanged.
    EXPECT_EQ(body(writes()[0])["regular_price"], "115");
}

// The quantity sent is on hand divided by units, cut toward zero. So 7.9/1 gives "7", 24/12 gives
// "2", 25/12 = 2.08 gives "2", 0.5 gives "0", and -2.5 gives "-2" rather than "-3".
TEST_F(PublishProducts, PublishedQuantities) {
    struct Case {
        double onhand;
        long long units;
        const char* sent;
    };
    for (const Case& c : {Case{7.9, 1, "7"}, Case{24, 12, "2"}, Case{0.5, 1, "0"}, Case{-2.5, 1, "-2"},
                          Case{25, 12, "2"}}) {
        SCOPED_TRACE(std::to_string(c.onhand) + " / " + std::to_string(c.units));
        TearDown();
        SetUp();
        simpleItem("CUP", 10, c.onhand, c.units);
        ASSERT_TRUE(publish("STKMSA", "CUP")) << trig.ReturnMsg;
        // at(0) throws if nothing was written, instead of reading past an empty vector.
        const Json b = body(writes().at(0));
        EXPECT_EQ(b["stock_quantity"], c.sent);
        EXPECT_EQ(b["manage_stock"], true);
    }
}

// An item whose units are 0 fails the trigger before any request is made, with a message that
// names the pack size.
TEST_F(PublishProducts, PackSizeZeroIsRefused) {
    simpleItem("CUP", 10, 24, 0);
    EXPECT_FALSE(publish("STKMSA", "CUP"));
    EXPECT_NE(trig.ReturnMsg.find("pack size"), std::string::npos) << trig.ReturnMsg;
    EXPECT_EQ(sim->requestCount(), 0u);
}

// A skipped item still counts as success, with status "9" and a message that gives the price code.
TEST_F(PublishProducts, PriceZero) {
    // A simple item without a price is skipped, and the trigger says so.
    simpleItem("CUP", 0, 3);
    ASSERT_TRUE(publish("STKMSA", "CUP")) << trig.ReturnMsg;
    EXPECT_EQ(trig.Status, "9");
    EXPECT_EQ(sim->requestCount(), 0u);
    EXPECT_EQ(trig.ReturnMsg, "SKU (CUP) skipped: it has no selling price under price code 01 valid today.");

    // A variation without a price is sent, but private and not purchasable.
    TearDown();
    SetUp();
    variableItem();
    // Only HOOD-M loses its price. Write 0 is the parent, so write 1 is HOOD-M.
    store("UPDATE STKPrice SET Incl = 0 WHERE LinkCode = 'HOOD-M';");
    ASSERT_TRUE(publish("STKMSA", "HOOD")) << trig.ReturnMsg;
    const Json m = body(writes().at(1));
    ASSERT_EQ(m["sku"], "HOOD-M");
    EXPECT_EQ(m["purchasable"], false);
    EXPECT_EQ(m["status"], "private");
}

// Having no price row at all differs from a zero price: it fails the trigger instead of skipping
// the item.
TEST_F(PublishProducts, NoPriceRowFailsTheTrigger) {
    item("CUP", "", "S", "Cup");
    balance("CUP", 3);
    EXPECT_FALSE(publish("STKMSA", "CUP"));
    EXPECT_EQ(trig.ReturnMsg,
              "Failed to retrieve stock price. Reason: The price for item \"CUP\" with price code "
              "\"01\" was not found.");
    EXPECT_EQ(sim->requestCount(), 0u);
}

// The create message gives the new id, and the later update message is different.
TEST_F(PublishProducts, ExistingProductIsUpdatedAndTheTriggerSaysWhatHappened) {
    simpleItem("CUP", 10, 3);
    ASSERT_TRUE(publish("STKMSA", "CUP")) << trig.ReturnMsg;
    const long long id = shopBySku("CUP")["id"].get<long long>();
    EXPECT_EQ(trig.ReturnMsg, "SKU (CUP) created in the shop (id " + std::to_string(id) + ").");
    // There is no WHERE clause, which is fine here because CUP's is the only price row.
    store("UPDATE STKPrice SET Incl = 12.5;");
    sim->clearRequests();
    ASSERT_TRUE(publish("STKMSU", "CUP")) << trig.ReturnMsg;
    // The update is a look-up followed by a PUT on the found id; there is no POST.
    EXPECT_EQ(calls(), (std::vector<std::string>{"GET products?sku=CUP", "PUT products/" + std::to_string(id)}));
    EXPECT_EQ(shopBySku("CUP")["regular_price"], "12.5");
    EXPECT_EQ(trig.ReturnMsg, "SKU (CUP) successfully created/updated.");
    // The staged price follows the value sent in the update, read back as the store's text for the
    // column.
    EXPECT_EQ(staged("RegularPrice", "[Sku] = 'CUP'"), "12.500000");
}

// The simulator answers a look-up of "A,B" with A and B. Neither equals the SKU, so a new product
// is posted and product 300 is left unpriced.
TEST_F(PublishProducts, LooseSkuMatchesAreNotTheProduct) {
    // The shop answers a look-up of "A,B" with A and B; neither is the item.
    seedShop(Json{{"products", {{{"id", 300}, {"sku", "A"}, {"name", "A"}}, {{"id", 301}, {"sku", "B"}, {"name", "B"}}}}});
    simpleItem("A,B", 10, 1);
    ASSERT_TRUE(publish("STKMSA", "A,B")) << trig.ReturnMsg;
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(writes()[0].method + " " + writes()[0].resource(), "POST products");
    EXPECT_EQ(sim->object("products", 300)["regular_price"], "");
    // The match ignores case, as the shop's own look-up does.
    simpleItem("b", 11, 1);
    woosim::Fault f;
    f.kind = woosim::FaultKind::Canned;
    f.path = "products";
    // Only one request gets the canned reply; later requests are served normally.
    f.times = 1;
    f.body = R"([{"id":300,"sku":"A","type":"simple"},{"id":301,"sku":"B","type":"simple"}])";
    f.headers = {{"Content-Type", "application/json"}};
    sim->addFault(f);
    sim->clearRequests();
    ASSERT_TRUE(publish("STKMSA", "b")) << trig.ReturnMsg;
    EXPECT_EQ(writes().at(0).method + " " + writes()[0].resource(), "PUT products/301");
}

// The shop holds CUP as a variation of product 400, while the stock row makes it a simple item.
// The mismatch fails the trigger with no writes.
TEST_F(PublishProducts, RowTypeAndShopTypeMustAgree) {
    seedShop(Json{{"products", {{{"id", 400}, {"type", "variable"}, {"sku", "OTHER"}}}},
                  {"variations", {{{"id", 401}, {"parent_id", 400}, {"sku", "CUP"}}}}});
    simpleItem("CUP", 10, 1);
    EXPECT_FALSE(publish("STKMSA", "CUP"));
    EXPECT_EQ(trig.ReturnMsg,
              "[CreateProduct] SKU CUP is published as a simple product but the shop holds it as a variation "
              "product; nothing was sent.");
    EXPECT_TRUE(writes().empty());
}

TEST_F(PublishProducts, ANewVariationWithoutItsParentInTheShopFails) {
    variableItem();
    setParam("SYS", 167, "Y");
    // Only the parent stock row is removed; the children and all staged taxonomy stay.
    store("DELETE FROM STKMaster WHERE StockType = 'P';");
    // The shop is empty and the parent cannot be published, so the children have no parent id to
    // attach to.
    EXPECT_FALSE(publish("STKMSA", "HOOD"));
    EXPECT_NE(trig.ReturnMsg.find("the variable product of stock code HOOD is not in the shop"), std::string::npos)
        << trig.ReturnMsg;
    EXPECT_TRUE(writes().empty()) << "nothing is sent to products/0/variations";
}

// Every products request gets a 500 with the shop's error body. The SKU look-up fails, the shop's
// code and message are copied into ReturnMsg, and nothing is staged.
TEST_F(PublishProducts, ShopFailuresEndTheTriggerWithTheShopsWords) {
    simpleItem("CUP", 10, 1);
    woosim::Fault f;
    f.kind = woosim::FaultKind::Canned;
    f.path = "products";
    f.status = 500;
    f.body = R"({"code":"boom","message":"Database down"})";
    f.headers = {{"Content-Type", "application/json"}};
    sim->addFault(f);
    EXPECT_FALSE(publish("STKMSA", "CUP"));
    EXPECT_EQ(trig.ReturnMsg,
              "[CreateProduct] Error retrieving product SKU: CUP. Reason: Code: boom, Message: Database down");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM WooProducts"), "0");
}

// STKMST succeeds without doing anything in the shop. Then an STKMSA for an unknown link code
// fails, and the message names that link code.
TEST_F(PublishProducts, TriggerTypesWithoutWorkAndMissingItems) {
    simpleItem("CUP", 10, 1);
    ASSERT_TRUE(publish("STKMST", "CUP")) << trig.ReturnMsg;
    EXPECT_EQ(trig.Status, "9");
    EXPECT_EQ(trig.ReturnMsg, "Transaction type STKMST needs no change in the shop.");
    EXPECT_EQ(sim->requestCount(), 0u);

    EXPECT_FALSE(publish("STKMSA", "NOPE", "NOPE-1"));
    EXPECT_EQ(trig.ReturnMsg,
              "[GetSourceData] Failed to retrieve stock information. Reason: The item \"NOPE-1\" was not found.");
}

// Deleting one child looks it up by SKU and deletes it as a variation of its parent. Its sibling,
// the parent and the parent's staged categories remain.
TEST_F(PublishProducts, DeleteOfOneChildLeavesTheParentAndItsSiblings) {
    variableItem();
    ASSERT_TRUE(publish("STKMSA", "HOOD")) << trig.ReturnMsg;
    const long long parentId = shopBySku("HOOD")["id"].get<long long>();
    const long long mId = shopBySku("HOOD-M")["id"].get<long long>();
    sim->clearRequests();
    ASSERT_TRUE(publish("STKMSD", "HOOD", "HOOD-M")) << trig.ReturnMsg;
    EXPECT_EQ(calls(), (std::vector<std::string>{"GET products?sku=HOOD-M", "DELETE products/" +
                                                     std::to_string(parentId) + "/variations/" + std::to_string(mId)}));
    EXPECT_TRUE(shopBySku("HOOD-M").is_null());
    EXPECT_FALSE(shopBySku("HOOD-L").is_null());
    EXPECT_FALSE(shopBySku("HOOD").is_null());
    EXPECT_EQ(trig.ReturnMsg, "SKU (HOOD-M) deleted from the shop.");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM WooProducts WHERE LinkCode = 'HOOD-M'"), "0");
    // The two staged rows left are the parent and HOOD-L.
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM WooProducts"), "2");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM WooProductCategories WHERE StockCode = 'HOOD'"), "1");

    // The whole item: children first, then the parent.
    sim->clearRequests();
    // Deleting the whole item: HOOD-M is already gone, so only HOOD-L and then the parent are
    // deleted, and the message reports HOOD-M as absent.
    ASSERT_TRUE(publish("STKMSD", "HOOD")) << trig.ReturnMsg;
    const auto w = writes();
    ASSERT_EQ(w.size(), 2u) << ::testing::PrintToString(calls());
    EXPECT_NE(w[0].resource().find("/variations/"), std::string::npos);
    EXPECT_EQ(w[1].resource(), "products/" + std::to_string(parentId));
    // The parent delete is sent with force=true.
    EXPECT_EQ(w[1].param("force"), "true");
    EXPECT_NE(trig.ReturnMsg.find("SKU (HOOD-M) is not in the shop; nothing to delete."), std::string::npos)
        << trig.ReturnMsg;
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM WooProducts"), "0");
}

// Deleting a SKU the shop does not hold makes only the look-up request and still succeeds.
TEST_F(PublishProducts, DeleteOfASkuTheShopDoesNotHold) {
    simpleItem("CUP", 10, 1);
    ASSERT_TRUE(publish("STKMSD", "CUP")) << trig.ReturnMsg;
    EXPECT_EQ(calls(), (std::vector<std::string>{"GET products?sku=CUP"}));
    EXPECT_EQ(trig.ReturnMsg, "SKU (CUP) is not in the shop; nothing to delete.");
    EXPECT_EQ(trig.Status, "9");
}

TEST_F(PublishProducts, StagingFailureFailsTheTrigger) {
    simpleItem("CUP", 10, 1);
    // Dropping one staging table makes the staging step fail after the shop has answered.
    store("DROP TABLE WooProductMetaData;");
    EXPECT_FALSE(publish("STKMSA", "CUP"));
    // rfind with position 0 tests that ReturnMsg starts with this prefix, since the database's own
    // reason follows it.
    EXPECT_EQ(trig.ReturnMsg.rfind("[CreateProduct] Error updating local values for SKU: CUP. Reason: ", 0), 0u)
        << trig.ReturnMsg;
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM WooProducts"), "0") << "the staging batch is all or nothing";
}

// Dropping WooCategories makes the category builder's read fail. The publish still succeeds, the
// body leaves out the categories key, and the memo log records the error.
TEST_F(PublishProducts, ABuildersReadErrorLeavesItsKeyOut) {
    simpleItem("CUP", 10, 1);
    store("INSERT INTO WooProductCategories (AppId, StockCode, CategoryId, Name, Slug) VALUES (1, 'CUP', 5, 'C', 'c');"
          "DROP TABLE WooCategories;");
    ASSERT_TRUE(publish("STKMSA", "CUP")) << trig.ReturnMsg;
    EXPECT_FALSE(body(writes().at(0)).contains("categories"));
    EXPECT_TRUE(logHas("SQL Error Reading Table [WooProductCategories]"));
}

// After the routines are installed, the dispatcher processes both waiting OnlineSvrTrig rows and
// writes each status and message back. It returns true even though the NOPE row fails and is left
// at status "2".
TEST_F(PublishProducts, TheDispatcherRunsTheRoutine) {
    publish_InstallRoutines();
    simpleItem("CUP", 10, 1);
    store("INSERT INTO OnlineSvrTrig (Status, CO, Branch, AppID, TxTp, StockCode, LinkCode, ReturnMsg) VALUES "
          "('0','01','001',1,'STKMSA','CUP','','old'), ('0','01','001',1,'STKMSA','NOPE','','old');");
    EXPECT_TRUE(secss_LOCAL_Triggers());
    EXPECT_EQ(storeValue("SELECT Status || '|' || ReturnMsg FROM OnlineSvrTrig WHERE StockCode = 'CUP'"),
              "9|SKU (CUP) created in the shop (id " + std::to_string(shopBySku("CUP")["id"].get<long long>()) +
                  ").");
    EXPECT_EQ(storeValue("SELECT Status FROM OnlineSvrTrig WHERE StockCode = 'NOPE'"), "2");
}

}  // namespace
}  // namespace tobrix
