/*
 * Tests runShopCheck, which takes a shop's address and credentials from the TOBRIX_SHOP_*
 * environment variables or from a vcServices row chosen by configuration, application, company and
 * branch, and writes a report to one stream and errors to another. Most tests run it against a
 * WooSim simulator; one runs against a real shop and is skipped when none is configured. It
 * returns 0 when the check passes, 1 when the shop refuses something and 2 when credentials or the
 * row are missing. The fixture clears the variables around each test and drops the simulator and
 * cached connections afterwards.
 */
#include "app/ShopCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "ShopPeer.h"
#include "TestSupport.h"
#include "WooSim.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {
namespace {

// kKey and kSecret are the pair the simulator accepts; expectNoSecret searches both streams for
// kSecret.
const char* kKey = "ck_1234567890abcdef";
const char* kSecret = "cs_fedcba0987654321";

class ShopCheckTest : public test::TobrixTest {
protected:
    void SetUp() override {
        test::TobrixTest::SetUp();
        // Clearing before and after keeps variables from the shell or an earlier test out of the
        // checks that read configuration.
        clearEnv();
    }
    void TearDown() override {
        clearEnv();
        sim.reset();
        // The connection cache is reset after the simulator is gone, so no cached connection to it
        // is reused by the next test.
        woo_ResetConnectionCache();
        test::TobrixTest::TearDown();
    }
    static void clearEnv() {
        unsetenv("TOBRIX_SHOP_URL");
        unsetenv("TOBRIX_SHOP_KEY");
        unsetenv("TOBRIX_SHOP_SECRET");
    }
    // Starts a simulator that accepts kKey and kSecret, over HTTPS when asked, seeded with 23
    // processing orders and a variable product whose one variation has SKU "SH-L".
    void startShop(bool https = false) {
        woosim::Options o;
        o.https = https;
        o.consumerKey = kKey;
        o.consumerSecret = kSecret;
        sim = std::make_unique<woosim::WooSim>(o);
        ASSERT_TRUE(sim->start()) << sim->error();
        // 23 orders at 20 per page gives X-WP-TotalPages 2, which the report shows.
        for (int i = 0; i < 23; ++i) sim->add("orders", {{"status", "processing"}});
        const long long parent = sim->add("products", {{"name", "Shirt"}, {"type", "variable"}});
        sim->add("variations", {{"parent_id", parent}, {"sku", "SH-L"}});
    }
    // A common database with one service row, and a configuration naming it.
    std::string configWithRow(const std::string& app, const std::string& url, const std::string& secret,
                              const std::string& extra = "") {
        const std::string common = tmp.file("common.db");
        // Removing the file first lets a second call in the same test start from a database with
        // only the new row.
        std::filesystem::remove(common);
        test::runSqliteScript(common, test::bundledScript("sqlite/common/10_common.sql"));
        // Each value goes through quote, so an application name holding an apostrophe is stored as
        // written.
        test::runSqliteScript(common, "INSERT INTO vcServices (Suite, SvrName, AppID, AppName, DefCO, DefBranch, StoreURL, "
                                      "OAuthConsumerKey, OAuthConsumerSecret) VALUES ('CORVALE', 'WCSVR', 7, " +
                                          quote(app) + ", '01', '001', " + quote(url) + ", " + quote(kKey) + ", " +
                                          quote(secret) + ");");
        const std::string ini = tmp.file("tobrix.ini");
        // extra is appended inside the [Tobrix] section, after HttpTimeout.
        test::writeFile(ini, "[Common]\nConnector=SQLite\nDBName=" + common + "\n[Tobrix]\nHttpTimeout=10\n" + extra);
        return ini;
    }
    // Both streams are emptied so each check sees only this run's output.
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

// Plain-HTTP simulator with credentials from the environment: the check warns about HTTP, reports
// the paging headers, finds the variation, confirms write access and passes.
TEST_F(ShopCheckTest, CredentialsFromTheEnvironment) {
    startShop();
    setenv("TOBRIX_SHOP_URL", sim->baseUrl().c_str(), 1);
    setenv("TOBRIX_SHOP_KEY", kKey, 1);
    setenv("TOBRIX_SHOP_SECRET", kSecret, 1);
    ShopCheckOptions o;
    o.sku = "SH-L";
    EXPECT_EQ(run(o), 0) << err.str();
    EXPECT_NE(out.str().find("WARNING: The shop address \"" + sim->baseUrl() + "\" is plain HTTP"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("Orders in status \"processing\": X-WP-Total 23, X-WP-TotalPages 2 (pages of 20)"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("SKU \"SH-L\": variation"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Key may write: yes"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Shop check passed."), std::string::npos);
    expectNoSecret();
    const auto reqs = sim->requests();
    // Exactly three requests: one page of processing orders, the SKU lookup and the write probe.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].plainQuery(), "status=processing&per_page=20");
    EXPECT_EQ(reqs[1].param("sku"), "SH-L");
    // The write probe posts an empty "{}" batch, so the product count checked next stays at 1.
    EXPECT_EQ(reqs[2].method + " " + reqs[2].resource() + " " + reqs[2].body, "POST products/batch {}");
    EXPECT_TRUE(sim->objects("products").size() == 1) << "the write check changes nothing";

    // An SKU the shop lacks is reported but does not fail the check.
    o.sku = "NOT-THERE";
    EXPECT_EQ(run(o), 0);
    EXPECT_NE(out.str().find("SKU \"NOT-THERE\": not in the shop"), std::string::npos);
}

// Each case makes the shop refuse one thing: a read-only key cannot write, "lost" is not an order
// status, and the SKUs "0" and "" cannot be looked up. Each returns 1, writes the listed lines to
// the error stream and reports FAILED.
TEST_F(ShopCheckTest, WhatTheShopRefusesFailsTheCheck) {
    startShop();
    // A second credential limited to reading.
    sim->addCredential("ck_reader", "cs_reader_0000000000", "read");
    struct Case {
        std::string key, status, sku;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases{
        {"ck_reader", "processing", "SH-L",
         {"Key may write: NO: Code: woocommerce_rest_authentication_error, Message: The API key provided does not have "
          "write permissions."}},
        {kKey, "lost", "SH-L",
         {"Orders in status \"lost\": Code: rest_invalid_param, Message: Invalid parameter(s): status",
          "The shop does not know the order status \"lost\"."}},
        {kKey, "processing", "0", {"SKU \"0\": The SKU \"0\" cannot be looked up"}},
        {kKey, "processing", "", {"SKU \"\": The SKU \"\" cannot be looked up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + c.status + " " + c.sku);
        setenv("TOBRIX_SHOP_URL", sim->baseUrl().c_str(), 1);
        setenv("TOBRIX_SHOP_KEY", c.key.c_str(), 1);
        // The secret is chosen to match the case's key.
        setenv("TOBRIX_SHOP_SECRET", c.key == kKey ? kSecret : "cs_reader_0000000000", 1);
        ShopCheckOptions o;
        o.status = c.status;
        o.sku = c.sku;
        EXPECT_EQ(run(o), 1);
        for (const std::string& e : c.errors) EXPECT_NE(err.str().find(e), std::string::npos) << err.str();
        EXPECT_NE(out.str().find("Shop check FAILED."), std::string::npos);
    }
}

// The canned answer replaces the orders reply with an empty array and no paging headers; the check
// still returns 0 but reports both headers missing and warns what the order import would assume.
TEST_F(ShopCheckTest, MissingPagingHeadersAreReportedAsMissing) {
    startShop();
    woosim::Fault bare;
    bare.kind = woosim::FaultKind::Canned;
    bare.path = "orders";
    bare.body = "[]";
    sim->addFault(bare);
    setenv("TOBRIX_SHOP_URL", sim->baseUrl().c_str(), 1);
    setenv("TOBRIX_SHOP_KEY", kKey, 1);
    setenv("TOBRIX_SHOP_SECRET", kSecret, 1);
    EXPECT_EQ(run(ShopCheckOptions{}), 0) << err.str();
    EXPECT_NE(out.str().find("X-WP-Total missing, X-WP-TotalPages missing"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("WARNING: the shop's answer lacks paging headers; the order import would assume 1 order(s) "
                             "in 10 page(s)."),
              std::string::npos)
        << out.str();
}

// With only the address set the check returns 2 and names both missing variables in one list.
TEST_F(ShopCheckTest, MissingCredentialsAreNamed) {
    setenv("TOBRIX_SHOP_URL", "http://127.0.0.1:9", 1);
    EXPECT_EQ(run(ShopCheckOptions{}), 2);
    EXPECT_NE(err.str().find("TOBRIX_SHOP_KEY, TOBRIX_SHOP_SECRET"), std::string::npos) << err.str();
}

// Credentials come from the service row and the report shows only the start of the key. Branch 002
// has no row, so the second run returns 2 naming the application, company and branch.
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

// A wrong secret fails with the simulator's signature error passed through in the client's format,
// and the wrong secret itself is never printed.
TEST_F(ShopCheckTest, ShopRefusalFailsWithTheClientsTextAndNoSecret) {
    startShop();
    ShopCheckOptions o;
    o.app = "WEB";
    o.co = "01";
    o.branch = "001";
    o.configPath = configWithRow(o.app, sim->baseUrl(), "cs_wrong_but_long_enough");
    EXPECT_EQ(run(o), 1);
    EXPECT_NE(err.str().find("Code: woocommerce_rest_authentication_error, Message: Invalid signature - provided "
                             "signature does not match."),
              std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("cs_wrong_but_long_enough"), std::string::npos);
    EXPECT_NE(out.str().find("Shop check FAILED."), std::string::npos);
}

// Over HTTPS the simulator's self-signed certificate fails the check until CAFile names the
// simulator's CA file; then it passes with no HTTP warning.
TEST_F(ShopCheckTest, HonoursTheCaFileSetting) {
    startShop(true);
    ShopCheckOptions o;
    o.app = "WEB";
    o.co = "01";
    o.branch = "001";
    o.configPath = configWithRow(o.app, sim->baseUrl(), kSecret);
    EXPECT_EQ(run(o), 1);  // the self-signed certificate is not trusted by default
    EXPECT_NE(err.str().find("certificate"), std::string::npos) << err.str();

    // CAFile lands in the [Tobrix] section through configWithRow's extra text.
    o.configPath = configWithRow(o.app, sim->baseUrl(), kSecret, "CAFile=" + sim->caFile() + "\n");
    EXPECT_EQ(run(o), 0) << err.str();
    EXPECT_EQ(out.str().find("WARNING"), std::string::npos) << "HTTPS needs no warning";
}

// The same check against the real WooCommerce shop.
TEST_F(ShopCheckTest, PassesAgainstTheRealShop) {
    // realShop gives nothing when no real shop is configured, and the test is skipped with the
    // reason.
    std::string why;
    const auto shop = test::realShop(&why);
    if (!shop) GTEST_SKIP() << test::realShopMissing(why);
    setenv("TOBRIX_SHOP_URL", shop->url.c_str(), 1);
    setenv("TOBRIX_SHOP_KEY", shop->key.c_str(), 1);
    setenv("TOBRIX_SHOP_SECRET", shop->secret.c_str(), 1);
    // The real shop's CA file is set in gSettings directly, since no configuration file is read
    // here.
    gSettings.caFile = shop->caFile;
    ShopCheckOptions o;
    o.sku = "var-001-red-s";  // a seeded variation, asked for in other case
    EXPECT_EQ(run(o), 0) << err.str();
    EXPECT_NE(out.str().find("X-WP-Total "), std::string::npos) << out.str();
    // Against the real shop both paging headers must be present.
    EXPECT_EQ(out.str().find("missing"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("SKU \"var-001-red-s\": variation "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Key may write: yes"), std::string::npos) << out.str();
    expectNoSecret();

    // An unknown status fails both on its own and inside a comma-separated list.
    for (const char* status : {"lost", "processing,lost"}) {
        o.status = status;
        EXPECT_EQ(run(o), 1);
        EXPECT_NE(err.str().find("The shop does not know the order status"), std::string::npos) << err.str();
    }
    o.status = "processing";
    std::string key, secret;
    // A read-only key from the real shop makes the write probe fail.
    ASSERT_TRUE(test::realShopReadOnlyKey(*shop, key, secret, why)) << why;
    setenv("TOBRIX_SHOP_KEY", key.c_str(), 1);
    setenv("TOBRIX_SHOP_SECRET", secret.c_str(), 1);
    EXPECT_EQ(run(o), 1);
    EXPECT_NE(err.str().find("Key may write: NO: Code: woocommerce_rest_authentication_error, Message: The API key "
                             "provided does not have write permissions."),
              std::string::npos)
        << err.str();
}

}  // namespace
}  // namespace tobrix
