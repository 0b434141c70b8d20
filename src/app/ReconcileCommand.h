// `tobrix reconcile APP CO BRANCH`: compares the shop with the ERP and reports
// (and with --fix repairs) where they have drifted apart. The comparison
// itself lives above publishing and the imports (src/reconcile), whose
// figures it reuses; the composition root installs it here, so that the
// command line, which lives on this floor, can run it.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace tobrix {

struct ReconcileOptions {
    std::string configPath;  // machine configuration (found as for the service)
    std::string homePath;    // the service's home folder, where its status file is ("" as the service chooses it)
    std::string app, co, branch;
    bool json = false;       // the report as JSON on standard output
    bool fix = false;        // queue repairs of prices, stock and missing products
    std::string only;        // "", "prices", "stock", "products" or "orders"
};

// Exit statuses of the command.
inline constexpr int kReconcileInSync = 0;
inline constexpr int kReconcileDrift = 1;
inline constexpr int kReconcileNotCompared = 2;

using ReconcileRunner = std::function<int(const ReconcileOptions&, std::ostream& out, std::ostream& err)>;

// Installed once at start-up by the composition root.
void app_SetReconcileRunner(ReconcileRunner runner);

// Runs the installed comparison; without one (a build without it) says so
// on `err` and answers kReconcileNotCompared.
int app_RunReconcile(const ReconcileOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tobrix
