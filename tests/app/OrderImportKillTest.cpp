// The order import of the `tobrix` program killed (SIGKILL) at random points
// and started again: once a clean run has followed, every shop order is
// exactly one sales document, every order paid online has exactly one
// payment, every ledger journal balances, every order is on hold in the
// shop, and the store is whole (no torn document, no hot journal, no lock
// left behind by the killed process).
//
// The kill points come from a seeded generator as shares of the pass
// measured first; the test prints the seed, and TOBRIX_KILL_SEED=<seed>
// replays the same points within the pass.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ProcessHelpers.h"
#include "TestSupport.h"
#include "WooSim.h"
#include "app/DemoSetup.h"
#include "db/tsqlite/TsqlFunctions.h"

namespace tobrix::test {
namespace {

using Json = woosim::Json;
using Clock = std::chrono::steady_clock;

const char* kKey = "ck_kill_key";
const char* kSecret = "cs_kill_secret";

// An order of one round: its shop id and whether it was paid online.
struct PlacedOrder {
    long long id = 0;
    bool paid = false;
};

class OrderImportKill : public TobrixTest {
protected:
    static constexpr int kCustomers = 3;
    static constexpr int kLatencyMs = 30;

    void SetUp() override {
        TobrixTest::SetUp();
        woosim::Options so;
        so.consumerKey = kKey;
        so.consumerSecret = kSecret;
        sim = std::make_unique<woosim::WooSim>(so);
        // The demo shop's products (the stock triggers the import writes are
        // published to them), without its orders: every order is the test's.
        Json seed = Json::parse(readFile(std::string(TOBRIX_SOURCE_DIR) + "/tools/woo-sim/seed-demo.json"));
        seed.erase("orders");
        std::string why;
        ASSERT_TRUE(sim->loadSeed(seed, &why)) << why;
        for (int c = 1; c <= kCustomers; ++c) sim->add("customers", customer(20 + c));
        ASSERT_TRUE(sim->start()) << sim->error();

        DemoOptions o;
        o.dir = tmp.path() + "/erp";
        o.intervalSeconds = 1;
        o.storeURL = sim->baseUrl() + "/";
        o.consumerKey = kKey;
        o.consumerSecret = kSecret;
        erp = app_BuildDemo(o);
        // The demo's till receipt settles the demo's second sales order,
        // which here is one of the test's orders (checked "on-hold" below):
        // it goes, with its queue row.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(erp.storeDb.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        tsql_RegisterSqliteFunctions(db);
        char* err = nullptr;
        const int rc = sqlite3_exec(db,
                                    "DELETE FROM OnlineSvrTrig WHERE TxTp = 'POSCSH';"
                                    "DELETE FROM DOCHeader WHERE TxTp = 'POSCSH';",
                                    nullptr, nullptr, &err);
        const std::string message = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;

        char day[16];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
        today = day;
        // Every request takes a little while, as over a real network: a
        // pass lasts long enough to be killed in all of its parts.
        woosim::Fault latency;
        latency.kind = woosim::FaultKind::Latency;
        latency.delayMs = kLatencyMs;
        sim->addFault(latency);
    }
    void TearDown() override {
        if (sim) sim->stop();
        TobrixTest::TearDown();
    }

    Json customer(long long id) const {
        const std::string n = std::to_string(id);
        Json address{{"first_name", "First" + n}, {"last_name", "Last" + n}, {"company", ""},
                     {"address_1", n + " Main Road"}, {"address_2", ""}, {"city", "Cape Town"},
                     {"state", "WC"}, {"postcode", "8001"}, {"country", "ZA"}};
        Json billing = address;
        billing["email"] = "buyer" + n + "@example.com";
        billing["phone"] = "08255501" + n;
        return Json{{"id", id},
                    {"email", "buyer" + n + "@example.com"},
                    {"first_name", "First" + n},
                    {"last_name", "Last" + n},
                    {"username", "buyer" + n},
                    {"billing", billing},
                    {"shipping", address},
                    {"meta_data", Json::array()}};
    }

    Json line(const std::string& sku, int qty, const std::string& subtotal, const std::string& tax) {
        return Json{{"id", ++lineId},         {"name", "Item " + sku}, {"product_id", 101}, {"variation_id", 0},
                    {"quantity", qty},        {"sku", sku},            {"price", 1},        {"subtotal", subtotal},
                    {"subtotal_tax", tax},    {"total", subtotal},     {"total_tax", tax}};
    }

    // A round's orders: paid by card with and without shipping, cash on
    // delivery, and a bank transfer; the registered customers in turn.
    std::vector<PlacedOrder> addOrders() {
        struct Kind {
            const char* method;
            Json lines;
            const char* shipping;
            const char* total;
        };
        const std::vector<Kind> kinds = {
            {"card", Json::array({line("TEA-RB-250", 2, "20.00", "3.00")}), "0.00", "23.00"},
            {"cod", Json::array({line("TS-M", 1, "12.00", "1.80"), line("TEA-RB-250", 1, "10.00", "1.50")}), "50.00",
             "75.30"},
            {"card", Json::array({line("TS-M", 2, "24.00", "3.60")}), "13.10", "40.70"},
            {"bacs", Json::array({line("TEA-RB-250", 3, "30.00", "4.50")}), "0.00", "34.50"},
        };
        std::vector<PlacedOrder> placed;
        for (const Kind& k : kinds) {
            const long long id = ++nextOrder;
            const long long buyer = 21 + id % kCustomers;
            const Json c = customer(buyer);
            const bool paid = std::string(k.method) == "card";
            Json o{{"id", id},
                   {"number", std::to_string(id)},
                   {"order_key", "wc_order_kill" + std::to_string(id)},
                   {"status", "processing"},
                   {"currency", "ZAR"},
                   {"created_via", "checkout"},
                   {"date_created", today + "T09:30:00"},
                   {"customer_id", buyer},
                   {"billing", c["billing"]},
                   {"shipping", c["shipping"]},
                   {"payment_method", k.method},
                   {"transaction_id", paid ? "TX-" + std::to_string(id) : ""},
                   {"date_paid", paid ? Json(today + "T09:31:00") : Json(nullptr)},
                   {"total", k.total},
                   {"shipping_total", k.shipping},
                   {"shipping_tax", "0.00"},
                   {"discount_total", "0.00"},
                   {"discount_tax", "0.00"},
                   {"meta_data", Json::array()},
                   {"line_items", k.lines}};
            sim->add("orders", o);
            placed.push_back({id, paid});
        }
        all.insert(all.end(), placed.begin(), placed.end());
        return placed;
    }

    // The service on the demo's all-day row; its output goes to a file of its own.
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {builtProgram("tobrix"), "DEMO", erp.co, erp.branch, "--config", erp.config};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ProcessOptions po;
        po.stdoutPath = tmp.file("out-" + std::to_string(++runs) + ".txt");
        po.stderrPath = tmp.file("err-" + std::to_string(runs) + ".txt");
        outputs.push_back(po.stdoutPath);
        return std::make_unique<ChildProcess>(argv, po);
    }
    std::string lastOutput() const { return outputs.empty() ? "" : readFile(outputs.back()); }

    std::string status(long long id) const { return sim->object("orders", id).value("status", ""); }
    bool allOnHold(const std::vector<PlacedOrder>& orders) const {
        for (const auto& o : orders)
            if (status(o.id) != "on-hold") return false;
        return true;
    }
    int waiting() const {
        int n = 0;
        for (const auto& o : all) n += status(o.id) == "processing";
        return n;
    }

    std::string storeValue(const std::string& sql) const {
        sqlite3* db = nullptr;
        std::string v = "<no row>";
        if (sqlite3_open_v2(erp.storeDb.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return "<cannot open>";
        }
        tsql_RegisterSqliteFunctions(db);  // the text columns' collation
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            v = std::string("<error: ") + sqlite3_errmsg(db) + ">";
        } else if (sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            v = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return v;
    }
    int count(const std::string& sql) const { return std::atoi(storeValue("SELECT COUNT(*) FROM " + sql).c_str()); }
    // The store's rollback journal: it exists only while a write
    // transaction is open, or after a process died inside one.
    bool hotJournal() const {
        std::error_code ec;
        const auto size = std::filesystem::file_size(erp.storeDb + "-journal", ec);
        return !ec && size > 0;
    }
    std::optional<std::filesystem::file_time_type> journalTime() const {
        std::error_code ec;
        const auto t = std::filesystem::last_write_time(erp.storeDb + "-journal", ec);
        if (ec || !hotJournal()) return std::nullopt;
        return t;
    }

    std::unique_ptr<woosim::WooSim> sim;
    DemoFiles erp;
    std::string today;
    long long lineId = 0, nextOrder = 3000;
    int runs = 0;
    std::vector<PlacedOrder> all;
    std::vector<std::string> outputs;
};

TEST_F(OrderImportKill, EveryOrderOnceAfterKillsAtRandomPoints) {
    unsigned seed = std::random_device{}();
    if (const char* given = std::getenv("TOBRIX_KILL_SEED")) seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    SCOPED_TRACE("kill seed " + std::to_string(seed) + " (replay: TOBRIX_KILL_SEED=" + std::to_string(seed) + ")");
    std::mt19937 random(seed);

    // A first pass, left to finish: how long a start and one pass over a
    // round's orders take on this machine (and build). The service is then
    // killed while it waits for its next tick.
    auto first = addOrders();
    const auto t0 = Clock::now();
    auto p = start();
    const size_t served = sim->requestCount();
    double tick = -1;  // when the first tick reached the shop
    while (!allOnHold(first) && Clock::now() - t0 < std::chrono::seconds(60) && p->waitExit(0.01) == -1)
        if (tick < 0 && sim->requestCount() > served) tick = std::chrono::duration<double>(Clock::now() - t0).count();
    ASSERT_TRUE(allOnHold(first)) << lastOutput();
    const double pass = std::chrono::duration<double>(Clock::now() - t0).count();
    p->signal(SIGKILL);
    ASSERT_EQ(p->waitExit(10), 128 + SIGKILL);

    // Rounds: new orders, a start, a kill at a random moment of the pass.
    constexpr int kRounds = 8;
    // Most kills fall into the tick; a few into the start before it.
    std::uniform_real_distribution<double> when(0.75 * tick, pass);
    int hotJournals = 0;
    std::string kills;
    for (int round = 1; round <= kRounds; ++round) {
        addOrders();
        const double delay = when(random);
        kills += (kills.empty() ? "" : ", ") + std::to_string(static_cast<int>(delay * 1000)) + " ms";
        const auto before = journalTime();
        p = start();
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        p->signal(SIGKILL);
        ASSERT_EQ(p->waitExit(10), 128 + SIGKILL) << "round " << round << " ended before its kill\n" << lastOutput();
        const auto after = journalTime();
        hotJournals += after && after != before;  // this process died inside a write transaction
    }

    // Clean runs until no order waits (a run that was killed before its
    // tick left every order of its round waiting).
    int clean = 0, exitStatus = -1;
    for (; clean < 4 && waiting() > 0; ++clean) {
        p = start({"--once"});
        exitStatus = p->waitExit(120);
        ASSERT_NE(exitStatus, -1) << "a clean run did not end\n" << lastOutput();
    }
    const std::string out = lastOutput();
    int healed = 0;  // orders met again with their document already written
    for (const auto& file : outputs) {
        const std::string text = readFile(file);
        for (size_t at = 0; (at = text.find("was already imported as sales order", at)) != std::string::npos; ++at)
            ++healed;
    }
    std::cout << "[          ] seed " << seed << ": pass " << static_cast<int>(pass * 1000) << " ms (tick after "
              << static_cast<int>(tick * 1000) << " ms); kills after " << kills << "; " << hotJournals
              << " died inside a write transaction; " << healed << " order(s) found already imported; " << clean
              << " clean run(s)\n";

    EXPECT_EQ(exitStatus, 0) << out;
    EXPECT_EQ(waiting(), 0) << out;
    for (const auto& o : all) {
        const std::string ref = "Reference = '" + std::to_string(o.id) + "'";
        EXPECT_EQ(count("ORDHeader WHERE " + ref), 1) << "order " << o.id;
        EXPECT_EQ(count("DOCHeader WHERE TxTp = 'DEBPMX' AND " + ref), o.paid ? 1 : 0) << "order " << o.id;
        EXPECT_EQ(status(o.id), "on-hold") << "order " << o.id;
    }
    // No torn writes: each document has all its lines, each payment its
    // debtor row, each journal balances, each document number is used once.
    EXPECT_EQ(count("ORDHeader h WHERE h.DetailLines <> (SELECT COUNT(*) FROM ORDDetails d "
                    "WHERE d.DocNo = h.DocNo AND d.TxTp = h.TxTp)"),
              0);
    EXPECT_EQ(count("(SELECT DocNo FROM ORDHeader GROUP BY TxTp, DocNo HAVING COUNT(*) > 1)"), 0);
    int paid = 0;
    for (const auto& o : all) paid += o.paid;
    EXPECT_EQ(count("DEBTxan WHERE TxTp = 'DEBPMX'"), paid);
    EXPECT_EQ(count("(SELECT GLTrace FROM GLGAccTxans GROUP BY GLTrace "
                    "HAVING ROUND(SUM(Debit), 2) <> ROUND(SUM(Credit), 2) OR SUM(Debit) = 0)"),
              0);
    EXPECT_GT(count("GLGAccTxans"), 0);
    // The debtor's balances know every payment: the open balance of its
    // latest period is what its transactions leave open.
    EXPECT_EQ(storeValue("SELECT ROUND(BCurr + B030 + B060 + B090 + B120 + B150 + B180 + BOver, 2) FROM DEBBalance "
                         "WHERE Account = 'WEB001' ORDER BY AP DESC LIMIT 1"),
              storeValue("SELECT ROUND(SUM(CASE WHEN DrCr = 'D' THEN Balance ELSE -Balance END), 2) FROM DEBTxan "
                         "WHERE Account = 'WEB001'"));
    // Each buyer is one online customer.
    for (int c = 1; c <= kCustomers; ++c)
        EXPECT_EQ(count("DEBOnlineCustMst WHERE Account = '" + std::to_string(20 + c) + "'"), 1) << "customer " << 20 + c;
    // The store is whole and no transaction is left half done.
    EXPECT_EQ(storeValue("PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(hotJournal());
    // No start met the queue locked by a killed process.
    for (const auto& file : outputs)
        EXPECT_EQ(readFile(file).find("Another service is processing this queue"), std::string::npos) << file;
}

}  // namespace
}  // namespace tobrix::test
