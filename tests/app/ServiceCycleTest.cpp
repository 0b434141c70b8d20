// The timer cycle: time windows, re-arming, one service row's stages, Stop
// and Close during a row, and the faults the service must survive.
#include <stdexcept>

#include "ServiceFixture.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"

namespace tobrix::test {
namespace {

using std::chrono::milliseconds;

// The fixture's start helper leaves an engine armed and waiting. Each test then drives ticks by
// hand with MainTimerTimer or by looping with Run.
class ServiceCycle : public ServiceFixture {
protected:
    // Start-up and Start; the engine then waits for its first tick.
    void start(ServiceEngine& engine) {
        ASSERT_TRUE(engine.FormShow(args()));
        engine.btnStartClick();
        // After Start the engine is idle and waits for its timer. No row has run yet.
        ASSERT_EQ(engine.State(), ServiceState::RunningWaiting);
    }
};

// Each case sets the clock and checks whether one tick processes the row. The bounds are
// inclusive: 06:00:00 and 22:00:00 run, while 05:59:59 and 22:00:01 do not. A blank end compares
// below every time as text, so such a row never runs.
TEST_F(ServiceCycle, TimeWindowIsComparedAsText) {
    struct Case {
        int h, m, s;
        std::string start, end;
        bool processed;
    } cases[] = {
        {12, 0, 0, "00:00:00", "23:59:59", true},
        {0, 0, 0, "00:00:00", "23:59:59", true},
        {23, 59, 59, "00:00:00", "23:59:59", true},
        {5, 59, 59, "06:00:00", "22:00:00", false},
        {6, 0, 0, "06:00:00", "22:00:00", true},
        {22, 0, 0, "06:00:00", "22:00:00", true},
        {22, 0, 1, "06:00:00", "22:00:00", false},  // after the end: paused until the next start
        {0, 0, 0, "00:00:00", "", false},           // a blank end time never lets a row run
        {12, 0, 0, "06:00:00", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start + "-" + c.end + " at " + std::to_string(c.h) + ":" + std::to_string(c.m) + ":" +
                     std::to_string(c.s));
        // A fresh fixture for each case keeps rows, log lines and seams from leaking between
        // cases.
        TearDown();
        SetUp();
        RowSetup row;
        row.start = c.start;
        row.end = c.end;
        row.interval = 45;
        addRow(row);
        Calls calls;
        installSeams(calls);
        ServiceEngine engine(options());
        start(engine);
        clock.SetLocalTime(2024, 12, 11, c.h, c.m, c.s);
        engine.MainTimerTimer();
        EXPECT_EQ(calls.verify, c.processed ? 1 : 0);
        const std::string pause = findLine("Service synchronization paused until: ");
        if (c.processed) {
            EXPECT_EQ(pause, "");
        } else {
            // A lone paused row's line ends with a full stop and carries two blank marks. It names
            // the start time, the AppID and the store.
            EXPECT_EQ(messageOf(pause), "Service synchronization paused until: " + c.start +
                                            " (service row AppID 1, store database \"" + store + "\").");
            EXPECT_EQ(marksOf(pause), "  ");
        }
        EXPECT_EQ(engine.State(), ServiceState::RunningWaiting);
        EXPECT_TRUE(engine.Timer().Enabled());
        // The timer is re-armed whether or not the row ran: 45 s gives 45000 ms.
        EXPECT_EQ(engine.Timer().Interval(), 45000);
    }
}

// With several rows, a row outside its window is skipped with a line that
// names it, and the rows after it run in their own windows: a nightly row
// listed first no longer holds back a daytime row all day.
TEST_F(ServiceCycle, APausedRowNoLongerStarvesTheRowsAfterIt) {
    // The first row starts at 23:00:00 and is outside its window at the fixture's clock time. The
    // second row uses the default window with a 9 s interval.
    RowSetup closed;
    closed.appId = 1;
    closed.start = "23:00:00";
    addRow(closed);
    RowSetup open;
    open.appId = 2;
    open.interval = 9;
    addRow(open);
    Calls calls;
    installSeams(calls);
    ServiceEngine engine(options());
    start(engine);
    engine.MainTimerTimer();
    EXPECT_EQ(calls.verify, 1);
    EXPECT_EQ(calls.outbound, 1);
    // A single "Connecting" line shows the paused row never opened the store; only the open row
    // did.
    EXPECT_EQ(countMessages("Connecting to Store Database..."), 1);
    EXPECT_EQ(countMessages("Service synchronization paused until: 23:00:00 (service row AppID 1, store database \"" +
                            store + "\"); the other rows run in their own windows."),
              1);
    // LastTick holds one result per examined row, in row order.
    ASSERT_EQ(engine.LastTick().rows.size(), 2u);
    EXPECT_EQ(engine.LastTick().rows[0].result, RowResult::Paused);
    EXPECT_EQ(engine.LastTick().rows[1].result, RowResult::Ok);
    EXPECT_FALSE(engine.LastTickFailed());
    EXPECT_EQ(engine.State(), ServiceState::RunningWaiting);
    // The last examined row, AppID 2, sets the timer: 9 s gives 9000 ms.
    EXPECT_EQ(engine.Timer().Interval(), 9000);  // the last examined row's interval
}

// A single row outside its window ends the tick as it always has, its
// pause line naming the row; the timer re-armed with the row's interval.
TEST_F(ServiceCycle, ASingleRowOutsideItsWindowEndsTheTickAsBefore) {
    RowSetup closed;
    closed.start = "23:00:00";
    closed.interval = 20;
    addRow(closed);
    Calls calls;
    installSeams(calls);
    ServiceEngine engine(options());
    start(engine);
    engine.MainTimerTimer();
    EXPECT_EQ(calls.verify, 0);
    EXPECT_EQ(messages().back(),
              "Service synchronization paused until: 23:00:00 (service row AppID 1, store database \"" + store + "\").");
    EXPECT_EQ(engine.State(), ServiceState::RunningWaiting);
    EXPECT_EQ(engine.Timer().Interval(), 20000);
    // A tick whose only row is paused counts as paused and also as idle.
    EXPECT_TRUE(engine.LastTick().paused);
    EXPECT_TRUE(engine.LastTick().idle);
}

TEST_F(ServiceCycle, RowInsideItsWindowIsProcessedBeforeTheNextRowPauses) {
    RowSetup open;
    open.appId = 1;
    addRow(open);
    RowSetup closed;
    closed.appId = 2;
    closed.start = "23:00:00";
    closed.interval = 7;
    addRow(closed);
    Calls calls;
    installSeams(calls);
    ServiceEngine engine(options());
    start(engine);
    engine.MainTimerTimer();
    EXPECT_EQ(calls.outbound, 1);
    // When a later row pauses after an earlier one ran, its line takes the multi-row ending, and
    // it is the last message of the tick.
    EXPECT_EQ(messages().back(), "Service synchronization paused until: 23:00:00 (service row AppID 2, store database \"" +
                                     store + "\"); the other rows run in their own windows.");
    EXPECT_EQ(engine.Timer().Interval(), 7000);  // the last examined row's interval
}

// The verify seam advances the fake clock 50 s, standing in for the row's work. The first tick
// comes 1 s after Start. Each later gap is 50000 + 100 + 300000 = 350100 ms, because the interval
// counts from re-enabling the timer.
TEST_F(ServiceCycle, NextTickComesTheIntervalAfterReEnablingNotAfterTheTickBegan) {
    RowSetup row;
    row.interval = 300;
    addRow(row);
    Calls calls;
    installSeams(calls);
    std::vector<std::chrono::steady_clock::time_point> rowStarts;
    // The fixture's verify seam is kept and wrapped, so its call counting still happens.
    auto verify = app_Seams().verifyUser;
    app_Seams().verifyUser = [&](const std::string& co, const std::string& u, const std::string& p) {
        rowStarts.push_back(clock.Monotonic());
        clock.Advance(milliseconds(50'000));  // the row's work takes 50 s
        return verify(co, u, p);
    };
    ServiceEngine engine(options());
    start(engine);
    const auto started = clock.Monotonic();
    engine.Run({3, true});
    ASSERT_EQ(rowStarts.size(), 3u);
    EXPECT_EQ(rowStarts[0] - started, milliseconds(1000));  // the first tick one second after Start
    // 50 s of work and the 100 ms pause, then 300 s from re-enabling.
    EXPECT_EQ(rowStarts[1] - rowStarts[0], milliseconds(350'100));
    EXPECT_EQ(rowStarts[2] - rowStarts[1], milliseconds(350'100));
    // After its three ticks, Run leaves the engine Closed.
    EXPECT_EQ(engine.State(), ServiceState::Closed);
}

TEST_F(ServiceCycle, ARunOfOneTickStartsItAtOnce) {
    RowSetup row;
    row.interval = 300;
    addRow(row);
    Calls calls;
    installSeams(calls);
    std::vector<std::chrono::steady_clock::time_point> rowStarts;
    auto verify = app_Seams().verifyUser;
    app_Seams().verifyUser = [&](const std::string& co, const std::string& u, const std::string& p) {
        rowStarts.push_back(clock.Monotonic());
        return verify(co, u, p);
    };
    ServiceEngine engine(options());
    start(engine);
    const auto started = clock.Monotonic();
    ServiceEngine::RunLimits once;
    once.maxTicks = 1;
    once.firstTickAtOnce = true;
    engine.Run(once);
    ASSERT_EQ(rowStarts.size(), 1u);
    // firstTickAtOnce makes the single tick begin at the Start time itself, a 0 ms gap against the
    // 1000 ms of the previous test.
    EXPECT_EQ(rowStarts[0] - started, milliseconds(0));  // no second of idling before it
    EXPECT_EQ(engine.State(), ServiceState::Closed);
}

TEST_F(ServiceCycle, AZeroIntervalStillTicksEverySecond) {
    RowSetup row;
    row.interval = 0;
    addRow(row);
    Calls calls;
    installSeams(calls);
    ServiceEngine engine(options());
    start(engine);
    engine.MainTimerTimer();
    EXPECT_TRUE(engine.Timer().Enabled());
    // An interval of 0 is raised to 1000 ms. The timer stays enabled, so the service keeps
    // ticking.
    EXPECT_EQ(engine.Timer().Interval(), 1000);
}

TEST_F(ServiceCycle, OneRowRunsItsStagesWithTheStoreOpenOnlyDuringTheRow) {
    RowSetup row;
    row.appId = 42;
    row.appName = "WEB";
    row.host = "dbhost";
    row.pswd = "storePw1";
    addRow(row);
    Calls calls;
    installSeams(calls);
    bool openDuringLogin = false;
    std::string seen;
    app_Seams().loginToCompany = [&](const std::string&, const std::string&) {
        ++calls.login;
        // This records whether the store connection is open at the moment of login.
        openDuringLogin = gData->Connected();
        // The row's fields and the fixture defaults (company 01, branch 001, shop URL, key,
        // secret) reach these globals before login. The expected string below lists them in the
        // same order.
        seen = gCO + "|" + gBranch + "|" + secss_LocalHost + "|" + secss_LocalDB + "|" + gStoreURL + "|" +
               gOAuthConsumerKey + "|" + gOAuthConsumerSecret + "|" + std::to_string(gAppID) + "|" + gAppName;
        gBRName = "Main Branch";
        return true;
    };
    ServiceEngine engine(options());
    start(engine);
    engine.MainTimerTimer();

    EXPECT_EQ(calls.co, "01");
    EXPECT_EQ(calls.user, "SYSTEM");
    EXPECT_EQ(calls.password, "QUOBAT");
    EXPECT_TRUE(openDuringLogin);
    EXPECT_EQ(seen, "01|001|dbhost|" + store + "|https://shop.example/|ck_1|cs_secret_value|42|WEB");
    EXPECT_EQ(calls.inbound, 1);
    EXPECT_EQ(calls.outbound, 1);
    // The store connection is closed once the row ends.
    EXPECT_FALSE(gData->Connected());
    EXPECT_FALSE(engine.LastTickFailed());

    // Collects every memo line from the first "Connecting" line onward as "marks|message", to
    // compare against the exact transcript below.
    std::vector<std::string> rowLines;
    bool in = false;
    for (const auto& l : syss_MemoLines()) {
        if (messageOf(l) == "Connecting to Store Database...") in = true;
        if (in) rowLines.push_back(marksOf(l) + "|" + messageOf(l));
    }
    const std::vector<std::string> expected = {
        " -> |Connecting to Store Database...",
        " -> | Local Host: \"dbhost\"",
        " -> | Local Database: \"" + store + "\"",
        " <- |Successfully connected to the store database.",
        "  | ",
        " -> |Logging into Company: \"01\"...",
        " <- |Successfully logged into company: \"Main Branch\"... DONE",
        "  | ",
    };
    EXPECT_EQ(rowLines, expected);
    EXPECT_EQ(engine.View().lblCO, "Application Name: \"42\" WEB");
    // The two labels combine AppID and application name, then branch and the branch name the login
    // seam set.
    EXPECT_EQ(engine.View().lblCOName, "Processing Store: \"001\" Main Branch");
    // Secrets of the row never show.
    for (const auto& l : syss_MemoLines()) {
        EXPECT_EQ(l.find("storePw1"), std::string::npos);
        EXPECT_EQ(l.find("cs_secret_value"), std::string::npos);
        EXPECT_EQ(l.find("QUOBAT"), std::string::npos);
    }
}

TEST_F(ServiceCycle, ServicePasswordComesFromTheConfigurationAndIsNeverLogged) {
    // Appends a [Tobrix] section with ServicePassword, which must reach verifyUser exactly, space
    // and '!' included.
    writeFile(config, readFile(config) + "[Tobrix]\nServicePassword=Zeb!ra 42\n");
    addRow(RowSetup{});
    Calls calls;
    installSeams(calls);
    app_Seams().verifyUser = [&](const std::string&, const std::string&, const std::string& pw) {
        calls.password = pw;
        gErrorMsg = "Failed to verify user. Reason: The password is invalid. (tried Zeb!ra 42)";
        return false;
    };
    ServiceEngine engine(options());
    start(engine);
    engine.MainTimerTimer();
    EXPECT_EQ(calls.password, "Zeb!ra 42");
    const std::string line = findLine("Failed to verify user.");
    EXPECT_EQ(marksOf(line), "!  ");
    // The password echoed in the error text is replaced by ***** before the line is written.
    EXPECT_EQ(messageOf(line), "Failed to verify user. Reason: The password is invalid. (tried *****)");
    EXPECT_TRUE(engine.LastTickFailed());
}

TEST_F(ServiceCycle, FailedVerificationOrLoginSkipsOnlyThatRow) {
    // Each round fails row 1, first at verification and then at login. Row 2 must still get its
    // pass, and only one login success is logged.
    for (const bool failLogin : {false, true}) {
        SCOPED_TRACE(failLogin ? "login fails" : "verification fails");
        TearDown();
        SetUp();
        RowSetup first;
        first.appId = 1;
        addRow(first);
        RowSetup second;
        second.appId = 2;
        addRow(second);
        Calls calls;
        installSeams(calls);
        std::vector<long long> passesFor;
        app_Seams().inboundPass = [&] { passesFor.push_back(gAppID); };
        auto verify = app_Seams().verifyUser;
        app_Seams().verifyUser = [&](const std::string& co, const std::string& u, const std::string& p) {
            if (!failLogin && gAppID == 1) {
                gErrorMsg = "Failed to verify user. Reason: The user is marked as inactive.";
                return false;
            }
            return verify(co, u, p);
        };
        app_Seams().loginToCompany = [&](const std::string&, const std::string&) {
            if (failLogin && gAppID == 1) {
                gErrorMsg = "No records found in SysBRShare for the specified company and branch.";
                return false;
            }
            gBRName = "B";
            return true;
        };
        ServiceEngine engine(options());
        start(engine);
        engine.MainTimerTimer();
        EXPECT_EQ(passesFor, (std::vector<long long>{2}));
        const std::string expected = failLogin ? "No records found in SysBRShare for the specified company and branch."
                                               : "Failed to verify user. Reason: The user is marked as inactive.";
        EXPECT_EQ(marksOf(findLine(expected)), "!  ");
        EXPECT_EQ(countMessages("Successfully logged into company: "), 1);
        EXPECT_FALSE(gData->Connected());
        // One failing row marks the whole tick failed, but the service keeps waiting for the next
        // tick.
        EXPECT_TRUE(engine.LastTickFailed());
        EXPECT_EQ(engine.State(), ServiceState::RunningWaiting);
    }
}

TEST_F(ServiceCycle, MissingStepsEndTheRowWithAnHonestLine) {
    // With no seams installed, the row stops right after opening the store with a '?' line. No
    // success line and no login follow, the store is closed again, and the tick fails.
    addRow(RowSetup{});
    ServiceEngine engine(options());
    start(engine);
    bool connectedAtEnd = true;
    engine.MainTimerTimer();
    connectedAtEnd = gData->Connected();
    const std::string line = findLine("Connected to the store database.");
    EXPECT_EQ(marksOf(line), "?  ");
    EXPECT_NE(messageOf(line).find("not part of this build"), std::string::npos);
    EXPECT_EQ(countMessages("Successfully connected to the store database."), 0);
    EXPECT_EQ(countMessages("Logging into Company"), 0);
    EXPECT_FALSE(connectedAtEnd);
    EXPECT_TRUE(engine.LastTickFailed());

    // With the login present but no passes: the row succeeds and says what it skipped.
    Calls calls;
    installSeams(calls);
    // Login present but both passes removed: the row succeeds and logs one "not part of this
    // build" line for each pass.
    app_Seams().inboundPass = nullptr;
    app_Seams().outboundPass = nullptr;
    clock.Advance(milliseconds(60'000));
    engine.MainTimerTimer();
    EXPECT_EQ(calls.login, 1);
    EXPECT_EQ(countMessages("The inbound pass (shop orders and customers) is not part of this build."), 1);
    EXPECT_EQ(countMessages("The outbound pass (trigger queue) is not part of this build."), 1);
    EXPECT_FALSE(engine.LastTickFailed());
}

TEST_F(ServiceCycle, UnreachableStoreGivesOneErrorLinePerTickAndKeepsTicking) {
    RowSetup row;
    // A database path inside a directory that does not exist, so every connection attempt fails.
    row.database = tmp.path() + "/gone/store.db";
    addRow(row);
    Calls calls;
    installSeams(calls);
    ServiceEngine engine(options());
    start(engine);
    for (int tick = 1; tick <= 3; ++tick) {
        // Waits on the fake clock until the timer is due, so each iteration is a real scheduled
        // tick. The error count then equals the tick number.
        ASSERT_TRUE(clock.WaitUntil(engine.Timer().Due(), nullptr));
        engine.MainTimerTimer();
        EXPECT_EQ(engine.State(), ServiceState::RunningWaiting);
        EXPECT_TRUE(engine.Timer().Enabled());
        EXPECT_TRUE(engine.LastTickFailed());
        EXPECT_EQ(countMessages("Failed to connect to the store database. "), tick);
    }
    const std::string line = findLine("Failed to connect to the store database. ");
    EXPECT_EQ(marksOf(line), "!  ");
    // A starts-with check: the error names the embedded database path, and any detail after it may
    // vary.
    EXPECT_EQ(messageOf(line).rfind("Failed to connect to the store database. Cannot open embedded database \"" +
                                        row.database + "\"",
                                    0),
              0u)
        << line;
    EXPECT_EQ(calls.verify, 0);
}

TEST_F(ServiceCycle, UnexpectedErrorInARowIsLoggedAndTheNextTickStillComes) {
    RowSetup first;
    first.appId = 1;
    first.appName = "WEB";
    addRow(first);
    RowSetup second;
    second.appId = 2;
    addRow(second);
    Calls calls;
    installSeams(calls);
    std::vector<std::chrono::steady_clock::time_point> ticks;
    int thrown = 0;
    // Row 1 throws on each tick, first a std::runtime_error and then a plain int. Both are caught,
    // and the rest of the tick is skipped: row 2 and the outbound pass never run.
    app_Seams().inboundPass = [&] {
        ticks.push_back(clock.Monotonic());
        if (gAppID != 1) return;
        if (++thrown == 1) throw std::runtime_error("column Foo missing");
        throw 42;  // not even an exception class
    };
    ServiceEngine engine(options());
    start(engine);
    engine.Run({2, true});
    ASSERT_EQ(ticks.size(), 2u);  // the second row was not reached in either tick
    // The second tick still comes, 60000 ms after the first.
    EXPECT_EQ(ticks[1] - ticks[0], milliseconds(60'000));
    EXPECT_EQ(countMessages("[MainTimerTimer] Unexpected error on service row \"WEB\" (company 01, branch 001): "
                            "column Foo missing."),
              1);
    EXPECT_EQ(countMessages("[MainTimerTimer] Unexpected error of unknown kind on service row \"WEB\""), 1);
    // Both catch paths log with the "[MainTimerTimer]" prefix and the row's name, company and
    // branch, marked as an error.
    EXPECT_EQ(marksOf(findLine("[MainTimerTimer]")), "!  ");
    EXPECT_FALSE(gData->Connected());
    EXPECT_EQ(calls.outbound, 0);
}

// Stop pressed inside row 1's inbound pass: the row finishes, including its outbound pass, row 2
// is never verified, and the engine stops with Start and Close shown and Stop hidden.
TEST_F(ServiceCycle, StopDuringARowCompletesTheRowThenStops) {
    RowSetup first;
    first.appId = 1;
    addRow(first);
    RowSetup second;
    second.appId = 2;
    addRow(second);
    Calls calls;
    installSeams(calls);
    ServiceEngine engine(options());
    start(engine);
    app_Seams().inboundPass = [&] {
        ++calls.inbound;
        engine.RequestStop();  // the Stop button, pressed while the row runs
        syss_WriteMemo("Reading WooCommerce endpoints...", lmtInformation, ldOut);
    };
    engine.MainTimerTimer();
    EXPECT_EQ(calls.inbound, 1);
    EXPECT_EQ(calls.outbound, 1);  // the row completed
    EXPECT_EQ(calls.verify, 1);    // the next row was not started
    EXPECT_EQ(engine.State(), ServiceState::Stopped);
    EXPECT_FALSE(engine.Timer().Enabled());
    EXPECT_TRUE(engine.View().startVisible);
    EXPECT_TRUE(engine.View().closeVisible);
    EXPECT_FALSE(engine.View().stopVisible);
    const auto m = messages();
    // Returns the message's index, or m.size() when it is missing. The second comparison therefore
    // also proves "Service stopped" was logged.
    auto at = [&](const std::string& s) { return std::find(m.begin(), m.end(), s) - m.begin(); };
    EXPECT_LT(at("Stopping service...."), at("Service stopped"));
    EXPECT_LT(at("Service stopped"), static_cast<long>(m.size()));
    EXPECT_EQ(marksOf(findLine("Stopping service....")), " -> ");
    EXPECT_EQ(marksOf(findLine("Service stopped")), " <- ");

    // Start again works from the stopped state.
    engine.btnStartClick();
    EXPECT_EQ(engine.State(), ServiceState::RunningWaiting);
    // Start after a stop clears lStopProcesses, so the old stop request does not end the new run.
    EXPECT_FALSE(engine.lStopProcesses);
}

// A Stop seen in a tick whose rows are outside their windows stops the
// service at the end of that tick, rather than after the next processed row
// (which may be hours away).
TEST_F(ServiceCycle, StopWhileOutsideTheWindowStopsAtTheEndOfTheTick) {
    RowSetup row;
    row.start = "23:00:00";
    addRow(row);
    ServiceEngine engine(options());
    start(engine);
    // Stop is requested before the tick. The tick finds its only row paused and stops at its end.
    engine.RequestStop();
    engine.MainTimerTimer();
    EXPECT_EQ(countMessages("Service stopped"), 1);
    EXPECT_EQ(engine.State(), ServiceState::Stopped);
    EXPECT_FALSE(engine.Timer().Enabled());
    EXPECT_TRUE(engine.View().startVisible);
    EXPECT_TRUE(engine.View().closeVisible);
}

// Stop between ticks: nothing is in progress, so the service stops at once
// and no further tick runs; "Service stopped" comes after "Stopping service....".
TEST_F(ServiceCycle, StopBetweenTicksStopsAtOnce) {
    addRow(RowSetup{});
    Calls calls;
    installSeams(calls);
    ServiceEngine engine(options());
    start(engine);
    engine.MainTimerTimer();
    ASSERT_EQ(engine.State(), ServiceState::RunningWaiting);
    ASSERT_EQ(calls.verify, 1);
    engine.RequestStop();
    // PumpRequests handles the pending Stop outside any tick, so "Stopping service...." and
    // "Service stopped" are the last two messages.
    engine.PumpRequests();
    EXPECT_EQ(engine.State(), ServiceState::Stopped);
    EXPECT_FALSE(engine.Timer().Enabled());
    EXPECT_TRUE(engine.View().closeVisible);
    const auto m = messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2], "Stopping service....");
    EXPECT_EQ(m.back(), "Service stopped");
    clock.Advance(std::chrono::hours(1));
    // An hour later a timer event arrives, and verification still has run only once.
    engine.MainTimerTimer();  // a late timer event does nothing once stopped
    EXPECT_EQ(calls.verify, 1);
}

// With stopAfterTrigger (the window), Stop during a row says so at once and
// ends the row's work after the pass in progress: the outbound pass does not
// start after the inbound one, and "Service stopped" comes only at the end.
TEST_F(ServiceCycle, StopAfterTheCurrentTriggerSkipsTheRestOfTheRow) {
    addRow(RowSetup{});
    Calls calls;
    installSeams(calls);
    ServiceOptions o = options();
    // With stopAfterTrigger, the pass in progress sees app_StopRequested, the outbound pass is
    // skipped, and four stop messages come in a fixed order, with "Service stopped" last.
    o.stopAfterTrigger = true;
    ServiceEngine engine(o);
    start(engine);
    bool stopSeenInPass = false;
    app_Seams().inboundPass = [&] {
        ++calls.inbound;
        engine.RequestStop();
        syss_WriteMemo("Reading WooCommerce endpoints...", lmtInformation, ldOut);
        stopSeenInPass = app_StopRequested();
        // Not stopped yet: the work in progress goes on to its next trigger.
        EXPECT_EQ(countMessages("Service stopped"), 0);
        EXPECT_EQ(engine.State(), ServiceState::RunningInTick);
    };
    engine.MainTimerTimer();
    EXPECT_TRUE(stopSeenInPass);
    EXPECT_EQ(calls.inbound, 1);
    EXPECT_EQ(calls.outbound, 0);
    EXPECT_EQ(engine.State(), ServiceState::Stopped);
    // The stop flag is cleared once the engine has stopped, so a later Start begins without a
    // pending stop.
    EXPECT_FALSE(app_StopRequested());  // cleared once stopped
    const auto m = messages();
    auto at = [&](const std::string& t) { return std::find(m.begin(), m.end(), t) - m.begin(); };
    EXPECT_LT(at("Stopping service...."), at("Stopping after the current trigger..."));
    EXPECT_LT(at("Stopping after the current trigger..."),
              at("Stopping: the trigger queue is left waiting for the next run."));
    EXPECT_LT(at("Stopping: the trigger queue is left waiting for the next run."), at("Service stopped"));
    EXPECT_EQ(at("Service stopped"), static_cast<long>(m.size()) - 1);
    EXPECT_FALSE(engine.LastTickFailed());
}

TEST_F(ServiceCycle, CloseDuringARowLetsTheRowFinishThenTearsDown) {
    RowSetup first;
    first.appId = 1;
    addRow(first);
    RowSetup second;
    second.appId = 2;
    addRow(second);
    Calls calls;
    installSeams(calls);
    ServiceEngine engine(options());
    start(engine);
    app_Seams().inboundPass = [&] {
        ++calls.inbound;
        // A soft close (false) only records the request. Both connections stay open until the row
        // finishes.
        engine.RequestClose(false);
        EXPECT_TRUE(cData->Connected());  // nothing is torn down under the row's feet
        syss_WriteMemo("inbound work", lmtInformation, ldOut);
        EXPECT_TRUE(gData->Connected());
    };
    engine.Run({0, false});
    // The row completed its outbound pass, row 2 was never verified, and the abort flag was never
    // raised.
    EXPECT_EQ(calls.outbound, 1);
    EXPECT_EQ(calls.verify, 1);
    EXPECT_EQ(engine.State(), ServiceState::Closed);
    EXPECT_FALSE(cData->Connected());
    EXPECT_FALSE(app_AbortFlag().load());
}

TEST_F(ServiceCycle, HardCloseDuringARowSkipsTheRestAndAbortsTransfers) {
    addRow(RowSetup{});
    Calls calls;
    installSeams(calls);
    ServiceEngine engine(options());
    start(engine);
    auto verify = app_Seams().verifyUser;
    app_Seams().verifyUser = [&](const std::string& co, const std::string& u, const std::string& p) {
        // A hard close (true) raises the abort flag at once. The row skips login and its passes,
        // logs one skip line, and both connections are closed.
        engine.RequestClose(true);  // the window's close box during the tick
        EXPECT_TRUE(app_AbortFlag().load());  // a transfer in flight sees it at once
        return verify(co, u, p);
    };
    engine.Run({0, false});
    EXPECT_EQ(calls.verify, 1);
    EXPECT_EQ(calls.login, 0);
    EXPECT_EQ(calls.inbound, 0);
    EXPECT_EQ(countMessages("Closing: the rest of this service row's work is skipped."), 1);
    EXPECT_EQ(engine.State(), ServiceState::Closed);
    EXPECT_FALSE(gData->Connected());
    EXPECT_FALSE(cData->Connected());
}

TEST_F(ServiceCycle, CloseWhileWaitingClosesWithoutAnotherTick) {
    addRow(RowSetup{});
    Calls calls;
    installSeams(calls);
    ServiceEngine engine(options());
    start(engine);
    // A close requested while waiting lets no tick run, so verification never happens.
    engine.RequestClose(false);
    engine.Run({0, false});
    EXPECT_EQ(calls.verify, 0);
    EXPECT_EQ(engine.State(), ServiceState::Closed);
}

}  // namespace
}  // namespace tobrix::test
