// The shop client and the record loaders against the real WooCommerce shop
// (skipped, loudly, when scripts/peer-woo.sh could not start it). The tests
// read the seed (TEST-001, BATCH-001..100, VAR-001, the orders), make what
// they change under SKUs of their own and remove it again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>

#include "ShopPeer.h"
#include "WooStoreDb.h"
#include "db/MachineConfig.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/catalogue/TWooProduct.h"
#include "woo/catalogue/WooPCategories.h"
#include "woo/orders/TWooCustomer.h"
#include "woo/orders/TWooOrder.h"

namespace tobrix {
namespace {

using json = nlohmann::json;

// Fixture for tests that talk to a real shop over the network: SetUp skips the test, with
// realShopMissing's message, when realShop yields no shop, and otherwise points the global
// settings at the shop's CA file with a 60 s time-out.
class RealShopTest : public test::WooStoreDbTest {
protected:
    void SetUp() override {
        test::WooStoreDbTest::SetUp();
        std::string why;
        // realShop fills why when it cannot give a shop; that text goes into the skip message so
        // the reason shows in the test output.
        shop = test::realShop(&why);
        if (!shop) GTEST_SKIP() << test::realShopMissing(why);
        // The shop's CA file and the time-out go into the global settings before any client of the
        // test is built.
        gSettings.caFile = shop->caFile;
        gSettings.httpTimeout = 60;
    }
    void TearDown() override {
        // The connection cache is dropped before the database fixture is torn down, so no
        // connection of this test is carried into the next one.
        woo_ResetConnectionCache();
        test::WooStoreDbTest::TearDown();
    }
    // Each call builds a new client, so an authentication mode or last error set on one client
    // never reaches another.
    std::unique_ptr<TWooCommerceAPI> client() {
        return std::make_unique<TWooCommerceAPI>(shop->url, shop->key, shop->secret);
    }
    // The seeded product of a SKU, as the publishers find it.
    json seeded(const std::string& sku) {
        // EXPECT rather than ASSERT, because this helper returns a value; a missing SKU then
        // yields an empty object and the caller's own checks fail.
        auto api = client();
        std::string found;
        EXPECT_TRUE(api->FindProductBySku(sku, found)) << api->LastErrorMessage();
        EXPECT_FALSE(found.empty()) << sku << " is not in the shop: was it seeded?";
        // An empty string is not valid JSON and json::parse would throw, so an empty result
        // becomes an empty object instead.
        return found.empty() ? json::object() : json::parse(found);
    }
    // Empty when no real shop could be found; SetUp skips in that case, so each test body can
    // dereference it.
    std::optional<test::ShopTarget> shop;
};

// ---- The client ------------------------------------------------------------------------------------

TEST_F(RealShopTest, OAuthSignaturesAreCheckedByTheShop) {
    auto api = client();
    // With OAuth the request is signed, so the shop itself has to check the signature on every
    // call below.
    api->SetAuthentication(TWooAuth::OAuth);
    // The SKU is passed with its trailing space as it stands, and the call must still succeed.
    ASSERT_TRUE(api->RetrieveProductBySku("TEST-001 ")) << api->LastErrorMessage();
    ASSERT_TRUE(api->ListOrders(1, 5, "processing,on-hold")) << api->LastErrorMessage();
    // An id that no product has draws the shop's own invalid-ID error; that error, and not an
    // authentication error, shows the signed request was accepted.
    EXPECT_FALSE(api->UpdateProduct(999999999, "{}"));
    EXPECT_EQ(api->LastErrorMessage(), "Code: woocommerce_rest_product_invalid_id, Message: Invalid ID.");

    // A secret of the right shape but the wrong value must make the shop reject the signature,
    // with WooCommerce's error text passed through unchanged.
    TWooCommerceAPI wrong(shop->url, shop->key, "cs_wrong_0000000000000000000000000000000000");
    wrong.SetAuthentication(TWooAuth::OAuth);
    EXPECT_FALSE(wrong.RetrieveProduct(1));
    EXPECT_EQ(wrong.LastErrorMessage(),
              "Code: woocommerce_rest_authentication_error, Message: Invalid signature - provided signature does not match.");
}

TEST_F(RealShopTest, PublishingCallsRoundTrip) {
    const std::string sku = test::uniqueSku("TbxClient");
    auto api = client();
    // The ampersand in the name tests HTML escaping; the product is variable with one attribute,
    // Size, whose options S and L may be used by variations.
    ASSERT_TRUE(api->CreateProduct(json{{"name", "Tea & Coffee"}, {"type", "variable"}, {"sku", sku},
                                        {"attributes", {{{"name", "Size"}, {"variation", true}, {"options", {"S", "L"}}}}}}
                                       .dump()))
        << api->LastErrorMessage();
    // The new product's id is read from the create's response and is used by every later call in
    // this test.
    const long long id = json::parse(api->LastResponse())["id"];
    std::string found;
    // A look-up with the lower-case SKU must still find the product just made.
    ASSERT_TRUE(api->FindProductBySku(sfg_Lower(sku), found)) << api->LastErrorMessage();
    TWooProduct p;
    ASSERT_TRUE(p.LoadFromJSON(found));
    EXPECT_EQ(p.ID, id);
    EXPECT_EQ(p.Name, "Tea &amp; Coffee") << "staged as the shop sent it";
    EXPECT_EQ(wooj::HtmlUnescape(p.Name), "Tea & Coffee") << "compared unescaped";

    // The variation is made at 4.50 and then raised to 5.00 through a batch update, so a price of
    // 5.00 below shows the batch was applied.
    ASSERT_TRUE(api->CreateProductVariation(id, json{{"sku", sku + "-S"}, {"regular_price", "4.50"},
                                                      {"attributes", {{{"name", "Size"}, {"option", "S"}}}}}
                                                    .dump()))
        << api->LastErrorMessage();
    const long long variation = json::parse(api->LastResponse())["id"];
    ASSERT_TRUE(api->BatchProductVariations(id, json{{"update", {{{"id", variation}, {"regular_price", "5.00"}}}}}.dump()))
        << api->LastErrorMessage();
    // The variation's SKU is looked up in lower case as well, as it was for the parent.
    ASSERT_TRUE(api->FindProductBySku(sku + "-s", found)) << api->LastErrorMessage();
    TWooProduct v;
    ASSERT_TRUE(v.LoadFromJSON(found));
    // The variation must load with the parent's id and the type "variation".
    EXPECT_EQ(v.ParentID, id);
    EXPECT_EQ(v.TType, "variation");
    EXPECT_EQ(v.Price, "5.00");

    // A look-up the shop would ignore is never sent; a comma finds nothing.
    EXPECT_FALSE(api->FindProductBySku("0", found));
    // Two SKUs joined by a comma count as a successful look-up that finds nothing, so found is
    // empty rather than the call failing.
    ASSERT_TRUE(api->FindProductBySku(sku + "," + sku + "-S", found));
    EXPECT_EQ(found, "");

    // Deleting the same id a second time must fail with the shop's invalid-ID error, and the SKU
    // must then find nothing.
    ASSERT_TRUE(api->DeleteProduct(id)) << api->LastErrorMessage();
    EXPECT_FALSE(api->DeleteProduct(id));
    EXPECT_EQ(api->LastErrorMessage(), "Code: woocommerce_rest_product_invalid_id, Message: Invalid ID.");
    ASSERT_TRUE(api->FindProductBySku(sku, found));
    EXPECT_EQ(found, "");
}

// Pages through at most 20 pages of 25 products and checks that ids rise strictly across all
// pages, which also rules out repeats, and that all 100 BATCH SKUs were seen.
TEST_F(RealShopTest, ProductAndTermListingsPageInIdOrderWithoutRepeats) {
    auto api = client();
    std::vector<long long> ids;
    std::set<std::string> skus;
    for (int page = 1; page <= 20; ++page) {
        ASSERT_TRUE(api->ListProducts(page, 25)) << api->LastErrorMessage();
        const json list = json::parse(api->LastResponse());
        for (const json& p : list) {
            ids.push_back(p["id"]);
            skus.insert(p["sku"].get<std::string>());
        }
        // A page with fewer than 25 products is the last one; a full last page costs one more
        // request, which returns an empty list.
        if (list.size() < 25) break;
    }
    // Strictly rising ids across page boundaries show that no product was repeated or returned out
    // of order between two pages.
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]) << "page order at " << i;
    for (int n = 1; n <= 100; ++n) {
        char sku[16];
        // %03d pads the number to three digits: n = 7 gives BATCH-007.
        std::snprintf(sku, sizeof sku, "BATCH-%03d", n);
        EXPECT_TRUE(skus.count(sku)) << sku;
    }
    // The first page of five categories must load term by term, with ids rising; last starts at 0,
    // so the first id must be positive.
    ASSERT_TRUE(api->ListCategories(1, 5)) << api->LastErrorMessage();
    long long last = 0;
    for (const json& c : json::parse(api->LastResponse())) {
        TWooPCategory category;
        ASSERT_TRUE(category.LoadFromJSON(c.dump()));
        EXPECT_GT(category.ID(), last);
        last = category.ID();
    }
}

TEST_F(RealShopTest, PagingProbeReportsTheShopsCounts) {
    auto api = client();
    // Probes the order count with a page size of 20 and no filters.
    ASSERT_TRUE(api->RetrieveTotalPages("", "orders", "", 20)) << api->LastErrorMessage();
    bool found = false;
    // The raw X-WP-Total header and the parsed count must agree, and found shows the header was
    // actually present.
    EXPECT_EQ(api->LastHeader("X-WP-Total", &found), std::to_string(api->XWPTotal()));
    EXPECT_TRUE(found);
    EXPECT_GE(api->XWPTotal(), 30);
    // Integer ceiling division: 30 orders give (30 + 19) / 20 = 2 pages, and 41 orders give 60 /
    // 20 = 3.
    EXPECT_EQ(api->XWPTotalPages(), (api->XWPTotal() + 19) / 20);
}

// ---- The records ------------------------------------------------------------------------------------

TEST_F(RealShopTest, EveryOrderLoadsAndStagesWithItsLineTaxes) {
    auto api = client();
    // The empty status is passed as it stands; the seed must provide at least 30 orders.
    ASSERT_TRUE(api->ListOrders(1, 100, "")) << api->LastErrorMessage();
    const json orders = json::parse(api->LastResponse());
    ASSERT_GE(orders.size(), 30u);
    // Filled after the loop, one per tax table, with that table's row count.
    int lineTaxes = 0, shippingTaxes = 0;
    for (const json& element : orders) {
        TWooOrder o;
        ASSERT_TRUE(o.LoadFromJSON(element.dump()));
        ASSERT_EQ(o.OrderId, element["id"]);
        // Each order is staged in a batch of its own: clear, insert, execute. The batches add up
        // in the store and are checked after the loop.
        sfg_ClearSQL();
        o.InsertSQL("01", "001", 7);
        execList();
        for (const TWooOrderItem& it : o.OrderItems) {
            EXPECT_GT(it.Quantity, 0) << o.OrderId;
            double sum = 0;
            // The tax entries of a line must add up to its total tax within 0.006, a little over
            // half a cent.
            for (const TWooTaxes& t : it.ItemTaxes) sum += wooj::TextToFloat(t.Total);
            EXPECT_NEAR(sum, wooj::TextToFloat(it.TotalTax), 0.006) << "order " << o.OrderId << " item " << it.ItemId;
        }
        for (const TWooShippingLines& s : o.ShippingLines) {
            double sum = 0;
            for (const TWooTaxes& t : s.ShippingTaxes) sum += wooj::TextToFloat(t.Total);
            EXPECT_NEAR(sum, wooj::TextToFloat(s.TotalTax), 0.006) << "order " << o.OrderId;
        }
    }
    // No tax row of an item or a shipping line was staged as 0.
    for (const auto& [table, column, counter] :
         {std::tuple{"WooOrderLineTaxes", "TaxTotal", &lineTaxes}, std::tuple{"WooOrderShippingTaxes", "ShippingTaxTotal", &shippingTaxes}}) {
        *counter = static_cast<int>(count(table));
        EXPECT_GT(*counter, 0) << table;
        EXPECT_EQ(count(table, std::string("[") + column + "] = 0"), 0) << table;
    }
}

TEST_F(RealShopTest, ProductsVariationsAndCustomersLoadAndStage) {
    // The SKU is looked up in lower case, yet the record must load with the seeded upper-case SKU.
    const json test001 = seeded("test-001");
    TWooProduct p;
    ASSERT_TRUE(p.LoadFromJSON(test001.dump()));
    EXPECT_EQ(p.Sku, "TEST-001");
    EXPECT_EQ(p.Price, "19.99");
    EXPECT_TRUE(p.ManageStock);
    ASSERT_EQ(p.Attributes.size(), 1u);
    EXPECT_EQ(p.Attributes[0].Name, "Color");
    // StockCode is set by hand before staging, and the row is found again under that code.
    p.StockCode = "TEST-001";
    sfg_ClearSQL();
    p.InsertSQL(7, nullptr);
    execList();
    EXPECT_EQ(value("WooProducts", "Price", "[StockCode] = 'TEST-001'"), "19.990000");  // DECIMAL(18,6), as SQL Server gives it

    TWooProduct v;
    ASSERT_TRUE(v.LoadFromJSON(seeded("VAR-001-BLUE-M").dump()));
    EXPECT_EQ(v.TType, "variation");
    // The variation's ParentID must equal the id of the seeded VAR-001 parent.
    EXPECT_EQ(v.ParentID, seeded("VAR-001")["id"].get<int>());
    ASSERT_EQ(v.Attributes.size(), 2u);
    v.StockCode = "VAR-001";
    v.LinkCode = "BLUE-M";
    sfg_ClearSQL();
    // The callback returns 0 for every call it gets; the check below counts two attribute rows
    // under the link code BLUE-M, one for each attribute loaded.
    v.InsertSQL(7, [](long long, int, const std::string&) { return 0LL; });
    execList();
    EXPECT_EQ(count("WooProductAttributes", "[LinkCode] = 'BLUE-M'"), 2);

    auto api = client();
    // Lists the first 20 customers, then loads each one from its own retrieve call rather than
    // from the list.
    ASSERT_TRUE(api->ListCustomers(1, 20)) << api->LastErrorMessage();
    const json customers = json::parse(api->LastResponse());
    ASSERT_GE(customers.size(), 4u);
    for (const json& c : customers) {
        ASSERT_TRUE(api->RetrieveCustomer(c["id"].get<long long>())) << api->LastErrorMessage();
        TWooCustomer customer;
        ASSERT_TRUE(customer.LoadFromJSON(api->LastResponse()));
        EXPECT_EQ(customer.CustomerID, c["id"].get<int>());
        EXPECT_FALSE(customer.Email.empty());
        EXPECT_FALSE(customer.BillingDetails.City.empty()) << customer.Email;
        sfg_ClearSQL();
        customer.InsertSQL(7);
        execList();
    }
    // One WooCustomers row for each listed customer shows that every customer was staged exactly
    // once.
    EXPECT_EQ(count("WooCustomers"), static_cast<long long>(customers.size()));
}

TEST_F(RealShopTest, ARefundArrivesWithTheOrder) {
    const long long productId = seeded("TEST-001")["id"];
    auto api = client();
    // A processing order for two units of TEST-001 with a German billing address, the source of
    // the 19% tax checked below.
    ASSERT_TRUE(api->CreateOrder(json{{"status", "processing"},
                                      {"billing", {{"first_name", "Tobrix"}, {"last_name", "Test"}, {"email", "tobrix.test@example.com"},
                                                   {"country", "DE"}}},
                                      {"line_items", {{{"product_id", productId}, {"quantity", 2}}}}}
                                     .dump()))
        << api->LastErrorMessage();
    const long long orderId = json::parse(api->LastResponse())["id"];
    // The refund is posted through shopCall with api_refund false, and its answer keeps the HTTP
    // status and the parsed body.
    test::ShopAnswer refund = test::shopCall(*shop, "POST", "orders/" + std::to_string(orderId) + "/refunds", {},
                                             json{{"amount", "5.00"}, {"reason", "Tobrix: broken lid"}, {"api_refund", false}}.dump());
    EXPECT_EQ(refund.status, 201) << refund.body;

    ASSERT_TRUE(api->RetrieveOrder(orderId, "")) << api->LastErrorMessage();
    TWooOrder o;
    ASSERT_TRUE(o.LoadFromJSON(api->LastResponse()));
    ASSERT_EQ(o.Refunds.size(), 1u);
    EXPECT_EQ(o.Refunds[0].RefundID, refund.json["id"].get<int>());
    EXPECT_EQ(o.Refunds[0].Reason, "Tobrix: broken lid");
    // The order reports the refund's total as negative, -5.00 for a refund of 5.00.
    EXPECT_EQ(o.Refunds[0].Total, "-5.00");
    ASSERT_EQ(o.OrderItems.size(), 1u);
    EXPECT_EQ(o.OrderItems[0].Quantity, 2);
    ASSERT_EQ(o.OrderItems[0].ItemTaxes.size(), 1u);
    // 2 × 19.99 × 0.19 = 7.5962, so a stored tax of 7.60 falls within the 0.005 margin.
    EXPECT_NEAR(wooj::TextToFloat(o.OrderItems[0].ItemTaxes[0].Total), 2 * 19.99 * 0.19, 0.005);
    sfg_ClearSQL();
    o.InsertSQL("01", "001", 7);
    execList();
    // The staged refund keeps the negative sign: -5.0.
    EXPECT_DOUBLE_EQ(std::stod(value("WooOrderRefunds", "Total", "[OrderId] = " + std::to_string(orderId))), -5.0);

    // Removes the test order again so the seed is left as it was.
    EXPECT_TRUE(api->DeleteOrder(orderId)) << api->LastErrorMessage();
}

}  // namespace
}  // namespace tobrix
