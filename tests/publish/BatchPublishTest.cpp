// Price and stock triggers published together: the same queue of mixed
// triggers run batched and one by one must leave every trigger with the same
// status and message and the shop in the same state, with far fewer
// requests; and the batched path's own edges (chunks of 100, a batch the
// shop refuses whole, a shop that cannot be reached).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "PublishFixture.h"
#include "publish/PublishUnits.h"
#include "publish/SysBatchPublish.h"
#include "publish/SysProductPrices.h"
#include "publish/SysProductQuantities.h"
#include "publish/SysPublishTogether.h"

namespace tobrix {
namespace {

using test::Json;

// Fixture for publishing price, stock and product triggers together. The base SetUp runs first,
// then the routines and the company, branch, host, store and PC globals are set on top of it.
// TearDown resets the price, quantity and routine globals before the base TearDown, so no test
// sees another's state.
class BatchPublish : public test::PublishTest {
protected:
    void SetUp() override {
        PublishTest::SetUp();
        publish_InstallRoutines();
        secss_CO = "01";
        secss_Branch = "001";
        secss_LocalHost = "host";
        secss_LocalDB = "store";
        gPCName = "TESTPC";
    }
    void TearDown() override {
        spp_ResetGlobals();
        spq_ResetGlobals();
        secss_ResetRoutines();
        PublishTest::TearDown();
    }

    // The mixed scenario: ERP rows, the shop's seed (fixed ids) and the queue.
    Json scenario() {
        // Each ERP row feeds an edge that the expected messages check. NOTRANGED is taken out of
        // the range by the UPDATE below, FREE has a price of 0, "A,B" holds a comma, "0" is a SKU
        // that cannot be looked up, UNITS0 has a pack size of 0, and UNKNOWN has no product in the
        // shop.
        simpleItem("P-A", 12.5, 9);
        simpleItem("P-B", 20, 30, 12);
        simpleItem("UNKNOWN", 5, 1);
        item("TEE", "", "P", "Tee");
        for (const char* c : {"TEE-S", "TEE-M", "TEE-L"}) item("TEE", c, "C", c);
        price("TEE", "TEE-S", 30);
        balance("TEE", 6);
        simpleItem("NOTRANGED", 5, 5);
        // Setting OnlineRange to 'N' directly is what makes NOTRANGED's price trigger fail at
        // position 6 and its stock trigger fail at position 21.
        store("UPDATE STKMaster SET OnlineRange = 'N' WHERE StockCode = 'NOTRANGED';");
        simpleItem("FREE", 0, 2);
        simpleItem("A,B", 8, 3);
        simpleItem("P-C", 9.99, 4);
        item("VAR", "", "P", "Var");
        item("VAR", "VAR-BLUE", "C", "Var blue");
        price("VAR", "VAR-BLUE", 15);
        simpleItem("EXT", 10, 5);
        item("SET", "", "P", "Set");
        item("SET", "SET-EXT", "C", "Set ext");
        item("SET", "SET-OK", "C", "Set ok");
        balance("SET", 4);
        simpleItem("UNITS0", 5, 5, 0);
        simpleItem("0", 5, 5);

        // Queue positions 1 to 7. TEE is queued with link code TEE-S and every other SKU with an
        // empty link code. P-A appears twice (positions 1 and 5) to check that a SKU repeated
        // within one pass still ends with a message on each trigger.
        for (const char* sku : {"P-A", "P-B", "UNKNOWN", "TEE", "P-A", "NOTRANGED", "FREE"})
            queue("STKSP01", std::string(sku) == "TEE" ? "TEE" : sku, std::string(sku) == "TEE" ? "TEE-S" : "");
        queue("STKMSX", "P-A");  // ends the first run of price triggers
        // Positions 9 to 13 follow the STKMSX at position 8: A,B is 9, P-C 10, VAR/VAR-BLUE 11,
        // "0" 12 and EXT 13.
        queue("STKSP01", "A,B");
        queue("STKSP01", "P-C");
        queue("STKSP02", "VAR", "VAR-BLUE");
        queue("STKSP01", "0");
        queue("STKSP01", "EXT");
        // Stock triggers at positions 14 to 22: P-A 14, TEE 15, EXT 16, SET 17, P-A 18, UNITS0 19,
        // UNKNOWN 20, NOTRANGED 21, P-B 22. The expected rows in the test refer to these numbers.
        for (const char* sku : {"P-A", "TEE", "EXT", "SET", "P-A", "UNITS0", "UNKNOWN", "NOTRANGED", "P-B"})
            queue("STKBAL", sku);

        // Every shop product starts with regular_price "1" and manage_stock false, so any price or
        // stock a run sends shows up as a change in the shop.
        auto product = [](long long id, const std::string& sku, const std::string& type = "simple") {
            return Json{{"id", id},          {"name", "Shop " + sku}, {"type", type},
                        {"sku", sku},        {"status", "publish"},   {"regular_price", "1"},
                        {"manage_stock", false}};
        };
        auto variation = [](long long id, long long parent, const std::string& sku) {
            return Json{{"id", id}, {"parent_id", parent}, {"sku", sku}, {"regular_price", "1"}};
        };
        Json seed;
        // P-C is held as lower case "p-c", and position 10's message reports the shop's spelling.
        // SET has no product of its own, only its children SET-EXT (external) and SET-OK. EXT
        // (508) is external.
        seed["products"] = Json::array({product(501, "P-A"), product(502, "P-B"), product(503, "TEE", "variable"),
                                        product(504, "FREE"), product(505, "A,B"), product(506, "p-c"),
                                        product(507, "VAR", "variable"), product(508, "EXT", "external"),
                                        product(509, "SET-EXT", "external"), product(510, "SET-OK"),
                                        product(511, "0")});
        // TEE has variations for TEE-S and TEE-M but none for TEE-L. VAR-BLUE hangs under 507.
        seed["variations"] = Json::array(
            {variation(601, 503, "TEE-S"), variation(602, 503, "TEE-M"), variation(603, 507, "VAR-BLUE")});
        return seed;
    }

    // What a run leaves behind. The batched and the one-by-one run must agree on triggers, shop
    // and log, while requests are kept apart because their counts and targets differ between the
    // modes.
    struct Outcome {
        std::string triggers;                 // RecID|Status|ReturnMsg of every row
        std::map<long long, Json> shop;       // id -> price, quantity and stock management
        std::vector<std::string> log;         // the activity log without stamps and run lines
        std::vector<woosim::RecordedRequest> requests;
    };

    // Sets the batching flag, clears the memo log and the recorded requests, then calls
    // secss_LOCAL_Triggers until it returns false. Both modes therefore end after however many
    // ticks each needs.
    Outcome run(bool batched) {
        gSettings.batchPublishing = batched;
        syss_Reset();
        sim->clearRequests();
        while (secss_LOCAL_Triggers()) {
        }
        Outcome o;
        o.triggers = test::flat(
            gData->Corvale->query("SELECT RecID, Status, ReturnMsg FROM OnlineSvrTrig ORDER BY RecID"));
        // Products and variations share one map keyed by id. This works because the seeded ids
        // (501 to 511 and 601 to 603) never overlap.
        for (const char* c : {"products", "variations"})
            for (const Json& p : sim->objects(c))
                o.shop[p["id"].get<long long>()] =
                    Json{{"regular_price", p["regular_price"]}, {"stock_quantity", p["stock_quantity"]},
                         {"manage_stock", p["manage_stock"]}};
        // Strips the bracketed two-digit stamp (nn/nn-hh:mm:ss) and the spaces after it, which
        // differ between the two runs. Lines containing "Publishing LOCAL Triggers" are dropped
        // for the same reason.
        const std::regex stamp(R"(\[\d\d/\d\d-\d\d:\d\d:\d\d\]\s+)");
        for (const std::string& line : syss_MemoLines())
            if (line.find("Publishing LOCAL Triggers") == std::string::npos)
                o.log.push_back(std::regex_replace(line, stamp, ""));
        o.requests = sim->requests();
        return o;
    }

    // A second world like the first: the store database as it is now, a
    // fresh shop from the same seed.
    void secondWorld(const std::string& storeCopy, const Json& seed) {
        // The first run's store database is closed and the copy taken before that run is opened in
        // its place. The second run then starts from the same rows and queue.
        gData->CloseDB_COR();
        // A fatal assertion in this void helper returns only from the helper, not from the test
        // that called it.
        ASSERT_TRUE(gData->ConnectDB_COR("SQLite", "", storeCopy, "", "")) << gErrorMsg;
        // A new simulator replaces the old one, so the second run's requests and shop state start
        // empty before the same seed is loaded. gStoreURL must then point at its new address.
        sim = std::make_unique<woosim::WooSim>();
        ASSERT_TRUE(sim->start()) << sim->error();
        seedShop(seed);
        gStoreURL = sim->baseUrl() + "/";
    }

    // Turns requests into "METHOD resource" strings such as "POST products/batch", so request
    // sequences can be compared as plain lists.
    static std::vector<std::string> targets(const std::vector<woosim::RecordedRequest>& requests) {
        std::vector<std::string> out;
        for (const auto& r : requests) out.push_back(r.method + " " + r.resource());
        return out;
    }
};

TEST_F(BatchPublish, BatchedAndOneByOneEndAlike) {
    const Json seed = scenario();
    seedShop(seed);
    // The copy is taken after the ERP rows, queue and shop are in place but before either run, so
    // both runs start alike.
    const std::string copy = tmp.file("store-copy.db");
    std::filesystem::copy_file(storeDb, copy);

    const Outcome batched = run(true);
    secondWorld(copy, seed);
    const Outcome single = run(false);

    EXPECT_EQ(batched.triggers, single.triggers);
    EXPECT_EQ(batched.shop, single.shop);
    EXPECT_EQ(batched.log, single.log);

    // What the triggers say (the same in both runs), by queue position.
    const std::string t = ";" + single.triggers + ";";
    // RecIDs need not start at 1: queue position n is RecID firstId - 1 + n. If firstId is 40,
    // position 3 is RecID 42.
    const long long firstId = std::stoll(storeValue("SELECT MIN(RecID) FROM OnlineSvrTrig"));
    // Positions 2, 7, 8, 11, 14 and 18 are not checked here; they are covered only by the equality
    // between the two runs.
    for (const char* expected : {
             "1|9|Success! The new selling price for the SKU (P-A) is 12.5.",
             "3|9|SKU (UNKNOWN) is not in the shop; no selling price was sent.",
             "4|9|Success! The new selling price for the SKU (TEE-S) is 30.",
             "5|9|Success! The new selling price for the SKU (P-A) is 12.5.",
             "6|2|Error updating selling price for the SKU: NOTRANGED. Reason: SKU not found in local inventory.",
             "9|9|Success! The new selling price for the SKU (A,B) is 8.",
             "10|9|Success! The new selling price for the SKU (p-c) is 9.99.",
             "12|2|Error updating selling price for the SKU: 0. Reason: The SKU \"0\" cannot be looked up",
             "13|9|Success! The new selling price for the SKU (EXT) is 10.",
             "15|9|Success! The new onhand for the SKU (TEE-M) is 6.",
             "16|2|Error updating onhand for the SKU: EXT. Reason: Code: product_external_invalid_manage_stock, "
             "Message: External products cannot be stock managed.",
             "17|2|Error updating onhand for the SKU: SET-EXT. Reason: Code: product_external_invalid_manage_stock",
             "19|2|The pack size (Units) of SKU UNITS0 is 0",
             "20|9|SKU (UNKNOWN) is not in the shop; no stock quantity was sent.",
             "21|2|Unable to update onhand for SKU: NOTRANGED. Reason: SKU is not ranged to the online store.",
             "22|9|Success! The new onhand for the SKU (P-B) is 2.",
         })
    {
        const std::string e = expected;
        const std::string row = ";" + std::to_string(firstId - 1 + std::stoll(e.substr(0, e.find('|')))) +
                                e.substr(e.find('|'));
        EXPECT_NE(t.find(row), std::string::npos) << row << "\nin " << t;
    }
    EXPECT_EQ(single.shop.at(510)["stock_quantity"], 4);  // the refused sibling's neighbour got its quantity
    // Variation 601 is TEE-S. It takes the TEE balance of 6, which position 15 reports under
    // TEE-M.
    EXPECT_EQ(single.shop.at(601)["stock_quantity"], 6);
    EXPECT_EQ(single.shop.at(502)["stock_quantity"], 2);
    // regular_price is held as a string in the shop and stock_quantity as a number, hence "9.99"
    // against 2 above.
    EXPECT_EQ(single.shop.at(506)["regular_price"], "9.99");

    // Batched: the look-ups joined, the updates through the batch endpoints.
    const std::vector<std::string> b = targets(batched.requests);
    // The batched run must use at most a third of the requests: 10 batched passes against 30 one
    // by one, but 11 fails.
    EXPECT_LE(batched.requests.size() * 3, single.requests.size())
        << batched.requests.size() << " against " << single.requests.size();
    for (const auto& r : batched.requests) {
        if (r.method != "GET") continue;
        EXPECT_EQ(r.resource(), "products");
        // "A,B" holds a comma as part of the SKU and is looked up alone. Any other comma means a
        // joined look-up, which must ask for 100 per page, since the WooCommerce REST API returns
        // 10 by default.
        if (r.param("sku").find(',') != std::string::npos && r.param("sku") != "A,B") {
            EXPECT_EQ(r.param("per_page"), "100");
        }
    }
    auto has = [&](const std::string& target) { return std::find(b.begin(), b.end(), target) != b.end(); };
    EXPECT_TRUE(has("POST products/batch"));
    EXPECT_TRUE(has("POST products/503/variations/batch"));  // TEE-S and TEE-M together
    // The whole pass looks its SKUs up in one request, asking only for what
    // it reads; the SKUs that cannot be joined (a comma, "0") on their own.
    int joined = 0;
    // Every GET, joined or not, asks only for the four fields. Exactly one GET joins SKUs. Its
    // list follows first appearance across the price and then the stock triggers: TEE's stock
    // trigger adds TEE-M and TEE-L, and SET adds SET-EXT and SET-OK. "A,B", "0", NOTRANGED, FREE
    // and UNITS0 are not in it, while UNKNOWN is.
    for (const auto& r : batched.requests) {
        if (r.method != "GET") continue;
        EXPECT_EQ(r.param("_fields"), "id,sku,type,parent_id") << r.target;
        if (r.param("sku") == "A,B" || r.param("sku").find(',') == std::string::npos) continue;
        ++joined;
        EXPECT_EQ(r.param("sku"), "P-A,P-B,UNKNOWN,TEE-S,P-C,VAR-BLUE,EXT,TEE-M,TEE-L,SET-EXT,SET-OK");
    }
    EXPECT_EQ(joined, 1);
    // The price and the stock of a product are one item of one batch: P-A
    // (two price and two stock triggers) and P-B once each, with both.
    int batches = 0;
    for (const auto& r : batched.requests)
        if (r.resource() == "products/batch" && r.body.find("\"id\":502") != std::string::npos) {
            ++batches;
            int items = 0;
            const Json sent = Json::parse(r.body);
            for (const Json& item : sent["update"])
                if (item["id"] == 501 || item["id"] == 502) {
                    ++items;
                    EXPECT_TRUE(item.contains("regular_price") && item.contains("stock_quantity")) << item.dump();
                }
            EXPECT_EQ(items, 2) << r.body;
        }
    EXPECT_EQ(batches, 1);
    // The external product refused the stock and with it the price sent
    // together: each went again on its own, so that the price still arrived.
    EXPECT_EQ(batched.shop.at(508)["regular_price"], "10");
}

// The price and the stock of the same hundred products, waiting together:
// one pass, one look-up and one batch, every trigger with its own message.
TEST_F(BatchPublish, PriceAndStockOfAHundredProductsTakeTwoRequestsInOneTick) {
    Json seed;
    seed["products"] = Json::array();
    // items holds the ERP rows and the price triggers, queued holds the stock triggers. Joining
    // them as items + queued inside one BEGIN/COMMIT gives the 100 price triggers the lower RecIDs
    // and the 100 stock triggers the next ones.
    std::string items = "BEGIN;", queued;
    for (int i = 0; i < 100; ++i) {
        const std::string sku = quote("SKU-" + std::to_string(i));
        items += "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, Units, "
                 "OnlineRange) VALUES ('01','001'," + sku + ",'','S','Item',1,'Y');"
                 "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, FromDate, ToDate, Excl, Incl) "
                 "VALUES ('01','001'," + sku + ",'','01','2000/01/01',''," + std::to_string(10 + i) + "," +
                 std::to_string(10 + i) + ");"
                 "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01','001'," + sku + ",'01'," +
                 std::to_string(i % 7) + ");";
        // The conditional picks the string to append to: STKBAL goes to queued, STKSP01 to items.
        for (const char* type : {"STKSP01", "STKBAL"})
            (std::string(type) == "STKBAL" ? queued : items) +=
                "INSERT INTO OnlineSvrTrig (Status, CO, Branch, AppID, TxTp, StockCode, LinkCode, PriceCode, "
                "ReturnMsg) VALUES ('0','01','001',1,'" + std::string(type) + "'," + sku + ",'','01','queued');";
        // The seeded products carry neither type nor regular_price.
        seed["products"].push_back(
            Json{{"id", 1000 + i}, {"name", "SKU-" + std::to_string(i)}, {"sku", "SKU-" + std::to_string(i)}});
    }
    store(items + queued + "COMMIT;");
    seedShop(seed);
    sim->clearRequests();
    // The first tick must return true and handle all 200 triggers. The second must find nothing.
    ASSERT_TRUE(secss_LOCAL_Triggers());
    EXPECT_FALSE(secss_LOCAL_Triggers()) << "nothing is left for a second tick";

    const auto requests = sim->requests();
    ASSERT_EQ(targets(requests), (std::vector<std::string>{"GET products", "POST products/batch"}));
    const std::string skus = requests[0].param("sku");
    // Commas plus one gives the number of SKUs. This holds only because none of these SKUs
    // contains a comma.
    EXPECT_EQ(std::count(skus.begin(), skus.end(), ',') + 1, 100);
    EXPECT_EQ(requests[0].param("_fields"), "id,sku,type,parent_id");
    const Json sent = Json::parse(requests[1].body);
    ASSERT_EQ(sent["update"].size(), 100u);
    for (const Json& item : sent["update"])
        EXPECT_TRUE(item.contains("regular_price") && item.contains("stock_quantity")) << item.dump();
    const ResultSet rows =
        gData->Corvale->query("SELECT Status, ReturnMsg FROM OnlineSvrTrig ORDER BY RecID");
    // Ordered by RecID, rows 0 to 99 are the price triggers and rows 100 to 199 the stock
    // triggers, in SKU order.
    ASSERT_EQ(rows.rows.size(), 200u);
    for (int i = 0; i < 100; ++i) {
        const std::string sku = "SKU-" + std::to_string(i);
        EXPECT_EQ(*rows.rows[i][0], "9");
        EXPECT_EQ(*rows.rows[i][1], "Success! The new selling price for the SKU (" + sku + ") is " +
                                        std::to_string(10 + i) + ".");
        EXPECT_EQ(*rows.rows[100 + i][0], "9");
        EXPECT_EQ(*rows.rows[100 + i][1], "Success! The new onhand for the SKU (" + sku + ") is " +
                                              std::to_string(i % 7) + ".");
        const Json p = sim->object("products", 1000 + i);
        EXPECT_EQ(p["regular_price"], std::to_string(10 + i));
        EXPECT_EQ(p["stock_quantity"], i % 7);
    }
}

// Product triggers of a shop that gets short updates go together with the
// price and stock triggers when the shop holds their products, and one by
// one when a product must be created; either way each ends as one by one.
TEST_F(BatchPublish, ShortProductUpdatesGoTogetherAndEndAsOneByOne) {
    setParam("SYS", 167, "Y");
    simpleItem("S-1", 12, 5);
    simpleItem("S-2", 7.5, 3);
    item("HOOD", "", "P", "Hoodie");
    item("HOOD", "HOOD-M", "C", "Hoodie M");
    item("HOOD", "HOOD-L", "C", "Hoodie L");
    price("HOOD", "HOOD-M", 450);
    price("HOOD", "HOOD-L", 460);
    balance("HOOD", 24);
    simpleItem("NEW-1", 9, 2);  // not in the shop: created
    simpleItem("FREE", 0, 2);   // no price: skipped
    simpleItem("MIS", 5, 1);    // the shop holds it as a variation
    simpleItem("EXT", 10, 5);   // an external product takes no stock
    auto product = [](long long id, const std::string& sku, const std::string& type = "simple") {
        return Json{{"id", id}, {"name", "Shop " + sku}, {"type", type}, {"sku", sku}, {"regular_price", "1"}};
    };
    auto variation = [](long long id, const std::string& sku) {
        // All three variations hang under 603 (HOOD), including MIS, which the ERP holds as a
        // simple item; position 6 expects that conflict.
        return Json{{"id", id}, {"parent_id", 603}, {"sku", sku}, {"regular_price", "1"}};
    };
    Json seed;
    seed["products"] = Json::array(
        {product(601, "S-1"), product(602, "S-2"), product(603, "HOOD", "variable"), product(604, "EXT", "external")});
    seed["variations"] = Json::array({variation(701, "HOOD-M"), variation(702, "HOOD-L"), variation(703, "MIS")});
    // Queue positions: 1 STKMSU S-1, 2 STKSP01 S-1, 3 STKMSA HOOD, 4 to 7 STKMSU NEW-1, FREE, MIS
    // and EXT, 8 STKSP01 EXT, 9 STKMSX S-2, and 10 to 12 STKBAL S-1, S-2 and HOOD.
    queue("STKMSU", "S-1");
    queue("STKSP01", "S-1");
    queue("STKMSA", "HOOD");
    queue("STKMSU", "NEW-1");
    queue("STKMSU", "FREE");
    queue("STKMSU", "MIS");
    queue("STKMSU", "EXT");
    queue("STKSP01", "EXT");
    queue("STKMSX", "S-2");
    queue("STKBAL", "S-1");
    queue("STKBAL", "S-2");
    queue("STKBAL", "HOOD");
    seedShop(seed);
    const std::string copy = tmp.file("store-copy.db");
    std::filesystem::copy_file(storeDb, copy);
    // The staging table must also end alike in both modes. It is read right after each run, before
    // secondWorld replaces the database.
    const std::string staging = "SELECT StockCode, LinkCode, ProductId, Sku, Type, RegularPrice, ManageStock, "
                                "StockQuantity, ParentId FROM WooProducts ORDER BY StockCode, LinkCode";

    const Outcome batched = run(true);
    const std::string batchedStaging = test::flat(gData->Corvale->query(staging));
    secondWorld(copy, seed);
    const Outcome single = run(false);

    EXPECT_EQ(batched.triggers, single.triggers);
    EXPECT_EQ(batched.shop, single.shop);
    EXPECT_EQ(batched.log, single.log);
    EXPECT_EQ(batchedStaging, test::flat(gData->Corvale->query(staging)));

    const std::string t = ";" + single.triggers + ";";
    const long long firstId = std::stoll(storeValue("SELECT MIN(RecID) FROM OnlineSvrTrig"));
    // Position 4 is checked only up to "(id " because the id the shop gives the new product is not
    // known beforehand.
    for (const char* expected : {
             "1|9|SKU (S-1) successfully created/updated.",
             "2|9|Success! The new selling price for the SKU (S-1) is 12.",
             "3|9|SKU (HOOD) is in the shop; a variable product gets no price or quantity update. SKU (HOOD-M) "
             "successfully created/updated. SKU (HOOD-L) successfully created/updated.",
             "4|9|SKU (NEW-1) created in the shop (id ",
             "5|9|SKU (FREE) skipped: it has no selling price under price code 01 valid today.",
             "6|2|[CreateProduct] SKU MIS is published as a simple product but the shop holds it as a variation",
             "7|2|[CreateProduct] Error updating product SKU: EXT. Reason: Code: product_external_invalid_manage_stock",
             "8|9|Success! The new selling price for the SKU (EXT) is 10.",
             "10|9|Success! The new onhand for the SKU (S-1) is 5.",
             "12|9|Success! The new onhand for the SKU (HOOD-L) is 24.",
         })
    {
        const std::string e = expected;
        const std::string row = ";" + std::to_string(firstId - 1 + std::stoll(e.substr(0, e.find('|')))) +
                                e.substr(e.find('|'));
        EXPECT_NE(t.find(row), std::string::npos) << row << "\nin " << t;
    }
    EXPECT_EQ(single.shop.at(701)["regular_price"], "450");
    EXPECT_EQ(single.shop.at(702)["stock_quantity"], 24);
    EXPECT_EQ(single.shop.at(604)["regular_price"], "10");

    // Together: one look-up for the pass; S-1's product, price and stock
    // triggers one item; HOOD's children with their stock one batch.
    int lookUps = 0;
    // None of these SKUs holds a comma, so any GET whose sku has a comma is a joined look-up.
    for (const auto& r : batched.requests)
        if (r.method == "GET" && r.param("sku").find(',') != std::string::npos) ++lookUps;
    EXPECT_EQ(lookUps, 1);
    const std::vector<std::string> b = targets(batched.requests);
    EXPECT_EQ(std::count(b.begin(), b.end(), "POST products/batch"), 1);
    EXPECT_EQ(std::count(b.begin(), b.end(), "POST products/603/variations/batch"), 1);
    EXPECT_EQ(std::count(b.begin(), b.end(), "POST products"), 1);  // NEW-1, one by one
    // Strictly fewer than half: 9 batched requests against 18 one by one fails.
    EXPECT_LT(batched.requests.size() * 2, single.requests.size())
        << batched.requests.size() << " against " << single.requests.size();
}

TEST_F(BatchPublish, AHundredAndFiftySkusTakeTwoLookUpsAndTwoBatches) {
    Json seed;
    seed["products"] = Json::array();
    // Triggers are built in memory and handed straight to PublishTogether, without the store
    // queue. Their results are read back from run after the call.
    std::vector<TTrigger> run;
    for (int i = 0; i < 150; ++i) {
        const std::string sku = "SKU-" + std::to_string(i);
        simpleItem(sku, 10 + i, 1);
        seed["products"].push_back(Json{{"id", 1000 + i}, {"name", sku}, {"sku", sku}, {"regular_price", "1"}});
        TTrigger t;
        t.RecID = i + 1;
        t.CO = "01";
        t.Branch = "001";
        t.TxTp = "STKSP01";
        t.StockCode = sku;
        run.push_back(t);
    }
    seedShop(seed);
    TWooCommerceAPI shop = shopClient();
    PublishTogether(run, shop);
    std::vector<std::string> got;
    for (const auto& r : sim->requests()) {
        const std::string skus = r.param("sku");
        // For a GET, the item count is the number of SKUs; for a POST, it is the size of the
        // "update" array. 150 SKUs split into chunks of 100 and 50 for both the look-ups and the
        // batches.
        const long items = r.method == "GET" ? std::count(skus.begin(), skus.end(), ',') + 1
                                             : static_cast<long>(Json::parse(r.body)["update"].size());
        got.push_back(r.method + " " + r.resource() + " " + std::to_string(items));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"GET products 100", "GET products 50", "POST products/batch 100",
                                             "POST products/batch 50"}));
    for (int i = 0; i < 150; ++i) {
        // ASSERT stops at the first trigger not done or not Ok, printing its message.
        ASSERT_TRUE(run[i].Done && run[i].Ok) << run[i].ReturnMsg;
        EXPECT_EQ(run[i].Status, "9");
        EXPECT_EQ(sim->object("products", 1000 + i)["regular_price"], std::to_string(10 + i));
    }
    // The log lines each trigger would have written are held for it.
    ASSERT_EQ(run[7].Log.size(), 1u);
    // SKU-7's price is 10 + 7 = 17.
    EXPECT_EQ(run[7].Log[0].message, "Success! The new selling price for the SKU (SKU-7) is 17.");
}

TEST_F(BatchPublish, ABatchTheShopRefusesWholeGoesItemByItem) {
    simpleItem("P-A", 12, 3);
    simpleItem("P-B", 13, 4);
    simpleItem("EXT", 14, 5);
    seedShop(Json{{"products", Json::array({Json{{"id", 21}, {"sku", "P-A"}, {"name", "A"}},
                                            Json{{"id", 22}, {"sku", "P-B"}, {"name", "B"}},
                                            Json{{"id", 23}, {"sku", "EXT"}, {"name", "E"}, {"type", "external"}}})}});
    for (const char* sku : {"P-A", "P-B", "EXT"}) queue("STKBAL", sku);
    // A server error answered with an HTML page on every POST to products/batch.
    woosim::Fault refused;
    refused.kind = woosim::FaultKind::ServerErrorHtml;
    refused.path = "products/batch";
    sim->addFault(refused);
    ASSERT_TRUE(secss_LOCAL_Triggers());
    // The host's error page is taken for a passing fault and the batch is
    // tried again as often as the client retries; then item by item.
    std::vector<std::string> expected{"GET products"};
    // The batch is sent 1 + httpRetries times; with 2 retries that is three POSTs, followed by one
    // PUT per product.
    expected.insert(expected.end(), static_cast<size_t>(1 + gSettings.httpRetries), "POST products/batch");
    expected.insert(expected.end(), {"PUT products/21", "PUT products/22", "PUT products/23"});
    EXPECT_EQ(targets(sim->requests()), expected);
    // P-A and P-B succeed item by item. EXT is external and refuses stock, so its trigger alone
    // ends with status 2.
    EXPECT_EQ(test::flat(gData->Corvale->query("SELECT Status FROM OnlineSvrTrig ORDER BY RecID")), "9;9;2");
    EXPECT_EQ(sim->object("products", 22)["stock_quantity"], 4);
}

TEST_F(BatchPublish, AShopThatCannotBeReachedFailsEachTriggerWithoutRepeats) {
    simpleItem("P-A", 12, 3);
    simpleItem("P-B", 13, 4);
    queue("STKSP01", "P-A");
    queue("STKSP01", "P-B");
    const std::string url = sim->baseUrl();
    // Destroying the simulator frees its address, and gStoreURL still points there, so every
    // request fails to connect.
    sim.reset();  // nothing listens there any more
    gStoreURL = url + "/";
    ASSERT_TRUE(secss_LOCAL_Triggers());
    const ResultSet rows = gData->Corvale->query("SELECT Status, ReturnMsg FROM OnlineSvrTrig ORDER BY RecID");
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(*rows.rows[0][0], "2");
    // rfind(prefix, 0) == 0 is a starts-with test. Only the prefix is fixed because the reason
    // text comes from the connection error.
    EXPECT_EQ(rows.rows[0][1]->rfind("Error updating selling price for the SKU: P-A. Reason: ", 0), 0u)
        << *rows.rows[0][1];
    EXPECT_EQ(rows.rows[1][1]->rfind("Error updating selling price for the SKU: P-B. Reason: ", 0), 0u)
        << *rows.rows[1][1];
}

}  // namespace
}  // namespace tobrix
