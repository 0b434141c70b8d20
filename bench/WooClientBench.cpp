// Requests per second of the shop client against the simulator for the
// publishing call pair (SKU look-up, then update), over HTTP and HTTPS, with a
// new client object for every request, with connection reuse on and off.
// Prints wall-clock throughput and the client thread's own CPU time per
// request (the simulator runs on other threads and is not counted).
//
//   bench_woo_client [PAIRS] [LATENCY_MS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchClock.h"
#include "BenchSetup.h"
#include "WooSim.h"
#include "db/MachineConfig.h"
#include "woo/api/TWooCommerceAPI.h"

using namespace tobrix;

namespace {

// Figures for one protocol and reuse setting. perSecond and cpuMicros are per request, not per
// pair.
struct Result {
    double perSecond = 0, cpuMicros = 0;
    size_t requests = 0, connections = 0, failures = 0;
};

// For a body starting [{"id":42,… this returns 42. std::atoll stops at the first non-digit. A body
// without "id": yields 0.
long long productId(const std::string& body) {
    // The look-up answers [{"id":N,...}]: the number after the first "id":.
    const size_t at = body.find("\"id\":");
    return at == std::string::npos ? 0 : std::atoll(body.c_str() + at + 5);
}

// The cache is emptied after setting reuse, so no connection pooled by an earlier run carries
// over.
Result run(woosim::WooSim& sim, int pairs, bool reuse) {
    woo_SetConnectionReuse(reuse);
    woo_ResetConnectionCache();
    const std::string url = sim.baseUrl();
    // Each request builds its own client object. Any connection shared between the two therefore
    // has to come from the connection cache, not from the object.
    auto pair = [&](int i, Result& r) {
        // The SKUs cycle through the 100 products seeded per simulator, B-0 to B-99.
        const std::string sku = "B-" + std::to_string(i % 100);
        long long id = 0;
        {
            TWooCommerceAPI api(url, "ck_bench", "cs_bench_secret");
            if (api.RetrieveProductBySku(sku)) id = productId(api.LastResponse());
            else ++r.failures;
        }
        {
            TWooCommerceAPI api(url, "ck_bench", "cs_bench_secret");
            // The price cycles 10.50 to 16.50 and the stock 0 to 49, so consecutive updates send
            // different bodies.
            if (!api.UpdateProduct(id, R"({"regular_price":")" + std::to_string(10 + i % 7) + R"(.50","stock_quantity":)" +
                                           std::to_string(i % 50) + R"(,"manage_stock":true})"))
                ++r.failures;
        }
    };
    // Twenty warm-up pairs go into a discarded Result. First-connection and TLS setup costs thus
    // fall outside the timed loop.
    Result warm;
    for (int i = 0; i < 20; ++i) pair(i, warm);
    Result r;
    // Connections are counted as the rise in the simulator's accepted total. With reuse on, this
    // should stay far below the request count.
    const size_t conn0 = sim.connectionsAccepted();
    const double cpu0 = threadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < pairs; ++i) pair(i, r);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = threadCpuSeconds() - cpu0;
    // Every attempted request is counted, including failed ones, which are reported separately.
    r.requests = static_cast<size_t>(pairs) * 2;
    r.connections = sim.connectionsAccepted() - conn0;
    r.perSecond = static_cast<double>(r.requests) / wall;
    r.cpuMicros = cpu * 1e6 / static_cast<double>(r.requests);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int latency = argc > 2 ? std::atoi(argv[2]) : 0;
    gSettings.httpConnectTimeout = 5;
    gSettings.httpTimeout = 30;
    std::printf("Shop client benchmark: %d look-up + update pairs, a new client object per request, "
                "simulator latency %d ms\n\n",
                pairs, latency);
    std::printf("%-6s %-6s %12s %14s %12s %9s\n", "proto", "reuse", "requests/s", "CPU us/request", "connections",
                "failures");
    // Each protocol gets a fresh simulator with its own catalogue, so the HTTPS run starts from
    // the same state as the HTTP one.
    for (bool https : {false, true}) {
        woosim::Options o;
        o.https = https;
        o.consumerKey = "ck_bench";
        o.consumerSecret = "cs_bench_secret";
        woosim::WooSim sim(o);
        for (int i = 0; i < 100; ++i)
            sim.add("products", {{"name", "Bench " + std::to_string(i)}, {"sku", "B-" + std::to_string(i)},
                                 {"regular_price", "10.00"}});
        bench::addLatency(sim, latency);
        if (!sim.start()) {
            std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
            return 1;
        }
        // Points the client at the simulator's CA file so its certificate is accepted over HTTPS.
        gSettings.caFile = sim.caFile();
        Result on = run(sim, pairs, true);
        Result off = run(sim, pairs, false);
        const char* proto = https ? "HTTPS" : "HTTP";
        std::printf("%-6s %-6s %12.0f %14.0f %12zu %9zu\n", proto, "on", on.perSecond, on.cpuMicros, on.connections,
                    on.failures);
        std::printf("%-6s %-6s %12.0f %14.0f %12zu %9zu\n", proto, "off", off.perSecond, off.cpuMicros,
                    off.connections, off.failures);
        // Both ratios read as the gain from reuse. Requests per second are divided on/off and CPU
        // off/on.
        std::printf("%-6s reuse on/off: %.2fx requests/s, %.2fx less CPU per request\n\n", proto,
                    on.perSecond / off.perSecond, off.cpuMicros / on.cpuMicros);
        sim.stop();
    }
    // Leaves reuse switched on after the last run, which turned it off.
    woo_SetConnectionReuse(true);
    return 0;
}
