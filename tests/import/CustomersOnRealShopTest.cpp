// Customer resolution and the customer import against a real WooCommerce
// shop (TOBRIX_WOO_URL, TOBRIX_WOO_KEY, TOBRIX_WOO_SECRET, TOBRIX_WOO_CAFILE).
// The shop's seed has registered customers with phone numbers and orders of
// registered customers and guests; the guest order taken here is set back to
// its status afterwards.
#include <gtest/gtest.h>

#include <string>

#include "ImportFixture.h"
#include "ShopPeer.h"
#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "import/OrderImportState.h"
#include "import/SysCustomerResolution.h"
#include "import/SysCustomers.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/orders/TWooOrder.h"

namespace tobrix {
namespace {

class CustomersOnRealShopTest : public test::ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        std::string why;
        const auto shop = test::realShop(&why);
        if (!shop) GTEST_SKIP() << "*** " << test::realShopMissing(why) << " (customer resolution and import) ***";
        gStoreURL = shop->url;
        gOAuthConsumerKey = shop->key;
        gOAuthConsumerSecret = shop->secret;
        gSettings.caFile = shop->caFile;
        setParam("SYS", 163, "Y");
        store("DELETE FROM POSVIPMembers; DELETE FROM DEBOnlineCustMst; DELETE FROM OnlineSvrTrig;");
    }

    // The first order of the shop in `status` whose buyer is (or is not) registered.
    bool findOrder(const std::string& status, bool registered, TWooOrder& out) {
        TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
        for (int page = 1; page <= 10; ++page) {
            if (!api.ListOrders(page, 20, status)) return false;
            const auto doc = wooj::Parse(api.LastResponse());
            if (!doc || !doc->is_array() || doc->empty()) return false;
            for (const auto& o : *doc) {
                if ((o.value("customer_id", 0) != 0) != registered) continue;
                return out.LoadFromJSON(o.dump());
            }
        }
        return false;
    }
};

TEST_F(CustomersOnRealShopTest, ImportTwiceTheSecondOnlyReads) {
    ASSERT_TRUE(ProcessCustomers()) << syse_ReturnMsg;
    const int n = count("WooCustomers");
    ASSERT_GT(n, 0);
    EXPECT_EQ(count("DEBOnlineCustMst"), n);
    EXPECT_TRUE(logged("[ProcessCustomers] Customers written: " + std::to_string(n) + ", unchanged: 0, failed: 0."))
        << logText();
    // Every customer with a phone number is a member now, with one queue row each.
    const int withPhone = count("WooBillingAddress", "TRIM(Phone) <> ''");
    EXPECT_EQ(count("POSVIPMembers"), withPhone);
    EXPECT_EQ(count("OnlineSvrTrig", "TxTp = 'POSVIP'"), withPhone);
    // The online customer carries the shop account's billing values.
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM DEBOnlineCustMst o JOIN WooBillingAddress b "
                         "ON o.Account = CAST(b.CustomerId AS TEXT) WHERE o.Email = b.Email AND o.DateJoined <> ''"),
              std::to_string(n));

    syss_Reset();
    ASSERT_TRUE(ProcessCustomers()) << syse_ReturnMsg;
    EXPECT_TRUE(logged("[ProcessCustomers] Customers written: 0, unchanged: " + std::to_string(n) + ", failed: 0."))
        << logText();
    EXPECT_EQ(count("OnlineSvrTrig", "TxTp = 'POSVIP'"), withPhone);
}

TEST_F(CustomersOnRealShopTest, ARegisteredBuyerAndAGuestOrder) {
    TWooOrder registered;
    ASSERT_TRUE(findOrder("processing", true, registered)) << "no processing order of a registered customer";
    ASSERT_TRUE(ProcessCustomer(registered)) << syse_ReturnMsg;
    const std::string id = std::to_string(registered.CustomerID);
    EXPECT_EQ(storeValue("SELECT Name FROM DEBOnlineCustMst WHERE Account = '" + id + "'"),
              sfg_Trim(registered.BillingDetails.FirstName + " " + registered.BillingDetails.LastName));
    EXPECT_EQ(count("WooCustomers", "CustomerId = " + id), 1);
    EXPECT_EQ(gOrderImport.FEmail, registered.BillingDetails.Email);
    EXPECT_EQ(gOrderImport.FTranDate.size(), 10u) << gOrderImport.FTranDate;

    TWooOrder guest;
    ASSERT_TRUE(findOrder("processing", false, guest)) << "no processing guest order";
    EXPECT_FALSE(ProcessCustomer(guest));
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    ASSERT_TRUE(api.RetrieveOrder(guest.OrderId, ""));
    const auto held = wooj::Parse(api.LastResponse());
    ASSERT_TRUE(held && held->is_object());
    EXPECT_EQ(held->value("status", ""), "on-hold");
    EXPECT_TRUE(logged("Order \"" + std::to_string(guest.OrderId) + "\" is a guest order"));
    // Back to where the shop had it.
    TWooCommerceAPI restore(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    EXPECT_TRUE(restore.UpdateOrder(guest.OrderId, R"({"status":"processing"})")) << restore.LastErrorMessage();
}

}  // namespace
}  // namespace tobrix
