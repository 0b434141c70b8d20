// woo-sim: the simulated WooCommerce shop as a program, for the demo and the
// benchmarks.   woo-sim [--port N] [--seed FILE] [--https] [--key K] [--secret S]
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <thread>

#include "WooSim.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Simulated WooCommerce REST API v3 shop"};
    woosim::Options options;
    std::string seed;
    app.add_option("--port", options.port, "port to listen on (0 = any free port)");
    app.add_option("--host", options.host, "address to listen on");
    app.add_option("--seed", seed, "JSON file with the shop's initial data")->check(CLI::ExistingFile);
    app.add_flag("--https", options.https, "serve HTTPS with a self-signed certificate");
    app.add_option("--key", options.consumerKey, "consumer key the shop accepts");
    app.add_option("--secret", options.consumerSecret, "consumer secret the shop accepts");
    int latency = 0;
    app.add_option("--latency-ms", latency, "latency added to every answer");
    bool realPace = false;
    app.add_flag("--real-latency", realPace,
                 "answer at a real shop's pace: reads 275 ms, writes 450 ms, batches 1 s + 50 ms per item");
    CLI11_PARSE(app, argc, argv);

    woosim::WooSim sim(options);
    if (!seed.empty()) {
        std::string why;
        if (!sim.loadSeedFile(seed, &why)) {
            std::cerr << "woo-sim: " << why << "\n";
            return 2;
        }
    }
    if (latency > 0) {
        woosim::Fault slow;
        slow.kind = woosim::FaultKind::Latency;
        slow.delayMs = latency;
        sim.addFault(slow);
    }
    if (realPace) sim.setLatencyProfile(woosim::realShopLatency());
    if (!sim.start()) {
        std::cerr << "woo-sim: " << sim.error() << "\n";
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << "woo-sim listening on " << sim.baseUrl() << "\n";
    if (!sim.caFile().empty()) std::cout << "certificate: " << sim.caFile() << "\n";
    std::cout.flush();
    while (!gStop && sim.running()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sim.stop();
    std::cout << "woo-sim served " << sim.requestCount() << " requests on " << sim.connectionsAccepted()
              << " connections\n";
    return 0;
}
