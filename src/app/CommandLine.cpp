#include "app/CommandLine.h"

#include <CLI/CLI.hpp>

#include "app/DemoSetup.h"
#include "app/HeadlessService.h"
#include "app/ShopCheck.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

namespace {
ServiceClock* gTestClock = nullptr;
}

void cli_SetClockForTests(ServiceClock* clock) { gTestClock = clock; }

std::string cli_DefaultConfigPath(const std::string& homeFolder) {
    std::string home = homeFolder;
    if (!home.empty() && home.back() != '/') home += '/';
    return home + "tobrix.ini";
}

namespace {

const char* const kExitStatusHelp =
    "Exit status: 0 normal end; 1 the tick of --once failed (a row could not be processed);\n"
    "2 the command line is not valid, or start-up failed (the error number and text are on standard error);\n"
    "3 the process was ended by its watchdog (a second stop signal whose work did not end within a few\n"
    "seconds, or a database driver that did not return within its deadline).";

// A subcommand given where an application of the same name was meant
// (`tobrix demo 01 001`): say how to name such an application.
std::string subcommandHint(const CLI::App& app) {
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (!sub->parsed() || sub->remaining_size() == 0) continue;
        return "To serve an application named \"" + sub->get_name() + "\", put -- before APP: tobrix [OPTIONS] -- " +
               sub->get_name() + " CO BRANCH\n";
    }
    return "";
}

}  // namespace

int cli_Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Tobrix: synchronises the Corvale ERP with a WooCommerce shop.\n"
                 "Runs the service for the service rows of application APP, company CO and branch BRANCH\n"
                 "(table vcServices of the common database). Without a window the cycle starts at once;\n"
                 "the activity log goes to standard output, start-up errors to standard error.\n"
                 "SIGINT or SIGTERM stops the service after the row in progress and exits; a second\n"
                 "signal cuts the row short and ends the process within a few seconds.\n"
                 "An application named like a subcommand (demo, shop-check) follows --: tobrix -- demo 01 001",
                 "tobrix"};
    app.set_version_flag("--version", "tobrix " + sm_Version());

    std::string appName, co, branch, autoStart;
    std::string configPath, homePath, sqlTrace;
    bool once = false;
    app.add_option("APP", appName, "Application name of the service rows (vcServices.AppName)")->type_name("");
    app.add_option("CO", co, "Company of the service rows (vcServices.DefCO)")->type_name("");
    app.add_option("BRANCH", branch, "Branch of the service rows (vcServices.DefBranch)")->type_name("");
    app.add_option("AUTO", autoStart,
                   "\"AUTO\" is accepted for compatibility with the window (the headless service always\n"
                   "starts its cycle at once)")
        ->type_name("");
    app.add_option("--config", configPath, "Machine configuration file (default: tobrix.ini in the home folder)")
        ->type_name("FILE");
    app.add_option("--home", homePath,
                   "Writable home folder for SQL error files and temporary files (default: [Tobrix] Home,\n"
                   "else the program folder when writable, else ~/.tobrix)")
        ->type_name("DIR");
    app.add_flag("--once", once, "Run one tick, then exit; the status is non-zero if start-up or the tick failed");
    app.add_option("--sql-trace", sqlTrace, "Append every SQL text sent to the databases to this file")
        ->type_name("FILE");

    CLI::App* demo = app.add_subcommand("demo", "Build a fresh embedded demo ERP and run the service on it for a few ticks");
    demo->footer("Exit status: 0 the demo ran and its shop check passed; 1 a tick or the shop check failed;\n"
                 "2 the command line is not valid, or the demo could not be built or started.");
    DemoOptions demoOptions;
    demo->add_option("--dir", demoOptions.dir, "Folder for the demo databases and configuration")
        ->type_name("DIR")
        ->capture_default_str();
    demo->add_option("--ticks", demoOptions.ticks, "Number of ticks to run")
        ->type_name("N")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000));
    demo->add_option("--interval", demoOptions.intervalSeconds, "Seconds between ticks (the rows' RunInterval0)")
        ->type_name("SECS")
        ->capture_default_str()
        ->check(CLI::Range(1, 3600));
    ShopCheckOptions check;
    CLI::App* shopCheck = app.add_subcommand(
        "shop-check",
        "Prove the shop connection: probe the orders in a status and look up a SKU. The shop's address and keys\n"
        "come from the service row of APP CO BRANCH in the common database named by --config, or from the\n"
        "environment variables TOBRIX_SHOP_URL, TOBRIX_SHOP_KEY and TOBRIX_SHOP_SECRET (never from the command line).");
    shopCheck->footer("Name all of APP, CO and BRANCH (with --config), or none of them.\n"
                      "Exit status: 0 both calls worked; 1 a shop call failed; 2 the command line is not valid, or\n"
                      "the shop's address or keys could not be found.");
    shopCheck->add_option("--config", check.configPath, "Machine configuration file")->type_name("FILE");
    shopCheck->add_option("APP", check.app, "Application name of the service row")->type_name("");
    shopCheck->add_option("CO", check.co, "Company of the service row")->type_name("");
    shopCheck->add_option("BRANCH", check.branch, "Branch of the service row")->type_name("");
    shopCheck->add_option("--status", check.status, "Order status to probe")
        ->type_name("STATUS")
        ->capture_default_str();
    shopCheck->add_option("--sku", check.sku, "SKU to look up")->type_name("SKU")->capture_default_str();
    app.require_subcommand(0, 1);
    // Set last: a subcommand takes its parent's footer when it is added.
    app.footer(std::string(kExitStatusHelp) +
               "\nMachine configuration (INI): [Common] Connector (SQLite or a SQL Server connector), Host, DBName,\n"
               "User, Pswd; [Tobrix] Home, ServicePassword (the service user's password), SqlServerDriver,\n"
               "SqlServerPort, SqlLoginTimeout, SqlQueryTimeout, CAFile, HttpConnectTimeout, HttpTimeout, SQLTrace.\n"
               "Try the service on a fresh embedded ERP: tobrix demo");

    std::vector<std::string> argvRev(args.rbegin(), args.rend());
    if (!argvRev.empty()) argvRev.pop_back();  // the program name
    try {
        app.parse(argvRev);
    } catch (const CLI::ExtrasError&) {
        // Named here in the order given (CLI11's own message lists them backwards).
        std::string extras;
        for (const std::string& a : app.remaining(true)) extras += (extras.empty() ? "" : " ") + a;
        err << "tobrix: unexpected arguments: " << extras << "\nRun with --help for more information.\n"
            << subcommandHint(app);
        return kExitUsage;
    } catch (const CLI::ParseError& e) {
        // --help and --version end well; every other parse error is a usage error.
        const int code = app.exit(e, out, err);
        if (code == 0) return kExitOk;
        return kExitUsage;
    }

    if (shopCheck->parsed()) {
        const int named = !check.app.empty() + !check.co.empty() + !check.branch.empty();
        if (named != 0 && named != 3) {
            err << "tobrix shop-check: APP, CO and BRANCH together name the service row; give all three or none\n"
                   "(see tobrix shop-check --help)\n";
            return kExitUsage;
        }
        return runShopCheck(check, out, err);
    }
    if (demo->parsed()) {
        demoOptions.clock = gTestClock;
        return app_RunDemo(demoOptions, out, err);
    }

    if (appName.empty() || co.empty() || branch.empty()) {
        err << "tobrix: APP, CO and BRANCH are required (see tobrix --help)\n";
        return kExitUsage;
    }
    HeadlessOptions h;
    h.args = ServiceArgs{appName, co, branch, autoStart};
    h.homePath = homePath;
    h.configPath = !configPath.empty() ? configPath : cli_DefaultConfigPath(sfg_ChooseHomeFolder(homePath));
    h.sqlTracePath = sqlTrace;
    h.once = once;
    h.clock = gTestClock;
    return app_RunHeadless(h, out, err);
}

int cli_Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return cli_Main(args, out, err);
}

}  // namespace tobrix
