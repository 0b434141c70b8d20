// The `tobrix` command line: the headless service (`tobrix APP CO BRANCH
// [AUTO]`) and its subcommands (`tobrix demo`). The program's main() only
// calls cli_Main, so that tests run the same code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tobrix {

class ServiceClock;

// Runs the command line and returns the process exit status.
int cli_Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int cli_Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Tests run the service on a driven clock.
void cli_SetClockForTests(ServiceClock* clock);

// The default machine configuration: tobrix.ini in the home folder.
std::string cli_DefaultConfigPath(const std::string& homeFolder);

}  // namespace tobrix
