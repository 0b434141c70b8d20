// `tobrix check-config`: the template, broken files, databases that cannot
// be reached, and the service rows it lists.
#include <functional>
#include <sstream>

#include "ProcessHelpers.h"
#include "ServiceFixture.h"
#include "app/CommandLine.h"
#include "app/ConfigCheck.h"

namespace tobrix::test {
namespace {

// Runs `tobrix check-config` inside the test process against the fixture's `config` file and
// common database, capturing the report in `out` and usage errors in `err`.
class CheckConfig : public ServiceFixture {
protected:
    // Both streams are emptied first, so each report holds only this run. The program name and
    // subcommand go in front of the caller's arguments, and the status from cli_Main comes back: 0
    // for valid, 2 for refused in these tests.
    int check(std::vector<std::string> args) {
        out.str("");
        err.str("");
        args.insert(args.begin(), {"tobrix", "check-config"});
        return cli_Main(args, out, err);
    }
    std::ostringstream out, err;
};

// The shipped template names a SQL Server; here it stands at a closed port.
// A database that cannot be reached is reported, not failed: the service
// waits for it.
TEST_F(CheckConfig, TheTemplateChecksAndAnUnreachableCommonDatabaseIsOnlyReported) {
    std::string text = readFile(std::string(TOBRIX_SOURCE_DIR) + "/packaging/tobrix.ini");
    const int closed = freeLoopbackPort();
    // 26 and 18 are the lengths of the searched texts, so each replace swaps exactly that key and
    // value. If the template lacked the text, find would give npos and replace would throw
    // std::out_of_range.
    text.replace(text.find("Host=sqlserver.example.lan"), 26, "Host=127.0.0.1");
    text.replace(text.find("SqlServerPort=1433"), 18, "SqlServerPort=" + std::to_string(closed));
    writeFile(config, text);
    // The status is 0 even though nothing listens on `closed`. The failed connection only adds a
    // warning line and the start-up wait.
    EXPECT_EQ(check({"--config", config, "WEB", "01", "001"}), 0) << out.str() << err.str();
    const std::string report = out.str();
    EXPECT_NE(report.find("Common database: SQL Server through ODBC driver \"FreeTDS\", port " +
                          std::to_string(closed) + ", server \"127.0.0.1\", database \"CorvaleCommon\""),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("  warning: it cannot be reached now: Error connecting to common database"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("the service waits for it at start-up for 300 s"), std::string::npos) << report;
    EXPECT_NE(report.find("The configuration is valid (1 warning)."), std::string::npos) << report;
    EXPECT_EQ(report.find("change-me"), std::string::npos);  // the template's password
}

// The rows the service would run, each with what is wrong with it; with
// --stores each store database is opened, and one that cannot be reached
// is a warning.
TEST_F(CheckConfig, ListsTheServiceRowsAndWhatIsWrongWithEach) {
    RowSetup good;
    good.appId = 1;
    addRow(good);
    RowSetup bad;
    bad.appId = 2;
    bad.url = "ftp://shop.example/";
    bad.start = "6:00";
    // The directory does not exist, so opening the store database fails and gives the third
    // warning below.
    bad.database = tmp.path() + "/nowhere/store.db";
    bad.pswd = "st0rePass";
    addRow(bad);
    RowSetup other;  // another branch: not this service's
    other.appId = 3;
    other.branch = "002";
    addRow(other);
    // `--stores` makes the check open each row's store database. Without it, the "connected" and
    // "cannot be reached" lines would not appear.
    EXPECT_EQ(check({"--config", config, "--stores", "WEB", "01", "001"}), 0) << out.str() << err.str();
    const std::string report = out.str();
    // The count is 2, not 3, because row 3 belongs to branch 002 and is filtered out by the APP CO
    // BRANCH on the command line.
    EXPECT_NE(report.find("Service rows for WEB 01/001: 2\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  AppID 1 (WEB 01/001): store database \"" + store +
                          "\" on \"localhost\", window 00:00:00 to 23:59:59, every 60 s, shop https://shop.example/\n"
                          "    store database: connected.\n"),
              std::string::npos)
        << report;
    for (const char* says :
         {"    warning: the shop address is not an http:// or https:// address: the service skips this row",
          "    warning: StartTime \"6:00\" is not a time of day written hh:mm:ss.",
          "    warning: the store database cannot be reached: Cannot open embedded database"})
        EXPECT_NE(report.find(says), std::string::npos) << says << "\n" << report;
    EXPECT_EQ(report.find("AppID 3"), std::string::npos);
    EXPECT_EQ(report.find("st0rePass"), std::string::npos);
    // Three warnings come from row 2: the non-HTTP shop address, the malformed StartTime and the
    // unreachable store database. Row 1 adds none.
    EXPECT_NE(report.find("The configuration is valid (3 warnings)."), std::string::npos) << report;

    // Without APP CO BRANCH: every row of this service.
    EXPECT_EQ(check({"--config", config}), 0);
    // With no APP CO BRANCH given, the branch filter is gone, so row 3 is counted as well.
    EXPECT_NE(out.str().find("Service rows for this service (any APP CO BRANCH): 3"), std::string::npos) << out.str();
}

// What the service would refuse at start-up fails the check with status 2.
TEST_F(CheckConfig, WhatStopsTheServiceFailsTheCheck) {
    addRow(RowSetup{});
    struct Case {
        std::string name;
        std::function<void(CheckConfig&)> arrange;
        std::vector<std::string> args;
        std::string says;
    };
    // Each case arranges exactly one fault, which is why every case expects the report to end "1
    // error".
    const std::vector<Case> cases = {
        {"a key twice", [](CheckConfig& t) { writeFile(t.config, readFile(t.config) + "[Tobrix]\nHome=a\nHome=b\n"); },
         {}, "  error: line 6: [Tobrix] Home is given a second time (first on line 5)"},
        {"no row for the command line", [](CheckConfig&) {}, {"WEB", "01", "009"},
         "error: no service row for WEB 01/009 in vcServices"},
        {"the service table unreadable", [](CheckConfig& t) { runSqliteScript(t.common, "DROP TABLE vcServices;"); },
         {"WEB", "01", "001"}, "error: SQL Error on Table: vcServices: "},
        {"a file that is not there", [](CheckConfig& t) { t.config += ".missing"; }, {},
         "  error: Machine configuration file not found: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes the config file or the common database. Rebuilding the fixture gives
        // every case a fresh pair, so one case's fault cannot leak into the next.
        TearDown();
        SetUp();
        addRow(RowSetup{});
        // The arrangement runs after addRow. This way the DROP TABLE case also removes the row
        // just added, and the missing-file case renames a config that exists.
        c.arrange(*this);
        std::vector<std::string> args{"--config", config};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(check(args), 2) << out.str();
        EXPECT_NE(out.str().find(c.says), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("The configuration is NOT valid: 1 error. The service would not start with it."),
                  std::string::npos)
            << out.str();
    }
    // Two of the three positional values are rejected as a usage error. The message goes to `err`,
    // not to the report.
    EXPECT_EQ(check({"--config", config, "WEB", "01"}), 2);
    EXPECT_NE(err.str().find("give all three or none"), std::string::npos) << err.str();
    // Default options carry no config path. Calling app_RunCheckConfig directly shows the refusal
    // quoting the locations listed in `configSearched`.
    ConfigCheckOptions none;
    none.configSearched = "\"/etc/tobrix/tobrix.ini\" and \"/opt/tobrix.ini\"";
    EXPECT_EQ(app_RunCheckConfig(none, out, err), 2);
    EXPECT_NE(out.str().find("no machine configuration found: looked for \"/etc/tobrix/tobrix.ini\""),
              std::string::npos);
}

}  // namespace
}  // namespace tobrix::test
