// Prices, stock, order status and loyalty points against the real
// WooCommerce shop of the test peer (TOBRIX_WOO_URL, _KEY, _SECRET, _CAFILE):
// a queue of price and stock triggers with a variation, a SKU the shop does
// not hold and a value the shop refuses, run batched and then one by one, each
// trigger's outcome compared and the shop's figures read back; an order
// status change and a loyalty update read back from the shop.
#include <gtest/gtest.h>

#include "PublishFixture.h"
#include "ShopPeer.h"
#include "publish/PublishUnits.h"

namespace tobrix {
namespace {

using test::Json;

class RealShopPrices : public test::PublishTest {
protected:
    // The shop is looked up before PublishTest::SetUp runs, so a missing peer skips the test
    // before any fixture state is built.
    void SetUp() override {
        std::string why;
        shop = test::realShop(&why);
        // GTEST_SKIP only leaves SetUp; TearDown still runs afterwards, which is why it checks
        // shop first.
        if (!shop) GTEST_SKIP() << test::realShopMissing(why);
        PublishTest::SetUp();
        // A fatal failure in the base SetUp leaves the globals below unset, and the test body is
        // not run.
        if (HasFatalFailure()) return;
        publish_InstallRoutines();
        secss_CO = "01";
        secss_Branch = "001";
        secss_LocalHost = "host";
        secss_LocalDB = "store";
        gPCName = "TESTPC";
        // The trailing slash is always added here, so shop->url is expected without one.
        gStoreURL = shop->url + "/";
        gOAuthConsumerKey = shop->key;
        gOAuthConsumerSecret = shop->secret;
        gSettings.caFile = shop->caFile;
    }
    void TearDown() override {
        // An empty shop means SetUp skipped before the base SetUp ran, so neither the shop
        // clean-up nor the base TearDown runs.
        if (!shop) return;
        // What the test made in the shop, children first.
        for (auto it = made.rbegin(); it != made.rend(); ++it) call("DELETE", *it, {{"force", "true"}});
        gSettings.caFile.clear();
        secss_ResetRoutines();
        PublishTest::TearDown();
    }

    test::ShopAnswer call(const std::string& method, const std::string& resource, const test::ShopQuery& query = {},
                          const std::string& body = "") {
        // Every shop request in this fixture goes through this wrapper to the peer found in SetUp.
        return test::shopCall(*shop, method, resource, query, body);
    }
    // Creates a shop record and remembers it for the clean-up; its id.
    long long make(const std::string& collection, const Json& body) {
        // On any status but 201, nothing is recorded and 0 is returned, so callers assert on the
        // id before using it.
        const test::ShopAnswer a = call("POST", collection, {}, body.dump());
        EXPECT_EQ(a.status, 201) << collection << ": " << a.body.substr(0, 400);
        if (a.status != 201) return 0;
        const long long id = a.json["id"].get<long long>();
        // The path recorded is the collection plus the id: a variation 57 under product 42 becomes
        // "products/42/variations/57", which is also what TearDown deletes.
        made.push_back(collection + "/" + std::to_string(id));
        return id;
    }
    Json get(const std::string& resource) {
        const test::ShopAnswer a = call("GET", resource);
        // A non-200 answer only records a non-fatal failure; the body's JSON is still returned, so
        // the field checks that follow fail too.
        EXPECT_EQ(a.status, 200) << resource << ": " << a.body.substr(0, 400);
        return a.json;
    }
    // RecID|Status|ReturnMsg of every trigger, in order.
    std::vector<std::string> outcomes() {
        std::vector<std::string> out;
        // Ordering by RecID makes the positions match the order in which the triggers were queued.
        const ResultSet rows = gData->Corvale->query("SELECT RecID, Status, ReturnMsg FROM OnlineSvrTrig ORDER BY RecID");
        for (const auto& row : rows.rows)
            out.push_back(row[0].value_or("") + "|" + row[1].value_or("") + "|" + row[2].value_or(""));
        return out;
    }
    void runQueue() {
        // Triggers are processed until secss_LOCAL_Triggers returns false.
        while (secss_LOCAL_Triggers()) {
        }
    }

    // Stays empty when the real shop is not configured.
    std::optional<test::ShopTarget> shop;
    // Resource paths in creation order; a variation always follows its parent.
    std::vector<std::string> made;
};

TEST_F(RealShopPrices, PricesAndStockBatchedAndOneByOneEndAlike) {
    // Unique SKUs keep runs apart in a shared shop; unknown is staged locally but never created in
    // the shop.
    const std::string simple = test::uniqueSku("TBX-PS"), parent = test::uniqueSku("TBX-PV"),
                      child = parent + "-S", external = test::uniqueSku("TBX-PX"),
                      unknown = test::uniqueSku("TBX-PU");
    const long long simpleId = make("products", Json{{"name", "Price test"}, {"type", "simple"}, {"sku", simple},
                                                     {"regular_price", "1.00"}});
    // The Size attribute with option S, marked for variations, is what lets the variation below be
    // created with option S.
    const long long parentId =
        make("products", Json{{"name", "Price test variable"},
                              {"type", "variable"},
                              {"sku", parent},
                              {"attributes", Json::array({Json{{"name", "Size"},
                                                               {"options", Json::array({"S"})},
                                                               {"variation", true},
                                                               {"visible", true}}})}});
    // The variation is created under the parent's path, so there is nothing to build without a
    // parent id.
    ASSERT_GT(parentId, 0);
    const long long childId =
        make("products/" + std::to_string(parentId) + "/variations",
             Json{{"sku", child}, {"regular_price", "1.00"},
                  {"attributes", Json::array({Json{{"name", "Size"}, {"option", "S"}}})}});
    const long long externalId =
        make("products", Json{{"name", "Price test external"}, {"type", "external"}, {"sku", external},
                              {"regular_price", "1.00"}, {"external_url", "https://127.0.0.1/elsewhere"}});
    // make returns 0 on failure, so any failed creation stops the test here.
    ASSERT_TRUE(simpleId && childId && externalId);

    // These local figures are the values the outcomes and the shop are checked against: price
    // 19.99 and onhand 8.
    simpleItem(simple, 19.99, 8);
    item(parent, "", "P", "Variable");
    item(parent, child, "C", "Variable S");
    // The price sits on the child and the balance on the parent; the child's expected onhand of 6
    // comes from this parent balance.
    price(parent, child, 33.5);
    balance(parent, 6);
    simpleItem(external, 10, 5);
    simpleItem(unknown, 5, 1);
    // Both passes queue the same eight triggers in the same order, four price triggers and then
    // four stock triggers, so their outcomes can be compared by position.
    auto fill = [&] {
        queue("STKSP01", simple);
        queue("STKSP01", parent, child);
        queue("STKSP01", unknown);
        queue("STKSP01", external);
        queue("STKBAL", simple);
        queue("STKBAL", parent);
        queue("STKBAL", unknown);
        queue("STKBAL", external);
    };

    gSettings.batchPublishing = true;
    fill();
    runQueue();
    const std::vector<std::string> batched = outcomes();
    // One outcome row for each of the eight queued triggers.
    ASSERT_EQ(batched.size(), 8u);
    // Each trigger's own outcome (the RecID left out).
    auto tail = [](const std::string& row) { return row.substr(row.find('|') + 1); };
    // Status 9 marks success. A SKU the shop does not hold also ends with 9 and a message that
    // nothing was sent, while the shop's refusal below ends with 2.
    EXPECT_EQ(tail(batched[0]), "9|Success! The new selling price for the SKU (" + simple + ") is 19.99.");
    EXPECT_EQ(tail(batched[1]), "9|Success! The new selling price for the SKU (" + child + ") is 33.5.");
    EXPECT_EQ(tail(batched[2]), "9|SKU (" + unknown + ") is not in the shop; no selling price was sent.");
    EXPECT_EQ(tail(batched[3]), "9|Success! The new selling price for the SKU (" + external + ") is 10.");
    EXPECT_EQ(tail(batched[4]), "9|Success! The new onhand for the SKU (" + simple + ") is 8.");
    EXPECT_EQ(tail(batched[5]), "9|Success! The new onhand for the SKU (" + child + ") is 6.");
    EXPECT_EQ(tail(batched[6]), "9|SKU (" + unknown + ") is not in the shop; no stock quantity was sent.");
    // The shop refuses stock management for external products, and its error code and message are
    // carried into ReturnMsg.
    EXPECT_EQ(tail(batched[7]), "2|Error updating onhand for the SKU: " + external +
                                    ". Reason: Code: product_external_invalid_manage_stock, Message: External "
                                    "products cannot be stock managed.");

    // The shop's figures.
    const Json p = get("products/" + std::to_string(simpleId));
    // The shop returns prices as strings written the way they were sent: 33.5 stays "33.5" and 10
    // stays "10".
    EXPECT_EQ(p["regular_price"], "19.99");
    EXPECT_EQ(p["manage_stock"], true);
    EXPECT_EQ(p["stock_quantity"], 8);
    const Json v = get("products/" + std::to_string(parentId) + "/variations/" + std::to_string(childId));
    EXPECT_EQ(v["regular_price"], "33.5");
    EXPECT_EQ(v["manage_stock"], true);
    EXPECT_EQ(v["stock_quantity"], 6);
    const Json x = get("products/" + std::to_string(externalId));
    EXPECT_EQ(x["regular_price"], "10");
    // The refused stock update leaves the external product unmanaged.
    EXPECT_EQ(x["manage_stock"], false);

    // The same queue one by one, from the shop's starting figures.
    call("PUT", "products/" + std::to_string(simpleId), {},
         Json{{"regular_price", "1.00"}, {"manage_stock", false}}.dump());
    call("PUT", "products/" + std::to_string(parentId) + "/variations/" + std::to_string(childId), {},
         Json{{"regular_price", "1.00"}, {"manage_stock", false}}.dump());
    call("PUT", "products/" + std::to_string(externalId), {}, Json{{"regular_price", "1.00"}}.dump());
    // Emptying the trigger table makes outcomes() return only the second pass.
    store("DELETE FROM OnlineSvrTrig;");
    gSettings.batchPublishing = false;
    fill();
    runQueue();
    const std::vector<std::string> single = outcomes();
    ASSERT_EQ(single.size(), batched.size());
    // The index is streamed so that a mismatch names the trigger it belongs to.
    for (size_t i = 0; i < single.size(); ++i) EXPECT_EQ(tail(single[i]), tail(batched[i])) << i;
    EXPECT_EQ(get("products/" + std::to_string(simpleId))["stock_quantity"], 8);
    EXPECT_EQ(get("products/" + std::to_string(parentId) + "/variations/" + std::to_string(childId))["regular_price"],
              "33.5");
    // Batching is set back to the value the first pass used.
    gSettings.batchPublishing = true;
}

TEST_F(RealShopPrices, OrderStatusAndLoyaltyPointsReadBack) {
    customerAndDocumentTables();
    setParam("SYS", 164, "Y");
    // One unique tag makes the e-mail and the username fresh in a shop shared between runs.
    const std::string tag = test::uniqueSku("tbx");
    const long long customerId =
        make("customers", Json{{"email", tag + "@example.com"}, {"first_name", "Loyal"}, {"last_name", "Buyer"},
                               {"username", tag}});
    ASSERT_GT(customerId, 0);
    // The order starts on-hold, so reading back "completed" shows that the status was really
    // changed.
    const long long orderId = make("orders", Json{{"status", "on-hold"}, {"customer_id", customerId}});
    ASSERT_GT(orderId, 0);

    // Member 8801 with card CARD-8801 and 275 points, the figures expected in the customer's meta
    // data below.
    member(8801, "CARD-8801", 275);
    onlineCustomer(std::to_string(customerId), "Loyal Buyer", 8801, "0831112222");
    // Links document C0001 of type POSCSH to the shop order, which the POSCSH trigger queued below
    // refers to.
    salesDocuments("POSCSH", "C0001", "0005", std::to_string(orderId));
    queue("POSCSH", "", "", "WEB001", "C0001");
    // The loyalty trigger names the member and the phone number given to the online customer
    // above.
    queue("POSVIP", "8801", "0831112222");
    runQueue();

    const std::vector<std::string> o = outcomes();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].substr(o[0].find('|') + 1),
              "9|Success! Sales order (" + std::to_string(orderId) + ") status updated to completed.");
    EXPECT_EQ(o[1].substr(o[1].find('|') + 1), "9|Success! Loyalty points for Loyal Buyer updated to 275.");

    EXPECT_EQ(get("orders/" + std::to_string(orderId))["status"], "completed");
    std::map<std::string, std::string> meta;
    const Json customer = get("customers/" + std::to_string(customerId));
    // Only string values are kept; a key that is missing reads as "" through operator[], so the
    // checks fail without throwing.
    for (const auto& m : customer["meta_data"])
        if (m["value"].is_string()) meta[m["key"].get<std::string>()] = m["value"].get<std::string>();
    EXPECT_EQ(meta["loyalty_points"], "275");
    EXPECT_EQ(meta["vip_card_number"], "CARD-8801");
}

}  // namespace
}  // namespace tobrix
