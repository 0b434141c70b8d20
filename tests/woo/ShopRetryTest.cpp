// Retries of passing shop faults, through the client and, for the outcome a
// trigger keeps, through the dispatcher: the simulator's fault switches play
// the shop in trouble and its request log shows what was sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ErpFixture.h"
#include "WooSim.h"
#include "base/AbortFlag.h"
#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {
namespace {

using woosim::Fault;
using woosim::FaultKind;
using woosim::WooSim;
using Clock = std::chrono::steady_clock;

// Key and secret shared by the simulator and every client, so the simulator accepts each client's
// requests.
const char* kKey = "ck_retry_key";
const char* kSecret = "cs_retry_secret_0123456789";

// Builds a fault of a kind on one path for a number of requests; tests pass -1 to strike every
// request, and delayMs is used by the slow and hanging kinds.
Fault strike(FaultKind kind, const std::string& path, int times, int delayMs = 0) {
    Fault f;
    f.kind = kind;
    f.path = path;
    f.times = times;
    f.delayMs = delayMs;
    return f;
}

// A canned status with an empty text/html body, which carries no WooCommerce error code.
Fault answer(int status, const std::string& path, int times) {
    Fault f = strike(FaultKind::Canned, path, times);
    f.status = status;
    f.body = "";
    f.headers = {{"Content-Type", "text/html"}};
    return f;
}

// Milliseconds elapsed on the steady clock, which changes of the wall clock cannot disturb.
long msSince(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

class ShopRetryTest : public test::ErpTest {
protected:
    // Three retries allow four tries per call, with a 20 ms back-off; each test starts a new
    // simulator holding one product, RB-1.
    void SetUp() override {
        test::ErpTest::SetUp();
        // The abort flag is global; it is cleared here and again in TearDown, so a test that sets
        // it cannot stop transfers in the next test.
        woo_AbortTransfers(false);
        gSettings.httpConnectTimeout = 5;
        gSettings.httpTimeout = 30;
        gSettings.httpRetries = 3;
        gSettings.httpRetryWaitMs = 20;
        woosim::Options o;
        o.consumerKey = kKey;
        o.consumerSecret = kSecret;
        sim = std::make_unique<WooSim>(o);
        ASSERT_TRUE(sim->start()) << sim->error();
        productId = sim->add("products", {{"name", "Rooibos"}, {"sku", "RB-1"}, {"regular_price", "3.00"}});
    }
    void TearDown() override {
        woo_AbortTransfers(false);
        // The simulator is stopped before the connection cache is reset and before the base
        // fixture is torn down.
        sim.reset();
        woo_ResetConnectionCache();
        test::ErpTest::TearDown();
    }
    std::unique_ptr<TWooCommerceAPI> client() const {
        return std::make_unique<TWooCommerceAPI>(sim->baseUrl(), kKey, kSecret);
    }
    // The requests of one method on one resource, with the status each got.
    std::vector<int> statuses(const std::string& method, const std::string& resource) const {
        std::vector<int> out;
        for (const auto& r : sim->requests())
            if (r.method == method && r.resource() == resource) out.push_back(r.status);
        return out;
    }
    // The seeded product's path; faults set on it strike only requests for that product.
    std::string productPath() const { return "products/" + std::to_string(productId); }

    std::unique_ptr<WooSim> sim;
    long long productId = 0;
};

// ---- The client ------------------------------------------------------------------------------

TEST_F(ShopRetryTest, PassingFaultsOnRepeatableCallsAreTriedAgain) {
    struct Case {
        const char* name;
        Fault fault;
        std::vector<int> expected;  // statuses of the PUTs the shop saw
    };
    // A one-second time-out makes the 5000 ms hang end in a client time-out.
    gSettings.httpTimeout = 1;
    const std::vector<Case> cases{
        {"503 then success", answer(503, productPath(), 1), {503, 200}},
        {"502 twice then success", answer(502, productPath(), 2), {502, 502, 200}},
        {"the host's 500 page", strike(FaultKind::ServerErrorHtml, productPath(), 1), {500, 200}},
        {"a cut connection", strike(FaultKind::DropConnection, productPath(), 1), {0, 200}},
        {"a time-out", strike(FaultKind::Hang, productPath(), 1, 5000), {503, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no faults and an empty log, and gets its own client, so LastTries
        // and the statuses belong to that case alone.
        sim->clearFaults();
        sim->clearRequests();
        sim->addFault(c.fault);
        auto api = client();
        EXPECT_TRUE(api->UpdateProduct(productId, R"({"regular_price":"4.00"})")) << api->LastErrorMessage();
        // Tries equal the PUTs the shop saw: 502 twice and then success gives three tries.
        EXPECT_EQ(api->LastTries(), static_cast<int>(c.expected.size()));
        EXPECT_EQ(nlohmann::json::parse(api->LastResponse())["regular_price"], "4.00");
        // A hung request is recorded when it arrives; the simulator answers it once the client has gone.
        if (c.fault.kind != FaultKind::Hang) EXPECT_EQ(statuses("PUT", productPath()), c.expected);
        else EXPECT_EQ(statuses("PUT", productPath()).size(), 2u);
    }
    // A definite answer is never repeated: WooCommerce's own errors, 404.
    sim->clearFaults();
    sim->clearRequests();
    auto api = client();
    // The unknown id 999999 draws WooCommerce's invalid-ID error, which must end the call after
    // one try and one request.
    EXPECT_FALSE(api->UpdateProduct(999999, R"({"regular_price":"4.00"})"));
    EXPECT_EQ(api->LastTries(), 1);
    EXPECT_EQ(api->LastErrorMessage(), "Code: woocommerce_rest_product_invalid_id, Message: Invalid ID.");
    EXPECT_EQ(sim->requestCount(), 1u);
}

TEST_F(ShopRetryTest, A429WaitsWhatRetryAfterAsks) {
    // With a 1 ms back-off, a wait of at least 950 ms can only come from the shop's Retry-After.
    gSettings.httpRetryWaitMs = 1;  // the shop's wish, not the back-off, sets the wait
    sim->addFault(strike(FaultKind::TooManyRequests, "products", 1));
    auto api = client();
    std::string json;
    const auto t0 = Clock::now();
    ASSERT_TRUE(api->FindProductBySku("RB-1", json)) << api->LastErrorMessage();
    EXPECT_GE(msSince(t0), 950);
    EXPECT_EQ(nlohmann::json::parse(json)["id"], productId);
    EXPECT_EQ(statuses("GET", "products"), (std::vector<int>{429, 200}));

    // A wait longer than HttpRetryAfterMax is cut to it.
    gSettings.httpRetryAfterMax = 0;
    sim->clearRequests();
    sim->addFault(strike(FaultKind::Unavailable, "products", 1));  // asks for 120 s
    const auto t1 = Clock::now();
    ASSERT_TRUE(api->FindProductBySku("RB-1", json)) << api->LastErrorMessage();
    EXPECT_LT(msSince(t1), 5000);
    EXPECT_EQ(statuses("GET", "products"), (std::vector<int>{503, 200}));
}

TEST_F(ShopRetryTest, ACreateWhoseAnswerIsLostIsLookedUpBeforeItIsSentAgain) {
    // A one-second time-out against a 3000 ms delay makes the client give up on the first POST in
    // both cases.
    gSettings.httpTimeout = 1;
    struct Case {
        const char* name;
        FaultKind kind;
        int posts;  // creates the shop saw
    };
    // SlowAnswer: the shop made the product, its answer came too late.
    // Hang: the shop never got to it.
    for (const Case& c : {Case{"made, answer lost", FaultKind::SlowAnswer, 1}, Case{"never made", FaultKind::Hang, 2}}) {
        SCOPED_TRACE(c.name);
        sim->clearFaults();
        sim->clearRequests();
        // Each case has its own SKU, NEW-H or NEW-S, so the product one case makes cannot satisfy
        // the other case's look-up.
        const std::string sku = std::string("NEW-") + (c.kind == FaultKind::Hang ? "H" : "S");
        sim->addFault(strike(c.kind, "products", 1, 3000));
        auto api = client();
        ASSERT_TRUE(api->CreateProduct(R"({"name":"New tea","sku":")" + sku + R"(","regular_price":"5.00"})"))
            << api->LastErrorMessage();
        EXPECT_EQ(nlohmann::json::parse(api->LastResponse())["sku"], sku);
        int made = 0;
        // Exactly one product with the SKU: the retry must not have made a second one.
        for (const auto& p : sim->objects("products")) made += p["sku"] == sku ? 1 : 0;
        EXPECT_EQ(made, 1);
        std::vector<std::string> seen;
        // Each logged request becomes its method, plus " sku" when it carried a sku parameter; the
        // expected order is POST, then the look-up, then a second POST only when the look-up found
        // nothing.
        for (const auto& r : sim->requests()) seen.push_back(r.method + (r.hasParam("sku") ? " sku" : ""));
        std::vector<std::string> expected{"POST", "GET sku"};
        if (c.posts == 2) expected.push_back("POST");
        EXPECT_EQ(seen, expected);
    }
    // Without a way to look (no SKU), a lost create is not sent again.
    sim->clearFaults();
    sim->clearRequests();
    auto api = client();
    sim->addFault(strike(FaultKind::SlowAnswer, "products", 1, 3000));
    // Without a SKU nothing can be looked up, so the lost create fails after a single POST, with a
    // message saying it was not sent again.
    EXPECT_FALSE(api->CreateProduct(R"({"name":"No SKU at all"})"));
    EXPECT_NE(api->LastErrorMessage().find("not sent again"), std::string::npos) << api->LastErrorMessage();
    EXPECT_EQ(statuses("POST", "products").size(), 1u);
    // A 503 refused the create outright: it is simply sent again.
    sim->clearRequests();
    sim->addFault(answer(503, "products", 1));
    EXPECT_TRUE(api->CreateProduct(R"({"name":"Refused once"})")) << api->LastErrorMessage();
    // The 503 came before the shop acted, so the create is sent again and gets 201.
    EXPECT_EQ(statuses("POST", "products"), (std::vector<int>{503, 201}));
}

TEST_F(ShopRetryTest, BatchesAreRepeatedOnlyWhenTheyCreateNothing) {
    // An update-only batch is repeated through two 504s until it gets 200.
    sim->addFault(answer(504, "products/batch", 2));
    auto api = client();
    const std::string update = R"({"update":[{"id":)" + std::to_string(productId) + R"(,"regular_price":"6.00"}]})";
    EXPECT_TRUE(api->BatchProducts(update)) << api->LastErrorMessage();
    EXPECT_EQ(statuses("POST", "products/batch"), (std::vector<int>{504, 504, 200}));
    sim->clearRequests();
    sim->addFault(answer(504, "products/batch", 2));
    // A batch with a create stops after its first 504, and the error says it was not sent again.
    EXPECT_FALSE(api->BatchProducts(R"({"create":[{"name":"Maybe made","sku":"MM-1"}]})"));
    EXPECT_EQ(statuses("POST", "products/batch"), (std::vector<int>{504}));
    EXPECT_NE(api->LastErrorMessage().find("not sent again"), std::string::npos) << api->LastErrorMessage();
}

// ---- Through the dispatcher ------------------------------------------------------------------

class TriggerRetryTest : public ShopRetryTest {
protected:
    // Builds the databases, points the store globals at the simulator, swaps in a price routine
    // and adds one waiting trigger for RB-1.
    void SetUp() override {
        ShopRetryTest::SetUp();
        buildDatabases(false);
        secss_CO = "01";
        secss_Branch = "001";
        gStoreURL = sim->baseUrl();
        gOAuthConsumerKey = kKey;
        gOAuthConsumerSecret = kSecret;
        gPCName = "TESTPC";
        // A price routine that reaches the shop only through the client.
        secss_Routines().ProcessStockPrices = [](TTrigger& t, TWooCommerceAPI& api) {
            std::string json;
            if (!api.FindProductBySku(t.StockCode, json) || json.empty()) {
                t.ReturnMsg = "Price not published: " + api.LastErrorMessage();
                return false;
            }
            const long long id = nlohmann::json::parse(json)["id"].get<long long>();
            if (!api.UpdateProduct(id, R"({"regular_price":"7.00"})")) {
                t.ReturnMsg = "Price not published: " + api.LastErrorMessage();
                return false;
            }
            t.Status = kTrigDone;
            t.ReturnMsg = "Price published";
            return true;
        };
        // A single trigger row with Status '0', so trig always reads this row.
        store("INSERT INTO OnlineSvrTrig (Status, CO, Branch, AppID, TxTp, StockCode, PriceCode) "
              "VALUES ('0', '01', '001', 1, 'STKSP', 'RB-1', '01');");
    }
    // Reads one column of the single trigger row.
    std::string trig(const std::string& column) const { return storeValue("SELECT " + column + " FROM OnlineSvrTrig"); }
};

TEST_F(TriggerRetryTest, A503ThenSuccessPublishesTheTriggerOnce) {
    sim->addFault(answer(503, productPath(), 1));
    secss_LOCAL_Triggers();
    // After one 503 and one good PUT, the row ends with Status 9 and the routine's message.
    EXPECT_EQ(trig("Status"), "9");
    EXPECT_EQ(trig("ReturnMsg"), "Price published");
    EXPECT_EQ(statuses("PUT", productPath()), (std::vector<int>{503, 200}));
}

TEST_F(TriggerRetryTest, APermanent500MarksTheTriggerFailedWithTheTries) {
    // times -1 strikes every PUT, so all four tries fail.
    sim->addFault(strike(FaultKind::ServerErrorHtml, productPath(), -1));
    secss_LOCAL_Triggers();
    EXPECT_EQ(trig("Status"), "2");
    // rfind at position 0 tests for a prefix: the message must start with the try count and the
    // '<' of the host's HTML page.
    EXPECT_EQ(trig("ReturnMsg").rfind("Price not published: Failed after 4 tries: <", 0), 0u) << trig("ReturnMsg");
    EXPECT_EQ(statuses("PUT", productPath()), (std::vector<int>{500, 500, 500, 500}));
}

TEST_F(TriggerRetryTest, AClosingServiceStopsTheBackOffAndLeavesTheTriggerWaiting) {
    // Raising the cap lets the 120 s the shop asks for be waited, so only the abort can end the
    // back-off in time.
    gSettings.httpRetryAfterMax = 120;
    sim->addFault(strike(FaultKind::Unavailable, productPath(), -1));  // asks for 120 s
    // Sets the abort flag after 300 ms, while the dispatcher is waiting out the back-off.
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        woo_AbortTransfers(true);
    });
    const auto t0 = Clock::now();
    secss_LOCAL_Triggers();
    // Joined before the checks, so the abort has been set and the thread has ended.
    closer.join();
    EXPECT_LT(msSince(t0), 3000);
    // Status stays 0 and only one PUT was made, so the trigger is left waiting for a later run.
    EXPECT_EQ(trig("Status"), "0");
    EXPECT_EQ(statuses("PUT", productPath()), (std::vector<int>{503}));
}

}  // namespace
}  // namespace tobrix
