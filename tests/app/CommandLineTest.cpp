// The `tobrix` command line and the headless service: exit statuses, options,
// signals and the demo.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "ServiceFixture.h"
#include "app/CommandLine.h"
#include "app/HeadlessService.h"
#include "db/DataModules.h"

namespace tobrix::test {
namespace {

// Runs the real command-line entry point against the ServiceFixture's files and database, with the
// fixture's clock plugged in.
class CommandLine : public ServiceFixture {
protected:
    void SetUp() override {
        // The base set-up runs first and then the command line is pointed at this fixture's clock.
        // TearDown undoes the two in reverse, clearing the pointer so that nothing after this test
        // reads this fixture's clock.
        ServiceFixture::SetUp();
        cli_SetClockForTests(&clock);
    }
    void TearDown() override {
        cli_SetClockForTests(nullptr);
        ServiceFixture::TearDown();
    }
    // Clears both streams so that each check sees only this run's output. "tobrix" is put in front
    // as the program name, so callers pass only what follows it.
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        args.insert(args.begin(), "tobrix");
        return cli_Main(args, out, err);
    }
    // The service row WEB 01 001, with this fixture's configuration and a temporary home. Extra
    // arguments go after these, so service({"--once"}) ends with --once.
    std::vector<std::string> service(std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"WEB", "01", "001", "--config", config, "--home", tmp.path()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    std::ostringstream out, err;
};

TEST_F(CommandLine, OnceExitsWithTheOutcomeOfStartUpAndTheTick) {
    // Each case rebuilds the fixture with TearDown and SetUp so that rows and seams from the
    // previous case do not carry over. Exit 0 means success or nothing to do, 1 a failed row, and
    // 2 a failed start-up.
    struct Case {
        std::string name;
        std::function<void(CommandLine&)> arrange;
        int status;
    };
    const std::vector<Case> cases = {
        {"all well",
         [](CommandLine& t) {
             t.addRow(RowSetup{});
             // Static so that the object given to installSeams outlives this captureless lambda
             // and still exists while run executes.
             static Calls calls;
             t.installSeams(calls);
         },
         0},
        {"outside the window is no failure",
         [](CommandLine& t) {
             RowSetup r;
             // A start time of 23:30 keeps the row from running at the fixture clock's time, and
             // that is not counted as a failure.
             r.start = "23:30:00";
             t.addRow(r);
         },
         0},
        {"store unreachable",
         [](CommandLine& t) {
             RowSetup r;
             // A database file that does not exist makes the store connection fail. That fails the
             // row, giving 1, but not the start-up.
             r.database = t.tmp.path() + "/missing.db";
             t.addRow(r);
         },
         1},
        {"unexpected error in the row",
         [](CommandLine& t) {
             t.addRow(RowSetup{});
             static Calls calls;
             t.installSeams(calls);
             // The outbound pass is replaced so that the row throws. The exception is reported as
             // a failed row with exit 1, and err stays empty.
             app_Seams().outboundPass = [] { throw std::logic_error("bad state"); };
         },
         1},
        {"start-up fails", [](CommandLine&) {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        EXPECT_EQ(run(service({"--once"})), c.status) << out.str() << err.str();
        // This case adds no service row at all. Start-up failures go to err with error number
        // 000-010 and the server never starts; in the other cases err stays empty and out shows
        // both the start and the stop.
        if (c.status == 2) {
            EXPECT_NE(err.str().find("System Error"), std::string::npos);
            EXPECT_NE(err.str().find("Error Number : 000-010"), std::string::npos) << err.str();
            EXPECT_EQ(out.str().find("Starting Server...."), std::string::npos);
        } else {
            EXPECT_EQ(err.str(), "");
            EXPECT_NE(out.str().find("Starting Server...."), std::string::npos);
            EXPECT_NE(out.str().find("Service stopped"), std::string::npos);
        }
    }
}

TEST_F(CommandLine, HeadlessLogGoesToStandardOutputLineByLine) {
    addRow(RowSetup{});
    Calls calls;
    installSeams(calls);
    // Fixes the clock so that every expected line carries the same known second.
    clock.SetLocalTime(2024, 12, 11, 19, 5, 33);
    ASSERT_EQ(run(service({"--once"})), 0);
    std::istringstream in(out.str());
    std::vector<std::string> lines;
    // The log is split on newlines, so each entry has to end with its own line break to be found
    // whole.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 6u);
    // Connecting to the common database is the very first line logged.
    EXPECT_EQ(lines[0], " <- [12/11-19:05:33]  Connected to Common DB");
    EXPECT_NE(std::find(lines.begin(), lines.end(), " -> [12/11-19:05:33]  Starting Server...."), lines.end());
    // --once runs its tick at once: no second of idling after the start.
    EXPECT_NE(std::find(lines.begin(), lines.end(), " -> [12/11-19:05:33]  Connecting to Store Database..."),
              lines.end());
    // One --once run makes exactly one outbound pass.
    EXPECT_EQ(calls.outbound, 1);
}

// Without --config: TOBRIX_CONFIG, then /etc/tobrix/tobrix.ini, then
// tobrix.ini beside the program; the home folder is no longer looked in.
TEST_F(CommandLine, ConfigurationIsLookedForInItsPlacesInOrder) {
    namespace fs = std::filesystem;
    const std::string system = tmp.file("etc/tobrix.ini"), program = tmp.path() + "/bin";
    fs::create_directories(tmp.path() + "/etc");
    fs::create_directories(program);
    struct Case {
        std::string name, option, env;
        bool systemExists, besideExists;
        std::string expected;
    } cases[] = {
        {"--config wins", "/x/given.ini", "/x/env.ini", true, true, "/x/given.ini"},
        {"then TOBRIX_CONFIG", "", "/x/env.ini", true, true, "/x/env.ini"},
        {"then /etc/tobrix", "", "", true, true, system},
        {"then the program folder", "", "", false, true, program + "/tobrix.ini"},
        {"none", "", "", false, false, ""},
    };
    // Both candidate files are removed first, then only those the case expects are written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(system);
        fs::remove(program + "/tobrix.ini");
        if (c.systemExists) writeFile(system, "[Common]\n");
        if (c.besideExists) writeFile(program + "/tobrix.ini", "[Common]\n");
        std::string searched;
        // The option and environment values are returned without any check on disk, since neither
        // /x/given.ini nor /x/env.ini exists. Only the two fixed places are tested for existence.
        EXPECT_EQ(cli_FindConfigFile(c.option, c.env, system, program, searched), c.expected);
        // searched names both fixed places, each quoted and joined by "and", only when nothing was
        // found; otherwise it stays empty.
        if (c.expected.empty())
            EXPECT_EQ(searched, "\"" + system + "\" and \"" + program + "/tobrix.ini\"");
        else
            EXPECT_EQ(searched, "");
    }
    // The environment variable reaches the service (the unit sets it).
    addRow(RowSetup{});
    // Set only around this one run and removed right after, so later tests do not inherit it. This
    // command line has no --config.
    setenv("TOBRIX_CONFIG", config.c_str(), 1);
    const int status = run({"WEB", "01", "001", "--home", tmp.path(), "--once"});
    unsetenv("TOBRIX_CONFIG");
    EXPECT_EQ(status, 1);  // no login in this build: the row fails
    // Reaching the common database shows that the configuration was taken from TOBRIX_CONFIG.
    EXPECT_NE(out.str().find("Connected to Common DB"), std::string::npos) << err.str();
}

TEST_F(CommandLine, SqlTraceOptionWritesTheTraceWithoutSecrets) {
    RowSetup r;
    // A store password that must not appear in the trace or in the log.
    r.pswd = "st0rePass";
    addRow(r);
    Calls calls;
    installSeams(calls);
    const std::string trace = tmp.file("trace.sql");
    ASSERT_EQ(run(service({"--once", "--sql-trace", trace})), 0);
    const std::string text = readFile(trace);
    // The version query shows that the trace file was written at all.
    EXPECT_NE(text.find("SELECT [Version], [Description] FROM vcVersions"), std::string::npos) << text;
    // Each listed value must be absent from both the trace file and the standard-output log.
    for (const char* secret : {"st0rePass", "cs_secret_value", "QUOBAT"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        EXPECT_EQ(out.str().find(secret), std::string::npos) << secret;
    }
}

TEST_F(CommandLine, HelpAndUsageErrors) {
    // --help alone exits 0 and prints to out; each part below must appear somewhere in it.
    EXPECT_EQ(run({"--help"}), 0);
    const std::string help = out.str();
    for (const char* part : {"Usage: tobrix [OPTIONS] [APP] [CO] [BRANCH] [AUTO] [SUBCOMMAND]", "--config FILE",
                             "--home DIR", "--once", "--sql-trace FILE", "demo", "SIGTERM", "ServicePassword",
                             "SqlQueryTimeout", "2 the command line is not valid",
                             "3 the process was ended by its watchdog",
                             "tobrix -- demo 01 001"})
        EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
    // Strings that must not appear anywhere in the help.
    for (const char* wrong : {"(0x)", " TEXT"}) EXPECT_EQ(help.find(wrong), std::string::npos) << wrong;
    // Each subcommand's help ends with its own exit statuses, not the service's.
    for (const char* sub : {"demo", "shop-check"}) {
        SCOPED_TRACE(sub);
        // A subcommand's help leaves out the machine-configuration section and ends with its own
        // exit statuses.
        EXPECT_EQ(run({sub, "--help"}), 0);
        EXPECT_EQ(out.str().find("Machine configuration (INI)"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("Exit status: 0 "), std::string::npos) << out.str();
    }
    // out now holds the output of the loop's last run, which is the shop-check help.
    EXPECT_NE(out.str().find("Name all of APP, CO and BRANCH"), std::string::npos);
    // demo's help is run again so that its own options can be checked.
    EXPECT_EQ(run({"demo", "--help"}), 0);
    EXPECT_NE(out.str().find("--ticks N"), std::string::npos);
    EXPECT_NE(out.str().find("--dir DIR"), std::string::npos);

    // Every usage error exits 2 and says what is wrong.
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"WEB", "01"}, "tobrix: APP, CO and BRANCH are required (see tobrix --help)"},
        {{"WEB", "01", "001", "--no-such-option"}, "--no-such-option"},
        {{"WEB", "01", "001", "AUTO", "x", "y"}, "tobrix: unexpected arguments: x y\n"},
        {{"demo", "--ticks", "0"}, "--ticks"},
        {{"demo", "01", "001"},
         "tobrix: unexpected arguments: 01 001\nRun with --help for more information.\n"
         "To serve an application named \"demo\", put -- before APP: tobrix [OPTIONS] -- demo CO BRANCH"},
        {{"shop-check", "--config", config, "DEMO"},
         "tobrix shop-check: APP, CO and BRANCH together name the service row; give all three or none"},
        {{"shop-check", "DEMO", "01", "001"},
         "shop-check: a service row needs the machine configuration (--config FILE)."},
    };
    for (const Case& c : cases) {
        // Names the case by its first two arguments, so every case in the table needs at least
        // two.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // Every usage error exits 2 and writes to err. The check is a substring, so a case can
        // name just the offending option.
        EXPECT_EQ(run(c.args), 2);
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
}

// An application named like a subcommand is served when it follows "--".
TEST_F(CommandLine, ApplicationNamedLikeASubcommandFollowsDoubleDash) {
    for (const char* name : {"demo", "shop-check"}) {
        // Each name gets a fresh fixture and a row whose application has that name. The "--"
        // before it makes the name count as APP rather than as a subcommand.
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        RowSetup r;
        r.appName = name;
        addRow(r);
        Calls calls;
        installSeams(calls);
        EXPECT_EQ(run({"--config", config, "--home", tmp.path(), "--once", "--", name, "01", "001"}), 0) << err.str();
        // The row-count line shows that the name was taken as APP, and the single outbound pass
        // shows that the row ran.
        EXPECT_NE(out.str().find(std::string("Service rows read for ") + name + " 01/001: 1"), std::string::npos)
            << out.str();
        EXPECT_EQ(calls.outbound, 1);
    }
}

// A configuration the service cannot use, or places it cannot write to, end
// start-up with the reason; the optional SQL trace is only warned about.
TEST_F(CommandLine, UnusableConfigurationAndPlacesAreSaid) {
    addRow(RowSetup{});
    Calls calls;
    installSeams(calls);
    // A minimal usable configuration, the common database over SQLite, to which cases append their
    // own sections.
    const std::string common = "[Common]\nConnector=SQLite\nDBName=" + this->common + "\n";
    struct Case {
        std::string name, configText;
        std::vector<std::string> args;
        std::string errorNo, says;
    };
    const std::vector<Case> cases = {
        {"--config names a folder", "", {"WEB", "01", "001", "--config", tmp.path(), "--home", tmp.path()}, "000-001",
         "The machine configuration \"" + tmp.path() + "\" is a folder, not a file."},
        {"HttpTimeout=abc", common + "[Tobrix]\nHttpTimeout=abc\n", service(), "000-001",
         "[Tobrix] HttpTimeout=abc is not valid"},
        {"HttpTimeout negative", common + "[Tobrix]\nHttpTimeout=-5\n", service(), "000-001",
         "[Tobrix] HttpTimeout=-5 is not valid"},
        {"--home /proc/x", common, {"WEB", "01", "001", "--config", config, "--home", "/proc/x"}, "000-012",
         "The home folder \"/proc/x/\" cannot be used: the folder TEMP cannot be created"},
        {"[Tobrix] Home on a read-only place", common + "[Tobrix]\nHome=/proc/tobrix-home\n",
         {"WEB", "01", "001", "--config", config}, "000-012", "The home folder \"/proc/tobrix-home/\" cannot be used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's text replaces the configuration file. The folder case writes an empty file
        // and points --config at the folder instead.
        writeFile(config, c.configText);
        std::vector<std::string> args = c.args;
        args.push_back("--once");
        // Each bad case exits 2 with its error number and reason in err: 000-001 for the
        // configuration, 000-012 for the home folder.
        EXPECT_EQ(run(args), 2);
        EXPECT_NE(err.str().find("Error Number : " + c.errorNo), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        // calls is shared by every case, so verify staying at 0 shows that no case got past
        // start-up to a row.
        EXPECT_EQ(calls.verify, 0);
    }
    // A home folder that fails is not created, not even in part.
    EXPECT_FALSE(std::filesystem::exists("/proc/x"));

    // A home folder where nothing can be written (for a user other than root).
    if (geteuid() != 0) {
        writeFile(config, common);
        const std::string ro = tmp.path() + "/read-only";
        // All the expected subfolders exist, and only SQL is then made read-only, with read and
        // search for the owner.
        std::filesystem::create_directories(ro + "/SQL");
        for (const char* dir : {"TEMP", "LOGS", "PDF", "Upgrades", "Session"})
            std::filesystem::create_directories(ro + "/" + dir);
        std::filesystem::permissions(ro + "/SQL",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_EQ(run({"WEB", "01", "001", "--config", config, "--home", ro, "--once"}), 2);
        EXPECT_NE(err.str().find("no file can be written in " + ro + "/SQL/"), std::string::npos) << err.str();
        // Write permission is restored so that the temporary folder can be removed afterwards.
        std::filesystem::permissions(ro + "/SQL", std::filesystem::perms::owner_all);
    }

    // The SQL trace is a support aid: a trace that cannot be written is
    // warned about and the service runs.
    writeFile(config, common);
    // An unwritable trace still gives exit 0. The warning, with the system's reason, goes to out
    // rather than err.
    EXPECT_EQ(run(service({"--once", "--sql-trace", "/nonexistent/x.sql"})), 0) << err.str();
    EXPECT_NE(out.str().find("?  [12/11-12:00:00]  The SQL trace file \"/nonexistent/x.sql\" cannot be written (No "
                             "such file or directory); the service runs without a SQL trace."),
              std::string::npos)
        << out.str();
    // The only outbound pass in this test: the failing cases and the read-only home never reached
    // a row.
    EXPECT_EQ(calls.outbound, 1);
}

TEST_F(CommandLine, SignalStopsAfterTheRowInProgressAndCloses) {
    RowSetup first;
    // Two rows with different application ids, so the test can see whether the second one starts.
    first.appId = 1;
    addRow(first);
    RowSetup second;
    second.appId = 2;
    addRow(second);
    Calls calls;
    installSeams(calls);
    // Raised from inside the first row's inbound pass, so the stop arrives while a row is in
    // progress.
    app_Seams().inboundPass = [&] {
        ++calls.inbound;
        std::raise(SIGTERM);
        syss_WriteMemo("inbound done", lmtInformation, ldIn);  // the signal is seen at this log entry
    };
    app_Seams().outboundPass = [&] {
        ++calls.outbound;
        syss_WriteMemo("100 records processed.", lmtInformation, ldIn);
    };
    // No tick limit: only the signal ends the service.
    EXPECT_EQ(run(service()), 0);
    // One signal is counted. A single signal only asks for a stop, so the abort flag stays false,
    // as the end of the test checks.
    EXPECT_EQ(app_SignalCount(), 1);
    EXPECT_EQ(calls.inbound, 1);
    EXPECT_EQ(calls.outbound, 1);  // the row in progress completed
    // verify ran once, for the first row only.
    EXPECT_EQ(calls.verify, 1);    // the second row was not started
    // Without a window each line comes when its event happens, in order;
    // there is no button to press.
    const std::string log = out.str();
    // Each search starts where the previous line was found, so the lines must appear in this
    // order. The row's own output comes after the stop is announced.
    size_t at = 0;
    for (const char* line : {"Starting Server....", "Stop signal received: the service stops after the row in progress",
                             "Stopping service....", "100 records processed.", "Service stopped"}) {
        const size_t next = log.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << " (in order)\n" << log;
        at = next;
    }
    // With no window there is no prompt to press a start button.
    EXPECT_EQ(log.find("Press [START SERVER] to Begin..."), std::string::npos);
    EXPECT_FALSE(app_AbortFlag().load());
}

// The stop signals must not break the call they interrupt: a write of the
// log to a full pipe or a database read would otherwise fail with EINTR.
TEST_F(CommandLine, StopSignalsRestartInterruptedCalls) {
    addRow(RowSetup{});
    Calls calls;
    installSeams(calls);
    // -1 marks that the pass has not run. The flags are read inside the pass, while the service's
    // handlers are installed.
    int flagsInt = -1, flagsTerm = -1;
    app_Seams().inboundPass = [&] {
        struct sigaction cur {};
        sigaction(SIGINT, nullptr, &cur);
        flagsInt = cur.sa_flags;
        sigaction(SIGTERM, nullptr, &cur);
        flagsTerm = cur.sa_flags;
    };
    ASSERT_EQ(run(service({"--once"})), 0) << out.str() << err.str();
    ASSERT_NE(flagsInt, -1);
    // Both stop signals must carry SA_RESTART.
    EXPECT_NE(flagsInt & SA_RESTART, 0);
    EXPECT_NE(flagsTerm & SA_RESTART, 0);
}

TEST_F(CommandLine, SecondSignalCutsTheRowShort) {
    addRow(RowSetup{});
    Calls calls;
    installSeams(calls);
    app_Seams().inboundPass = [&] {
        ++calls.inbound;
        // Two SIGINTs in a row: the second sets the abort flag at once rather than waiting for the
        // row to end.
        std::raise(SIGINT);
        std::raise(SIGINT);
        EXPECT_TRUE(app_AbortFlag().load());  // a shop transfer checking the flag gives up now
    };
    EXPECT_EQ(run(service()), 0);
    // The row stops after its inbound pass, so there is no outbound pass, and the skip is logged;
    // the exit status is still 0.
    EXPECT_EQ(calls.inbound, 1);
    EXPECT_EQ(calls.outbound, 0);
    EXPECT_NE(out.str().find("Closing: the rest of this service row's work is skipped."), std::string::npos);
}

TEST_F(CommandLine, DemoBuildsTheEmbeddedErpAndRunsAFewTicks) {
    const std::string dir = tmp.path() + "/demo";
    // The same folder is used twice, so the second round has to succeed over the files left by the
    // first.
    for (int round = 0; round < 2; ++round) {  // a second run replaces the databases
        SCOPED_TRACE(round);
        ASSERT_EQ(run({"demo", "--dir", dir, "--ticks", "2", "--interval", "5"}), 0) << err.str();
        const std::string log = out.str();
        for (const std::string& part : std::vector<std::string>{"Connected to Common DB", "Version check: this program ", "Service rows read for DEMO ",
              "Starting Server....", "Connecting to Store Database...",
              " Local Database: \"" + dir + "/store.db\"", "Service synchronization paused until: ",
              "Stopping service....", "Service stopped"})
            EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(log.find("Press [START SERVER] to Begin..."), std::string::npos);
        // The demo's shop secret is never written to the log.
        EXPECT_EQ(log.find("cs_demo_secret"), std::string::npos);
        size_t connects = 0;
        // Counts every occurrence of the line: two ticks give two store connections, one per tick.
        for (size_t p = log.find("Connecting to Store Database..."); p != std::string::npos;
             p = log.find("Connecting to Store Database...", p + 1))
            ++connects;
        EXPECT_EQ(connects, 2u);
        EXPECT_TRUE(std::filesystem::exists(dir + "/common.db"));
        EXPECT_TRUE(std::filesystem::exists(dir + "/store.db"));
        // The demo writes its own tobrix.ini, which points at the common database it built in the
        // given folder.
        EXPECT_NE(readFile(dir + "/tobrix.ini").find("DBName=" + dir + "/common.db"), std::string::npos);
    }
}

}  // namespace
}  // namespace tobrix::test
