// `tobrix status` and `tobrix requeue` on a seeded queue; the journal's
// priority prefixes; the systemd unit template.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "ProcessHelpers.h"
#include "ServiceFixture.h"
#include "WooSim.h"
#include "app/CommandLine.h"
#include "app/HeadlessService.h"
#include "app/QueueLock.h"
#include "app/ServiceStatusFile.h"

namespace tobrix {
namespace {

using test::ServiceFixture;
using test::RowSetup;
using test::runSqliteScript;
using test::marksOf;

std::string stamp(std::time_t t, const char* format) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

class QueueAdminTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        woosim::Options o;
        o.consumerKey = "ck_admin";
        o.consumerSecret = "cs_admin_secret";
        sim = std::make_unique<woosim::WooSim>(o);
        ASSERT_TRUE(sim->start()) << sim->error();
        for (int i = 0; i < 3; ++i) sim->add("orders", {{"status", "processing"}});
        sim->add("orders", {{"status", "on-hold"}});
        RowSetup row;
        row.url = sim->baseUrl() + "/";
        row.key = "ck_admin";
        row.secret = "cs_admin_secret";
        addRow(row);
        // A shop that is down is not waited for long.
        test::writeFile(config, test::readFile(config) + "[Tobrix]\nHttpRetryWaitMs=10\n");
        const std::time_t now = std::time(nullptr);
        const std::string today = stamp(now, "%Y/%m/%d"), hourAgo = stamp(now - 3600, "%H:%M:%S");
        const std::string hourAgoDate = stamp(now - 3600, "%Y/%m/%d");
        const std::string old = stamp(now - 3 * 86400, "%Y/%m/%d");
        // RecID: 1, 2 waiting (the first created an hour ago); 3 failed three days ago, 4 failed today,
        // 5 rejected, 6 not catered, 7 done an hour ago, 8 done three days ago; 9 of another branch.
        runSqliteScript(
            store,
            "DELETE FROM OnlineSvrTrig; DELETE FROM sqlite_sequence WHERE name = 'OnlineSvrTrig';"
            "INSERT INTO OnlineSvrTrig (Status, CO, Branch, TxTp, StockCode, CreateDate, CreateTime, ProcessDate, "
            "ProcessTime, ReturnMsg) VALUES "
            "('0', '01', '001', 'STKSP', 'A1', '" + hourAgoDate + "', '" + hourAgo + "', '', '', ''),"
            "('0', '01', '001', 'STKBAL', 'A2', '" + today + "', '" + stamp(now, "%H:%M:%S") + "', '', '', ''),"
            "('2', '01', '001', 'STKSP1', 'A3', '" + old + "', '08:00:00', '" + old + "', '08:00:01', 'Price not published: Failed after 4 tries: <html>'),"
            "('2', '01', '001', 'STKMST', 'A4', '" + today + "', '00:00:01', '" + today + "', '00:00:02', 'Code: x, Message: it''s gone'),"
            "('1', '01', '001', '', '', '" + today + "', '00:00:01', '" + today + "', '00:00:02', 'ERROR - The Transaction Type field is empty.'),"
            "('5', '01', '001', 'XYZ', 'A6', '" + today + "', '00:00:01', '" + today + "', '00:00:02', 'ERROR - Transaction Type NOT catered for in Service'),"
            "('9', '01', '001', 'STKSP', 'A7', '" + hourAgoDate + "', '" + hourAgo + "', '" + hourAgoDate + "', '" + hourAgo + "', 'ok'),"
            "('9', '01', '001', 'STKSP', 'A8', '" + old + "', '08:00:00', '" + old + "', '08:00:00', 'ok'),"
            "('2', '01', '002', 'STKSP', 'B1', '" + today + "', '00:00:01', '" + today + "', '00:00:02', 'other branch');");
    }
    void TearDown() override {
        sim.reset();
        ServiceFixture::TearDown();
    }
    int run(std::vector<std::string> args, std::string& out, std::string& err) {
        args.insert(args.begin(), "tobrix");
        args.push_back("--config");
        args.push_back(config);
        std::ostringstream o, e;
        const int rc = cli_Main(args, o, e);
        out = o.str();
        err = e.str();
        return rc;
    }
    std::string statuses() const {
        auto db = makeSqliteDatabase(store);
        db->open();
        std::string all;
        for (const auto& row : db->query("SELECT Status FROM OnlineSvrTrig ORDER BY RecID").rows) all += *row[0];
        return all;
    }
    bool hasTable(const std::string& name) const {
        auto db = makeSqliteDatabase(store);
        db->open();
        return test::scalar(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = " + quote(name)) == "1";
    }
    std::unique_ptr<woosim::WooSim> sim;
};

TEST_F(QueueAdminTest, StatusCountsTheQueueAndTheOrders) {
    // The sales documents the import wrote today (where this store has the table).
    const bool documents = hasTable("ORDHeader");
    if (documents) {
        const std::string today = stamp(std::time(nullptr), "%Y/%m/%d");
        runSqliteScript(store, "INSERT INTO ORDHeader (CO, SourceBranch, DTODate, DTOUser, Reference) VALUES "
                               "('01', '001', '" + today + "', 'SYSTEM', '41'), ('01', '001', '2001/01/01', 'SYSTEM', '40'), "
                               "('01', '002', '" + today + "', 'SYSTEM', '42');");
    }
    const std::string before = statuses();
    std::string out, err;
    ASSERT_EQ(run({"status", "WEB", "01", "001", "--json"}, out, err), documents ? 0 : 1) << err;
    const auto j = nlohmann::json::parse(out)["services"][0];
    if (documents) EXPECT_EQ(j["ordersImportedToday"], 1);
    else EXPECT_TRUE(j["ordersImportedToday"].is_null());
    EXPECT_EQ(j["triggers"], nlohmann::json::parse(
                                 R"({"waiting":2,"failed":2,"rejected":1,"notCatered":1,"doneLast24h":1})"));
    EXPECT_GE(j["oldestWaitingSeconds"].get<long long>(), 3600);
    EXPECT_LT(j["oldestWaitingSeconds"].get<long long>(), 3700);
    ASSERT_EQ(j["lastFailures"].size(), 3u);
    EXPECT_EQ(j["lastFailures"][0]["recId"], 5);
    EXPECT_EQ(j["lastFailures"][1]["message"], "Code: x, Message: it's gone");
    EXPECT_EQ(j["lastFailures"][2]["txtp"], "STKSP1");
    EXPECT_EQ(j["ordersWaitingInShop"], 3);
    EXPECT_EQ(statuses(), before);  // read-only

    // The same for a person, without asking the shop.
    ASSERT_EQ(run({"status", "WEB", "01", "001", "--no-shop"}, out, err), documents ? 0 : 1) << err;
    EXPECT_NE(out.find("Triggers: 2 waiting, 2 failed, 1 rejected, 1 not catered for, 1 done in the last 24 hours"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Oldest waiting trigger: 1 h 0 min old"), std::string::npos) << out;
    EXPECT_NE(out.find("#4 [STKMST] A4 status 2 at "), std::string::npos) << out;
    EXPECT_NE(out.find("Orders waiting in the shop (\"processing\"): not asked"), std::string::npos) << out;

    // A shop that cannot be reached is named, and the status says so.
    sim->stop();
    ASSERT_EQ(run({"status", "WEB", "01", "001", "--json"}, out, err), 1);
    EXPECT_TRUE(nlohmann::json::parse(out)["services"][0]["ordersWaitingInShop"].is_null());
    // No service row: the usage status.
    EXPECT_EQ(run({"status", "WEB", "01", "009"}, out, err), 2);
    EXPECT_NE(err.find("NO Company/Branch Settings found : 01/009"), std::string::npos) << err;
}

// A process id that is certainly not running: a child that has ended.
long long endedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int st = 0;
    waitpid(child, &st, 0);
    return child;
}

// Whether the service and the worker on each queue are alive: the queue
// lock's holder now (live) or the one that held it last (dead), and the
// process that wrote the status file.
TEST_F(QueueAdminTest, StatusTellsALiveHolderFromADeadOne) {
    const std::string host = app_HostName();
    auto db = makeSqliteDatabase(store);
    db->open();
    std::string out, err;
    {
        // Live: a service working on the queue now (this process).
        TQueueLock lock;
        ASSERT_EQ(lock.Acquire(*db, store, "WEB", "01", "001"), TQueueLock::Result::Taken) << lock.Error();
        ASSERT_EQ(run({"status", "WEB", "01", "001", "--no-shop", "--json"}, out, err), 0) << err;
        const auto l = nlohmann::json::parse(out)["services"][0]["queueLock"];
        EXPECT_EQ(l, nlohmann::json({{"held", true}, {"host", host}, {"pid", getpid()}, {"alive", true}})) << l.dump();
        ASSERT_EQ(run({"status", "WEB", "01", "001", "--no-shop"}, out, err), 0) << err;
        EXPECT_NE(out.find("  Queue lock: held by host " + host + ", process " + std::to_string(getpid()) +
                           " (running)\n"),
                  std::string::npos)
            << out;
    }
    // Dead: the lock is free and names a process that has ended.
    const long long dead = endedProcess();
    test::writeFile(app_QueueLockFile(store, "WEB", "01", "001"),
                    "host " + host + ", process " + std::to_string(dead) + "\n");
    ASSERT_EQ(run({"status", "WEB", "01", "001", "--no-shop", "--json"}, out, err), 0) << err;
    auto j = nlohmann::json::parse(out);
    EXPECT_EQ(j["services"][0]["queueLock"],
              nlohmann::json({{"held", false}, {"host", host}, {"pid", dead}, {"alive", false}}));
    ASSERT_EQ(run({"status", "WEB", "01", "001", "--no-shop"}, out, err), 0) << err;
    EXPECT_NE(out.find("  Queue lock: free; last held by host " + host + ", process " + std::to_string(dead) +
                       " (no longer running)\n"),
              std::string::npos)
        << out;
    // On another host nothing is claimed about the process.
    test::writeFile(app_QueueLockFile(store, "WEB", "01", "001"), "host elsewhere.example, process 4242\n");
    ASSERT_EQ(run({"status", "WEB", "01", "001", "--no-shop", "--json"}, out, err), 0) << err;
    EXPECT_TRUE(nlohmann::json::parse(out)["services"][0]["queueLock"]["alive"].is_null()) << out;

    // The service's own process, as its status file names it: running and
    // alive, or "running" with its process gone (status fails).
    ServiceStatus recorded;
    recorded.application = "WEB";
    recorded.company = "01";
    recorded.branch = "001";
    recorded.host = host;
    recorded.state = "running";
    RowStatus row;
    row.appId = 1;
    row.storeDatabase = store;
    row.lastTickStartedAt = "2025-07-01T10:00:00+00:00";
    row.lastTickAt = "2025-07-01T10:00:07+00:00";
    row.result = "ok";
    recorded.rows.push_back(row);
    const std::string path = app_StatusFilePath(tmp.path(), "WEB", "01", "001");
    struct Case {
        long long pid;
        bool alive;
        int status;
        std::string says;
    };
    for (const Case& c : {Case{getpid(), true, 0, ", running)"},
                          Case{dead, false, 1, ", NOT RUNNING: it ended without saying so)"}}) {
        SCOPED_TRACE(c.pid);
        recorded.pid = c.pid;
        std::string why;
        ASSERT_TRUE(app_WriteStatusFile(path, recorded, why)) << why;
        ASSERT_EQ(run({"status", "WEB", "01", "001", "--no-shop", "--json", "--home", tmp.path()}, out, err), c.status)
            << err;
        j = nlohmann::json::parse(out);
        EXPECT_EQ(j["process"]["alive"], c.alive);
        const auto tick = j["services"][0]["lastTick"];
        EXPECT_EQ(tick["started"], "2025-07-01T10:00:00+00:00");
        EXPECT_EQ(tick["ended"], "2025-07-01T10:00:07+00:00");
        EXPECT_EQ(tick["result"], "ok");
        EXPECT_EQ(run({"status", "WEB", "01", "001", "--no-shop", "--home", tmp.path()}, out, err), c.status);
        EXPECT_NE(out.find("Service: running (process " + std::to_string(c.pid) + " on " + host + c.says),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("  Last tick: started 2025-07-01T10:00:00+00:00, ended 2025-07-01T10:00:07+00:00, ok\n"),
                  std::string::npos)
            << out;
    }
}

// The monitoring example of docs/operations.md, run as a monitoring system
// would: tobrix on PATH, the configuration from TOBRIX_CONFIG.
TEST_F(QueueAdminTest, TheMonitoringExampleMapsTheStatusToCheckLevels) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "PYTHON3 NOT INSTALLED: not checked";
    const std::string program = test::builtProgram("tobrix");
    const std::string bin = program.substr(0, program.rfind('/'));
    ServiceStatus recorded;
    recorded.application = "WEB";
    recorded.company = "01";
    recorded.branch = "001";
    recorded.host = app_HostName();
    recorded.state = "running";
    recorded.pid = getpid();
    RowStatus row;
    row.appId = 1;
    row.storeDatabase = store;
    row.result = "ok";
    recorded.rows.push_back(row);
    auto write = [&] {
        std::string why;
        ASSERT_TRUE(app_WriteStatusFile(app_StatusFilePath(tmp.path(), "WEB", "01", "001"), recorded, why)) << why;
    };
    auto check = [&](const std::string& branch, std::string& said) {
        const std::string outFile = tmp.file("check.out");
        const int rc = std::system(("PATH=" + bin + ":$PATH TOBRIX_CONFIG=" + config + " sh " + TOBRIX_SOURCE_DIR +
                                    "/docs/examples/check_tobrix.sh " + tmp.path() + " WEB 01 " + branch + " >" +
                                    outFile + " 2>&1")
                                       .c_str());
        said = test::readFile(outFile);
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    std::string said;
    write();
    // The seeded queue: the oldest trigger has waited an hour, two failed.
    EXPECT_EQ(check("001", said), 1) << said;
    EXPECT_EQ(said.rfind("WARNING - AppID 1: oldest waiting trigger 60 min old; AppID 1: 2 failed trigger(s)", 0), 0u)
        << said;
    // All done: OK.
    runSqliteScript(store, "UPDATE OnlineSvrTrig SET Status = '9';");
    EXPECT_EQ(check("001", said), 0) << said;
    EXPECT_EQ(said, "OK - service running, last tick ok | waiting_triggers=0\n");
    // The last tick failed, or the process ended without stopping: CRITICAL.
    recorded.rows[0].result = "failed";
    recorded.rows[0].error = "the shop could not be reached";
    write();
    EXPECT_EQ(check("001", said), 2) << said;
    EXPECT_NE(said.find("last tick failed: the shop could not be reached"), std::string::npos) << said;
    recorded.rows[0].result = "ok";
    recorded.pid = endedProcess();
    write();
    EXPECT_EQ(check("001", said), 2) << said;
    EXPECT_NE(said.find("CRITICAL - process " + std::to_string(recorded.pid) + " ended without stopping"),
              std::string::npos)
        << said;
    // No such service: UNKNOWN.
    EXPECT_EQ(check("009", said), 3) << said;
    EXPECT_EQ(said.rfind("UNKNOWN - ", 0), 0u) << said;
}

TEST_F(QueueAdminTest, RequeueSetsTheChosenTriggersBackToWaiting) {
    struct Case {
        std::vector<std::string> filters;
        std::string expected;  // statuses of RecID 1..9 afterwards
        std::string printed;
    };
    const std::string today = stamp(std::time(nullptr), "%Y-%m-%d");
    const std::vector<Case> cases{
        {{"--status", "2"}, "000015992", "Requeued 2 trigger(s)"},
        // A type alone takes only the failed triggers (STKSP1), not the done ones...
        {{"--txtp", "STKSP"}, "000215992", "Requeued 1 trigger(s)"},
        // ... which are sent again only when asked for.
        {{"--txtp", "STKSP", "--status", "9"}, "002215002", "Requeued 2 trigger(s)"},
        {{"--recid", "6"}, "002210992", "Requeued 1 trigger(s)"},
        {{"--recid", "7"}, "002215992", "Requeued 0 trigger(s)"},  // done: needs --status 9
        {{"--recid", "7", "--status", "9"}, "002215092", "Requeued 1 trigger(s)"},
        {{"--since", today, "--status", "2"}, "002015992", "Requeued 1 trigger(s)"},
        {{"--since", today}, "002000992", "Requeued 3 trigger(s)"},  // failed today: 4, 5 and 6; not the done 7
        {{"--status", "9", "--txtp", "STKMS"}, "002215992", "Requeued 0 trigger(s)"},
    };
    const std::string seeded = statuses();
    ASSERT_EQ(seeded, "002215992");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed + " " + c.filters[0]);
        runSqliteScript(store, "UPDATE OnlineSvrTrig SET Status = substr('002215992', RecID, 1);");
        std::vector<std::string> args{"requeue", "WEB", "01", "001", "--dry-run"};
        args.insert(args.end(), c.filters.begin(), c.filters.end());
        std::string out, err;
        ASSERT_EQ(run(args, out, err), 0) << err;
        EXPECT_EQ(statuses(), seeded);  // a dry run lists only
        EXPECT_NE(out.find("Would requeue " + c.printed.substr(std::string("Requeued ").size())), std::string::npos)
            << out;
        args.erase(args.begin() + 4);
        ASSERT_EQ(run(args, out, err), 0) << err;
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        EXPECT_EQ(statuses(), c.expected);
    }
    // The dry run names each trigger with its message.
    std::string out, err;
    runSqliteScript(store, "UPDATE OnlineSvrTrig SET Status = substr('002215992', RecID, 1);");
    ASSERT_EQ(run({"requeue", "WEB", "01", "001", "--status", "2", "--dry-run"}, out, err), 0);
    EXPECT_NE(out.find("#4 [STKMST] A4 status 2 at "), std::string::npos) << out;
    EXPECT_NE(out.find(": Code: x, Message: it's gone"), std::string::npos) << out;
    // A done trigger named by number says what it takes.
    ASSERT_EQ(run({"requeue", "WEB", "01", "001", "--recid", "7"}, out, err), 0);
    EXPECT_NE(err.find("requeue: trigger #7 is done (status 9); add --status 9 to send it again"), std::string::npos)
        << err;
    EXPECT_EQ(statuses(), "002215992");
}

// Filters that name nothing usable are refused with a plain sentence, and
// nothing is changed.
TEST_F(QueueAdminTest, RequeueRefusesBadFiltersInPlainWords) {
    struct Case {
        std::vector<std::string> filters;
        std::string said;
    };
    const std::vector<Case> cases{
        {{}, "requeue: name the triggers with at least one of --status, --txtp, --since and --recid"},
        {{"--since", "yesterday"}, "requeue: --since yesterday is not a date (yyyy/mm/dd or yyyy-mm-dd)"},
        {{"--status", "0"}, "requeue: triggers in status 0 are waiting already"},
        {{"--status", "7"},
         "requeue: --status 7 is not a status to requeue from: give 1 (rejected), 2 (failed), 5 (not catered for) or "
         "9 (done)"},
        {{"--status", "2' OR '1'='1"}, "requeue: --status 2' OR '1'='1 is not a status to requeue from"},
        {{"--recid", "0"}, "requeue: --recid 0 is not a trigger number (a whole number from 1)"},
        {{"--recid", "-3"}, "requeue: --recid -3 is not a trigger number (a whole number from 1)"},
        {{"--recid", "4x"}, "requeue: --recid 4x is not a trigger number (a whole number from 1)"},
        {{"--recid", "99999999999999999999"}, "requeue: --recid 99999999999999999999 is not a trigger number"},
        {{"--txtp", "  "}, "requeue: --txtp names no transaction type"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"requeue", "WEB", "01", "001"};
        args.insert(args.end(), c.filters.begin(), c.filters.end());
        SCOPED_TRACE(c.said);
        std::string out, err;
        EXPECT_EQ(run(args, out, err), 2);
        EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
        EXPECT_EQ(err.find("179769"), std::string::npos) << err;  // no number-range dump
        EXPECT_EQ(out, "");
        EXPECT_EQ(statuses(), "002215992");
    }
}

// Two service rows of the application on one store database work on one
// queue: the dry run counts each trigger once, as the real run changes it.
TEST_F(QueueAdminTest, RequeueCountsAQueueSharedByTwoRowsOnce) {
    RowSetup second;
    second.appId = 2;
    second.url = sim->baseUrl() + "/";
    addRow(second);
    std::string out, err;
    ASSERT_EQ(run({"requeue", "WEB", "01", "001", "--status", "2", "--dry-run"}, out, err), 0) << err;
    EXPECT_NE(out.find("Would requeue 2 trigger(s) of application WEB in store database \"" + store +
                       "\" (the queue of service rows AppID 1, 2)."),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("in all"), std::string::npos) << out;
    size_t listed = 0;
    for (size_t p = out.find("  #"); p != std::string::npos; p = out.find("  #", p + 1)) ++listed;
    EXPECT_EQ(listed, 2u) << out;
    EXPECT_EQ(statuses(), "002215992");
    ASSERT_EQ(run({"requeue", "WEB", "01", "001", "--status", "2"}, out, err), 0) << err;
    EXPECT_NE(out.find("Requeued 2 trigger(s) of application WEB"), std::string::npos) << out;
    EXPECT_EQ(statuses(), "000015992");

    // A second store database is a queue of its own, and the total adds them.
    const std::string other = tmp.file("other.db");
    std::filesystem::copy_file(store, other);
    runSqliteScript(other, "UPDATE OnlineSvrTrig SET Status = '2' WHERE RecID = 5;");
    RowSetup third;
    third.appId = 3;
    third.database = other;
    addRow(third);
    ASSERT_EQ(run({"requeue", "WEB", "01", "001", "--status", "2", "--dry-run"}, out, err), 0) << err;
    EXPECT_NE(out.find("Would requeue 0 trigger(s) of application WEB in store database \"" + store), std::string::npos)
        << out;
    EXPECT_NE(out.find("Would requeue 1 trigger(s) of application WEB in store database \"" + other + "\"."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Would requeue 1 trigger(s) in all."), std::string::npos) << out;
}

// ---- The journal ------------------------------------------------------------------------------

TEST(JournalTest, LinesCarryTheirPriorityOnlyWhenWritingToTheJournal) {
    std::tm when{};
    const std::string warning = syss_FormatMemoLine("Shop busy", lmtWarning, ldNone, when);
    const std::string error = syss_FormatMemoLine("Failed\r\nDetails here", lmtError, ldIn, when);
    const std::string info = syss_FormatMemoLine("Tick", lmtInformation, ldOut, when);
    std::ostringstream journal, plain;
    StreamLogSink toJournal(journal, nullptr, true), toTerminal(plain);
    for (const auto* l : {&warning, &error, &info}) {
        toJournal.line(*l);
        toTerminal.line(*l);
    }
    const std::string indent(error.find("]  ") + 3, ' ');
    EXPECT_EQ(journal.str(), "<4>" + warning + "\n<3>" + error.substr(0, error.find('\r')) + "\n<3>" + indent +
                                 "Details here\n<6>" + info + "\n");
    EXPECT_EQ(plain.str(), warning + "\n" + error.substr(0, error.find('\r')) + "\n" + indent + "Details here\n" +
                               info + "\n");

    std::ostringstream dialogOut;
    StreamErrorDialog dialog(dialogOut, true);
    dialog.show({"000-002", "\r\nNo server", "Tobrix", "FormShow", "Version : 1.0.0", ""});
    std::istringstream lines(dialogOut.str());
    int n = 0;
    for (std::string l; std::getline(lines, l); ++n) EXPECT_EQ(l.rfind("<3>", 0), 0u) << l;
    EXPECT_GE(n, 5);
}

TEST(JournalTest, TheJournalIsRecognisedByItsDeviceAndInode) {
    test::TempDir dir;
    const std::string path = dir.file("stream");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    const char* saved = std::getenv("JOURNAL_STREAM");
    const std::string savedText = saved ? saved : "";
    struct Case {
        std::string value;
        bool journal;
    };
    const std::string mine = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    for (const Case& c : {Case{mine, true}, Case{std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1), false},
                          Case{mine + "x", false}, Case{"", false}}) {
        SCOPED_TRACE(c.value);
        setenv("JOURNAL_STREAM", c.value.c_str(), 1);
        EXPECT_EQ(app_IsJournalStream(fd), c.journal);
    }
    if (saved) setenv("JOURNAL_STREAM", savedText.c_str(), 1);
    else unsetenv("JOURNAL_STREAM");
    close(fd);
}

}  // namespace
}  // namespace tobrix
