// The simulator answers as the real WooCommerce shop does. Every test sends
// the same requests to the simulator and, when scripts/peer-woo.sh started
// it, to the real shop, and holds both to the answers the real shop gave.
// The tests make what they need under SKUs of their own and remove it, so
// they can run again on a shop that earlier runs changed.
#include <gtest/gtest.h>

#include <ctime>

#include "ShopPeer.h"
#include "WooSim.h"
#include "db/SysFuncGlobal.h"
#include "woo/WooRecordJson.h"
#include "woo/api/WooOAuth.h"

namespace tobrix {
namespace {

using test::ShopAnswer;
using test::ShopAuth;
using test::shopCall;
using test::ShopTarget;
using Json = nlohmann::ordered_json;

// Reads a string member, giving an empty string when j is not an object, lacks the member or holds
// something other than a string there.
std::string str(const Json& j, const char* member) {
    return j.is_object() && j.contains(member) && j[member].is_string() ? j[member].get<std::string>() : "";
}
// Reads an integer member, giving 0 in the same cases and also for a numeric string or a
// fractional number, so a missing id reads as 0.
long long num(const Json& j, const char* member) {
    return j.is_object() && j.contains(member) && j[member].is_number_integer() ? j[member].get<long long>() : 0;
}

// Creates products and removes them when the test ends.
class Made {
public:
    explicit Made(const ShopTarget& shop) : shop_(shop) {}
    // Deletes with force=true so items skip the trash, newest first, so a product goes before an
    // attribute kept earlier; the answers of these deletes are not checked.
    ~Made() {
        for (auto it = ids_.rbegin(); it != ids_.rend(); ++it)
            shopCall(shop_, "DELETE", it->first + "/" + std::to_string(it->second), {{"force", "true"}});
    }
    // Copying is forbidden because each copy's destructor would delete the same ids again.
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    // POSTs `body` to `collection`; the answer's id is removed at the end.
    ShopAnswer create(const std::string& collection, const Json& body) {
        // Only a 201 answer registers the id, so a refused create leaves nothing to delete.
        ShopAnswer a = shopCall(shop_, "POST", collection, {}, body.dump());
        if (a.status == 201) keep(collection, num(a.json, "id"));
        return a;
    }
    // For things made without create, such as an attribute or the items of a batch.
    void keep(const std::string& collection, long long id) { ids_.emplace_back(collection, id); }

private:
    // A reference, so a Made must not outlive the ShopTarget it was built with.
    const ShopTarget& shop_;
    std::vector<std::pair<std::string, long long>> ids_;
};

// Sorted so comparisons do not depend on the order the shop lists products in; an answer that is
// not an array gives an empty list.
std::vector<std::string> skusOf(const ShopAnswer& a) {
    std::vector<std::string> out;
    if (a.json.is_array())
        for (const Json& p : a.json) out.push_back(str(p, "sku"));
    std::sort(out.begin(), out.end());
    return out;
}

// An answer in short: status, code and message, for comparing error answers.
std::string brief(const ShopAnswer& a) {
    // A request that got no answer shows its transport error, so it never equals an expected
    // status line.
    if (!a.error.empty()) return "no answer: " + a.error;
    return std::to_string(a.status) + " " + a.code() + " | " + a.message();
}

class ShopParityTest : public test::BothShopsTest {};

// ---- SKUs --------------------------------------------------------------------------------------

TEST_F(ShopParityTest, SkuLookUpIgnoresCaseAndDoesNotTrimTheParts) {
    const std::string a = test::uniqueSku("TbxLookA"), b = test::uniqueSku("TbxLookB");
    // The body runs once per shop with its own Made, so ids made on one shop are only deleted on
    // that shop.
    forEachShop([&](const ShopTarget& shop) {
        Made made(shop);
        ASSERT_EQ(made.create("products", {{"name", "Look A"}, {"sku", a}, {"regular_price", "1.00"}}).status, 201);
        ASSERT_EQ(made.create("products", {{"name", "Look B"}, {"sku", b}, {"regular_price", "1.00"}}).status, 201);
        struct Case {
            std::string sku;
            std::vector<std::string> found;
        };
        const std::vector<Case> cases{
            {sfg_Lower(a), {a}},          // case does not matter
            {a + ", " + b, {a}},          // " B" is looked up with its blank
            {a + "," + b, {a, b}},        // a plain list finds both
            {"  " + a + "\t", {a}},       // the whole value is trimmed
            {a + "%20", {a}},             // percent escapes are removed
        };
        for (const Case& c : cases) {
            SCOPED_TRACE("sku=" + c.sku);
            // Each case is a separate lookup, and the found SKUs are compared as sorted lists with
            // the expected ones.
            ShopAnswer r = shopCall(shop, "GET", "products", {{"sku", c.sku}});
            ASSERT_EQ(r.status, 200) << r.body;
            std::vector<std::string> want = c.found;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(skusOf(r), want);
        }
    });
}

TEST_F(ShopParityTest, AnEmptyOrZeroSkuFiltersNothing) {
    const std::string a = test::uniqueSku("TbxAll");
    forEachShop([&](const ShopTarget& shop) {
        Made made(shop);
        ASSERT_EQ(made.create("products", {{"name", "All 1"}, {"sku", a + "-1"}}).status, 201);
        ASSERT_EQ(made.create("products", {{"name", "All 2"}, {"sku", a + "-2"}}).status, 201);
        // Once trimmed and unescaped as the lookup test shows, each value is empty or "0", and the
        // shop then returns the unfiltered list instead of nothing.
        for (const std::string sku : {"", "0", " ", "%20", " 0 "}) {
            SCOPED_TRACE("sku=\"" + sku + "\"");
            ShopAnswer r = shopCall(shop, "GET", "products", {{"sku", sku}});
            ASSERT_EQ(r.status, 200) << r.body;
            ASSERT_TRUE(r.json.is_array());
            EXPECT_GE(r.json.size(), 2u) << "an unfiltered list of the newest products";
            EXPECT_GE(std::stol(r.header("X-WP-Total")), 2);
            // The unfiltered list holds no variations, although a SKU filter can find them.
            for (const Json& p : r.json) EXPECT_NE(str(p, "type"), "variation");
        }
    });
}

TEST_F(ShopParityTest, SkusAreUniqueWithoutRegardToCase) {
    const std::string sku = test::uniqueSku("TbxUniq");
    forEachShop([&](const ShopTarget& shop) {
        Made made(shop);
        ShopAnswer first = made.create("products", {{"name", "Uniq 1"}, {"sku", sku}});
        ASSERT_EQ(first.status, 201) << first.body;
        // The lowercase SKU collides with the first product's, so this create is refused and Made
        // registers nothing.
        ShopAnswer dup = made.create("products", {{"name", "Uniq 2"}, {"sku", sfg_Lower(sku)}});
        EXPECT_EQ(brief(dup), "400 product_invalid_sku | Invalid or duplicated SKU.");
        // The refusal suggests the refused SKU with "-1" appended and names the product that
        // already holds it.
        EXPECT_EQ(dup.json["data"]["unique_sku"], sfg_Lower(sku) + "-1");
        EXPECT_EQ(dup.json["data"]["resource_id"], first.json["id"]);

        ShopAnswer other = made.create("products", {{"name", "Uniq 3"}, {"sku", sku + "-X"}});
        ASSERT_EQ(other.status, 201);
        // The same rule holds on update: another product may not take the first one's SKU in
        // uppercase.
        ShopAnswer renamed = shopCall(shop, "PUT", "products/" + std::to_string(num(other.json, "id")), {},
                                      Json{{"sku", sfg_Upper(sku)}}.dump());
        EXPECT_EQ(brief(renamed), "400 product_invalid_sku | Invalid or duplicated SKU.");
        // Blanks, tabs and escapes are cleaned away as from any text field.
        ShopAnswer cleaned = made.create("products", {{"name", "Uniq 4"}, {"sku", "  " + sku + "\t-%41Z  "}});
        ASSERT_EQ(cleaned.status, 201) << cleaned.body;
        // Trace: the outer blanks go, the tab becomes one blank and the %41 escape is dropped,
        // leaving sku + " -Z".
        EXPECT_EQ(str(cleaned.json, "sku"), sku + " -Z");
    });
}

TEST_F(ShopParityTest, ATrashedProductKeepsItsSkuFromNewProducts) {
    const std::string sku = test::uniqueSku("TbxTrash");
    forEachShop([&](const ShopTarget& shop) {
        Made made(shop);
        ShopAnswer p = made.create("products", {{"name", "Trash 1"}, {"sku", sku}, {"regular_price", "3.00"}});
        ASSERT_EQ(p.status, 201);
        const std::string item = "products/" + std::to_string(num(p.json, "id"));
        // A DELETE without force only trashes the product; it stays in Made's list and is
        // force-deleted at the end like the rest.
        ShopAnswer trashed = shopCall(shop, "DELETE", item);
        ASSERT_EQ(trashed.status, 200) << trashed.body;
        // The trash answer still shows the product as published.
        EXPECT_EQ(str(trashed.json, "status"), "publish") << "the answer shows the product before it was trashed";
        // Deleting it again answers 410, not 200 or 404.
        EXPECT_EQ(brief(shopCall(shop, "DELETE", item)), "410 woocommerce_rest_already_trashed | The product has already been deleted.");
        // The SKU lookup no longer finds the trashed product.
        EXPECT_EQ(shopCall(shop, "GET", "products", {{"sku", sku}}).body, "[]");

        ShopAnswer again = made.create("products", {{"name", "Trash 2"}, {"sku", sku}});
        // A new product with the trashed product's SKU is refused by the lookup table check, not
        // by the duplicate-SKU refusal seen in the test above.
        EXPECT_EQ(brief(again), "400 woocommerce_rest_product_not_created | The product with SKU (" + sku +
                                    ") you are trying to insert is already present in the lookup table");
        // Another product may take the SKU over by an update.
        ShopAnswer other = made.create("products", {{"name", "Trash 3"}, {"sku", sku + "-B"}});
        ASSERT_EQ(other.status, 201);
        ShopAnswer moved = shopCall(shop, "PUT", "products/" + std::to_string(num(other.json, "id")), {},
                                    Json{{"sku", sku}}.dump());
        // The update succeeds and the SKU comes back as sent.
        EXPECT_EQ(moved.status, 200) << moved.body;
        EXPECT_EQ(str(moved.json, "sku"), sku);
    });
}

// ---- What the shop stores ---------------------------------------------------------------------------

TEST_F(ShopParityTest, NamesAndDescriptionsComeBackHtmlEscaped) {
    const std::string sku = test::uniqueSku("TbxHtml");
    // Mixes a tag, bare "&", "<" and ">", a known and an unknown entity and an apostrophe, to show
    // which of them the answer escapes.
    const std::string name = "Tea & Coffee \"Best\" <b>x</b> a > b 5 < 6 &copy; &bogus; O'Neil";
    const std::string description = "<div class=\"x\">d</div> <script>alert(1)</script> <img src=\"x.png\" onerror=\"y\"> x < y & z";
    forEachShop([&](const ShopTarget& shop) {
        Made made(shop);
        ShopAnswer p = made.create("products", {{"name", name}, {"sku", sku}, {"description", description},
                                                {"short_description", "x < y & z"}});
        ASSERT_EQ(p.status, 201) << p.body;
        // Bare &, < and > become entities, &copy; stays, &bogus; is escaped as text, the
        // apostrophe becomes &#039;, while the double quotes and the b tag pass unchanged.
        EXPECT_EQ(str(p.json, "name"), "Tea &amp; Coffee \"Best\" <b>x</b> a &gt; b 5 &lt; 6 &copy; &amp;bogus; O&#039;Neil");
        // The script element loses its tags but keeps its text, the onerror attribute is dropped
        // from the img, and the loose < and & are escaped.
        EXPECT_EQ(str(p.json, "description"), "<div class=\"x\">d</div> alert(1) <img src=\"x.png\"> x &lt; y &amp; z");
        EXPECT_EQ(str(p.json, "short_description"), "x &lt; y &amp; z");
        // The slug keeps only letters and digits joined by single hyphens; the apostrophe of
        // O'Neil is dropped without a hyphen.
        EXPECT_EQ(str(p.json, "slug"), "tea-coffee-best-x-a-b-5-6-bogus-oneil");
        // HtmlUnescape turns the escaped short description back into the text that was sent.
        EXPECT_EQ(wooj::HtmlUnescape(str(p.json, "short_description")), "x < y & z");

        const std::string cat = "Tea & Coffee <i>" + sku + "</i> 'q'";
        ShopAnswer c = shopCall(shop, "POST", "products/categories", {}, Json{{"name", cat}, {"description", "A & B <b>c</b>"}}.dump());
        ASSERT_EQ(c.status, 201) << c.body;
        // Category names lose their tags entirely and escape the &, but keep single quotes as they
        // are, unlike product names.
        EXPECT_EQ(str(c.json, "name"), "Tea &amp; Coffee " + sku + " 'q'");
        EXPECT_EQ(str(c.json, "slug"), "tea-coffee-" + sfg_Lower(sku) + "-q");
        // The same name again is the same term, escaped or not.
        ShopAnswer again = shopCall(shop, "POST", "products/categories", {}, Json{{"name", cat}}.dump());
        // term_exists shows that the repeated name matches the category just made.
        EXPECT_EQ(again.code(), "term_exists");
        // Made does not track categories, so this one is force-deleted here; the answer c is still
        // checked afterwards.
        shopCall(shop, "DELETE", "products/categories/" + std::to_string(num(c.json, "id")), {{"force", "true"}});
        EXPECT_EQ(str(c.json, "description"), "A &amp; B <b>c</b>");
    });
}

TEST_F(ShopParityTest, AttributesCarryNameSlugAndPositionAndVariationsKeepOnlyTheirParentsOnes) {
    // Nine characters from the third on of a unique string tag the attribute's name and slug.
    const std::string tag = test::uniqueSku("c").substr(2, 9);
    forEachShop([&](const ShopTarget& shop) {
        Made made(shop);
        ShopAnswer attr = shopCall(shop, "POST", "products/attributes", {}, Json{{"name", "Colour " + tag}, {"slug", "tc" + tag}}.dump());
        ASSERT_EQ(attr.status, 201) << attr.body;
        const long long attrId = num(attr.json, "id");
        // Kept before the parent product, so Made's newest-first cleanup removes the product
        // before the attribute.
        made.keep("products/attributes", attrId);
        for (const char* term : {"Red", "Blue"})
            ASSERT_EQ(shopCall(shop, "POST", "products/attributes/" + std::to_string(attrId) + "/terms", {},
                               Json{{"name", term}}.dump()).status, 201);

        const std::string sku = test::uniqueSku("TbxVar");
        // Three attributes: the global one by id with options in mixed case, a local Material not
        // used for variations, and a local Fit with an explicit position.
        ShopAnswer parent = made.create(
            "products", {{"name", "Var"}, {"type", "variable"}, {"sku", sku},
                         {"attributes", Json::array({Json{{"id", attrId}, {"variation", true}, {"visible", true}, {"options", {"red", "Blue"}}},
                                                     Json{{"name", "Material"}, {"variation", false}, {"options", {"Wool", "Silk"}}},
                                                     Json{{"name", "Fit"}, {"variation", true}, {"position", 5}, {"options", {"Slim", "Loose"}}}})}});
        ASSERT_EQ(parent.status, 201) << parent.body;
        const Json& pa = parent.json["attributes"];
        ASSERT_EQ(pa.size(), 3u) << pa.dump();
        // The global attribute comes back with the shop's name, a pa_-prefixed slug and the terms'
        // names, Blue before Red, although "red" was sent in lowercase.
        EXPECT_EQ(pa[0], (Json{{"id", attrId}, {"name", "Colour " + tag}, {"slug", "pa_tc" + tag}, {"position", 0},
                               {"visible", true}, {"variation", true}, {"options", {"Blue", "Red"}}}));
        // A local attribute has id 0, its name as slug, position 0, and visible false, since none
        // was sent.
        EXPECT_EQ(pa[1], (Json{{"id", 0}, {"name", "Material"}, {"slug", "Material"}, {"position", 0}, {"visible", false},
                               {"variation", false}, {"options", {"Wool", "Silk"}}}));
        // A position that is sent is kept, and Fit's slug is its name as given.
        EXPECT_EQ(pa[2]["position"], 5);
        EXPECT_EQ(pa[2]["slug"], "Fit");

        const std::string parentPath = "products/" + std::to_string(num(parent.json, "id")) + "/variations";
        // The variation names four attributes: the global one by id with a lowercase option,
        // Material (not a variation attribute), Fit in lowercase, and Bogus, which the parent
        // lacks.
        ShopAnswer v = shopCall(shop, "POST", parentPath, {},
                                Json{{"sku", sku + "-R"}, {"regular_price", "5"},
                                     {"attributes", Json::array({Json{{"id", attrId}, {"option", "red"}},
                                                                 Json{{"name", "Material"}, {"option", "Wool"}},
                                                                 Json{{"name", "fit"}, {"option", "Slim"}},
                                                                 Json{{"name", "Bogus"}, {"option", "x"}}})}}
                                    .dump());
        ASSERT_EQ(v.status, 201) << v.body;
        // Only the parent's variation attributes survive: Colour with its option turned into the
        // term name Red, and Fit, matched regardless of case, with the parent's name but the slug
        // from the name sent. Material and Bogus are dropped.
        EXPECT_EQ(v.json["attributes"],
                  (Json::array({Json{{"id", attrId}, {"name", "Colour " + tag}, {"slug", "pa_tc" + tag}, {"option", "Red"}},
                                Json{{"id", 0}, {"name", "Fit"}, {"slug", "fit"}, {"option", "Slim"}}})));
        // The variation's price follows its regular price.
        EXPECT_EQ(str(v.json, "price"), "5");
    });
}

TEST_F(ShopParityTest, CreatedAnswersCarryTheirLocationAndDerivedMembers) {
    const std::string sku = test::uniqueSku("TbxMade");
    forEachShop([&](const ShopTarget& shop) {
        Made made(shop);
        ShopAnswer p = made.create("products", {{"name", "Made"}, {"sku", sku}, {"regular_price", "10.00"},
                                                {"sale_price", "8.00"}, {"manage_stock", true}, {"stock_quantity", 0}});
        ASSERT_EQ(p.status, 201) << p.body;
        // Location names the new product under the shop's own URL and REST path.
        EXPECT_EQ(p.header("Location"), shop.url + "/wp-json/wc/v3/products/" + std::to_string(num(p.json, "id")));
        // With a sale price set, price is the sale price and on_sale is true; managed stock of 0
        // makes the product out of stock.
        EXPECT_EQ(str(p.json, "price"), "8.00");
        EXPECT_EQ(p.json["on_sale"], true);
        EXPECT_EQ(str(p.json, "stock_status"), "outofstock");
    });
}

// ---- Refusals ----------------------------------------------------------------------------------------

TEST_F(ShopParityTest, AnUnknownOrderStatusIsRefused) {
    // The enum the shop prints for order listings; the PUT message below lists the same values
    // without any and trash.
    const std::string known = "any, trash, auto-draft, pending, processing, on-hold, completed, cancelled, refunded, failed, and checkout-draft";
    forEachShop([&](const ShopTarget& shop) {
        ShopAnswer one = shopCall(shop, "GET", "orders", {{"status", "lost"}});
        EXPECT_EQ(brief(one), "400 rest_invalid_param | Invalid parameter(s): status");
        // The message indexes the status as a list element, status[0]; with "processing,lost" the
        // bad one is status[1].
        EXPECT_EQ(one.json["data"]["params"]["status"], "status[0] is not one of " + known + ".");
        EXPECT_EQ(one.json["data"]["details"]["status"]["code"], "rest_not_in_enum");
        ShopAnswer second = shopCall(shop, "GET", "orders", {{"status", "processing,lost"}});
        EXPECT_EQ(second.json["data"]["params"]["status"], "status[1] is not one of " + known + ".");
        // The PUT is refused on the status before the unknown order id matters.
        ShopAnswer put = shopCall(shop, "PUT", "orders/999999999", {}, R"({"status":"lost"})");
        EXPECT_EQ(brief(put), "400 rest_invalid_param | Invalid parameter(s): status");
        EXPECT_EQ(put.json["data"]["params"]["status"],
                  "status is not one of auto-draft, pending, processing, on-hold, completed, cancelled, refunded, "
                  "failed, and checkout-draft.");
        // An empty status filters nothing and is accepted.
        EXPECT_EQ(shopCall(shop, "GET", "orders", {{"status", ""}, {"per_page", "1"}}).status, 200);
        // Products check status against their own, different list.
        ShopAnswer products = shopCall(shop, "GET", "products", {{"status", "bogus"}});
        EXPECT_EQ(products.json["data"]["params"]["status"],
                  "status is not one of any, future, trash, draft, pending, private, and publish.");
    });
}

TEST_F(ShopParityTest, UnknownIdsAnswerAsTheShopDoes) {
    // Each case holds the method, the path, whether the shop's key is sent, and the brief answer
    // expected.
    struct Case {
        std::string method, resource;
        ShopAuth auth;
        std::string expected;
    };
    const std::string productNotFound = "404 woocommerce_rest_product_invalid_id | Invalid ID.";
    const std::string variationNotFound = "404 woocommerce_rest_product_variation_invalid_id | Invalid ID.";
    const std::string termNotFound = "404 woocommerce_rest_term_invalid | Resource does not exist.";
    // Unknown ids give 404 on GET and DELETE but 400 on PUT; without a key, products and
    // attributes still answer about the id while orders and customers answer 401; a customer
    // DELETE without force answers 501.
    const std::vector<Case> cases{
        {"GET", "products/999999999", ShopAuth::Basic, productNotFound},
        {"GET", "products/999999999", ShopAuth::None, productNotFound},
        {"PUT", "products/999999999", ShopAuth::Basic, "400 woocommerce_rest_product_invalid_id | Invalid ID."},
        {"PUT", "products/999999999", ShopAuth::None, "400 woocommerce_rest_product_invalid_id | Invalid ID."},
        {"DELETE", "products/999999999", ShopAuth::None, productNotFound},
        {"GET", "products/999999999/variations/999999998", ShopAuth::Basic, variationNotFound},
        {"GET", "products/999999999/variations/999999998", ShopAuth::None, variationNotFound},
        {"PUT", "products/999999999/variations/999999998", ShopAuth::Basic, variationNotFound},
        {"DELETE", "products/999999999/variations/999999998", ShopAuth::Basic, variationNotFound},
        {"GET", "orders/999999999", ShopAuth::Basic, "404 woocommerce_rest_shop_order_invalid_id | Invalid ID."},
        {"GET", "orders/999999999", ShopAuth::None, "401 woocommerce_rest_cannot_view | Sorry, you cannot view this resource."},
        {"PUT", "orders/999999999", ShopAuth::Basic, "400 woocommerce_rest_shop_order_invalid_id | Invalid ID."},
        {"DELETE", "orders/999999999", ShopAuth::Basic, "404 woocommerce_rest_shop_order_invalid_id | Invalid ID."},
        {"GET", "customers/999999999", ShopAuth::Basic, "404 woocommerce_rest_invalid_id | Invalid resource ID."},
        {"GET", "customers/999999999", ShopAuth::None, "401 woocommerce_rest_cannot_view | Sorry, you cannot view this resource."},
        {"PUT", "customers/999999999", ShopAuth::Basic, "400 woocommerce_rest_invalid_id | Invalid resource ID."},
        {"DELETE", "customers/999999999", ShopAuth::Basic, "501 woocommerce_rest_trash_not_supported | Customers do not support trashing."},
        {"GET", "customers/999999999/downloads", ShopAuth::Basic, "404 woocommerce_rest_customer_invalid | Resource does not exist."},
        {"GET", "products/attributes/999999", ShopAuth::Basic, "404 woocommerce_rest_taxonomy_invalid | Resource does not exist."},
        {"PUT", "products/attributes/999999", ShopAuth::None, "404 woocommerce_rest_taxonomy_invalid | Resource does not exist."},
        {"GET", "products/attributes/999999/terms", ShopAuth::None, "404 woocommerce_rest_taxonomy_invalid | Taxonomy does not exist."},
        {"GET", "products/categories/999999999", ShopAuth::None, termNotFound},
        {"DELETE", "products/tags/999999999", ShopAuth::Basic, termNotFound},
        {"GET", "products/shipping_classes/999999999", ShopAuth::Basic, termNotFound},
        {"GET", "products/reviews/999999999", ShopAuth::None, "404 woocommerce_rest_review_invalid_id | Invalid review ID."},
        {"GET", "products", ShopAuth::None, "401 woocommerce_rest_cannot_view | Sorry, you cannot list resources."},
        {"POST", "products/batch", ShopAuth::None, "401 woocommerce_rest_cannot_batch | Sorry, you are not allowed to batch manipulate this resource."},
        {"GET", "coupons/nothing/here", ShopAuth::Basic, "404 rest_no_route | No route was found matching the URL and request method."},
    };
    forEachShop([&](const ShopTarget& shop) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.method + " " + c.resource + (c.auth == ShopAuth::None ? " without a key" : ""));
            // A PUT sends an empty JSON object as body; the other methods send none.
            EXPECT_EQ(brief(shopCall(shop, c.method, c.resource, {}, c.method == "PUT" ? "{}" : "", c.auth)), c.expected);
        }
        // Listing the variations of an unknown product gives an empty array, not an error.
        EXPECT_EQ(shopCall(shop, "GET", "products/999999999/variations").body, "[]");
        // With force, the customer delete answers 400, and its message writes "id" in lowercase,
        // unlike the GET.
        EXPECT_EQ(brief(shopCall(shop, "DELETE", "customers/999999999", {{"force", "true"}})),
                  "400 woocommerce_rest_invalid_id | Invalid resource id.");
    });
}

// ---- Keys and signatures --------------------------------------------------------------------------------

TEST_F(ShopParityTest, KeysAreCheckedAsTheShopChecksThem) {
    forEachShop([&](const ShopTarget& shop) {
        // A wrong secret and an unknown key, shaped like the shop's own credentials.
        const std::string wrong = "cs_wrong_0000000000000000000000000000000000", nobody = "ck_nobody_000000000000000000000000000000000";
        // The wrong secret alone fails authentication; paired with the unknown key, the request
        // ends in the listing refusal that comes without a key.
        EXPECT_EQ(brief(shopCall(shop, "GET", "products", {}, "", ShopAuth::Basic, nullptr, &wrong)),
                  "401 woocommerce_rest_authentication_error | Consumer secret is invalid.");
        EXPECT_EQ(brief(shopCall(shop, "GET", "products", {}, "", ShopAuth::Basic, &nobody, &wrong)),
                  "401 woocommerce_rest_cannot_view | Sorry, you cannot list resources.");
        EXPECT_EQ(shopCall(shop, "GET", "products", {{"per_page", "1"}}, "", ShopAuth::QueryKeys).status, 200);
        // OAuth 1.0a is checked over HTTPS too, when no Basic credentials come.
        EXPECT_EQ(shopCall(shop, "GET", "products", {{"per_page", "1"}, {"sku", "A B+C"}}, "", ShopAuth::OAuth).status, 200);
        // Under OAuth a wrong secret shows up as a signature mismatch, while an unknown key is
        // reported as an invalid key.
        EXPECT_EQ(brief(shopCall(shop, "GET", "products", {}, "", ShopAuth::OAuth, nullptr, &wrong)),
                  "401 woocommerce_rest_authentication_error | Invalid signature - provided signature does not match.");
        EXPECT_EQ(brief(shopCall(shop, "GET", "products", {}, "", ShopAuth::OAuth, &nobody, &wrong)),
                  "401 woocommerce_rest_authentication_error | Consumer key is invalid.");

        // Signed by hand: a stale timestamp, a nonce used twice, a missing part.
        auto signedCall = [&](long long timestamp, const std::string& nonce, bool withMethod) {
            // The signature covers every parameter added before it, so it must be appended last;
            // the call goes out without auth, so only the query carries the credentials.
            const std::string url = shop.url + "/wp-json/wc/v3/products";
            TQueryParams q{{"per_page", "1"}, {"oauth_consumer_key", shop.key}, {"oauth_nonce", nonce},
                           {"oauth_timestamp", std::to_string(timestamp)}};
            if (withMethod) q.emplace_back("oauth_signature_method", "HMAC-SHA256");
            q.emplace_back("oauth_signature", oauth_Signature(oauth_BaseString("GET", url, q), shop.secret));
            return shopCall(shop, "GET", "products", q, "", ShopAuth::None);
        };
        const long long now = static_cast<long long>(std::time(nullptr));
        const std::string nonce = test::uniqueSku("n");
        // An hour-old timestamp is refused; a nonce of its own keeps this call away from the nonce
        // check below.
        EXPECT_EQ(brief(signedCall(now - 3600, nonce + "a", true)), "401 woocommerce_rest_authentication_error | Invalid timestamp.");
        EXPECT_EQ(signedCall(now, nonce, true).status, 200);
        // The same nonce a second time is refused as reused, after the first call with it
        // succeeded.
        EXPECT_EQ(brief(signedCall(now, nonce, true)),
                  "401 woocommerce_rest_authentication_error | Invalid nonce - nonce has already been used.");
        // Leaving out oauth_signature_method is reported as a missing parameter; a fresh nonce
        // keeps the reuse check from answering first.
        EXPECT_EQ(brief(signedCall(now, nonce + "b", false)),
                  "401 woocommerce_rest_authentication_missing_parameter | Missing OAuth parameter oauth_signature_method");
    });
}

TEST_F(ShopParityTest, AReadOnlyKeyReadsButMayNotWrite) {
    forEachShop([&](const ShopTarget& shop) {
        std::string key = "ck_tobrix_read_0000000000000000000000000000", secret = "cs_tobrix_read_0000000000000000000000000000", why;
        // The real shop needs a read key made for it, while the simulator is given one with read
        // permission.
        if (shop.real) {
            ASSERT_TRUE(test::realShopReadOnlyKey(shop, key, secret, why)) << why;
        } else {
            sim->addCredential(key, secret, "read");
        }
        EXPECT_EQ(shopCall(shop, "GET", "products", {{"per_page", "1"}}, "", ShopAuth::Basic, &key, &secret).status, 200);
        const std::string refused = "401 woocommerce_rest_authentication_error | The API key provided does not have write permissions.";
        // Writes with the read key are refused for a batch and for an unknown order alike, before
        // the id matters.
        EXPECT_EQ(brief(shopCall(shop, "POST", "products/batch", {}, "{}", ShopAuth::Basic, &key, &secret)), refused);
        EXPECT_EQ(brief(shopCall(shop, "PUT", "orders/999999999", {}, "{}", ShopAuth::Basic, &key, &secret)), refused);
        // The read-write key may: an empty batch changes nothing and says so.
        ShopAnswer empty = shopCall(shop, "POST", "products/batch", {}, "{}");
        EXPECT_EQ(empty.status, 200);
        // The empty batch answers with an empty array.
        EXPECT_EQ(empty.body, "[]");
    });
}

// ---- Batches ---------------------------------------------------------------------------------------------

TEST_F(ShopParityTest, BatchItemsAreConvertedRatherThanValidated) {
    const std::string sku = test::uniqueSku("TbxBatch");
    forEachShop([&](const ShopTarget& shop) {
        Made made(shop);
        // One batch with values of the wrong type, a case-only duplicate SKU, an unknown type, an
        // update of an unknown id, an update without an id and a delete of an unknown id.
        const Json body{
            {"create", Json::array({Json{{"name", "Batch 1"}, {"sku", sku}, {"regular_price", 12.5}, {"stock_quantity", "7"}, {"manage_stock", "yes"}},
                                    Json{{"name", "Batch 2"}, {"sku", sfg_Lower(sku)}},
                                    Json{{"name", "Batch 3"}, {"sku", sku + "-3"}, {"type", "nonsense"}}})},
            {"update", Json::array({Json{{"id", 999999999}, {"regular_price", "1"}}, Json{{"regular_price", "2"}}})},
            {"delete", Json::array({999999998})}};
        ShopAnswer r = shopCall(shop, "POST", "products/batch", {}, body.dump());
        // The batch as a whole succeeds; failures show up per item.
        ASSERT_EQ(r.status, 200) << r.body;
        const Json& created = r.json["create"];
        ASSERT_EQ(created.size(), 3u);
        // Registers every created id; the refused item has id 0 and is skipped.
        for (const Json& c : created)
            if (num(c, "id")) made.keep("products", num(c, "id"));
        // 12.5 sent as a number becomes the string price "12.5", "7" becomes the integer 7, and
        // "yes" becomes true.
        EXPECT_EQ(str(created[0], "regular_price"), "12.5");
        EXPECT_EQ(str(created[0], "price"), "12.5");
        EXPECT_EQ(created[0]["stock_quantity"], 7);
        EXPECT_EQ(created[0]["manage_stock"], true);
        EXPECT_EQ(created[1]["id"], 0);
        EXPECT_EQ(created[1]["error"]["code"], "product_invalid_sku");
        // An unknown type falls back to simple.
        EXPECT_EQ(str(created[2], "type"), "simple");
        const Json& updated = r.json["update"];
        ASSERT_EQ(updated.size(), 2u);
        // An update of an unknown id fails with 400 inside its item, an update without an id
        // echoes null, and the delete of an unknown id carries 404.
        EXPECT_EQ(updated[0]["id"], 999999999);
        EXPECT_EQ(updated[0]["error"]["code"], "woocommerce_rest_product_invalid_id");
        EXPECT_EQ(updated[0]["error"]["data"]["status"], 400);
        EXPECT_TRUE(updated[1]["id"].is_null());
        EXPECT_EQ(updated[1]["error"]["code"], "woocommerce_rest_product_invalid_id");
        EXPECT_EQ(r.json["delete"][0]["id"], 999999998);
        EXPECT_EQ(r.json["delete"][0]["error"]["data"]["status"], 404);
    });
}

// ---- The service's own writes ------------------------------------------------------------------------

TEST_F(ShopParityTest, OrderStatusesAndCustomerMetaDataAreWrittenAsTheServiceWritesThem) {
    const std::string email = sfg_Lower(test::uniqueSku("tbx")) + "@example.com";
    forEachShop([&](const ShopTarget& shop) {
        Made made(shop);
        // A pending order with no line items.
        ShopAnswer o = made.create("orders", {{"status", "pending"}, {"billing", {{"first_name", "Ann"}, {"email", email}}}});
        ASSERT_EQ(o.status, 201) << o.body;
        const std::string order = "orders/" + std::to_string(num(o.json, "id"));
        EXPECT_TRUE(o.json["date_paid"].is_null());
        ShopAnswer held = shopCall(shop, "PUT", order, {}, R"({"status":"on-hold"})");
        EXPECT_EQ(str(held.json, "status"), "on-hold");
        // An order of nothing needs no payment: set_paid leaves it alone.
        ShopAnswer paid = shopCall(shop, "PUT", order, {}, R"({"status":"pending"})");
        // Set back to pending first, then set_paid: the status stays pending and date_paid stays
        // null.
        paid = shopCall(shop, "PUT", order, {}, R"({"set_paid":true})");
        EXPECT_EQ(str(paid.json, "status"), "pending");
        EXPECT_TRUE(paid.json["date_paid"].is_null());
        // A single-order GET answers 200 although "lost" is not an order status.
        EXPECT_EQ(shopCall(shop, "GET", order, {{"status", "lost"}}).status, 200) << "a retrieve ignores the status";

        ShopAnswer c = made.create("customers", {{"email", email}, {"first_name", "Ann"}});
        ASSERT_EQ(c.status, 201) << c.body;
        // The username is the part of the email before "@".
        EXPECT_EQ(str(c.json, "username"), email.substr(0, email.find('@')));
        const std::string customer = "customers/" + std::to_string(num(c.json, "id"));
        // Writing loyalty_points twice must leave one entry holding the latest value, not two
        // entries.
        for (const char* points : {"10", "25"}) {
            ShopAnswer u = shopCall(shop, "PUT", customer, {}, Json{{"meta_data", {{{"key", "loyalty_points"}, {"value", points}}}}}.dump());
            ASSERT_EQ(u.status, 200) << u.body;
            int found = 0;
            for (const Json& m : u.json["meta_data"])
                if (str(m, "key") == "loyalty_points") {
                    ++found;
                    EXPECT_EQ(str(m, "value"), points);
                }
            EXPECT_EQ(found, 1);
        }
        // Emails are unique regardless of case, and the message repeats the email as it was sent.
        EXPECT_EQ(brief(made.create("customers", {{"email", sfg_Upper(email)}})),
                  "400 registration-error-email-exists | An account is already registered with " + sfg_Upper(email) +
                      ". Please log in or use a different email address.");
    });
}

// ---- Answers cut to what the service reads ---------------------------------------------------------------

// A look-up of several SKUs asks only for the members the publishing reads:
// products come with exactly those members, in the order asked for, with
// the paging headers as before.
TEST_F(ShopParityTest, FieldsCutASkuLookUpToTheMembersAskedFor) {
    const std::string sku = test::uniqueSku("TbxFields");
    forEachShop([&](const ShopTarget& shop) {
        Made made(shop);
        ShopAnswer parent = made.create("products", {{"name", "Fields"}, {"type", "variable"}, {"sku", sku}});
        ASSERT_EQ(parent.status, 201) << parent.body;
        const long long parentId = num(parent.json, "id");
        ShopAnswer child = shopCall(shop, "POST", "products/" + std::to_string(parentId) + "/variations", {},
                                    Json{{"sku", sku + "-V"}, {"regular_price", "3"}}.dump());
        ASSERT_EQ(child.status, 201) << child.body;
        ASSERT_EQ(made.create("products", {{"name", "Fields 2"}, {"sku", sku + "-S"}}).status, 201);
        // Looks up the parent, its variation and a simple product in one request, asking for four
        // members.
        ShopAnswer r = shopCall(shop, "GET", "products",
                                {{"sku", sku + "," + sku + "-V," + sku + "-S"}, {"per_page", "100"},
                                 {"_fields", "id,sku,type,parent_id"}});
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_TRUE(r.json.is_array());
        EXPECT_EQ(r.json.size(), 3u);
        EXPECT_EQ(r.header("X-WP-Total"), "3");
        EXPECT_EQ(r.header("X-WP-TotalPages"), "1");
        for (const Json& p : r.json) {
            std::vector<std::string> keys;
            for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
            // Only the members asked for come back, in the order asked for; the ordered JSON type
            // keeps that order visible.
            EXPECT_EQ(keys, (std::vector<std::string>{"id", "sku", "type", "parent_id"})) << p.dump();
            // The variation is found by SKU like any product and carries its parent's id.
            if (str(p, "type") == "variation") {
                EXPECT_EQ(str(p, "sku"), sku + "-V");
                EXPECT_EQ(num(p, "parent_id"), parentId);
            }
        }
        // An empty list leaves the answer whole.
        ShopAnswer whole = shopCall(shop, "GET", "products", {{"sku", sku + "-S"}, {"_fields", ""}});
        ASSERT_EQ(whole.status, 200) << whole.body;
        ASSERT_EQ(whole.json.size(), 1u);
        // With _fields empty, members outside the four, such as prices and stock, are present
        // again.
        EXPECT_TRUE(whole.json[0].contains("regular_price"));
        EXPECT_TRUE(whole.json[0].contains("stock_quantity"));
    });
}

// The buyers of a page read in one request: "include" with their ids.
TEST_F(ShopParityTest, CustomersAreReadByTheirIds) {
    const std::string tag = sfg_Lower(test::uniqueSku("tbxinc"));
    forEachShop([&](const ShopTarget& shop) {
        Made made(shop);
        std::vector<long long> ids;
        // Bea is made first, so ids[0] is Bea and ids[1] is Abe; ordering by name puts Abe first.
        for (const char* name : {"Bea", "Abe"}) {
            ShopAnswer c = made.create("customers", {{"email", tag + name + "@example.com"}, {"first_name", name}});
            ASSERT_EQ(c.status, 201) << c.body;
            ids.push_back(num(c.json, "id"));
        }
        const std::string a = std::to_string(ids[0]), b = std::to_string(ids[1]);
        struct Case {
            test::ShopQuery query;
            std::vector<long long> want;
        };
        // Unknown ids and parts that are not numbers are dropped, and "abc" alone finds nobody
        // rather than everyone.
        const std::vector<Case> cases{
            {{{"include", a + "," + b + ",999999999"}, {"per_page", "100"}}, {ids[1], ids[0]}},  // by name
            {{{"include", a + "," + b}, {"orderby", "include"}}, {ids[0], ids[1]}},
            {{{"include", b + ",x"}}, {ids[1]}},
            {{{"include", "abc"}}, {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE("include=" + c.query.front().second);
            ShopAnswer r = shopCall(shop, "GET", "customers", c.query);
            ASSERT_EQ(r.status, 200) << r.body;
            std::vector<long long> got;
            for (const Json& x : r.json) got.push_back(num(x, "id"));
            EXPECT_EQ(got, c.want);
            // X-WP-Total counts only the customers found.
            EXPECT_EQ(r.header("X-WP-Total"), std::to_string(c.want.size()));
        }
    });
}

// ---- Paging ---------------------------------------------------------------------------------------------

TEST_F(ShopParityTest, ProductsPagedByIdComeInIdOrder) {
    const std::string sku = test::uniqueSku("TbxPage");
    forEachShop([&](const ShopTarget& shop) {
        Made made(shop);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(made.create("products", {{"name", "Page"}, {"sku", sku + std::to_string(i)}}).status, 201);
        long long last = 0;
        // Walks three pages of two, ordered by ascending id; last carries across pages, so an id
        // that repeats or comes out of order at a page boundary fails.
        for (int page = 1; page <= 3; ++page) {
            ShopAnswer r = shopCall(shop, "GET", "products",
                                    {{"orderby", "id"}, {"order", "asc"}, {"per_page", "2"}, {"page", std::to_string(page)}});
            ASSERT_EQ(r.status, 200) << r.body;
            for (const Json& p : r.json) {
                EXPECT_GT(num(p, "id"), last);
                last = num(p, "id");
            }
        }
    });
}

}  // namespace
}  // namespace tobrix
