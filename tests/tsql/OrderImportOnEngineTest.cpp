// The order import on the real T-SQL engine with the demo data: a card
// order with coupons, a fee and a negative fee and a refund, whose number an
// earlier payment of another sales order already carries, becomes one sales
// order at the shop's total to the cent and one payment of what the shop
// kept; met again, nothing is written twice.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ImportFixture.h"
#include "TsqlEngine.h"
#include "WooSim.h"
#include "app/ServiceGlobals.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "import/SysOrders.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {
namespace {

using Json = woosim::Json;

class OrderImportOnEngine : public test::ImportTest {
protected:
    // Without a connection string, SetUp stops before opening anything and leaves sim null, so the
    // test's TOBRIX_REQUIRE_TSQL decides what happens. Otherwise the store and common databases
    // both point at the engine, the schema goes in with demo data, the demo login runs, and the
    // service is pointed at a fresh shop simulator with fixed OAuth keys.
    void SetUp() override {
        test::ImportTest::SetUp();
        if (test::tsqlConnectionString().empty()) return;
        gData->Corvale = test::openTsql();
        test::installTsqlSchema(*gData->Corvale, true);
        cData->CorvaleCommon = test::openTsql();
        ASSERT_TRUE(loginDemo()) << gErrorMsg;
        setParam("SYS", 163, "N");
        sim = std::make_unique<woosim::WooSim>();
        ASSERT_TRUE(sim->start()) << sim->error();
        gStoreURL = sim->baseUrl();
        gOAuthConsumerKey = "ck_test_key";
        gOAuthConsumerSecret = "cs_test_secret";
    }
    void TearDown() override {
        // sim is null when SetUp returned early, so it is only stopped if it was started.
        if (sim) sim->stop();
        test::ImportTest::TearDown();
    }
    // Returns the first column of the first row, or an empty string when there are no rows or the
    // value is NULL.
    std::string value(const std::string& sql) const {
        const ResultSet rs = gData->Corvale->query(sql, {});
        return rs.rows.empty() || !rs.rows[0][0] ? "" : *rs.rows[0][0];
    }
    // An empty result becomes -1, so a missing row fails the cent comparisons below instead of
    // throwing from stod.
    double number(const std::string& sql) const {
        const std::string v = value(sql);
        return v.empty() ? -1 : std::stod(v);
    }
    std::unique_ptr<woosim::WooSim> sim;
};

// The import runs twice on the same shop order: the first pass must write one sales order and one
// payment, and the second pass, after the shop status is put back, must write nothing new.
TEST_F(OrderImportOnEngine, AnOrderToTheCentWithItsOwnPayment) {
    TOBRIX_REQUIRE_TSQL();
    // sfg_Date gives slash-separated dates, but the shop's JSON dates need dashes, for example
    // 2025/01/31 becomes 2025-01-31.
    std::string today = sfg_Date(0);
    for (char& c : today)
        if (c == '/') c = '-';
    // Fee lines are imported as the stock code FEE, so that item is inserted first. PMT-OTHER is
    // an older payment that already carries Reference 5001 but points at another sales order
    // through RefInv.
    gSettings.feeItem = "FEE";
    gData->Corvale->execute(
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, VATCode) "
        "VALUES ('01', '001', 'FEE', '', 'H', 'Shop fees', 'S');"
        "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, Reference, RefInv, TotalIncl, DTODate, DTOTime) "
        "VALUES ('01', '001', 'DEBPMX', 'PMT-OTHER', 'WEB001', '5001', 'SO-ELSEWHERE', 50, '2020/01/01', '10:00:00')",
        {});
    const Json billing{{"first_name", "Ann"}, {"last_name", "O'Neill"}, {"address_1", "1 Road"},
                       {"city", "Cape Town"}, {"postcode", "8001"},     {"country", "ZA"},
                       {"email", "ann@example.com"}, {"phone", "0825550107"}};
    sim->add("customers", Json{{"id", 7}, {"email", "ann@example.com"}, {"first_name", "Ann"},
                               {"last_name", "O'Neill"}, {"username", "ann"}, {"billing", billing},
                               {"shipping", billing}, {"meta_data", Json::array()}});
    // Every item line has quantity 1 and price 1; the amounts are the shop's strings for subtotal,
    // total and their taxes.
    auto line = [](long long id, const char* sku, const char* s, const char* st, const char* t, const char* tt) {
        return Json{{"id", id},       {"name", sku},       {"product_id", 1}, {"variation_id", 0},
                    {"quantity", 1},  {"sku", sku},        {"price", 1},      {"subtotal", s},
                    {"subtotal_tax", st}, {"total", t},    {"total_tax", tt}};
    };
    auto fee = [](long long id, const char* name, const char* total, const char* tax) {
        return Json{{"id", id}, {"name", name}, {"tax_status", "taxable"}, {"total", total}, {"total_tax", tax}};
    };
    // A 5.00 cart coupon over two lines, a 2.50 fee and a 3.00 deduction,
    // each taxed; 2.00 refunded before the import. The shop's total: 7.44.
    sim->add("orders",
             Json{{"id", 5001}, {"number", "5001"}, {"order_key", "wc_order_engine"}, {"status", "processing"},
                  {"currency", "ZAR"}, {"date_created", today + "T10:11:12"}, {"customer_id", 7},
                  {"billing", billing}, {"shipping", billing}, {"payment_method", "card"},
                  {"date_paid", today + "T10:12:00"}, {"total", "7.44"}, {"discount_total", "5.00"},
                  {"discount_tax", "0.95"},
                  {"line_items", Json::array({line(1, "TEA-RB-250", "8.40", "1.60", "4.83", "0.92"),
                                              line(2, "TSHIRT", "3.35", "0.64", "1.92", "0.36")})},
                  {"fee_lines", Json::array({fee(3, "Cash on delivery fee", "2.50", "0.48"),
                                             fee(4, "Goodwill", "-3.00", "-0.57")})},
                  {"coupon_lines", Json::array({Json{{"id", 5}, {"code", "fixed5"}, {"discount", "5.00"},
                                                     {"discount_tax", "0.95"}}})},
                  {"refunds", Json::array({Json{{"id", 6}, {"reason", "Damaged"}, {"total", "-2.00"}}})}});

    ASSERT_TRUE(ProcessOrders()) << logText();
    const std::string docNo = value("SELECT DocNo FROM ORDHeader WHERE Reference = '5001'");
    ASSERT_FALSE(docNo.empty()) << logText();
    // Shop total: items 4.83+0.92+1.92+0.36 = 8.03, plus fee 2.50+0.48 = 2.98, less the deduction
    // 3.00+0.57 = 3.57, gives 7.44. It is compared in whole cents through llround to avoid
    // comparing doubles.
    EXPECT_EQ(std::llround(number("SELECT TotalIncl FROM ORDHeader WHERE Reference = '5001'") * 100), 744);
    // Four detail lines: the two stock items and the two fee lines.
    EXPECT_EQ(value("SELECT COUNT(*) FROM ORDDetails WHERE BaseRef = '5001'"), "4");
    EXPECT_EQ(value("SELECT COUNT(*) FROM ORDDetails WHERE BaseRef = '5001' AND StockCode = 'FEE'"), "2");
    // Two payments carry Reference 5001: the older PMT-OTHER and the one this import wrote.
    EXPECT_EQ(value("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'DEBPMX' AND Reference = '5001'"), "2");
    // The new payment is found by RefInv equal to the new sales order. It holds 7.44 less the 2.00
    // refund, which is 5.44.
    EXPECT_EQ(std::llround(number("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'DEBPMX' AND Reference = '5001' "
                                  "AND RefInv = '" + docNo + "'") * 100),
              544);
    // Counts GL traces whose debits and credits differ once rounded to cents; none may differ.
    EXPECT_EQ(value("SELECT COUNT(*) FROM (SELECT GLTrace FROM GLGAccTxans GROUP BY GLTrace "
                    "HAVING ROUND(SUM(Debit), 2) <> ROUND(SUM(Credit), 2)) t"),
              "0");
    // After a successful import the shop order's status is on-hold.
    EXPECT_EQ(sim->object("orders", 5001).value("status", ""), "on-hold");
    EXPECT_FALSE(logged("differs from the total")) << logText();

    // The status update lost: met again, nothing is written twice.
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    // This puts the order back to processing, as if the on-hold update had never reached the shop,
    // so the next pass meets the same order again.
    ASSERT_TRUE(api.UpdateOrder(5001, R"({"status":"processing"})")) << api.LastErrorMessage();
    syss_Reset();
    ASSERT_TRUE(ProcessOrders()) << logText();
    // Still one sales order and two payments for Reference 5001, and the shop order is on-hold
    // again.
    EXPECT_EQ(value("SELECT COUNT(*) FROM ORDHeader WHERE Reference = '5001'"), "1");
    EXPECT_EQ(value("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'DEBPMX' AND Reference = '5001'"), "2");
    EXPECT_EQ(sim->object("orders", 5001).value("status", ""), "on-hold");
}

}  // namespace
}  // namespace tobrix
