#include "app/ShopCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "TestSupport.h"
#include "WooSim.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {
namespace {

const char* kKey = "ck_1234567890abcdef";
const char* kSecret = "cs_fedcba0987654321";

class ShopCheckTest : public test::TobrixTest {
protected:
    void SetUp() override {
        test::TobrixTest::SetUp();
        clearEnv();
    }
    void TearDown() override {
        clearEnv();
        sim.reset();
        woo_ResetConnectionCache();
        test::TobrixTest::TearDown();
    }
    static void clearEnv() {
        unsetenv("TOBRIX_SHOP_URL");
        unsetenv("TOBRIX_SHOP_KEY");
        unsetenv("TOBRIX_SHOP_SECRET");
    }
    void startShop(bool https = false) {
        woosim::Options o;
        o.https = https;
        o.consumerKey = kKey;
        o.consumerSecret = kSecret;
        sim = std::make_unique<woosim::WooSim>(o);
        ASSERT_TRUE(sim->start()) << sim->error();
        for (int i = 0; i < 23; ++i) sim->add("orders", {{"status", "processing"}});
        const long long parent = sim->add("products", {{"name", "Shirt"}, {"type", "variable"}});
        sim->add("variations", {{"parent_id", parent}, {"sku", "SH-L"}});
    }
    // A common database with one service row, and a configuration naming it.
    std::string configWithRow(const std::string& app, const std::string& url, const std::string& secret,
                              const std::string& extra = "") {
        const std::string common = tmp.file("common.db");
        std::filesystem::remove(common);
        test::runSqliteScript(common, test::bundledScript("sqlite/common/10_common.sql"));
        test::runSqliteScript(common, "INSERT INTO vcServices (Suite, SvrName, AppID, AppName, DefCO, DefBranch, StoreURL, "
                                      "OAuthConsumerKey, OAuthConsumerSecret) VALUES ('CORVALE', 'WCSVR', 7, " +
                                          quote(app) + ", '01', '001', " + quote(url) + ", " + quote(kKey) + ", " +
                                          quote(secret) + ");");
        const std::string ini = tmp.file("tobrix.ini");
        test::writeFile(ini, "[Common]\nConnector=SQLite\nDBName=" + common + "\n[Tobrix]\nHttpTimeout=10\n" + extra);
        return ini;
    }
    int run(const ShopCheckOptions& o) {
        out.str("");
        err.str("");
        return runShopCheck(o, out, err);
    }
    void expectNoSecret() {
        EXPECT_EQ(out.str().find(kSecret), std::string::npos);
        EXPECT_EQ(err.str().find(kSecret), std::string::npos);
    }
    std::unique_ptr<woosim::WooSim> sim;
    std::ostringstream out, err;
};

TEST_F(ShopCheckTest, CredentialsFromTheEnvironment) {
    startShop();
    setenv("TOBRIX_SHOP_URL", sim->baseUrl().c_str(), 1);
    setenv("TOBRIX_SHOP_KEY", kKey, 1);
    setenv("TOBRIX_SHOP_SECRET", kSecret, 1);
    ShopCheckOptions o;
    o.sku = "SH-L";
    EXPECT_EQ(run(o), 0) << err.str();
    EXPECT_NE(out.str().find("Orders in status \"processing\": 23 (2 page(s) of 20)"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("SKU \"SH-L\": variation"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Shop check passed."), std::string::npos);
    expectNoSecret();
    const auto reqs = sim->requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].query, "status=processing&per_page=20");
    EXPECT_EQ(reqs[1].param("sku"), "SH-L");

    o.sku = "NOT-THERE";
    EXPECT_EQ(run(o), 0);
    EXPECT_NE(out.str().find("SKU \"NOT-THERE\": not in the shop"), std::string::npos);
}

TEST_F(ShopCheckTest, MissingCredentialsAreNamed) {
    setenv("TOBRIX_SHOP_URL", "http://127.0.0.1:9", 1);
    EXPECT_EQ(run(ShopCheckOptions{}), 2);
    EXPECT_NE(err.str().find("TOBRIX_SHOP_KEY, TOBRIX_SHOP_SECRET"), std::string::npos) << err.str();
}

TEST_F(ShopCheckTest, CredentialsFromTheServiceRow) {
    startShop();
    ShopCheckOptions o;
    o.app = "Web'Shop";
    o.co = "01";
    o.branch = "001";
    o.configPath = configWithRow(o.app, sim->baseUrl(), kSecret);
    EXPECT_EQ(run(o), 0) << err.str();
    EXPECT_NE(out.str().find("consumer key ck_1234..."), std::string::npos) << out.str();
    expectNoSecret();

    o.branch = "002";
    EXPECT_EQ(run(o), 2);
    EXPECT_NE(err.str().find("no service row in vcServices for Web'Shop 01/002"), std::string::npos) << err.str();
}

TEST_F(ShopCheckTest, ShopRefusalFailsWithTheClientsTextAndNoSecret) {
    startShop();
    ShopCheckOptions o;
    o.app = "WEB";
    o.co = "01";
    o.branch = "001";
    o.configPath = configWithRow(o.app, sim->baseUrl(), "cs_wrong_but_long_enough");
    EXPECT_EQ(run(o), 1);
    EXPECT_NE(err.str().find("Code: woocommerce_rest_authentication_error, Message: Consumer secret is invalid."),
              std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("cs_wrong_but_long_enough"), std::string::npos);
    EXPECT_NE(out.str().find("Shop check FAILED."), std::string::npos);
}

TEST_F(ShopCheckTest, HonoursTheCaFileSetting) {
    startShop(true);
    ShopCheckOptions o;
    o.app = "WEB";
    o.co = "01";
    o.branch = "001";
    o.configPath = configWithRow(o.app, sim->baseUrl(), kSecret);
    EXPECT_EQ(run(o), 1);  // the self-signed certificate is not trusted by default
    EXPECT_NE(err.str().find("certificate"), std::string::npos) << err.str();

    o.configPath = configWithRow(o.app, sim->baseUrl(), kSecret, "CAFile=" + sim->caFile() + "\n");
    EXPECT_EQ(run(o), 0) << err.str();
}

}  // namespace
}  // namespace tobrix
