// Start-up of the service: every failing step with its error number and
// text, the version check, the title, the service rows and "AUTO".
#include <functional>

#include "ServiceFixture.h"
#include "woo/api/TWooCommerceAPI.h"
#include "db/MachineConfig.h"

namespace tobrix::test {
namespace {

// Fixture for the start-up tests; it adds one helper for reading back what start-up wrote into
// vcVersions.
class ServiceStartup : public ServiceFixture {
protected:
    // Returns Version, LastPCName and Lastupd of the program's vcVersions row joined by "|", so
    // one comparison covers all three columns. It opens the common connection for the query and
    // closes it again, so it can be called after FormShow has finished.
    std::string recordedVersion() {
        TQuery q("check", &cData->CorvaleCommon);
        cData->ConnectDB_Common();
        q.SQL.Add("SELECT * FROM vcVersions WHERE PgmName = 'Tobrix'");
        q.Open();
        std::string v = q.FieldByName("Version").AsString() + "|" + q.FieldByName("LastPCName").AsString() + "|" +
                        q.FieldByName("Lastupd").AsString();
        cData->CloseDB_Common();
        return v;
    }
};

// Each case breaks one start-up step; FormShow must then fail with exactly one dialog holding that
// step's error number, the program name "MAIN000", the routine and the start of the message,
// without offering or starting the server.
TEST_F(ServiceStartup, EachFailingStepShowsItsNumberAndTextAndEndsStartUp) {
    struct Case {
        std::string name;
        // arrange runs before the engine is built and may change the database files, the
        // configuration or the options the engine is built from.
        std::function<void(ServiceStartup&, ServiceOptions&)> arrange;
        // messageStart is only a prefix because the driver's error details after it vary.
        std::string errorNo, routine, messageStart;
    };
    const std::vector<Case> cases = {
        {"no configuration",
         [](ServiceStartup&, ServiceOptions& o) { o.configPath += ".missing"; },
         "000-001", "FormShow", "\nMachine configuration file not found: \""},
        {"common database unreachable",
         [](ServiceStartup& t, ServiceOptions&) {
             // DBName points into a directory that does not exist, so SQLite can neither open nor
             // create the file.
             writeFile(t.config, "[Common]\nConnector=SQLite\nDBName=" + t.tmp.path() + "/nowhere/common.db\n");
         },
         "000-002", "FormShow", "\nError connecting to common database\n\nError Details: Cannot open embedded database"},
        {"no version row",
         [](ServiceStartup& t, ServiceOptions&) { runSqliteScript(t.common, "DELETE FROM vcVersions;"); },
         "000-004", "Check_EXE_Version", "\nNo VERSION Data Found for Program : Tobrix"},
        {"version table unreadable",
         [](ServiceStartup& t, ServiceOptions&) { runSqliteScript(t.common, "DROP TABLE vcVersions;"); },
         "000-005", "Check_EXE_Version",
         "\nError accessing version information from the database. Please contact support.\nError Details: "},
        {"recorded version is not a number",
         [](ServiceStartup& t, ServiceOptions&) {
             // A version that is not a number is reported with the same 000-005 as a dropped
             // table.
             runSqliteScript(t.common, "UPDATE vcVersions SET Version = 'v1.x';");
         },
         "000-005", "Check_EXE_Version",
         "\nError accessing version information from the database. Please contact support.\nError Details: "},
        {"older than the system version",
         [](ServiceStartup& t, ServiceOptions&) {
             // 9.99.99 is above the program's sm_Version, so the check refuses and names both
             // versions.
             runSqliteScript(t.common, "UPDATE vcVersions SET Version = '9.99.99';");
         },
         "000-006", "Check_EXE_Version",
         "\nThis program is older than the system version.\nSystem Version: 9.99.99\nThis Program: " + sm_Version()},
        {"version cannot be recorded",
         [](ServiceStartup& t, ServiceOptions&) {
             // The trigger aborts every UPDATE of vcVersions, so the version check passes but
             // writing the program's version fails with 000-007.
             runSqliteScript(t.common,
                             "CREATE TRIGGER ro BEFORE UPDATE ON vcVersions BEGIN SELECT RAISE(ABORT, 'read only'); END;");
         },
         "000-007", "Check_EXE_Version", "\nFailed to execute SQL command 1\n\nError Details: "},
        {"no TLS layer",
         [](ServiceStartup&, ServiceOptions& o) {
             // tlsCheck takes the place of the real TLS probe; the reason it sets is copied into
             // the message after "Error details: ".
             o.tlsCheck = [](std::string& reason) {
                 reason = "no TLS backend";
                 return false;
             };
         },
         "000-008", "Extract_SSL_Libraries", "\nThe TLS layer is not available.\nError details: no TLS backend\n"},
        {"no service row for the command line",
         [](ServiceStartup& t, ServiceOptions&) {
             // The remaining rows are for branch 002, and for branch 001 under application WEB2,
             // so none matches the command line's company 01 and branch 001.
             runSqliteScript(t.common, "DELETE FROM vcServices;");
             RowSetup other;  // another branch, and another application
             other.branch = "002";
             t.addRow(other);
             other.branch = "001";
             other.appName = "WEB2";
             t.addRow(other);
         },
         "000-010", "Read_Services", "\nNO Company/Branch Settings found : 01/001"},
        {"service table unreadable",
         [](ServiceStartup& t, ServiceOptions&) { runSqliteScript(t.common, "DROP TABLE vcServices;"); },
         "000-011", "Read_Services", "\nSQL Error on Table: vcServices: \n"},
    };
    // Each case gets a fresh fixture from TearDown and SetUp, so database changes, dialogs and
    // messages of the previous case do not carry over; the default service row is added before
    // arrange so that only the arranged step can fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        addRow(RowSetup{});
        ServiceOptions o = options();
        c.arrange(*this, o);
        ServiceEngine engine(o);
        // "AUTO" would start the cycle on success, so the checks below also prove the failure
        // ended start-up before "Starting Server....".
        EXPECT_FALSE(engine.FormShow(args("AUTO")));
        EXPECT_EQ(engine.State(), ServiceState::Closed);
        ASSERT_EQ(dialog.shown.size(), 1u);
        EXPECT_EQ(dialog.shown[0].errorNo, c.errorNo);
        EXPECT_EQ(dialog.shown[0].prgName, "MAIN000");
        EXPECT_EQ(dialog.shown[0].routine, c.routine);
        // rfind with position 0 matches only at the start, so this checks that the message begins
        // with the expected prefix.
        EXPECT_EQ(dialog.shown[0].message.rfind(c.messageStart, 0), 0u) << dialog.shown[0].message;
        EXPECT_EQ(countMessages("Press [START SERVER] to Begin..."), 0);
        EXPECT_EQ(countMessages("Starting Server...."), 0);
        // A failed start-up must leave the common database disconnected.
        EXPECT_FALSE(cData->Connected());
    }
}

// The recorded version 0.90.00 is below the program's, so start-up overwrites the row with the
// program's version, this PC's name and the server date, then waits for Start with the timer off.
TEST_F(ServiceStartup, SucceedsRecordsTheVersionAndWaitsForStart) {
    // The old PC name and date make it visible that all three columns are rewritten.
    runSqliteScript(common, "UPDATE vcVersions SET Version = '0.90.00', LastPCName = 'OLDPC', Lastupd = '2001/01/01';");
    addRow(RowSetup{});
    ServiceEngine engine(options());
    ASSERT_TRUE(engine.FormShow(args()));
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(engine.State(), ServiceState::Stopped);
    EXPECT_FALSE(engine.Timer().Enabled());
    const auto m = messages();
    ASSERT_GE(m.size(), 2u);
    // The first memo line carries the " <- " mark and the last one the " -> " mark.
    EXPECT_EQ(syss_MemoLines().front().substr(0, 4), " <- ");
    EXPECT_EQ(m.front(), "Connected to Common DB");
    EXPECT_EQ(m.back(), "Press [START SERVER] to Begin...");
    EXPECT_EQ(marksOf(syss_MemoLines().back()), " -> ");
    // A newer program raises the recorded system version.
    EXPECT_EQ(gSystemVersion, "0.90.00");
    // The row is compared with the server's date, not the workstation's.
    const std::string today = sfg_GetServerDate();
    EXPECT_EQ(recordedVersion(), sm_Version() + "|" + gPCName + "|" + today);
    // The title comes from vcMainMenu; the panels show interval and version.
    EXPECT_EQ(engine.View().title, "CORVALE : WooCommerce Interface");
    // The interval panel shows 0 here, while the service row read below has RunInterval0 60.
    EXPECT_EQ(engine.View().panel1, "Interval: 0 Secs");
    EXPECT_EQ(engine.View().panel2, "Version : " + sm_Version());
    EXPECT_TRUE(engine.View().startVisible);
    EXPECT_TRUE(engine.View().closeVisible);
    EXPECT_FALSE(engine.View().stopVisible);
    EXPECT_EQ(gUserCode, "SYSTEM");
    EXPECT_EQ(gEXEName, "Tobrix");
    ASSERT_EQ(engine.Services().size(), 1u);
    EXPECT_EQ(engine.Services()[0].RunInterval0, 60);
}

// One row on plain HTTP and one on the default address; appId 2 keeps the second row distinct.
// Start-up must warn once, with the exact text woo_PlainHttpWarning builds for that address.
TEST_F(ServiceStartup, AShopOnPlainHttpIsWarnedAboutOnce) {
    RowSetup plain;
    plain.url = "http://shop.example/";
    addRow(plain);
    RowSetup tls;
    tls.appId = 2;
    addRow(tls);
    ServiceEngine engine(options());
    ASSERT_TRUE(engine.FormShow(args()));
    std::vector<std::string> warnings;
    // Only the message part of each memo line is searched, so the marks before it do not matter.
    for (const auto& line : syss_MemoLines())
        if (messageOf(line).find("plain HTTP") != std::string::npos) warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(messageOf(warnings[0]), woo_PlainHttpWarning("http://shop.example/"));
}

// A recorded version above the program's makes FormShow fail, and the row keeps its version, PC
// name and date untouched.
TEST_F(ServiceStartup, OlderProgramLeavesTheRecordedVersionAlone) {
    runSqliteScript(common, "UPDATE vcVersions SET Version = '1.01.00', LastPCName = 'NEWPC', Lastupd = '2030/01/01';");
    addRow(RowSetup{});
    ServiceEngine engine(options());
    ASSERT_FALSE(engine.FormShow(args()));
    EXPECT_EQ(recordedVersion(), "1.01.00|NEWPC|2030/01/01");
}

// Without vcMainMenu the title lookup shows SLC-004, but start-up still succeeds and gEXETitle
// falls back to the version description text.
TEST_F(ServiceStartup, TitleLookupFailureIsShownAndStartUpGoesOnWithTheVersionDescription) {
    runSqliteScript(common, "DROP TABLE vcMainMenu;");
    addRow(RowSetup{});
    ServiceEngine engine(options());
    ASSERT_TRUE(engine.FormShow(args()));
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].errorNo, "SLC-004");
    EXPECT_EQ(dialog.shown[0].message, kCR + "SQL Error on : vcMainMenu");
    EXPECT_EQ(dialog.shown[0].routine, "slc_GetEXETitle");
    EXPECT_EQ(gEXETitle, "Tobrix WooCommerce Interface");
    EXPECT_EQ(engine.State(), ServiceState::Stopped);
}

// slc_GetEXETitle looks up the name up to its first dot, so "Tobrix.exe.bak" and "Tobrix" find the
// same title; a name containing a quote is looked up as written, finds nothing and raises no
// dialog.
TEST_F(ServiceStartup, ProgramTitleUsesTheNameUpToItsFirstDot) {
    ServiceEngine engine(options());
    // FormShow is not called here, so the configuration is read and the common database connected
    // by hand.
    ASSERT_TRUE(sfg_ReadSysReg(config));
    ASSERT_TRUE(cData->ConnectDB_Common());
    EXPECT_EQ(slc_GetEXETitle("Tobrix.exe.bak"), "CORVALE : WooCommerce Interface");
    EXPECT_EQ(slc_GetEXETitle("Tobrix"), "CORVALE : WooCommerce Interface");
    EXPECT_EQ(slc_GetEXETitle("O'Brien.exe"), "");  // quoted, not found
    EXPECT_TRUE(dialog.shown.empty());
}

// Only the exact upper-case flag starts the cycle; lower case or no flag leaves the service
// Stopped with the timer off.
TEST_F(ServiceStartup, OnlyExactAutoStartsTheCycle) {
    for (const std::string flag : {"AUTO", "auto", ""}) {
        SCOPED_TRACE(flag);
        TearDown();
        SetUp();
        addRow(RowSetup{});
        ServiceEngine engine(options());
        ASSERT_TRUE(engine.FormShow(args(flag)));
        const bool started = flag == "AUTO";
        EXPECT_EQ(engine.State(), started ? ServiceState::RunningWaiting : ServiceState::Stopped);
        EXPECT_EQ(countMessages("Starting Server...."), started ? 1 : 0);
        EXPECT_EQ(engine.Timer().Enabled(), started);
        if (started) {
            // A started cycle ticks every 1000 ms.
            EXPECT_EQ(engine.Timer().Interval(), 1000);
        }
    }
}

// vcServices is read once at start-up: a later change to the start time and interval does not
// reach the next Run, which still verifies once and does not pause.
TEST_F(ServiceStartup, ServiceRowsStayAsReadUntilRestart) {
    addRow(RowSetup{});
    Calls calls;
    // installSeams counts the calls made through the service seams into calls.
    installSeams(calls);
    ServiceEngine engine(options());
    ASSERT_TRUE(engine.FormShow(args("AUTO")));
    runSqliteScript(common, "UPDATE vcServices SET StartTime = '23:59:59', RunInterval0 = 5;");
    engine.Run({1, true});
    EXPECT_EQ(calls.verify, 1);  // the row as read at start-up: window open all day
    EXPECT_EQ(countMessages("Service synchronization paused until: "), 0);
}

// A SQLTrace file set in the [Tobrix] section receives the start-up queries, and the row's
// consumer secret must not appear in it.
TEST_F(ServiceStartup, ConfiguredSqlTraceReceivesTheStartUpQueries) {
    addRow(RowSetup{});
    // The section is appended to the fixture's configuration, which keeps its [Common] settings.
    writeFile(config, readFile(config) + "[Tobrix]\nSQLTrace=" + tmp.file("trace.sql") + "\n");
    ServiceEngine engine(options());
    ASSERT_TRUE(engine.FormShow(args()));
    const std::string trace = readFile(tmp.file("trace.sql"));
    EXPECT_NE(trace.find("SELECT * FROM vcServices WITH (NOLOCK)"), std::string::npos) << trace;
    EXPECT_NE(trace.find("UPDATE vcVersions SET [Version] = "), std::string::npos) << trace;
    EXPECT_EQ(trace.find("cs_secret_value"), std::string::npos);
}

// Checks the real TLS probe on the machine running the tests; on failure the reason is printed.
TEST(TlsLayer, IsAvailableOnThisMachine) {
    std::string reason;
    EXPECT_TRUE(app_CheckTLS(reason)) << reason;
}

}  // namespace
}  // namespace tobrix::test
