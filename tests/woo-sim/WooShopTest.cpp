// The simulated shop's REST behaviour, checked without the network.
#include "WooShop.h"

#include <gtest/gtest.h>

#include <chrono>

#include "WooSim.h"

#include <httplib.h>

namespace woosim {
namespace {

const std::string kAuth = "Basic Y2tfdGVzdF9rZXk6Y3NfdGVzdF9zZWNyZXQ=";  // ck_test_key:cs_test_secret

// Each test gets a fresh WooShop with one registered key pair and an HTTPS home, and drives it
// through call() instead of a socket, so no server or network is involved.
class WooShopTest : public ::testing::Test {
protected:
    // The credential is registered before any request. The true flag together with the https
    // address is what lets Basic authentication and query-string keys succeed;
    // AuthenticationFailures flips it to false to show both being refused.
    void SetUp() override {
        shop.addCredential("ck_test_key", "cs_test_secret");
        shop.setHome("https://127.0.0.1:8443", true);
    }
    // Builds a ShopRequest under the REST prefix, so "products/5" becomes
    // "/wp-json/wc/v3/products/5". The body is passed as raw text for the shop to parse. The
    // defaults (no parameters, no body, kAuth) make a plain call an authenticated GET-style
    // request.
    ShopReply call(const std::string& method, const std::string& resource, std::multimap<std::string, std::string> params = {},
                   const std::string& body = "", const std::string& auth = kAuth) {
        ShopRequest r;
        r.method = method;
        r.path = "/wp-json/wc/v3/" + resource;
        r.params = std::move(params);
        r.body = body;
        r.authorization = auth;
        return shop.handle(r);
    }
    static std::string header(const ShopReply& r, const std::string& name) {
        for (const auto& [k, v] : r.headers)
            if (k == name) return v;
        return "<none>";
    }
    WooShop shop;
};

// Totals and page counts are computed over the status-filtered set before paging. i % 3 == 0 marks
// i = 0, 3, …, 42 as completed, so there are 15 completed and 30 processing orders. With per_page
// 20 that gives pages of 20 and 10, and page 3 is empty but still answers 200 with total 30.
TEST_F(WooShopTest, OrdersArePagedOverTheFilteredSet) {
    for (int i = 0; i < 45; ++i) shop.add("orders", {{"status", i % 3 == 0 ? "completed" : "processing"}});
    struct Case {
        std::multimap<std::string, std::string> params;
        size_t count;
        std::string total, pages;
    };
    // Reading the last four cases: an empty status means no filter with the default page size, so
    // 10 rows and ceil(45/10) = 5 pages. "any" with per_page 7 gives ceil(45/7) = 7 pages. A
    // status nobody has gives total "0" and pages "0".
    const std::vector<Case> cases{
        {{{"status", "processing"}, {"per_page", "20"}, {"page", "1"}}, 20, "30", "2"},
        {{{"status", "processing"}, {"per_page", "20"}, {"page", "2"}}, 10, "30", "2"},
        {{{"status", "processing"}, {"per_page", "20"}, {"page", "3"}}, 0, "30", "2"},
        {{{"status", "completed,processing"}, {"per_page", "100"}}, 45, "45", "1"},
        {{{"status", ""}}, 10, "45", "5"},
        {{{"status", "any"}, {"per_page", "7"}}, 7, "45", "7"},
        {{{"status", "on-hold"}}, 0, "0", "0"},
    };
    for (const Case& c : cases) {
        ShopReply r = call("GET", "orders", c.params);
        ASSERT_EQ(r.status, 200) << r.body.dump();
        EXPECT_EQ(r.body.size(), c.count);
        EXPECT_EQ(header(r, "X-WP-Total"), c.total);
        EXPECT_EQ(header(r, "X-WP-TotalPages"), c.pages);
    }
    // Newest first, as WooCommerce sorts by date.
    ShopReply first = call("GET", "orders", {{"per_page", "2"}});
    // Only the first two ids are compared. The check passes only if the reply lists the larger id
    // first.
    EXPECT_GT(first.body[0]["id"].get<long long>(), first.body[1]["id"].get<long long>());
}

// per_page must lie in 1..100 and page must be a number of at least 1. Each bad value, sent alone,
// must produce a 400 that names that very parameter, both in the message text and as a key under
// data.params.
TEST_F(WooShopTest, PagingParametersAreValidated) {
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"per_page", "101"}, {"per_page", "0"}, {"page", "0"}, {"page", "x"}}) {
        // Products are used here to show that paging validation is not limited to orders.
        ShopReply r = call("GET", "products", {{name, value}});
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.body["code"], "rest_invalid_param");
        EXPECT_EQ(r.body["message"], "Invalid parameter(s): " + name);
        EXPECT_TRUE(r.body["data"]["params"].contains(name));
    }
}

// A sku query on products also matches variations. The match comes back as a row of type
// "variation" carrying its parent_id. A sku that matches nothing answers 200 with an empty array
// rather than an error.
TEST_F(WooShopTest, SkuLookupFindsProductsAndVariationsAndAnswersEmptyArrayOtherwise) {
    const long long parent = shop.add("products", {{"name", "Shirt"}, {"type", "variable"}, {"sku", "SH"}});
    shop.add("variations", {{"parent_id", parent}, {"sku", "SH-L"}});
    ShopReply v = call("GET", "products", {{"sku", "SH-L"}});
    ASSERT_EQ(v.body.size(), 1u);
    EXPECT_EQ(v.body[0]["type"], "variation");
    EXPECT_EQ(v.body[0]["parent_id"], parent);
    // Adding the variation must also have put one entry into the parent's variations list.
    EXPECT_EQ(call("GET", "products", {{"sku", "SH"}}).body[0]["variations"].size(), 1u);
    ShopReply none = call("GET", "products", {{"sku", "NOPE"}});
    EXPECT_EQ(none.status, 200);
    // Comparing the dump checks for an empty JSON array specifically, not null or an empty object.
    EXPECT_EQ(none.body.dump(), "[]");
}

// _fields trims spaces around names and drops unknown names. For products the members come back in
// the requested order. For other resources they keep the reply's own order (id before status even
// though status was asked first), and a dotted name keeps only that nested member, giving [] for
// an empty line_items.
TEST_F(WooShopTest, FieldsKeepOnlyTheMembersAskedFor) {
    const long long parent = shop.add("products", {{"name", "Shirt"}, {"type", "variable"}, {"sku", "SH"}});
    const long long child = shop.add("variations", {{"parent_id", parent}, {"sku", "SH-L"}});
    const long long order =
        shop.add("orders", {{"status", "processing"}, {"billing", {{"first_name", "A"}, {"email", "a@b.c"}}}});
    struct Case {
        std::string resource, fields;
        // An empty want switches the check to "billing came back whole": more than one member,
        // rather than an exact dump.
        std::string want;  // the first element (or the object), dumped
    };
    const std::vector<Case> cases{
        // Products come in the order asked for; a dotted name adds nothing.
        {"products?sku=SH-L", "sku,id,type,parent_id,dimensions.width,nothing",
         R"({"sku":"SH-L","id":)" + std::to_string(child) + R"(,"type":"variation","parent_id":)" +
             std::to_string(parent) + "}"},
        {"products/" + std::to_string(parent), " id , sku", R"({"id":)" + std::to_string(parent) + R"(,"sku":"SH"})"},
        // Other resources keep the answer's order and follow dotted names.
        {"orders", "status,billing.email,id",
         R"({"id":)" + std::to_string(order) + R"(,"status":"processing","billing":{"email":"a@b.c"}})"},
        {"orders", "line_items.name,id", R"({"id":)" + std::to_string(order) + R"(,"line_items":[]})"},
        {"orders", "billing.email,billing", ""},  // the whole member when asked for whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource + " _fields=" + c.fields);
        // Splits a resource such as "products?sku=SH-L" into the path and a single key=value pair.
        // When there is no '?', q is npos and substr(0, q) keeps the whole resource.
        const size_t q = c.resource.find('?');
        std::multimap<std::string, std::string> params{{"_fields", c.fields}};
        if (q != std::string::npos) {
            const std::string kv = c.resource.substr(q + 1);
            params.emplace(kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1));
        }
        ShopReply r = call("GET", c.resource.substr(0, q), params);
        ASSERT_EQ(r.status, 200) << r.body.dump();
        // Collection answers are checked by their first element, single-item answers by the object
        // itself.
        const Json& got = r.body.is_array() ? r.body.at(0) : r.body;
        if (c.want.empty())
            EXPECT_GT(got["billing"].size(), 1u) << got.dump();
        else
            EXPECT_EQ(got.dump(), c.want);
    }
    // An empty list filters nothing; an error answer is never filtered.
    EXPECT_GT(call("GET", "products", {{"_fields", ""}}).body.at(0).size(), 10u);
    // The id 999999 is far beyond anything added in this test, so the lookup fails and the error
    // code must survive the id-only filter.
    EXPECT_EQ(call("GET", "products/999999", {{"_fields", "id"}}).body["code"], "woocommerce_rest_product_invalid_id");
}

// The names are added in the order Cleo, Anna, Ben so that name order (Anna, Ben, Cleo) differs
// from creation order. Without orderby the reply follows name order: include Cleo,Ben answers Ben
// then Cleo. Non-numeric entries count as id 0 and match nobody.
TEST_F(WooShopTest, CustomersByIncludeList) {
    for (const char* name : {"Cleo", "Anna", "Ben"})
        shop.add("customers", {{"first_name", name}, {"last_name", "X"}, {"email", std::string(name) + "@x.y"}});
    std::vector<long long> ids;
    // ids is filled in the store's listing order, which the cases below take to be creation order:
    // ids[0] is Cleo, ids[1] Anna, ids[2] Ben.
    for (const Json& c : shop.objects("customers")) ids.push_back(c["id"].get<long long>());
    ASSERT_EQ(ids.size(), 3u);
    const std::string cleo = std::to_string(ids[0]), anna = std::to_string(ids[1]), ben = std::to_string(ids[2]);
    struct Case {
        std::multimap<std::string, std::string> params;
        std::vector<long long> want;
    };
    const std::vector<Case> cases{
        {{{"include", cleo + "," + ben + ",999"}}, {ids[2], ids[0]}},  // by name, unknown ids left out
        {{{"include", ben + "," + cleo}, {"orderby", "include"}}, {ids[2], ids[0]}},
        {{{"include", ""}}, {ids[1], ids[2], ids[0]}},  // no filter
        {{{"include", "abc"}}, {}},                     // not a number: id 0, nobody
        {{{"include", anna + ",x"}}, {ids[1]}},
    };
    for (const Case& c : cases) {
        ShopReply r = call("GET", "customers", c.params);
        ASSERT_EQ(r.status, 200) << r.body.dump();
        std::vector<long long> got;
        for (const Json& x : r.body) got.push_back(x["id"].get<long long>());
        // Streaming the first parameter's value identifies which case failed.
        EXPECT_EQ(got, c.want) << c.params.begin()->second;
        // X-WP-Total has to equal the number of customers actually matched, not the number of ids
        // listed.
        EXPECT_EQ(header(r, "X-WP-Total"), std::to_string(c.want.size()));
    }
}

// The error code depends on the method and on what went wrong. A missing or unknown key on a GET
// gives cannot_view. A known key with a wrong secret gives authentication_error. An
// unauthenticated DELETE gives cannot_delete, but only when the item exists.
TEST_F(WooShopTest, AuthenticationFailures) {
    EXPECT_EQ(call("GET", "orders", {}, "", "").body["code"], "woocommerce_rest_cannot_view");
    // An unknown key answers 401 with the listing message, just like a missing header.
    ShopReply unknown = call("GET", "orders", {}, "", "Basic Y2tfeDp5");  // ck_x:y
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(unknown.body["code"], "woocommerce_rest_cannot_view");
    EXPECT_EQ(unknown.body["message"], "Sorry, you cannot list resources.");
    // The key is known but the secret does not match, which is a different code from an unknown
    // key.
    ShopReply wrong = call("PUT", "orders/5", {}, "{}", "Basic Y2tfdGVzdF9rZXk6bm9wZQ==");  // ck_test_key:nope
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.body["code"], "woocommerce_rest_authentication_error");
    const long long p = shop.add("products", {{"name", "P"}});
    EXPECT_EQ(call("DELETE", "products/" + std::to_string(p), {}, "", "").body["code"], "woocommerce_rest_cannot_delete");
    // A product that does not exist answers as missing, key or not.
    EXPECT_EQ(call("DELETE", "products/999", {}, "", "").body["code"], "woocommerce_rest_product_invalid_id");
    // Keys in the query are accepted too (WooCommerce allows them over HTTPS).
    EXPECT_EQ(call("GET", "orders", {{"consumer_key", "ck_test_key"}, {"consumer_secret", "cs_test_secret"}}, "", "").status, 200);

    // Over plain HTTP WooCommerce looks only for an OAuth 1.0a signature.
    shop.setHome("http://127.0.0.1:8080", false);
    // After switching to plain HTTP, the same valid Basic header from kAuth is refused with 401
    // cannot_view.
    ShopReply basic = call("GET", "orders");
    EXPECT_EQ(basic.status, 401);
    EXPECT_EQ(basic.body["code"], "woocommerce_rest_cannot_view");
    // Query-string keys are refused over plain HTTP as well.
    EXPECT_EQ(call("GET", "orders", {{"consumer_key", "ck_test_key"}, {"consumer_secret", "cs_test_secret"}}, "", "").status, 401);
    // Once an oauth_consumer_key is present, the shop treats the request as OAuth and reports the
    // other OAuth parameters as missing.
    EXPECT_EQ(call("GET", "orders", {{"oauth_consumer_key", "ck_test_key"}}, "", "").body["code"],
              "woocommerce_rest_authentication_missing_parameter");
}

// Each resource kind has its own not-found code. For attribute terms, an unknown attribute gives
// taxonomy_invalid, while a known attribute (hence attr) with an unknown term gives term_invalid.
// An unknown path, or a method a collection does not take, gives rest_no_route. Every body must
// carry a string message and repeat the HTTP status in data.status.
TEST_F(WooShopTest, ErrorBodiesOfUnknownIdsAndRoutes) {
    struct Case {
        std::string method, resource, code;
        int status;
    };
    const long long attr = shop.add("attributes", {{"name", "Colour"}});
    const std::vector<Case> cases{
        {"GET", "products/999", "woocommerce_rest_product_invalid_id", 404},
        {"DELETE", "orders/999", "woocommerce_rest_shop_order_invalid_id", 404},
        {"GET", "customers/999", "woocommerce_rest_invalid_id", 404},
        {"PUT", "products/categories/999", "woocommerce_rest_term_invalid", 404},
        {"GET", "products/attributes/999/terms", "woocommerce_rest_taxonomy_invalid", 404},
        {"GET", "products/attributes/" + std::to_string(attr) + "/terms/999", "woocommerce_rest_term_invalid", 404},
        {"GET", "coupons/nothing/here", "rest_no_route", 404},
        {"DELETE", "products", "rest_no_route", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        // PUT requests get an empty JSON object as their body; the other methods send none.
        ShopReply r = call(c.method, c.resource, {}, c.method == "PUT" ? "{}" : "");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body["code"], c.code);
        EXPECT_TRUE(r.body["message"].is_string());
        EXPECT_EQ(r.body["data"]["status"], c.status);
    }
}

// A delete without force moves a post to the trash. It answers 200 with the item as it was before,
// marks it "trash" in the store and hides it from sku lookup. A second unforced delete gives 410.
// A forced delete removes it, after which a GET gives 404.
TEST_F(WooShopTest, DeleteWithoutForceTrashesPostsAndRefusesTerms) {
    const long long p = shop.add("products", {{"name", "P"}, {"sku", "P1"}});
    ShopReply trashed = call("DELETE", "products/" + std::to_string(p));
    EXPECT_EQ(trashed.status, 200);
    EXPECT_EQ(trashed.body["status"], "publish") << "the product as it was before";
    EXPECT_EQ(shop.object("products", p)["status"], "trash");
    EXPECT_EQ(call("GET", "products", {{"sku", "P1"}}).body.size(), 0u);
    EXPECT_EQ(call("DELETE", "products/" + std::to_string(p)).status, 410);
    EXPECT_EQ(call("DELETE", "products/" + std::to_string(p), {{"force", "true"}}).status, 200);
    EXPECT_EQ(call("GET", "products/" + std::to_string(p)).status, 404);

    // Terms such as tags, and customers, cannot be trashed, so an unforced delete of either
    // answers 501 instead of removing anything.
    const long long tag = shop.add("tags", {{"name", "New"}});
    ShopReply refused = call("DELETE", "products/tags/" + std::to_string(tag));
    EXPECT_EQ(refused.status, 501);
    EXPECT_EQ(refused.body["code"], "woocommerce_rest_trash_not_supported");
    const long long cust = shop.add("customers", {{"email", "a@b.c"}});
    EXPECT_EQ(call("DELETE", "customers/" + std::to_string(cust)).status, 501);
}

// meta_data in an update is merged by key. "points" reuses the stored entry, keeping id 5 and
// taking value "25". "tier" is appended, giving two entries rather than three.
TEST_F(WooShopTest, UpdatesValidateTypesAndMergeMetaData) {
    const long long c = shop.add("customers",
                                 {{"email", "ann@example.com"}, {"meta_data", {{{"id", 5}, {"key", "points"}, {"value", "10"}}}}});
    ShopReply r = call("PUT", "customers/" + std::to_string(c), {},
                       R"({"meta_data":[{"key":"points","value":"25"},{"key":"tier","value":"gold"}]})");
    ASSERT_EQ(r.status, 200) << r.body.dump();
    ASSERT_EQ(r.body["meta_data"].size(), 2u);
    EXPECT_EQ(r.body["meta_data"][0]["id"], 5);
    EXPECT_EQ(r.body["meta_data"][0]["value"], "25");
    EXPECT_EQ(r.body["meta_data"][1]["key"], "tier");

    const long long p = shop.add("products", {{"name", "P"}, {"sku", "P1"}});
    const std::string item = "products/" + std::to_string(p);
    // Prices must be JSON strings. The number 12.5 is refused with a per-parameter message under
    // data.params.
    ShopReply price = call("PUT", item, {}, R"({"regular_price": 12.5})");
    EXPECT_EQ(price.status, 400);
    EXPECT_EQ(price.body["data"]["params"]["regular_price"], "regular_price is not of type string.");
    // The string "0" is accepted for stock_quantity and stored as the integer 0. With manage_stock
    // on, that quantity sets stock_status to outofstock.
    ShopReply stock = call("PUT", item, {}, R"({"manage_stock": true, "stock_quantity": "0"})");
    ASSERT_EQ(stock.status, 200);
    EXPECT_EQ(stock.body["stock_quantity"], 0);
    EXPECT_EQ(stock.body["stock_status"], "outofstock");
    EXPECT_EQ(call("PUT", item, {}, "{not json").body["code"], "rest_invalid_json");

    const long long o = shop.add("orders", {{"status", "processing"}});
    // Order status is checked against the known statuses: "on-hold" is applied, while "lost" gives
    // 400.
    EXPECT_EQ(call("PUT", "orders/" + std::to_string(o), {}, R"({"status":"on-hold"})").body["status"], "on-hold");
    EXPECT_EQ(call("PUT", "orders/" + std::to_string(o), {}, R"({"status":"lost"})").status, 400);
}

// A second product with the same sku is refused with product_invalid_sku. Category names are
// compared ignoring case, so "tea" collides with "Tea". A tag without a name is refused as a
// missing parameter.
TEST_F(WooShopTest, DuplicatesAreRefused) {
    ASSERT_EQ(call("POST", "products", {}, R"({"name":"A","sku":"DUP"})").status, 201);
    ShopReply dup = call("POST", "products", {}, R"({"name":"B","sku":"DUP"})");
    EXPECT_EQ(dup.status, 400);
    EXPECT_EQ(dup.body["code"], "product_invalid_sku");
    ASSERT_EQ(call("POST", "products/categories", {}, R"({"name":"Tea"})").status, 201);
    EXPECT_EQ(call("POST", "products/categories", {}, R"({"name":"tea"})").body["code"], "term_exists");
    EXPECT_EQ(call("POST", "products/tags", {}, R"({"description":"no name"})").body["code"], "rest_missing_callback_param");
}

// A batch answers 200 overall even when one of its items fails. The failing item carries its own
// error object in the matching array, while the two creates succeed in the order they were sent.
TEST_F(WooShopTest, BatchEndpointsAndTheirLimit) {
    const long long p = shop.add("products", {{"name", "Shirt"}, {"type", "variable"}});
    nlohmann::json body{{"create", nlohmann::json::array()}, {"update", nlohmann::json::array()}};
    for (int i = 0; i < 2; ++i) body["create"].push_back({{"sku", "V" + std::to_string(i)}, {"regular_price", "1.00"}});
    body["update"].push_back({{"id", 999999}, {"regular_price", "2.00"}});
    ShopReply r = call("POST", "products/" + std::to_string(p) + "/variations/batch", {}, body.dump());
    ASSERT_EQ(r.status, 200) << r.body.dump();
    EXPECT_EQ(r.body["create"].size(), 2u);
    EXPECT_EQ(r.body["create"][1]["sku"], "V1");
    EXPECT_EQ(r.body["update"][0]["error"]["code"], "woocommerce_rest_product_variation_invalid_id");

    // All three batch routes share the 100-item limit. The delete ids 1..101 need not exist, since
    // only their count (one over the limit) matters, and it gives 413.
    for (const char* path : {"products/batch", "orders/batch", "customers/batch"}) {
        nlohmann::json big{{"delete", nlohmann::json::array()}};
        for (int i = 0; i < 101; ++i) big["delete"].push_back(i + 1);
        ShopReply tooBig = call("POST", path, {}, big.dump());
        EXPECT_EQ(tooBig.status, 413) << path;
        EXPECT_EQ(tooBig.body["code"], "woocommerce_rest_request_entity_too_large");
        EXPECT_EQ(tooBig.body["message"], "Unable to accept more than 100 items for this request.");
    }
    const long long o = shop.add("orders", {{"status", "processing"}});
    // Batches are also accepted by PUT. Updating and deleting the same order in one request yields
    // the updated status in "update" and the id in "delete". Afterwards shop.object returns null
    // for the removed order.
    ShopReply orders = call("PUT", "orders/batch", {},
                            R"({"update":[{"id":)" + std::to_string(o) + R"(,"status":"completed"}],"delete":[)" +
                                std::to_string(o) + "]}");
    EXPECT_EQ(orders.body["update"][0]["status"], "completed");
    EXPECT_EQ(orders.body["delete"][0]["id"], o);
    EXPECT_TRUE(shop.object("orders", o).is_null());
}

// loadSeed returns false and explains why for an unknown collection name; a collection given as an
// object instead of an array is also refused. A valid seed keeps explicit ids, links variations by
// parent_id and attribute terms by attribute_id, derives the attribute slug from its name, and
// registers extra key pairs.
TEST_F(WooShopTest, SeedShapeIsChecked) {
    std::string why;
    EXPECT_FALSE(shop.loadSeed(nlohmann::ordered_json::parse(R"({"widgets":[]})"), &why));
    EXPECT_EQ(why, "unknown collection \"widgets\"");
    // Only the return value is checked here, not why.
    EXPECT_FALSE(shop.loadSeed(nlohmann::ordered_json::parse(R"({"products":{}})"), &why));
    ASSERT_TRUE(shop.loadSeed(nlohmann::ordered_json::parse(
                                  R"({"products":[{"id":500,"name":"P"}],"variations":[{"id":501,"parent_id":500,"sku":"V"}],
                                      "attributes":[{"id":3,"name":"Size"}],"attribute_terms":[{"attribute_id":3,"name":"XL"}],
                                      "customers":[{"email":"x@y.z","downloads":[{"download_id":"d1"}]}],
                                      "credentials":[{"key":"ck_2","secret":"cs_2"}]})"),
                              &why))
        << why;
    EXPECT_EQ(call("GET", "products/500/variations/501").body["sku"], "V");
    EXPECT_EQ(call("GET", "products/attributes/3/terms").body[0]["name"], "XL");
    EXPECT_EQ(call("GET", "products/attributes/3").body["slug"], "pa_size");
    // The seeded customer had no id, so the assigned one is read back from the store.
    const long long cust = shop.objects("customers")[0]["id"];
    EXPECT_EQ(call("GET", "customers/" + std::to_string(cust) + "/downloads").body[0]["download_id"], "d1");
    // Requests authenticate with the key pair from the seed's credentials list, not only the one
    // added in SetUp.
    EXPECT_EQ(call("GET", "orders", {}, "", "Basic Y2tfMjpjc18y").status, 200);  // ck_2:cs_2
    // New posts continue after the seeded ids.
    EXPECT_GT(call("POST", "products", {}, R"({"name":"Q"})").body["id"].get<long long>(), 501);
}

// Seeded items are completed as if they had been saved. The Mug's price comes from sale_price,
// on_sale is set, and a managed stock of 0 gives outofstock. Attribute options given as "m","L"
// come back as the term names "L","M", neither in the given order nor in the terms' seed order.
TEST_F(WooShopTest, SeededProductsLookSaved) {
    ASSERT_TRUE(shop.loadSeed(nlohmann::ordered_json::parse(R"({
        "attributes": [{"id": 4, "name": "Size"}],
        "attribute_terms": [{"attribute_id": 4, "name": "M"}, {"attribute_id": 4, "name": "L"}],
        "products": [{"id": 10, "name": "Tee", "type": "variable", "sku": "TEE",
                      "attributes": [{"id": 4, "variation": true, "options": ["m", "L"]}, {"name": "Fit", "options": ["Slim"]}]},
                     {"id": 11, "name": "Mug", "sku": "MUG", "regular_price": "8.00", "sale_price": "6.50",
                      "manage_stock": true, "stock_quantity": 0}],
        "variations": [{"id": 12, "parent_id": 10, "sku": "TEE-M", "regular_price": "20.00",
                        "attributes": [{"id": 4, "option": "m"}, {"name": "Fit", "option": "Slim"}]}]})"),
                              nullptr));
    const Json mug = shop.object("products", 11);
    EXPECT_EQ(mug["price"], "6.50");
    EXPECT_EQ(mug["on_sale"], true);
    EXPECT_EQ(mug["stock_status"], "outofstock");
    const Json tee = shop.object("products", 10);
    EXPECT_EQ(tee["attributes"][0]["slug"], "pa_size");
    EXPECT_EQ(tee["attributes"][0]["options"], Json::array({"L", "M"}));
    // An attribute without an id is a custom one: it gets id 0, a slug equal to its name, and
    // position, visible and variation defaults.
    EXPECT_EQ(tee["attributes"][1], (Json{{"id", 0}, {"name", "Fit"}, {"slug", "Fit"}, {"position", 0}, {"visible", false},
                                         {"variation", false}, {"options", {"Slim"}}}));
    const Json v = shop.object("variations", 12);
    // This variation has no sale price, so its price is its regular_price.
    EXPECT_EQ(v["price"], "20.00");
    // "Fit" is not a variation attribute of the parent.
    EXPECT_EQ(v["attributes"], Json::array({Json{{"id", 4}, {"name", "Size"}, {"slug", "pa_size"}, {"option", "M"}}}));
}

// TOBRIX_SOURCE_DIR has to be supplied at build time so the test can find the demo seed in the
// source tree. A path that cannot be read makes loadSeedFile fail with "cannot read " followed by
// the path.
TEST(WooSimSeed, DemoSeedLoads) {
    WooSim sim;
    std::string why;
    ASSERT_TRUE(sim.loadSeedFile(std::string(TOBRIX_SOURCE_DIR) + "/tools/woo-sim/seed-demo.json", &why)) << why;
    EXPECT_EQ(sim.object("products", 102)["variations"].size(), 2u);
    EXPECT_EQ(sim.objects("orders").size(), 3u);
    EXPECT_FALSE(sim.loadSeedFile("/nonexistent/seed.json", &why));
    EXPECT_EQ(why, "cannot read /nonexistent/seed.json");
}

// ---- The server around it ----------------------------------------------------------------

TEST(WooSimServer, FaultsStrikeTheChosenPathOrEveryNthRequest) {
    // Two faults are armed: every 3rd request gets an HTML 500, and the first request on the
    // orders path gets a single 429. Counting covers all requests, so of six product GETs the 3rd
    // and 6th fail. The 7th request hits orders and takes the 429, and the 8th is neither a
    // multiple of 3 nor on an armed path.
    Options o;
    o.https = true;
    WooSim sim(o);
    ASSERT_TRUE(sim.start()) << sim.error();
    Fault nth;
    nth.kind = FaultKind::ServerErrorHtml;
    nth.everyNth = 3;
    sim.addFault(nth);
    Fault onOrders;
    onOrders.kind = FaultKind::TooManyRequests;
    onOrders.path = "orders";
    onOrders.times = 1;
    sim.addFault(onOrders);

    // The client trusts only the CA file the simulator writes and verifies the server certificate
    // against it.
    httplib::SSLClient cli("127.0.0.1", sim.port());
    cli.set_ca_cert_path(sim.caFile().c_str());
    cli.enable_server_certificate_verification(true);
    // Keep-alive makes all eight requests share one connection, which connectionsAccepted() checks
    // at the end.
    cli.set_keep_alive(true);
    cli.set_basic_auth("ck_test_key", "cs_test_secret");
    std::vector<int> statuses;
    for (int i = 0; i < 6; ++i) {
        auto res = cli.Get("/wp-json/wc/v3/products");
        ASSERT_TRUE(res);
        statuses.push_back(res->status);
        if (res->status == 500) {
            EXPECT_NE(res->body.find("<html>"), std::string::npos);
        }
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 500, 200, 200, 500}));
    auto limited = cli.Get("/wp-json/wc/v3/orders?status=processing");
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->status, 429);
    EXPECT_EQ(limited->get_header_value("Retry-After"), "1");
    EXPECT_EQ(limited->get_header_value("Content-Type"), "text/html");  // the host's page, not WooCommerce's
    EXPECT_NE(limited->body.find("<title>429 Too Many Requests</title>"), std::string::npos);
    auto again = cli.Get("/wp-json/wc/v3/orders?status=processing");  // spent after one strike
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);

    const auto reqs = sim.requests();
    // The log records faulted requests too: six product GETs plus two order GETs. Entry 6 is the
    // throttled one, with its path and query parsed.
    ASSERT_EQ(reqs.size(), 8u);
    EXPECT_EQ(reqs[6].status, 429);
    EXPECT_EQ(reqs[6].resource(), "orders");
    EXPECT_EQ(reqs[6].param("status"), "processing");
    EXPECT_EQ(reqs[6].query, "status=processing");
    EXPECT_EQ(sim.connectionsAccepted(), 1u);
    // After stop() the simulator reports that it is no longer running.
    sim.stop();
    EXPECT_FALSE(sim.running());
}

// GETs wait readMs, PUTs wait writeMs, and a batch waits batchMs plus batchItemMs for each item.
// Three updates and one delete make four items, so at least 100 + 4 × 150 = 700 ms. The upper
// bounds on get and put only separate the read delay from the write delay.
TEST(WooSimServer, LatencyProfileByKindOfRequest) {
    WooSim sim;
    LatencyProfile pace;
    pace.readMs = 50;
    pace.writeMs = 300;
    pace.batchMs = 100;
    pace.batchItemMs = 150;
    sim.setLatencyProfile(pace);
    // The product is added before start(), so the PUT targets an id that exists.
    const long long id = sim.add("products", {{"name", "A"}, {"sku", "A"}});
    ASSERT_TRUE(sim.start()) << sim.error();
    httplib::Client cli("127.0.0.1", sim.port());
    // (Over plain HTTP the shop refuses Basic authentication: the time to
    // the answer is what counts here.)
    cli.set_basic_auth("ck_test_key", "cs_test_secret");
    // Measures wall time in milliseconds with a steady clock. An ASSERT inside the lambda ends
    // only the lambda, so a failed request still yields a duration.
    auto timed = [&](auto&& f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    const double get = timed([&] { ASSERT_TRUE(cli.Get("/wp-json/wc/v3/products")); });
    const double put = timed([&] {
        ASSERT_TRUE(cli.Put("/wp-json/wc/v3/products/" + std::to_string(id), "{}", "application/json"));
    });
    const std::string items = R"({"update":[{"id":1},{"id":2},{"id":3}],"delete":[4]})";
    const double batch =
        timed([&] { ASSERT_TRUE(cli.Post("/wp-json/wc/v3/products/batch", items, "application/json")); });
    EXPECT_GE(get, 50);
    EXPECT_LT(get, 300);
    EXPECT_GE(put, 300);
    EXPECT_LT(put, 700);
    EXPECT_GE(batch, 100 + 4 * 150);
    // Exactly three requests reached the simulator, one per timed call.
    EXPECT_EQ(sim.requestCount(), 3u);
}

// After start() the simulator has written its own CA file, and a client that verifies against it
// can complete a TLS handshake. The exact body "[]" shows an unmatched sku answered as an empty
// array over HTTPS too.
TEST(WooSimServer, HttpsServesWithItsOwnCertificate) {
    Options o;
    o.https = true;
    WooSim sim(o);
    ASSERT_TRUE(sim.start()) << sim.error();
    ASSERT_FALSE(sim.caFile().empty());
    httplib::SSLClient cli("127.0.0.1", sim.port());
    cli.set_ca_cert_path(sim.caFile().c_str());
    cli.enable_server_certificate_verification(true);
    cli.set_basic_auth("ck_test_key", "cs_test_secret");
    auto res = cli.Get("/wp-json/wc/v3/products?sku=none");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "[]");
    // At least one TLS handshake must have been counted by the server.
    EXPECT_GE(sim.tlsHandshakes(), 1);
}

}  // namespace
}  // namespace woosim
