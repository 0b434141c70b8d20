// `tobrix demo` shows the whole loop a retailer buys the service for, on the
// embedded ERP and the seeded shop simulator: the shop's waiting orders
// become sales orders, the till receipt of the cash-on-delivery order
// completes it in the shop, the loyalty member's points reach her shop
// account, and products, prices and stock are published. Every queue row of
// the demo ends "9".
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WooSim.h"
#include "app/CommandLine.h"
#include "app/DemoSetup.h"
#include "db/Database.h"
#include "root/ServiceUnits.h"

namespace tobrix {
namespace {

class DemoRoundTrip : public test::TobrixTest {
protected:
    void SetUp() override {
        test::TobrixTest::SetUp();
        test::resetGlobals();
        app_InstallServiceUnits();
        app_SetDemoShopStarter([this](const std::string& key, const std::string& secret) {
            woosim::Options o;
            o.consumerKey = key;
            o.consumerSecret = secret;
            shop = std::make_shared<woosim::WooSim>(o);
            std::string why;
            if (!shop->loadSeedFile(std::string(TOBRIX_SOURCE_DIR) + "/tools/woo-sim/seed-demo.json", &why))
                throw std::runtime_error("seed: " + why);
            if (!shop->start()) throw std::runtime_error(shop->error());
            return DemoShop{shop->baseUrl() + "/", shop};
        });
    }
    void TearDown() override {
        app_SetDemoShopStarter({});
        shop.reset();
        test::resetGlobals();
        test::TobrixTest::TearDown();
    }
    static std::string meta(const woosim::Json& record, const std::string& key) {
        for (const auto& m : record.value("meta_data", woosim::Json::array()))
            if (m.value("key", "") == key) return m["value"].is_string() ? m["value"].get<std::string>() : m["value"].dump();
        return "<none>";
    }
    std::shared_ptr<woosim::WooSim> shop;
};

TEST_F(DemoRoundTrip, OneTickShowsTheWholeLoop) {
    const std::string dir = tmp.path() + "/demo";
    std::ostringstream out, err;
    ASSERT_EQ(cli_Main({"tobrix", "demo", "--dir", dir, "--ticks", "1"}, out, err), 0) << err.str() << out.str();
    const std::string log = out.str();
    ASSERT_TRUE(shop);
    auto store = makeSqliteDatabase(dir + "/store.db");
    store->open();
    auto value = [&](const std::string& sql) { return test::scalar(*store, sql); };

    // Every queue row of the demo is published, those the import wrote included.
    EXPECT_EQ(value("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status <> '9'"), "0")
        << test::flat(store->query("SELECT RecID, Status, TxTp, ReturnMsg FROM OnlineSvrTrig")) << "\n" << log;
    EXPECT_GE(std::stoi(value("SELECT COUNT(*) FROM OnlineSvrTrig")), 8);
    EXPECT_EQ(log.find("not catered for"), std::string::npos) << log;

    // The shop's waiting orders became sales orders 1 and 2 and left the waiting status.
    EXPECT_EQ(value("SELECT Reference FROM ORDHeader WHERE DocNo = '1'"), "203");
    EXPECT_EQ(value("SELECT Reference FROM ORDHeader WHERE DocNo = '2'"), "201");
    EXPECT_EQ(shop->object("orders", 203).value("status", ""), "on-hold");
    // The till receipt of the cash-on-delivery order completes it in the shop.
    EXPECT_EQ(shop->object("orders", 201).value("status", ""), "completed");
    EXPECT_EQ(value("SELECT ReturnMsg FROM OnlineSvrTrig WHERE TxTp = 'POSCSH'"),
              "Success! Sales order (201) status updated to completed.");
    // The loyalty member's points (250 at the till) reach her shop account.
    EXPECT_EQ(meta(shop->object("customers", 11), "loyalty_points"), "250");
    EXPECT_EQ(meta(shop->object("customers", 11), "vip_card_number"), "VIP1000001");
    EXPECT_NE(log.find("Success! Loyalty points for Ann Smith updated to 250."), std::string::npos) << log;
    // Products, prices and stock.
    for (const char* part : {"SKU (MUG-001) created in the shop", "SKU (HOODIE-L) created in the shop",
                             "SKU (CAP-001) created in the shop"})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    // The mug's stock trigger is looked up with the pass's other price and
    // stock triggers, before the mug is made; the new product carries the
    // store's figure of now (42 on hand).
    int mugs = 0;
    for (const auto& p : shop->objects("products")) {
        if (p.value("sku", "") != "MUG-001") continue;
        ++mugs;
        EXPECT_EQ(p.value("stock_quantity", -1), 42) << p.dump();
    }
    EXPECT_EQ(mugs, 1);
    // Both orders have their outcome line; the check of the shop ends the demo.
    EXPECT_NE(log.find("Order \"203\" was successfully created. Local Order Number: \"1\"."), std::string::npos);
    EXPECT_NE(log.find("Order \"201\" was successfully created. Local Order Number: \"2\". Its payment method"),
              std::string::npos);
    EXPECT_NE(log.find("Shop check passed."), std::string::npos) << log;
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace tobrix
