/*
 * Builds and runs the demo. app_BuildDemo creates the folder, the common and store databases (two
 * embedded files, or one SQL Server database that must hold none of the bundled tables), two
 * service rows and the machine configuration. app_AddDemoPublishing then adds a picture, optional
 * FTP parameters and queue rows to the store. app_RunDemo calls them in that order, after starting
 * the optional shop and FTP server through the starters set by app_SetDemoShopStarter and
 * app_SetDemoImageHostStarter. It then runs the headless service for the requested ticks and, when
 * a shop was started, a shop check.
 */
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
    // The defaults are set first, so they stand when the query throws, finds no rows, or finds a
    // first row whose CO or Branch is null or empty.
    co = "01";
    branch = "001";
    try {
        // Ordering by CO then Branch makes the choice repeatable: the lowest pair wins.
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
    // A null clock falls back to the system clock; the hour is local time, as the service rows'
    // windows are.
    const std::time_t t = std::chrono::system_clock::to_time_t(clock ? clock->Now() : std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour;
}

// The SQL Server of a connection string (Driver, Server, Port, Database, UID, PWD).
DbLocation sqlServerLocation(const std::string& connection) {
    // Fields the connection string leaves out keep these defaults.
    DbLocation where{"SQLOLEDB.1", "", "", "", "", "FreeTDS", ""};
    // Keys other than the six below are ignored; when a key repeats, the last value wins.
    for (const auto& [key, value] : odbcConnectionKeys(connection)) {
        if (key == "driver") where.odbcDriver = value;
        else if (key == "server") where.host = value;
        else if (key == "port") where.odbcPort = value;
        else if (key == "database") where.database = value;
        else if (key == "uid") where.user = value;
        else if (key == "pwd") where.password = value;
    }
    // A blank or all-space Server or Database cannot locate a database, so the string is refused
    // before any connection is tried.
    if (sfg_Trim(where.host).empty() || sfg_Trim(where.database).empty())
        throw std::runtime_error("The SQL Server connection names no Server or no Database.");
    return where;
}

// The demo installs its tables only where none of them exists yet: it
// never touches a database that holds an ERP.
void requireNoErpTables(Database& db) {
    std::string names;
    // The list of names comes from the bundled SQL Server schema itself, so the check covers
    // exactly the tables the install would create.
    for (const SchemaFile* f : schema_Files("sqlserver/")) {
        const DdlScript script = ddl_Parse(f->content, f->path);
        for (const DdlTable* t : script.tables()) names += (names.empty() ? "" : ", ") + quote(t->name);
    }
    const ResultSet rs = db.query("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME IN (" + names + ")");
    // Any non-zero count refuses the database, even when only one of the tables exists.
    if (!rs.rows.empty() && rs.rows[0][0] && *rs.rows[0][0] != "0")
        throw std::runtime_error("The database " + db.describe() + " already holds ERP tables (" + *rs.rows[0][0] +
                                 "); the demo installs its tables only into an empty database.");
}

}  // namespace

DemoFiles app_BuildDemo(const DemoOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // create_directories also succeeds when the folder already exists; only a real failure sets
    // ec.
    fs::create_directories(options.dir, ec);
    if (ec) throw std::runtime_error("Cannot create the demo folder \"" + options.dir + "\": " + ec.message());
    DemoFiles f;
    // An absolute, normalized path makes the configuration's Home and database paths independent
    // of the directory the service later runs in.
    f.dir = fs::absolute(options.dir).lexically_normal().string();
    // Dropping a trailing slash keeps the joined paths below free of a doubled separator.
    if (!f.dir.empty() && f.dir.back() == '/') f.dir.pop_back();
    f.config = f.dir + "/tobrix.ini";

    std::unique_ptr<Database> common, store;
    DbLocation storeAt;
    std::string commonSection;
    if (options.sqlServer.empty()) {
        f.commonDb = f.dir + "/common.db";
        f.storeDb = f.dir + "/store.db";
        // Each file is built from the bundled schema with its demo data before it is opened, so
        // the queries below find the tables.
        schema_CreateDatabase(f.commonDb, SchemaKind::Common, true);
        schema_CreateDatabase(f.storeDb, SchemaKind::Store, true);
        common = makeSqliteDatabase(f.commonDb);
        store = makeSqliteDatabase(f.storeDb);
        common->open();
        store->open();
        // The service rows name the store file; the common database is named only by the
        // configuration's [Common] section.
        storeAt = DbLocation{"SQLite", "localhost", f.storeDb, "", "", "", ""};
        commonSection = "Connector=SQLite\nDBName=" + f.commonDb + "\n";
    } else {
        // One database holds the common and the store tables (the test T-SQL
        // engine allows one user database); the configuration's [Common] and
        // the service rows both name it.
        storeAt = sqlServerLocation(options.sqlServer);
        // The check runs before both installs, so an ERP database is refused before anything is
        // written to it.
        common = makeDatabase(storeAt);
        common->open();
        requireNoErpTables(*common);
        schema_InstallSqlServer(*common, SchemaKind::Common, true);
        schema_InstallSqlServer(*common, SchemaKind::Store, true);
        // A second connection to the same database serves as the store, so the code below treats
        // both set-ups alike.
        store = makeDatabase(storeAt);
        store->open();
        f.commonDb = f.storeDb = common->describe();
        commonSection = "Connector=" + storeAt.connector + "\nHost=" + storeAt.host + "\nDBName=" + storeAt.database +
                        "\nUser=" + storeAt.user + "\nPswd=" + storeAt.password + "\n";
    }
    // Runs after the schemas exist, so the demo data's first branch is found where there is one.
    pickCompanyAndBranch(*store, f.co, f.branch);

    // Two service rows: the store's all-day row, and a nightly row whose
    // window is closed now, so that the log shows the window test.
    const int hour = nowHour(options.clock);
    // The nightly window is one the current hour lies outside: before 22:00 it is 22:00 to
    // 23:59:59; from 22:00 on it is 04:00 to 05:00. At 23:00, for example, the window opens only
    // at 04:00.
    const std::string nightStart = hour < 22 ? "22:00:00" : "04:00:00";
    const std::string nightEnd = hour < 22 ? "23:59:59" : "05:00:00";
    // An interval below one second becomes 1, so 0 or a negative value still gives a valid row.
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
    // Both rows go in one script through the common connection, which holds the vcServices table.
    common->execute(row("1", "00:00:00", "23:59:59") + row("2", nightStart, nightEnd));

    // The file is truncated so a rebuilt demo leaves nothing of an earlier configuration.
    std::ofstream ini(f.config, std::ios::binary | std::ios::trunc);
    ini << "; Machine configuration of the Tobrix demo ("
        << (options.sqlServer.empty() ? "embedded databases" : "SQL Server: one database holds the common and store tables")
        << ").\n"
        << "[Common]\n"
        << commonSection << "\n[Tobrix]\n"
        << "Home=" << f.dir << "\n";
    // The ODBC driver and port are written only for SQL Server; embedded files need neither.
    if (!options.sqlServer.empty())
        ini << "SqlServerDriver=" << storeAt.odbcDriver << "\nSqlServerPort=" << storeAt.odbcPort << "\n";
    // The stream is checked once, after every write, so a failure anywhere in the file is
    // reported.
    if (!ini) throw std::runtime_error("Cannot write the demo configuration \"" + f.config + "\"");
    return f;
}

namespace {
// Empty until a starter is installed; app_RunDemo tests each before calling it.
DemoShopStarter gShopStarter;
DemoImageHostStarter gImageHostStarter;

// An 8x8 red PNG: the demo cap's picture.
const std::string kDemoPicture(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08\x08\x02\x00"
    "\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63\x38\x63\x6c\x8c\x15\x31\x0c\x2d\x09\x00"
    "\x0a\xca\x4c\x81\xd5\x4f\xd8\x6e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    74);
}  // namespace

void app_SetDemoShopStarter(DemoShopStarter starter) { gShopStarter = std::move(starter); }
void app_SetDemoImageHostStarter(DemoImageHostStarter starter) { gImageHostStarter = std::move(starter); }

void app_AddDemoPublishing(const DemoOptions& options, const DemoFiles& f, const DemoImageHost* host) {
    // The picture is inserted as a hexadecimal binary literal.
    const std::string hex = sfg_HexText(kDemoPicture);
    // A binary literal as each engine writes it.
    const bool embedded = options.sqlServer.empty();
    // The image row belongs to the company picked at build time, for stock code CAP-001.
    std::string script = "INSERT INTO STKMstImages (CO, StockCode, LinkCode, ImageNo, ImageData, Name, ImageType, "
                         "Uploaded) VALUES (" + quote(f.co) + ", 'CAP-001', '', 1, " +
                         (embedded ? "X'" + hex + "'" : "0x" + hex) + ", '', 'png', 'N');\n";
    // Without an FTP server the parameters keep their existing values and the picture stays in the
    // database only.
    if (host) {
        auto param = [&](int no, const std::string& value) {
            script += "UPDATE SYSParameter SET ParamValue = " + quote(value) + " WHERE CO = " + quote(f.co) +
                      " AND Branch = " + quote(f.branch) + " AND ModCode = 'SYS' AND ParamNo = " +
                      std::to_string(no) + ";\n";
        };
        param(135, host->host);
        param(136, host->user);
        param(137, host->password);
        param(138, std::to_string(host->port));
    }
    // Each queue row is for application 1, whose window is open all day, so the first tick already
    // finds work.
    for (const char* item : {"MUG-001", "HOODIE", "CAP-001"})
        script += "INSERT INTO OnlineSvrTrig (Status, CO, Branch, AppID, TxTp, StockCode, LinkCode, CreateDate, "
                  "CreateTime, CreateUser, CreateMacID) VALUES ('0', " + quote(f.co) + ", " + quote(f.branch) +
                  ", 1, 'STKMSA', " + quote(item) + ", '', '2025/07/01', '08:01:00', 'SYSTEM', '00-00-00-00-00-00');\n";
    // The embedded store is reached by its file path; no connection from the build is kept.
    if (embedded) {
        schema_RunScript(f.storeDb, script, "demo publishing");
        return;
    }
    // For SQL Server a new connection is made from the same connection string, since the store and
    // common tables share one database.
    auto store = makeDatabase(sqlServerLocation(options.sqlServer));
    store->open();
    store->execute(script);
}

int app_RunDemo(const DemoOptions& given, std::ostream& out, std::ostream& err) {
    DemoOptions options = given;
    DemoShop shop;
    if (gShopStarter) {
        try {
            // The shop starts before the build because its address replaces storeURL, which the
            // service rows record.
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
    DemoImageHost imageHost;
    bool haveImageHost = false;
    if (gImageHostStarter) {
        try {
            // The FTP root lies inside the demo folder, which exists only once the build has
            // succeeded.
            imageHost = gImageHostStarter(f.dir + "/www");
            haveImageHost = true;
        } catch (const std::exception& e) {
            // A failed FTP server does not stop the demo: publishing goes on with no host, so the
            // picture parameters are left alone.
            err << "The demo's FTP server could not be started (" << e.what()
                << "); the demo's picture will not be uploaded.\n";
        }
    }
    try {
        app_AddDemoPublishing(options, f, haveImageHost ? &imageHost : nullptr);
    } catch (const std::exception& e) {
        err << "The demo could not be built: " << e.what() << "\n";
        return kExitStartupFailed;
    }
    out << "Demo ERP built in " << f.dir << ":\n"
        << "  common database  " << f.commonDb << "\n"
        << "  store database   " << f.storeDb << "\n"
        << "  configuration    " << f.config << "\n"
        << "  shop             " << options.storeURL << (shop.keepAlive ? " (shop simulator, seeded)" : "") << "\n"
        << "  pictures (FTP)   "
        << (haveImageHost ? "ftp://" + imageHost.host + ":" + std::to_string(imageHost.port) + "/ -> " + f.dir + "/www"
                          : std::string("no FTP server"))
        << "\n"
        << "Running: tobrix DEMO " << f.co << " " << f.branch << " --config " << f.config << " (" << options.ticks
        << " ticks)\n\n";
    out.flush();
    HeadlessOptions h;
    h.args = ServiceArgs{"DEMO", f.co, f.branch, "AUTO"};
    h.configPath = f.config;
    h.homePath = f.dir;
    // At least one tick runs, even when ticks is 0 or negative.
    h.maxTicks = options.ticks < 1 ? 1 : options.ticks;
    h.clock = options.clock;
    h.foldIdleTicks = false;  // a demonstration shows every tick
    const int status = app_RunHeadless(h, out, err);
    // The shop check runs only when a starter supplied a running shop and the service got past
    // start-up.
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
    // A failing service status takes precedence; the check's status is returned only when the
    // service ended with 0.
    return status != 0 ? status : checked;
}

}  // namespace tobrix
