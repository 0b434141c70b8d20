/*
 * Tests ProcessCustomer, which resolves the buyer of one shop order. It matches a debtor by
 * e-mail, writes or updates the online customer row in DEBOnlineCustMst, links an existing loyalty
 * member by cell number or draws a new one into POSVIPMembers with a queue trigger, and fills
 * gOrderImport for the rest of the import. Each test registers shop customers in the simulator
 * with addCustomer before resolving them, because ProcessCustomer reads the customer from the
 * shop. The checks then read back the tables, gOrderImport, the log and the requests the shop or
 * SMS gateway received.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CustomerShop.h"
#include "SmsGateway.h"
#include "app/SysECSSControl.h"
#include "db/SysFuncGlobal.h"
#include "import/OrderImportState.h"
#include "import/SysCustomerResolution.h"

namespace tobrix {
namespace {

using test::CustomerShopTest;

// Numbered orders let repeated resolves of one customer act as separate orders; meta is passed to
// order() together with the customer, so it reaches the order rather than the shop account.
class ProcessCustomerTest : public CustomerShopTest {
protected:
    // Resolves the buyer of a fresh order of customer `c`.
    bool resolve(const woosim::Json& c, woosim::Json meta = woosim::Json::array()) {
        return ProcessCustomer(order(++orderNo, c, meta));
    }
    // Pre-incremented, so the first resolve of a test uses order 501.
    long long orderNo = 500;
};

// One buyer matched by e-mail alone, one by cell number alone and one by both; the expected
// account, name and member show which key the matching honours.
TEST_F(ProcessCustomerTest, EmailOnlyCellOnlyAndBoth) {
    struct Case {
        const char* what;
        long long id;
        std::string email, phone;
        std::string account;  // the debtor matched
        std::string name;     // the online customer's name
        std::string vipNo;    // the member linked
    };
    // Debtors: one per e-mail, and one whose cell number alone is the buyer's.
    addDebtor("D21", "Dora Debtor", "dora@example.com");
    // Its e-mail differs from the buyer's, so only the cell number 0822222222 could link it.
    addDebtor("D22", "Cell Twin", "other@example.com", "0822222222");
    // REP9 and this debtor's VAT number are checked after the loop, because gOrderImport then
    // holds the last buyer, D23.
    addDebtor("D23", "Both Debtor", "both@example.com", "0823333333", "REP9");
    // New member numbers are drawn in case order: the first buyer with a cell number gets 2000001
    // and the next gets 2000002. Reordering these cases changes the expected VIPNo values.
    const std::vector<Case> cases = {
        {"e-mail only", 21, "dora@example.com", "", "D21", "Dora Debtor", "0"},
        // A cell number never matches a debtor: the billing name stays.
        {"cell only", 22, "nobody@example.com", "0822222222", "", "Bill22 Payer", "2000001"},
        {"both", 23, "both@example.com", "0823333333", "D23", "Both Debtor", "2000002"},
    };
    // Each pass registers the customer before resolving it, since the shop answer is needed.
    for (const Case& c : cases) {
        const auto shopCustomer = customer(c.id, c.email, c.phone);
        addCustomer(shopCustomer);
        ASSERT_TRUE(resolve(shopCustomer)) << c.what << ": " << syse_ReturnMsg;
        EXPECT_EQ(online(c.id, "CorvaleAccount"), c.account) << c.what;
        EXPECT_EQ(online(c.id, "Name"), c.name) << c.what;
        EXPECT_EQ(online(c.id, "VIPNo"), c.vipNo) << c.what;
        EXPECT_EQ(online(c.id, "CellPhone"), c.phone) << c.what;
        EXPECT_EQ(gOrderImport.FAccount, c.account) << c.what;
    }
    EXPECT_EQ(gOrderImport.FSalesRep, "REP9");
    EXPECT_EQ(gOrderImport.FVATNumber, "VATD23");
    // D21 was added without a rep, so the online row falls back to WEB.
    EXPECT_EQ(online(21, "SalesRep"), "WEB");  // the default sales representative
    // New members carry the buyer's details; each has one queue row.
    EXPECT_EQ(count("POSVIPMembers"), 2);
    // The card number of a new member is its cell number, and the member is tied to the matched
    // debtor and branch 001.
    EXPECT_EQ(storeValue("SELECT VIPCardNo || '|' || CellNo || '|' || Name || '|' || DEBAccount || '|' || SourceBranch "
                         "FROM POSVIPMembers WHERE VIPNo = 2000002"),
              "0823333333|0823333333|Both Debtor|D23|001");
    // One queue row per new member, two in all; the e-mail-only buyer gets none.
    EXPECT_EQ(triggers(), 2);
    // The trigger carries the member number as StockCode and the cell number as LinkCode, queued
    // with Status '0'.
    EXPECT_EQ(triggers("StockCode = '2000001' AND LinkCode = '0822222222' AND AppID = 1 AND Status = '0'"), 1);
    // A buyer without a cell number gets no member.
    EXPECT_TRUE(logged("Customer #21 has no cell number: no loyalty member is linked."));
}

// Member 1500 already has the buyer's cell number, so it is linked. Its points are the sum of its
// point transactions: 200 + 50 = 250.
TEST_F(ProcessCustomerTest, AnExistingMemberIsOnlyLinked) {
    addMember(1500, "0824444444");
    store("INSERT INTO VIPPointsTxans (Module, VIPNo, Points) VALUES ('POS', 1500, 200), ('POS', 1500, 50);");
    const std::string memberRow = "SELECT VIPNo || '|' || VIPCardNo || '|' || Name || '|' || CellNo || '|' || EMail "
                                  "|| '|' || Status || '|' || DTODate FROM POSVIPMembers";
    // This snapshot proves the link rewrites no column of the member.
    const std::string before = storeValue(memberRow);
    const auto c = customer(24, "member@example.com", "0824444444");
    addCustomer(c);
    ASSERT_TRUE(resolve(c)) << syse_ReturnMsg;
    EXPECT_EQ(online(24, "VIPNo"), "1500");
    EXPECT_EQ(gOrderImport.FVIPNo, 1500);
    EXPECT_EQ(gOrderImport.FVIPCardNo, "CARD1500");
    EXPECT_EQ(gOrderImport.FLoyaltyPoints, 250);
    EXPECT_TRUE(gOrderImport.FMemberExists);
    // The member itself is not touched, no number is drawn, and the shop learns the card once.
    EXPECT_EQ(count("POSVIPMembers"), 1);
    EXPECT_EQ(storeValue(memberRow), before);
    // The series is untouched, unlike the tests that create members, where the first draw gives
    // 2000001.
    EXPECT_EQ(seriesNumber(), "2000000");
    // A link queues one trigger, so the shop learns the existing card.
    EXPECT_EQ(triggers("StockCode = '1500' AND LinkCode = '0824444444'"), 1);

    // The next order of the same customer queues nothing more.
    ASSERT_TRUE(resolve(c)) << syse_ReturnMsg;
    // Resolving the same customer again queues no second trigger, because the link already exists.
    EXPECT_EQ(triggers(), 1);
    EXPECT_EQ(online(24, "VIPNo"), "1500");
}

// The first draw would be 2000001, but that number is already a member, so the series moves on to
// 2000002. The old member keeps its own cell number.
TEST_F(ProcessCustomerTest, ATakenMemberNumberIsDrawnAgain) {
    addMember(2000001, "0820000001");
    const auto c = customer(25, "new@example.com", "0825555555");
    addCustomer(c);
    ASSERT_TRUE(resolve(c)) << syse_ReturnMsg;
    EXPECT_EQ(online(25, "VIPNo"), "2000002");
    EXPECT_EQ(seriesNumber(), "2000002");
    EXPECT_EQ(count("POSVIPMembers"), 2);
    EXPECT_EQ(storeValue("SELECT CellNo FROM POSVIPMembers WHERE VIPNo = 2000002"), "0825555555");
    EXPECT_EQ(storeValue("SELECT CellNo FROM POSVIPMembers WHERE VIPNo = 2000001"), "0820000001");
    EXPECT_EQ(triggers("StockCode = '2000002'"), 1);
    EXPECT_EQ(triggers(), 1);
}

// The SQLite trigger aborts the insert into DEBOnlineCustMst. Member, queue row and online
// customer share one transaction, so all three are missing afterwards.
TEST_F(ProcessCustomerTest, MemberTriggerAndOnlineCustomerCommitTogether) {
    const auto c = customer(26, "together@example.com", "0826666666");
    addCustomer(c);
    store("CREATE TRIGGER refuse_online BEFORE INSERT ON DEBOnlineCustMst BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(resolve(c));
    EXPECT_TRUE(logged("[ProcessCustomer] An error occurred while writing online customer #26. Reason: "));
    EXPECT_NE(syse_ReturnMsg.find("refused"), std::string::npos) << syse_ReturnMsg;
    EXPECT_EQ(count("POSVIPMembers"), 0);
    EXPECT_EQ(triggers(), 0);
    EXPECT_EQ(count("DEBOnlineCustMst"), 0);
    // The staged customer was committed before, on its own.
    EXPECT_EQ(count("WooCustomers", "CustomerId = 26"), 1);
    // The drawn number is spent.
    EXPECT_EQ(seriesNumber(), "2000001");

    // With the insert allowed again, the retry draws a fresh number, 2000002, because 2000001
    // stays spent.
    store("DROP TRIGGER refuse_online;");
    ASSERT_TRUE(resolve(c)) << syse_ReturnMsg;
    EXPECT_EQ(online(26, "VIPNo"), "2000002");
    EXPECT_EQ(count("POSVIPMembers", "VIPNo = 2000002"), 1);
    EXPECT_EQ(triggers("StockCode = '2000002'"), 1);
}

// DEBArea maps area CBD to suburb City Centre. The meta value "cbd" still resolves Area and Suburb
// to City Centre, while Region keeps the raw value.
TEST_F(ProcessCustomerTest, InsertAndUpdateColumnSets) {
    store("INSERT INTO DEBArea (CO, Area, Suburb) VALUES ('01', 'CBD', 'City Centre');");
    // Sizes are chosen to exceed the columns. The 60-letter name is cut to 50 in the online row
    // but kept whole by the member. The 87-character e-mail is cut to 70. The 45-character phone
    // becomes 40 as Telephone and 20 as CellPhone and card number.
    const std::string longName(60, 'N');
    const std::string longMail = std::string(75, 'm') + "@example.com";
    const std::string longPhone = "0827777777 ext 1234567890123456789012345678901";  // 45 characters
    auto c = customer(27, "cols@example.com", longPhone, longMail);
    c["billing"]["first_name"] = longName;
    c["billing"]["last_name"] = "";
    addCustomer(c);
    ASSERT_TRUE(resolve(c, woosim::Json::array({{{"id", 1}, {"key", "_billing_suburb"}, {"value", "cbd"}}})))
        << syse_ReturnMsg;

    // The inserted row: every column.
    const std::string row = storeValue(
        "SELECT Type || '|' || Title || '|' || Name || '|' || DelAddress1 || '|' || DelAddress2 || '|' || DelAddress3 "
        "|| '|' || DelAddress4 || '|' || DelPostCode || '|' || Telephone || '|' || Fax || '|' || Email || '|' || "
        "CellPhone || '|' || IDNo || '|' || DateJoined || '|' || BirthDate || '|' || Gender || '|' || Status || '|' "
        "|| Area || '|' || Region || '|' || Route || '|' || Suburb || '|' || MemberPswd || '|' || CorvaleAccount || "
        "'|' || VIPNo || '|' || SalesRep || '|' || VATNumber || '|' || VATIndicator || '|' || CreateDate || '|' || "
        "CreateTime || '|' || CreateUser || '|' || CreateMacID || '|' || Version || '|' || DTOUser || '|' || DTOMacID "
        "FROM DEBOnlineCustMst WHERE Account = '27'");
    // The name cut to 50, the contact values to their columns, the delivery postcode.
    EXPECT_EQ(row, "E||" + longName.substr(0, 50) + "|9 Delivery Street|Block B|Johannesburg|GP|2001|" +
                       longPhone.substr(0, 40) + "||" + longMail.substr(0, 70) + "|" + longPhone.substr(0, 20) +
                       "||2024/05/06|||A|City Centre|cbd||City Centre|||2000001|WEB||Y|2024/05/06|07:08:09|user27|"
                       "TESTPC|1.0.0|SYSTEM|TESTPC");
    // The member takes the name whole (up to 100) and the cut contact values.
    EXPECT_EQ(storeValue("SELECT Name || '|' || CellNo || '|' || VIPCardNo || '|' || Telephone || '|' || EMail || '|' "
                         "|| Area || '|' || Suburb FROM POSVIPMembers"),
              longName + "|" + longPhone.substr(0, 20) + "|" + longPhone.substr(0, 20) + "|" +
                  longPhone.substr(0, 40) + "|" + longMail.substr(0, 70) + "|cbd|City Centre");

    // Columns the update leaves alone keep what the ERP put there.
    store("UPDATE DEBOnlineCustMst SET Title = 'MR', Fax = 'F', IDNo = 'ID', BirthDate = 'B', Gender = 'G', "
          "Status = 'S', Area = 'AREA', Region = 'REG', Route = 'RT', MemberPswd = 'PW', CorvaleAccount = 'KEEP', "
          "CreateDate = 'CD', CreateTime = 'CT', CreateUser = 'CU', CreateMacID = 'CM';");
    // The fourth argument is the e-mail typed into the order, and it is the one that lands in
    // Email.
    auto changed = customer(27, "cols@example.com", "0827777777", "second@example.com");
    changed["billing"]["first_name"] = "Second";
    changed["shipping"]["address_1"] = "10 New Street";
    changed["shipping"]["postcode"] = "2196";
    addCustomer(changed);
    // The second resolve of account 27 takes the update path.
    ASSERT_TRUE(resolve(changed)) << syse_ReturnMsg;
    // Every column the ERP set by hand survives the update.
    EXPECT_EQ(storeValue("SELECT Title || Fax || IDNo || BirthDate || Gender || Status || Area || Region || Route || "
                         "MemberPswd || CorvaleAccount || CreateDate || CreateTime || CreateUser || CreateMacID "
                         "FROM DEBOnlineCustMst WHERE Account = '27'"),
              "MRFIDBGSAREAREGRTPWKEEPCDCTCUCM");
    // Without suburb meta on this order, the update empties Suburb, whereas Area was left alone
    // above.
    EXPECT_EQ(storeValue("SELECT Name || '|' || DelAddress1 || '|' || DelPostCode || '|' || Email || '|' || CellPhone "
                         "|| '|' || Suburb FROM DEBOnlineCustMst WHERE Account = '27'"),
              "Second Payer|10 New Street|2196|second@example.com|0827777777|");
    // The update rewrote the existing row rather than adding one.
    EXPECT_EQ(count("DEBOnlineCustMst"), 1);
}

// A customer_id of 0 makes the order a guest order. ProcessCustomer returns false after one PUT of
// the order's status, and it writes no customer.
TEST_F(ProcessCustomerTest, AGuestOrderIsPutOnHoldWithoutACustomerRequest) {
    sim->add("orders", woosim::Json{{"id", 601}, {"status", "processing"}, {"customer_id", 0}});
    const auto guest = woosim::Json{{"id", 0}, {"billing", {{"email", "guest@example.com"}}}, {"shipping", {}}};
    // Cleared so that only the requests of this resolve are counted.
    sim->clearRequests();
    TWooOrder o = order(601, guest);
    EXPECT_FALSE(ProcessCustomer(o));
    const auto reqs = sim->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "PUT");
    EXPECT_EQ(reqs[0].resource(), "orders/601");
    EXPECT_EQ(sim->object("orders", 601)["status"], "on-hold");
    EXPECT_TRUE(logged("Order \"601\" is a guest order (no customer account): it was set to on-hold and is not imported."));
    EXPECT_EQ(count("WooCustomers"), 0);
    EXPECT_EQ(count("DEBOnlineCustMst"), 0);

    // The shop refuses the status change: an error naming the reason.
    woosim::Fault f;
    // The fault on the order's own path makes the status PUT fail. The message must start with the
    // prefix, which rfind at 0 tests.
    f.kind = woosim::FaultKind::ServerErrorHtml;
    f.path = "orders/601";
    sim->addFault(f);
    EXPECT_FALSE(ProcessCustomer(o));
    EXPECT_EQ(syse_ReturnMsg.rfind("[ProcessCustomer] An error occured while updating the order status. Reason: ", 0), 0u)
        << syse_ReturnMsg;
}

// Matching uses the shop account's own e-mail, not the e-mail typed into the order.
TEST_F(ProcessCustomerTest, NobodyElsesDebtorOrMember) {
    // The buyer typed a debtor's e-mail into the order; the account's own e-mail matches nobody.
    addDebtor("D30", "Someone Else", "victim@example.com");
    auto typed = customer(30, "buyer@example.com", "", "victim@example.com");
    addCustomer(typed);
    ASSERT_TRUE(resolve(typed)) << syse_ReturnMsg;
    EXPECT_EQ(online(30, "CorvaleAccount"), "");
    EXPECT_EQ(online(30, "Name"), "Bill30 Payer");

    // A member already linked to another shop account is not attached.
    addMember(1600, "0826000000");
    // Online customer 99 already holds member 1600, so buyer 31 with the same cell number gets no
    // member, no points and no trigger.
    store("INSERT INTO DEBOnlineCustMst (CO, Branch, Account, Name, VIPNo) VALUES ('01', '001', '99', 'Owner', 1600);");
    auto taken = customer(31, "taker@example.com", "0826000000");
    addCustomer(taken);
    ASSERT_TRUE(resolve(taken)) << syse_ReturnMsg;
    EXPECT_EQ(online(31, "VIPNo"), "0");
    EXPECT_EQ(gOrderImport.FVIPNo, 0);
    EXPECT_EQ(gOrderImport.FLoyaltyPoints, 0);
    EXPECT_EQ(triggers(), 0);
    EXPECT_EQ(count("POSVIPMembers"), 1);
    EXPECT_TRUE(logged("Loyalty member 1600 with cell number 0826000000 belongs to shop customer #99: it is not "
                       "linked to shop customer #31."));

    // A blank cell number matches none of the members without one.
    addMember(1601, "");
    addMember(1602, "");
    auto blank = customer(32, "blank@example.com", "   ");
    addCustomer(blank);
    ASSERT_TRUE(resolve(blank)) << syse_ReturnMsg;
    EXPECT_EQ(online(32, "VIPNo"), "0");
    EXPECT_EQ(count("POSVIPMembers"), 3);

    // A member of another company with the same cell number is not this company's.
    addMember(1700, "0827000000", "02");
    auto elsewhere = customer(33, "co2@example.com", "0827000000");
    addCustomer(elsewhere);
    ASSERT_TRUE(resolve(elsewhere)) << syse_ReturnMsg;
    EXPECT_EQ(online(33, "VIPNo"), "2000001");
    EXPECT_EQ(count("POSVIPMembers", "CO = '01' AND CellNo = '0827000000'"), 1);
    EXPECT_EQ(triggers(), 1);
}

// State left by one buyer must not leak into the next. The first buyer sets suburb, points 75,
// account D34 and rep REP4; the second has no cell number, debtor or meta.
TEST_F(ProcessCustomerTest, NothingCarriesOverToTheNextBuyer) {
    store("INSERT INTO DEBArea (CO, Area, Suburb) VALUES ('01', 'CBD', 'City Centre');");
    addMember(1800, "0828000000");
    store("INSERT INTO VIPPointsTxans (Module, VIPNo, Points) VALUES ('POS', 1800, 75);");
    addDebtor("D34", "First Buyer", "first@example.com", "", "REP4");
    const auto first = customer(34, "first@example.com", "0828000000");
    addCustomer(first);
    ASSERT_TRUE(resolve(first, woosim::Json::array({{{"id", 1}, {"key", "_billing_suburb"}, {"value", "CBD"}}})));
    ASSERT_EQ(gOrderImport.FSuburb, "City Centre");
    ASSERT_EQ(gOrderImport.FLoyaltyPoints, 75);

    const auto second = customer(35, "second@example.com", "");
    addCustomer(second);
    ASSERT_TRUE(resolve(second)) << syse_ReturnMsg;
    const TOrderImportState& s = gOrderImport;
    EXPECT_EQ(s.FAreaCode, "");
    EXPECT_EQ(s.FSuburb, "");
    EXPECT_EQ(s.FLoyaltyPoints, 0);
    EXPECT_EQ(s.FVIPCardNo, "");
    EXPECT_EQ(s.FVIPNo, 0);
    EXPECT_FALSE(s.FMemberExists);
    EXPECT_EQ(s.FAccount, "");
    EXPECT_EQ(s.FSalesRep, "WEB");
    // The concatenation is "0" only when Area, Region and Suburb are empty and VIPNo is 0.
    EXPECT_EQ(online(35, "Area") + online(35, "Region") + online(35, "Suburb") + online(35, "VIPNo"), "0");

    // The area saved with the shop account serves when the order names none.
    auto saved = customer(36, "saved@example.com", "",
                          "", {{"meta_data", woosim::Json::array({{{"id", 7}, {"key", "_billing_suburb"}, {"value", "cbd"}}})}});
    // The suburb meta is on the shop account, not the order, and it still fills Suburb and Region.
    addCustomer(saved);
    ASSERT_TRUE(resolve(saved)) << syse_ReturnMsg;
    EXPECT_EQ(online(36, "Suburb"), "City Centre");
    EXPECT_EQ(online(36, "Region"), "cbd");
}

// With the SMS parameters on and a VIPREG template, creating a member sends one message to its
// cell number. Each placeholder is replaced with a space on either side, and the card number is
// the cell number.
TEST_F(ProcessCustomerTest, WelcomeMessageOnceTheMemberIsCommitted) {
    test::SmsGateway gateway;
    useGateway(gateway.address());
    setParam("SYS", 102, "Y");
    setParam("VIP", 12, "Y");
    store("INSERT INTO SysTxanSMS (CO, Branch, TxTp, MsgType, TxtHeader, TxtTrailer) VALUES "
          "('01', '001', 'VIPREG', 'C', 'Welcome @AccName#!', 'Your card: @Account#');");
    const auto c = customer(37, "welcome@example.com", "0823700000");
    addCustomer(c);
    ASSERT_TRUE(resolve(c)) << syse_ReturnMsg;
    auto reqs = gateway.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].param("to"), "0823700000");
    EXPECT_EQ(reqs[0].param("text"), "Welcome  Bill37 Payer ! Your card:  0823700000");

    // An existing member is not welcomed again.
    ASSERT_TRUE(resolve(c)) << syse_ReturnMsg;
    // The second resolve only links the existing member, so the gateway still has one request.
    EXPECT_EQ(gateway.requests().size(), 1u);
}

}  // namespace
}  // namespace tobrix
