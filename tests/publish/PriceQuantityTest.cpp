// Price and quantity updates one by one ("STKSP..." and "STKBAL" triggers),
// each case checked through the requests the simulated shop received.
#include <gtest/gtest.h>

#include "PublishFixture.h"
#include "db/MachineConfig.h"
#include "publish/SysProductPrices.h"
#include "publish/SysProductQuantities.h"

namespace tobrix {
namespace {

using test::Json;

// Fixture for single price and quantity triggers. Each helper queues a trigger, empties the
// simulator's request log and only then runs the processor, so writes(), calls() and
// requestCount() hold just that update's requests.
class PriceQuantity : public test::PublishTest {
protected:
    // Both processors' globals are reset after every test so that no state from one case leaks
    // into the next; the base teardown runs last.
    void TearDown() override {
        spp_ResetGlobals();
        spq_ResetGlobals();
        PublishTest::TearDown();
    }

    // Runs one price trigger for a stock code and an optional link code. It returns the
    // processor's result and leaves the status and message in trig for the test to check.
    bool priceUpdate(const std::string& stock, const std::string& link = "") {
        trigger("STKSP01", stock, link);
        sim->clearRequests();
        TWooCommerceAPI shop = shopClient();
        return ProcessStockPrices(trig, shop);
    }
    // Quantity triggers are always queued with an empty link code. A parent's balance therefore
    // reaches its children only through the processor itself (see
    // ABalanceReachesEveryChildAsItsVariation).
    bool quantityUpdate(const std::string& stock) {
        trigger("STKBAL", stock, "");
        sim->clearRequests();
        TWooCommerceAPI shop = shopClient();
        return ProcessStockQuantity(trig, shop);
    }
    // A shop product (simple unless told) with this SKU; returns its id.
    long long shopProduct(const std::string& sku, const std::string& type = "simple") {
        // The product starts with regular_price "1" and stock management off. Any other price, or
        // any stock figure, seen afterwards must have come from the update.
        return sim->add("products", Json{{"name", "Shop " + sku}, {"type", type}, {"sku", sku}, {"status", "publish"},
                                         {"regular_price", "1"}, {"manage_stock", false}});
    }
    // Returns the simulator's id, which the tests use to build the expected
    // "products/<parent>/variations/<id>" path.
    long long shopVariation(long long parent, const std::string& sku) {
        return sim->add("variations", Json{{"parent_id", parent}, {"sku", sku}, {"regular_price", "1"}});
    }
    void priceRow(const std::string& stock, const std::string& link, double incl, const std::string& from,
                  const std::string& to) {
        // Writes one row under price code '01' for company 01, branch 001, with Excl and Incl both
        // set to incl. An empty "to" date leaves the row open-ended, as the CUP rows of
        // ThePriceValidTodayIsSentAndNeverZero show.
        store("INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, FromDate, ToDate, Excl, Incl) "
              "VALUES ('01','001'," + quote(stock) + "," + quote(link) + ",'01'," + quote(from) + "," + quote(to) +
              "," + sfg_FloatToStr(incl) + "," + sfg_FloatToStr(incl) + ");");
    }
    // The writes the shop received as "METHOD resource body".
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        // Joins method, resource and raw body with single spaces, so whole requests, including the
        // exact JSON text, can be compared as strings.
        for (auto& r : writes()) out.push_back(r.method + " " + r.resource() + " " + r.body);
        return out;
    }
};

TEST_F(PriceQuantity, PriceGoesToTheProductOrItsVariation) {
    simpleItem("MUG", 115, 3);
    item("TEE", "", "P", "Tee");
    item("TEE", "TEE-RED", "C", "Tee red");
    price("TEE", "TEE-RED", 49.5);
    const long long mug = shopProduct("MUG");
    const long long tee = shopProduct("TEE", "variable");
    const long long red = shopVariation(tee, "tee-red");  // the shop's SKU in another case

    // Status "9" is what every successful trigger in these tests ends with.
    ASSERT_TRUE(priceUpdate("MUG")) << trig.ReturnMsg;
    EXPECT_EQ(trig.Status, "9");
    EXPECT_EQ(sent(), std::vector<std::string>{"PUT products/" + std::to_string(mug) + R"( {"regular_price":"115"})"});
    // The SKU is looked up with a GET by sku before anything is written.
    EXPECT_EQ(calls().front(), "GET products?sku=MUG");
    EXPECT_EQ(trig.ReturnMsg, "Success! The new selling price for the SKU (MUG) is 115.");

    // With a link code the price goes to the variation under its parent's path. The message names
    // the shop's SKU, "tee-red", not the ERP's link code "TEE-RED".
    ASSERT_TRUE(priceUpdate("TEE", "TEE-RED")) << trig.ReturnMsg;
    EXPECT_EQ(sent(), std::vector<std::string>{"PUT products/" + std::to_string(tee) + "/variations/" +
                                               std::to_string(red) + R"( {"regular_price":"49.5"})"});
    EXPECT_EQ(trig.ReturnMsg, "Success! The new selling price for the SKU (tee-red) is 49.5.");
    // Checks that the simulator actually stored the new price, not only that a request was sent.
    EXPECT_EQ(sim->object("variations", red)["regular_price"], "49.5");
}

// Each case sets the currency flag and SYS/162. For AAA the 2024 rate of 15 is used, not the older
// 3: 115 / 15 = 7.666… is sent as "7.67". With the flag "N" the ERP price of 115 goes out
// unconverted. A rate of 0 (ZZZ) counts as no rate, as does an unknown code (QQQ).
TEST_F(PriceQuantity, PriceInTheShopCurrencyOrNone) {
    simpleItem("MUG", 115, 3);
    shopProduct("MUG");
    store("INSERT INTO SysCurrencyMst (CCYCode, CCYName) VALUES ('AAA','Fifteen'), ('ZZZ','Zero');"
          "INSERT INTO SysCurrencyRates (CCYCode, CCYRateDate, CCYRate) VALUES ('AAA','2020/01/01',3),"
          "('AAA','2024/01/01',15), ('ZZZ','2024/01/01',0);");
    struct Case {
        const char* active;
        const char* currency;
        const char* sentPrice;  // nullptr: the trigger fails and nothing is sent
        const char* message;    // part of the trigger's message
    } cases[] = {
        {"Y", "AAA", "7.67", "Success! The new selling price for the SKU (MUG) is 7.67."},
        {"N", "AAA", "115", "is 115."},
        {"Y", "", nullptr, "The shop currency (parameter SYS/162) is not set"},
        {"Y", "ZZZ", nullptr, "has no exchange rate"},
        {"Y", "QQQ", nullptr, "has no exchange rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.active) + " " + c.currency);
        gCCYActive = c.active;
        gCCY = "ZAR";
        setParam("SYS", 162, c.currency);
        // The update must succeed exactly when a converted or plain price is expected to be sent.
        EXPECT_EQ(priceUpdate("MUG"), c.sentPrice != nullptr);
        EXPECT_NE(trig.ReturnMsg.find(c.message), std::string::npos) << trig.ReturnMsg;
        if (c.sentPrice) {
            ASSERT_EQ(writes().size(), 1u);
            EXPECT_EQ(body(writes()[0])["regular_price"], c.sentPrice);
        } else {
            EXPECT_EQ(sim->requestCount(), 0u);
            // Every refusal must begin with this prefix naming the SKU; the specific reason
            // follows it.
            EXPECT_EQ(trig.ReturnMsg.rfind("Error updating selling price for the SKU: MUG. Reason: ", 0), 0u);
        }
    }
}

TEST_F(PriceQuantity, ThePriceValidTodayIsSentAndNeverZero) {
    item("CUP", "", "S", "Cup");
    // Today falls inside two rows, 40 and 45, since 50 has expired and 70 has not started. The one
    // with the later start date, 45, is sent.
    priceRow("CUP", "", 50, "2000/01/01", "2001/12/31");  // expired
    priceRow("CUP", "", 40, "2000/01/01", "");
    priceRow("CUP", "", 45, "2020/01/01", "");            // the latest start wins
    priceRow("CUP", "", 70, "2999/01/01", "");            // not yet
    item("FREE", "", "S", "Free");
    priceRow("FREE", "", 0, "2000/01/01", "");
    item("OLD", "", "S", "Old");
    priceRow("OLD", "", 9, "2000/01/01", "2001/01/01");
    shopProduct("CUP");
    shopProduct("FREE");
    shopProduct("OLD");

    ASSERT_TRUE(priceUpdate("CUP")) << trig.ReturnMsg;
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(body(writes()[0])["regular_price"], "45");

    // A price of 0 would give the product away: refused, nothing sent.
    EXPECT_FALSE(priceUpdate("FREE"));
    // A refused price must not even trigger the SKU look-up.
    EXPECT_EQ(sim->requestCount(), 0u);
    EXPECT_EQ(trig.ReturnMsg,
              "Error updating selling price for the SKU: FREE. Reason: The selling price under price "
              "code \"01\" is 0; a product is never offered free of charge.");
    // OLD has only an expired row, which gives a different reason from a zero price.
    EXPECT_FALSE(priceUpdate("OLD"));
    EXPECT_EQ(sim->requestCount(), 0u);
    EXPECT_EQ(trig.ReturnMsg,
              "Error updating selling price for the SKU: OLD. Reason: No selling price under price code \"01\" is "
              "valid today.");
}

// The trigger is done and says why nothing was sent: a done trigger's
// message is never the one it was queued with (the seeded fault runs found
// price and quantity triggers done with an empty message).
TEST_F(PriceQuantity, ASkuTheShopDoesNotHoldIsNoFailure) {
    simpleItem("MUG", 10, 3);
    // An unknown SKU still returns true with status "9". Only the GET look-up is made, and the
    // message says nothing was sent.
    ASSERT_TRUE(priceUpdate("MUG"));
    EXPECT_EQ(trig.Status, "9");
    EXPECT_EQ(trig.ReturnMsg, "SKU (MUG) is not in the shop; no selling price was sent.");
    EXPECT_EQ(calls(), std::vector<std::string>{"GET products?sku=MUG"});

    ASSERT_TRUE(quantityUpdate("MUG"));
    EXPECT_EQ(trig.Status, "9");
    EXPECT_EQ(trig.ReturnMsg, "SKU (MUG) is not in the shop; no stock quantity was sent.");
    EXPECT_EQ(calls(), std::vector<std::string>{"GET products?sku=MUG"});
}

TEST_F(PriceQuantity, ItemsNotRangedToTheShopFail) {
    simpleItem("MUG", 10, 3);
    store("UPDATE STKMaster SET OnlineRange = 'N' WHERE StockCode = 'MUG';");
    shopProduct("MUG");
    // The two processors word the same condition differently: the price path reports "not found in
    // local inventory", the quantity path "not ranged".
    EXPECT_FALSE(priceUpdate("MUG"));
    EXPECT_EQ(trig.ReturnMsg,
              "Error updating selling price for the SKU: MUG. Reason: SKU not found in local inventory.");
    EXPECT_FALSE(quantityUpdate("MUG"));
    EXPECT_EQ(trig.ReturnMsg, "Unable to update onhand for SKU: MUG. Reason: SKU is not ranged to the online store.");
    // The log was cleared by quantityUpdate, so this checks only the quantity call.
    EXPECT_EQ(sim->requestCount(), 0u);
}

TEST_F(PriceQuantity, ABalanceReachesEveryChildAsItsVariation) {
    item("TEE", "", "P", "Tee");
    item("TEE", "TEE-S", "C", "Tee S");
    item("TEE", "TEE-M", "C", "Tee M");
    // The balance is held on the parent only; each child's variation receives that same figure.
    balance("TEE", 7);
    const long long tee = shopProduct("TEE", "variable");
    const long long s = shopVariation(tee, "TEE-S");
    const long long m = shopVariation(tee, "TEE-M");

    // The figure is sent as the string "7", while the simulator stores it as the number 7 (checked
    // below).
    ASSERT_TRUE(quantityUpdate("TEE")) << trig.ReturnMsg;
    const std::string body = R"({"manage_stock":true,"stock_quantity":"7"})";
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "PUT products/" + std::to_string(tee) + "/variations/" + std::to_string(s) + " " + body,
                          "PUT products/" + std::to_string(tee) + "/variations/" + std::to_string(m) + " " + body}));
    // The parent is never looked up.
    EXPECT_EQ(calls().front(), "GET products?sku=TEE-S");
    // The message left behind belongs to the last child processed, TEE-M.
    EXPECT_EQ(trig.ReturnMsg, "Success! The new onhand for the SKU (TEE-M) is 7.");
    EXPECT_EQ(sim->object("variations", s)["stock_quantity"], 7);
}

// On-hand is sent in whole packs. For example, 25 on hand in packs of 12 gives "2", 0.4 gives "0",
// and -3 stays "-3". A pack size of 0 is refused before any request is made.
TEST_F(PriceQuantity, QuantitiesInPacksWithStockManagementOn) {
    struct Case {
        double onhand;
        long long units;
        const char* quantity;  // nullptr: refused
    } cases[] = {{25, 12, "2"}, {0.4, 1, "0"}, {-3, 1, "-3"}, {7, 0, nullptr}};
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own SKU, so products and stock from earlier cases cannot affect it.
        const std::string sku = "BOX" + std::to_string(++n);
        SCOPED_TRACE(sku);
        simpleItem(sku, 10, c.onhand, c.units);
        shopProduct(sku);
        EXPECT_EQ(quantityUpdate(sku), c.quantity != nullptr) << trig.ReturnMsg;
        if (c.quantity) {
            ASSERT_EQ(writes().size(), 1u);
            EXPECT_EQ(body(writes()[0]), Json::parse(std::string(R"({"manage_stock":true,"stock_quantity":")") +
                                                     c.quantity + "\"}"));
            EXPECT_EQ(trig.ReturnMsg, "Success! The new onhand for the SKU (" + sku + ") is " + c.quantity + ".");
        } else {
            EXPECT_EQ(sim->requestCount(), 0u);
            EXPECT_NE(trig.ReturnMsg.find("pack size"), std::string::npos) << trig.ReturnMsg;
        }
    }
}

TEST_F(PriceQuantity, KitsAreNotSentButTheirStockLookUpCanFail) {
    item("KIT", "", "K", "Kit");
    balance("KIT", 5);
    shopProduct("KIT");
    // A kit succeeds without any request, and its message is left as it was queued.
    ASSERT_TRUE(quantityUpdate("KIT")) << trig.ReturnMsg;
    EXPECT_EQ(sim->requestCount(), 0u);
    EXPECT_EQ(trig.ReturnMsg, "old message");

    // With the balance table gone, the on-hand look-up fails. The kit therefore fails with the SQL
    // error, which shows the look-up runs before the kit is skipped; the shop is still not
    // contacted.
    store("DROP TABLE STKBalance;");
    EXPECT_FALSE(quantityUpdate("KIT"));
    EXPECT_EQ(sim->requestCount(), 0u);
    EXPECT_EQ(trig.ReturnMsg.rfind("[sk_GetOnhandStock] SQL Error getting onhand for stock code: KIT. Reason: ", 0), 0u)
        << trig.ReturnMsg;
}

TEST_F(PriceQuantity, ARefusedChildDoesNotKeepItsSiblingsFromTheShop) {
    item("SET", "", "P", "Set");
    item("SET", "SET-EXT", "C", "Set external");
    item("SET", "SET-OK", "C", "Set ok");
    balance("SET", 4);
    // The shop holds the first child as an external product, which cannot have its stock managed.
    const long long ext = sim->add("products", Json{{"name", "Ext"}, {"type", "external"}, {"sku", "SET-EXT"}});
    const long long ok = shopProduct("SET-OK");

    // The update fails because of SET-EXT, yet both PUTs are made in child order. SET-OK, held as
    // a simple product, still gets 4, and its success goes to the log rather than to the trigger's
    // message.
    EXPECT_FALSE(quantityUpdate("SET"));
    EXPECT_EQ(trig.ReturnMsg,
              "Error updating onhand for the SKU: SET-EXT. Reason: Code: "
              "product_external_invalid_manage_stock, Message: External products cannot be stock "
              "managed.");
    ASSERT_EQ(writes().size(), 2u);
    EXPECT_EQ(writes()[0].resource(), "products/" + std::to_string(ext));
    EXPECT_EQ(writes()[1].resource(), "products/" + std::to_string(ok));
    EXPECT_EQ(sim->object("products", ok)["stock_quantity"], 4);
    EXPECT_TRUE(logHas("Success! The new onhand for the SKU (SET-OK) is 4."));
}

TEST_F(PriceQuantity, ShopFailuresNameTheSku) {
    simpleItem("MUG", 10, 3);
    shopProduct("MUG");
    // A canned HTTP 500 with a JSON error body for requests to products, so the SKU look-up fails.
    sim->addFault(woosim::Fault{woosim::FaultKind::Canned, "products", 1, -1, 0, 500,
                                R"({"code":"internal","message":"Down for maintenance"})",
                                {{"Content-Type", "application/json"}}});
    EXPECT_FALSE(priceUpdate("MUG"));
    // The price path wraps the client's error text in its prefix naming the SKU.
    EXPECT_EQ(trig.ReturnMsg,
              "Error updating selling price for the SKU: MUG. Reason: Code: internal, Message: Down for maintenance");
    // The quantity update reports a failed look-up with the client's words alone.
    EXPECT_FALSE(quantityUpdate("MUG"));
    EXPECT_EQ(trig.ReturnMsg, "Code: internal, Message: Down for maintenance");
}

TEST_F(PriceQuantity, TheBalanceIsTheQuantityTheProductPublisherSends) {
    item("CUP", "", "S", "Cup", 2);
    price("CUP", "", 10);
    // Balances are 10 at branch 01, 5 at branch 02 and 100 at branch 001. Only 01 and 02 have
    // on-hand meta rows, so in packs of 2 they give 5 + 2.5 = 7.5, sent as "7"; the 001 balance is
    // not used.
    balance("CUP", 10, "01");
    balance("CUP", 5, "02");
    balance("CUP", 100, "001");
    store("INSERT INTO SysMetaData (CO, MetaType, Branch, TableName, FieldName, MetaField, LocSlug, LocName) VALUES "
          "('01','STKMST','01','STKBalance','Onhand','stock_jhb','jhb','Johannesburg'),"
          "('01','STKMST','02','STKBalance','Onhand','stock_cpt','cpt','Cape Town');");
    // Publishes the full product first, so the quantity update's stock, meta data and locations
    // can be compared with it.
    ASSERT_TRUE(publish("STKMSA", "CUP")) << trig.ReturnMsg;
    const Json full = body(writes().back());

    ASSERT_TRUE(quantityUpdate("CUP")) << trig.ReturnMsg;
    ASSERT_EQ(writes().size(), 1u);
    const Json update = body(writes()[0]);
    EXPECT_EQ(update["stock_quantity"], full["stock_quantity"]);
    EXPECT_EQ(update["stock_quantity"], "7");
    EXPECT_EQ(update["meta_data"], full["meta_data"]);
    EXPECT_EQ(update["locations"], full["locations"]);
}

// What publishing sends is refused, with the item named, when it lies
// outside a sane range: a negative or absurd price, a stock figure beyond
// PublishStockMax. Raising the bound lets the figure through.
TEST_F(PriceQuantity, FiguresOutsideTheSaneRangeAreRefused) {
    struct Case {
        const char* name;
        bool price;           // a price update, else a quantity update
        double figure;        // the ERP's price or on-hand figure
        double priceMax;      // PublishPriceMax
        long stockMax;        // PublishStockMax
        const char* message;  // part of the trigger's message; nullptr: the figure is sent
    };
    const Case cases[] = {
        {"negative price", true, -100, 1000000, 1000000, "The price of SKU ITEM (-100) is outside what is sent to the shop (0.01 to 1000000"},
        {"absurd price", true, 1e20, 1000000, 1000000, "is outside what is sent to the shop"},
        {"price above the bound", true, 2500000, 1000000, 1000000, "PublishPriceMin and PublishPriceMax"},
        {"price within a raised bound", true, 2500000, 5000000, 1000000, nullptr},
        {"overflowed balance", false, 5e12, 1000000, 1000000, "The stock quantity of SKU ITEM (5000000000000) is outside what is sent to the shop (-1000000 to 1000000, PublishStockMax)"},
        {"negative balance beyond the bound", false, -2000000, 1000000, 1000000, "PublishStockMax"},
        {"balance within a raised bound", false, 2000000, 1000000, 3000000, nullptr},
        {"small negative balance", false, -5, 1000000, 1000000, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sku = "ITEM";
        // The item's rows are removed every round so that simpleItem can insert ITEM again with
        // that round's figure.
        store("DELETE FROM STKMaster WHERE StockCode = 'ITEM'; DELETE FROM STKPrice WHERE StockCode = 'ITEM';"
              "DELETE FROM STKBalance WHERE StockCode = 'ITEM';");
        simpleItem(sku, c.price ? c.figure : 10, c.price ? 3 : c.figure);
        // The SKU stays the same throughout, so the shop product is added only in the first round.
        if (n++ == 0) shopProduct(sku);
        gSettings.publishPriceMax = c.priceMax;
        gSettings.publishStockMax = c.stockMax;
        // The bounds are set as globals before each call, since each case uses its own.
        const bool ok = c.price ? priceUpdate(sku) : quantityUpdate(sku);
        if (c.message) {
            EXPECT_FALSE(ok);
            // A refused figure must leave the trigger unfinished and send nothing at all.
            EXPECT_NE(trig.Status, "9");
            EXPECT_NE(trig.ReturnMsg.find(c.message), std::string::npos) << trig.ReturnMsg;
            EXPECT_TRUE(writes().empty());
        } else {
            EXPECT_TRUE(ok) << trig.ReturnMsg;
            ASSERT_EQ(writes().size(), 1u);
            const Json sentBody = body(writes()[0]);
            if (c.price)
                EXPECT_EQ(sentBody["regular_price"], sfg_FloatToStr(c.figure));
            else
                EXPECT_EQ(sentBody["stock_quantity"], sfg_FloatToStr(c.figure));
        }
    }
}

}  // namespace
}  // namespace tobrix
