// What the benchmarks share to set up their ERP and shop: a SQL script run
// on an embedded ERP database, the service logged into the demo ERP, a
// parameter for the run, and a latency on every answer of the simulator.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "WooSim.h"
#include "app/SysECSSControl.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "db/tsqlite/TsqlFunctions.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"

namespace tobrix::bench {

// Runs a script on an embedded ERP database file; false (said on standard
// error) when a statement fails.
inline bool execScript(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
    if (ok) tsql_RegisterSqliteFunctions(db);  // the text columns' collation
    char* err = nullptr;
    if (ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        sqlite3_free(err);
        ok = false;
    }
    sqlite3_close(db);
    return ok;
}

// Connects the service to the demo's common and store database files and
// logs its service user into company "01", branch "001"; false (said on
// standard error) when either step fails.
inline bool loginDemoErp(const std::string& common, const std::string& store) {
    gCmnConnector = "SQLite";
    gCmnDBName = common;
    db_CreateDataModules();
    if (!cData->ConnectDB_Common() || !gData->ConnectDB_COR("SQLite", "", store, "", "")) {
        std::fprintf(stderr, "databases: %s\n", gErrorMsg.c_str());
        return false;
    }
    sli_DBDefCO = "01";
    sli_UserCode = "SYSTEM";
    sli_UserPswd = "QUOBAT";
    secss_CO = "01";
    secss_Branch = "001";
    secss_LocalHost = "bench";
    secss_LocalDB = "store";
    if (!sli_VerifyUser() || !Login_to_Company(secss_CO, secss_Branch)) {
        std::fprintf(stderr, "login: %s\n", gErrorMsg.c_str());
        return false;
    }
    return true;
}

// Sets a parameter for this run (the last matching row wins).
inline void setParam(const std::string& mod, int no, const std::string& value) {
    const int r = sfcor_AppendRow(grdParams);
    grdParams.Cells(kParCode, r) = mod;
    grdParams.Cells(kParNo, r) = std::to_string(no);
    grdParams.Cells(kParValue, r) = value;
}

// Every answer of the simulator comes after `ms` milliseconds (none for 0).
inline void addLatency(woosim::WooSim& sim, int ms) {
    if (ms <= 0) return;
    woosim::Fault slow;
    slow.kind = woosim::FaultKind::Latency;
    slow.delayMs = ms;
    sim.addFault(slow);
}

// The shop's pace for a run: "real" (the real shop's latency profile,
// woosim::realShopLatency) or a number of milliseconds for every answer.
struct Pace {
    bool real = true;
    int ms = 0;
    std::string describe() const {
        if (!real) return std::to_string(ms) + " ms per request";
        const woosim::LatencyProfile p = woosim::realShopLatency();
        return "the real shop's pace (read " + std::to_string(p.readMs) + " ms, write " + std::to_string(p.writeMs) +
               " ms, batch " + std::to_string(p.batchMs) + " ms + " + std::to_string(p.batchItemMs) + " ms per item)";
    }
    // The time of one request at this pace: a read, a single write, or a batch of `items`.
    double readMs() const { return real ? woosim::realShopLatency().readMs : ms; }
    double writeMs() const { return real ? woosim::realShopLatency().writeMs : ms; }
    double batchMs(size_t items) const {
        if (!real) return ms;
        const woosim::LatencyProfile p = woosim::realShopLatency();
        return p.batchMs + static_cast<double>(items) * p.batchItemMs;
    }
};

inline Pace parsePace(const char* arg) {
    Pace p;
    if (arg && std::string(arg) != "real") {
        p.real = false;
        p.ms = std::atoi(arg);
    }
    return p;
}

inline void applyPace(woosim::WooSim& sim, const Pace& pace) {
    if (pace.real)
        sim.setLatencyProfile(woosim::realShopLatency());
    else
        addLatency(sim, pace.ms);
}

}  // namespace tobrix::bench
