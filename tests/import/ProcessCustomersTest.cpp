/*
 * Tests the customer import, ProcessCustomers, against a simulated shop and an embedded store. A
 * fixture seeds customers in fixed patterns: some without a cell number, some matching a debtor's
 * e-mail, some with a lower-case delivery area. Each test runs the import, then checks log lines,
 * the shop requests, and row and trigger counts in the store tables. Between runs, syss_Reset
 * clears the log, so the checks see only the latest run. A later run rewrites only customers whose
 * shop data changed and counts the rest as unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "CustomerShop.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/SysFuncGlobal.h"
#include "import/ImportRoutines.h"
#include "import/SysCustomers.h"

namespace tobrix {
namespace {

using test::CustomerShopTest;

class ProcessCustomersTest : public CustomerShopTest {
protected:
    // Customers 1001 ... 1000+n; every third without a cell number, every
    // fifth a debtor's e-mail, every seventh with a delivery area in lower case.
    void seedShop(int n) {
        for (int i = 1; i <= n; ++i) {
            const long long id = 1000 + i;
            // Every third customer gets an empty cell number: i = 3 gives customer 1003 with no
            // cell, and i = 1 gives "0830000001".
            const std::string phone = i % 3 == 0 ? "" : "08" + std::to_string(30000000 + i);
            const std::string email = "c" + std::to_string(id) + "@example.com";
            auto c = customer(id, email, phone);
            // Customers 1007, 1014 and so on carry suburb code "nt" in lower case, so the import
            // must match it to area 'NT'.
            if (i % 7 == 0)
                c["meta_data"] = Json::array({{{"id", 9000 + i}, {"key", "_billing_suburb"}, {"value", "nt"}},
                                              {{"id", 9500 + i}, {"key", "_billing_complex_name"}, {"value", "Oak Court"}}});
            addCustomer(c);
            // Customers 1005, 1010 and so on get a debtor with the same e-mail, account "D" plus
            // the id, which the import links as CorvaleAccount.
            if (i % 5 == 0) addDebtor("D" + std::to_string(id), "Debtor " + std::to_string(id), email);
        }
    }
};

TEST_F(ProcessCustomersTest, AWholeShopInPagesAndASecondRunThatOnlyReads) {
    // Area 'NT' with suburb Newtown is the only area, and customer 1007's "nt" must resolve to it.
    store("INSERT INTO DEBArea (CO, Area, Suburb) VALUES ('01', 'NT', 'Newtown');");
    // 253 / 20 = 12.65, which rounds up to 13 pages, the last holding 13 customers.
    const int n = 253;  // 13 pages of 20
    seedShop(n);
    sim->clearRequests();
    // Snapshots the change counter so the test can tell the run wrote something.
    const unsigned initial = storeChangeCounter();

    ASSERT_TRUE(ProcessCustomers()) << syse_ReturnMsg;
    EXPECT_NE(storeChangeCounter(), initial);
    EXPECT_TRUE(logged("Number of customers: 253"));
    EXPECT_TRUE(logged("Total customer pages:13"));
    EXPECT_TRUE(logged("Importing Customers: Reading Page 13/13"));
    EXPECT_TRUE(logged("Importing Customers: Processing Customer 253/13"));
    EXPECT_TRUE(logged("Processing customer [#1253] successful!"));
    EXPECT_TRUE(logged("[ProcessCustomers] Customers written: 253, unchanged: 0, failed: 0."));
    // One probe and 13 pages, 20 customers a page.
    const auto reqs = sim->requests();
    // The first request is the probe and is not checked; requests 1 to 13 are the numbered pages.
    ASSERT_EQ(reqs.size(), 14u);
    for (size_t i = 1; i < reqs.size(); ++i) {
        EXPECT_EQ(reqs[i].resource(), "customers");
        EXPECT_EQ(reqs[i].param("page"), std::to_string(i));
        EXPECT_EQ(reqs[i].param("per_page"), "20");
    }

    // 253 - 253/3 = 253 - 84 = 169 customers have a cell number, and each becomes a member with
    // one trigger.
    const int withCell = n - n / 3;
    EXPECT_EQ(count("DEBOnlineCustMst"), n);
    EXPECT_EQ(count("WooCustomers"), n);
    EXPECT_EQ(count("POSVIPMembers"), withCell);
    EXPECT_EQ(triggers(), withCell);
    // 253/5 = 50 customers match a debtor's e-mail.
    EXPECT_EQ(count("DEBOnlineCustMst", "CorvaleAccount <> ''"), n / 5);
    EXPECT_EQ(online(1010, "CorvaleAccount"), "D1010");
    EXPECT_EQ(online(1003, "VIPNo"), "0");
    // A lower-case area code finds its upper-case area: suburb and delivery
    // line 4 from the area, the code as given in Region.
    EXPECT_EQ(online(1007, "DelAddress2") + "|" + online(1007, "DelAddress4") + "|" + online(1007, "Suburb") + "|" +
                  online(1007, "Region"),
              "Oak Court|Newtown|Newtown|nt");
    // Nothing carries over: the next customer has no area.
    EXPECT_EQ(online(1008, "Suburb") + online(1008, "Region"), "");

    // The second run over the unchanged shop: reads only.
    const unsigned changes = storeChangeCounter();
    // The series number must not move on a run that writes nothing.
    const std::string series = seriesNumber();
    syss_Reset();
    sim->clearRequests();
    ASSERT_TRUE(ProcessCustomers()) << syse_ReturnMsg;
    EXPECT_TRUE(logged("[ProcessCustomers] Customers written: 0, unchanged: 253, failed: 0."));
    EXPECT_FALSE(logged("successful!"));
    EXPECT_EQ(storeChangeCounter(), changes);
    EXPECT_EQ(seriesNumber(), series);
    EXPECT_EQ(triggers(), withCell);
    // The second run still reads the probe and all 13 pages, so unchanged customers are found only
    // after reading.
    EXPECT_EQ(sim->requests().size(), 14u);

    // A customer changed in the shop is written again, alone.
    auto moved = customer(1002, "c1002@example.com", "0830001002");
    moved["shipping"]["address_1"] = "2 Moved Lane";
    // Customer 1002 was seeded with cell "0830000002"; the new address and new cell both make it
    // differ from its stored copy.
    addCustomer(moved);
    syss_Reset();
    ASSERT_TRUE(ProcessCustomers()) << syse_ReturnMsg;
    EXPECT_TRUE(logged("[ProcessCustomers] Customers written: 1, unchanged: 252, failed: 0."));
    EXPECT_EQ(online(1002, "DelAddress1"), "2 Moved Lane");
    EXPECT_EQ(triggers(), withCell + 1);  // its new cell number made it a new member
}

TEST_F(ProcessCustomersTest, AFailedCustomerIsLoggedAndTheRunGoesOn) {
    seedShop(5);
    // The trigger refuses only account 1003, so the other four rows of the batch still succeed and
    // the run returns true.
    store("CREATE TRIGGER refuse_1003 BEFORE INSERT ON DEBOnlineCustMst WHEN NEW.Account = '1003' "
          "BEGIN SELECT RAISE(ABORT, 'refused for 1003'); END;");
    ASSERT_TRUE(ProcessCustomers()) << syse_ReturnMsg;
    EXPECT_TRUE(logged("[ProcessCustomers] Customer #1003 could not be written. Reason: "));
    EXPECT_TRUE(logged("refused for 1003"));
    EXPECT_TRUE(logged("[ProcessCustomers] Customers written: 4, unchanged: 0, failed: 1."));
    EXPECT_EQ(count("DEBOnlineCustMst"), 4);
    // Its staged copy went with the failed batch, so the next run tries again.
    EXPECT_EQ(count("WooCustomers", "CustomerId = 1003"), 0);
    store("DROP TRIGGER refuse_1003;");
    syss_Reset();
    // With the trigger gone, only 1003 is written and the four written before count as unchanged.
    ASSERT_TRUE(ProcessCustomers());
    EXPECT_TRUE(logged("[ProcessCustomers] Customers written: 1, unchanged: 4, failed: 0."));
}

TEST_F(ProcessCustomersTest, LoyaltySwitchedOnLaterReachesTheCustomersWrittenBefore) {
    // With SYS 163 at "N", the first run creates no members.
    setParam("SYS", 163, "N");
    seedShop(4);  // 1003 has no cell number
    ASSERT_TRUE(ProcessCustomers()) << syse_ReturnMsg;
    EXPECT_EQ(count("POSVIPMembers"), 0);

    setParam("SYS", 163, "Y");
    syss_Reset();
    ASSERT_TRUE(ProcessCustomers()) << syse_ReturnMsg;
    // Switching it on rewrites the three customers with a cell (1001, 1002, 1004); 1003 has none
    // and stays unchanged.
    EXPECT_TRUE(logged("[ProcessCustomers] Customers written: 3, unchanged: 1, failed: 0."));
    EXPECT_EQ(count("POSVIPMembers"), 3);
    EXPECT_EQ(count("DEBOnlineCustMst", "VIPNo <> 0"), 3);
    EXPECT_EQ(triggers(), 3);

    // From then on the shop is unchanged again.
    syss_Reset();
    ASSERT_TRUE(ProcessCustomers()) << syse_ReturnMsg;
    EXPECT_TRUE(logged("[ProcessCustomers] Customers written: 0, unchanged: 4, failed: 0."));
    EXPECT_EQ(triggers(), 3);
}

TEST_F(ProcessCustomersTest, EmptyShopsAndUnreadableCustomers) {
    // An empty shop makes the import return false.
    EXPECT_FALSE(ProcessCustomers());
    EXPECT_TRUE(logged("[ProcessCustomers] NO CUSTOMERS TO PROCESS"));

    seedShop(3);
    woosim::Fault f;
    f.kind = woosim::FaultKind::Canned;
    f.path = "customers";
    f.status = 200;
    // The canned page claims 3 customers on 1 page; its last entry is a bare string, not an
    // object.
    f.headers = {{"Content-Type", "application/json"}, {"X-WP-Total", "3"}, {"X-WP-TotalPages", "1"}};
    f.body = R"([{"id":1001,"email":"a@example.com"},{"id":1002},"not a customer"])";
    sim->addFault(f);
    syss_Reset();
    EXPECT_FALSE(ProcessCustomers());
    EXPECT_TRUE(logged("[ProcessCustomers] An error occurred while processing customer: # 2. Reason: The provided "
                       "JSON string is invalid and could not be loaded."));
    // The run reports false, yet two rows are written.
    EXPECT_EQ(count("DEBOnlineCustMst"), 2);
}

TEST_F(ProcessCustomersTest, TheInboundPassRunsItWhenAsked) {
    seedShop(2);
    imp_InstallRoutines();
    bool ordersRan = false;
    // ProcessOrders is replaced by a lambda that records the call and returns true, so only the
    // customer step touches the store.
    secss_Routines().ProcessOrders = [&ordersRan] { return ordersRan = true; };
    // With SYS 164 at "N", the inbound pass runs orders but imports no customers; at "Y" it
    // imports both seeded customers.
    setParam("SYS", 164, "N");
    EXPECT_TRUE(secss_EC_Process_Records());
    EXPECT_TRUE(ordersRan);
    EXPECT_EQ(count("DEBOnlineCustMst"), 0);
    setParam("SYS", 164, "Y");
    EXPECT_TRUE(secss_EC_Process_Records());
    EXPECT_EQ(count("DEBOnlineCustMst"), 2);
}

}  // namespace
}  // namespace tobrix
