#include "app/DemoSetup.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/ShopCheck.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"
#include "db/tsqlite/TsqlFunctions.h"

namespace tobrix {

namespace {

// The first company and branch of the store's demo data, when the store has
// its branch table and rows; otherwise the demo's defaults.
void pickCompanyAndBranch(const std::string& storeDb, std::string& co, std::string& branch) {
    co = "01";
    branch = "001";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(storeDb.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        tsql_RegisterSqliteFunctions(db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT CO, Branch FROM SysBranch ORDER BY CO, Branch LIMIT 1", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* c = sqlite3_column_text(st, 0);
        const auto* b = sqlite3_column_text(st, 1);
        if (c && b && *c && *b) {
            co = reinterpret_cast<const char*>(c);
            branch = reinterpret_cast<const char*>(b);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

int nowHour(ServiceClock* clock) {
    const std::time_t t = std::chrono::system_clock::to_time_t(clock ? clock->Now() : std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour;
}

}  // namespace

DemoFiles app_BuildDemo(const DemoOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(options.dir, ec);
    if (ec) throw std::runtime_error("Cannot create the demo folder \"" + options.dir + "\": " + ec.message());
    DemoFiles f;
    f.dir = fs::absolute(options.dir).lexically_normal().string();
    if (!f.dir.empty() && f.dir.back() == '/') f.dir.pop_back();
    f.commonDb = f.dir + "/common.db";
    f.storeDb = f.dir + "/store.db";
    f.config = f.dir + "/tobrix.ini";

    schema_CreateDatabase(f.commonDb, SchemaKind::Common, true);
    schema_CreateDatabase(f.storeDb, SchemaKind::Store, true);
    pickCompanyAndBranch(f.storeDb, f.co, f.branch);

    // Two service rows: the store's all-day row, and a nightly row whose
    // window is closed now, so that the log shows the window test.
    const int hour = nowHour(options.clock);
    const std::string nightStart = hour < 22 ? "22:00:00" : "04:00:00";
    const std::string nightEnd = hour < 22 ? "23:59:59" : "05:00:00";
    const std::string interval = std::to_string(options.intervalSeconds < 1 ? 1 : options.intervalSeconds);
    auto row = [&](const std::string& appId, const std::string& start, const std::string& end) {
        return "INSERT INTO vcServices (Suite, SvrName, AppID, AppName, DefCO, DefBranch, LocDBConnector, LocDBHost, "
               "LocDBDBase, LocDBUser, LocDBPswd, StartTime, EndTime, RunInterval0, StoreURL, OAuthConsumerKey, "
               "OAuthConsumerSecret) VALUES ('CORVALE', 'WCSVR', " +
               appId + ", 'DEMO', " + quote(f.co) + ", " + quote(f.branch) + ", 'SQLite', 'localhost', " +
               quote(f.storeDb) + ", '', '', " + quote(start) + ", " + quote(end) + ", " + interval + ", " +
               quote(options.storeURL) + ", " + quote(options.consumerKey) + ", " + quote(options.consumerSecret) +
               ");\n";
    };
    schema_RunScript(f.commonDb, row("1", "00:00:00", "23:59:59") + row("2", nightStart, nightEnd), "demo service rows");

    std::ofstream ini(f.config, std::ios::binary | std::ios::trunc);
    ini << "; Machine configuration of the Tobrix demo (embedded databases).\n"
        << "[Common]\n"
        << "Connector=SQLite\n"
        << "DBName=" << f.commonDb << "\n"
        << "\n[Tobrix]\n"
        << "Home=" << f.dir << "\n";
    if (!ini) throw std::runtime_error("Cannot write the demo configuration \"" + f.config + "\"");
    return f;
}

namespace {
DemoShopStarter gShopStarter;
}

void app_SetDemoShopStarter(DemoShopStarter starter) { gShopStarter = std::move(starter); }

int app_RunDemo(const DemoOptions& given, std::ostream& out, std::ostream& err) {
    DemoOptions options = given;
    DemoShop shop;
    if (gShopStarter) {
        try {
            shop = gShopStarter(options.consumerKey, options.consumerSecret);
            options.storeURL = shop.url;
        } catch (const std::exception& e) {
            err << "The demo shop could not be started: " << e.what() << "\n";
            return kExitStartupFailed;
        }
    }
    DemoFiles f;
    try {
        f = app_BuildDemo(options);
    } catch (const std::exception& e) {
        err << "The demo could not be built: " << e.what() << "\n";
        return kExitStartupFailed;
    }
    out << "Demo ERP built in " << f.dir << ":\n"
        << "  common database  " << f.commonDb << "\n"
        << "  store database   " << f.storeDb << "\n"
        << "  configuration    " << f.config << "\n"
        << "  shop             " << options.storeURL << (shop.keepAlive ? " (shop simulator, seeded)" : "") << "\n"
        << "Running: tobrix DEMO " << f.co << " " << f.branch << " --config " << f.config << " (" << options.ticks
        << " ticks)\n\n";
    out.flush();
    HeadlessOptions h;
    h.args = ServiceArgs{"DEMO", f.co, f.branch, "AUTO"};
    h.configPath = f.config;
    h.homePath = f.dir;
    h.maxTicks = options.ticks < 1 ? 1 : options.ticks;
    h.clock = options.clock;
    const int status = app_RunHeadless(h, out, err);
    if (!shop.keepAlive || status == kExitStartupFailed) return status;
    // The installer's check of the shop connection, against the demo shop.
    out << "\nChecking the shop: tobrix shop-check --config " << f.config << " DEMO " << f.co << " " << f.branch
        << "\n";
    ShopCheckOptions check;
    check.configPath = f.config;
    check.app = "DEMO";
    check.co = f.co;
    check.branch = f.branch;
    check.sku = "TEA-RB-250";
    const int checked = runShopCheck(check, out, err);
    return status != 0 ? status : checked;
}

}  // namespace tobrix
