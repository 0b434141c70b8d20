// `tobrix reconcile` from the command line: the demo's store database and
// an empty simulated shop behind a service row; exit statuses, --json,
// --fix written once, progress on standard error, and the result shown by
// `tobrix status`.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "../app/ServiceFixture.h"
#include "WooSim.h"
#include "app/CommandLine.h"
#include "root/ServiceUnits.h"

namespace tobrix {
namespace {

// Runs the command-line entry point in-process against a simulator started fresh for each test,
// reached through one service row whose URL, key and secret match the simulator's options.
class ReconcileCommand : public test::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        app_InstallServiceUnits();
        woosim::Options o;
        o.consumerKey = "ck_rec";
        o.consumerSecret = "cs_rec_secret";
        sim = std::make_unique<woosim::WooSim>(o);
        // Every later step needs the simulator's base URL, so a simulator that fails to start ends
        // the test here.
        ASSERT_TRUE(sim->start()) << sim->error();
        test::RowSetup row;
        row.url = sim->baseUrl() + "/";
        row.key = "ck_rec";
        row.secret = "cs_rec_secret";
        addRow(row);
        // The appended [Tobrix] section shortens the wait between HTTP retries to 10, which keeps
        // the run with the shop down from stalling.
        test::writeFile(config, test::readFile(config) + "[Tobrix]\nHttpRetryWaitMs=10\n");
    }
    void TearDown() override {
        // The simulator is stopped before the base fixture tears down the rest.
        sim.reset();
        ServiceFixture::TearDown();
    }
    // Prepends the program name and appends --config and --home with the fixture's config file and
    // temp dir, so every command reads the same settings and writes its status into the same home.
    // The return value is cli_Main's exit status; standard output and standard error are captured
    // separately.
    int run(std::vector<std::string> args, std::string& out, std::string& err) {
        args.insert(args.begin(), "tobrix");
        for (const char* a : {"--config", "--home"}) {
            args.push_back(a);
            args.push_back(std::string(a) == "--config" ? config : tmp.path());
        }
        std::ostringstream o, e;
        const int rc = cli_Main(args, o, e);
        out = o.str();
        err = e.str();
        return rc;
    }
    // Counts waiting (Status '0') STKMSA rows in the store's OnlineSvrTrig table. It opens a new
    // connection on each call, so it sees whatever the command wrote.
    long long waiting() const {
        auto db = makeSqliteDatabase(store);
        db->open();
        return std::stoll(test::scalar(*db, "SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '0' AND TxTp = 'STKMSA'"));
    }
    std::unique_ptr<woosim::WooSim> sim;
};

TEST_F(ReconcileCommand, AnEmptyShopMissesEveryPublishedItemAndFixQueuesThemOnce) {
    std::string out, err;
    // Exit status 1 means drift was found. With --json the output is an array with one entry per
    // service row, and there is exactly one row here.
    ASSERT_EQ(run({"reconcile", "WEB", "01", "001", "--only", "products", "--json"}, out, err), 1) << out << err;
    const auto j = nlohmann::json::parse(out);
    ASSERT_EQ(j.size(), 1u);
    const long long missing = j[0]["kinds"]["products"].get<long long>();
    ASSERT_GT(missing, 0);
    EXPECT_EQ(j[0]["result"], "drift");
    EXPECT_EQ(j[0]["differences"][0]["what"], "missing in the shop");
    // An empty shop has no pages to count.
    EXPECT_NE(err.find("reconcile: products: page 1\n"), std::string::npos) << err;
    // A run without --fix writes no trigger rows.
    EXPECT_EQ(waiting(), 0);

    // With --fix the exit status is still 1, because the report describes the drift that was found
    // before the repairs were queued.
    ASSERT_EQ(run({"reconcile", "WEB", "01", "001", "--only", "products", "--fix"}, out, err), 1) << out << err;
    const long long queued = waiting();
    EXPECT_GT(queued, 0);
    // The printed count must equal the number of rows actually written.
    EXPECT_NE(out.find("Repairs queued: " + std::to_string(queued)), std::string::npos) << out;
    EXPECT_NE(out.find("Result: drift"), std::string::npos) << out;
    // A second --fix before the service ran writes nothing new.
    ASSERT_EQ(run({"reconcile", "WEB", "01", "001", "--only", "products", "--fix"}, out, err), 1) << out << err;
    EXPECT_EQ(waiting(), queued);
    EXPECT_NE(out.find("Repairs queued: 0"), std::string::npos) << out;

    // tobrix status shows the last run.
    ASSERT_EQ(run({"status", "WEB", "01", "001", "--no-shop"}, out, err), 0) << out << err;
    // Status shows the last run, which is the second --fix: it has the same missing count but
    // reports 0 repairs queued.
    EXPECT_NE(out.find(", drift: products " + std::to_string(missing) + " (0 repairs queued)"), std::string::npos)
        << out;
}

// Exit status 2 covers three separate causes here: an unknown application, a kind the command does
// not compare, and a shop that cannot be reached.
TEST_F(ReconcileCommand, ExitStatusTwoWhenItCannotCompare) {
    std::string out, err;
    EXPECT_EQ(run({"reconcile", "NOSUCH", "01", "001"}, out, err), 2) << out << err;
    EXPECT_NE(err.find("NO Company/Branch Settings found"), std::string::npos) << err;
    EXPECT_EQ(run({"reconcile", "WEB", "01", "001", "--only", "customers"}, out, err), 2) << out << err;
    // With the simulator gone, the first page of the products listing cannot be fetched.
    sim.reset();  // the shop is down
    EXPECT_EQ(run({"reconcile", "WEB", "01", "001", "--only", "prices"}, out, err), 2) << out << err;
    EXPECT_NE(out.find("Could not compare: the shop's products (page 1) cannot be read"), std::string::npos) << out;
    ASSERT_EQ(run({"status", "WEB", "01", "001", "--no-shop", "--json"}, out, err), 0) << out << err;
    const auto j = nlohmann::json::parse(out);
    // A run that could not compare is still recorded, so status reports it as "not compared".
    EXPECT_EQ(j["services"][0]["lastReconcile"]["result"], "not compared") << out;
}

}  // namespace
}  // namespace tobrix
