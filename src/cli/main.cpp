// tobrix: the headless service and its subcommands (see src/app/CommandLine.h).
#include <csignal>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/CommandLine.h"
#include "app/DemoSetup.h"
#include "app/ServiceUnits.h"

#ifdef TOBRIX_HAVE_WOO_SIM
#include "DemoSeed.h"
#include "WooSim.h"

namespace {
// The demo runs against the shop simulator, seeded with a few products,
// customers and orders, on an ephemeral port of 127.0.0.1.
tobrix::DemoShop startDemoShop(const std::string& key, const std::string& secret) {
    woosim::Options o;
    o.consumerKey = key;
    o.consumerSecret = secret;
    auto sim = std::make_shared<woosim::WooSim>(o);
    std::string why;
    if (!sim->loadSeed(woosim::Json::parse(kDemoShopSeed), &why)) throw std::runtime_error("seed: " + why);
    // An order paid online was paid just now, so that its payment falls in
    // the demo's current accounting period.
    for (auto order : sim->objects("orders")) {
        const std::string method = order.value("payment_method", "");
        if (order.value("status", "") != "processing" || method.empty() || method == "cod" || method == "bacs" ||
            method == "cheque" || !order["date_paid"].is_null())
            continue;
        order["date_paid"] = order.value("date_created", "");
        order["date_paid_gmt"] = order.value("date_created_gmt", "");
        sim->add("orders", order);
    }
    if (!sim->start()) throw std::runtime_error(sim->error());
    return tobrix::DemoShop{sim->baseUrl() + "/", sim};
}
}  // namespace
#endif

int main(int argc, char** argv) {
    // A reader that goes away (`tobrix ... | head`) must not end the service:
    // the write fails instead, and the log ends there (StreamLogSink).
    std::signal(SIGPIPE, SIG_IGN);
    tobrix::app_InstallServiceUnits();
#ifdef TOBRIX_HAVE_WOO_SIM
    tobrix::app_SetDemoShopStarter(startDemoShop);
#endif
    return tobrix::cli_Main(argc, argv, std::cout, std::cerr);
}
