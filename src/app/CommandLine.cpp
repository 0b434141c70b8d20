#include "app/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdlib>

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

int cli_Parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> argvRev(args.rbegin(), args.rend());
    if (!argvRev.empty()) argvRev.pop_back();  // the program name
    try {
        app.parse(argvRev);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, out, err);
    }
    return -1;
}

void cli_AddServiceOptions(CLI::App& app, ServiceCommandLine& cmd, const std::string& positionalHelp) {
    app.add_option("APP CO BRANCH [AUTO]", cmd.positional, positionalHelp)->expected(0, 4);
    app.add_option("--config", cmd.configPath, "Machine configuration file (default: tobrix.ini in the home folder)");
    app.add_option("--home", cmd.homePath,
                   "Writable home folder for SQL error files and temporary files (default: [Tobrix] Home,\n"
                   "else the program folder when writable, else ~/.tobrix)");
    app.add_option("--sql-trace", cmd.sqlTracePath, "Append every SQL text sent to the databases to this file");
}

bool cli_ResolveServiceCommandLine(ServiceCommandLine& cmd, const std::string& program, std::ostream& err) {
    const auto& p = cmd.positional;
    if (p.size() < 3) {
        err << program << ": APP, CO and BRANCH are required (see " << program << " --help)\n";
        return false;
    }
    cmd.args = ServiceArgs{p[0], p[1], p[2], p.size() > 3 ? p[3] : ""};
    if (cmd.configPath.empty()) cmd.configPath = cli_DefaultConfigPath(sfg_ChooseHomeFolder(cmd.homePath));
    return true;
}

int cli_Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Tobrix: synchronises the Corvale ERP with a WooCommerce shop.\n"
                 "Runs the service for the service rows of application APP, company CO and branch BRANCH\n"
                 "(table vcServices of the common database). Without a window the cycle starts at once;\n"
                 "the activity log goes to standard output, start-up errors to standard error.\n"
                 "SIGINT or SIGTERM stops the service after the row in progress and exits; a second\n"
                 "signal cuts the row short.",
                 "tobrix"};
    app.footer(
        "Exit status: 0 normal end, 1 the tick of --once failed (a row could not be processed),\n"
        "2 start-up failed (the error number and text are on standard error).\n"
        "Machine configuration (INI): [Common] Connector (SQLite or a SQL Server connector), Host, DBName,\n"
        "User, Pswd; [Tobrix] Home, ServicePassword (the service user's password), SqlServerDriver, SqlServerPort,\n"
        "CAFile, HttpConnectTimeout, HttpTimeout, SQLTrace.\n"
        "Try the service on a fresh embedded ERP: tobrix demo");
    app.set_version_flag("--version", "tobrix " + sm_Version());

    ServiceCommandLine service;
    bool once = false;
    cli_AddServiceOptions(app, service,
                          "Application name, company and branch of the service rows; \"AUTO\" is accepted for\n"
                          "compatibility with the window (the headless service always starts its cycle)");
    app.add_flag("--once", once, "Run one tick, then exit; the status is non-zero if start-up or the tick failed");

    CLI::App* demo = app.add_subcommand("demo", "Build a fresh embedded demo ERP and run the service on it for a few ticks");
    DemoOptions demoOptions;
    demo->add_option("--dir", demoOptions.dir, "Folder for the demo databases and configuration")
        ->capture_default_str();
    demo->add_option("--ticks", demoOptions.ticks, "Number of ticks to run")->capture_default_str()->check(
        CLI::Range(1, 1000));
    demo->add_option("--interval", demoOptions.intervalSeconds, "Seconds between ticks (the rows' RunInterval0)")
        ->capture_default_str()
        ->check(CLI::Range(1, 3600));
    bool demoOnSqlServer = false;
    demo->add_flag("--sqlserver", demoOnSqlServer,
                   "Install the demo in an empty SQL Server database instead of embedded files: one database\n"
                   "holds the common and the store tables. Its ODBC connection string (Driver, Server, Port,\n"
                   "Database, UID, PWD) comes from the environment variable TOBRIX_SQLSERVER (never from the\n"
                   "command line)");
    ShopCheckOptions check;
    CLI::App* shopCheck = app.add_subcommand(
        "shop-check",
        "Prove the shop connection: probe the orders in a status and look up a SKU. The shop's address and keys\n"
        "come from the service row of APP CO BRANCH in the common database named by --config, or from the\n"
        "environment variables TOBRIX_SHOP_URL, TOBRIX_SHOP_KEY and TOBRIX_SHOP_SECRET (never from the command line).\n"
        "Exit status 0 only when both calls worked.");
    shopCheck->add_option("--config", check.configPath, "Machine configuration file");
    shopCheck->add_option("APP", check.app, "Application name of the service row");
    shopCheck->add_option("CO", check.co, "Company of the service row");
    shopCheck->add_option("BRANCH", check.branch, "Branch of the service row");
    shopCheck->add_option("--status", check.status, "Order status to probe")->capture_default_str();
    shopCheck->add_option("--sku", check.sku, "SKU to look up")->capture_default_str();
    app.require_subcommand(0, 1);

    if (const int status = cli_Parse(app, args, out, err); status >= 0) return status;

    if (shopCheck->parsed()) return runShopCheck(check, out, err);
    if (demo->parsed()) {
        demoOptions.clock = gTestClock;
        if (demoOnSqlServer) {
            const char* conn = std::getenv("TOBRIX_SQLSERVER");
            if (!conn || !*conn) {
                err << "tobrix demo --sqlserver: the environment variable TOBRIX_SQLSERVER is not set\n";
                return kExitStartupFailed;
            }
            demoOptions.sqlServer = conn;
        }
        return app_RunDemo(demoOptions, out, err);
    }

    if (!cli_ResolveServiceCommandLine(service, "tobrix", err)) return kExitStartupFailed;
    HeadlessOptions h;
    h.args = service.args;
    h.homePath = service.homePath;
    h.configPath = service.configPath;
    h.sqlTracePath = service.sqlTracePath;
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
