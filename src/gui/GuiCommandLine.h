// The `tobrix-gui` command line: the same service arguments and options as
// the headless `tobrix` (APP CO BRANCH [AUTO], --config, --home, --sql-trace),
// parsed by the same code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "gui/TServiceThread.h"

namespace tobrix {

// Parses the command line. Returns -1 when the window should open with
// `options`; otherwise the exit status (help or version printed, or a
// complaint written to `err`).
int gui_ParseCommandLine(const std::vector<std::string>& args, TServiceThread::Options& options, std::ostream& out,
                         std::ostream& err);

}  // namespace tobrix
