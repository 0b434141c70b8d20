// What a tick's outcome is made of: a row that could not reach its shop or
// its store database, or could not write, fails the tick whatever its
// routines returned; the status file records each row; a common database
// that is away at start-up is waited for; a reload reads the configuration
// and the service rows again between ticks, or refuses them and keeps the
// running ones.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "ProcessHelpers.h"
#include "ServiceFixture.h"
#include "TestSupport.h"
#include "base/RowFaults.h"
#include "db/MachineConfig.h"
#include "db/TQuery.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix::test {
namespace {

using std::chrono::milliseconds;

class ServiceOutcome : public ServiceFixture {
protected:
    void start(ServiceEngine& engine) {
        ASSERT_TRUE(engine.FormShow(args()));
        engine.btnStartClick();
        ASSERT_EQ(engine.State(), ServiceState::RunningWaiting);
    }
    // The last line whose message starts so; "" when none.
    static std::string lastLine(const std::string& prefix) {
        std::string found;
        for (const auto& l : syss_MemoLines())
            if (messageOf(l).rfind(prefix, 0) == 0) found = l;
        return found;
    }
    ServiceStatus status(const ServiceEngine& engine) {
        ServiceStatus s;
        std::string why;
        EXPECT_TRUE(app_ReadStatusFile(engine.StatusFilePath(), s, why)) << why;
        return s;
    }
};

// Each way a row can miss its work, met inside the row's inbound pass, and
// the one that is only a statement's own fault.
TEST_F(ServiceOutcome, ARowThatCouldNotReachItsShopOrStoreOrWriteFailsTheTick) {
    const int closedPort = freeLoopbackPort();
    struct Case {
        std::string name;
        std::function<void()> inbound;
        bool fails;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"nothing went wrong", [] {}, false, ""},
        {"the shop's port is closed",
         [closedPort] {
             TWooCommerceAPI api("http://127.0.0.1:" + std::to_string(closedPort) + "/", "ck_1", "cs_secret_value");
             EXPECT_FALSE(api.ListOrders(1, 20, "processing"));
         },
         true, "the shop could not be reached or would not serve the service (GET wp-json/wc/v3/orders: "},
        {"the store database is lost in the middle of the row",
         [] {
             gData->CloseDB_COR();
             sfg_AddSQL("INSERT INTO SysTxanOTP (CO) VALUES ('01')", "NEW");
             EXPECT_FALSE(gData->cor_ExecSQL(1));
         },
         true, "the store database could not be reached or was lost"},
        {"a write finds the disk full",
         [] { base_NoteFault(FaultArea::Storage, "database or disk is full in statement: INSERT INTO ORDHeader"); },
         true, "a write failed for want of space or permission (database or disk is full"},
        {"a batch names a table that is not there: the statement's own fault",
         [] {
             sfg_AddSQL("INSERT INTO Nowhere (K) VALUES (1)", "NEW");
             EXPECT_FALSE(gData->cor_ExecSQL(1));
         },
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        writeFile(config, readFile(config) + "[Tobrix]\nHttpRetries=0\n");
        RowSetup first;
        first.appId = 1;
        addRow(first);
        RowSetup second;
        second.appId = 2;
        addRow(second);
        Calls calls;
        installSeams(calls);
        app_Seams().inboundPass = [&] {
            ++calls.inbound;
            if (gAppID == 1) c.inbound();
        };
        ServiceEngine engine(options());
        start(engine);
        engine.MainTimerTimer();
        // The second row runs whatever the first met; a shop that could not be
        // reached keeps the first row's queue waiting.
        const bool shopDown = c.says.rfind("the shop", 0) == 0;
        EXPECT_EQ(calls.outbound, shopDown ? 1 : 2);
        EXPECT_EQ(countMessages("The shop could not be reached or would not serve the service in the inbound pass: "
                                "the trigger queue is left waiting for the next tick."),
                  shopDown ? 1 : 0);
        EXPECT_EQ(engine.LastTickFailed(), c.fails);
        ASSERT_EQ(engine.LastTick().rows.size(), 2u);
        EXPECT_EQ(engine.LastTick().rows[0].result, c.fails ? RowResult::Failed : RowResult::Ok);
        EXPECT_EQ(engine.LastTick().rows[1].result, RowResult::Ok);
        const std::string line = findLine("[Process_Company] Service row AppID 1");
        if (!c.fails) {
            EXPECT_EQ(line, "");
            continue;
        }
        EXPECT_EQ(marksOf(line), "!  ");  // error priority in the journal
        EXPECT_NE(line.find("could not do its work in this tick: " + c.says), std::string::npos) << line;
        const ServiceStatus s = status(engine);
        ASSERT_EQ(s.rows.size(), 2u);
        EXPECT_EQ(s.tickResult, "failed");
        EXPECT_EQ(s.rows[0].result, "failed");
        EXPECT_EQ(s.rows[0].error, messageOf(line));
        EXPECT_EQ(s.rows[1].result, "ok");
    }
}

// A shop address no call can use: the row is skipped before its store is
// opened, so its triggers stay waiting instead of failing one by one.
TEST_F(ServiceOutcome, AShopAddressNoCallCanUseSkipsTheRow) {
    struct Case {
        std::string url, says;
    } cases[] = {
        {"", "is empty"},
        {"ftp://shop.example/", "is not an http:// or https:// address"},
        {"shop.example", "is not an http:// or https:// address"},
        {"https://", "names no host"},
        {"http://:8080/", "names no host"},
        {"https://shop example/", "holds characters no address may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        TearDown();
        SetUp();
        RowSetup row;
        row.url = c.url;
        addRow(row);
        Calls calls;
        installSeams(calls);
        ServiceEngine engine(options());
        start(engine);
        // Start-up already says so.
        EXPECT_NE(findLine("The shop address of service row AppID 1 (\"" + c.url + "\") " + c.says), "");
        engine.MainTimerTimer();
        EXPECT_EQ(calls.verify, 0);
        EXPECT_EQ(countMessages("Connecting to Store Database..."), 0);
        const std::string line = findLine("[Process_Company] The shop address of service row AppID 1");
        EXPECT_EQ(marksOf(line), "!  ");
        EXPECT_NE(line.find(c.says + ": the row is skipped in this tick and its triggers stay waiting."),
                  std::string::npos)
            << line;
        EXPECT_TRUE(engine.LastTickFailed());
    }
}

// The status file keeps each row's last tick and its last error across
// later successes.
TEST_F(ServiceOutcome, TheStatusFileKeepsTheLastTickAndTheLastError) {
    addRow(RowSetup{});
    Calls calls;
    installSeams(calls);
    bool failNext = true;
    app_Seams().inboundPass = [&] {
        if (failNext) base_NoteFault(FaultArea::Shop, "GET wp-json/wc/v3/orders: Couldn't connect to server");
    };
    ServiceEngine engine(options());
    ASSERT_TRUE(engine.FormShow(args()));
    EXPECT_EQ(engine.StatusFilePath(), tmp.path() + "/tobrix-status-WEB-01-001.json");
    ServiceStatus s = status(engine);
    EXPECT_EQ(s.state, "stopped");
    EXPECT_EQ(s.tickNumber, 0);
    EXPECT_EQ(s.pid, static_cast<long long>(getpid()));
    engine.btnStartClick();
    engine.MainTimerTimer();
    engine.MainTimerTimer();
    s = status(engine);
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.tickNumber, 2);
    EXPECT_EQ(s.rows[0].result, "failed");
    EXPECT_EQ(s.rows[0].failedTicksInARow, 2);
    const std::string error = s.rows[0].error;
    EXPECT_NE(error.find("Couldn't connect to server"), std::string::npos) << error;
    failNext = false;
    clock.Advance(milliseconds(60'000));
    engine.MainTimerTimer();
    s = status(engine);
    EXPECT_EQ(s.state, "running");
    EXPECT_EQ(s.tickResult, "ok");
    EXPECT_EQ(s.rows[0].result, "ok");
    EXPECT_EQ(s.rows[0].error, "");
    EXPECT_EQ(s.rows[0].lastError, error);
    EXPECT_EQ(s.rows[0].failedTicksInARow, 0);
    EXPECT_EQ(s.rows[0].lastOkAt, s.tickEndedAt);
    EXPECT_LT(s.rows[0].lastErrorAt, s.rows[0].lastOkAt);
    engine.btnStopClick();
    engine.Run({0, true});
    EXPECT_EQ(status(engine).state, "closed");
}

// A common database that is away at start-up is tried again with growing
// waits, each try a warning; once it answers, start-up goes on.
TEST_F(ServiceOutcome, ACommonDatabaseAwayAtStartUpIsWaitedFor) {
    addRow(RowSetup{});
    const std::string moved = common + ".away";
    std::filesystem::rename(common, moved);
    ServiceOptions o = options();
    int tries = 0;
    std::vector<std::chrono::steady_clock::time_point> at;
    o.poll = [&] {
        const int n = countMessages("The common database could not be reached (try ");
        if (n != tries) {
            tries = n;
            at.push_back(clock.Monotonic());
            if (n == 4) std::filesystem::rename(moved, common);  // the server is up
        }
    };
    ServiceEngine engine(o);
    ASSERT_TRUE(engine.FormShow(args()));
    EXPECT_EQ(engine.StartupResult(), StartupEnd::Ok);
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(tries, 4);
    ASSERT_EQ(at.size(), 4u);
    EXPECT_EQ(at[1] - at[0], milliseconds(1000));  // 1 s, 2 s, 4 s between tries
    EXPECT_EQ(at[2] - at[1], milliseconds(2000));
    EXPECT_EQ(at[3] - at[2], milliseconds(4000));
    const std::string first = findLine("The common database could not be reached (try 1): ");
    EXPECT_EQ(marksOf(first), "?  ");
    EXPECT_NE(first.find("Error connecting to common database Error Details: Cannot open embedded database"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find(". Trying again in 1 second."), std::string::npos) << first;
    EXPECT_EQ(countMessages("Connected to Common DB"), 1);
    EXPECT_EQ(countMessages("Service rows read for WEB 01/001: 1"), 1);
}

// It gives up after StartupRetryTime with an error line and dialog 000-002,
// and start-up ends as an outage (a status the supervisor restarts); an
// error a restart cannot mend is not retried.
TEST_F(ServiceOutcome, StartUpGivesUpOnAnOutageButNeverRetriesAMistake) {
    addRow(RowSetup{});
    std::filesystem::rename(common, common + ".away");
    writeFile(config, readFile(config) + "[Tobrix]\nStartupRetryTime=20\n");
    {
        ServiceEngine engine(options());
        EXPECT_FALSE(engine.FormShow(args()));
        EXPECT_EQ(engine.StartupResult(), StartupEnd::Outage);
        // Tries at 0, 1, 3, 7 and 15 s; the next wait would pass 20 s.
        EXPECT_EQ(countMessages("The common database could not be reached (try "), 4);
        const std::string gaveUp = findLine("The common database could not be reached (5 tries in 15 seconds): ");
        EXPECT_EQ(marksOf(gaveUp), "!  ");
        ASSERT_EQ(dialog.shown.size(), 1u);
        EXPECT_EQ(dialog.shown[0].errorNo, "000-002");
        EXPECT_EQ(dialog.shown[0].message.rfind("\nError connecting to common database\n\nError Details: ", 0), 0u);
        EXPECT_NE(dialog.shown[0].message.find("Tried 5 tries in 15 seconds ([Tobrix] StartupRetryTime=20)."),
                  std::string::npos)
            << dialog.shown[0].message;
    }
    std::filesystem::rename(common + ".away", common);
    runSqliteScript(common, "DROP TABLE vcVersions;");
    dialog.shown.clear();
    syss_Reset();
    syss_SetErrorDialog(&dialog);
    ServiceEngine engine(options());
    EXPECT_FALSE(engine.FormShow(args()));
    EXPECT_EQ(engine.StartupResult(), StartupEnd::Failed);
    EXPECT_EQ(countMessages("The common database could not be reached"), 0);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].errorNo, "000-005");
}

// A reload between ticks: new settings and rows apply; a configuration
// that does not check, a common database that cannot be reached or service
// rows that cannot be read are refused and the running ones kept.
TEST_F(ServiceOutcome, AReloadAppliesWhatChecksAndRefusesTheRest) {
    addRow(RowSetup{});
    Calls calls;
    installSeams(calls);
    const std::string base = readFile(config);
    writeFile(config, base + "[Tobrix]\nHttpTimeout=30\n");
    ServiceEngine engine(options());
    start(engine);
    engine.MainTimerTimer();
    EXPECT_EQ(gSettings.httpTimeout, 30);

    RowSetup second;
    second.appId = 2;
    addRow(second);
    writeFile(config, base + "[Tobrix]\nHttpTimeout=45\n");
    EXPECT_TRUE(engine.Reload());
    EXPECT_EQ(gSettings.httpTimeout, 45);
    EXPECT_EQ(engine.Services().size(), 2u);
    EXPECT_EQ(countMessages("Configuration reloaded from \"" + config + "\": 2 service rows."), 1);

    struct Case {
        std::string name, text, says;
    } refused[] = {
        {"a key twice", base + "[Tobrix]\nHttpTimeout=50\nHttpTimeout=60\n",
         "[Tobrix] HttpTimeout is given a second time"},
        {"a common database that is not there",
         "[Common]\nConnector=SQLite\nDBName=" + tmp.path() + "/nowhere/c.db\n[Tobrix]\nHttpTimeout=50\n",
         "the common database it names cannot be reached: Error connecting to common database"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        writeFile(config, c.text);
        EXPECT_FALSE(engine.Reload());
        const std::string line = lastLine("The reloaded configuration is refused: ");
        EXPECT_EQ(marksOf(line), "!  ");
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_NE(line.find("The service goes on with the configuration it had."), std::string::npos);
        EXPECT_EQ(gSettings.httpTimeout, 45);
        EXPECT_EQ(gCmnDBName, common);
        EXPECT_TRUE(cData->Connected());
        EXPECT_EQ(engine.Services().size(), 2u);
    }
    // No row left for the command line: refused, the rows kept.
    writeFile(config, base + "[Tobrix]\nHttpTimeout=50\n");
    runSqliteScript(common, "DELETE FROM vcServices;");
    EXPECT_FALSE(engine.Reload());
    EXPECT_NE(lastLine("The reloaded configuration is refused: NO Company/Branch Settings found : 01/001 (000-010)"),
              "");
    EXPECT_EQ(engine.Services().size(), 2u);
    EXPECT_EQ(gSettings.httpTimeout, 45);
    const ServiceStatus s = status(engine);
    EXPECT_EQ(s.reloadResult, "refused");
    // The engine still ticks with what it had.
    clock.Advance(milliseconds(60'000));
    engine.MainTimerTimer();
    EXPECT_FALSE(engine.LastTickFailed());
    EXPECT_EQ(calls.outbound, 3);
}

// A reload asked for during a tick waits for the tick's end: the row in
// progress finishes with the configuration it started with.
TEST_F(ServiceOutcome, AReloadDuringATickWaitsForItsEnd) {
    addRow(RowSetup{});
    Calls calls;
    installSeams(calls);
    ServiceEngine engine(options());
    bool reloadedInTick = true;
    app_Seams().inboundPass = [&] {
        if (calls.inbound++ == 0) {
            engine.RequestReload();
            syss_ProcessMessages();  // a pump point inside the row
        }
    };
    app_Seams().outboundPass = [&] {
        ++calls.outbound;
        if (calls.outbound == 1) reloadedInTick = countMessages("Configuration reloaded") > 0;
    };
    start(engine);
    engine.Run({2, true});
    EXPECT_FALSE(reloadedInTick);
    EXPECT_EQ(calls.outbound, 2);
    // Between the two ticks: after the first row's last line, before the second's first.
    std::vector<std::string> m = messages();
    const auto reloaded = std::find(m.begin(), m.end(), "Configuration reloaded from \"" + config + "\": 1 service row.");
    ASSERT_NE(reloaded, m.end());
    EXPECT_EQ(std::count(m.begin(), reloaded, "Connecting to Store Database..."), 1);
    EXPECT_EQ(std::count(reloaded, m.end(), "Connecting to Store Database..."), 1);
}

}  // namespace
}  // namespace tobrix::test
