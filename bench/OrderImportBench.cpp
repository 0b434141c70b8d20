// The order import over ORDERS waiting shop orders (default 1 000) against
// the simulator at the real shop's pace ("real": reads 275 ms, single
// writes 450 ms, batches 1 s + 50 ms per item) or with a fixed latency per
// request: one inbound pass of ProcessOrders() into the demo ERP's embedded
// databases.
//
// The orders are a shop's ordinary mix: one to three lines of a dozen items,
// about a third paid online by card, a quarter with shipping, the buyers
// spread over 50 registered shop customers, and every fiftieth a guest
// order (set on hold and not imported). The simulator runs in a child
// process, so the peak memory printed is the importer's alone; the importing
// thread's own CPU time is what the service costs.
//
// Prints wall time, shop requests and SQL batches per order, the service's
// CPU share of the wall time and its peak memory, and the batched floor:
// what the fewest requests the import needs take at the same pace (a page
// read per 100 orders, a customer read per 100 registered buyers, an
// on-hold batch per 100 orders). Then it checks the result:
// every registered customer's order is exactly one sales document, every
// paid one has exactly one payment, every order is on hold in the shop.
// A run that does not hold up prints FAILED and exits with 1.
//
//   bench_order_import [ORDERS] [real|LATENCY_MS] [STORE_DIR]
//
// STORE_DIR holds the ERP databases (default: the system's temporary
// directory). Each order commits several transactions, so a directory on a
// disk measures its fsyncs as well; compare with /dev/shm.
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "BenchSetup.h"
#include "WooSim.h"
#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/Database.h"
#include "db/MachineConfig.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"
#include "import/SysOrders.h"
#include "net/HttpTransport.h"

using namespace tobrix;
using Json = woosim::Json;

namespace {

constexpr int kCustomers = 50;
constexpr long long kFirstCustomer = 101;
constexpr long long kFirstOrder = 10001;
const char* const kKey = "ck_bench";
const char* const kSecret = "cs_bench_secret";

// The items the shop sells: the demo's tea (by stock code) and T-shirt (by
// link code), and ten more simple items the benchmark adds.
struct Item {
    std::string sku;
    int cents;  // price before tax
};
std::vector<Item> items() {
    std::vector<Item> v{{"TEA-RB-250", 1000}, {"TS-M", 1200}};
    for (int i = 1; i <= 10; ++i) v.push_back({"BENCH-" + std::to_string(i), 450 + 175 * i});
    return v;
}

std::string money(long long cents) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%02lld", cents / 100, cents % 100);
    return buf;
}

// One order of the mix, derived from its index alone.
struct Planned {
    long long id = 0, customer = 0;  // customer 0: a guest order
    bool paid = false, shipping = false;
    Json json;
};

Json customerJson(long long id) {
    const std::string n = std::to_string(id);
    return Json{{"id", id},
                {"email", "buyer" + n + "@example.com"},
                {"first_name", "First" + n},
                {"last_name", "Last" + n},
                {"username", "user" + n},
                {"date_created", "2024-05-06T07:08:09"},
                {"date_created_gmt", "2024-05-06T05:08:09"},
                {"date_modified", "2024-06-01T10:00:00"},
                {"date_modified_gmt", "2024-06-01T08:00:00"},
                {"billing",
                 {{"first_name", "Bill" + n}, {"last_name", "Payer"}, {"company", ""}, {"address_1", n + " Long Street"},
                  {"address_2", "Unit 2"}, {"city", "Cape Town"}, {"state", "WC"}, {"postcode", "8001"},
                  {"country", "ZA"}, {"email", "buyer" + n + "@example.com"}, {"phone", "08255" + n.substr(0, 5)}}},
                {"shipping",
                 {{"first_name", "Ship"}, {"last_name", "To"}, {"company", ""}, {"address_1", "9 Delivery Street"},
                  {"address_2", "Block B"}, {"city", "Johannesburg"}, {"state", "GP"}, {"postcode", "2001"},
                  {"country", "ZA"}}},
                {"meta_data", Json::array()}};
}

std::vector<Planned> planOrders(int n, const std::string& today) {
    const std::vector<Item> catalogue = items();
    std::vector<Planned> plan;
    long long lineId = 0;
    for (int i = 0; i < n; ++i) {
        Planned p;
        p.id = kFirstOrder + i;
        p.customer = i % 50 == 49 ? 0 : kFirstCustomer + (i * 7) % kCustomers;
        p.paid = i % 3 == 0;
        p.shipping = i % 4 == 1;
        Json lines = Json::array();
        long long total = 0;
        for (int l = 0; l < 1 + i % 3; ++l) {
            const Item& it = catalogue[static_cast<size_t>(i * 5 + l * 3) % catalogue.size()];
            const int qty = 1 + (i + l) % 4;
            const long long sub = static_cast<long long>(it.cents) * qty, tax = (sub * 15 + 50) / 100;
            total += sub + tax;
            lines.push_back(Json{{"id", ++lineId},
                                 {"name", "Item " + it.sku},
                                 {"product_id", 1},
                                 {"variation_id", 0},
                                 {"quantity", qty},
                                 {"sku", it.sku},
                                 {"price", static_cast<double>(it.cents) / 100},
                                 {"subtotal", money(sub)},
                                 {"subtotal_tax", money(tax)},
                                 {"total", money(sub)},
                                 {"total_tax", money(tax)}});
        }
        const long long shippingCents = p.shipping ? 5000 : 0;
        total += shippingCents;
        const Json buyer = customerJson(p.customer ? p.customer : 9999);
        p.json = Json{{"id", p.id},
                      {"number", std::to_string(p.id)},
                      {"order_key", "wc_order_" + std::to_string(p.id)},
                      {"status", "processing"},
                      {"currency", "ZAR"},
                      {"created_via", "checkout"},
                      {"date_created", today + "T10:11:12"},
                      {"customer_id", p.customer},
                      {"billing", buyer["billing"]},
                      {"shipping", buyer["shipping"]},
                      {"payment_method", p.paid ? (i % 2 ? "stripe" : "card") : (i % 2 ? "cod" : "bacs")},
                      {"date_paid", p.paid ? Json(today + "T10:12:00") : Json(nullptr)},
                      {"total", money(total)},
                      {"shipping_total", money(shippingCents)},
                      {"shipping_tax", "0.00"},
                      {"discount_total", "0.00"},
                      {"discount_tax", "0.00"},
                      {"customer_note", ""},
                      {"meta_data", Json::array()},
                      {"line_items", lines}};
        plan.push_back(std::move(p));
    }
    return plan;
}

// ---- The shop, in a process of its own -----------------------------------------------------------

struct ShopReport {
    long long requests = 0, onHold = 0, orders = 0, connections = 0, peakKb = 0;
};

struct ShopProcess {
    pid_t pid = -1;
    int toShop = -1, fromShop = -1;
    int port = 0;
};

bool readAll(int fd, void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t r = read(fd, p, size);
        if (r <= 0) return false;
        p += r;
        size -= static_cast<size_t>(r);
    }
    return true;
}
bool writeAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = write(fd, p, size);
        if (w <= 0) return false;
        p += w;
        size -= static_cast<size_t>(w);
    }
    return true;
}

// The child: serves the shop until the parent asks for the report (or goes away).
[[noreturn]] void serveShop(const std::vector<Planned>& plan, const bench::Pace& pace, int in, int out) {
    woosim::Options o;
    o.consumerKey = kKey;
    o.consumerSecret = kSecret;
    int port = 0;
    {
        woosim::WooSim sim(o);
        for (int c = 0; c < kCustomers; ++c) sim.add("customers", customerJson(kFirstCustomer + c));
        for (const Planned& p : plan) sim.add("orders", p.json);
        bench::applyPace(sim, pace);
        if (!sim.start()) {
            std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
            port = -1;
            writeAll(out, &port, sizeof port);
            _exit(1);
        }
        port = sim.port();
        writeAll(out, &port, sizeof port);
        char command = 0;
        readAll(in, &command, 1);
        ShopReport r;
        r.requests = static_cast<long long>(sim.requestCount());
        r.connections = static_cast<long long>(sim.connectionsAccepted());
        for (const Json& order : sim.objects("orders")) {
            ++r.orders;
            if (order.value("status", "") == "on-hold") ++r.onHold;
        }
        sim.stop();
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        r.peakKb = use.ru_maxrss;
        writeAll(out, &r, sizeof r);
    }
    _exit(0);
}

ShopProcess startShop(const std::vector<Planned>& plan, const bench::Pace& pace) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    std::fflush(stdout);
    ShopProcess shop;
    shop.pid = fork();
    if (shop.pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (shop.pid == 0) {
        close(down[1]);
        close(up[0]);
        serveShop(plan, pace, down[0], up[1]);
    }
    close(down[0]);
    close(up[1]);
    shop.toShop = down[1];
    shop.fromShop = up[0];
    if (!readAll(shop.fromShop, &shop.port, sizeof shop.port) || shop.port <= 0) {
        std::fprintf(stderr, "the simulator did not start\n");
        std::exit(1);
    }
    return shop;
}

ShopReport stopShop(ShopProcess& shop) {
    ShopReport r;
    const char command = 'q';
    if (!writeAll(shop.toShop, &command, 1) || !readAll(shop.fromShop, &r, sizeof r))
        std::fprintf(stderr, "the simulator did not report\n");
    close(shop.toShop);
    close(shop.fromShop);
    int status = 0;
    waitpid(shop.pid, &status, 0);
    return r;
}

// ---- The service's side ----------------------------------------------------------------------------

// The ERP database with a stopwatch: the calling thread's CPU time spent in
// it. With the embedded ERP that is the SQL dialect rewrite, SQLite's
// parsing and execution and the commits: work that a SQL Server does in its
// own process in production.
class TimedDatabase : public Database {
public:
    TimedDatabase(std::unique_ptr<Database> inner, double& seconds) : inner_(std::move(inner)), seconds_(seconds) {}
    void open() override { timed([&] { inner_->open(); }); }
    void close() noexcept override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void begin() override { timed([&] { inner_->begin(); }); }
    void commit() override { timed([&] { inner_->commit(); }); }
    void rollback() noexcept override { inner_->rollback(); }
    bool inTransaction() const override { return inner_->inTransaction(); }
    void execute(const std::string& sql, const SqlParams& params) override {
        timed([&] { inner_->execute(sql, params); });
    }
    ResultSet query(const std::string& sql, const SqlParams& params) override {
        ResultSet r;
        timed([&] { r = inner_->query(sql, params); });
        return r;
    }
    SqlDialect dialect() const override { return inner_->dialect(); }
    std::string describe() const override { return inner_->describe(); }

private:
    template <class F>
    void timed(F f) {
        const double t0 = threadCpuSeconds();
        try {
            f();
        } catch (...) {
            seconds_ += threadCpuSeconds() - t0;
            throw;
        }
        seconds_ += threadCpuSeconds() - t0;
    }
    std::unique_ptr<Database> inner_;
    double& seconds_;
};

// Counts the warnings and errors the import logs, and keeps the first few.
class CountingSink : public LogSink {
public:
    void line(const std::string& text) override {
        const bool warning = text.rfind("? ", 0) == 0, error = text.rfind("! ", 0) == 0;
        if (warning) ++warnings;
        if (error) ++errors;
        if (text.find("differs from the total") != std::string::npos) ++totalMismatches;
        if ((error || (warning && text.find("is a guest order") == std::string::npos)) && first.size() < 5)
            first.push_back(text);
    }
    int warnings = 0, errors = 0, totalMismatches = 0;
    std::vector<std::string> first;
};

std::string today() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::string fileSystemOf(const std::string& dir) {
    struct statfs fs {};
    if (statfs(dir.c_str(), &fs) != 0) return "?";
    return fs.f_type == 0x01021994 ? "tmpfs" : "disk";
}

double peakMb() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_maxrss) / 1024.0;
}

double processCpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(use.ru_utime) + s(use.ru_stime);
}

// Counts of a store query grouped by its first column (the order id).
std::map<std::string, long long> countsBy(const std::string& sql) {
    std::map<std::string, long long> out;
    for (const auto& row : gData->Corvale->query(sql).rows)
        out[row[0].value_or("")] = std::atoll(row[1].value_or("0").c_str());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const bench::Pace pace = bench::parsePace(argc > 2 ? argv[2] : nullptr);
    const std::filesystem::path base = argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path();
    if (n <= 0 || (!pace.real && pace.ms < 0)) {
        std::fprintf(stderr, "usage: bench_order_import [ORDERS] [real|LATENCY_MS] [STORE_DIR]\n");
        return 2;
    }

    // The shop first, while this process is still small and has no threads.
    const std::vector<Planned> plan = planOrders(n, today());
    ShopProcess shop = startShop(plan, pace);

    const std::string dir = (base / ("tobrix-order-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    const std::string common = dir + "/common.db", store = dir + "/store.db";
    schema_CreateDatabase(common, SchemaKind::Common, true);
    schema_CreateDatabase(store, SchemaKind::Store, true);
    std::string sql = "BEGIN; UPDATE STKBalance SET Onhand = 100000;";
    for (const Item& it : items()) {
        if (it.sku.rfind("BENCH-", 0) != 0) continue;
        sql += "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, Units, QtyDecimal, "
               "SellDecimal, Weight, VATCode, AvgCostExcl, AvgCostIncl, OnlineRange) VALUES ('01','001'," +
               quote(it.sku) + ",'','S','Bench item',1,0,2,0.5,'S',3,3.45,'Y');"
               "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand, SalesOrder) VALUES ('01','001'," +
               quote(it.sku) + ",'01',100000,0);";
    }
    if (!bench::execScript(store, sql + "COMMIT;")) return 1;

    // The service, logged in as the demo's service user.
    gSettings.httpConnectTimeout = 5;
    gSettings.httpTimeout = 30;
    if (!bench::loginDemoErp(common, store)) return 1;
    gAppID = 1;
    gPCName = "BENCH";
    gVersion = "1.0.0";
    bench::setParam("SYS", 163, "N");  // no loyalty registration
    gStoreURL = "http://127.0.0.1:" + std::to_string(shop.port) + "/";
    gOAuthConsumerKey = kKey;
    gOAuthConsumerSecret = kSecret;
    syss_Reset();
    CountingSink sink;
    syss_SetLogSink(&sink);

    std::printf("Order import benchmark: %d waiting orders, simulator at %s (in a child process)\n"
                "ERP databases in %s (%s)\n\n",
                n, pace.describe().c_str(), dir.c_str(), fileSystemOf(dir).c_str());
    std::fflush(stdout);

    double dbSeconds = 0;
    gData->Corvale = std::make_unique<TimedDatabase>(std::move(gData->Corvale), dbSeconds);
    cData->CorvaleCommon = std::make_unique<TimedDatabase>(std::move(cData->CorvaleCommon), dbSeconds);
    const double peakBefore = peakMb();
    db_SetBatchFault(nullptr);  // restarts the batch count
    const double cpu0 = threadCpuSeconds(), proc0 = processCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const bool passOk = ProcessOrders();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = threadCpuSeconds() - cpu0, proc = processCpuSeconds() - proc0, db = dbSeconds;
    const int batches = db_BatchCount();
    const double peak = peakMb();
    syss_SetLogSink(nullptr);
    http_ResetConnectionCache();
    const ShopReport shopReport = stopShop(shop);

    // The result: documents and payments per order.
    const auto docs = countsBy("SELECT Reference, COUNT(*) FROM ORDHeader GROUP BY Reference");
    const auto pays = countsBy("SELECT Reference, COUNT(*) FROM DOCHeader WHERE TxTp = 'DEBPMX' GROUP BY Reference");
    int guests = 0, paid = 0, shipped = 0, wrong = 0;
    std::vector<std::string> problems;
    for (const Planned& p : plan) {
        const std::string id = std::to_string(p.id);
        const long long d = docs.count(id) ? docs.at(id) : 0, y = pays.count(id) ? pays.at(id) : 0;
        guests += p.customer == 0;
        paid += p.paid && p.customer != 0;
        shipped += p.shipping && p.customer != 0;
        const long long wantDocs = p.customer == 0 ? 0 : 1, wantPays = p.paid && p.customer != 0 ? 1 : 0;
        if (d != wantDocs || y != wantPays) {
            if (++wrong <= 5)
                problems.push_back("order " + id + ": " + std::to_string(d) + " documents, " + std::to_string(y) +
                                   " payments (expected " + std::to_string(wantDocs) + " and " +
                                   std::to_string(wantPays) + ")");
        }
    }
    const long long unbalanced = std::atoll(
        gData->Corvale
            ->query("SELECT COUNT(*) FROM (SELECT GLTrace FROM GLGAccTxans GROUP BY GLTrace "
                    "HAVING ROUND(SUM(Debit), 2) <> ROUND(SUM(Credit), 2))")
            .rows.at(0)[0]
            .value_or("0")
            .c_str());
    db_DestroyDataModules();
    std::filesystem::remove_all(dir);

    // The batched floor: the fewest requests at this pace.
    std::set<long long> buyers;
    for (const Planned& p : plan)
        if (p.customer) buyers.insert(p.customer);
    double floorMs = std::ceil(n / 100.0) * pace.readMs() + std::ceil(static_cast<double>(buyers.size()) / 100.0) *
                                                                pace.readMs();
    for (int at = 0; at < n; at += 100) floorMs += pace.batchMs(static_cast<size_t>(std::min(100, n - at)));

    const double orders = n;
    std::printf("%-34s %12s\n", "figure", "value");
    std::printf("%-34s %12d\n", "orders (guest / paid / shipping)", n);
    std::printf("%-34s %12s\n", "", (std::to_string(guests) + " / " + std::to_string(paid) + " / " +
                                     std::to_string(shipped)).c_str());
    std::printf("%-34s %12.1f\n", "wall time s", wall);
    std::printf("%-34s %12.1f\n", "wall time per order ms", wall * 1000 / orders);
    std::printf("%-34s %12.1f\n", "batched floor per order ms", floorMs / orders);
    std::printf("%-34s %12.2f\n", "wall / batched floor", wall * 1000 / floorMs);
    std::printf("%-34s %12lld\n", "shop requests", shopReport.requests);
    std::printf("%-34s %12.2f\n", "shop requests per order", static_cast<double>(shopReport.requests) / orders);
    std::printf("%-34s %12lld\n", "shop connections", shopReport.connections);
    std::printf("%-34s %12d\n", "SQL batches", batches);
    std::printf("%-34s %12.2f\n", "SQL batches per order", batches / orders);
    std::printf("%-34s %12.2f\n", "importing thread CPU s", cpu);
    std::printf("%-34s %12.2f\n", "importing thread CPU per order ms", cpu * 1000 / orders);
    std::printf("%-34s %11.2f%%\n", "importing thread CPU / wall", 100 * cpu / wall);
    std::printf("%-34s %11.2f%%\n", "  of which in the ERP database", 100 * db / wall);
    std::printf("%-34s %11.2f%%\n", "  the service's own (the rest)", 100 * (cpu - db) / wall);
    std::printf("%-34s %12.2f\n", "service's own CPU per order ms", (cpu - db) * 1000 / orders);
    std::printf("%-34s %11.2f%%\n", "process CPU / wall", 100 * proc / wall);
    std::printf("%-34s %12.1f\n", "peak memory MB (service alone)", peak);
    std::printf("%-34s %12.1f\n", "  of which before the import MB", peakBefore);
    std::printf("%-34s %12.1f\n", "simulator process peak MB", static_cast<double>(shopReport.peakKb) / 1024.0);
    std::printf("%-34s %12s\n", "goal: all thread CPU < 5 %", cpu / wall < 0.05 ? "met" : "NOT met");
    std::printf("%-34s %12s\n", "goal: service's own CPU < 5 %", (cpu - db) / wall < 0.05 ? "met" : "NOT met");
    std::printf("%-34s %12s\n", "goal: peak memory < 64 MB", peak < 64 ? "met" : "NOT met");

    // The check: a benchmark of a broken run measures nothing.
    if (!passOk) problems.push_back("ProcessOrders() reported a failure");
    if (shopReport.orders != n || shopReport.onHold != n)
        problems.push_back(std::to_string(shopReport.onHold) + " of " + std::to_string(shopReport.orders) +
                           " shop orders on hold (expected " + std::to_string(n) + ")");
    if (wrong > 5) problems.push_back(std::to_string(wrong) + " orders with wrong documents or payments in all");
    if (sink.errors > 0) problems.push_back(std::to_string(sink.errors) + " errors logged");
    if (sink.warnings != guests)
        problems.push_back(std::to_string(sink.warnings) + " warnings logged (expected one per guest order)");
    if (sink.totalMismatches > 0) problems.push_back(std::to_string(sink.totalMismatches) + " document totals differ");
    if (unbalanced > 0) problems.push_back(std::to_string(unbalanced) + " journals do not balance");
    if (!problems.empty()) {
        std::printf("\nFAILED:\n");
        for (const auto& p : problems) std::printf("  %s\n", p.c_str());
        for (const auto& l : sink.first) std::printf("  log: %s\n", l.c_str());
        return 1;
    }
    std::printf("\nverified: %d documents, %d payments, all %d shop orders on hold, journals balanced\n", n - guests,
                paid, n);
    return 0;
}
