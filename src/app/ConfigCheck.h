// `tobrix check-config`: checks a machine configuration the way the service
// would read it (every warning and error naming its line), opens the common
// database it names and lists the service rows the service would run, with
// what is wrong with each; with --stores it also opens each row's store
// database. Like `nginx -t`, for an administrator and for the unit's
// ExecStartPre=.
//
// Exit status: 0 the service can start with it (warnings are allowed, and a
// database that cannot be reached is reported but does not fail the check,
// because the service waits for it); 2 it cannot: the file is missing or
// holds an error, or no service row matches APP CO BRANCH, or the service
// rows cannot be read.
#pragma once

#include <ostream>
#include <string>

namespace tobrix {

struct ConfigCheckOptions {
    std::string configPath;      // "" : none was found (configSearched says where it was looked for)
    std::string configSearched;
    std::string app, co, branch;  // all three, or none: every service row of this service
    bool stores = false;          // open each row's store database too
    bool journal = false;         // standard output is the journal: lines carry syslog priorities
};

int app_RunCheckConfig(const ConfigCheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tobrix
