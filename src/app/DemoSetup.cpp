#include "app/DemoSetup.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/ShopCheck.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SchemaDdl.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

namespace {

// The first company and branch of the store's demo data, when the store has
// its branch table and rows; otherwise the demo's defaults.
void pickCompanyAndBranch(Database& store, std::string& co, std::string& branch) {
    co = "01";
    branch = "001";
    try {
        const ResultSet rs = store.query("SELECT [CO], [Branch] FROM SysBranch ORDER BY [CO], [Branch]");
        if (!rs.rows.empty() && rs.rows[0][0] && rs.rows[0][1] && !rs.rows[0][0]->empty() &&
            !rs.rows[0][1]->empty()) {
            co = *rs.rows[0][0];
            branch = *rs.rows[0][1];
        }
    } catch (const DbError&) {
        // No branch table: the defaults stand.
    }
}

int nowHour(ServiceClock* clock) {
    const std::time_t t = std::chrono::system_clock::to_time_t(clock ? clock->Now() : std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour;
}

// The SQL Server of a connection string (Driver, Server, Port, Database, UID, PWD).
DbLocation sqlServerLocation(const std::string& connection) {
    DbLocation where{"SQLOLEDB.1", "", "", "", "", "FreeTDS", ""};
    for (const auto& [key, value] : odbcConnectionKeys(connection)) {
        if (key == "driver") where.odbcDriver = value;
        else if (key == "server") where.host = value;
        else if (key == "port") where.odbcPort = value;
        else if (key == "database") where.database = value;
        else if (key == "uid") where.user = value;
        else if (key == "pwd") where.password = value;
    }
    if (sfg_Trim(where.host).empty() || sfg_Trim(where.database).empty())
        throw std::runtime_error("The SQL Server connection names no Server or no Database.");
    return where;
}

// The demo installs its tables only where none of them exists yet: it
// never touches a database that holds an ERP.
void requireNoErpTables(Database& db) {
    std::string names;
    for (const SchemaFile* f : schema_Files("sqlserver/")) {
        const DdlScript script = ddl_Parse(f->content, f->path);
        for (const DdlTable* t : script.tables()) names += (names.empty() ? "" : ", ") + quote(t->name);
    }
    const ResultSet rs = db.query("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME IN (" + names + ")");
    if (!rs.rows.empty() && rs.rows[0][0] && *rs.rows[0][0] != "0")
        throw std::runtime_error("The database " + db.describe() + " already holds ERP tables (" + *rs.rows[0][0] +
                                 "); the demo installs its tables only into an empty database.");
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
    f.config = f.dir + "/tobrix.ini";

    std::unique_ptr<Database> common, store;
    DbLocation storeAt;
    std::string commonSection;
    if (options.sqlServer.empty()) {
        f.commonDb = f.dir + "/common.db";
        f.storeDb = f.dir + "/store.db";
        schema_CreateDatabase(f.commonDb, SchemaKind::Common, true);
        schema_CreateDatabase(f.storeDb, SchemaKind::Store, true);
        common = makeSqliteDatabase(f.commonDb);
        store = makeSqliteDatabase(f.storeDb);
        common->open();
        store->open();
        storeAt = DbLocation{"SQLite", "localhost", f.storeDb, "", "", "", ""};
        commonSection = "Connector=SQLite\nDBName=" + f.commonDb + "\n";
    } else {
        // One database holds the common and the store tables (the test T-SQL
        // engine allows one user database); the configuration's [Common] and
        // the service rows both name it.
        storeAt = sqlServerLocation(options.sqlServer);
        common = makeDatabase(storeAt);
        common->open();
        requireNoErpTables(*common);
        schema_InstallSqlServer(*common, SchemaKind::Common, true);
        schema_InstallSqlServer(*common, SchemaKind::Store, true);
        store = makeDatabase(storeAt);
        store->open();
        f.commonDb = f.storeDb = common->describe();
        commonSection = "Connector=" + storeAt.connector + "\nHost=" + storeAt.host + "\nDBName=" + storeAt.database +
                        "\nUser=" + storeAt.user + "\nPswd=" + storeAt.password + "\n";
    }
    pickCompanyAndBranch(*store, f.co, f.branch);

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
               appId + ", 'DEMO', " + quote(f.co) + ", " + quote(f.branch) + ", " + quote(storeAt.connector) + ", " +
               quote(storeAt.host) + ", " + quote(storeAt.database) + ", " + quote(storeAt.user) + ", " +
               quote(storeAt.password) + ", " + quote(start) + ", " + quote(end) + ", " + interval + ", " +
               quote(options.storeURL) + ", " + quote(options.consumerKey) + ", " + quote(options.consumerSecret) +
               ");\n";
    };
    common->execute(row("1", "00:00:00", "23:59:59") + row("2", nightStart, nightEnd));

    std::ofstream ini(f.config, std::ios::binary | std::ios::trunc);
    ini << "; Machine configuration of the Tobrix demo ("
        << (options.sqlServer.empty() ? "embedded databases" : "SQL Server: one database holds the common and store tables")
        << ").\n"
        << "[Common]\n"
        << commonSection << "\n[Tobrix]\n"
        << "Home=" << f.dir << "\n";
    if (!options.sqlServer.empty())
        ini << "SqlServerDriver=" << storeAt.odbcDriver << "\nSqlServerPort=" << storeAt.odbcPort << "\n";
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
