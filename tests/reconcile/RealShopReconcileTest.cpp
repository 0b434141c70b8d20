// Reconcile against the real WooCommerce shop of the test peer
// (TOBRIX_WOO_URL, _KEY, _SECRET, _CAFILE), under the real shop's lock: a
// price changed by hand through REST is found and repaired through the
// queue, and the product made for it is removed afterwards; a run over the
// shop's whole seeded catalogue, with its time and request count.
#include <gtest/gtest.h>

#include <iostream>

#include "../publish/PublishFixture.h"
#include "ShopPeer.h"
#include "publish/PublishUnits.h"
#include "reconcile/Reconcile.h"

namespace tobrix {
namespace {

using test::Json;

class RealShopReconcile : public test::PublishTest {
protected:
    void SetUp() override {
        std::string why;
        shop = test::realShop(&why);
        if (!shop) GTEST_SKIP() << test::realShopMissing(why);
        PublishTest::SetUp();
        if (HasFatalFailure()) return;
        publish_InstallRoutines();
        secss_CO = "01";
        secss_Branch = "001";
        secss_LocalHost = "host";
        secss_LocalDB = "store";
        gPCName = "TESTPC";
        gStoreURL = shop->url + "/";
        gOAuthConsumerKey = shop->key;
        gOAuthConsumerSecret = shop->secret;
        gSettings.caFile = shop->caFile;
    }
    void TearDown() override {
        if (!shop) return;
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            test::shopCall(*shop, "DELETE", *it, {{"force", "true"}});
        gSettings.caFile.clear();
        secss_ResetRoutines();
        PublishTest::TearDown();
    }
    ReconcileReport reconcile(const std::string& only, bool fix = false) {
        ReconcileRun run;
        run.only = only;
        run.fix = fix;
        return rec_Reconcile(run);
    }
    std::vector<std::string> differences(const ReconcileReport& r, const std::string& sku) {
        std::vector<std::string> out;
        for (const auto& d : r.differences)
            if (d.key == sku) out.push_back(d.kind + "|" + d.what + "|" + d.erp + "|" + d.shop);
        return out;
    }
    std::optional<test::ShopTarget> shop;
    std::vector<std::string> made;
};

TEST_F(RealShopReconcile, APriceChangedByHandIsFoundAndRepaired) {
    const std::string sku = test::uniqueSku("REC");
    simpleItem(sku, 12.34, 5);
    const test::ShopAnswer created = test::shopCall(
        *shop, "POST", "products", {},
        Json{{"name", "Reconcile " + sku}, {"sku", sku}, {"regular_price", "12.34"}, {"manage_stock", true},
             {"stock_quantity", 5}}
            .dump());
    ASSERT_EQ(created.status, 201) << created.body.substr(0, 400);
    const std::string resource = "products/" + std::to_string(created.json["id"].get<long long>());
    made.push_back(resource);

    ReconcileReport r = reconcile("prices");
    ASSERT_TRUE(r.compared) << r.error;
    EXPECT_EQ(differences(r, sku), std::vector<std::string>{});

    // Edited by hand in the shop.
    const test::ShopAnswer edited =
        test::shopCall(*shop, "PUT", resource, {}, Json{{"regular_price", "9.99"}}.dump());
    ASSERT_EQ(edited.status, 200) << edited.body.substr(0, 400);
    r = reconcile("prices", true);
    ASSERT_TRUE(r.compared) << r.error;
    EXPECT_EQ(differences(r, sku), std::vector<std::string>{"prices|price|12.34|9.99"});
    EXPECT_EQ(storeValue("SELECT TxTp || ' ' || StockCode FROM OnlineSvrTrig WHERE Status = '0'"), "STKSPU " + sku);

    // The service's pass publishes the repair.
    while (secss_LOCAL_Triggers()) {
    }
    EXPECT_EQ(storeValue("SELECT Status FROM OnlineSvrTrig"), "9")
        << storeValue("SELECT ReturnMsg FROM OnlineSvrTrig");
    EXPECT_EQ(test::shopCall(*shop, "GET", resource).json["regular_price"], "12.34");
    r = reconcile("prices");
    ASSERT_TRUE(r.compared) << r.error;
    EXPECT_EQ(differences(r, sku), std::vector<std::string>{});
}

TEST_F(RealShopReconcile, TheWholeSeededCatalogueIsRead) {
    const ReconcileReport r = reconcile("");
    ASSERT_TRUE(r.compared) << r.error;
    EXPECT_GT(r.shopProducts, 0);
    // The shop holds no item of this ERP: each of its products with a SKU is unknown here.
    EXPECT_GT(r.Count("products"), 0);
    std::cout << "real shop: " << r.shopProducts << " products, " << r.shopVariations << " variations, "
              << r.shopOrders << " orders; " << r.pagesRead << " pages, " << r.requests << " requests, " << r.seconds
              << " s\n";
    RecordProperty("requests", std::to_string(r.requests));
    RecordProperty("seconds", std::to_string(r.seconds));
}

}  // namespace
}  // namespace tobrix
