// The whole demo cycle with the common and store databases on the real T-SQL
// engine (connector naming SQL Server, FreeTDS driver, one database for both)
// against the shop simulator: `tobrix demo --sqlserver` installs the DDL and
// the demo data, runs the service for one tick and checks the shop. It must
// leave the engine's rows as the embedded demo leaves its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TsqlEngine.h"
#include "WooSim.h"
#include "app/CommandLine.h"
#include "app/DemoSetup.h"
#include "root/ServiceUnits.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {
namespace {

std::string rows(Database& db, const std::string& sql) { return test::flat(db.query(sql)); }

class DemoOnEngine : public test::TobrixTest {
protected:
    void SetUp() override {
        test::TobrixTest::SetUp();
        TOBRIX_REQUIRE_TSQL();
        app_InstallServiceUnits();
        app_SetDemoShopStarter([](const std::string& key, const std::string& secret) {
            woosim::Options o;
            o.consumerKey = key;
            o.consumerSecret = secret;
            auto sim = std::make_shared<woosim::WooSim>(o);
            std::string why;
            if (!sim->loadSeedFile(std::string(TOBRIX_SOURCE_DIR) + "/tools/woo-sim/seed-demo.json", &why))
                throw std::runtime_error("seed: " + why);
            if (!sim->start()) throw std::runtime_error(sim->error());
            return DemoShop{sim->baseUrl() + "/", sim};
        });
        auto db = test::openTsql();
        test::dropTsqlSchema(*db);
    }
    void TearDown() override {
        app_SetDemoShopStarter({});
        unsetenv("TOBRIX_SQLSERVER");
        test::TobrixTest::TearDown();
    }
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        args.insert(args.begin(), "tobrix");
        return cli_Main(args, out, err);
    }
    std::ostringstream out, err;
};

TEST_F(DemoOnEngine, OneTickOnTheEngineEndsAsOnTheEmbeddedErp) {
    const std::string dir = tmp.path() + "/demo-sql";
    setenv("TOBRIX_SQLSERVER", test::tsqlConnectionString().c_str(), 1);
    ASSERT_EQ(run({"demo", "--sqlserver", "--dir", dir, "--ticks", "1"}), 0) << err.str() << out.str();
    const std::string log = out.str();
    for (const std::string& part :
         std::vector<std::string>{"Connected to Common DB", "Service rows read for DEMO 01/001: 2",
                                  "Successfully connected to the store database.",
                                  "Successfully logged into company: \"Demo Online Store\"",
                                  "Local triggers found to process: ", " records processed.",
                                  "SKU (HOODIE-L) created in the shop",
                                  "Success! Sales order (201) status updated to completed.",
                                  "Success! Loyalty points for Ann Smith updated to 250.", "Shop check passed."})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(log.find("Tobrix_Test_1"), std::string::npos);  // the engine's password
    for (const char* file : {"SQLError-Corvale.txt", "SQLError-Common.txt"})  // no failed batch
        EXPECT_FALSE(std::filesystem::exists(dir + "/SQL/" + file)) << file;
    const std::string ini = test::readFile(dir + "/tobrix.ini");
    EXPECT_NE(ini.find("Connector=SQLOLEDB.1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SqlServerDriver=FreeTDS"), std::string::npos) << ini;
    const std::string sqlLog = log;

    // The same demo on embedded files, for comparison.
    test::resetGlobals();
    app_InstallServiceUnits();
    const std::string liteDir = tmp.path() + "/demo-lite";
    ASSERT_EQ(run({"demo", "--dir", liteDir, "--ticks", "1"}), 0) << err.str();

    auto engine = test::openTsql();
    auto lite = makeSqliteDatabase(liteDir + "/store.db");
    lite->open();
    auto liteCommon = makeSqliteDatabase(liteDir + "/common.db");
    liteCommon->open();
    for (const std::string& q : {std::string("SELECT RecID, Status, TxTp, ReturnMsg, ProcessUser FROM OnlineSvrTrig ORDER BY RecID"),
                                 std::string("SELECT COUNT(*) FROM SysAP WHERE APOpen = 'Y'")})
        EXPECT_EQ(rows(*engine, q), rows(*lite, q)) << q;
    for (const std::string& q : {std::string("SELECT PgmName, Version FROM vcVersions ORDER BY PgmName"),
                                 std::string("SELECT AppID, AppName, DefCO, DefBranch, StartTime FROM vcServices "
                                             "WHERE AppID = 1")})
        EXPECT_EQ(rows(*engine, q), rows(*liteCommon, q)) << q;
    // Every row is published: the stock items, price and stock, the till
    // receipt of the imported cash-on-delivery order, the member's points
    // (also the rows the import queued for her).
    EXPECT_EQ(rows(*engine, "SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status <> '9'"), "0") << sqlLog;
    EXPECT_GE(std::stoi(rows(*engine, "SELECT COUNT(*) FROM OnlineSvrTrig WHERE Status = '9'")), 8) << sqlLog;

    // The demo never installs over a database that holds ERP tables.
    test::resetGlobals();
    EXPECT_EQ(run({"demo", "--sqlserver", "--dir", dir, "--ticks", "1"}), kExitStartupFailed);
    EXPECT_NE(err.str().find("already holds ERP tables"), std::string::npos) << err.str();
    EXPECT_EQ(rows(*engine, "SELECT COUNT(*) FROM vcServices"), "2");
}

}  // namespace
}  // namespace tobrix
