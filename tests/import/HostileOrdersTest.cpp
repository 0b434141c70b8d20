// The order import against a shop that answers with garbage, contradicts
// itself or takes forever: every hostile order is refused alone with its
// number and the member that failed, nothing of it written (no staging row,
// no document number, no document, no payment, no status change), and the
// orders around it are imported; paging headers that contradict the total
// fail the run before anything is read; a pass stops at its deadline; a
// status update counts only when the shop answers with the order in that
// status; a long order's stock balance step costs one count per item.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OrderShop.h"

namespace tobrix::test {
namespace {

class HostileOrdersTest : public OrderImportTest {
protected:
    // The shop's listing (the probe and the pages) answers this body with
    // these paging headers; everything else is the simulator's.
    void listing(const std::string& body, const std::string& total, const std::string& pages) {
        woosim::Fault f;
        f.kind = woosim::FaultKind::Canned;
        f.path = "orders";
        f.status = 200;
        f.body = body;
        f.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
        if (!total.empty()) f.headers.emplace_back("X-WP-Total", total);
        if (!pages.empty()) f.headers.emplace_back("X-WP-TotalPages", pages);
        sim->addFault(f);
    }
    int seriesNumber() const {
        return std::stoi(storeValue(
            "SELECT LastNumber FROM CorvaleNumberSeries WHERE ModCode = 'DEB' AND TxTp = 'DEBSOR'"));
    }
    int statusUpdates(const std::string& id) const {
        int n = 0;
        for (const auto& r : sim->requests())
            if (r.method == "PUT" && r.resource() == "orders/" + id) ++n;
        return n;
    }
    int orderListings() const {
        int n = 0;
        for (const auto& r : sim->requests())
            if (r.method == "GET" && r.resource() == "orders") ++n;
        return n;
    }
};

// Every kind of garbage an order can carry, each in a listing with a sound
// order after it: the garbage is refused alone, the sound order imported.
TEST_F(HostileOrdersTest, GarbageOrdersAreRefusedAloneAndNothingIsWritten) {
    gSettings.maxOrderLines = 3;
    struct Case {
        const char* name;
        std::function<void(Json&)> spoil;
        const char* refusal;  // what the log says after `Order "ID" is refused: `
    };
    auto quantity = [](Json v) { return [v](Json& o) { o["line_items"][0]["quantity"] = v; }; };
    auto member = [](const char* key, Json v) { return [key, v](Json& o) { o[key] = v; }; };
    const std::vector<Case> cases = {
        {"quantity is text", quantity("abc"), "line_items[0].quantity is \"abc\", not a decimal number"},
        {"quantity is null", quantity(nullptr), "line_items[0].quantity is null, not a decimal number"},
        {"quantity is an array", quantity(Json::array({1})), "line_items[0].quantity is [1], not a decimal number"},
        {"quantity is 0", quantity(0), "line_items[0].quantity is 0, not above 0"},
        {"quantity is -0", quantity(-0.0), "line_items[0].quantity is -0.0, not above 0"},
        {"quantity is -3", quantity(-3), "line_items[0].quantity is -3, not above 0"},
        {"quantity is 1e308", quantity(1e308), "line_items[0].quantity is 1e+308, not a decimal number"},
        {"quantity has 30 digits", quantity("123456789012345678901234567890"),
         "line_items[0].quantity is \"123456789012345678901234567890\", beyond the 11 digits"},
        {"no lines", member("line_items", Json::array()), "line_items is an empty list"},
        {"lines are null", member("line_items", nullptr), "line_items is null, not a list"},
        {"lines are an object", member("line_items", Json::object()), "line_items is {}, not a list"},
        {"total is null", member("total", nullptr), "total is null, not a decimal number"},
        {"total is NaN", member("total", "NaN"), "total is \"NaN\", not a decimal number"},
        {"total is 1e308", member("total", 1e308), "total is 1e+308, not a decimal number"},
        {"total has 30 digits", member("total", "123456789012345678901234567890.00"),
         "total is \"123456789012345678901234567890.00\", beyond the 11 digits"},
        {"total has 5 decimals", member("total", "23.00001"), "total is \"23.00001\", with more than the 4 decimals"},
        {"subtotal is text", [](Json& o) { o["line_items"][0]["subtotal"] = "twenty"; },
         "line_items[0].subtotal is \"twenty\", not a decimal number"},
        {"negative shipping", member("shipping_total", "-4.90"), "shipping_total is \"-4.90\", below 0"},
        {"line id 0", [](Json& o) { o["line_items"][0]["id"] = 0; }, "line_items[0].id is 0, not a positive whole number"},
        {"customer id -1", member("customer_id", -1), "customer_id is -1, not a whole number from 0"},
        {"order id is text", member("id", "12ab"), "id is \"12ab\", not a positive whole number"},
        {"status cancelled in a processing listing", member("status", "cancelled"),
         "status is \"cancelled\", not the status \"processing\" the import asked the shop for"},
        {"fee lines are text", member("fee_lines", "x"), "fee_lines is \"x\", not a list"},
        {"refund total is text", member("refunds", Json::array({Json{{"id", 1}, {"total", "abc"}}})),
         "refunds[0].total is \"abc\", not a decimal number"},
        {"a line that is no object", [](Json& o) { o["line_items"].push_back(7); },
         "line_items[1] is 7, not an object"},
        {"more lines than an order may have",
         [this](Json& o) {
             for (int k = 0; k < 3; ++k) o["line_items"].push_back(line("TEA-RB-250", 1, "10.00", "1.50"));
         },
         "line_items has 4 lines, more than the 3 an order may have (MaxOrderLines)"},
    };
    setParam("SYS", 166, "processing");
    long long id = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        syss_Reset();
        sim->clearFaults();
        sim->clearRequests();
        const long long hostile = ++id, sound = ++id;
        Json bad = shopOrder(hostile, Json::array({line("TEA-RB-250", 2, "20.00", "3.00")}), paidByCard("23.00"));
        c.spoil(bad);
        const Json good = shopOrder(sound, Json::array({line("TEA-RB-250", 1, "10.00", "1.50")}), paidByCard("11.50"));
        addOrder(good);
        listing(Json::array({bad, good}).dump(), "2", "1");
        const int numbers = seriesNumber();
        const int staged = count("WooOrders");

        EXPECT_FALSE(ProcessOrders()) << logText();
        // Named by its id, or by its number where the id is garbage.
        EXPECT_TRUE(logged("[ProcessOrders] Order \"" + std::to_string(hostile) + "\" is refused: " + c.refusal))
            << logText();
        EXPECT_TRUE(logged("Nothing of it is booked; it stays waiting in the shop."));
        EXPECT_EQ(documents(hostile), 0);
        EXPECT_EQ(payments(hostile), 0);
        EXPECT_EQ(count("WooOrders", "OrderId = '" + std::to_string(hostile) + "'"), 0);
        EXPECT_EQ(statusUpdates(std::to_string(hostile)), 0);
        // The sound order after it: one number, one document, its payment, staged, on hold.
        EXPECT_EQ(seriesNumber(), numbers + 1);
        EXPECT_EQ(documents(sound), 1) << logText();
        EXPECT_EQ(payments(sound), 1);
        EXPECT_EQ(count("WooOrders"), staged + 1);
        EXPECT_EQ(shopStatus(sound), "on-hold");
    }
    expectBalancedJournals();
}

// A quantity with more decimals than its item keeps is refused before a
// document number is drawn.
TEST_F(HostileOrdersTest, QuantityBeyondTheItemsDecimals) {
    addOrder(shopOrder(3101, Json::array({line("TEA-RB-250", 1.5, "15.00")})));
    const int numbers = seriesNumber();
    ProcessOrders();
    EXPECT_TRUE(logged("Order \"3101\" is refused: line_items[0].quantity 1.5 of SKU \"TEA-RB-250\" has more decimals "
                       "than item \"TEA-RB-250\" takes (0)."))
        << logText();
    EXPECT_EQ(documents(3101), 0);
    EXPECT_EQ(seriesNumber(), numbers);
    EXPECT_EQ(shopStatus(3101), "processing");
}

// An order whose JSON cannot be read (invalid UTF-8, nested deeper than the
// reader takes) is refused alone, named by the id it still shows; the rest
// of its page is imported.
TEST_F(HostileOrdersTest, AnUnreadableOrderIsRefusedAlone) {
    const Json first = shopOrder(3201, Json::array({line("TEA-RB-250", 1, "10.00", "1.50")}), paidByCard("11.50"));
    const Json last = shopOrder(3204, Json::array({line("TSHIRT", 1, "12.00", "1.80")}));
    addOrder(first);
    addOrder(last);
    // Order 3202 carries a byte that is not UTF-8 in its buyer's name.
    std::string badUtf8 = shopOrder(3202, Json::array({line("TEA-RB-250", 1, "10.00")})).dump();
    const std::string name = "\"first_name\":\"Bill7\"";
    ASSERT_NE(badUtf8.find(name), std::string::npos);
    badUtf8.replace(badUtf8.find(name), name.size(), "\"first_name\":\"Bi\xff\xfell\"");
    // Order 3203 nests 300 levels deep in its meta data.
    Json deepOrder = shopOrder(3203, Json::array({line("TEA-RB-250", 1, "10.00")}));
    deepOrder["meta_data"] = Json::array({Json{{"id", 1}, {"key", "deep"}, {"value", "DEEP"}}});
    std::string deep = deepOrder.dump();
    deep.replace(deep.find("\"DEEP\""), 6, std::string(300, '[') + "1" + std::string(300, ']'));
    listing("[" + first.dump() + "," + badUtf8 + "," + deep + "," + last.dump() + "]", "4", "1");

    EXPECT_FALSE(ProcessOrders()) << logText();
    for (const char* id : {"3202", "3203"}) {
        EXPECT_TRUE(logged("[ProcessOrders] Order \"" + std::string(id) +
                           "\" is refused: its JSON cannot be read (invalid UTF-8, or nested deeper than 256 levels)"))
            << logText();
        EXPECT_EQ(documents(std::stoll(id)), 0);
    }
    EXPECT_EQ(documents(3201), 1) << logText();
    EXPECT_EQ(payments(3201), 1);
    EXPECT_EQ(documents(3204), 1);
    EXPECT_TRUE(logged("order 4 of 4"));
}

// Paging headers that contradict the total fail the run at once: nothing is
// read page by page, nothing imported, and the run says why.
TEST_F(HostileOrdersTest, PagingHeadersThatContradictTheTotal) {
    addOrder(shopOrder(3301, Json::array({line("TEA-RB-250", 1, "10.00")})));
    const Json page = Json::array({shopOrder(3301, Json::array({line("TEA-RB-250", 1, "10.00")}))});
    struct Case {
        const char* total;
        const char* pages;
        const char* says;
    };
    const Case cases[] = {
        {"1", "1000000", "X-WP-Total 1 means 1 page of 100, but X-WP-TotalPages is 1000000"},
        {"5", "0", "X-WP-Total 5 means 1 page of 100, but X-WP-TotalPages is 0"},
        {"5", "-1", "X-WP-Total 5 means 1 page of 100, but X-WP-TotalPages is -1"},
        {"245", "2", "X-WP-Total 245 means 3 pages of 100, but X-WP-TotalPages is 2"},
        {"-3", "1", "X-WP-Total is \"-3\", not a number of orders"},
        {"many", "1", "X-WP-Total is \"many\", not a number of orders"},
        {"5", "two", "X-WP-TotalPages is \"two\", not a number of pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.total) + " / " + c.pages);
        syss_Reset();
        sim->clearFaults();
        sim->clearRequests();
        listing(page.dump(), c.total, c.pages);
        EXPECT_FALSE(ProcessOrders());
        EXPECT_TRUE(logged("[ProcessOrders] The shop's list of waiting orders contradicts itself: " + std::string(c.says)))
            << logText();
        EXPECT_EQ(orderListings(), 1);  // the first page only
        EXPECT_EQ(documents(3301), 0);
    }
    // Without a total the pages are read until one is not full: the first
    // is.
    syss_Reset();
    sim->clearFaults();
    sim->clearRequests();
    listing(page.dump(), "", "");
    EXPECT_TRUE(ProcessOrders()) << logText();
    EXPECT_EQ(orderListings(), 1);
    EXPECT_EQ(documents(3301), 1);
}

// An import pass stops at its deadline: the orders not reached wait for
// the next run, which imports them.
TEST_F(HostileOrdersTest, AnImportPassStopsAtItsDeadline) {
    for (long long id = 3401; id <= 3425; ++id) addOrder(shopOrder(id, Json::array({line("TEA-RB-250", 1, "10.00")})));
    gSettings.orderImportDeadline = 1;
    woosim::Fault slow;
    slow.kind = woosim::FaultKind::Latency;
    slow.path = "orders";
    slow.delayMs = 1100;  // the first page comes after the deadline
    sim->addFault(slow);
    EXPECT_FALSE(ProcessOrders());
    EXPECT_TRUE(logged("[ProcessOrders] The import pass reached its deadline of 1 seconds (OrderImportDeadline)"))
        << logText();
    EXPECT_EQ(count("ORDHeader"), 0);
    sim->clearFaults();
    gSettings.orderImportDeadline = 900;
    EXPECT_TRUE(ProcessOrders()) << logText();
    EXPECT_EQ(count("ORDHeader"), 25);
}

// A status update is done only when the shop answers with the order in the
// status sent: an answer in another status is an error, and the next run
// puts the order on hold without a second document.
TEST_F(HostileOrdersTest, AStatusUpdateCountsOnlyWhenTheShopConfirmsIt) {
    addOrder(shopOrder(3501, Json::array({line("TEA-RB-250", 1, "10.00", "1.50")}), paidByCard("11.50")));
    Json guest = shopOrder(3502, Json::array({line("TEA-RB-250", 1, "10.00")}));
    guest["customer_id"] = 0;
    addOrder(guest);
    // The run's status batch (the newest order first, as the shop lists
    // them) answered with both orders still processing.
    woosim::Fault f;
    f.kind = woosim::FaultKind::Canned;
    f.path = "orders/batch";
    f.status = 200;
    f.body = Json{{"update", Json::array({Json{{"id", 3502}, {"status", "processing"}},
                                          Json{{"id", 3501}, {"status", "processing"}}})}}
                 .dump();
    f.headers = {{"Content-Type", "application/json"}};
    f.times = 1;
    sim->addFault(f);
    ProcessOrders();
    EXPECT_TRUE(logged("Error updating sales order (3501) status. Reason: The shop answered the status update with the "
                       "order in status \"processing\", not \"on-hold\"."))
        << logText();
    EXPECT_TRUE(logged("An error occured while updating the order status. Reason: The shop answered the status update "
                       "with the order in status \"processing\", not \"on-hold\"."))
        << logText();
    EXPECT_FALSE(logged("\"3502\" is a guest order"));
    EXPECT_EQ(documents(3501), 1);
    EXPECT_EQ(shopStatus(3501), "processing");
    ProcessOrders();
    EXPECT_EQ(documents(3501), 1);
    EXPECT_EQ(payments(3501), 1);
    EXPECT_EQ(shopStatus(3501), "on-hold");
    EXPECT_EQ(shopStatus(3502), "on-hold");
}

// A long order of one item: the stock balance step counts the item once
// (one balance update, one branch trigger), not once per line.
TEST_F(HostileOrdersTest, ALongOrdersBalanceStepCountsEachItemOnce) {
    Json lines = Json::array();
    for (int k = 0; k < 120; ++k) lines.push_back(line("TEA-RB-250", 1, "10.00"));
    lines.push_back(line("TSHIRT", 2, "24.00"));
    addOrder(shopOrder(3601, lines));
    const int triggers = count("SvrTrig", "TxTp = 'STKBAL'");
    ASSERT_TRUE(ProcessOrders()) << logText();
    ASSERT_EQ(documents(3601), 1);
    EXPECT_EQ(count("ORDDetails", "BaseRef = '3601'"), 121);
    EXPECT_EQ(count("SvrTrig", "TxTp = 'STKBAL'"), triggers + 2);
    EXPECT_DOUBLE_EQ(number(storeValue("SELECT SalesOrder FROM STKBalance WHERE StockCode = 'TEA-RB-250' AND WH = '01'")),
                     120);
    EXPECT_DOUBLE_EQ(number(storeValue("SELECT SalesOrder FROM STKBalance WHERE StockCode = 'TSHIRT' AND WH = '01'")), 2);
}

}  // namespace
}  // namespace tobrix::test
