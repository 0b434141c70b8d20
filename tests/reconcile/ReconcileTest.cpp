// Reconcile against the shop simulator: a table of drift cases, each found
// exactly; a shop in sync reports nothing; --fix queues the repairs once and
// a service pass brings the report to zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "../publish/PublishFixture.h"
#include "app/ServiceStatusFile.h"
#include "publish/PublishUnits.h"
#include "reconcile/Reconcile.h"

namespace tobrix {
namespace {

using test::Json;

// Returns today's local date in YYYY/MM/DD form, used as the TranDate of the documents that
// document() inserts.
std::string today() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[16];
    std::strftime(b, sizeof b, "%Y/%m/%d", &tm);
    return b;
}

// Returns UTC time one hour before now, in ISO form without a zone, for the order dates and the
// date_paid that the simulator holds.
std::string nowGmt() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - 3600;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S", &tm);
    return b;
}

// A publishing fixture with the routines installed and the company, branch, host, database and PC
// globals set as the reconcile reads them.
class Reconcile : public test::PublishTest {
protected:
    void SetUp() override {
        PublishTest::SetUp();
        if (HasFatalFailure()) return;
        // Emptying both document tables means the orders comparison sees only documents inserted
        // by the test.
        store("DELETE FROM ORDHeader; DELETE FROM DocHeader;");
        publish_InstallRoutines();
        secss_CO = "01";
        secss_Branch = "001";
        secss_LocalHost = "host";
        secss_LocalDB = "store";
        gPCName = "TESTPC";
    }
    void TearDown() override {
        secss_ResetRoutines();
        PublishTest::TearDown();
    }

    // A shop product in sync with simpleItem(sku, price, onhand).
    long long shopSimple(const std::string& sku, const std::string& price, long long stock,
                         const std::string& type = "simple", const std::string& status = "publish") {
        // A variable product carries no stock of its own: manage_stock becomes false and
        // stock_quantity null. For example, shopSimple("P1", "", 0, "variable") yields no price,
        // false and null. Returns the simulator's id.
        return sim->add("products", {{"name", "Item " + sku},
                                     {"sku", sku},
                                     {"type", type},
                                     {"status", status},
                                     {"regular_price", price},
                                     {"manage_stock", type != "variable"},
                                     {"stock_quantity", type != "variable" ? Json(stock) : Json(nullptr)}});
    }
    long long shopOrder(long long id, const std::string& status, long long customer, const std::string& total,
                        const Json& extra = Json::object()) {
        // By default the order is created an hour ago, is cash on delivery and is unpaid.
        Json o{{"id", id},
               {"status", status},
               {"customer_id", customer},
               {"total", total},
               {"date_created", nowGmt()},
               {"date_created_gmt", nowGmt()},
               {"payment_method", "cod"},
               {"date_paid", nullptr}};
        // The extra members are applied last, so {"payment_method", "stripe"} replaces "cod" and a
        // new member such as refunds is added.
        for (auto it = extra.begin(); it != extra.end(); ++it) o[it.key()] = it.value();
        return sim->add("orders", o);
    }
    // Inserts an ORDHeader row for account WEB001 in branch gDebBranch. Its Reference is the shop
    // order id as text and its Details is "wc_order_<id>"; the total is written through
    // sfg_FloatToStr.
    void document(const std::string& docNo, long long orderId, double total, const std::string& txTp = "DEBSOR") {
        store("INSERT INTO ORDHeader (CO, Branch, TxTp, DocNo, Account, Reference, TranDate, Details, TotalIncl) "
              "VALUES ('01'," + quote(gDebBranch) + "," + quote(txTp) + "," + quote(docNo) + ",'WEB001'," +
              quote(std::to_string(orderId)) + "," + quote(today()) + "," +
              quote("wc_order_" + std::to_string(orderId)) + "," + sfg_FloatToStr(total) + ");");
    }

    // Progress goes to the fixture's stream, so tests can check the page messages.
    ReconcileReport reconcile(const std::string& only = "", bool fix = false) {
        ReconcileRun run;
        run.only = only;
        run.fix = fix;
        run.progress = &progress;
        return rec_Reconcile(run);
    }
    // "kind|what|key|erp|shop" of every difference, sorted.
    static std::vector<std::string> found(const ReconcileReport& r) {
        std::vector<std::string> out;
        for (const auto& d : r.differences)
            out.push_back(d.kind + "|" + d.what + "|" + d.key + "|" + d.erp + "|" + d.shop);
        // Sorting makes the assertions independent of the order in which the report lists
        // differences.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The shop's id of the product with the SKU, as text.
    std::string shopId(const std::string& sku) const {
        for (const auto& p : sim->objects("products"))
            if (p.value("sku", "") == sku) return std::to_string(p["id"].get<long long>());
        // Returns "none" when no simulator product carries the SKU.
        return "none";
    }
    long long waitingTriggers() {
        // Counts waiting triggers of every type, unlike the command test, which counts only
        // STKMSA.
        return std::stoll(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '0'"));
    }

    // Items drifted in every way publishing can repair.
    void repairableDrift() {
        simpleItem("A1", 10, 5);  // in sync
        shopSimple("A1", "10", 5);
        simpleItem("A2", 12.5, 4);  // price edited in the shop
        shopSimple("A2", "11.00", 4);
        simpleItem("A3", 8, 7);  // stock the shop reduced on its own
        shopSimple("A3", "8", 3);
        simpleItem("A4", 6, 1);  // never published (a lost trigger)
        simpleItem("A5", 9, 2);  // deleted into the shop's trash
        shopSimple("A5", "9", 2, "simple", "trash");
        // A variable product whose variation's price was edited.
        item("P1", "", "P", "Shirt");
        item("P1", "P1-RED", "C", "Shirt red");
        price("P1", "P1-RED", 20);
        balance("P1", 4);
        // The parent is variable, with no price and no managed stock. The variation is added under
        // the parent's id and holds the stock.
        const long long parent = shopSimple("P1", "", 0, "variable");
        sim->add("variations", {{"parent_id", parent},
                                {"sku", "P1-RED"},
                                {"regular_price", "19"},
                                {"manage_stock", true},
                                {"stock_quantity", 4}});
    }

    std::ostringstream progress;
};

TEST_F(Reconcile, EveryKindOfDriftIsFoundExactly) {
    repairableDrift();
    // Products the person must look at.
    shopSimple("Z9", "5", 1);                      // only in the shop
    item("A6", "", "S", "Bulb");                   // a simple item the shop holds as a variable product
    price("A6", "", 3);
    balance("A6", 1);
    shopSimple("A6", "", 0, "variable");
    // The extra SQL turns OnlineRange to 'N' for A7 after the item is created.
    item("A7", "", "S", "Old", 1, "UPDATE STKMaster SET OnlineRange = 'N' WHERE StockCode = 'A7';");
    price("A7", "", 4);
    shopSimple("A7", "4", 0);                      // no longer ranged to the online store
    // Orders.
    shopOrder(1001, "on-hold", 5, "50.00");        // imported, in sync
    document("SO1001", 1001, 50);
    shopOrder(1002, "on-hold", 6, "20.00");        // never reached the ERP
    // Customer 0 makes this a guest order; it has no document and is expected to produce no
    // difference.
    shopOrder(1003, "on-hold", 0, "15.00");        // a guest order: the import skips it
    // A refund of -10.00 on a 100.00 order makes the shop side read "90 (100 less 10 refunded)".
    shopOrder(1004, "completed", 7, "100.00", {{"refunds", Json::array({{{"id", 1}, {"reason", ""}, {"total", "-10.00"}}})}});
    document("SO1004", 1004, 100);                 // partly refunded after the import
    shopOrder(1005, "cancelled", 8, "30.00");
    document("SO1005", 1005, 30);
    document("SO1006", 1006, 40);                  // its order is gone from the shop
    shopOrder(1007, "on-hold", 9, "70.00", {{"payment_method", "stripe"}, {"date_paid", nowGmt()}});
    document("SO1007", 1007, 70);                  // paid by card, no payment booked
    shopOrder(1008, "processing", 10, "12.00");    // not imported yet: no drift

    const ReconcileReport r = reconcile();
    ASSERT_TRUE(r.compared) << r.error;
    // Product kinds are keyed by SKU and orders by order id. The erp and shop columns hold each
    // side's value, and a blank column means that side has nothing.
    EXPECT_EQ(found(r), (std::vector<std::string>{
                            "orders|no document|1002||on-hold",
                            "orders|no payment|1007|SO1007|paid " + sim->object("orders", 1007)["date_paid"].get<std::string>(),
                            "orders|order cancelled|1005|SO1005|cancelled",
                            "orders|order gone|1006|SO1006|not in the shop",
                            "orders|total|1004|SO1004 100|90 (100 less 10 refunded)",
                            "prices|price|A2|12.5|11.00",
                            "prices|price|P1-RED|20|19",
                            "products|missing in the shop|A4|simple|",
                            "products|missing in the shop|A5|simple|in the trash (id " + shopId("A5") + ")",
                            "products|type|A6|simple|variable",
                            "products|unknown in the ERP|A7|not ranged to the online store|simple " + shopId("A7"),
                            "products|unknown in the ERP|Z9|not in the stock master|simple " + shopId("Z9"),
                            "stock|stock|A3|7|3",
                        }));
    EXPECT_TRUE(r.notCompared.empty()) << r.notCompared.front();
    EXPECT_EQ(r.ExitCode(), kReconcileDrift);
    // Counts are given per kind in a fixed order. Products 5 are A4, A5, A6, A7 and Z9; orders 5
    // are 1002, 1004, 1005, 1006 and 1007.
    EXPECT_EQ(r.Summary(), "products 5, prices 2, stock 1, orders 5");
    // The listing was read with only the members compared, 100 to a page.
    bool limited = false;
    // Looks through the simulator's request log for a products listing that asked for exactly the
    // compared fields, 100 to a page.
    for (const auto& q : sim->requests())
        if (q.path == "/wp-json/wc/v3/products" && q.params.count("_fields") &&
            q.params.find("_fields")->second == "id,sku,type,status,regular_price,manage_stock,stock_quantity" &&
            q.params.count("per_page") && q.params.find("per_page")->second == "100")
            limited = true;
    EXPECT_TRUE(limited);
    // The total page count is known here, whereas the empty shop in the command test prints only
    // "page 1".
    EXPECT_NE(progress.str().find("reconcile: products: page 1 of 1"), std::string::npos) << progress.str();

    // One kind alone.
    const ReconcileReport prices = reconcile("prices");
    // With only "prices", the other kinds are not reported at all.
    EXPECT_EQ(found(prices), (std::vector<std::string>{"prices|price|A2|12.5|11.00", "prices|price|P1-RED|20|19"}));
    // Nothing was queued without --fix.
    EXPECT_EQ(waitingTriggers(), 0);
}

TEST_F(Reconcile, AShopInSyncReportsNothing) {
    simpleItem("A1", 10, 5);
    // The shop price "10.00" counts as equal to the ERP's 10.
    shopSimple("A1", "10.00", 5);
    simpleItem("A2", 3.99, 0);
    shopSimple("A2", "3.99", 0);
    shopSimple("", "1", 1);  // no SKU: nothing of the ERP's
    shopOrder(1001, "on-hold", 5, "50.00");
    document("SO1001", 1001, 50);
    // A guest order without a document is not a difference.
    shopOrder(1003, "on-hold", 0, "15.00");
    const ReconcileReport r = reconcile();
    ASSERT_TRUE(r.compared) << r.error;
    EXPECT_EQ(found(r), std::vector<std::string>{});
    EXPECT_EQ(r.ExitCode(), kReconcileInSync);
    EXPECT_EQ(r.Result(), "in sync");
}

TEST_F(Reconcile, AShopThatCannotBeReadIsNotCompared) {
    simpleItem("A1", 10, 5);
    // The wrong secret makes the first products page fail, so nothing is compared.
    gOAuthConsumerSecret = "cs_wrong";
    const ReconcileReport r = reconcile();
    EXPECT_FALSE(r.compared);
    EXPECT_EQ(r.ExitCode(), kReconcileNotCompared);
    EXPECT_NE(r.error.find("the shop's products (page 1) cannot be read"), std::string::npos) << r.error;
}

TEST_F(Reconcile, FixQueuesEachRepairOnceAndAPassBringsTheReportToZero) {
    repairableDrift();
    const ReconcileReport first = reconcile("", true);
    ASSERT_TRUE(first.compared) << first.error;
    // The five repairs are A2 and P1-RED for prices, A3 for stock, and A4 and A5 for missing
    // products; A1 needs none.
    EXPECT_EQ(first.repairsQueued, 5);
    std::vector<std::string> queued;
    // Null columns become empty text through value_or, which is why simple items show an empty
    // LinkCode.
    for (const auto& row : gData->Corvale->query("SELECT TxTp, StockCode, LinkCode, AppID FROM OnlineSvrTrig "
                                                  "WHERE Status = '0' ORDER BY TxTp, StockCode").rows)
        queued.push_back(row[0].value_or("") + " " + row[1].value_or("") + "/" + row[2].value_or("") + " " +
                         row[3].value_or(""));
    // The trigger type follows the kind of repair: STKBAL for stock, STKMSA for a missing product
    // and STKSPU for a price. A variation's price is queued under its parent's stock code, with
    // the variation as the LinkCode.
    EXPECT_EQ(queued, (std::vector<std::string>{"STKBAL A3/ 1", "STKMSA A4/ 1", "STKMSA A5/ 1", "STKSPU A2/ 1",
                                                "STKSPU P1/P1-RED 1"}));
    // Idempotent: nothing new while the repairs wait.
    const ReconcileReport second = reconcile("", true);
    EXPECT_EQ(second.repairsQueued, 0);
    EXPECT_EQ(waitingTriggers(), 5);
    // rfind with position 0 checks only that the repair text starts with "already queued".
    for (const auto& d : second.differences) EXPECT_EQ(d.repair.rfind("already queued", 0), 0u) << d.key;

    // The service's outbound pass publishes them with its usual statuses.
    while (secss_LOCAL_Triggers()) {
    }
    // Status '9' on every row means each trigger was published; on failure the message lists each
    // row's type, status and return message.
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status <> '9'"), "0")
        << storeValue("SELECT GROUP_CONCAT(TxTp || ':' || Status || ':' || ReturnMsg, ' | ') FROM OnlineSvrTrig");
    const ReconcileReport after = reconcile();
    ASSERT_TRUE(after.compared) << after.error;
    // After the pass, the repaired A2, A3, A4, A5 and P1-RED no longer differ.
    EXPECT_EQ(found(after), std::vector<std::string>{});
    EXPECT_EQ(after.ExitCode(), kReconcileInSync);
}

TEST_F(Reconcile, TheLastRunIsRecordedForStatusAndTheWindow) {
    test::TempDir home;
    // The status file path depends on home, application, company and branch.
    const std::string path = app_StatusFilePath(home.path(), "WOO", "01", "001");
    ReconcileRecord rec{"2026-12-14T07:05:00+01:00", "drift", "prices 2", 2, 2, true};
    std::string why;
    // Records the reconcile for the row with AppID 1 and store database "store".
    ASSERT_TRUE(app_RecordReconcile(path, "WOO", "01", "001", 1, "store", rec, why)) << why;
    ServiceStatus s;
    ASSERT_TRUE(app_ReadStatusFile(path, s, why)) << why;
    // The time is shown to the minute, followed by the result, the summary and the number of
    // repairs queued.
    EXPECT_EQ(app_ReconcileText(s), "Last reconcile: 2026-12-14 07:05, drift: prices 2 (2 repairs queued)");
    // The service's own rewrite keeps it.
    ServiceStatus service;
    service.application = "WOO";
    service.state = "running";
    RowStatus row;
    row.appId = 1;
    row.storeDatabase = "store";
    row.lastTickAt = "2026-12-14T07:06:00+01:00";
    service.rows.push_back(row);
    ServiceStatus merged;
    // merged receives the status as it was written after combining with the file.
    ASSERT_TRUE(app_WriteStatusFile(path, service, why, &merged)) << why;
    ASSERT_TRUE(app_ReadStatusFile(path, s, why)) << why;
    ASSERT_EQ(s.rows.size(), 1u);
    // The reconcile result survives the rewrite, while lastTickAt comes from the service.
    EXPECT_EQ(s.rows[0].reconcile.result, "drift");
    EXPECT_EQ(s.rows[0].lastTickAt, "2026-12-14T07:06:00+01:00");
    EXPECT_EQ(app_ReconcileText(merged), app_ReconcileText(s));
}

}  // namespace
}  // namespace tobrix
