// Loyalty points ("POSVIP") and order status ("POSCSH", "POSASL", "POSCSR",
// "POSART") sent back to the shop, each case checked through the requests the
// simulated shop received. The ERP rows are those the order and customer
// imports write: the online customer keyed by the shop's customer id, the
// loyalty member, the sales order whose reference is the shop's order id and
// the till document made from it.
#include <gtest/gtest.h>

#include "PublishFixture.h"
#include "erp/login/SysLogIn.h"
#include "publish/SysCustomerLoyalty.h"
#include "publish/SysSalesOrders.h"

namespace tobrix {
namespace {

using test::Json;

// Fixture for loyalty and order status triggers. SetUp stops if the base fixture failed fatally,
// so the customer and document tables are made only on a working fixture. TearDown resets the
// loyalty and sales order globals first.
class LoyaltyOrder : public test::PublishTest {
protected:
    void SetUp() override {
        PublishTest::SetUp();
        if (HasFatalFailure()) return;
        customerAndDocumentTables();
    }
    void TearDown() override {
        scl_ResetGlobals();
        sso_ResetGlobals();
        PublishTest::TearDown();
    }

    // Makes a trigger of the given type in trig, then clears the memo log and the recorded
    // requests, so each call's checks see only the requests it caused.
    void start(const std::string& txTp) {
        trigger(txTp);
        syss_Reset();
        sim->clearRequests();
    }
    // The VIP number travels in StockCode and the telephone in LinkCode. Each call builds a fresh
    // shop client.
    bool loyalty(const std::string& vipNo, const std::string& telephone) {
        start("POSVIP");
        trig.StockCode = vipNo;
        trig.LinkCode = telephone;
        TWooCommerceAPI shop = shopClient();
        return ProcessCustomerLoyalty(trig, shop);
    }
    bool orderStatus(const std::string& txTp, const std::string& docNo) {
        start(txTp);
        // Every order status trigger here uses account WEB001.
        trig.Account = "WEB001";
        trig.DocNo = docNo;
        TWooCommerceAPI shop = shopClient();
        return ProcessSalesOrders(trig, shop);
    }
    // Returns the value of the first meta_data entry with the key, or "(none)" when no entry
    // matches. A missing key therefore fails the comparison with a readable value.
    std::string metaValue(const Json& customer, const std::string& key) const {
        for (const auto& m : customer["meta_data"])
            if (m.value("key", "") == key) return m["value"].get<std::string>();
        return "(none)";
    }
};

TEST_F(LoyaltyOrder, PointsGoToTheLinkedShopCustomer) {
    member(1234, "C99", 200);
    // With the member's 200 and these POS and GSM rows, the expected total is 250.
    store("INSERT INTO VIPPointsTxans (Module, VIPNo, Points) VALUES ('POS',1234,50), ('GSM',1234,7);");
    onlineCustomer("57", "Thandi Mokoena", 1234, "0821234567");
    seedShop(Json{{"customers", Json::array({Json{{"id", 57}, {"email", "buyer@example.com"}}})}});

    ASSERT_TRUE(loyalty("1234", "0821234567")) << trig.ReturnMsg;
    EXPECT_EQ(trig.Status, "9");
    EXPECT_EQ(trig.ReturnMsg, "Success! Loyalty points for Thandi Mokoena updated to 250.");
    const auto requests = sim->requests();
    // One PUT and no look-up: the shop's customer id 57 comes from the online customer row.
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method + " " + r.resource(), "PUT customers/57");
    const Json sent = Json::parse(r.body);
    // The points go out twice: as a "metadata" array holding one object, and as the "meta_data"
    // key/value list that the shop stores.
    EXPECT_EQ(sent["metadata"], Json::parse(R"([{"vip_card_number":"C99","loyalty_points":"250"}])"));
    EXPECT_EQ(sent["meta_data"], Json::parse(R"([{"key":"vip_card_number","value":"C99"},)"
                                             R"({"key":"loyalty_points","value":"250"}])"));
    // A plain shop keeps the values as the customer's meta data.
    const Json stored = sim->object("customers", 57);
    EXPECT_EQ(metaValue(stored, "loyalty_points"), "250");
    EXPECT_EQ(metaValue(stored, "vip_card_number"), "C99");
}

TEST_F(LoyaltyOrder, LoyaltyFailuresSendNothing) {
    member(1234, "C99", 250);
    member(4321, "C11", 10);
    // The online customer's id "guest-7" is not a number, which the third case reports as not
    // found online.
    onlineCustomer("guest-7", "Not A Number", 4321, "0829999999");
    seedShop(Json{{"customers", Json::array({Json{{"id", 57}, {"email", "buyer@example.com"}}})}});
    struct Case {
        const char* vipNo;
        const char* telephone;
        const char* message;
    } cases[] = {
        {"999", "0821234567", "Error getting VIP member:999. Reason: VIP member not found."},
        {"1234", "0821234567", "Error getting customer information with VIP No:1234. Reason: Customer not found."},
        {"4321", "0829999999", "Error getting VIP member:4321. Reason: Customer not found online."},
    };
    // Each failure must come before any request, so the count stays 0 and the shop's values are
    // untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vipNo);
        EXPECT_FALSE(loyalty(c.vipNo, c.telephone));
        EXPECT_EQ(trig.ReturnMsg, c.message);
        EXPECT_NE(trig.Status, "9");
        EXPECT_EQ(sim->requestCount(), 0u);
    }

    // The points cannot be read: sending 0 would wipe the customer's points.
    onlineCustomer("57", "Thandi Mokoena", 1234, "0821234567");
    // Dropping the points table makes reading the points fail. Only the message prefix is fixed,
    // since the reason comes from the database.
    store("DROP TABLE VIPPointsTxans;");
    EXPECT_FALSE(loyalty("1234", "0821234567"));
    EXPECT_EQ(sim->requestCount(), 0u);
    EXPECT_EQ(trig.ReturnMsg.rfind("Error getting loyalty points of VIP member:1234. Reason: ", 0), 0u)
        << trig.ReturnMsg;
}

TEST_F(LoyaltyOrder, TheShopMustKeepThePoints) {
    member(1234, "C99", 250);
    onlineCustomer("57", "Thandi Mokoena", 1234, "0821234567");
    onlineCustomer("58", "Gone Customer", 1234, "0820000000");
    seedShop(Json{{"customers", Json::array({Json{{"id", 57}, {"email", "buyer@example.com"}}})}});

    // A shop that answers 200 but drops the values.
    woosim::Fault dropped;
    dropped.kind = woosim::FaultKind::Canned;
    dropped.path = "customers/57";
    // times is 1, so only the first request to customers/57 gets the canned answer.
    dropped.times = 1;
    dropped.body = R"({"id":57,"email":"buyer@example.com","meta_data":[]})";
    dropped.headers = {{"Content-Type", "application/json"}};
    sim->addFault(dropped);
    EXPECT_FALSE(loyalty("1234", "0821234567"));
    EXPECT_EQ(trig.ReturnMsg,
              "Error updating loyalty points for Thandi Mokoena. Reason: The shop's answer does not "
              "show the meta data \"vip_card_number\" stored as \"C99\".");

    // The customer is gone from the shop: the shop's words, logged as information.
    EXPECT_FALSE(loyalty("1234", "0820000000"));
    EXPECT_EQ(trig.ReturnMsg.rfind("Error updating loyalty points for Gone Customer. Reason: Code: "
                                   "woocommerce_rest_invalid_id",
                                   0),
              0u)
        << trig.ReturnMsg;
    // Only customer 57 is seeded, so the PUT to customers/58 meets an id the shop does not hold.
    EXPECT_EQ(sim->requests().back().method + " " + sim->requests().back().resource(), "PUT customers/58");
    bool informational = false;
    // The loop keeps the result for the last memo line that mentions the failure.
    for (const auto& l : syss_MemoLines())
        if (l.find("Error updating loyalty points for Gone Customer.") != std::string::npos)
            informational = l.rfind("  [", 0) == 0;  // neither a warning ("? ") nor an error ("! ")
    EXPECT_TRUE(informational);
}

TEST_F(LoyaltyOrder, TillDocumentsSetTheWebOrdersStatus) {
    // The third argument is the sales order document and the fourth is its reference, the shop
    // order id.
    salesDocuments("POSART", "R0001", "0005", "812");
    salesDocuments("POSCSH", "C0001", "0006", "813");
    salesDocuments("POSASL", "A0001", "0007", "814");
    salesDocuments("POSCSR", "X0001", "0008", "815");
    Json orders = Json::array();
    for (long long id : {812, 813, 814, 815}) orders.push_back(Json{{"id", id}, {"status", "on-hold"}});
    seedShop(Json{{"orders", orders}});
    struct Case {
        const char* txTp;
        const char* docNo;
        long long order;
        const char* status;
    } cases[] = {{"POSART", "R0001", 812, "refunded"},
                 {"POSCSH", "C0001", 813, "completed"},
                 {"POSASL", "A0001", 814, "completed"},
                 {"POSCSR", "X0001", 815, "refunded"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.txTp);
        ASSERT_TRUE(orderStatus(c.txTp, c.docNo)) << trig.ReturnMsg;
        EXPECT_EQ(trig.Status, "9");
        const auto requests = sim->requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& r = requests[0];
        // The body must be exactly {"status":"..."}, with no other fields.
        EXPECT_EQ(r.method + " " + r.resource() + " " + r.body,
                  "PUT orders/" + std::to_string(c.order) + R"( {"status":")" + c.status + "\"}");
        EXPECT_EQ(trig.ReturnMsg,
                  "Success! Sales order (" + std::to_string(c.order) + ") status updated to " + c.status + ".");
        EXPECT_EQ(sim->object("orders", c.order)["status"], c.status);
    }
}

TEST_F(LoyaltyOrder, OrderStatusFailuresSendNothing) {
    salesDocuments("POSART", "R0001", "0005", "");        // the sales order holds no shop order id
    salesDocuments("POSART", "R0002", "0006", "web-12");  // nor does this one
    // A POSCSH document whose BaseRef 0404 names no sales order, giving the third case.
    store("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, BaseType, BaseRef, SourceBranch) VALUES "
          "('01'," + quote(gBranch) + ",'POSCSH','C0009','WEB001','DEBSOR','0404'," + quote(gBranch) + ");");
    struct Case {
        const char* txTp;
        const char* docNo;
        const char* message;  // the start of the trigger's message
    } cases[] = {
        {"POSART", "R0001", "Error getting local sales order document:0005. Reason: The reference \"\" of the sales "
                            "order is not a shop order id."},
        {"POSART", "R0002", "Error getting local sales order document:0006. Reason: The reference \"web-12\""},
        {"POSCSH", "C0009", "Error getting local sales order document:0404. Reason: Local document not found."},
        {"POSCSH", "NONE", "Error getting sales invoice document:NONE. Reason: Local document not found."},
        {"POSCSH", "R0001", "Error getting sales invoice document:R0001. Reason: Local document not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.docNo);
        EXPECT_FALSE(orderStatus(c.txTp, c.docNo));
        EXPECT_EQ(trig.ReturnMsg.rfind(c.message, 0), 0u) << trig.ReturnMsg;
        EXPECT_EQ(sim->requestCount(), 0u);
    }

    // An order the shop no longer holds: the shop's words.
    salesDocuments("POSCSH", "C0010", "0010", "9999");
    EXPECT_FALSE(orderStatus("POSCSH", "C0010"));
    EXPECT_EQ(trig.ReturnMsg.rfind("Error updating sales order (9999) status. Reason: Code: ", 0), 0u)
        << trig.ReturnMsg;
}

// A status update the shop answers with the order in another status (a
// plug-in vetoed it, a proxy answered) is not done: the trigger fails with
// the status the shop reported.
TEST_F(LoyaltyOrder, AStatusTheShopDidNotSetIsNoSuccess) {
    salesDocuments("POSCSH", "C0001", "0006", "813");
    seedShop(Json{{"orders", Json::array({Json{{"id", 813}, {"status", "on-hold"}}})}});
    woosim::Fault f;
    f.kind = woosim::FaultKind::Canned;
    // Every answer on orders/813 is a 200 carrying the order still "on-hold", whatever status was
    // sent.
    f.path = "orders/813";
    f.status = 200;
    f.body = Json{{"id", 813}, {"status", "on-hold"}}.dump();
    f.headers = {{"Content-Type", "application/json"}};
    sim->addFault(f);
    EXPECT_FALSE(orderStatus("POSCSH", "C0001"));
    EXPECT_NE(trig.Status, "9");
    EXPECT_EQ(trig.ReturnMsg, "Error updating sales order (813) status. Reason: The shop answered the status update "
                              "with the order in status \"on-hold\", not \"completed\".");
}

}  // namespace
}  // namespace tobrix
