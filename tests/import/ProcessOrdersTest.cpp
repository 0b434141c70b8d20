// The order import against the embedded ERP and the shop simulator: the
// amounts of the sales document, paging, payments, and the promise that
// every shop order becomes exactly one document (and every paid order one
// payment) whatever single shop call or SQL batch fails on the way.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CustomerShop.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "import/OrderImportState.h"
#include "import/SysOrders.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix::test {
namespace {

class ProcessOrdersTest : public CustomerShopTest {
protected:
    void SetUp() override {
        CustomerShopTest::SetUp();
        setParam("SYS", 163, "N");
        buyer = customer(7, "buyer@example.com", "0825550107");
        addCustomer(buyer);
        today = sfg_Date(0);
        for (char& c : today)
            if (c == '/') c = '-';
    }

    Json line(const std::string& sku, double qty, const std::string& subtotal, const std::string& tax = "0.00") const {
        return Json{{"id", ++lineId},      {"name", "Item " + sku}, {"product_id", 1}, {"variation_id", 0},
                    {"quantity", qty},     {"sku", sku},           {"price", 1},      {"subtotal", subtotal},
                    {"subtotal_tax", tax}, {"total", subtotal},    {"total_tax", tax}};
    }
    // A waiting order of the buyer; `extra` members replace the defaults.
    Json shopOrder(long long id, Json lines, Json extra = Json::object()) const {
        Json o{{"id", id},
               {"number", std::to_string(id)},
               {"order_key", "wc_order_" + std::to_string(id)},
               {"status", "processing"},
               {"currency", "ZAR"},
               {"created_via", "checkout"},
               {"date_created", today + "T10:11:12"},
               {"customer_id", 7},
               {"billing", buyer["billing"]},
               {"shipping", buyer["shipping"]},
               {"payment_method", "cod"},
               {"date_paid", nullptr},
               {"total", "0.00"},
               {"shipping_total", "0.00"},
               {"shipping_tax", "0.00"},
               {"discount_total", "0.00"},
               {"discount_tax", "0.00"},
               {"meta_data", Json::array()},
               {"line_items", lines}};
        for (auto it = extra.begin(); it != extra.end(); ++it) o[it.key()] = it.value();
        return o;
    }
    Json paidByCard(const std::string& total) const {
        return Json{{"payment_method", "card"}, {"date_paid", today + "T10:12:00"}, {"total", total}};
    }
    long long addOrder(const Json& o) { return sim->add("orders", o); }

    std::string header(long long id, const std::string& column) const {
        return storeValue("SELECT " + column + " FROM ORDHeader WHERE Reference = '" + std::to_string(id) + "'");
    }
    std::string detail(long long id, int lineNo, const std::string& column) const {
        return storeValue("SELECT d." + column +
                          " FROM ORDDetails d JOIN ORDHeader h ON h.DocNo = d.DocNo AND h.TxTp = d.TxTp "
                          "WHERE h.Reference = '" + std::to_string(id) + "' AND d.LineNo = " +
                          std::to_string(lineNo));
    }
    int documents(long long id) const { return count("ORDHeader", "Reference = '" + std::to_string(id) + "'"); }
    int payments(long long id) const {
        return count("DOCHeader", "TxTp = 'DEBPMX' AND Reference = '" + std::to_string(id) + "'");
    }
    std::string shopStatus(long long id) const { return sim->object("orders", id).value("status", ""); }
    double number(const std::string& text) const { return text.empty() ? -1 : std::stod(text); }
    void expectBalancedJournals() const {
        EXPECT_EQ(count("(SELECT GLTrace FROM GLGAccTxans GROUP BY GLTrace "
                        "HAVING ROUND(SUM(Debit), 2) <> ROUND(SUM(Credit), 2) OR SUM(Debit) = 0)"),
                  0);
    }
    void useIndicator(const std::string& indicator) {
        store("UPDATE DEBMaster SET VATIndicator = '" + indicator + "' WHERE Account = 'WEB001'");
    }

    Json buyer;
    std::string today;
    mutable long long lineId = 0;
};

// The amounts of the document's lines and header, case by case.
TEST_F(ProcessOrdersTest, AmountsOfTheSalesDocument) {
    struct Case {
        const char* name;
        std::string indicator;
        Json lines;
        Json extra;
        std::vector<std::pair<std::string, double>> line1, shipping, head;
    };
    // A second item that carries the T-shirt's link code as its stock code:
    // the link code must win.
    store("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, VATCode) "
          "VALUES ('01', '001', 'TS-M', '', 'S', 'Decoy', 'S')");
    const std::vector<Case> cases = {
        {"inclusive", "I", Json::array({line("TEA-RB-250", 3, "30.00", "4.50")}), Json::object(),
         {{"LineTotalExcl", 30}, {"LineVAT", 4.5}, {"LineTotalIncl", 34.5}, {"LineTotal", 34.5},
          {"PriceIncl", 11.5}, {"PriceExcl", 10}, {"Price", 11.5}},
         {},
         {{"TotalIncl", 34.5}, {"TotalExcl", 30}, {"TotalVAT", 4.5}, {"FinalTotal", 34.5}}},
        {"exclusive", "E", Json::array({line("TEA-RB-250", 3, "30.00", "4.50")}), Json::object(),
         {{"LineTotal", 30}, {"Price", 10}, {"PriceIncl", 11.5}},
         {},
         {{"FinalTotal", 30}, {"TotalIncl", 34.5}}},
        {"banker's tie", "E", Json::array({line("TEA-RB-250", 8, "1.00")}), Json::object(),
         {{"PriceExcl", 0.12}, {"Price", 0.12}, {"Quantity", 8}},
         {},
         {}},
        {"link code beats stock code", "I", Json::array({line("TS-M", 1, "12.00")}), Json::object(),
         {{"Quantity", 1}},
         {},
         {}},
        {"shipping inclusive at zero sell decimals", "I", Json::array({line("TEA-RB-250", 1, "10.00")}),
         Json{{"shipping_total", "99.99"}},
         {},
         {{"PriceIncl", 99.99}, {"PriceExcl", 86.95}, {"LineVAT", 13.04}, {"LineTotal", 99.99}},
         {{"TotalIncl", 109.99}, {"Transport", 99.99}}},
        {"shipping with the shop's own tax", "I", Json::array({line("TEA-RB-250", 1, "10.00")}),
         Json{{"shipping_total", "100.00"}, {"shipping_tax", "15.00"}},
         {},
         {{"PriceIncl", 115}, {"PriceExcl", 100}, {"LineVAT", 15}},
         {{"TotalIncl", 125}, {"TotalVAT", 15}}},
    };
    store("UPDATE STKMaster SET SellDecimal = 0 WHERE StockCode = 'TRANSPORT'");
    long long id = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useIndicator(c.indicator);
        addOrder(shopOrder(++id, c.lines, c.extra));
        ASSERT_TRUE(ProcessOrders()) << logText();
        ASSERT_EQ(documents(id), 1) << logText();
        for (const auto& [col, want] : c.line1) EXPECT_DOUBLE_EQ(number(detail(id, 1, col)), want) << col;
        for (const auto& [col, want] : c.shipping) EXPECT_DOUBLE_EQ(number(detail(id, 2, col)), want) << col;
        for (const auto& [col, want] : c.head) EXPECT_DOUBLE_EQ(number(header(id, col)), want) << col;
        if (std::string(c.name) == "link code beats stock code") {
            EXPECT_EQ(detail(id, 1, "StockCode"), "TSHIRT");
        }
        EXPECT_EQ(header(id, "DeliveryMethod"), c.shipping.empty() ? "01" : "02");
        EXPECT_EQ(shopStatus(id), "on-hold");
    }

    // Two orders in one run: each document's totals are its own.
    useIndicator("I");
    addOrder(shopOrder(601, Json::array({line("TEA-RB-250", 2, "20.00", "3.00")})));
    addOrder(shopOrder(602, Json::array({line("TSHIRT", 1, "12.00", "1.80")})));
    ASSERT_TRUE(ProcessOrders());
    EXPECT_DOUBLE_EQ(number(header(601, "TotalIncl")), 23);
    EXPECT_DOUBLE_EQ(number(header(602, "TotalIncl")), 13.8);
    EXPECT_DOUBLE_EQ(number(header(602, "Weight")), 0.2);
    EXPECT_DOUBLE_EQ(number(header(602, "Dimensions")), 1500);
}

// A total that differs from the shop's is booked and said; an order in a
// foreign currency is refused while currencies are in use.
TEST_F(ProcessOrdersTest, TotalMismatchAndForeignCurrency) {
    addOrder(shopOrder(701, Json::array({line("TEA-RB-250", 1, "10.00")}), Json{{"total", "12.00"}}));
    setParam("CO", 30, "Y");
    addOrder(shopOrder(702, Json::array({line("TEA-RB-250", 1, "10.00")}), Json{{"currency", "USD"}}));
    ProcessOrders();
    EXPECT_EQ(documents(701), 1);
    EXPECT_TRUE(logged("(10, after the shop's discount) differs from the total of order \"701\" (12)")) << logText();
    EXPECT_EQ(documents(702), 0);
    EXPECT_EQ(shopStatus(702), "processing");
    EXPECT_TRUE(logged("Order \"702\" is in \"USD\", not in the company's currency \"ZAR\"")) << logText();
}

// 45 waiting orders: three pages of 20, 20 and 5, all read before any
// changes status, every one imported once.
TEST_F(ProcessOrdersTest, FortyFiveOrdersOverThreePages) {
    for (long long id = 1001; id <= 1045; ++id) addOrder(shopOrder(id, Json::array({line("TEA-RB-250", 1, "10.00")})));
    sim->clearRequests();
    ASSERT_TRUE(ProcessOrders()) << logText();
    EXPECT_EQ(count("ORDHeader"), 45);
    for (long long id = 1001; id <= 1045; ++id) {
        EXPECT_EQ(documents(id), 1) << id;
        EXPECT_EQ(shopStatus(id), "on-hold") << id;
    }
    EXPECT_TRUE(logged("Importing Orders: Reading Page 3/3"));
    EXPECT_TRUE(logged("order 45/5"));
    EXPECT_TRUE(logged("order 21/20"));
    // Every page was read before the first order was set on hold.
    int lastList = -1, firstPut = -1, n = 0;
    for (const auto& r : sim->requests()) {
        if (r.method == "GET" && r.path == "/wp-json/wc/v3/orders") lastList = n;
        if (r.method == "PUT" && firstPut < 0) firstPut = n;
        ++n;
    }
    EXPECT_LT(lastList, firstPut);
    EXPECT_TRUE(ProcessOrders());
    EXPECT_EQ(count("ORDHeader"), 45);
    EXPECT_TRUE(logged("[ProcessOrders] NO ORDERS TO PROCESS"));
}

// A long import, as an operator reads it: 300 waiting orders paid by card,
// on delivery and by transfer, and every one of them gets exactly one
// outcome line in the log, naming its sales order.
TEST_F(ProcessOrdersTest, EveryImportedOrderGetsOneOutcomeLine) {
    const char* methods[] = {"card", "cod", "bacs"};
    for (long long id = 3001; id <= 3300; ++id) {
        const char* method = methods[id % 3];
        Json extra = std::string(method) == "card" ? paidByCard("10.00")
                                                   : Json{{"payment_method", method}, {"total", "10.00"}};
        addOrder(shopOrder(id, Json::array({line("TEA-RB-250", 1, "10.00")}), extra));
    }
    // Every line, as an operator's terminal or journal gets it (the
    // window's log keeps only the last 1001).
    struct Collect : LogSink {
        std::vector<std::string> lines;
        void line(const std::string& text) override { lines.push_back(text); }
    } all;
    syss_SetLogSink(&all);
    const bool imported = ProcessOrders();
    syss_SetLogSink(nullptr);
    ASSERT_TRUE(imported) << logText();
    EXPECT_EQ(count("ORDHeader"), 300);
    std::map<std::string, int> outcomes;  // order id -> outcome lines
    int lines = 0;
    for (const auto& l : all.lines) {
        const size_t p = l.find("]  Order \"");
        if (p == std::string::npos || l.find("\" was successfully created. Local Order Number: \"") == std::string::npos)
            continue;
        ++lines;
        const size_t from = p + 10;
        ++outcomes[l.substr(from, l.find('"', from) - from)];
    }
    EXPECT_EQ(lines, 300);
    ASSERT_EQ(outcomes.size(), 300u);
    for (long long id = 3001; id <= 3300; ++id) {
        EXPECT_EQ(outcomes[std::to_string(id)], 1) << id;
        EXPECT_EQ(shopStatus(id), "on-hold") << id;
    }
    EXPECT_EQ(count("DOCHeader", "TxTp = 'DEBPMX'"), 100);  // one payment per card order
}

// A page that cannot be read: the pages read before it are imported, the
// run reports false, and the next run imports the rest.
TEST_F(ProcessOrdersTest, PageReadFailure) {
    for (long long id = 1101; id <= 1125; ++id) addOrder(shopOrder(id, Json::array({line("TEA-RB-250", 1, "10.00")})));
    gSettings.httpRetries = 0;  // a page the client gave up on (its retries are tested with the client)
    woosim::Fault f;
    f.kind = woosim::FaultKind::ServerErrorHtml;
    f.path = "orders";
    f.everyNth = 3;  // the probe, page 1, page 2
    f.times = 1;
    sim->addFault(f);
    EXPECT_FALSE(ProcessOrders());
    EXPECT_EQ(count("ORDHeader"), 20);
    sim->clearFaults();
    EXPECT_TRUE(ProcessOrders()) << logText();
    EXPECT_EQ(count("ORDHeader"), 25);
    for (long long id = 1101; id <= 1125; ++id) EXPECT_EQ(documents(id), 1) << id;
}

// Offline methods book no payment; an order paid online gets its payment
// once, also when the order is met again.
TEST_F(ProcessOrdersTest, PaymentsOfflineAndOnline) {
    long long id = 1200;
    const char* const offline[] = {"cod", "bacs", "cheque"};
    for (const char* method : offline)
        addOrder(shopOrder(++id, Json::array({line("TEA-RB-250", 1, "10.00")}),
                           Json{{"payment_method", method}, {"date_paid", today + "T10:12:00"}, {"total", "10.00"}}));
    addOrder(shopOrder(1210, Json::array({line("TEA-RB-250", 2, "20.00", "3.00")}), paidByCard("23.00")));
    ASSERT_TRUE(ProcessOrders()) << logText();
    for (long long o = 1201; o <= 1203; ++o) {
        EXPECT_EQ(documents(o), 1);
        EXPECT_EQ(payments(o), 0);
        EXPECT_DOUBLE_EQ(number(header(o, "Paid")), 0);
        // Its outcome line says that no payment was posted.
        EXPECT_TRUE(logged("Order \"" + std::to_string(o) + "\" was successfully created. Local Order Number: \"" +
                           header(o, "DocNo") + "\". Its payment method \"" + offline[o - 1201] +
                           "\" is settled outside the shop: no payment is posted."))
            << logText();
        EXPECT_EQ(shopStatus(o), "on-hold");
    }
    EXPECT_EQ(payments(1210), 1);
    EXPECT_DOUBLE_EQ(number(header(1210, "Paid")), 23);
    EXPECT_DOUBLE_EQ(number(header(1210, "CreditCards")), 23);
    EXPECT_DOUBLE_EQ(number(storeValue("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'DEBPMX' AND Reference = '1210'")), 23);
    EXPECT_EQ(count("DEBTxan", "TxTp = 'DEBPMX'"), 1);
    expectBalancedJournals();
    EXPECT_TRUE(logged("Payment for order (1210) has been successfully posted."));

    // The process ended right after the payment's commit: the debtor's
    // balances were not recalculated and the status update never ran. The
    // shop order shows up waiting again: no second document, no second
    // payment, the balances recalculated, and it ends on hold.
    const std::string balances = "SELECT GROUP_CONCAT(AP || ':' || DCurr || ':' || BCurr, ' ') FROM "
                                 "(SELECT * FROM DEBBalance WHERE Account = 'WEB001' ORDER BY AP)";
    const std::string posted = storeValue(balances);
    ASSERT_NE(posted, "");
    store("DELETE FROM DEBBalance WHERE Account = 'WEB001'");
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    ASSERT_TRUE(api.UpdateOrder(1210, R"({"status":"processing"})")) << api.LastErrorMessage();
    syss_Reset();
    ASSERT_TRUE(ProcessOrders());
    EXPECT_EQ(documents(1210), 1);
    EXPECT_EQ(payments(1210), 1);
    EXPECT_EQ(storeValue(balances), posted) << logText();
    EXPECT_EQ(shopStatus(1210), "on-hold");
    EXPECT_TRUE(logged("was already imported as sales order")) << logText();
    EXPECT_FALSE(logged("Duplicate payment found"));
}

// An order that cannot be booked is skipped with its reason and burns no
// document number; the orders around it are imported.
TEST_F(ProcessOrdersTest, BadOrderIsSkippedWithoutANumber) {
    addOrder(shopOrder(1301, Json::array({line("TEA-RB-250", 1, "10.00")})));
    addOrder(shopOrder(1302, Json::array({line("TEA-RB-250", 1, "10.00"), line("NO-SUCH", 1, "5.00")})));
    addOrder(shopOrder(1303, Json::array({line("", 1, "5.00")})));
    addOrder(shopOrder(1304, Json::array({line("TSHIRT", 1, "12.00")})));
    ProcessOrders();
    EXPECT_EQ(documents(1301), 1);
    EXPECT_EQ(documents(1302), 0);
    EXPECT_EQ(documents(1303), 0);
    EXPECT_EQ(documents(1304), 1);
    EXPECT_EQ(shopStatus(1302), "processing");
    EXPECT_EQ(storeValue("SELECT LastNumber FROM CorvaleNumberSeries WHERE ModCode = 'DEB' AND TxTp = 'DEBSOR'"), "2");
    EXPECT_TRUE(logged("Failed to validate SKU \"NO-SUCH\". Reason: Item not found"));
    EXPECT_TRUE(logged("Reason: Item does not have SKU"));
    EXPECT_EQ(count("SvrTrig", "StockCode = 'NO-SUCH'"), 0);
}

// The lines of a document are numbered in the order's line order, the
// shipping line last, each with its own item and quantity.
TEST_F(ProcessOrdersTest, LinesAreNumberedInOrder) {
    addOrder(shopOrder(1401,
                       Json::array({line("TEA-RB-250", 1, "10.00"), line("TS-M", 2, "24.00"),
                                    line("TEA-RB-250", 3, "30.00")}),
                       Json{{"shipping_total", "50.00"}}));
    ASSERT_TRUE(ProcessOrders()) << logText();
    ASSERT_EQ(documents(1401), 1) << logText();
    EXPECT_EQ(count("ORDDetails", "BaseRef = '1401'"), 4);
    const std::vector<std::pair<std::string, double>> want = {
        {"TEA-RB-250", 1}, {"TSHIRT", 2}, {"TEA-RB-250", 3}, {"TRANSPORT", 1}};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(detail(1401, n, "StockCode"), want[n - 1].first) << "line " << n;
        EXPECT_DOUBLE_EQ(number(detail(1401, n, "Quantity")), want[n - 1].second) << "line " << n;
    }
}

// For every shop call and every SQL batch of a run over a few orders (paid
// and unpaid), exactly that one fails; a clean run afterwards leaves every
// order as exactly one document, every paid order with one payment, every
// journal balanced and every order on hold.
TEST_F(ProcessOrdersTest, EverySingleFaultHealsOnTheNextRun) {
    long long next = 2000;
    auto addBatch = [&] {
        std::vector<long long> ids;
        ids.push_back(addOrder(shopOrder(++next, Json::array({line("TEA-RB-250", 2, "20.00", "3.00")}),
                                         paidByCard("23.00"))));
        ids.push_back(addOrder(shopOrder(++next, Json::array({line("TSHIRT", 1, "12.00", "1.80")}),
                                         Json{{"shipping_total", "50.00"}})));
        ids.push_back(addOrder(shopOrder(++next, Json::array({line("TEA-RB-250", 1, "10.00", "1.50")}),
                                         paidByCard("11.50"))));
        return ids;
    };
    auto expectHealed = [&](const std::vector<long long>& ids, const std::string& what) {
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(documents(ids[i]), 1) << what << " order " << ids[i] << "\n" << logText();
            EXPECT_EQ(payments(ids[i]), i == 1 ? 0 : 1) << what << " order " << ids[i] << "\n" << logText();
            EXPECT_EQ(shopStatus(ids[i]), "on-hold") << what << " order " << ids[i];
        }
        expectBalancedJournals();
    };

    // A clean run: how many shop calls and batches it takes.
    auto ids = addBatch();
    sim->clearRequests();
    db_SetBatchFault([](int, const std::string&) { return false; });
    ASSERT_TRUE(ProcessOrders()) << logText();
    const int batches = db_BatchCount();
    const int calls = static_cast<int>(sim->requestCount());
    db_SetBatchFault(nullptr);
    expectHealed(ids, "clean");
    ASSERT_GT(calls, 6);
    ASSERT_GT(batches, 6);

    for (int k = 1; k <= calls; ++k) {
        ids = addBatch();
        woosim::Fault f;
        f.kind = woosim::FaultKind::ServerErrorHtml;
        f.everyNth = k;
        f.times = 1;
        sim->addFault(f);
        syss_Reset();
        ProcessOrders();
        sim->clearFaults();
        ProcessOrders();
        expectHealed(ids, "shop call " + std::to_string(k));
    }
    for (int k = 1; k <= batches; ++k) {
        ids = addBatch();
        syss_Reset();
        db_SetBatchFault([k](int n, const std::string&) { return n == k; });
        ProcessOrders();
        db_SetBatchFault(nullptr);
        ProcessOrders();
        expectHealed(ids, "batch " + std::to_string(k));
    }
}

}  // namespace
}  // namespace tobrix::test
