// tobrix: the headless service and its subcommands (see src/app/CommandLine.h).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/CommandLine.h"
#include "app/DemoSetup.h"
#include "root/ServiceUnits.h"

#ifdef TOBRIX_FAULT_HOOKS
#include <cstdlib>

#include "db/DataModules.h"
#endif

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

namespace {

// A free TCP port on 127.0.0.1.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// The demo's picture server: pyftpdlib (Debian's python3-pyftpdlib) on a
// free port of 127.0.0.1, storing into `root`, stopped with the demo.
tobrix::DemoImageHost startDemoFtp(const std::string& root) {
    std::filesystem::create_directories(root);
    const int port = freePort();
    if (port == 0) throw std::runtime_error("no free port");
    const std::string portText = std::to_string(port);
    const std::string log = root + "/../ftp.log";
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execl("/usr/bin/python3", "python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", portText.c_str(), "-u",
              "demo", "-P", "demo-ftp", "-d", root.c_str(), "-w", static_cast<char*>(nullptr));
        _exit(127);
    }
    auto stop = [pid](void*) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    };
    std::shared_ptr<void> keepAlive(nullptr, stop);
    for (int i = 0; i < 100; ++i) {
        if (accepts(port)) return tobrix::DemoImageHost{"127.0.0.1", port, "demo", "demo-ftp", keepAlive};
        if (waitpid(pid, nullptr, WNOHANG) == pid) throw std::runtime_error("pyftpdlib ended at once (see " + log + ")");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("pyftpdlib did not start within 10 s");
}

}  // namespace

#ifdef TOBRIX_FAULT_HOOKS
namespace {
// Fault injection for the seeded fault runs (scripts/chaos.sh), compiled only
// into the test program tobrix-faults, never into tobrix:
// TOBRIX_FAULT_SQL_BATCH=N makes the Nth SQL batch of the process fail as if
// the database had refused it (rolled back through the ordinary failure path).
void installFaultHooks() {
    const char* batch = std::getenv("TOBRIX_FAULT_SQL_BATCH");
    if (!batch || !*batch) return;
    const int failing = std::atoi(batch);
    tobrix::db_SetBatchFault([failing](int n, const std::string&) { return n == failing; });
}
}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef TOBRIX_FAULT_HOOKS
    installFaultHooks();
#endif
    // A reader that goes away (`tobrix ... | head`) must not end the service:
    // the write fails instead, and the log ends there (StreamLogSink).
    std::signal(SIGPIPE, SIG_IGN);
    tobrix::app_InstallServiceUnits();
#ifdef TOBRIX_HAVE_WOO_SIM
    tobrix::app_SetDemoShopStarter(startDemoShop);
#endif
    tobrix::app_SetDemoImageHostStarter(startDemoFtp);
    return tobrix::cli_Main(argc, argv, std::cout, std::cerr);
}
