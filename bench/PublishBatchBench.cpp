// Price and stock triggers published batched and one by one: the outbound
// passes of the dispatcher over the price ("STKSP01") and the stock
// ("STKBAL") triggers of the same PRODUCTS items (default 100), waiting
// together, against the simulator at the real shop's pace (or a fixed
// latency per request). The shop holds every item; with "mixed" a tenth of
// them are variations of variable products. Prints the ticks (passes) it
// took, the shop requests, the wall time per trigger and the dispatcher
// thread's own CPU per trigger (the simulator runs on other threads and is
// not counted), batched and one by one, and the batched floor: what the
// fewest requests the work needs take at the same pace.
//
//   bench_publish_batch [PRODUCTS] [real|LATENCY_MS] [both|batched|single] [simple|mixed] [TRIGGERS_PER_PASS]
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "BenchClock.h"
#include "BenchSetup.h"
#include "WooSim.h"
#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"
#include "publish/PublishUnits.h"

using namespace tobrix;

namespace {

// Item i: a simple product "BS-i", or (mixed) every tenth a variation
// "BV-p-c" of the variable product "BV-p" (ten children each).
bool gMixed = false;
struct Item {
    std::string stock, link, sku;
};
Item itemOf(int i) {
    if (!gMixed || i % 10 != 0) {
        const std::string s = "BS-" + std::to_string(i);
        return {s, "", s};
    }
    const int parent = i / 100, child = (i / 10) % 10;
    const std::string p = "BV-" + std::to_string(parent);
    return {p, p + "-" + std::to_string(child), p + "-" + std::to_string(child)};
}

struct Result {
    size_t requests = 0, done = 0, failed = 0, ticks = 0;
    double wall = 0, cpu = 0;
};

// The fewest requests the work needs at this pace: one look-up per 100
// SKUs, one batch per 100 updates of each endpoint (the products, each
// variable product's variations).
double floorSeconds(int n, const bench::Pace& pace) {
    std::map<std::string, size_t> groups;  // endpoint -> updates
    for (int i = 0; i < n; ++i) ++groups[itemOf(i).link.empty() ? "" : itemOf(i).stock];
    double ms = std::ceil(n / 100.0) * pace.readMs();
    for (const auto& [endpoint, items] : groups)
        for (size_t at = 0; at < items; at += 100) ms += pace.batchMs(std::min<size_t>(100, items - at));
    return ms / 1000;
}

Result run(const std::string& dir, int n, const bench::Pace& pace, bool batched) {
    const std::string common = dir + "/common.db", store = dir + "/store.db";
    std::filesystem::remove(common);
    std::filesystem::remove(store);
    schema_CreateDatabase(common, SchemaKind::Common, true);
    schema_CreateDatabase(store, SchemaKind::Store, true);

    // The ERP side: items, prices, balances and the queue.
    std::string sql = "BEGIN; DELETE FROM STKMaster; DELETE FROM STKPrice; DELETE FROM STKBalance; "
                      "DELETE FROM SysMetaData; DELETE FROM OnlineSvrTrig;";
    auto q = [](const std::string& s) { return quote(s); };
    for (int i = 0; i < n; ++i) {
        const Item it = itemOf(i);
        if (!it.link.empty() && (i / 10) % 10 == 0)
            sql += "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, Units, OnlineRange)"
                   " VALUES ('01','001'," + q(it.stock) + ",'','P','Parent',1,'Y');";
        sql += "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, Units, OnlineRange)"
               " VALUES ('01','001'," + q(it.stock) + "," + q(it.link) + "," + q(it.link.empty() ? "S" : "C") +
               ",'Item',1,'Y');";
        sql += "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, FromDate, ToDate, Excl, Incl) "
               "VALUES ('01','001'," + q(it.stock) + "," + q(it.link) + ",'01','2000/01/01',''," +
               std::to_string(10 + i % 50) + "," + std::to_string(10 + i % 50) + ".5);";
        if (it.link.empty() || (i / 10) % 10 == 0)
            sql += "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01','001'," + q(it.stock) +
                   ",'01'," + std::to_string(i % 40) + ");";
    }
    for (int i = 0; i < n; ++i) {
        const Item it = itemOf(i);
        sql += "INSERT INTO OnlineSvrTrig (Status, CO, Branch, AppID, TxTp, StockCode, LinkCode, PriceCode) VALUES "
               "('0','01','001',1,'STKSP01'," + q(it.stock) + "," + q(it.link) + ",'01');";
    }
    for (int i = 0; i < n; ++i)
        sql += "INSERT INTO OnlineSvrTrig (Status, CO, Branch, AppID, TxTp, StockCode, LinkCode, PriceCode) VALUES "
               "('0','01','001',1,'STKBAL'," + q(itemOf(i).stock) + ",'','01');";
    sql += "COMMIT;";
    if (!bench::execScript(store, sql)) std::exit(1);

    // The shop.
    woosim::Options o;
    o.consumerKey = "ck_bench";
    o.consumerSecret = "cs_bench_secret";
    woosim::WooSim sim(o);
    long long parentId = 0;
    for (int i = 0; i < n; ++i) {
        const Item it = itemOf(i);
        if (it.link.empty()) {
            sim.add("products", {{"name", it.sku}, {"sku", it.sku}, {"regular_price", "1"}});
            continue;
        }
        if ((i / 10) % 10 == 0)
            parentId = sim.add("products", {{"name", it.stock}, {"type", "variable"}, {"sku", it.stock}});
        sim.add("variations", {{"parent_id", parentId}, {"sku", it.sku}, {"regular_price", "1"}});
    }
    bench::applyPace(sim, pace);
    if (!sim.start()) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        std::exit(1);
    }

    // The service, logged in as the demo's service user.
    if (!bench::loginDemoErp(common, store)) std::exit(1);
    gAppID = 1;
    bench::setParam("SYS", 165, "N");
    bench::setParam("SYS", 177, "01");
    bench::setParam("CO", 62, "01");
    gCCYActive = "N";
    gStoreURL = sim.baseUrl() + "/";
    gOAuthConsumerKey = "ck_bench";
    gOAuthConsumerSecret = "cs_bench_secret";
    gSettings.batchPublishing = batched;
    publish_InstallRoutines();
    syss_Reset();

    Result r;
    const double cpu0 = threadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    while (secss_LOCAL_Triggers()) ++r.ticks;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = threadCpuSeconds() - cpu0;
    r.requests = sim.requests().size();
    for (const auto& row : gData->Corvale->query("SELECT Status, COUNT(*) FROM OnlineSvrTrig GROUP BY Status").rows)
        (row[0].value_or("") == "9" ? r.done : r.failed) += static_cast<size_t>(std::atoll(row[1].value_or("0").c_str()));
    sim.stop();
    db_DestroyDataModules();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100;
    const bench::Pace pace = bench::parsePace(argc > 2 ? argv[2] : nullptr);
    const std::string mode = argc > 3 ? argv[3] : "both";
    gMixed = argc > 4 && std::string(argv[4]) == "mixed";
    const long perPass = argc > 5 ? std::atol(argv[5]) : ServiceSettings{}.triggersPerPass;
    if (n <= 0 || (!pace.real && pace.ms < 0) || perPass <= 0) {
        std::fprintf(stderr, "usage: bench_publish_batch [PRODUCTS] [real|LATENCY_MS] [both|batched|single] "
                             "[simple|mixed] [TRIGGERS_PER_PASS]\n");
        return 2;
    }
    gSettings.httpConnectTimeout = 5;
    gSettings.httpTimeout = 60;
    gSettings.triggersPerPass = perPass;
    // The store database on tmpfs when there is one: every trigger's status
    // is a commit, and a file on a shared disk would measure its fsync
    // rather than the service (the ERP's own database is a server).
    const char* tmp = std::getenv("TOBRIX_BENCH_DIR");
    const std::filesystem::path base = tmp                                    ? std::filesystem::path(tmp)
                                       : std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                                 : std::filesystem::temp_directory_path();
    const std::string dir = (base / ("tobrix-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    std::printf("Publishing benchmark: %d price and %d stock triggers of the same %d items (%s), waiting together;\n"
                "simulator at %s; up to %ld triggers a pass; databases in %s\n\n",
                n, n, n, gMixed ? "a tenth variations" : "simple products", pace.describe().c_str(), perPass,
                base.c_str());
    std::printf("%-11s %6s %9s %9s %10s %14s %14s %6s %6s\n", "mode", "ticks", "requests", "req/trig", "wall s",
                "wall ms/trig", "CPU us/trig", "done", "failed");
    Result b, s;
    const double triggers = 2.0 * n;
    auto print = [&](const char* name, const Result& r) {
        std::printf("%-11s %6zu %9zu %9.3f %10.2f %14.2f %14.0f %6zu %6zu\n", name, r.ticks, r.requests,
                    static_cast<double>(r.requests) / triggers, r.wall, r.wall * 1000 / triggers,
                    r.cpu * 1e6 / triggers, r.done, r.failed);
        std::fflush(stdout);
    };
    if (mode != "single") print("batched", b = run(dir, n, pace, true));
    if (mode != "batched") print("one-by-one", s = run(dir, n, pace, false));
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    std::printf("\npeak memory of the process (service and simulator): %.1f MB\n",
                static_cast<double>(use.ru_maxrss) / 1024.0);
    const double floor = floorSeconds(n, pace);
    std::printf("batched floor (the fewest requests at this pace): %.2f s, %.2f ms per trigger\n", floor,
                floor * 1000 / triggers);
    if (mode != "single") std::printf("batched wall / floor: %.2f\n", b.wall / floor);
    if (mode == "both")
        std::printf("batched: %.1fx fewer requests, %.1fx less wall time\n",
                    static_cast<double>(s.requests) / static_cast<double>(b.requests), s.wall / b.wall);
    std::filesystem::remove_all(dir);
    return 0;
}
