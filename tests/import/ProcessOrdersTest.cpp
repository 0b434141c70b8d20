// The order import against the embedded ERP and the shop simulator: the
// amounts of the sales document, paging, payments, and the promise that
// every shop order becomes exactly one document (and every paid order one
// payment) whatever single shop call or SQL batch fails on the way.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "OrderShop.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "import/OrderImportState.h"
#include "import/SysOrders.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix::test {
namespace {

class ProcessOrdersTest : public OrderImportTest {};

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

// 130 waiting orders: two pages of 100 and 30, all read before any
// changes status, every one imported once; the buyer read once for the
// run, the statuses set a page's worth to a request.
TEST_F(ProcessOrdersTest, OrdersOverTwoPages) {
    for (long long id = 1001; id <= 1130; ++id) addOrder(shopOrder(id, Json::array({line("TEA-RB-250", 1, "10.00")})));
    sim->clearRequests();
    ASSERT_TRUE(ProcessOrders()) << logText();
    EXPECT_EQ(count("ORDHeader"), 130);
    for (long long id = 1001; id <= 1130; ++id) {
        EXPECT_EQ(documents(id), 1) << id;
        EXPECT_EQ(shopStatus(id), "on-hold") << id;
    }
    // The progress line counts the orders of the whole run.
    EXPECT_TRUE(logged("order 130 of 130"));
    EXPECT_TRUE(logged("order 101 of 130"));
    EXPECT_FALSE(logged("order 130/30"));
    // Every page was read before the first order was set on hold; two
    // listings, one buyer read, two status batches and nothing else.
    int lastList = -1, firstUpdate = -1, n = 0, listings = 0, buyers = 0, batches = 0;
    for (const auto& r : sim->requests()) {
        if (r.method == "GET" && r.path == "/wp-json/wc/v3/orders") {
            lastList = n;
            ++listings;
            EXPECT_EQ(r.param("page"), std::to_string(listings));
            EXPECT_EQ(r.param("per_page"), "100");
        }
        if (r.method == "GET" && r.resource() == "customers") ++buyers;
        if (r.method == "POST" && r.resource() == "orders/batch") {
            if (firstUpdate < 0) firstUpdate = n;
            ++batches;
        }
        ++n;
    }
    EXPECT_LT(lastList, firstUpdate);
    EXPECT_EQ(listings, 2);
    EXPECT_EQ(buyers, 1);
    EXPECT_EQ(batches, 2);
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(ProcessOrders());
    EXPECT_EQ(count("ORDHeader"), 130);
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
    for (long long id = 1101; id <= 1225; ++id) addOrder(shopOrder(id, Json::array({line("TEA-RB-250", 1, "10.00")})));
    gSettings.httpRetries = 0;  // a page the client gave up on (its retries are tested with the client)
    woosim::Fault f;
    f.kind = woosim::FaultKind::ServerErrorHtml;
    f.path = "orders";
    f.everyNth = 2;  // page 1, page 2
    f.times = 1;
    sim->addFault(f);
    EXPECT_FALSE(ProcessOrders());
    EXPECT_EQ(count("ORDHeader"), 100);
    sim->clearFaults();
    EXPECT_TRUE(ProcessOrders()) << logText();
    EXPECT_EQ(count("ORDHeader"), 125);
    for (long long id = 1101; id <= 1225; ++id) EXPECT_EQ(documents(id), 1) << id;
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
    // The shop calls of the run: the page of orders, the buyers' read and
    // the status batch (each failed in turn below).
    ASSERT_EQ(calls, 3);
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

// A shop order number seen before (another shop on the same service row, a
// rebuilt shop, an imported history): the earlier payments with that
// Reference settle other sales orders, so the new order still gets its own
// payment; met again, it gets no second one, whether its payment names its
// sales order or was written before payments did.
TEST_F(ProcessOrdersTest, APaymentIsKeptWhenItsOrderNumberWasPaidBefore) {
    store("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, Reference, RefInv, TotalIncl, DTODate, DTOTime) "
          "VALUES ('01', '001', 'DEBPMX', 'PMT-OTHER', 'WEB001', '1501', 'SO-ELSEWHERE', 50, '2020/01/01', '10:00:00'),"
          "       ('01', '001', 'DEBPMX', 'PMT-UNNAMED', 'WEB001', '1501', '', 60, '2020/01/01', '10:00:00')");
    addOrder(shopOrder(1501, Json::array({line("TEA-RB-250", 2, "20.00", "3.00")}), paidByCard("23.00")));
    ASSERT_TRUE(ProcessOrders()) << logText();
    ASSERT_EQ(documents(1501), 1) << logText();
    EXPECT_EQ(payments(1501), 3) << logText();
    EXPECT_TRUE(logged("Payment for order (1501) has been successfully posted.")) << logText();
    EXPECT_FALSE(logged("Duplicate payment found"));
    EXPECT_EQ(shopStatus(1501), "on-hold");
    const std::string salesOrder = header(1501, "DocNo");
    const std::string paid = "TxTp = 'DEBPMX' AND Reference = '1501' AND RefInv = '" + salesOrder + "'";
    ASSERT_EQ(count("DOCHeader", paid), 1);
    EXPECT_DOUBLE_EQ(number(storeValue("SELECT TotalIncl FROM DOCHeader WHERE " + paid)), 23);
    expectBalancedJournals();

    // The status update lost: met again, the payment that settles its sales
    // order is found. Then the same with that payment as an earlier version
    // wrote it (no sales order named, written after the sales order).
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    for (const char* step : {"named", "unnamed"}) {
        SCOPED_TRACE(step);
        if (std::string(step) == "unnamed") store("UPDATE DOCHeader SET RefInv = '' WHERE " + paid);
        ASSERT_TRUE(api.UpdateOrder(1501, R"({"status":"processing"})")) << api.LastErrorMessage();
        syss_Reset();
        ASSERT_TRUE(ProcessOrders()) << logText();
        EXPECT_EQ(documents(1501), 1);
        EXPECT_EQ(payments(1501), 3) << logText();
        EXPECT_EQ(shopStatus(1501), "on-hold");
    }
}

// Fee lines are booked on the fee item with the shop's tax, positive or
// negative, so that the document and the card payment are the shop's total;
// without a fee item they are left out, with a warning naming them.
TEST_F(ProcessOrdersTest, FeeLinesAreBookedOnTheFeeItem) {
    store("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, VATCode) "
          "VALUES ('01', '001', 'FEE', '', 'H', 'Shop fees', 'S')");
    useIndicator("I");
    struct Case {
        const char* name;
        bool feeItem;
        const char* fee;
        const char* feeTax;
        double feeIncl;
    };
    const Case cases[] = {
        {"cash-on-delivery fee", true, "2.50", "0.48", 2.98},
        {"goodwill deduction", true, "-3.00", "-0.51", -3.51},
        {"fee without a fee item", false, "2.50", "0.48", 2.98},
        {"deduction without a fee item", false, "-3.00", "-0.51", -3.51},
    };
    long long id = 1550;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.feeItem = c.feeItem ? "FEE" : "";
        syss_Reset();
        // 10.00 + 1.50 tax, shipping 4.90 + 0.93 tax, and the fee.
        const double shop = 11.50 + 5.83 + c.feeIncl;
        const std::string total = sfg_FloatToStr(sfg_RoundTo(shop, 2));
        Json extra = paidByCard(total);
        extra["shipping_total"] = "4.90";
        extra["shipping_tax"] = "0.93";
        extra["fee_lines"] = Json::array({Json{{"id", 900 + id}, {"name", "Cash on delivery fee"}, {"tax_class", ""},
                                                {"tax_status", "taxable"}, {"total", c.fee}, {"total_tax", c.feeTax},
                                                {"taxes", Json::array()}, {"meta_data", Json::array()}}});
        addOrder(shopOrder(++id, Json::array({line("TEA-RB-250", 1, "10.00", "1.50")}), extra));
        ASSERT_TRUE(ProcessOrders()) << logText();
        ASSERT_EQ(documents(id), 1) << logText();
        EXPECT_EQ(payments(id), 1) << logText();
        EXPECT_DOUBLE_EQ(number(storeValue("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'DEBPMX' AND Reference = '" +
                                           std::to_string(id) + "'")),
                         std::stod(total));
        if (c.feeItem) {
            EXPECT_EQ(count("ORDDetails", "BaseRef = '" + std::to_string(id) + "'"), 3);
            EXPECT_EQ(detail(id, 3, "StockCode"), "FEE");
            EXPECT_EQ(detail(id, 3, "Description2"), "Cash on delivery fee");
            EXPECT_DOUBLE_EQ(number(detail(id, 3, "Quantity")), 1);
            EXPECT_DOUBLE_EQ(number(detail(id, 3, "LineTotalExcl")), std::stod(c.fee));
            EXPECT_DOUBLE_EQ(number(detail(id, 3, "LineVAT")), std::stod(c.feeTax));
            EXPECT_DOUBLE_EQ(number(detail(id, 3, "LineTotalIncl")), c.feeIncl);
            EXPECT_DOUBLE_EQ(number(header(id, "TotalIncl")), std::stod(total));
            EXPECT_DOUBLE_EQ(number(header(id, "TotalVAT")), sfg_RoundTo(1.50 + 0.93 + std::stod(c.feeTax), 2));
            EXPECT_DOUBLE_EQ(number(header(id, "DetailLines")), 3);
            EXPECT_FALSE(logged("differs from the total of order")) << logText();
        } else {
            EXPECT_EQ(count("ORDDetails", "BaseRef = '" + std::to_string(id) + "'"), 2);
            EXPECT_DOUBLE_EQ(number(header(id, "TotalIncl")), 17.33);
            EXPECT_TRUE(logged("Order \"" + std::to_string(id) + "\" has fee lines of " + sfg_FloatToStr(c.feeIncl) +
                               " that are not booked: no fee item is configured (FeeItem)."))
                << logText();
            EXPECT_TRUE(logged("differs from the total of order \"" + std::to_string(id) + "\"")) << logText();
        }
        EXPECT_EQ(shopStatus(id), "on-hold");
    }
    expectBalancedJournals();
}

// Coupon orders: the lines carry the shop's own figures after the coupons
// ("total", "total_tax"), with the coupon as their discount, so the
// document's total is the shop's to the cent for every mix. The shop's
// discount tax is computed from unrounded line taxes, so taking the lines
// before the coupon and the order's discount off afterwards lost a cent.
TEST_F(ProcessOrdersTest, CouponOrdersEqualTheShopToTheCent) {
    useIndicator("I");
    struct ShopLine {
        const char* sku;
        int qty;
        const char* subtotal;
        const char* subtotalTax;
        const char* total;
        const char* totalTax;
    };
    struct Case {
        const char* name;
        std::vector<ShopLine> lines;
        const char* discount;
        const char* discountTax;
        const char* total;
        double firstLineDiscount;  // incl, under indicator "I"
    };
    const std::vector<Case> cases = {
        {"percentage coupon (10 %)",
         {{"TEA-RB-250", 1, "4.95", "0.94", "4.46", "0.85"},
          {"TEA-RB-250", 1, "4.95", "0.94", "4.45", "0.85"},
          {"TSHIRT", 1, "4.95", "0.94", "4.45", "0.85"}},
         "1.49", "0.28", "15.91", 0.58},
        {"fixed cart coupon (5.00 off)",
         {{"TEA-RB-250", 1, "8.40", "1.60", "4.83", "0.92"}, {"TSHIRT", 1, "3.35", "0.64", "1.92", "0.36"}},
         "5.00", "0.95", "8.03", 4.25},
        {"both (10 % and 2.00 off)",
         {{"TEA-RB-250", 1, "3.00", "0.57", "1.50", "0.29"}, {"TSHIRT", 1, "2.00", "0.38", "1.00", "0.19"}},
         "2.50", "0.48", "2.98", 1.78},
        // A shop that rounds tax once per order: its tax total (0.71) is a
        // cent below the sum of its line taxes; the line with the most tax
        // takes the difference.
        {"tax rounded per order",
         {{"TEA-RB-250", 1, "1.25", "0.24", "1.25", "0.24"},
          {"TEA-RB-250", 1, "1.25", "0.24", "1.25", "0.24"},
          {"TSHIRT", 1, "1.25", "0.24", "1.25", "0.24"}},
         "0.00", "0.00", "4.46", 0},
    };
    long long id = 1560;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        syss_Reset();
        Json lines = Json::array();
        for (const ShopLine& l : c.lines) {
            Json j = line(l.sku, l.qty, l.subtotal, l.subtotalTax);
            j["total"] = l.total;
            j["total_tax"] = l.totalTax;
            lines.push_back(j);
        }
        Json extra = paidByCard(c.total);
        extra["discount_total"] = c.discount;
        extra["discount_tax"] = c.discountTax;
        extra["coupon_lines"] = Json::array({Json{{"id", 700 + id}, {"code", "save"}, {"discount", c.discount},
                                                  {"discount_tax", c.discountTax}, {"meta_data", Json::array()}}});
        addOrder(shopOrder(++id, lines, extra));
        ASSERT_TRUE(ProcessOrders()) << logText();
        ASSERT_EQ(documents(id), 1) << logText();
        EXPECT_DOUBLE_EQ(number(header(id, "TotalIncl")), std::stod(c.total));
        EXPECT_DOUBLE_EQ(number(header(id, "ManTotal")), std::stod(c.total));
        EXPECT_DOUBLE_EQ(number(header(id, "TotalDiscount")), std::stod(c.discount));
        EXPECT_DOUBLE_EQ(number(header(id, "DocDiscVAT")), 0);
        EXPECT_DOUBLE_EQ(number(header(id, "DocDiscount")), 0);
        EXPECT_NEAR(number(detail(id, 1, "LineDiscount")), c.firstLineDiscount, 1e-9);
        EXPECT_DOUBLE_EQ(number(detail(id, 1, "LineTotalExcl")), std::stod(c.lines[0].total));
        EXPECT_FALSE(logged("differs from the total of order")) << logText();
        EXPECT_DOUBLE_EQ(number(storeValue("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'DEBPMX' AND Reference = '" +
                                           std::to_string(id) + "'")),
                         std::stod(c.total));
    }
    EXPECT_DOUBLE_EQ(number(detail(id, 1, "LineVAT")), 0.23);
    EXPECT_TRUE(logged("line 1 is booked with a tax of 0.23 where the shop shows 0.24")) << logText();
    expectBalancedJournals();
}

// A refund the shop made before the import: the sales order is the order as
// placed, with the refund in its notes (the refunded goods are not to be
// sent); the payment is what the shop kept, its notes and the log name the
// refund; a full refund posts no payment.
TEST_F(ProcessOrdersTest, RefundedBeforeTheImport) {
    auto refund = [](long long rid, const char* reason, const char* total) {
        return Json{{"id", rid}, {"reason", reason}, {"total", total}};
    };
    Json partial = paidByCard("70.31");
    partial["refunds"] = Json::array({refund(345, "Damaged", "-29.37")});
    addOrder(shopOrder(1601, Json::array({line("TEA-RB-250", 2, "59.08", "11.23")}), partial));
    Json full = paidByCard("23.00");
    full["refunds"] = Json::array({refund(346, "", "-20.00"), refund(347, "Late", "-3.00")});
    addOrder(shopOrder(1602, Json::array({line("TEA-RB-250", 2, "20.00", "3.00")}), full));
    Json offline{{"payment_method", "bacs"}, {"total", "23.00"},
                 {"refunds", Json::array({refund(348, "Goodwill", "-5.00")})}};
    addOrder(shopOrder(1603, Json::array({line("TEA-RB-250", 2, "20.00", "3.00")}), offline));
    ASSERT_TRUE(ProcessOrders()) << logText();

    ASSERT_EQ(documents(1601), 1) << logText();
    EXPECT_DOUBLE_EQ(number(header(1601, "TotalIncl")), 70.31);
    EXPECT_DOUBLE_EQ(number(header(1601, "Paid")), 40.94);
    EXPECT_EQ(payments(1601), 1);
    EXPECT_DOUBLE_EQ(number(storeValue("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'DEBPMX' AND Reference = '1601'")),
                     40.94);
    EXPECT_NE(header(1601, "Notes").find("Refunded in the shop before the import: 29.37 (refund 345: \"Damaged\")"),
              std::string::npos)
        << header(1601, "Notes");
    EXPECT_NE(storeValue("SELECT Notes FROM DOCHeader WHERE TxTp = 'DEBPMX' AND Reference = '1601'")
                  .find("refunded in the shop before the import: 29.37"),
              std::string::npos);
    EXPECT_TRUE(logged("Order \"1601\" was refunded 29.37 (refund 345: \"Damaged\") in the shop before the import: its "
                       "payment is booked at 40.94 of 70.31."))
        << logText();

    EXPECT_EQ(documents(1602), 1);
    EXPECT_EQ(payments(1602), 0);
    EXPECT_DOUBLE_EQ(number(header(1602, "Paid")), 0);
    EXPECT_EQ(shopStatus(1602), "on-hold");
    EXPECT_TRUE(logged("Order \"1602\" was refunded 23 (refund 346, refund 347: \"Late\") in the shop before the "
                       "import: it was refunded in full, so no payment is booked."))
        << logText();

    EXPECT_EQ(documents(1603), 1);
    EXPECT_EQ(payments(1603), 0);
    EXPECT_TRUE(logged("Order \"1603\" was refunded 5 (refund 348: \"Goodwill\") in the shop before the import: the "
                       "order has no online payment to reduce."))
        << logText();
    expectBalancedJournals();
}

// Every warning and error about an order that is skipped or fails names the
// order, and the progress line counts the orders of the whole run.
TEST_F(ProcessOrdersTest, EveryLineAboutAFailedOrderNamesIt) {
    addOrder(shopOrder(1701, Json::array({line("TEA-RB-250", 1, "10.00"), line("HARD-GONE", 1, "5.00")})));
    addOrder(shopOrder(1702, Json::array({line("", 1, "5.00")})));
    addOrder(shopOrder(1703, Json::array({line("TEA-RB-250", 1, "10.00")}), Json{{"shipping_total", "5.00"}}));
    addOrder(shopOrder(1704, Json::array({line("TEA-RB-250", 1, "10.00")})));
    setParam("BRANCH", 143, "");
    ProcessOrders();
    EXPECT_TRUE(logged("Order \"1701\": \"VerifyStockItem\" Failed to validate SKU \"HARD-GONE\". Reason: Item not found"))
        << logText();
    EXPECT_TRUE(logged("Order \"1702\": \"CreateOrderLines\" Error creating order line")) << logText();
    EXPECT_TRUE(logged("Order \"1703\": \"GetStockItem\" Missing Data.")) << logText();
    EXPECT_TRUE(logged(" order 4 of 4")) << logText();
    EXPECT_EQ(documents(1704), 1);
    for (const std::string& l : syss_MemoLines()) {
        if (l.rfind("! ", 0) != 0 && l.rfind("? ", 0) != 0) continue;
        bool named = false;
        for (const char* id : {"1701", "1702", "1703", "1704"})
            named = named || l.find("\"" + std::string(id) + "\"") != std::string::npos ||
                    l.find("(" + std::string(id) + ")") != std::string::npos;
        EXPECT_TRUE(named) << l;
    }
}

// The sales order's stock balance step failing after the document's commit
// (found by the seeded fault runs: the order was put on hold anyway and its
// quantity never reached STKBalance.SalesOrder). The order waits, and the next
// run, finding the document, counts the quantities again and only then puts
// it on hold; the payment is posted once.
TEST_F(ProcessOrdersTest, AFailedStockBalanceStepIsRedoneBeforeTheOrderIsOnHold) {
    const std::string onOrder = "SELECT SUM(SalesOrder) FROM STKBalance WHERE StockCode = 'TEA-RB-250'";
    const double before = number(storeValue(onOrder));
    const long long id =
        addOrder(shopOrder(2701, Json::array({line("TEA-RB-250", 3, "30.00", "4.50")}), paidByCard("34.50")));
    db_SetBatchFault([](int, const std::string& sql) {
        return sql.find("UPDATE STKBalance SET [SalesOrder]") != std::string::npos;
    });
    ProcessOrders();
    db_SetBatchFault(nullptr);
    EXPECT_EQ(documents(id), 1) << logText();
    EXPECT_EQ(shopStatus(id), "processing");
    EXPECT_NE(logText().find("Order \"2701\" stays waiting in the shop until its sales order stock balances are "
                             "updated (the next run tries again)."),
              std::string::npos)
        << logText();
    EXPECT_DOUBLE_EQ(number(storeValue(onOrder)), before);

    syss_Reset();
    ASSERT_TRUE(ProcessOrders()) << logText();
    EXPECT_EQ(documents(id), 1);
    EXPECT_EQ(payments(id), 1);
    EXPECT_EQ(shopStatus(id), "on-hold");
    EXPECT_DOUBLE_EQ(number(storeValue(onOrder)), before + 3);
    expectBalancedJournals();
}

}  // namespace
}  // namespace tobrix::test
