// One worker per queue: the lock itself (held, named, freed by a kill), the
// cycle skipping a row whose queue is locked elsewhere, and two service
// processes on one queue publishing every trigger and importing every order
// exactly once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "ServiceFixture.h"
#include "WooSim.h"
#include "app/QueueLock.h"
#include "app/SysECSSControl.h"
#include "db/Database.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {
namespace {

using test::ServiceFixture;
using test::RowSetup;
using test::runSqliteScript;
using test::marksOf;

// Copies the host name into a zeroed buffer one byte larger than the length passed, so the result
// stays terminated even if the name is cut short. The tests use it to rebuild the holder text the
// lock reports.
std::string hostName() {
    char buf[256] = {0};
    gethostname(buf, sizeof buf - 1);
    return buf;
}

// Waits for a child; its exit status, or -1 when it was still running after `seconds` (it is then killed).
int waitChild(pid_t pid, double seconds) {
    // Turns the limit into milliseconds, e.g. 240 s gives 240000 ms. It polls every 20 ms with
    // WNOHANG and gives a signalled child 128 plus the signal, so a SIGKILL (9) gives 137. On
    // timeout it kills and then reaps the child, so no child outlives the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

class QueueLockTest : public ServiceFixture {};

// The child takes the lock, reports 'y' or 'n' through the pipe, then waits forever so the lock
// stays held until the parent kills it.
TEST_F(QueueLockTest, TheLockNamesItsHolderAndGoesWithAKilledHolder) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The child opens its own database handle, so the lock belongs to the child's process and
        // not to the test process.
        auto db = makeSqliteDatabase(store);
        TQueueLock lock;
        const bool taken = lock.Acquire(*db, store, "WEB", "01", "001") == TQueueLock::Result::Taken;
        const char c = taken ? 'y' : 'n';
        // _exit ends the child without running exit handlers or static destructors, so the forked
        // copy of the test runner does none of the parent's cleanup.
        if (write(ready[1], &c, 1) != 1) _exit(2);
        for (;;) pause();
    }
    // Closing the parent's write end means a child that dies before writing gives the read an end
    // of file (0 bytes) instead of blocking forever.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, 'y');

    auto db = makeSqliteDatabase(store);
    TQueueLock lock;
    EXPECT_EQ(lock.Acquire(*db, store, "WEB", "01", "001"), TQueueLock::Result::Held);
    // The holder text has the form "host <name>, process <pid>", and the pid is the child's.
    EXPECT_EQ(lock.Holder(), "host " + hostName() + ", process " + std::to_string(holder));
    EXPECT_FALSE(lock.Holding());
    // Names compare without regard to case, as the ERP's keys do.
    EXPECT_EQ(lock.Acquire(*db, store, "web", "01", "001"), TQueueLock::Result::Held);
    // Another branch, application or store is another queue.
    TQueueLock other;
    // Branch "002", and then a second store path, each name a different queue, so both are Taken
    // even while the child holds WEB/01/001.
    EXPECT_EQ(other.Acquire(*db, store, "WEB", "01", "002"), TQueueLock::Result::Taken);
    EXPECT_EQ(other.Acquire(*db, store + "2", "WEB", "01", "001"), TQueueLock::Result::Taken);

    // SIGKILL lets no code in the holder run. The later Taken therefore shows the lock was freed
    // by the process ending itself. waitChild reaps the killed child.
    kill(holder, SIGKILL);
    waitChild(holder, 10);
    EXPECT_EQ(lock.Acquire(*db, store, "WEB", "01", "001"), TQueueLock::Result::Taken);
    EXPECT_TRUE(lock.Holding());
    // A name with path characters stays beside the database.
    EXPECT_EQ(app_QueueLockFile("/data/store.db", "../x y", "0/1", "001").rfind("/data/store.db.tobrix-", 0), 0u);
    EXPECT_EQ(app_QueueLockFile("/data/store.db", "../x y", "0/1", "001").rfind('/'), std::string("/data/").size() - 1);
}

TEST_F(QueueLockTest, ARowWhoseQueueIsLockedElsewhereIsSkippedWithAWarning) {
    // The default row is the WEB/01/001 queue on this store, which the warning checked below
    // confirms, so `elsewhere` locks exactly the queue the engine needs.
    addRow({});
    Calls calls;
    installSeams(calls);
    auto db = makeSqliteDatabase(store);
    TQueueLock elsewhere;
    ASSERT_EQ(elsewhere.Acquire(*db, store, "WEB", "01", "001"), TQueueLock::Result::Taken);
    {
        // The first engine lives only in this block and is destroyed at the brace, before the lock
        // is released and a second engine is built.
        ServiceEngine engine(options());
        ASSERT_TRUE(engine.FormShow(args()));
        engine.btnStartClick();
        engine.Run({1, true});
        // A skipped row does not make the tick count as failed, and neither verification nor the
        // outbound pass was reached.
        EXPECT_FALSE(engine.LastTickFailed());
    }
    EXPECT_EQ(calls.verify, 0);
    EXPECT_EQ(calls.outbound, 0);
    const std::string line = findLine("Another service is processing this queue");
    EXPECT_EQ(marksOf(line).substr(0, 1), "?") << line;
    EXPECT_NE(line.find("store database \"" + store + "\", application \"WEB\", company \"01\", branch \"001\")"),
              std::string::npos)
        << line;
    // The holder named in the warning is this test's own process, because `elsewhere` took the
    // lock here.
    EXPECT_NE(line.find("process " + std::to_string(getpid())), std::string::npos) << line;

    // Once released, a fresh engine handles the same row. Verification and the outbound pass each
    // run once, and the counters started at zero.
    elsewhere.Release();
    ServiceEngine engine(options());
    ASSERT_TRUE(engine.FormShow(args()));
    engine.btnStartClick();
    engine.Run({1, true});
    EXPECT_EQ(calls.verify, 1);
    EXPECT_EQ(calls.outbound, 1);
}

// ---- Two service processes on one queue --------------------------------------------------------

const char* kKey = "ck_two_workers";
// The same key and secret go to the simulator and to the service row, so the requests the workers
// make carry credentials the simulator was given.
const char* kSecret = "cs_two_workers_secret";

class TwoWorkersTest : public ServiceFixture {
protected:
    // Trigger i targets SKU TEA-(i % 50), so each of the 50 products gets 10 triggers; trigger
    // 123, for example, goes to TEA-23.
    static constexpr int kTriggers = 500;
    static constexpr int kOrders = 50;
    static constexpr int kProducts = 50;

    void SetUp() override {
        ServiceFixture::SetUp();
        woosim::Options o;
        o.consumerKey = kKey;
        o.consumerSecret = kSecret;
        sim = std::make_unique<woosim::WooSim>(o);
        ASSERT_TRUE(sim->start()) << sim->error();
        for (int i = 0; i < kProducts; ++i)
            sim->add("products", {{"name", "Tea " + std::to_string(i)}, {"sku", "TEA-" + std::to_string(i)}});
        for (int i = 0; i < kOrders; ++i) sim->add("orders", {{"status", "processing"}, {"total", "10.00"}});
        RowSetup row;
        row.url = sim->baseUrl() + "/";
        row.key = kKey;
        row.secret = kSecret;
        // A one-second interval keeps the ticks of both workers coming back to back, so they
        // collide at the queue lock.
        row.interval = 1;
        addRow(row);
        // The DELETE clears any triggers already in the table, so the queue holds exactly
        // kTriggers rows, each with Status '0', before the workers start.
        std::string sql = "DELETE FROM OnlineSvrTrig;";
        for (int i = 0; i < kTriggers; ++i)
            sql += "INSERT INTO OnlineSvrTrig (Status, CO, Branch, AppID, TxTp, StockCode) VALUES ('0', '01', '001', 1, "
                   "'STKSP', 'TEA-" +
                   std::to_string(i % kProducts) + "');";
        runSqliteScript(store, sql);
    }
    void TearDown() override {
        sim.reset();
        ServiceFixture::TearDown();
    }
    std::string scalarOf(const std::string& sql) const {
        // Each query opens its own connection to the store file and reads the rows the two child
        // processes wrote.
        auto db = makeSqliteDatabase(store);
        db->open();
        return test::scalar(*db, sql);
    }

    // What a service process does: the cycle with a price routine and an
    // order import that reach the shop only through the client.
    [[noreturn]] void worker() {
        // This runs only in a forked child. Verification and login always succeed, and the child
        // then runs the real cycle against the simulated shop.
        auto& s = app_Seams();
        s.verifyUser = [](const std::string&, const std::string&, const std::string&) { return true; };
        s.loginToCompany = [](const std::string&, const std::string&) {
            gBRName = "Main";
            return true;
        };
        s.inboundPass = [] {
            TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
            // One page of 100 holds all 50 orders. If the listing fails, the pass simply does
            // nothing this tick.
            if (!api.ListOrders(1, 100, "processing")) return;
            for (const auto& order : nlohmann::json::parse(api.LastResponse())) {
                const long long id = order["id"].get<long long>();
                // Each listed order gets a WooOrders row, and is then put on hold so it leaves the
                // "processing" status the listing asks for.
                gData->Corvale->execute("INSERT INTO WooOrders (CO, Branch, AppID, OrderId) VALUES ('01', '001', 1, " +
                                        std::to_string(id) + ")");
                TWooCommerceAPI hold(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
                hold.UpdateOrder(id, R"({"status":"on-hold"})");
            }
        };
        // The outbound pass runs the trigger queue, which calls the price routine below for each
        // trigger.
        s.outboundPass = [] { secss_LOCAL_Triggers(); };
        secss_Routines().ProcessStockPrices = [](TTrigger& t, TWooCommerceAPI& api) {
            std::string json;
            // A failed lookup or an empty answer leaves the trigger unfinished, and the ReturnMsg
            // carries the client's error.
            if (!api.FindProductBySku(t.StockCode, json) || json.empty()) {
                t.ReturnMsg = "not found: " + api.LastErrorMessage();
                return false;
            }
            // The trigger's number as the price: the shop's log then shows which trigger each update came from.
            if (!api.UpdateProduct(nlohmann::json::parse(json)["id"].get<long long>(),
                                   R"({"regular_price":")" + std::to_string(t.RecID) + R"("})")) {
                t.ReturnMsg = api.LastErrorMessage();
                return false;
            }
            t.Status = kTrigDone;
            t.ReturnMsg = "published";
            return true;
        };
        ServiceEngine engine(options());
        if (!engine.FormShow(args())) _exit(3);
        engine.btnStartClick();
        engine.Run({40, true});
        int skipped = 0;
        // Counts memo lines carrying the lock warning. Exit code 10 tells the parent this worker
        // was turned away at least once; 0 means it never was.
        for (const auto& l : syss_MemoLines()) skipped += l.find("Another service is processing") != std::string::npos;
        _exit(skipped > 0 ? 10 : 0);
    }

    std::unique_ptr<woosim::WooSim> sim;
};

// Two forked workers share one store and one simulator. The parent then checks the simulator's
// request log and the store tables.
TEST_F(TwoWorkersTest, EveryTriggerIsPublishedOnceAndEveryOrderImportedOnce) {
    pid_t workers[2];
    for (pid_t& w : workers) {
        w = fork();
        ASSERT_GE(w, 0);
        // worker() never returns, so a child never goes on with the fork loop or the rest of the
        // test.
        if (w == 0) worker();
    }
    int skippedSomewhere = 0;
    for (pid_t w : workers) {
        // A worker still running after 240 s is killed, and the -1 fails this expectation.
        const int rc = waitChild(w, 240);
        EXPECT_TRUE(rc == 0 || rc == 10) << "worker " << w << " ended with " << rc;
        skippedSomewhere += rc == 10;
    }
    // The two did meet at the lock (each runs 40 ticks back to back).
    EXPECT_GE(skippedSomewhere, 1);

    // Every trigger must end with Status '9' in the store.
    EXPECT_EQ(scalarOf("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '9'"), std::to_string(kTriggers));
    std::map<std::string, int> published;
    std::map<std::string, int> held;
    // Only PUTs are counted. A product PUT body's regular_price is the trigger's RecID, and order
    // PUTs are counted per resource path.
    for (const auto& r : sim->requests()) {
        if (r.method != "PUT") continue;
        const auto body = nlohmann::json::parse(r.body);
        if (r.resource().rfind("products/", 0) == 0) ++published[body["regular_price"].get<std::string>()];
        if (r.resource().rfind("orders/", 0) == 0) ++held[r.resource()];
    }
    // 500 distinct prices, each seen once, means each trigger was published by exactly one of the
    // two workers.
    EXPECT_EQ(published.size(), static_cast<size_t>(kTriggers));
    for (const auto& [recId, n] : published) EXPECT_EQ(n, 1) << "trigger " << recId;
    EXPECT_EQ(held.size(), static_cast<size_t>(kOrders));
    for (const auto& [order, n] : held) EXPECT_EQ(n, 1) << order;
    // Equal plain and DISTINCT counts of 50 mean no order was imported twice.
    EXPECT_EQ(scalarOf("SELECT COUNT(*) FROM WooOrders"), std::to_string(kOrders));
    EXPECT_EQ(scalarOf("SELECT COUNT(DISTINCT OrderId) FROM WooOrders"), std::to_string(kOrders));
}

}  // namespace
}  // namespace tobrix
