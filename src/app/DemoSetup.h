// The demo on the embedded ERP: fresh common and store databases built from
// the bundled schema with demo data, a service row for application "DEMO",
// a machine configuration naming them, and a few ticks of the headless service.
#pragma once

#include <ostream>
#include <string>

#include "app/HeadlessService.h"

namespace tobrix {

struct DemoOptions {
    std::string dir = ".demo";  // created if missing; the databases in it are replaced
    int ticks = 3;
    int intervalSeconds = 2;
    ServiceClock* clock = nullptr;  // tests drive the clock
};

struct DemoFiles {
    std::string dir, commonDb, storeDb, config;
    std::string co, branch;
};

// Builds the databases and the configuration; throws std::runtime_error
// naming what failed.
DemoFiles app_BuildDemo(const DemoOptions& options);

// Builds the demo and runs the service on it; returns the service's exit status.
int app_RunDemo(const DemoOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tobrix
