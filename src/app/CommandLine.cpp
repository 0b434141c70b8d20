/*
 * Builds the program's command line with CLI11 and sends each parsed form to its runner. cli_Main
 * declares the headless service's positionals and options and five subcommands with their options,
 * then parses through cli_Parse. It then checks which subcommand, if any, was parsed and hands
 * that subcommand's filled options struct to the matching app_Run function, falling back to the
 * headless service when none was parsed. cli_Parse returns -1 to mean "go on", otherwise an exit
 * status that cli_Main returns at once. Commands that read the machine configuration resolve its
 * path through cli_FindConfigFile, and the demo and the headless service both receive the clock a
 * test installed with cli_SetClockForTests.
 */
#include "app/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>

#include "app/ConfigCheck.h"
#include "app/DemoSetup.h"
#include "app/HeadlessService.h"
#include "app/QueueAdmin.h"
#include "app/ShopCheck.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

namespace {
// Null unless a test installs a clock. It is copied into the demo and headless options at
// dispatch, so it must be set before cli_Main runs and stay valid during that call; it is not
// owned here.
ServiceClock* gTestClock = nullptr;

// Put first in the top-level footer, so the exit statuses lead the help's closing text; each
// subcommand states its own statuses in its own footer.
const char* const kExitStatusHelp =
    "Exit status: 0 normal end; 1 the tick of --once failed (a row could not reach its shop or its store\n"
    "database, could not write, or could not be processed); 2 the command line is not valid, or the\n"
    "configuration is not, or start-up failed for a reason a restart cannot mend (program version, no\n"
    "service row; the error number and text are on standard error); 3 the process was ended by its watchdog\n"
    "(a second stop signal whose work did not end within a few seconds, or a database driver that did not\n"
    "return within its deadline); 4 start-up gave up on an outage (the common database stayed unreachable\n"
    "for StartupRetryTime seconds, or the home folder's disk is full): a supervisor starts it again.";

// A subcommand given where an application of the same name was meant
// (`tobrix demo 01 001`): say how to name such an application.
std::string subcommandHint(const CLI::App& app) {
    // An empty filter yields every subcommand, and the first one that was parsed yet left
    // arguments over gives the hint. With `tobrix demo 01 001`, demo is parsed and 01 001 remain,
    // so the text suggests `tobrix [OPTIONS] -- demo CO BRANCH`.
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (!sub->parsed() || sub->remaining_size() == 0) continue;
        return "To serve an application named \"" + sub->get_name() + "\", put -- before APP: " + app.get_name() +
               " [OPTIONS] -- " + sub->get_name() + " CO BRANCH\n";
    }
    // No subcommand kept extras, so the complaint ends without a hint.
    return "";
}
}  // namespace

// Only stores the pointer; the clock reaches a run through the next cli_Main.
void cli_SetClockForTests(ServiceClock* clock) { gTestClock = clock; }

// Each step stops at the first non-blank value. A value from option or envValue is trimmed and
// returned without checking that the file exists, so a wrong --config only shows when the file is
// read; only the two fallback paths are tested for existence.
std::string cli_FindConfigFile(const std::string& option, const std::string& envValue, const std::string& systemPath,
                               const std::string& programFolder, std::string& searched) {
    // Cleared first, so a caller never sees a stale list after a successful lookup.
    searched.clear();
    // An option of " /srv/t.ini " returns "/srv/t.ini"; an option made only of spaces falls
    // through to the environment value.
    if (!sfg_Trim(option).empty()) return sfg_Trim(option);
    if (!sfg_Trim(envValue).empty()) return sfg_Trim(envValue);
    std::string folder = programFolder;
    // Joins the folder with exactly one slash: "/opt/tobrix" and "/opt/tobrix/" both give
    // "/opt/tobrix/tobrix.ini", and an empty folder gives the relative "tobrix.ini".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string beside = folder + "tobrix.ini";
    for (const std::string& candidate : {systemPath, beside}) {
        // The error_code overload does not throw, so a path that cannot be examined counts as
        // absent and the search goes on.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    // Filled only on failure, naming both fallback paths in the order they were tried, for the
    // caller's message.
    searched = "\"" + systemPath + "\" and \"" + beside + "\"";
    return "";
}

// An unset TOBRIX_CONFIG is passed as an empty string and so is skipped.
std::string cli_FindConfigFile(const std::string& option, std::string& searched) {
    const char* env = std::getenv("TOBRIX_CONFIG");
    return cli_FindConfigFile(option, env ? env : "", kSystemConfigPath, sm_ProgramFolder(), searched);
}

int cli_Parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // This CLI11 parse overload takes the arguments in reverse order and consumes them from the
    // back, so the list is reversed. The program name, now last, is dropped before parsing.
    std::vector<std::string> argvRev(args.rbegin(), args.rend());
    if (!argvRev.empty()) argvRev.pop_back();  // the program name
    try {
        app.parse(argvRev);
    } catch (const CLI::ExtrasError&) {
        // Named here in the order given (CLI11's own message lists them backwards).
        std::string extras;
        // Collects the leftover arguments, including those a subcommand left, joined with single
        // spaces.
        for (const std::string& a : app.remaining(true)) extras += (extras.empty() ? "" : " ") + a;
        err << app.get_name() << ": unexpected arguments: " << extras << "\nRun with --help for more information.\n"
            << subcommandHint(app);
        return kExitUsage;
    } catch (const CLI::ParseError& e) {
        // --help and --version end well; every other parse error is a usage error.
        return app.exit(e, out, err) == 0 ? kExitOk : kExitUsage;
    }
    // -1 is never an exit status; callers treat any value of 0 or more as the status to return.
    return -1;
}

// The positional order APP, CO, BRANCH, AUTO follows the order of these calls. An empty type_name
// keeps the help from printing a type after each positional.
void cli_AddServiceOptions(CLI::App& app, ServiceCommandLine& cmd, const std::string& autoHelp) {
    app.add_option("APP", cmd.app, "Application name of the service rows (vcServices.AppName)")->type_name("");
    app.add_option("CO", cmd.co, "Company of the service rows (vcServices.DefCO)")->type_name("");
    app.add_option("BRANCH", cmd.branch, "Branch of the service rows (vcServices.DefBranch)")->type_name("");
    app.add_option("AUTO", cmd.autoStart, autoHelp)->type_name("");
    app.add_option("--config", cmd.configPath,
                   "Machine configuration file (default: $TOBRIX_CONFIG, else /etc/tobrix/tobrix.ini,\n"
                   "else tobrix.ini in the program folder)")
        ->type_name("FILE");
    app.add_option("--home", cmd.homePath,
                   "Writable home folder for SQL error files and temporary files (default: [Tobrix] Home,\n"
                   "else the program folder when writable, else ~/.tobrix)")
        ->type_name("DIR");
    app.add_option("--sql-trace", cmd.sqlTracePath, "Append every SQL text sent to the databases to this file")
        ->type_name("FILE");
}

// AUTO is optional and may stay empty, and --home and --sql-trace pass through unchanged.
// configPath is replaced by the resolved path, which is empty when nothing was found, with
// configSearched then naming the places tried; that case is not refused here.
bool cli_ResolveServiceCommandLine(ServiceCommandLine& cmd, const std::string& program, std::ostream& err) {
    if (cmd.app.empty() || cmd.co.empty() || cmd.branch.empty()) {
        err << program << ": APP, CO and BRANCH are required (see " << program << " --help)\n";
        return false;
    }
    cmd.args = ServiceArgs{cmd.app, cmd.co, cmd.branch, cmd.autoStart};
    cmd.configPath = cli_FindConfigFile(cmd.configPath, cmd.configSearched);
    return true;
}

// The options structs live on this frame and CLI11 writes into them while parsing, so each is read
// only after cli_Parse returns -1. The subcommands are tested in a fixed order and at most one can
// be parsed, so the first match decides; with none, the top-level positionals run the headless
// service.
int cli_Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Tobrix: synchronises the Corvale ERP with a WooCommerce shop.\n"
                 "Runs the service for the service rows of application APP, company CO and branch BRANCH\n"
                 "(table vcServices of the common database). Without a window the cycle starts at once;\n"
                 "the activity log goes to standard output, start-up errors to standard error.\n"
                 "SIGINT or SIGTERM stops the service after the row in progress and exits; a second\n"
                 "signal cuts the row short and ends the process within a few seconds. SIGHUP reads the\n"
                 "configuration and the service rows again between ticks (one that does not check is\n"
                 "refused and the running one kept) and reopens the SQL trace file.\n"
                 "An application named like a subcommand (demo, shop-check, status, requeue, check-config)\n"
                 "follows --: tobrix -- demo 01 001",
                 "tobrix"};
    // --version ends parsing through a CLI11 ParseError, which cli_Parse turns into exit status 0.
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
    // Values outside 1 to 1000 are refused as a usage error during parsing, before the demo
    // starts.
    demo->add_option("--ticks", demoOptions.ticks, "Number of ticks to run")
        ->type_name("N")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000));
    demo->add_option("--interval", demoOptions.intervalSeconds, "Seconds between ticks (the rows' RunInterval0)")
        ->type_name("SECS")
        ->capture_default_str()
        ->check(CLI::Range(1, 3600));
    // A plain flag rather than an option, so the connection string, which holds a password, never
    // appears among the process arguments; it is read from the environment at dispatch.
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
    // Optional here; the all-or-none rule is enforced after parsing, since these declarations do
    // not express it.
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
    status->footer("Exit status: 0 shown; 1 a store database or the shop could not be read, or the service's last\n"
                   "tick failed for a row; 2 the command line or the configuration is not valid.");
    // status and requeue make all three positionals required, so CLI11 itself refuses a partial
    // row name with the usage status.
    status->add_option("APP", statusOptions.app, "Application name of the service rows")->type_name("")->required();
    status->add_option("CO", statusOptions.co, "Company")->type_name("")->required();
    status->add_option("BRANCH", statusOptions.branch, "Branch")->type_name("")->required();
    status->add_option("--config", statusOptions.configPath,
                       "Machine configuration file (default: $TOBRIX_CONFIG, else /etc/tobrix/tobrix.ini, else\n"
                       "tobrix.ini in the program folder)")
        ->type_name("FILE");
    status->add_option("--home", statusOptions.homePath,
                       "The service's home folder, where it keeps its status file (default: as the service\n"
                       "chooses it; an instance of the systemd unit uses /var/lib/tobrix/<instance>)")
        ->type_name("DIR");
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
    requeue->add_option("--config", requeueOptions.configPath,
                        "Machine configuration file (default: $TOBRIX_CONFIG, else /etc/tobrix/tobrix.ini, else\n"
                        "tobrix.ini in the program folder)")
        ->type_name("FILE");
    requeue->add_option("--status", requeueOptions.status, "Only triggers in this status (1, 2, 5 or 9)")->type_name("S");
    requeue->add_option("--txtp", requeueOptions.txtp, "Only triggers whose transaction type starts with this")
        ->type_name("TYPE");
    requeue->add_option("--since", requeueOptions.since, "Only triggers processed on or after this date")
        ->type_name("DATE");
    // PositiveNumber refuses zero and negative values at parse time.
    requeue->add_option("--recid", requeueOptions.recid, "Only this trigger")->type_name("N")->check(CLI::PositiveNumber);
    requeue->add_flag("--dry-run", requeueOptions.dryRun, "List the triggers without changing them");
    ConfigCheckOptions checkConfig;
    CLI::App* checkConfigCmd = app.add_subcommand(
        "check-config",
        "Check the machine configuration as the service reads it (each warning and error names its line), open\n"
        "the common database it names and list the service rows the service would run (all of this service's\n"
        "rows, or those of APP CO BRANCH)");
    checkConfigCmd->footer("Exit status: 0 the service can start with it (warnings allowed; a database that cannot be\n"
                           "reached is reported, since the service waits for it); 2 it cannot: the file is missing\n"
                           "or holds an error, or no service row matches, or the service rows cannot be read.");
    checkConfigCmd->add_option("--config", checkConfig.configPath,
                               "Machine configuration file (default: $TOBRIX_CONFIG, else /etc/tobrix/tobrix.ini,\n"
                               "else tobrix.ini in the program folder)")
        ->type_name("FILE");
    checkConfigCmd->add_option("APP", checkConfig.app, "Application name of the service rows")->type_name("");
    checkConfigCmd->add_option("CO", checkConfig.co, "Company")->type_name("");
    checkConfigCmd->add_option("BRANCH", checkConfig.branch, "Branch")->type_name("");
    checkConfigCmd->add_flag("--stores", checkConfig.stores, "Also open each service row's store database");
    // At most one subcommand is parsed per run, which lets the dispatch below stop at the first
    // one it finds.
    app.require_subcommand(0, 1);
    // Set last: a subcommand takes its parent's footer when it is added.
    app.footer(std::string(kExitStatusHelp) +
               "\nMachine configuration (INI; remarks only on lines of their own, starting with ; or #): [Common]\n"
               "Connector (SQLite or a SQL Server connector), Host, DBName, User, Pswd; [Tobrix] Home,\n"
               "ServicePassword (the service user's password), SqlServerDriver, SqlServerPort, SqlLoginTimeout,\n"
               "SqlQueryTimeout, CAFile, HttpConnectTimeout, HttpTimeout, HttpRetries, HttpRetryWaitMs,\n"
               "HttpRetryAfterMax, HttpCallDeadline, SQLTrace, BatchPublishing, StartupRetryTime, FoldIdleTicks.\n"
               "Check one with: tobrix check-config --config FILE\n"
               "Try the service on a fresh embedded ERP: tobrix demo");

    // Any value of 0 or more ends the run here: 0 after --help or --version, kExitUsage after a
    // command line that is not valid.
    if (const int status = cli_Parse(app, args, out, err); status >= 0) return status;

    if (shopCheck->parsed()) {
        // Each non-empty name counts 1, so named runs from 0 to 3. APP and CO without BRANCH give
        // 2 and are refused.
        const int named = !check.app.empty() + !check.co.empty() + !check.branch.empty();
        if (named != 0 && named != 3) {
            err << "tobrix shop-check: APP, CO and BRANCH together name the service row; give all three or none\n"
                   "(see tobrix shop-check --help)\n";
            return kExitUsage;
        }
        return runShopCheck(check, out, err);
    }
    if (checkConfigCmd->parsed()) {
        const int named = !checkConfig.app.empty() + !checkConfig.co.empty() + !checkConfig.branch.empty();
        if (named != 0 && named != 3) {
            err << "tobrix check-config: APP, CO and BRANCH together name the service rows; give all three or none\n"
                   "(see tobrix check-config --help)\n";
            return kExitUsage;
        }
        // An empty result is not refused here; app_RunCheckConfig reports it with the places
        // searched and exits 2.
        checkConfig.configPath = cli_FindConfigFile(checkConfig.configPath, checkConfig.configSearched);
        // File descriptor 1 is standard output; when it is the journal, the report lines carry
        // syslog priority prefixes.
        checkConfig.journal = app_IsJournalStream(1);
        return app_RunCheckConfig(checkConfig, out, err);
    }
    if (status->parsed() || requeue->parsed()) {
        // Both subcommands use QueueAdminOptions, so one path serves both: status->parsed() picks
        // the struct, the message prefix and the runner.
        QueueAdminOptions& q = status->parsed() ? statusOptions : requeueOptions;
        std::string searched;
        q.configPath = cli_FindConfigFile(q.configPath, searched);
        // Unlike check-config, a missing configuration is a usage error here, reported before any
        // runner starts.
        if (q.configPath.empty()) {
            err << (status->parsed() ? "status" : "requeue") << ": no machine configuration found: looked for "
                << searched << " (name it with --config FILE or TOBRIX_CONFIG)\n";
            return kExitUsage;
        }
        return status->parsed() ? app_RunStatus(q, out, err) : app_RunRequeue(q, out, err);
    }
    if (demo->parsed()) {
        // Null outside tests.
        demoOptions.clock = gTestClock;
        if (demoOnSqlServer) {
            const char* conn = std::getenv("TOBRIX_SQLSERVER");
            // An unset or empty variable ends the demo before anything is built, with
            // kExitStartupFailed rather than the usage status.
            if (!conn || !*conn) {
                err << "tobrix demo --sqlserver: the environment variable TOBRIX_SQLSERVER is not set\n";
                return kExitStartupFailed;
            }
            demoOptions.sqlServer = conn;
        }
        return app_RunDemo(demoOptions, out, err);
    }

    // Reached only when no subcommand was parsed. A missing APP, CO or BRANCH is a usage error. A
    // missing configuration file is not refused here; it travels on as an empty configPath
    // together with configSearched.
    if (!cli_ResolveServiceCommandLine(service, "tobrix", err)) return kExitUsage;
    HeadlessOptions h;
    h.args = service.args;
    h.homePath = service.homePath;
    h.configPath = service.configPath;
    h.configSearched = service.configSearched;
    h.sqlTracePath = service.sqlTracePath;
    h.once = once;
    h.journal = app_IsJournalStream(1);
    h.clock = gTestClock;
    return app_RunHeadless(h, out, err);
}

int cli_Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args;
    // argv[0] is kept, because cli_Parse drops the program name itself.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return cli_Main(args, out, err);
}

}  // namespace tobrix
