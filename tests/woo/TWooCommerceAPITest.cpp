#include "woo/api/TWooCommerceAPI.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <httplib.h>

#include "TestSupport.h"
#include "WooSim.h"
#include "db/MachineConfig.h"
#include "woo/api/WooOAuth.h"
#include "woo/api/WooSku.h"
#include "woo/catalogue/WooPAttributeTerms.h"
#include "woo/catalogue/WooPAttributes.h"
#include "woo/catalogue/WooPCategories.h"
#include "woo/catalogue/WooPShippingClasses.h"
#include "woo/catalogue/WooPTags.h"

namespace tobrix {
namespace {

using woosim::Fault;
using woosim::FaultKind;
using woosim::WooSim;

const char* kKey = "ck_4f1d2a9b7c";
const char* kSecret = "cs_9e8d7c6b5a4f3e2d1c0b";

Fault canned(int status, std::string body, std::string contentType = "application/json; charset=UTF-8") {
    Fault f;
    f.kind = FaultKind::Canned;
    f.status = status;
    f.body = std::move(body);
    f.headers = {{"Content-Type", contentType}};
    f.times = 1;
    return f;
}

Fault fault(FaultKind kind, int delayMs = 0) {
    Fault f;
    f.kind = kind;
    f.delayMs = delayMs;
    f.times = 1;
    return f;
}

Fault withHeader(Fault f, const std::string& name, const std::string& value) {
    f.headers.emplace_back(name, value);
    return f;
}

// The pages the simulator's host answers 429 and 503 with.
std::string hostPage(FaultKind kind) {
    WooSim s;
    EXPECT_TRUE(s.start());
    Fault f;
    f.kind = kind;
    s.addFault(f);
    httplib::Client cli("127.0.0.1", s.port());
    auto res = cli.Get("/wp-json/wc/v3/products");
    return res ? res->body : "";
}
std::string sim429Page() { return hostPage(FaultKind::TooManyRequests); }
std::string sim503Page() { return hostPage(FaultKind::Unavailable); }

class WooApiTest : public test::TobrixTest {
protected:
    void SetUp() override {
        test::TobrixTest::SetUp();
        woo_SetConnectionReuse(true);
        woo_AbortTransfers(false);
        gSettings.httpConnectTimeout = 5;
        gSettings.httpTimeout = 30;
        startSim(false);
    }
    void TearDown() override {
        sim.reset();
        woo_ResetConnectionCache();
        woo_SetConnectionReuse(true);
        woo_AbortTransfers(false);
        test::TobrixTest::TearDown();
    }
    void startSim(bool https) {
        woosim::Options o;
        o.consumerKey = kKey;
        o.consumerSecret = kSecret;
        o.https = https;
        sim = std::make_unique<WooSim>(o);
        ASSERT_TRUE(sim->start()) << sim->error();
    }
    std::unique_ptr<TWooCommerceAPI> client(const std::string& secret = kSecret) {
        return std::make_unique<TWooCommerceAPI>(sim->baseUrl(), kKey, secret);
    }
    std::unique_ptr<WooSim> sim;
};

// ---- Outcome rule -----------------------------------------------------------------------

TEST_F(WooApiTest, ErrorAnswersBecomeTheDocumentedTexts) {
    struct Case {
        const char* name;
        Fault answer;
        std::string expected;
    };
    const std::string html = "<html><body><h1>Internal Server Error</h1><p>oops</p></body></html>";
    const std::vector<Case> cases{
        {"404 with code, message and data",
         canned(404, R"({"code":"woocommerce_rest_product_invalid_id","message":"Invalid ID.","data":{"status":404}})"),
         "Code: woocommerce_rest_product_invalid_id, Message: Invalid ID."},
        {"500 with an HTML page", canned(500, html, "text/html"), html},
        {"400 with a JSON array", canned(400, R"([{"code":"x","message":"y"}])"), ""},
        {"401 with an empty body", canned(401, ""), ""},
        {"409 with a null message", canned(409, R"({"code":"c","message":null})"), "Code: c, Message: "},
        // The host's pages: WooCommerce sends no 429 of its own.
        {"429 from the host", fault(FaultKind::TooManyRequests),
         sim429Page() + " (the shop asks to retry after 1 second)"},
        {"503 from the host", fault(FaultKind::Unavailable), sim503Page() + " (the shop asks to retry after 120 seconds)"},
        {"429 with a date to wait for", withHeader(canned(429, ""), "Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"),
         "HTTP Error: 429 - Too Many Requests (the shop asks to retry after Wed, 21 Oct 2026 07:28:00 GMT)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearFaults();
        sim->addFault(c.answer);
        auto api = client();
        EXPECT_FALSE(api->RetrieveProduct(5));
        EXPECT_EQ(api->LastErrorMessage(), c.expected);
        EXPECT_EQ(api->LastResponse(), "");
    }
}

TEST_F(WooApiTest, RealShopErrorBodiesAndCreatedAnswer) {
    auto api = client();
    // 201 counts as success and carries the new product.
    ASSERT_TRUE(api->CreateProduct(R"({"name":"Green tea","sku":"GT-1","regular_price":"4.50"})"))
        << api->LastErrorMessage();
    EXPECT_EQ(sim->lastRequest().status, 201);
    const auto created = nlohmann::json::parse(api->LastResponse());
    EXPECT_EQ(created["sku"], "GT-1");
    EXPECT_EQ(api->LastErrorMessage(), "");

    // A failure after a success leaves no stale body.
    EXPECT_FALSE(api->DeleteProduct(999999));
    EXPECT_EQ(api->LastResponse(), "");
    EXPECT_EQ(api->LastErrorMessage(), "Code: woocommerce_rest_product_invalid_id, Message: Invalid ID.");

    // And a success after a failure leaves no stale error.
    EXPECT_TRUE(api->RetrieveProduct(created["id"].get<long long>()));
    EXPECT_EQ(api->LastErrorMessage(), "");
}

TEST_F(WooApiTest, UnknownKeyAndWrongSecretAreRefused) {
    // Over plain HTTP the request is signed; the shop names what it could not check.
    auto stranger = std::make_unique<TWooCommerceAPI>(sim->baseUrl(), "ck_nobody", "cs_whatever");
    EXPECT_FALSE(stranger->ListOrders(1, 20, "processing"));
    EXPECT_EQ(stranger->LastErrorMessage(), "Code: woocommerce_rest_authentication_error, Message: Consumer key is invalid.");
    auto wrong = client("cs_not_the_right_one");
    EXPECT_FALSE(wrong->RetrieveProductBySku("X"));
    EXPECT_EQ(wrong->LastErrorMessage(),
              "Code: woocommerce_rest_authentication_error, Message: Invalid signature - provided signature does not match.");

    // Over HTTPS with Basic authentication.
    startSim(true);
    gSettings.caFile = sim->caFile();
    auto stranger2 = std::make_unique<TWooCommerceAPI>(sim->baseUrl(), "ck_nobody", "cs_whatever");
    EXPECT_FALSE(stranger2->ListOrders(1, 20, "processing"));
    EXPECT_EQ(stranger2->LastErrorMessage(), "Code: woocommerce_rest_cannot_view, Message: Sorry, you cannot list resources.");
    auto wrong2 = client("cs_not_the_right_one");
    EXPECT_FALSE(wrong2->RetrieveProductBySku("X"));
    EXPECT_EQ(wrong2->LastErrorMessage(), "Code: woocommerce_rest_authentication_error, Message: Consumer secret is invalid.");
    EXPECT_EQ(wrong2->LastErrorMessage().find("cs_not_the_right_one"), std::string::npos);
}

TEST_F(WooApiTest, UnreachableShopGivesTheTransportError) {
    const std::string url = sim->baseUrl();
    sim->stop();
    TWooCommerceAPI api(url, kKey, kSecret);
    EXPECT_FALSE(api.RetrieveProductBySku("A1"));
    EXPECT_NE(api.LastErrorMessage().find("Failed to connect"), std::string::npos) << api.LastErrorMessage();
    EXPECT_EQ(api.LastErrorMessage().find(kSecret), std::string::npos);
    EXPECT_EQ(api.LastResponse(), "");
}

TEST_F(WooApiTest, TransportFaultsFailWithTheirOwnMessage) {
    gSettings.httpTimeout = 1;
    struct Case {
        FaultKind kind;
        const char* expectedPart;
    };
    for (const Case& c : {Case{FaultKind::Hang, "timed out"}, Case{FaultKind::DropConnection, "transfer closed"}}) {
        SCOPED_TRACE(c.expectedPart);
        sim->clearFaults();
        sim->addFault(fault(c.kind, 20000));
        auto api = client();
        EXPECT_FALSE(api->RetrieveProductBySku("A1"));
        EXPECT_NE(api->LastErrorMessage().find(c.expectedPart), std::string::npos) << api->LastErrorMessage();
        EXPECT_EQ(api->LastResponse(), "");
    }
    // The next request after a time-out works on a new connection.
    sim->clearFaults();
    auto api = client();
    EXPECT_TRUE(api->RetrieveProductBySku("A1")) << api->LastErrorMessage();
}

TEST_F(WooApiTest, ASuccessThatIsNoJsonFailsWithAnExcerpt) {
    struct Case {
        const char* name;
        Fault answer;
        std::string expected;
    };
    const std::string notice =
        "<br />\n<b>Deprecated</b>:  Creation of dynamic property in <b>/var/www/plugin.php</b> on line <b>12</b><br />\n"
        "[{\"id\":5}]";
    const std::vector<Case> cases{
        {"a cut-off answer", fault(FaultKind::MalformedJson),
         R"(The shop answered 200 OK with a body that is not JSON: [{"id":12,"name":"Broken","sku":"X1",)"},
        {"a PHP notice before the JSON", canned(200, notice, "application/json"),
         "The shop answered 200 OK with a body that is not JSON: " + notice},
        {"an HTML page of 3 MB", canned(200, "<html>" + std::string(3 * 1024 * 1024, 'x') + "</html>", "text/html"),
         "The shop answered 200 OK with a body that is not JSON: <html>" + std::string(994, 'x') +
             " ... (3145741 bytes in all)"},
        {"an empty answer is no failure", canned(200, ""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearFaults();
        sim->addFault(c.answer);
        auto api = client();
        EXPECT_EQ(api->RetrieveProduct(5), c.expected.empty());
        EXPECT_EQ(api->LastErrorMessage(), c.expected);
        EXPECT_EQ(api->LastResponse(), "");
    }
}

TEST_F(WooApiTest, ErrorBodiesAreCutToAnExcerpt) {
    const std::string page = "<html><body>" + std::string(5 * 1024 * 1024, 'e') + "</body></html>";
    sim->addFault(canned(502, page, "text/html"));
    auto api = client();
    EXPECT_FALSE(api->ListOrders(1, 20, "processing"));
    EXPECT_EQ(api->LastErrorMessage(), "<html><body>" + std::string(988, 'e') + " ... (5242906 bytes in all)");
}

TEST_F(WooApiTest, AnUnreadableCaFileIsNamed) {
    startSim(true);
    struct Case {
        std::string file, contents, expected;
    };
    const std::vector<Case> cases{
        {tmp.file("missing.pem"), "", "The CA file \"" + tmp.file("missing.pem") + "\" (setting CAFile) cannot be read: No such file or directory."},
        {tmp.file("junk.pem"), "not a certificate", "The CA file \"" + tmp.file("junk.pem") + "\" (setting CAFile) holds no certificate that can be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.contents.empty()) test::writeFile(c.file, c.contents);
        gSettings.caFile = c.file;
        woo_ResetConnectionCache();
        auto api = client();
        EXPECT_FALSE(api->RetrieveProduct(1));
        EXPECT_EQ(api->LastErrorMessage(), c.expected);
    }
}

TEST_F(WooApiTest, RedirectIsNotFollowedAndNamesItsTarget) {
    Fault moved = canned(301, "");
    moved.headers.emplace_back("Location", "https://shop.example/wp-json/wc/v3/products");
    sim->addFault(moved);
    auto api = client();
    EXPECT_FALSE(api->CreateProduct(R"({"name":"x"})"));
    EXPECT_EQ(api->LastErrorMessage(),
              "HTTP Error: 301 - Moved Permanently (the shop redirects to https://shop.example/wp-json/wc/v3/products)");
    EXPECT_EQ(sim->requestCount(), 1u);

    // A host that says more than nothing keeps its words and the target.
    Fault html = canned(302, "<html><body>Moved</body></html>", "text/html");
    html.headers.emplace_back("Location", "https://shop.example/");
    sim->addFault(html);
    EXPECT_FALSE(api->ListProducts(1, 10));
    EXPECT_EQ(api->LastErrorMessage(), "<html><body>Moved</body></html> (the shop redirects to https://shop.example/)");
}

TEST_F(WooApiTest, SecretNeverAppearsInErrorTexts) {
    const std::string basic = "Y2tfNGYxZDJhOWI3Yzpjc185ZThkN2M2YjVhNGYzZTJkMWMwYg==";  // key:secret
    sim->addFault(canned(500, std::string("<pre>Authorization: Basic ") + basic + "\nsecret=" + kSecret + "</pre>",
                         "text/html"));
    auto api = client();
    EXPECT_FALSE(api->ListProducts(1, 10));
    EXPECT_EQ(api->LastErrorMessage().find(kSecret), std::string::npos) << api->LastErrorMessage();
    EXPECT_EQ(api->LastErrorMessage().find(basic), std::string::npos) << api->LastErrorMessage();
    EXPECT_NE(api->LastErrorMessage().find("*****"), std::string::npos);
}

// ---- Authentication and parameters ------------------------------------------------------------

TEST_F(WooApiTest, HttpsCarriesBasicAuthAndPlainHttpAnOAuthSignature) {
    auto calls = [](TWooCommerceAPI& api) {
        EXPECT_TRUE(api.RetrieveProductBySku("A")) << api.LastErrorMessage();
        EXPECT_FALSE(api.UpdateOrder(7, R"({"status":"on-hold"})"));
        EXPECT_EQ(api.LastErrorMessage(), "Code: woocommerce_rest_shop_order_invalid_id, Message: Invalid ID.");
        EXPECT_FALSE(api.DeleteCustomer(3));
        EXPECT_EQ(api.LastErrorMessage(), "Code: woocommerce_rest_invalid_id, Message: Invalid resource id.");
    };
    // Plain HTTP: the shop would refuse Basic; every request is signed instead.
    auto api = client();
    EXPECT_TRUE(api->SignsWithOAuth());
    calls(*api);
    for (const auto& r : sim->requests()) {
        EXPECT_FALSE(r.hasHeader("Authorization"));
        EXPECT_EQ(r.param("oauth_consumer_key"), kKey);
        EXPECT_EQ(r.param("oauth_signature_method"), "HMAC-SHA256");
        EXPECT_EQ(r.param("oauth_nonce").size(), 32u);
        EXPECT_FALSE(r.param("oauth_signature").empty());
        EXPECT_EQ(r.target.find(kSecret), std::string::npos);
        EXPECT_EQ(r.status < 300 || r.status == 400, true) << r.target;
    }
    // HTTPS: Basic, and nothing in the query.
    startSim(true);
    gSettings.caFile = sim->caFile();
    auto tls = client();
    EXPECT_FALSE(tls->SignsWithOAuth());
    calls(*tls);
    const auto reqs = sim->requests();
    ASSERT_EQ(reqs.size(), 3u);
    for (const auto& r : reqs) {
        EXPECT_EQ(r.header("Authorization"), "Basic Y2tfNGYxZDJhOWI3Yzpjc185ZThkN2M2YjVhNGYzZTJkMWMwYg==");
        EXPECT_EQ(r.plainQuery(), r.query);
        EXPECT_FALSE(r.hasParam("consumer_key"));
        EXPECT_FALSE(r.hasParam("consumer_secret"));
    }
    // OAuth on demand over HTTPS as well (for hosts that drop the Authorization header).
    tls->SetAuthentication(TWooAuth::OAuth);
    EXPECT_TRUE(tls->RetrieveProductBySku("A")) << tls->LastErrorMessage();
    EXPECT_FALSE(sim->lastRequest().hasHeader("Authorization"));
    EXPECT_TRUE(sim->lastRequest().hasParam("oauth_signature"));
}

TEST_F(WooApiTest, PlainHttpIsWarnedAbout) {
    EXPECT_TRUE(woo_IsPlainHttp(" HTTP://shop.example"));
    EXPECT_FALSE(woo_IsPlainHttp("https://shop.example"));
    EXPECT_EQ(woo_PlainHttpWarning("http://shop.example"),
              "The shop address \"http://shop.example\" is plain HTTP: requests are signed with OAuth 1.0a, but orders, "
              "customers and prices travel unencrypted. Use https:// where the shop offers it.");
}

TEST_F(WooApiTest, ParametersAreEncodedAndReachTheShopAsText) {
    const std::string sku = "A&B=C#D/E?F+G %H caf\xC3\xA9";
    sim->add("products", {{"name", "Odd"}, {"sku", sku}});
    auto api = client();
    ASSERT_TRUE(api->RetrieveProductBySku(sku)) << api->LastErrorMessage();
    const auto r = sim->lastRequest();
    EXPECT_EQ(r.param("sku"), sku);
    EXPECT_EQ(r.plainQuery().find('&'), std::string::npos) << "the SKU only";
    EXPECT_EQ(r.query.find('#'), std::string::npos);
    EXPECT_NE(r.query.find("%26"), std::string::npos) << r.query;
    const auto found = nlohmann::json::parse(api->LastResponse());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["sku"], sku);

    ASSERT_TRUE(api->ListOrders(1, 20, "on-hold,processing"));
    EXPECT_EQ(sim->lastRequest().param("status"), "on-hold,processing");
}

TEST_F(WooApiTest, EachOperationSendsExactlyItsOwnParameters) {
    auto api = client();
    api->RetrieveProductBySku("A1");
    api->DeleteProduct(5);
    api->ListProducts(3, 7);
    api->UpdateProduct(5, "{}");
    const auto reqs = sim->requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].plainQuery(), "sku=A1");
    EXPECT_EQ(reqs[1].plainQuery(), "force=true");
    EXPECT_EQ(reqs[2].plainQuery(), "page=3&per_page=7&orderby=id&order=asc");
    EXPECT_EQ(reqs[3].plainQuery(), "");
    EXPECT_EQ(reqs[3].body, "{}");
    EXPECT_EQ(reqs[0].body, "");
}

// ---- Paging probe --------------------------------------------------------------------------------

TEST_F(WooApiTest, ProbeReadsPagingHeaders) {
    for (int i = 0; i < 57; ++i) sim->add("orders", {{"status", "processing"}});
    for (int i = 0; i < 4; ++i) sim->add("orders", {{"status", "completed"}});
    auto api = client();
    ASSERT_TRUE(api->RetrieveTotalPages("processing", "orders", "", 20)) << api->LastErrorMessage();
    EXPECT_EQ(api->XWPTotal(), 57);
    EXPECT_EQ(api->XWPTotalPages(), 3);
    EXPECT_EQ(sim->lastRequest().plainQuery(), "status=processing&per_page=20");
    EXPECT_EQ(nlohmann::json::parse(api->LastResponse()).size(), 20u);
}

TEST_F(WooApiTest, ProbeDefaultsWhenHeadersAreMissingOrNotNumbers) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        int total, pages;
    };
    const std::vector<Case> cases{
        {{}, 1, 10},
        {{{"X-WP-Total", "abc"}, {"X-WP-TotalPages", "2x"}}, 1, 10},
        {{{"X-WP-Total", "0"}, {"X-WP-TotalPages", "0"}}, 0, 0},
        {{{"x-wp-total", "57"}, {"x-wp-totalpages", "3"}}, 57, 3},
        {{{"X-WP-Total", "99999999999"}, {"X-WP-TotalPages", "3"}}, 1, 3},
    };
    for (const Case& c : cases) {
        Fault f = canned(200, "[]");
        for (const auto& h : c.headers) f.headers.push_back(h);
        sim->clearFaults();
        sim->addFault(f);
        auto api = client();
        ASSERT_TRUE(api->RetrieveTotalPages("pending", "orders", "", 20));
        EXPECT_EQ(api->XWPTotal(), c.total);
        EXPECT_EQ(api->XWPTotalPages(), c.pages);
    }
}

TEST_F(WooApiTest, ProbeWithoutArgumentsSendsNoQueryAndFailedProbeLeavesZero) {
    auto api = client();
    ASSERT_TRUE(api->RetrieveTotalPages("", "customers", "", 0));
    EXPECT_EQ(sim->lastRequest().plainTarget(), "/wp-json/wc/v3/customers");

    ASSERT_TRUE(api->RetrieveTotalPages("", "customers", "simple", 5));
    EXPECT_EQ(sim->lastRequest().plainQuery(), "type=simple&per_page=5");

    sim->addFault(canned(500, "down", "text/plain"));
    EXPECT_FALSE(api->RetrieveTotalPages("processing", "orders", "", 20));
    EXPECT_EQ(api->XWPTotal(), 0);
    EXPECT_EQ(api->XWPTotalPages(), 0);
    EXPECT_EQ(api->LastErrorMessage(), "down");
}

// ---- Endpoint table ----------------------------------------------------------------------------------

TEST_F(WooApiTest, OperationsSendTheirMethodPathAndQuery) {
    TWooPAttribute attr;
    attr.FAttributeID = 4;
    TWooPAttributeTerm term;
    term.FAttributeID = 4;
    term.FTermID = 9;
    TWooPCategory cat;
    cat.FCategoryId = 11;
    TWooPShippingClass ship;
    ship.FShippingId = 12;
    TWooPTag tag;
    tag.FTagId = 13;
    struct Case {
        std::function<bool(TWooCommerceAPI&)> call;
        const char* method;
        const char* target;
        bool body;
    };
    const std::string j = R"({"a":1})";
    const std::vector<Case> cases{
        {[&](auto& a) { return a.RetrieveCustomer(3); }, "GET", "customers/3", false},
        {[&](auto& a) { return a.ListCustomers(2, 20); }, "GET", "customers?page=2&per_page=20", false},
        {[&](auto& a) { return a.CreateCustomer(j); }, "POST", "customers", true},
        {[&](auto& a) { return a.UpdateCustomer(3, j); }, "PUT", "customers/3", true},
        {[&](auto& a) { return a.DeleteCustomer(3); }, "DELETE", "customers/3?force=true", false},
        {[&](auto& a) { return a.RetrieveCustomerDownloads(3); }, "GET", "customers/3/downloads", false},
        {[&](auto& a) { return a.RetrieveProduct(5); }, "GET", "products/5", false},
        {[&](auto& a) { return a.RetrieveProductBySku("S1"); }, "GET", "products?sku=S1", false},
        {[&](auto& a) { return a.ListProducts(1, 100); }, "GET", "products?page=1&per_page=100&orderby=id&order=asc", false},
        {[&](auto& a) { return a.CreateProduct(j); }, "POST", "products", true},
        {[&](auto& a) { return a.UpdateProduct(0, j); }, "POST", "products", true},
        {[&](auto& a) { return a.UpdateProduct(123, j); }, "PUT", "products/123", true},
        {[&](auto& a) { return a.DeleteProduct(5); }, "DELETE", "products/5?force=true", false},
        {[&](auto& a) { return a.BatchProducts(j); }, "POST", "products/batch", true},
        {[&](auto& a) { return a.RetrieveProductVariation(10, 20); }, "GET", "products/10/variations/20", false},
        {[&](auto& a) { return a.RetrieveProductVariationBySku(10, "V"); }, "GET", "products/10/variations?sku=V", false},
        {[&](auto& a) { return a.ListProductVariations(10, 2, 5); }, "GET", "products/10/variations?page=2&per_page=5&orderby=id&order=asc", false},
        {[&](auto& a) { return a.CreateProductVariation(10, j); }, "POST", "products/10/variations", true},
        {[&](auto& a) { return a.UpdateProductVariation(10, 0, j); }, "POST", "products/10/variations", true},
        {[&](auto& a) { return a.UpdateProductVariation(10, 20, j); }, "PUT", "products/10/variations/20", true},
        {[&](auto& a) { return a.DeleteProductVariation(10, 20); }, "DELETE", "products/10/variations/20?force=true", false},
        {[&](auto& a) { return a.BatchProductVariations(10, j); }, "POST", "products/10/variations/batch", true},
        {[&](auto& a) { return a.RetrieveAttribute(4); }, "GET", "products/attributes/4", false},
        {[&](auto& a) { return a.ListAttributes(); }, "GET", "products/attributes", false},
        {[&](auto& a) { return a.CreateAttribute(attr); }, "POST", "products/attributes", true},
        {[&](auto& a) { return a.UpdateAttribute(attr); }, "PUT", "products/attributes/4", true},
        {[&](auto& a) { return a.DeleteAttribute(attr); }, "DELETE", "products/attributes/4?force=true", false},
        {[&](auto& a) { return a.RetrieveAttributeTerm(4, 9); }, "GET", "products/attributes/4/terms/9", false},
        {[&](auto& a) { return a.ListAttributeTerms(4, 1, 10); }, "GET", "products/attributes/4/terms?page=1&per_page=10&orderby=id&order=asc", false},
        {[&](auto& a) { return a.CreateAttributeTerm(term); }, "POST", "products/attributes/4/terms", true},
        {[&](auto& a) { return a.UpdateAttributeTerm(term); }, "POST", "products/attributes/4/terms/9", true},
        {[&](auto& a) { return a.DeleteAttributeTerm(term); }, "DELETE", "products/attributes/4/terms/9?force=true", false},
        {[&](auto& a) { return a.RetrieveCategory(11); }, "GET", "products/categories/11", false},
        {[&](auto& a) { return a.ListCategories(1, 10); }, "GET", "products/categories?page=1&per_page=10&orderby=id&order=asc", false},
        {[&](auto& a) { return a.CreateCategory(cat); }, "POST", "products/categories", true},
        {[&](auto& a) { return a.UpdateCategory(cat); }, "PUT", "products/categories/11", true},
        {[&](auto& a) { return a.DeleteCategory(cat); }, "DELETE", "products/categories/11?force=true", false},
        {[&](auto& a) { return a.RetrieveShippingClass(12); }, "GET", "products/shipping_classes/12", false},
        {[&](auto& a) { return a.ListShippingClasses(1, 10); }, "GET", "products/shipping_classes?page=1&per_page=10&orderby=id&order=asc", false},
        {[&](auto& a) { return a.CreateShippingClass(ship); }, "POST", "products/shipping_classes", true},
        {[&](auto& a) { return a.UpdateShippingClass(ship); }, "PUT", "products/shipping_classes/12", true},
        {[&](auto& a) { return a.DeleteShippingClass(ship); }, "DELETE", "products/shipping_classes/12?force=true", false},
        {[&](auto& a) { return a.RetrieveTag(13); }, "GET", "products/tags/13", false},
        {[&](auto& a) { return a.ListTags(1, 10); }, "GET", "products/tags?page=1&per_page=10&orderby=id&order=asc", false},
        {[&](auto& a) { return a.CreateTag(tag); }, "POST", "products/tags", true},
        {[&](auto& a) { return a.UpdateTag(tag); }, "PUT", "products/tags/13", true},
        {[&](auto& a) { return a.DeleteTag(tag); }, "DELETE", "products/tags/13?force=true", false},
        {[&](auto& a) { return a.RetrieveReview(8); }, "GET", "products/reviews/8", false},
        {[&](auto& a) { return a.ListReviews(1, 10); }, "GET", "products/reviews?page=1&per_page=10", false},
        {[&](auto& a) { return a.CreateReview(j); }, "POST", "products/reviews", true},
        {[&](auto& a) { return a.UpdateReview(8, j); }, "PUT", "products/reviews/8", true},
        {[&](auto& a) { return a.DeleteReview(8); }, "DELETE", "products/reviews/8?force=true", false},
        {[&](auto& a) { return a.RetrieveOrder(7, ""); }, "GET", "orders/7?status=", false},
        {[&](auto& a) { return a.RetrieveOrder(7, "processing"); }, "GET", "orders/7?status=processing", false},
        {[&](auto& a) { return a.ListOrders(2, 20, "processing"); }, "GET", "orders?page=2&per_page=20&status=processing", false},
        {[&](auto& a) { return a.ListOrders(1, 20, ""); }, "GET", "orders?page=1&per_page=20&status=", false},
        {[&](auto& a) { return a.CreateOrder(j); }, "POST", "orders", true},
        {[&](auto& a) { return a.UpdateOrder(7, j); }, "PUT", "orders/7", true},
        {[&](auto& a) { return a.DeleteOrder(7); }, "DELETE", "orders/7?force=true", false},
    };
    auto api = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        sim->clearRequests();
        c.call(*api);
        ASSERT_EQ(sim->requestCount(), 1u);
        const auto r = sim->lastRequest();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.plainTarget(), std::string("/wp-json/wc/v3/") + c.target);
        if (c.body) {
            EXPECT_FALSE(r.body.empty());
            EXPECT_EQ(r.header("Content-Type"), "application/json");
        } else {
            EXPECT_EQ(r.body, "");
        }
    }
}

TEST_F(WooApiTest, StoreUrlWithFolderAndTrailingSlashIsJoinedOnce) {
    TWooCommerceAPI api(sim->baseUrl() + "/", kKey, kSecret);
    api.RetrieveProduct(1);
    EXPECT_EQ(sim->lastRequest().plainTarget(), "/wp-json/wc/v3/products/1");
}

TEST_F(WooApiTest, UnknownSkuIsNoFailure) {
    auto api = client();
    ASSERT_TRUE(api->RetrieveProductBySku("NOT-THERE"));
    EXPECT_EQ(api->LastResponse(), "[]");
}

// ---- SKU look-ups --------------------------------------------------------------------------------

TEST_F(WooApiTest, SkuLookUpsTheShopWouldIgnoreAreNeverSent) {
    auto api = client();
    std::string found = "stale";
    for (const std::string sku : {"", "0", " ", " 0\t", "%20", "<b></b>", "%2%200"}) {
        SCOPED_TRACE("\"" + sku + "\"");
        EXPECT_FALSE(woo_SkuLookupAllowed(sku));
        EXPECT_FALSE(api->RetrieveProductBySku(sku));
        EXPECT_EQ(api->LastErrorMessage(), woo_SkuRefusedText(sku));
        EXPECT_FALSE(api->FindProductBySku(sku, found));
        EXPECT_EQ(found, "");
        EXPECT_FALSE(api->RetrieveProductVariationBySku(5, sku));
    }
    EXPECT_EQ(sim->requestCount(), 0u);
    EXPECT_EQ(woo_SkuRefusedText("0"),
              "The SKU \"0\" cannot be looked up: the shop ignores an empty SKU or \"0\" and would answer with unrelated "
              "products.");
}

TEST_F(WooApiTest, SkusAreCleanedAsTheShopCleansThem) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  A  \t B \n", "A B"}, {"A%20B", "AB"}, {"A %41 B", "A B"}, {"<b>A</b>-1", "A-1"},
        {"a<b", "a&lt;b"},     {"00", "00"},    {"A,B", "A,B"},
    };
    for (const auto& [given, stored] : cases) EXPECT_EQ(woo_ShopSku(given), stored) << given;
}

TEST_F(WooApiTest, FindProductBySkuTakesTheElementOfThatSku) {
    sim->add("products", {{"name", "Shirt"}, {"sku", "SH-1"}});
    sim->add("products", {{"name", "Shorts"}, {"sku", "SH-2"}});
    auto api = client();
    struct Case {
        std::string asked, foundName;
    };
    const std::vector<Case> cases{
        {"SH-1", "Shirt"}, {"sh-2", "Shorts"}, {" SH-1 ", "Shirt"},
        {"SH-2,SH-1", ""},  // the shop answers both; neither is this SKU
        {"NOT-THERE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        std::string json = "stale";
        ASSERT_TRUE(api->FindProductBySku(c.asked, json)) << api->LastErrorMessage();
        EXPECT_EQ(json.empty() ? "" : nlohmann::json::parse(json)["name"].get<std::string>(), c.foundName);
    }
    sim->addFault(canned(200, R"({"code":"odd"})"));
    std::string json;
    EXPECT_FALSE(api->FindProductBySku("SH-1", json));
    EXPECT_EQ(api->LastErrorMessage(), "The shop's answer to the look-up of SKU \"SH-1\" is not a JSON array.");
}

// The base string and signature of WooCommerce's own check (PHP, as in
// WC_REST_Authentication::check_oauth_signature) for one request.
TEST(WooOAuth, SignsAsWooCommerceChecks) {
    const TQueryParams params{{"sku", "A B+C/\xC3\xA9"},
                              {"status", ""},
                              {"oauth_consumer_key", "ck_x"},
                              {"oauth_nonce", "n1"},
                              {"oauth_signature_method", "HMAC-SHA256"},
                              {"oauth_timestamp", "1700000000"},
                              {"oauth_version", "1.0"}};
    const std::string base = oauth_BaseString("get", "HTTP://Shop.Example:8080/wp-json/wc/v3/products?x=1", params);
    EXPECT_EQ(base,
              "GET&http%3A%2F%2Fshop.example%3A8080%2Fwp-json%2Fwc%2Fv3%2Fproducts&oauth_consumer_key%3Dck_x%26oauth_"
              "nonce%3Dn1%26oauth_signature_method%3DHMAC-SHA256%26oauth_timestamp%3D1700000000%26oauth_version%3D1.0%"
              "26sku%3DA%2520B%252BC%252F%25C3%25A9%26status%3D");
    EXPECT_EQ(oauth_Signature(base, "cs_y"), "FGRrigm5Q4Mo739VudBsm2pBCEWTiUPOilSPjKFSyQ8=");
    EXPECT_EQ(oauth_BaseUrl("https://Shop.example:443/shop/"), "https://shop.example/shop/");
    EXPECT_EQ(oauth_BaseUrl("http://shop.example:80"), "http://shop.example");
}

// ---- Built bodies ------------------------------------------------------------------------------------------

TEST_F(WooApiTest, BuiltBodiesFollowTheirMemberRules) {
    TWooPAttributeTerm term;
    term.FAttributeID = 4;
    term.FTermID = 9;
    term.FName = "Red";
    term.FSlug = "red";
    term.FDescription = "Bright";
    EXPECT_EQ(TWooCommerceAPI::TermCreateBody(term), R"({"name":"Red","description":"Bright"})");
    EXPECT_EQ(TWooCommerceAPI::TermUpdateBody(term), R"({"name":"Red","slug":"red","description":"Bright","menu_order":0})");
    term.FMenuOrder = 3;
    EXPECT_EQ(TWooCommerceAPI::TermCreateBody(term), R"({"name":"Red","description":"Bright","menu_order":3})");

    TWooPAttribute attr;
    attr.FName = "Colour";
    attr.FSlug = "pa_colour";
    attr.FType = "select";
    EXPECT_EQ(TWooCommerceAPI::AttributeCreateBody(attr), R"({"name":"Colour","type":"select","has_archives":false})");
    attr.FOrderBy = "name";
    attr.FHasArchives = true;
    EXPECT_EQ(TWooCommerceAPI::AttributeCreateBody(attr),
              R"({"name":"Colour","type":"select","order_by":"name","has_archives":true})");
    attr.FOrderBy = "";
    EXPECT_EQ(TWooCommerceAPI::AttributeUpdateBody(attr),
              R"({"name":"Colour","slug":"pa_colour","type":"select","order_by":"","has_archives":true})");

    TWooPCategory cat;
    cat.FName = "Caf\xC3\xA9 \"Noir\"\t\xE2\x82\xAC";
    cat.FDescription = "line\nbreak\r\x01\x7f";
    cat.FParent = 2;
    cat.FDisplay = "default";
    // Every character below 32 is a \u escape, control characters included.
    EXPECT_EQ(TWooCommerceAPI::CategoryBody(cat),
              R"({"name":"Caf\u00e9 \"Noir\"\u0009\u20ac","description":"line\u000abreak\u000d\u0001\u007f",)"
              R"("parent":2,"display":"default","menu_order":0})");
    EXPECT_EQ(TWooCommerceAPI::NameDescriptionBody("a\\b\\n", "\t"), R"({"name":"a\\b\\n","description":"\u0009"})");
    // Invalid UTF-8 in a name never raises.
    EXPECT_EQ(TWooCommerceAPI::NameDescriptionBody("bad\xFF", ""), R"({"name":"bad\ufffd","description":""})");
}

TEST_F(WooApiTest, TermMenuOrderAndAccentsReachTheShop) {
    auto api = client();
    TWooPAttribute colour;
    colour.FName = "Colour";
    colour.FType = "select";
    ASSERT_TRUE(api->CreateAttribute(colour)) << api->LastErrorMessage();
    TWooPAttributeTerm term;
    term.FAttributeID = nlohmann::json::parse(api->LastResponse())["id"];
    term.FName = "Cr\xC3\xA8me";
    ASSERT_TRUE(api->CreateAttributeTerm(term)) << api->LastErrorMessage();
    EXPECT_EQ(sim->lastRequest().body.find("menu_order"), std::string::npos);
    EXPECT_NE(sim->lastRequest().body.find("Cr\\u00e8me"), std::string::npos);
    const auto created = nlohmann::json::parse(api->LastResponse());
    EXPECT_EQ(created["name"], "Cr\xC3\xA8me");
    term.FTermID = created["id"];
    term.FSlug = "creme";
    ASSERT_TRUE(api->UpdateAttributeTerm(term)) << api->LastErrorMessage();
    EXPECT_EQ(nlohmann::json::parse(sim->lastRequest().body)["menu_order"], 0);
    EXPECT_EQ(nlohmann::json::parse(api->LastResponse())["slug"], "creme");
}

TEST_F(WooApiTest, ShortRuleKeepsTheBodyAndNamesTheStatus) {
    sim->addFault(canned(401, R"({"code":"woocommerce_rest_cannot_view","message":"no"})"));
    auto api = client();
    EXPECT_FALSE(api->ListAttributes());
    EXPECT_EQ(api->LastErrorMessage(), "HTTP Error: 401 - Unauthorized");
    EXPECT_EQ(api->LastResponse(), R"({"code":"woocommerce_rest_cannot_view","message":"no"})");

    TWooPAttribute size;
    size.FName = "Size";
    size.FType = "select";
    ASSERT_TRUE(api->CreateAttribute(size));
    EXPECT_FALSE(api->CreateAttribute(size));  // the slug is taken now
    EXPECT_EQ(api->LastErrorMessage().rfind("HTTP Error: 400 - Bad Request\n{\"code\":\"woocommerce_rest_cannot_create\"", 0), 0u)
        << api->LastErrorMessage();
    EXPECT_EQ(api->LastResponse().rfind("{\"code\"", 0), 0u);
    ASSERT_TRUE(api->ListAttributes());
    EXPECT_EQ(nlohmann::json::parse(api->LastResponse()).size(), 1u);
}

// ---- Connections, TLS, time-outs, abort ---------------------------------------------------------------

TEST_F(WooApiTest, ClientObjectsShareConnections) {
    for (int i = 0; i < 10; ++i) {
        TWooCommerceAPI api(sim->baseUrl(), kKey, kSecret);
        ASSERT_TRUE(api.RetrieveProductBySku("A" + std::to_string(i)));
        ASSERT_TRUE(api.UpdateProduct(0, R"({"name":"n","sku":"A)" + std::to_string(i) + "\"}"));
    }
    EXPECT_EQ(sim->requestCount(), 20u);
    EXPECT_EQ(sim->connectionsAccepted(), 1u);
}

TEST_F(WooApiTest, ClientsOnSeveralThreadsShareTheCacheSafely) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                TWooCommerceAPI api(sim->baseUrl(), kKey, kSecret);
                if (!api.UpdateProduct(0, R"({"name":"n","sku":"T)" + std::to_string(t * 100 + i) + "\"}"))
                    ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(sim->objects("products").size(), 40u);
    EXPECT_LE(sim->connectionsAccepted(), 4u);
}

TEST_F(WooApiTest, WithoutReuseEveryRequestConnectsAnew) {
    woo_SetConnectionReuse(false);
    for (int i = 0; i < 4; ++i) {
        TWooCommerceAPI api(sim->baseUrl(), kKey, kSecret);
        ASSERT_TRUE(api.RetrieveProductBySku("A"));
        ASSERT_TRUE(api.RetrieveProductBySku("B"));
    }
    EXPECT_EQ(sim->connectionsAccepted(), 8u);
}

TEST_F(WooApiTest, HttpsVerifiesTheCertificateAndReusesConnections) {
    startSim(true);
    {
        TWooCommerceAPI api(sim->baseUrl(), kKey, kSecret);
        EXPECT_FALSE(api.RetrieveProductBySku("A"));  // self-signed, not trusted by default
        EXPECT_NE(api.LastErrorMessage().find("certificate"), std::string::npos) << api.LastErrorMessage();
    }
    gSettings.caFile = sim->caFile();
    const size_t before = sim->connectionsAccepted();
    for (int i = 0; i < 6; ++i) {
        TWooCommerceAPI api(sim->baseUrl(), kKey, kSecret);
        ASSERT_TRUE(api.RetrieveProductBySku("A")) << api.LastErrorMessage();
    }
    EXPECT_EQ(sim->connectionsAccepted() - before, 1u);

    // Without reuse every request makes its own connection and handshake.
    woo_SetConnectionReuse(false);
    const size_t before2 = sim->connectionsAccepted();
    for (int i = 0; i < 3; ++i) {
        TWooCommerceAPI api(sim->baseUrl(), kKey, kSecret);
        ASSERT_TRUE(api.RetrieveProductBySku("A")) << api.LastErrorMessage();
    }
    EXPECT_EQ(sim->connectionsAccepted() - before2, 3u);
}

TEST_F(WooApiTest, AbortEndsATransferInFlight) {
    sim->addFault(fault(FaultKind::Hang, 60000));
    TWooCommerceAPI api(sim->baseUrl(), kKey, kSecret);
    bool result = true;
    std::thread worker([&] { result = api.ListOrders(1, 20, "processing"); });
    while (sim->requestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    woo_AbortTransfers(true);
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(api.LastErrorMessage(), "The request was cancelled because the service is closing.");
    // While the flag stands, new requests fail without reaching the shop.
    EXPECT_FALSE(api.RetrieveProduct(1));
    EXPECT_EQ(sim->requestCount(), 1u);
    woo_AbortTransfers(false);
    sim->clearFaults();
    EXPECT_TRUE(api.RetrieveProductBySku("A")) << api.LastErrorMessage();
}

}  // namespace
}  // namespace tobrix
