// The shop client and the records against the real WooCommerce peer.
#include <gtest/gtest.h>

#include "ShopPeer.h"
#include "TestSupport.h"
#include "db/MachineConfig.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {
namespace {

class RealShopClientTest : public test::TobrixTest {
protected:
    void SetUp() override {
        test::TobrixTest::SetUp();
        std::string why;
        shop = test::realShop(&why);
        if (!shop) GTEST_SKIP() << test::realShopMissing(why);
        gSettings.caFile = shop->caFile;
        gSettings.httpTimeout = 60;
    }
    void TearDown() override {
        woo_ResetConnectionCache();
        test::TobrixTest::TearDown();
    }
    std::unique_ptr<TWooCommerceAPI> client() {
        return std::make_unique<TWooCommerceAPI>(shop->url, shop->key, shop->secret);
    }
    std::optional<test::ShopTarget> shop;
};

TEST_F(RealShopClientTest, OAuthSignaturesAreAccepted) {
    auto api = client();
    api->SetAuthentication(TWooAuth::OAuth);
    ASSERT_TRUE(api->RetrieveProductBySku("TEST-001")) << api->LastErrorMessage();
    ASSERT_TRUE(api->ListOrders(1, 5, "processing")) << api->LastErrorMessage();
    ASSERT_TRUE(api->UpdateProduct(999999999, "{}") == false);
    EXPECT_EQ(api->LastErrorMessage(), "Code: woocommerce_rest_product_invalid_id, Message: Invalid ID.");
}

}  // namespace
}  // namespace tobrix
