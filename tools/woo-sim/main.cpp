// woo-sim: the simulated WooCommerce shop as a program, for the demo, the
// benchmarks and the seeded fault runs.
//   woo-sim [--port N] [--seed FILE] [--https] [--key K] [--secret S] [--control-port N]
//
// With --control-port a second server on 127.0.0.1 lets another process steer
// the shop and read what it served (the seeded fault runs of scripts/chaos.sh):
//   PUT    /faults              a JSON array of faults replaces the current ones
//                               ({"kind": "server-error", "path": "", "every": 3, "times": 1, "delay_ms": 0};
//                               "canned" also "status", "body" and "headers": {"Retry-After": "1"})
//   DELETE /faults              no more faults
//   GET    /requests            every request served so far: method, target, path, status, body
//   GET    /objects/COLLECTION  the shop's objects ("orders", "products", ...)
#include <CLI/CLI.hpp>
#include <httplib.h>

#include <csignal>
#include <iostream>
#include <map>
#include <vector>
#include <thread>

#include "WooSim.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

const std::map<std::string, woosim::FaultKind> kFaultKinds = {
    {"latency", woosim::FaultKind::Latency},
    {"server-error", woosim::FaultKind::ServerErrorHtml},
    {"too-many-requests", woosim::FaultKind::TooManyRequests},
    {"unavailable", woosim::FaultKind::Unavailable},
    {"drop", woosim::FaultKind::DropConnection},
    {"hang", woosim::FaultKind::Hang},
    {"malformed", woosim::FaultKind::MalformedJson},
    {"canned", woosim::FaultKind::Canned},
    {"slow-answer", woosim::FaultKind::SlowAnswer},
};

// A fault from its JSON form; false with the reason when it has none of the kinds.
bool faultFromJson(const woosim::Json& j, woosim::Fault& f, std::string& why) {
    if (!j.is_object()) {
        why = "a fault is a JSON object";
        return false;
    }
    const std::string kind = j.value("kind", "");
    const auto it = kFaultKinds.find(kind);
    if (it == kFaultKinds.end()) {
        why = "unknown fault kind \"" + kind + "\"";
        return false;
    }
    f.kind = it->second;
    f.path = j.value("path", "");
    f.everyNth = j.value("every", 1);
    f.times = j.value("times", -1);
    f.delayMs = j.value("delay_ms", 0);
    f.status = j.value("status", 200);
    f.body = j.value("body", "");
    if (j.contains("headers") && j["headers"].is_object())
        for (const auto& [k, v] : j["headers"].items())
            if (v.is_string()) f.headers.emplace_back(k, v.get<std::string>());
    return true;
}

// The control server: faults set and the request log read by another process.
void serveControl(httplib::Server& control, woosim::WooSim& sim) {
    control.Put("/faults", [&sim](const httplib::Request& req, httplib::Response& res) {
        woosim::Json list = woosim::Json::parse(req.body, nullptr, false);
        std::vector<woosim::Fault> faults;
        std::string why = list.is_array() ? "" : "a JSON array of faults is expected";
        if (list.is_array())
            for (const auto& j : list) {
                woosim::Fault f;
                if (!faultFromJson(j, f, why)) break;
                faults.push_back(f);
            }
        if (!why.empty()) {
            res.status = 400;
            res.set_content(woosim::Json{{"error", why}}.dump(), "application/json");
            return;
        }
        sim.clearFaults();
        for (const auto& f : faults) sim.addFault(f);
        res.set_content(woosim::Json{{"faults", faults.size()}}.dump(), "application/json");
    });
    control.Delete("/faults", [&sim](const httplib::Request&, httplib::Response& res) {
        sim.clearFaults();
        res.set_content("{}", "application/json");
    });
    control.Get("/requests", [&sim](const httplib::Request&, httplib::Response& res) {
        woosim::Json list = woosim::Json::array();
        for (const auto& r : sim.requests())
            list.push_back({{"method", r.method}, {"target", r.plainTarget()}, {"path", r.path},
                            {"status", r.status}, {"body", r.body}});
        res.set_content(list.dump(), "application/json");
    });
    control.Get(R"(/objects/([a-z_]+))", [&sim](const httplib::Request& req, httplib::Response& res) {
        woosim::Json list = woosim::Json::array();
        for (auto& o : sim.objects(req.matches[1].str())) list.push_back(std::move(o));
        res.set_content(list.dump(), "application/json");
    });
}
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
    int controlPort = -1;
    app.add_option("--control-port", controlPort,
                   "serve the control endpoints (faults, request log) on this port of 127.0.0.1 (0 = any free port)");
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
    httplib::Server control;
    std::thread controlThread;
    if (controlPort >= 0) {
        serveControl(control, sim);
        const int bound = controlPort == 0 ? control.bind_to_any_port("127.0.0.1") : control.bind_to_port("127.0.0.1", controlPort) ? controlPort : -1;
        if (bound < 0) {
            std::cerr << "woo-sim: the control port cannot be bound\n";
            sim.stop();
            return 1;
        }
        controlThread = std::thread([&control] { control.listen_after_bind(); });
        std::cout << "control on http://127.0.0.1:" << bound << "\n";
    }
    std::cout.flush();
    while (!gStop && sim.running()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (controlThread.joinable()) {
        control.stop();
        controlThread.join();
    }
    sim.stop();
    std::cout << "woo-sim served " << sim.requestCount() << " requests on " << sim.connectionsAccepted()
              << " connections\n";
    return 0;
}
