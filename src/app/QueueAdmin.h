// `tobrix status` and `tobrix requeue`: what an administrator needs to watch
// the trigger queue of a service and to send failed triggers again.
//
// Both read the service rows of APP CO BRANCH from the common database named
// by the machine configuration and open each row's store database. `status`
// only reads; `requeue` sets the chosen triggers back to waiting ("0") in one
// transaction per store database.
#pragma once

#include <ostream>
#include <string>

namespace tobrix {

struct QueueAdminOptions {
    std::string configPath;
    std::string homePath;  // status: the service's home folder (its status file); "" as the service chooses it
    std::string app, co, branch;
    // status
    bool json = false;
    std::string orderStatus = "processing";  // the shop status the order import fetches (SYS 166)
    bool noShop = false;                     // do not ask the shop for its waiting orders
    // requeue filters (at least one is required)
    std::string status;  // the trigger's status ("2", "5", "9", "1")
    std::string txtp;    // transaction type, or its start ("STKSP")
    std::string since;   // processed on or after this date ("yyyy/mm/dd" or "yyyy-mm-dd")
    long long recid = 0;
    bool dryRun = false;
};

// `status` also shows what the running service recorded in its status file
// (ServiceStatusFile.h): its state, the last tick and, per row, the last
// tick's result and the last error.
//
// Exit status: 0 done; 1 a store database (or, for status, the shop) could
// not be read, or (status) the service's last tick failed for a row; 2 the
// command line or the configuration is not valid.
int app_RunStatus(const QueueAdminOptions& o, std::ostream& out, std::ostream& err);
int app_RunRequeue(const QueueAdminOptions& o, std::ostream& out, std::ostream& err);

}  // namespace tobrix
