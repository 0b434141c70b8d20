#include "app/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdlib>

#include "app/DemoSetup.h"
#include "app/HeadlessService.h"
#include "app/QueueAdmin.h"
#include "app/ShopCheck.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

namespace {
ServiceClock* gTestClock = nullptr;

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
        return "To serve an application named \"" + sub->get_name() + "\", put -- before APP: " + app.get_name() +
               " [OPTIONS] -- " + sub->get_name() + " CO BRANCH\n";
    }
    return "";
}
}  // namespace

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
    } catch (const CLI::ExtrasError&) {
        // Named here in the order given (CLI11's own message lists them backwards).
        std::string extras;
        for (const std::string& a : app.remaining(true)) extras += (extras.empty() ? "" : " ") + a;
        err << app.get_name() << ": unexpected arguments: " << extras << "\nRun with --help for more information.\n"
            << subcommandHint(app);
        return kExitUsage;
    } catch (const CLI::ParseError& e) {
        // --help and --version end well; every other parse error is a usage error.
        return app.exit(e, out, err) == 0 ? kExitOk : kExitUsage;
    }
    return -1;
}

void cli_AddServiceOptions(CLI::App& app, ServiceCommandLine& cmd, const std::string& autoHelp) {
    app.add_option("APP", cmd.app, "Application name of the service rows (vcServices.AppName)")->type_name("");
    app.add_option("CO", cmd.co, "Company of the service rows (vcServices.DefCO)")->type_name("");
    app.add_option("BRANCH", cmd.branch, "Branch of the service rows (vcServices.DefBranch)")->type_name("");
    app.add_option("AUTO", cmd.autoStart, autoHelp)->type_name("");
    app.add_option("--config", cmd.configPath, "Machine configuration file (default: tobrix.ini in the home folder)")
        ->type_name("FILE");
    app.add_option("--home", cmd.homePath,
                   "Writable home folder for SQL error files and temporary files (default: [Tobrix] Home,\n"
                   "else the program folder when writable, else ~/.tobrix)")
        ->type_name("DIR");
    app.add_option("--sql-trace", cmd.sqlTracePath, "Append every SQL text sent to the databases to this file")
        ->type_name("FILE");
}

bool cli_ResolveServiceCommandLine(ServiceCommandLine& cmd, const std::string& program, std::ostream& err) {
    if (cmd.app.empty() || cmd.co.empty() || cmd.branch.empty()) {
        err << program << ": APP, CO and BRANCH are required (see " << program << " --help)\n";
        return false;
    }
    cmd.args = ServiceArgs{cmd.app, cmd.co, cmd.branch, cmd.autoStart};
    if (cmd.configPath.empty()) cmd.configPath = cli_DefaultConfigPath(sfg_ChooseHomeFolder(cmd.homePath));
    return true;
}

int cli_Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Tobrix: synchronises the Corvale ERP with a WooCommerce shop.\n"
                 "Runs the service for the service rows of application APP, company CO and branch BRANCH\n"
                 "(table vcServices of the common database). Without a window the cycle starts at once;\n"
                 "the activity log goes to standard output, start-up errors to standard error.\n"
                 "SIGINT or SIGTERM stops the service after the row in progress and exits; a second\n"
                 "signal cuts the row short and ends the process within a few seconds.\n"
                 "An application named like a subcommand (demo, shop-check, status, requeue) follows --:\n"
                 "tobrix -- demo 01 001",
                 "tobrix"};
    app.set_version_flag("--version", "tobrix " + sm_Version());

    ServiceCommandLine service;
    bool once = false;
    cli_AddServiceOptions(app, service,
                          "\"AUTO\" is accepted for compatibility with the window (the headless service always\n"
                          "starts its cycle at once)");
    app.add_flag("--once", once, "Run one tick, then exit; the status is non-zero if start-up or the tick failed");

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
    QueueAdminOptions statusOptions;
    CLI::App* status = app.add_subcommand(
        "status", "Show the trigger queue and the orders of the service rows of APP CO BRANCH (reads only)");
    status->footer("Exit status: 0 shown; 1 a store database or the shop could not be read; 2 the command line or\n"
                   "the configuration is not valid.");
    status->add_option("APP", statusOptions.app, "Application name of the service rows")->type_name("")->required();
    status->add_option("CO", statusOptions.co, "Company")->type_name("")->required();
    status->add_option("BRANCH", statusOptions.branch, "Branch")->type_name("")->required();
    status->add_option("--config", statusOptions.configPath, "Machine configuration file (default: tobrix.ini in the home folder)")
        ->type_name("FILE");
    status->add_flag("--json", statusOptions.json, "Print JSON for monitoring tools");
    status->add_option("--order-status", statusOptions.orderStatus, "Shop status of the orders the import fetches")
        ->type_name("STATUS")
        ->capture_default_str();
    status->add_flag("--no-shop", statusOptions.noShop, "Do not ask the shop how many orders wait there");
    QueueAdminOptions requeueOptions;
    CLI::App* requeue = app.add_subcommand(
        "requeue", "Set chosen triggers of the service rows of APP CO BRANCH back to waiting, in one transaction");
    requeue->footer("Exit status: 0 done; 1 a store database could not be changed; 2 the command line or the\n"
                    "configuration is not valid.");
    requeue->add_option("APP", requeueOptions.app, "Application name of the service rows")->type_name("")->required();
    requeue->add_option("CO", requeueOptions.co, "Company")->type_name("")->required();
    requeue->add_option("BRANCH", requeueOptions.branch, "Branch")->type_name("")->required();
    requeue->add_option("--config", requeueOptions.configPath, "Machine configuration file (default: tobrix.ini in the home folder)")
        ->type_name("FILE");
    requeue->add_option("--status", requeueOptions.status, "Only triggers in this status (1, 2, 5 or 9)")->type_name("S");
    requeue->add_option("--txtp", requeueOptions.txtp, "Only triggers whose transaction type starts with this")
        ->type_name("TYPE");
    requeue->add_option("--since", requeueOptions.since, "Only triggers processed on or after this date")
        ->type_name("DATE");
    requeue->add_option("--recid", requeueOptions.recid, "Only this trigger")->type_name("N")->check(CLI::PositiveNumber);
    requeue->add_flag("--dry-run", requeueOptions.dryRun, "List the triggers without changing them");
    app.require_subcommand(0, 1);
    // Set last: a subcommand takes its parent's footer when it is added.
    app.footer(std::string(kExitStatusHelp) +
               "\nMachine configuration (INI): [Common] Connector (SQLite or a SQL Server connector), Host, DBName,\n"
               "User, Pswd; [Tobrix] Home, ServicePassword (the service user's password), SqlServerDriver,\n"
               "SqlServerPort, SqlLoginTimeout, SqlQueryTimeout, CAFile, HttpConnectTimeout, HttpTimeout, HttpRetries,\n"
               "HttpRetryWaitMs, HttpRetryAfterMax, HttpCallDeadline, SQLTrace.\n"
               "Try the service on a fresh embedded ERP: tobrix demo");

    if (const int status = cli_Parse(app, args, out, err); status >= 0) return status;

    if (shopCheck->parsed()) {
        const int named = !check.app.empty() + !check.co.empty() + !check.branch.empty();
        if (named != 0 && named != 3) {
            err << "tobrix shop-check: APP, CO and BRANCH together name the service row; give all three or none\n"
                   "(see tobrix shop-check --help)\n";
            return kExitUsage;
        }
        return runShopCheck(check, out, err);
    }
    if (status->parsed() || requeue->parsed()) {
        QueueAdminOptions& q = status->parsed() ? statusOptions : requeueOptions;
        if (q.configPath.empty()) q.configPath = cli_DefaultConfigPath(sfg_ChooseHomeFolder(""));
        return status->parsed() ? app_RunStatus(q, out, err) : app_RunRequeue(q, out, err);
    }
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

    if (!cli_ResolveServiceCommandLine(service, "tobrix", err)) return kExitUsage;
    HeadlessOptions h;
    h.args = service.args;
    h.homePath = service.homePath;
    h.configPath = service.configPath;
    h.sqlTracePath = service.sqlTracePath;
    h.once = once;
    h.journal = app_IsJournalStream(1);
    h.clock = gTestClock;
    return app_RunHeadless(h, out, err);
}

int cli_Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return cli_Main(args, out, err);
}

}  // namespace tobrix
