// The `tobrix` command line: the headless service (`tobrix APP CO BRANCH
// [AUTO]`) and its subcommands (`tobrix demo`). The program's main() only
// calls cli_Main, so that tests run the same code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/ServiceEngine.h"

namespace CLI {
class App;
}

namespace tobrix {

class ServiceClock;

// The service's part of the command line, shared by the headless service and
// the window: APP CO BRANCH [AUTO], --config, --home and --sql-trace.
struct ServiceCommandLine {
    std::string app, co, branch, autoStart;  // as given
    std::string configPath, homePath, sqlTracePath;
    ServiceArgs args;                        // set by cli_ResolveServiceCommandLine
    std::string configSearched;              // where no configuration was found (configPath "")
};
// Declares those arguments and options on `app`; `autoHelp` describes what
// AUTO does in this front end. An application named like a subcommand
// follows "--".
void cli_AddServiceOptions(CLI::App& app, ServiceCommandLine& cmd, const std::string& autoHelp);
// After parsing: fills cmd.args and the default configuration path. False,
// with the complaint on `err`, when APP, CO or BRANCH is missing.
bool cli_ResolveServiceCommandLine(ServiceCommandLine& cmd, const std::string& program, std::ostream& err);
// Parses args (the program name first) with `app`: -1 when parsing went
// well, else the exit status: 0 after --help or --version, kExitUsage (2)
// after the complaint about a command line that is not valid.
int cli_Parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Runs the command line and returns the process exit status.
int cli_Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int cli_Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Tests run the service on a driven clock.
void cli_SetClockForTests(ServiceClock* clock);

// The machine configuration every command reads when none is named.
inline constexpr const char* kSystemConfigPath = "/etc/tobrix/tobrix.ini";

// Where the machine configuration is: --config (`option`), else the
// environment variable TOBRIX_CONFIG (`envValue`), else `systemPath`
// (/etc/tobrix/tobrix.ini) when it exists, else tobrix.ini in the program
// folder when it exists. "" when neither of the last two exists; `searched`
// then names both.
std::string cli_FindConfigFile(const std::string& option, const std::string& envValue, const std::string& systemPath,
                               const std::string& programFolder, std::string& searched);
// The same with the real environment, /etc/tobrix/tobrix.ini and the program's folder.
std::string cli_FindConfigFile(const std::string& option, std::string& searched);

}  // namespace tobrix
