// Fixture for the tests that run the real `tobrix` program: the demo's
// embedded ERP (service rows "DEMO 01/001", the all-day row AppID 1 and a
// nightly row AppID 2) and the demo's shop, the simulator seeded as the demo
// seeds it, on a port of its own.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "ProcessHelpers.h"
#include "TestSupport.h"
#include "WooSim.h"
#include "app/DemoSetup.h"
#include "db/SysFuncGlobal.h"
#include "db/tsqlite/TsqlFunctions.h"

namespace tobrix::test {

class ServiceProcess : public TobrixTest {
protected:
    void SetUp() override {
        TobrixTest::SetUp();
        DemoOptions o;
        o.dir = tmp.path() + "/erp";
        erp = app_BuildDemo(o);  // the demo's ERP: service rows "DEMO 01/001", Home = the folder
        outPath = tmp.file("out.txt");
        errPath = tmp.file("err.txt");
        woosim::Options so;
        so.consumerKey = o.consumerKey;
        so.consumerSecret = o.consumerSecret;
        shop = std::make_unique<woosim::WooSim>(so);
        std::string why;
        ASSERT_TRUE(shop->loadSeedFile(std::string(TOBRIX_SOURCE_DIR) + "/tools/woo-sim/seed-demo.json", &why)) << why;
        ASSERT_TRUE(shop->start()) << shop->error();
        pointRowsAt(shop->baseUrl() + "/");
    }
    void TearDown() override {
        shop.reset();
        TobrixTest::TearDown();
    }

    // Every service row's shop address.
    void pointRowsAt(const std::string& url) {
        runSqliteScript(erp.commonDb, "UPDATE vcServices SET StoreURL = " + quote(url) + ";");
    }

    // Appends settings to the configuration's [Tobrix] section (its last).
    void addSettings(const std::string& lines) { writeFile(erp.config, readFile(erp.config) + lines); }

    // The all-day row's store becomes a SQL Server on 127.0.0.1:port.
    void storeOnSqlServer(int port, const std::string& settings) {
        runSqliteScript(erp.commonDb,
                        "UPDATE vcServices SET LocDBConnector = 'SQLOLEDB.1', LocDBHost = '127.0.0.1', "
                        "LocDBDBase = 'CorvaleStore', LocDBUser = 'tobrix', LocDBPswd = 'pw' WHERE AppID = 1;");
        addSettings("SqlServerPort=" + std::to_string(port) + "\n" + settings);
    }

    std::unique_ptr<ChildProcess> start(std::vector<std::string> extra = {}, ProcessOptions o = {},
                                        const std::string& program = builtProgram("tobrix")) {
        std::vector<std::string> argv = {program, "DEMO", erp.co, erp.branch, "--config", erp.config};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!o.stdoutPipe && o.stdoutPath.empty()) o.stdoutPath = outPath;
        if (o.stderrPath.empty()) o.stderrPath = errPath;
        return std::make_unique<ChildProcess>(argv, o);
    }

    // Runs `tobrix <args>` to its end (at most `seconds`); the exit status,
    // standard output in `output`.
    int runTobrix(const std::vector<std::string>& args, std::string& output, double seconds = 60) {
        std::vector<std::string> argv{builtProgram("tobrix")};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessOptions o;
        o.stdoutPath = tmp.file("cmd-out.txt");
        o.stderrPath = tmp.file("cmd-err.txt");
        ChildProcess p(argv, o);
        const int status = p.waitExit(seconds);
        output = readFile(o.stdoutPath) + readFile(o.stderrPath);
        return status;
    }

    // Options whose standard output is "the journal": JOURNAL_STREAM names
    // the file, so every line carries its syslog priority.
    ProcessOptions journalOptions() {
        writeFile(outPath, "");
        struct stat st {};
        stat(outPath.c_str(), &st);
        ProcessOptions o;
        o.env = {"JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)};
        return o;
    }

    std::string out() const { return readFile(outPath); }
    std::string err() const { return readFile(errPath); }
    std::string storeValue(const std::string& sql) const { return dbValue(erp.storeDb, sql); }
    static std::string dbValue(const std::string& file, const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        tsql_RegisterSqliteFunctions(db);  // the text columns' collation
        sqlite3_stmt* st = nullptr;
        std::string v = "<no row>";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            v = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return v;
    }

    DemoFiles erp;
    std::string outPath, errPath;
    std::unique_ptr<woosim::WooSim> shop;
};

}  // namespace tobrix::test
