// The cost of one long order: a single waiting shop order of N lines of one
// item (the case whose stock balance step once grew with the square of its
// lines), imported by one ProcessOrders() into fresh demo ERP databases,
// for each N given (default 250 500 1000 2000). The simulator runs in this
// process without latency, so the figures are the service's and the
// embedded ERP's work.
//
// Prints the wall time, the time per line and the peak memory for each
// size, and whether the time per line stays flat (the largest order's time
// per line within 2.5 times the smallest's: linear, with room for noise).
// A run whose order is not imported as one document prints FAILED and exits
// with 1.
//
//   bench_long_order [N ...]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSetup.h"
#include "WooSim.h"
#include "app/ServiceGlobals.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"
#include "import/SysOrders.h"
#include "net/HttpTransport.h"

using namespace tobrix;
using Json = woosim::Json;

namespace {

std::string today() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

double peakMb() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_maxrss) / 1024.0;
}

struct Result {
    int lines = 0;
    double seconds = 0;
    bool ok = false;
    std::string problem;
};

Result importOneOrder(int lines, const std::string& base) {
    Result r;
    r.lines = lines;
    const std::string dir = base + "/tobrix-long-order-" + std::to_string(getpid()) + "-" + std::to_string(lines);
    std::filesystem::create_directories(dir);
    const std::string common = dir + "/common.db", store = dir + "/store.db";
    schema_CreateDatabase(common, SchemaKind::Common, true);
    schema_CreateDatabase(store, SchemaKind::Store, true);

    woosim::WooSim sim;
    if (!sim.start()) {
        r.problem = "simulator: " + sim.error();
        return r;
    }
    const Json billing{{"first_name", "Long"}, {"last_name", "Order"}, {"address_1", "1 Road"}, {"city", "Cape Town"},
                       {"postcode", "8001"},   {"country", "ZA"},      {"email", "long@example.com"},
                       {"phone", "0825550199"}};
    sim.add("customers", Json{{"id", 7}, {"email", "long@example.com"}, {"first_name", "Long"}, {"last_name", "Order"},
                              {"username", "long"}, {"billing", billing}, {"shipping", billing},
                              {"meta_data", Json::array()}});
    Json items = Json::array();
    for (int k = 0; k < lines; ++k)
        items.push_back(Json{{"id", k + 1}, {"name", "Rooibos tea"}, {"product_id", 1}, {"variation_id", 0},
                             {"quantity", 1}, {"sku", "TEA-RB-250"}, {"price", 10}, {"subtotal", "10.00"},
                             {"subtotal_tax", "1.50"}, {"total", "10.00"}, {"total_tax", "1.50"}});
    const long long totalCents = 1150LL * lines;
    sim.add("orders", Json{{"id", 9001}, {"number", "9001"}, {"order_key", "wc_order_long"}, {"status", "processing"},
                           {"currency", "ZAR"}, {"date_created", today() + "T10:11:12"}, {"customer_id", 7},
                           {"billing", billing}, {"shipping", billing}, {"payment_method", "cod"},
                           {"total", std::to_string(totalCents / 100) + "." + (totalCents % 100 < 10 ? "0" : "") +
                                         std::to_string(totalCents % 100)},
                           {"line_items", items}});

    if (!bench::loginDemoErp(common, store)) {
        r.problem = "login";
        return r;
    }
    gAppID = 1;
    gPCName = "BENCH";
    gVersion = "1.0.0";
    gSettings.maxOrderLines = lines;
    bench::setParam("SYS", 163, "N");
    gStoreURL = sim.baseUrl();
    gOAuthConsumerKey = "ck_test_key";
    gOAuthConsumerSecret = "cs_test_secret";
    syss_Reset();

    const auto t0 = std::chrono::steady_clock::now();
    const bool passOk = ProcessOrders();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto docs = gData->Corvale->query("SELECT COUNT(*) FROM ORDDetails WHERE BaseRef = '9001'").rows;
    const long long written = docs.empty() ? 0 : std::atoll(docs[0][0].value_or("0").c_str());
    r.ok = passOk && written == lines && sim.object("orders", 9001).value("status", "") == "on-hold";
    if (!r.ok) r.problem = std::to_string(written) + " of " + std::to_string(lines) + " lines written";
    db_DestroyDataModules();
    http_ResetConnectionCache();
    sim.stop();
    std::filesystem::remove_all(dir);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int k = 1; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
    if (sizes.empty()) sizes = {250, 500, 1000, 2000};
    for (int n : sizes)
        if (n <= 0) {
            std::fprintf(stderr, "usage: bench_long_order [N ...]\n");
            return 2;
        }
    const std::string base = std::filesystem::temp_directory_path().string();
    std::printf("Long order benchmark: one order of N lines of one item, simulator in-process, no latency\n\n");
    std::printf("%8s %12s %16s %14s\n", "lines", "wall s", "ms per line", "peak MB");
    std::vector<Result> results;
    for (int n : sizes) {
        results.push_back(importOneOrder(n, base));
        const Result& r = results.back();
        std::printf("%8d %12.2f %16.3f %14.1f\n", r.lines, r.seconds, r.seconds * 1000 / r.lines, peakMb());
        std::fflush(stdout);
        if (!r.ok) {
            std::printf("\nFAILED: %d lines: %s\n", r.lines, r.problem.c_str());
            return 1;
        }
    }
    const double first = results.front().seconds / results.front().lines;
    const double last = results.back().seconds / results.back().lines;
    std::printf("\n%-44s %s (%.2f times)\n", "goal: time per line flat (largest / smallest < 2.5)",
                last / first < 2.5 ? "met" : "NOT met", last / first);
    return 0;
}
