// The demo on the embedded ERP: fresh common and store databases built from
// the bundled schema with demo data, a service row for application "DEMO",
// a machine configuration naming them, and a few ticks of the headless service.
// Or the same on a SQL Server: the tables and demo data installed in one empty
// database that holds both the common and the store tables.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/HeadlessService.h"

namespace tobrix {

struct DemoOptions {
    std::string dir = ".demo";  // created if missing; the databases in it are replaced
    int ticks = 3;
    int intervalSeconds = 2;
    ServiceClock* clock = nullptr;  // tests drive the clock
    // The shop the service rows name.
    std::string storeURL = "http://127.0.0.1:8089/";
    std::string consumerKey = "ck_demo_key";
    std::string consumerSecret = "cs_demo_secret";
    // An ODBC connection string (Driver, Server, Port, Database, UID, PWD) of
    // an empty SQL Server database to use instead of embedded files.
    std::string sqlServer;
    // The service window program: when set, the demo runs in the window
    // (started as "DEMO CO BRANCH AUTO") instead of headless, for as long as
    // the window is open; the demo's shop and picture server serve it meanwhile.
    std::string windowProgram;
};

// A shop for the demo: its address and whatever keeps it running.
struct DemoShop {
    std::string url;
    std::shared_ptr<void> keepAlive;
};
// Starts a seeded shop that accepts the given keys; throws std::runtime_error
// when it cannot. The program installs one (the shop simulator); without it
// the demo's rows name an address where no shop answers.
using DemoShopStarter = std::function<DemoShop(const std::string& key, const std::string& secret)>;
void app_SetDemoShopStarter(DemoShopStarter starter);

struct DemoFiles {
    std::string dir, config;
    std::string commonDb, storeDb;  // the files, or the SQL Server database (both the same)
    std::string co, branch;
};

// The FTP server the demo uploads its pictures to, and whatever keeps it running.
struct DemoImageHost {
    std::string host;
    int port = 0;
    std::string user, password;
    std::shared_ptr<void> keepAlive;
};
// Starts an FTP server storing into `rootDir`; throws std::runtime_error when
// it cannot. The program installs one (pyftpdlib); without it the demo's
// pictures are not uploaded.
using DemoImageHostStarter = std::function<DemoImageHost(const std::string& rootDir)>;
void app_SetDemoImageHostStarter(DemoImageHostStarter starter);

// Adds what makes the demo publish to the shop: the picture of CAP-001, the
// picture parameters pointing at `host` (when given), and queue rows that
// publish the mug, the hoodie with its two sizes and the cap. Throws
// std::runtime_error naming what failed.
void app_AddDemoPublishing(const DemoOptions& options, const DemoFiles& files, const DemoImageHost* host);

// Builds the databases and the configuration; throws std::runtime_error
// naming what failed.
DemoFiles app_BuildDemo(const DemoOptions& options);

// Builds the demo and runs the service on it; returns the service's exit status.
int app_RunDemo(const DemoOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tobrix
