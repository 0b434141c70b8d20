// tobrix reconcile over a whole catalogue: N items (default 10 000; every
// tenth a variation of a variable product with ten children) in the ERP and
// in the simulator, a hundredth of the shop's prices edited by hand. Prints
// the differences found, the shop requests, the pages, the wall time and how
// much the process's peak memory grew during the run (the simulator's own
// copy of the catalogue is loaded before and not counted), so that runs of
// different sizes show whether memory stays flat.
//
//   bench_reconcile [ITEMS] [LATENCY_MS] [ONLY: prices|stock|products|orders]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSetup.h"
#include "WooSim.h"
#include "app/ServiceGlobals.h"
#include "db/Schema.h"
#include "reconcile/Reconcile.h"

using namespace tobrix;

namespace {

// One catalogue entry: the ERP stock code, the link code (empty for a simple item, the variation's
// own code otherwise) and the SKU the shop knows it by.
struct Item {
    std::string stock, link, sku;
};
// Items with i%10 != 0 are simple, "RS-i" for stock and SKU alike. The others are variations:
// i=230 gives parent 2 and child 3, so stock "RV-2" and link and SKU "RV-2-3". Parent p therefore
// gets the ten children i=100p, 100p+10, …, 100p+90.
Item itemOf(int i) {
    if (i % 10 != 0) {
        const std::string s = "RS-" + std::to_string(i);
        return {s, "", s};
    }
    const int parent = i / 100, child = (i / 10) % 10;
    const std::string p = "RV-" + std::to_string(parent);
    return {p, p + "-" + std::to_string(child), p + "-" + std::to_string(child)};
}

// CPU of the calling thread: the service's own work, not the simulator's threads.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Whole seconds plus nanoseconds, as a double.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// ru_maxrss is a high-water mark read here as kilobytes, so it never falls. The difference of two
// readings shows only how far the peak rose in between.
double peakMb() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    // std::atoi yields 0 for a non-numeric argument, so a bad ITEMS argument runs an empty
    // catalogue and a bad latency runs with none.
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int latency = argc > 2 ? std::atoi(argv[2]) : 0;
    const std::string only = argc > 3 ? argv[3] : "";
    gSettings.httpConnectTimeout = 5;
    gSettings.httpTimeout = 60;
    const char* tmp = std::getenv("TOBRIX_BENCH_DIR");
    const std::filesystem::path base = tmp ? std::filesystem::path(tmp)
                                       : std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                                 : std::filesystem::temp_directory_path();
    // A directory per process id keeps concurrent runs from sharing databases. It is removed again
    // at the end.
    const std::string dir = (base / ("tobrix-bench-rec-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    const std::string common = dir + "/common.db", store = dir + "/store.db";
    schema_CreateDatabase(common, SchemaKind::Common, true);
    schema_CreateDatabase(store, SchemaKind::Store, true);

    // The DELETEs clear any rows the schema creation left in these tables. Everything goes into
    // one transaction, so the store file is written once.
    std::string sql = "BEGIN; DELETE FROM STKMaster; DELETE FROM STKPrice; DELETE FROM STKBalance; "
                      "DELETE FROM SysMetaData; DELETE FROM OnlineSvrTrig; DELETE FROM ORDHeader;";
    auto q = [](const std::string& s) { return quote(s); };
    for (int i = 0; i < n; ++i) {
        const Item it = itemOf(i);
        // (i/10)%10 == 0 holds only for i%100 == 0, the first child of each group. The parent row
        // 'P' is thus inserted exactly once, before its children.
        if (!it.link.empty() && (i / 10) % 10 == 0)
            sql += "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, Units, OnlineRange)"
                   " VALUES ('01','001'," + q(it.stock) + ",'','P','Parent',1,'Y');";
        // StockType 'S' marks a simple item and 'C' a child of a variable product.
        sql += "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, Units, OnlineRange)"
               " VALUES ('01','001'," + q(it.stock) + "," + q(it.link) + "," + q(it.link.empty() ? "S" : "C") +
               ",'Item',1,'Y');";
        sql += "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, FromDate, ToDate, Excl, Incl) "
               "VALUES ('01','001'," + q(it.stock) + "," + q(it.link) + ",'01','2000/01/01',''," +
               std::to_string(10 + i % 50) + "," + std::to_string(10 + i % 50) + ".5);";
        // Children share their parent's stock code, so only one balance row per variable product
        // is written, at the first child. Its Onhand is (100p)%40.
        if (it.link.empty() || (i / 10) % 10 == 0)
            sql += "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01','001'," + q(it.stock) +
                   ",'01'," + std::to_string(i % 40) + ");";
    }
    sql += "COMMIT;";
    if (!bench::execScript(store, sql)) return 1;

    woosim::Options o;
    o.consumerKey = "ck_bench";
    o.consumerSecret = "cs_bench_secret";
    woosim::WooSim sim(o);
    long long parentId = 0;
    for (int i = 0; i < n; ++i) {
        const Item it = itemOf(i);
        // The figures publishing sends; every hundredth price edited in the shop.
        const std::string price = std::to_string(10 + i % 50) + (i % 100 == 1 ? ".99" : ".5");
        // A variation's stock_quantity repeats the single balance row of its parent code,
        // ((i/100)*100)%40. Stock therefore agrees with the ERP for every item.
        const int stock = it.link.empty() ? i % 40 : ((i / 100) * 100) % 40;
        const nlohmann::json fields{{"sku", it.sku}, {"regular_price", price}, {"manage_stock", true},
                                    {"stock_quantity", stock}};
        if (it.link.empty()) {
            nlohmann::json p = fields;
            p["name"] = it.sku;
            sim.add("products", p);
            continue;
        }
        // The variable product is created before its first child, and parentId carries over to the
        // nine children that follow. This relies on visiting i in increasing order.
        if ((i / 10) % 10 == 0)
            parentId = sim.add("products", {{"name", it.stock}, {"type", "variable"}, {"sku", it.stock}});
        nlohmann::json v = fields;
        v["parent_id"] = parentId;
        sim.add("variations", v);
    }
    // Latency is applied only after the catalogue is loaded, so loading runs without it.
    bench::addLatency(sim, latency);
    if (!sim.start()) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 1;
    }
    if (!bench::loginDemoErp(common, store)) return 1;
    gAppID = 1;
    bench::setParam("SYS", 139, "Y");
    bench::setParam("SYS", 177, "01");
    bench::setParam("CO", 62, "01");
    gCCYActive = "N";
    gStoreURL = sim.baseUrl() + "/";
    gOAuthConsumerKey = "ck_bench";
    gOAuthConsumerSecret = "cs_bench_secret";
    syss_Reset();

    // Taken after the simulator's catalogue is in memory, so the growth reported counts the
    // reconcile run alone.
    const double before = peakMb();
    const double cpu0 = threadCpuSeconds();
    ReconcileRun run;
    run.only = only;
    const ReconcileReport r = rec_Reconcile(run);
    const double after = peakMb();
    const double cpu = threadCpuSeconds() - cpu0;
    std::printf("Reconcile benchmark: %d items, simulator latency %d ms per request\n", n, latency);
    std::printf("result %s (%s)\n", r.Result().c_str(), r.Summary().c_str());
    std::printf("read: %lld ERP items, %lld products, %lld variations, %lld pages, %llu requests\n", r.erpItems,
                r.shopProducts, r.shopVariations, r.pagesRead, r.requests);
    std::printf("service CPU %.2f s (the simulator answers on other threads)\n", cpu);
    // The wall time comes from the report itself rather than a clock in this file.
    std::printf("wall time %.1f s; peak memory before %.1f MB, after %.1f MB (grew %.1f MB)\n", r.seconds, before,
                after, after - before);
    sim.stop();
    db_DestroyDataModules();
    std::filesystem::remove_all(dir);
    // The exit status is 1 when the report says nothing was compared, even if every step before
    // succeeded.
    return r.compared ? 0 : 1;
}
