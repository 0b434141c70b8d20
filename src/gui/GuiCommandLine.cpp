/*
 * Parses the window's command line with CLI11 through the same helpers as the headless service. It
 * then copies the resolved arguments and paths into the thread's options. It returns -1 when the
 * window should open, or otherwise the exit status.
 */
#include "gui/GuiCommandLine.h"

#include <CLI/CLI.hpp>

#include "app/CommandLine.h"
#include "app/HeadlessService.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

int gui_ParseCommandLine(const std::vector<std::string>& args, TServiceThread::Options& options, std::ostream& out,
                         std::ostream& err) {
    CLI::App app{"Tobrix service window: synchronises the Corvale ERP with a WooCommerce shop.\n"
                 "Opens the service window for the service rows of application APP, company CO and branch\n"
                 "BRANCH (table vcServices of the common database). The cycle starts with the Start button,\n"
                 "or at once when the fourth argument is AUTO (in capitals).",
                 "tobrix-gui"};
    app.footer("Exit status: 0 the window was closed; 2 the command line is not valid, or start-up failed\n"
               "(the error dialog said why).\n"
               "The headless service with the same arguments: tobrix --help");
    app.set_version_flag("--version", "tobrix-gui " + sm_Version());
    ServiceCommandLine service;
    cli_AddServiceOptions(app, service, "\"AUTO\" starts the cycle without a click on Start");
    // A non-negative status from cli_Parse ends the program here (help, version or a bad command
    // line); a negative one carries on.
    if (const int status = cli_Parse(app, args, out, err); status >= 0) return status;
    // A command line that parses but cannot be resolved exits with kExitStartupFailed; err is
    // handed over for the complaint.
    if (!cli_ResolveServiceCommandLine(service, "tobrix-gui", err)) return kExitStartupFailed;
    options.args = service.args;
    options.configPath = service.configPath;
    options.configSearched = service.configSearched;
    options.homePath = service.homePath;
    options.sqlTracePath = service.sqlTracePath;
    return -1;
}

}  // namespace tobrix
