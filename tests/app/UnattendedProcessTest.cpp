// The `tobrix` program run unattended, as systemd runs it: a tick whose row
// could not reach its shop or write fails with error priority and shows in
// `tobrix status`; configuration mistakes are named with their line at
// start-up; SIGHUP reads the configuration again between ticks (and waits
// for a tick in progress) and reopens the SQL trace file.
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <thread>

#include "ServiceProcessFixture.h"
#include "app/ServiceStatusFile.h"

namespace tobrix::test {
namespace {

using Json = nlohmann::json;

class Unattended : public ServiceProcess {
protected:
    std::string statusPath() const { return app_StatusFilePath(erp.dir, "DEMO", erp.co, erp.branch); }
    // Waits until the service has recorded tick `n`; false after `seconds`.
    bool waitForTick(long long n, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (std::chrono::steady_clock::now() < deadline) {
            ServiceStatus s;
            std::string why;
            if (app_ReadStatusFile(statusPath(), s, why) && s.tickNumber >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    ServiceStatus recorded() {
        ServiceStatus s;
        std::string why;
        EXPECT_TRUE(app_ReadStatusFile(statusPath(), s, why)) << why;
        return s;
    }
    // The line of the output that holds `text`; "" when none.
    static std::string lineWith(const std::string& text, const std::string& all) {
        const size_t p = all.find(text);
        if (p == std::string::npos) return "";
        const size_t b = all.rfind('\n', p);
        return all.substr(b == std::string::npos ? 0 : b + 1, all.find('\n', p) - (b == std::string::npos ? 0 : b + 1));
    }
};

// A shop that cannot be reached for the whole tick, or an address no call
// can use: --once exits 1, the journal gets an error-priority line, and
// `tobrix status` shows the failed tick with its reason.
TEST_F(Unattended, AShopThatCannotBeReachedFailsTheTickVisibly) {
    addSettings("HttpRetries=1\nHttpRetryWaitMs=50\n");
    const int closed = freeLoopbackPort();
    struct Case {
        std::string url, says;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closed) + "/",
         "could not do its work in this tick: the shop could not be reached or would not serve the service"},
        {"ftp://127.0.0.1/", "is not an http:// or https:// address: the row is skipped in this tick"},
        {"", "is empty: the row is skipped in this tick"},
        {"not a url at all", "is not an http:// or https:// address: the row is skipped in this tick"},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        pointRowsAt(c.url);
        auto p = start({"--once"}, journalOptions());
        const int status = p->waitExit(60);
        ASSERT_NE(status, -1) << out();
        EXPECT_EQ(status, 1) << out() << err();
        const std::string line = lineWith(c.says, out());
        EXPECT_EQ(line.rfind("<3>!  [", 0), 0u) << "not an error-priority line: " << line << "\n" << out();
        // Nothing is lost: the queue waits for a shop that answers.
        EXPECT_EQ(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status <> '0'"), "0");
        if (!first) continue;
        first = false;
        std::string shown;
        EXPECT_EQ(runTobrix({"status", "--config", erp.config, "--home", erp.dir, "--no-shop", "--json", "DEMO",
                             erp.co, erp.branch},
                            shown),
                  1)
            << shown;
        const Json j = Json::parse(shown.substr(0, shown.rfind('}') + 1));
        EXPECT_EQ(j["process"]["state"], "closed");
        EXPECT_EQ(j["process"]["lastTick"]["result"], "failed");
        const Json& row = j["services"][0];
        EXPECT_EQ(row["appId"], 1);
        EXPECT_EQ(row["lastTick"]["result"], "failed");
        EXPECT_NE(row["lastTick"]["error"].get<std::string>().find(c.says), std::string::npos) << row.dump();
        EXPECT_EQ(row["lastTick"]["failedTicksInARow"], 1);
        // The text form says it too.
        EXPECT_EQ(runTobrix({"status", "--config", erp.config, "--home", erp.dir, "--no-shop", "DEMO", erp.co,
                             erp.branch},
                            shown),
                  1);
        EXPECT_NE(shown.find("  Last tick: "), std::string::npos) << shown;
        EXPECT_NE(shown.find(", failed: [Process_Company] Service row AppID 1"), std::string::npos) << shown;
    }
    // The shop back: the tick succeeds and status no longer reports a failure.
    pointRowsAt(shop->baseUrl() + "/");
    auto p = start({"--once"});
    EXPECT_EQ(p->waitExit(60), 0) << out() << err();
    std::string shown;
    EXPECT_EQ(runTobrix({"status", "--config", erp.config, "--home", erp.dir, "--no-shop", "--json", "DEMO", erp.co,
                         erp.branch},
                        shown),
              0)
        << shown;
}

// Each mistake of the list, in the file the service starts with:
// an error ends start-up with status 2 and names the line on standard
// error; a warning names the line in the log and the service runs.
TEST_F(Unattended, ConfigurationMistakesAreNamedWithTheirLineAtStartUp) {
    // The demo's file: line 1 a remark, [Common] 2-4, a blank line, [Tobrix] 6, Home 7.
    const std::string base = readFile(erp.config);
    ASSERT_EQ(base.find("[Tobrix]\nHome="), base.find("[Tobrix]"));
    struct Case {
        std::string name, from, to;  // replace `from` (empty: append `to`)
        int status;
        std::string says;
    } cases[] = {
        {"misspelt retries", "", "HttpRetrys=0\n", 0,
         "line 8: [Tobrix] HttpRetrys is not a setting of this service; did you mean HttpRetries?"},
        {"misspelt time-out", "", "SqlQueryTimout=30\n", 0, "line 8: [Tobrix] SqlQueryTimout is not a setting"},
        {"misspelt section", "", "[Tobrx]\nHttpRetries=0\n", 0,
         "line 8: section [Tobrx] is not read by this service; did you mean [Tobrix]?"},
        {"junk", "", "retries are three\n", 0, "line 8: this line is neither a [section]"},
        {"a remark after the home folder", "\nHome=" + erp.dir + "\n", "\nHome=" + erp.dir + " ; writable\n", 0,
         "line 7: the value of [Tobrix] Home (\"" + erp.dir + " ; writable\") holds a remark sign"},
        {"a key twice", "", "HttpTimeout=30\nHttpTimeout=40\n", 2,
         "line 9: [Tobrix] HttpTimeout is given a second time (first on line 8)"},
        {"a switch in German", "", "BatchPublishing=Nein\n", 2,
         "line 8: [Tobrix] BatchPublishing=Nein is not a switch: write Y or N"},
        {"an unknown connector", "Connector=SQLite", "Connector=Postgres", 2,
         "line 3: [Common] Connector=Postgres is not a connector this service knows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = base;
        if (c.from.empty()) text += c.to;
        else text.replace(text.find(c.from), c.from.size(), c.to);
        writeFile(erp.config, text);
        auto p = start({"--once"});
        const int status = p->waitExit(60);
        EXPECT_EQ(status, c.status) << out() << err();
        if (c.status == 2) {
            EXPECT_NE(err().find(c.says), std::string::npos) << err();
            EXPECT_NE(err().find("Error Number : 000-001"), std::string::npos) << err();
        } else {
            const std::string line = lineWith(c.says, out());
            EXPECT_EQ(line.rfind("?  [", 0), 0u) << line << "\n" << out();
            EXPECT_NE(line.find("Configuration \"" + erp.config + "\", " + c.says), std::string::npos) << line;
        }
        // The check says the same, with the same status.
        std::string shown;
        EXPECT_EQ(runTobrix({"check-config", "--config", erp.config, "DEMO", erp.co, erp.branch}, shown), c.status)
            << shown;
        EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
    }
}

// SIGHUP between ticks: a new service row and a settings change apply from
// the next tick; a configuration that no longer checks is refused, the old
// one kept, and the service goes on ticking.
TEST_F(Unattended, SighupBetweenTicksReadsTheConfigurationAgain) {
    auto p = start();
    ASSERT_TRUE(waitForTick(1, 60)) << out() << err();
    runSqliteScript(erp.commonDb,
                    "INSERT INTO vcServices (Suite, SvrName, AppID, AppName, DefCO, DefBranch, LocDBConnector, "
                    "LocDBHost, LocDBDBase, LocDBUser, LocDBPswd, StartTime, EndTime, RunInterval0, StoreURL, "
                    "OAuthConsumerKey, OAuthConsumerSecret) SELECT Suite, SvrName, 3, AppName, DefCO, DefBranch, "
                    "LocDBConnector, LocDBHost, LocDBDBase, LocDBUser, LocDBPswd, StartTime, EndTime, RunInterval0, "
                    "StoreURL, OAuthConsumerKey, OAuthConsumerSecret FROM vcServices WHERE AppID = 1;");
    const std::string good = readFile(erp.config);
    p->signal(SIGHUP);
    ASSERT_TRUE(waitForFileText(outPath, "Configuration reloaded from \"" + erp.config + "\": 3 service rows.", 30))
        << out();
    const long long after = recorded().tickNumber;
    ASSERT_TRUE(waitForTick(after + 1, 30)) << out();
    EXPECT_EQ(recorded().rows.size(), 3u);
    EXPECT_EQ(recorded().reloadResult, "applied");

    writeFile(erp.config, good + "HttpTimeout=30\nHttpTimeout=40\n");
    p->signal(SIGHUP);
    ASSERT_TRUE(waitForFileText(outPath, "The reloaded configuration is refused: ", 30)) << out();
    const std::string refused = lineWith("The reloaded configuration is refused: ", out());
    EXPECT_EQ(refused.rfind("!  [", 0), 0u) << refused;
    EXPECT_NE(refused.find("line 9: [Tobrix] HttpTimeout is given a second time"), std::string::npos) << refused;
    EXPECT_NE(refused.find("The service goes on with the configuration it had."), std::string::npos);
    const long long later = recorded().tickNumber;
    ASSERT_TRUE(waitForTick(later + 1, 30)) << out();  // still ticking, with the three rows
    EXPECT_EQ(recorded().rows.size(), 3u);
    EXPECT_EQ(recorded().reloadResult, "refused");
    p->signal(SIGTERM);
    EXPECT_EQ(p->waitExit(30), 0) << out() << err();
    EXPECT_EQ(err(), "");
}

// SIGHUP in the middle of a tick: the tick ends first (its orders imported
// and triggers published), then the configuration is read again; nothing
// is lost. The SQL trace file is reopened, so a rotated file is replaced.
TEST_F(Unattended, SighupDuringATickWaitsForItsEndAndReopensTheTrace) {
    woosim::Fault slow;
    slow.kind = woosim::FaultKind::Latency;
    slow.path = "orders";
    slow.delayMs = 2000;
    slow.times = 1;
    shop->addFault(slow);
    const std::string trace = tmp.file("trace.sql");
    auto p = start({"--sql-trace", trace});
    ASSERT_TRUE(waitForFileText(outPath, "Reading WooCommerce endpoints", 30)) << out();
    p->signal(SIGHUP);
    ASSERT_TRUE(waitForFileText(outPath, "Configuration reloaded from", 60)) << out();
    const std::string log = out();
    const size_t received = log.find(
        "Reload signal (SIGHUP) received: the configuration is read again when the tick in progress has ended.");
    const size_t processed = log.find("records processed.");
    const size_t reloading = log.find("Reloading: reading the machine configuration");
    ASSERT_NE(received, std::string::npos) << log;
    ASSERT_NE(processed, std::string::npos) << log;
    EXPECT_LT(received, processed);
    EXPECT_LT(processed, reloading);
    // logrotate moves the trace away; the reload starts a new one.
    std::filesystem::rename(trace, trace + ".1");
    p->signal(SIGHUP);
    ASSERT_TRUE(waitForFileText(trace, "SELECT", 30)) << out();
    p->signal(SIGTERM);
    EXPECT_EQ(p->waitExit(30), 0) << out() << err();
    // Nothing lost: both shop orders became sales orders, every trigger has its outcome.
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM ORDHeader"), "2");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '0'"), "0");
    EXPECT_EQ(err(), "");
}

// A full disk under the store database: the tick's writes fail, and the
// tick fails with them (exit 1, error line), instead of a quiet exit 0.
TEST_F(Unattended, AFullDiskUnderTheStoreDatabaseFailsTheTick) {
    if (std::system("unshare -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "NO MOUNT NAMESPACE (unshare -m): the full-disk run is NOT tested here";
    const std::string mountPoint = tmp.path() + "/full";
    std::filesystem::create_directories(mountPoint);
    const std::string storeThere = mountPoint + "/store.db";
    runSqliteScript(erp.commonDb, "UPDATE vcServices SET LocDBDBase = " + quote(storeThere) + ";");
    // In a mount namespace of its own: a small filesystem holding the store
    // database and a filler that leaves one page free (the queue lock's file).
    const std::string script = tmp.file("full.sh");
    writeFile(script,
              "set -e\n"
              "mount -t tmpfs -o size=4m tmpfs '" + mountPoint + "'\n"
              "cp '" + erp.storeDb + "' '" + storeThere + "'\n"
              "set -- $(stat -f -c '%a %S' '" + mountPoint + "')\n"
              "head -c $(( $1 * $2 - 4096 )) /dev/zero > '" + mountPoint + "/filler'\n"
              "exec '" + builtProgram("tobrix") + "' DEMO " + erp.co + " " + erp.branch + " --config '" + erp.config +
                  "' --once\n");
    ProcessOptions o;
    o.stdoutPath = outPath;
    o.stderrPath = errPath;
    ChildProcess p({"/usr/bin/unshare", "-m", "/bin/sh", script}, o);
    const int status = p.waitExit(120);
    ASSERT_NE(status, -1) << out();
    if (err().find("mount:") != std::string::npos) GTEST_SKIP() << "TMPFS CANNOT BE MOUNTED HERE: " << err();
    EXPECT_EQ(status, 1) << out() << err();
    const std::string line = lineWith("could not do its work in this tick", out());
    EXPECT_EQ(line.rfind("!  [", 0), 0u) << out();
    EXPECT_NE(line.find("a write failed for want of space or permission"), std::string::npos) << line;
}

}  // namespace
}  // namespace tobrix::test
