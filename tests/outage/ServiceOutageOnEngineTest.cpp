// The `tobrix` program against the real T-SQL engine when it is away: a
// common database whose port is closed at start-up and opens 10 s later, or
// that is away for 0.3 s, is waited for (never exit status 2); an engine
// stopped in the middle of a row fails that tick (exit 1) and loses
// nothing; check-config reports rows whose store database cannot be reached.
//
// Only the engine instance of TOBRIX_TSQL_CONN's port is stopped and started
// (with the peer's stop.sh and start.sh); these tests run alone (RUN_SERIAL),
// since every other test of the engine would meet it stopped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>

#include "ProcessHelpers.h"
#include "TestSupport.h"
#include "TsqlEngine.h"
#include "WooSim.h"
#include "app/DemoSetup.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {
namespace {

using namespace std::chrono_literals;

// The TDS port of the engine named by TOBRIX_TSQL_CONN; 0 when it names none.
int enginePort() {
    std::smatch m;
    const std::string conn = test::tsqlConnectionString();
    if (!std::regex_search(conn, m, std::regex(R"((?:^|;)\s*Port\s*=\s*(\d+))", std::regex::icase))) return 0;
    return std::stoi(m[1]);
}

std::string peerScript(const std::string& name) {
    const char* dir = std::getenv("TOBRIX_PEERS_DIR");
    return (dir && *dir ? std::string(dir) : std::string(TOBRIX_SOURCE_DIR) + "/../shared/peers") + "/tsql/" + name;
}

class ServiceOutageOnEngine : public test::TobrixTest {
protected:
    void SetUp() override {
        test::TobrixTest::SetUp();
        TOBRIX_REQUIRE_TSQL();
        port = enginePort();
        ASSERT_GT(port, 0) << "TOBRIX_TSQL_CONN names no Port";
        {
            auto db = test::openTsql();
            test::dropTsqlSchema(*db);
        }
        DemoOptions o;
        o.dir = tmp.path() + "/erp";
        o.sqlServer = test::tsqlConnectionString();
        erp = app_BuildDemo(o);
        woosim::Options so;
        so.consumerKey = o.consumerKey;
        so.consumerSecret = o.consumerSecret;
        shop = std::make_unique<woosim::WooSim>(so);
        std::string why;
        ASSERT_TRUE(shop->loadSeedFile(std::string(TOBRIX_SOURCE_DIR) + "/tools/woo-sim/seed-demo.json", &why)) << why;
        ASSERT_TRUE(shop->start()) << shop->error();
        auto db = test::openTsql();
        db->execute("UPDATE vcServices SET StoreURL = " + quote(shop->baseUrl() + "/"));
        outPath = tmp.file("out.txt");
        errPath = tmp.file("err.txt");
    }
    void TearDown() override {
        // Whatever a test did to the engine, it runs again for the next one.
        if (stopped) std::system(("bash " + peerScript("start.sh") + " --port " + std::to_string(port) +
                                  " >/dev/null 2>&1")
                                     .c_str());
        shop.reset();
        test::TobrixTest::TearDown();
    }

    // The configuration's port becomes `p` (the store rows use it too).
    void useDatabasePort(int p) {
        std::string text = test::readFile(erp.config);
        const std::string key = "SqlServerPort=" + std::to_string(port);
        ASSERT_NE(text.find(key), std::string::npos) << text;
        text.replace(text.find(key), key.size(), "SqlServerPort=" + std::to_string(p));
        test::writeFile(erp.config, text);
    }

    std::unique_ptr<test::ChildProcess> start(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {test::builtProgram("tobrix"), "DEMO", erp.co, erp.branch, "--config",
                                         erp.config};
        argv.insert(argv.end(), extra.begin(), extra.end());
        test::ProcessOptions o;
        o.stdoutPath = outPath;
        o.stderrPath = errPath;
        return std::make_unique<test::ChildProcess>(argv, o);
    }
    int count(const std::string& text) const {
        const std::string all = test::readFile(outPath);
        int n = 0;
        for (size_t p = all.find(text); p != std::string::npos; p = all.find(text, p + 1)) ++n;
        return n;
    }
    std::string out() const { return test::readFile(outPath); }
    std::string err() const { return test::readFile(errPath); }

    int port = 0;
    bool stopped = false;
    DemoFiles erp;
    std::unique_ptr<woosim::WooSim> shop;
    std::string outPath, errPath;
};

// A power cut: the SQL Server is still booting when the service starts.
// Its port is closed, then open after 10 s: the service tries again with
// growing waits, connects and runs its tick.
TEST_F(ServiceOutageOnEngine, ACommonDatabaseDownAtStartIsWaitedForAndTheTickRuns) {
    const int relayPort = test::freeLoopbackPort();
    useDatabasePort(relayPort);
    auto p = start({"--once"});
    std::this_thread::sleep_for(10s);
    EXPECT_EQ(p->waitExit(0), -1) << "ended while the database was down\n" << out() << err();
    test::TcpRelay up(relayPort, port);
    const int status = p->waitExit(90);
    ASSERT_NE(status, -1) << out();
    EXPECT_EQ(status, 0) << out() << err();
    EXPECT_GE(count("The common database could not be reached (try "), 4) << out();
    EXPECT_NE(out().find("?  ["), std::string::npos);
    EXPECT_EQ(count("Connected to Common DB"), 1);
    EXPECT_NE(out().find("Successfully logged into company: "), std::string::npos) << out();
    EXPECT_NE(out().find("records processed."), std::string::npos) << out();
    EXPECT_EQ(err(), "");
}

// Away for a moment while the process starts: the first try meets the
// closed port, the database is back at once, and the second try, a second
// later, finds it. One warning, no exit status 2.
TEST_F(ServiceOutageOnEngine, ACommonDatabaseAwayForAMomentAtStartIsNotAConfigurationError) {
    const int relayPort = test::freeLoopbackPort();
    useDatabasePort(relayPort);
    auto p = start({"--once"});
    ASSERT_TRUE(test::waitForFileText(outPath, "The common database could not be reached (try 1): ", 30))
        << out() << err();
    test::TcpRelay up(relayPort, port);
    const int status = p->waitExit(60);
    ASSERT_NE(status, -1) << out();
    EXPECT_EQ(status, 0) << out() << err();
    EXPECT_EQ(count("The common database could not be reached (try "), 1) << out();
    EXPECT_NE(out().find("Trying again in 1 second."), std::string::npos) << out();
    EXPECT_NE(out().find("Successfully logged into company: "), std::string::npos) << out();
}

// The engine stops while the row talks to the shop: the row's writes find
// no database, the tick fails (exit 1, error line), and nothing is lost:
// no sales order half-written, the shop's orders still waiting.
TEST_F(ServiceOutageOnEngine, AnEngineStoppedInTheMiddleOfARowFailsTheTickAndLosesNothing) {
    if (!std::filesystem::exists(peerScript("stop.sh")))
        GTEST_SKIP() << "THE T-SQL ENGINE'S stop.sh IS NOT FOUND (" << peerScript("stop.sh")
                     << "): the engine stop is NOT tested";
    woosim::Fault slow;
    slow.kind = woosim::FaultKind::Latency;
    slow.path = "orders";
    slow.delayMs = 4000;
    slow.times = 1;
    shop->addFault(slow);
    auto p = start({"--once"});
    ASSERT_TRUE(test::waitForFileText(outPath, "Reading WooCommerce endpoints", 60)) << out() << err();
    stopped = true;
    ASSERT_EQ(std::system(("bash " + peerScript("stop.sh") + " --port " + std::to_string(port) + " >/dev/null 2>&1")
                              .c_str()),
              0);
    const int status = p->waitExit(120);
    ASSERT_NE(status, -1) << out();
    EXPECT_EQ(status, 1) << out() << err();
    const std::string log = out();
    const size_t at = log.find("could not do its work in this tick: ");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(log.rfind('\n', at) + 1, log.find('\n', at) - log.rfind('\n', at) - 1);
    EXPECT_EQ(line.rfind("!  [", 0), 0u) << line;
    EXPECT_TRUE(line.find("the store database could not be reached or was lost") != std::string::npos ||
                line.find("the common database could not be reached or was lost") != std::string::npos)
        << line;

    ASSERT_EQ(std::system(("bash " + peerScript("start.sh") + " --port " + std::to_string(port) + " >/dev/null 2>&1")
                              .c_str()),
              0);
    stopped = false;
    auto db = test::openTsql();
    EXPECT_EQ(test::flat(db->query("SELECT COUNT(*) FROM ORDHeader")), "0");
    for (const auto& order : shop->objects("orders")) {
        if (order.value("customer_id", 0) == 0) continue;  // a guest's order is set on hold and skipped by design
        EXPECT_NE(order.value("status", ""), "on-hold") << order.dump();  // not taken from the shop
    }
}

// check-config with service rows whose store database cannot be reached:
// each is reported, and the check still passes (the service waits for it).
TEST_F(ServiceOutageOnEngine, CheckConfigReportsRowsWhoseStoreCannotBeReached) {
    {
        auto db = test::openTsql();
        db->execute("UPDATE vcServices SET LocDBDBase = 'nosuchdb' WHERE AppID = 2");
    }
    test::ProcessOptions o;
    o.stdoutPath = outPath;
    o.stderrPath = errPath;
    test::ChildProcess p({test::builtProgram("tobrix"), "check-config", "--config", erp.config, "--stores", "DEMO",
                          erp.co, erp.branch},
                         o);
    EXPECT_EQ(p.waitExit(120), 0) << out() << err();
    EXPECT_NE(out().find("Service rows for DEMO " + erp.co + "/" + erp.branch + ": 2"), std::string::npos) << out();
    EXPECT_EQ(count("    store database: connected."), 1) << out();
    EXPECT_EQ(count("    warning: the store database cannot be reached: "), 1) << out();
    EXPECT_EQ(out().find("Tobrix_Test_1"), std::string::npos);  // the engine's password
}

}  // namespace
}  // namespace tobrix
