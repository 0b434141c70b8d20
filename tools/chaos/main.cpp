// tobrix-chaos: seeded fault runs of the service program against the shop
// simulator, each run on a fresh embedded ERP (scripts/chaos.sh runs it).
//
// A run builds the demo ERP, starts the simulator (its own process, with its
// control port) seeded with customers, products with variations and a mix of
// orders (paid and unpaid, registered buyers and guests, some not waiting),
// runs `tobrix-faults APP CO BRANCH --once` tick after tick while injecting
// the faults the seed picks (shop 5xx, 429, 503, time-outs, resets mid-body,
// malformed bodies, lost answers, a failing SQL batch, kill -9 in the middle
// of a tick, the store database read-only), then fault-free ticks until one
// tick writes nothing to the shop, and then checks what must hold whatever
// happened. A failing run prints its seed and the first broken invariant.
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/DemoSetup.h"
#include "db/tsqlite/TsqlFunctions.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Drives seeded chaos runs: main builds one Run per seed, and Run::execute goes through startShop,
// buildErp, the fault ticks, settle and check in that order, stopping at the first non-empty
// reason. All randomness comes from the Run's mt19937_64 seeded with the run's seed, so a seed
// replays the same orders and faults only while the sequence of pick calls stays the same; adding,
// removing or reordering a pick changes every later choice. Child wraps forked processes (the
// simulator and each service tick) and kills any still running when it is destroyed. The simulator
// is reached over its control port to set faults, read its request log and read its objects, while
// the ERP's store database is read directly with sqlite3.
const char* kKey = "ck_chaos_key";
const char* kSecret = "cs_chaos_secret";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Formats signed cents as a decimal amount using the absolute value, so -1234 gives "-12.34" and 5
// gives "0.05".
std::string money(long long cents) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
                  std::llabs(cents) % 100);
    return buf;
}

// A child process with its output in a file.
struct Child {
    pid_t pid = -1;

    // In the child, stdout and stderr are appended to outPath and env entries are added with
    // putenv before execv; argv[0] must be a path because execv does not search PATH, and a failed
    // exec leaves the child with status 127.
    static Child start(const std::vector<std::string>& argv, const std::string& outPath,
                       const std::vector<std::string>& env = {}) {
        Child c;
        c.pid = fork();
        if (c.pid == 0) {
            const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        return c;
    }
    // The exit status (128 + signal for a signal), or -1 when it has not
    // ended within `seconds`.
    int wait(double seconds) {
        // Polls with WNOHANG every 20 ms; wait(0) checks once and returns -1 while the process
        // still runs, and -2 means waitpid itself failed.
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            int st = 0;
            const pid_t r = waitpid(pid, &st, WNOHANG);
            if (r == pid) {
                // Clearing pid once the child is reaped keeps kill9 and the destructor from
                // signalling a pid that may have been reused.
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            if (r < 0) return -2;
            if (Clock::now() >= until) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void kill9() {
        if (pid > 0) ::kill(pid, SIGKILL);
    }
    // A child still running when its Child goes out of scope is killed and reaped, so no run
    // leaves processes behind.
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Child() = default;
    Child(Child&& o) noexcept : pid(o.pid) { o.pid = -1; }
    // Swapping hands the previous pid to the moved-from object, whose destructor then kills and
    // reaps that process.
    Child& operator=(Child&& o) noexcept {
        std::swap(pid, o.pid);
        return *this;
    }
};

struct Options {
    int runs = 1;
    unsigned long long seed = 1;
    // Number of ticks with injected faults per run, before the fault-free ticks of settle.
    int faultTicks = 6;
    std::string tobrix, sim, work;
    bool keep = false;
};

// What the run expects of one seeded shop order: totalCents is the order total including tax and
// shipping, and teaQty and shirtQty sum the quantities over all its lines.
struct Order {
    long long id = 0;
    bool guest = false, paid = false, waiting = true;
    long long totalCents = 0;
    int teaQty = 0, shirtQty = 0;
};

// One seeded run.
class Run {
public:
    // The seed's folder is removed and recreated, so replaying a seed starts from empty files.
    Run(const Options& o, unsigned long long seed) : opt(o), seed(seed), rng(seed) {
        dir = opt.work + "/seed-" + std::to_string(seed);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    // "" when every invariant held; otherwise the first one broken.
    std::string execute() {
        std::string why = startShop();
        if (!why.empty()) return why;
        why = buildErp();
        if (!why.empty()) return why;
        for (int t = 0; t < opt.faultTicks; ++t) {
            why = faultTick(t);
            if (!why.empty()) return why;
        }
        why = settle();
        if (!why.empty()) return why;
        return check();
    }

    std::string summary() const {
        std::string s;
        for (const auto& [k, n] : injected) s += (s.empty() ? "" : ", ") + k + " " + std::to_string(n);
        return s.empty() ? "none" : s;
    }
    int faultCount() const {
        int n = 0;
        for (const auto& [k, c] : injected) n += c;
        return n;
    }
    const std::map<std::string, int>& faults() const { return injected; }
    std::string folder() const { return dir; }
    // Incremented by tick for every service run, fault or fault-free; main adds it to the totals.
    int ticks = 0;

private:
    // Uniform enough for test choices: returns a value in [0, n), and n must be positive.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned long long>(n)); }

    std::string today() const {
        char day[16];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
        return day;
    }

    Json customer(long long id) const {
        const std::string n = std::to_string(id);
        Json address{{"first_name", "First" + n}, {"last_name", "Last" + n}, {"company", ""},
                     {"address_1", n + " Main Road"}, {"address_2", ""}, {"city", "Cape Town"},
                     {"state", "WC"}, {"postcode", "8001"}, {"country", "ZA"}};
        Json billing = address;
        billing["email"] = "buyer" + n + "@example.com";
        billing["phone"] = "08255501" + n;
        return Json{{"id", id},          {"email", "buyer" + n + "@example.com"},
                    {"first_name", "First" + n}, {"last_name", "Last" + n},
                    {"username", "buyer" + n},   {"billing", billing},
                    {"shipping", address},       {"meta_data", Json::array()}};
    }

    // The shop: the demo shop's catalogue, a few customers and a seeded mix of orders.
    std::string startShop() {
        // The demo catalogue is kept while its orders are dropped and replaced by the seeded ones
        // below.
        Json seedDoc = Json::parse(readFile(std::string(TOBRIX_SOURCE_DIR) + "/tools/woo-sim/seed-demo.json"));
        seedDoc.erase("orders");
        // Two to four customers with ids 21 upwards; registered buyers below are picked among
        // exactly these ids.
        const int customers = 2 + pick(3);
        for (int c = 1; c <= customers; ++c) seedDoc["customers"].push_back(customer(20 + c));
        const std::string day = today();
        // Four to nine orders numbered from 5001; about one in five is a guest, about six in seven
        // are "processing" (waiting), and card, chosen half the time, is the only method treated
        // as paid.
        const int count = 4 + pick(6);
        long long lineId = 0;
        for (int i = 0; i < count; ++i) {
            Order o;
            o.id = 5001 + i;
            o.guest = pick(5) == 0;
            o.waiting = pick(7) != 0;
            const char* methods[] = {"card", "card", "cod", "bacs"};
            const std::string method = methods[pick(4)];
            o.paid = method == "card";
            Json lines = Json::array();
            long long sum = 0;
            const int nLines = 1 + pick(3);
            for (int l = 0; l < nLines; ++l) {
                const bool tea = pick(2) == 0;
                const int qty = 1 + pick(4);
                // Unit prices and tax in cents: a tea line of quantity 2 adds (1000 + 150) * 2 =
                // 2300 to the sum, with subtotal "20.00" and subtotal_tax "3.00", since the line
                // totals exclude tax.
                const long long unit = tea ? 1000 : 1200, tax = tea ? 150 : 180;
                (tea ? o.teaQty : o.shirtQty) += qty;
                sum += (unit + tax) * qty;
                // lineId is shared by line items and shipping lines, so every line id in the seed
                // file is distinct.
                lines.push_back({{"id", ++lineId},
                                 {"name", tea ? "Rooibos tea 250 g" : "T-shirt - M"},
                                 {"product_id", tea ? 101 : 102},
                                 {"variation_id", tea ? 0 : 103},
                                 {"quantity", qty},
                                 {"sku", tea ? "TEA-RB-250" : "TS-M"},
                                 {"price", static_cast<double>(unit) / 100},
                                 {"subtotal", money(unit * qty)},
                                 {"subtotal_tax", money(tax * qty)},
                                 {"total", money(unit * qty)},
                                 {"total_tax", money(tax * qty)}});
            }
            // Flat shipping of 800 cents on about half the orders, added to the order total but
            // carrying no tax.
            const long long shipping = pick(2) ? 800 : 0;
            o.totalCents = sum + shipping;
            const long long buyer = o.guest ? 0 : 21 + pick(customers);
            Json billing = o.guest ? Json{{"first_name", "Guest"}, {"last_name", "Buyer" + std::to_string(o.id)},
                                          {"email", "guest" + std::to_string(o.id) + "@example.com"},
                                          {"phone", "0825550999"}, {"country", "ZA"}}
                                   : customer(buyer)["billing"];
            Json order{{"id", o.id},
                       {"number", std::to_string(o.id)},
                       {"order_key", "wc_order_chaos" + std::to_string(o.id)},
                       {"status", o.waiting ? "processing" : "pending"},
                       {"currency", "ZAR"},
                       {"created_via", "checkout"},
                       {"date_created", day + "T09:30:00"},
                       {"customer_id", buyer},
                       {"billing", billing},
                       {"shipping", billing},
                       {"payment_method", method},
                       {"transaction_id", o.paid ? "TX-" + std::to_string(o.id) : ""},
                       {"date_paid", o.paid ? Json(day + "T09:31:00") : Json(nullptr)},
                       {"total", money(o.totalCents)},
                       {"shipping_total", money(shipping)},
                       {"shipping_tax", "0.00"},
                       {"discount_total", "0.00"},
                       {"discount_tax", "0.00"},
                       {"meta_data", Json::array()},
                       {"line_items", lines}};
            if (shipping)
                order["shipping_lines"] = Json::array(
                    {{{"id", ++lineId}, {"method_title", "Flat rate"}, {"method_id", "flat_rate"},
                      {"total", money(shipping)}}});
            seedDoc["orders"].push_back(order);
            orders.push_back(o);
        }
        const std::string seedFile = dir + "/shop-seed.json";
        std::ofstream(seedFile) << seedDoc.dump(1);

        const std::string out = dir + "/woo-sim.log";
        // Port 0 lets the system choose both ports; the actual ones are read back from the
        // simulator's log.
        sim = Child::start({opt.sim, "--port", "0", "--control-port", "0", "--seed", seedFile, "--key", kKey,
                            "--secret", kSecret},
                           out);
        const auto until = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < until) {
            const std::string text = readFile(out);
            const auto a = text.find("woo-sim listening on ");
            const auto b = text.find("control on http://127.0.0.1:");
            // Waiting for the newline after the control line ensures the port digits are
            // completely written before they are parsed.
            if (a != std::string::npos && b != std::string::npos && text.find('\n', b) != std::string::npos) {
                // 21 is the length of "woo-sim listening on ", so the URL is the rest of that
                // line.
                shopUrl = text.substr(a + 21, text.find('\n', a) - a - 21);
                controlPort = std::atoi(text.c_str() + b + 28);
                return "";
            }
            // A simulator that exits before printing both lines fails the run with its log as the
            // reason.
            if (sim.wait(0) >= 0) return "the simulator ended at once: " + text;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "the simulator did not start within 15 s";
    }

    std::string buildErp() {
        try {
            tobrix::DemoOptions o;
            o.dir = dir + "/erp";
            // One-second interval and the shop's URL with a trailing slash; the key and secret
            // match those given to the simulator.
            o.intervalSeconds = 1;
            o.storeURL = shopUrl + "/";
            o.consumerKey = kKey;
            o.consumerSecret = kSecret;
            erp = tobrix::app_BuildDemo(o);
            tobrix::app_AddDemoPublishing(o, erp, nullptr);
        } catch (const std::exception& e) {
            return std::string("the ERP could not be built: ") + e.what();
        }
        // The demo's till receipt settles the demo's second sales order, which
        // here is one of the run's own orders (the invariants want every
        // imported order on hold): it goes, with its queue row.
        {
            sqlite3* db = nullptr;
            char* err = nullptr;
            int rc = sqlite3_open_v2(erp.storeDb.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            if (rc == SQLITE_OK) {
                tobrix::tsql_RegisterSqliteFunctions(db);
                rc = sqlite3_exec(db,
                                  "DELETE FROM OnlineSvrTrig WHERE TxTp = 'POSCSH';"
                                  "DELETE FROM DOCHeader WHERE TxTp = 'POSCSH';",
                                  nullptr, nullptr, &err);
            }
            // The message is worked out before the handles are released, because sqlite3_errmsg
            // needs the open handle; it is used only when rc is not SQLITE_OK.
            const std::string why = err ? err : (db ? sqlite3_errmsg(db) : "no database handle");
            sqlite3_free(err);
            sqlite3_close(db);
            if (rc != SQLITE_OK) return "the demo's till receipt could not be removed: " + why;
        }
        // Short time-outs: a hanging shop costs a tick seconds, not minutes.
        std::ofstream(erp.config, std::ios::app) << "HttpTimeout=3\nHttpConnectTimeout=2\n";
        return "";
    }

    // A new client per call with a 10 s read timeout, so a slow control answer cannot stall the
    // run indefinitely.
    httplib::Client control() const {
        httplib::Client c("127.0.0.1", controlPort);
        c.set_read_timeout(10, 0);
        return c;
    }
    bool setFaults(const Json& faults) {
        auto r = control().Put("/faults", faults.dump(), "application/json");
        return r && r->status == 200;
    }
    // Returns a null Json on a transport error, a non-200 answer or an unparsable body (parsing
    // does not throw here); callers test is_array or is_object.
    Json fetch(const std::string& path) const {
        auto r = control().Get(path);
        if (!r || r->status != 200) return Json();
        return Json::parse(r->body, nullptr, false);
    }

    // One tick of the service; its exit status (-1 when it had to be killed
    // after `limit` seconds). `killAfterMs` > 0 kills it with SIGKILL then.
    int tick(const std::vector<std::string>& env, int killAfterMs, double limit = 90) {
        ++ticks;
        const std::string out = dir + "/tick-" + std::to_string(ticks) + ".log";
        // Each tick is a fresh process with its own log file numbered by the tick counter, in the
        // same working ERP.
        Child p = Child::start({opt.tobrix, "DEMO", erp.co, erp.branch, "--config", erp.config, "--once"}, out, env);
        if (killAfterMs > 0) {
            // If the tick ends before the kill time its own status is returned; otherwise the
            // SIGKILL status is 128 + 9 = 137, or -1 if it is not reaped within 10 s.
            const int st = p.wait(killAfterMs / 1000.0);
            if (st != -1) return st;
            p.kill9();
            return p.wait(10);
        }
        const int st = p.wait(limit);
        // The killed process is reaped by Child's destructor when p goes out of scope.
        if (st == -1) p.kill9();
        return st;
    }

    std::string faultTick(int t) {
        // "unavailable" is a 503 of the host that asks for a pause of 1 s
        // (the simulator's own 503 asks for 120 s, which the client honours
        // up to a minute: a slow run, no different a test).
        static const char* kinds[] = {"server-error", "too-many-requests", "unavailable", "drop",
                                      "hang",         "malformed",         "slow-answer"};
        Json faults = Json::array();
        std::vector<std::string> env;
        int killAfter = 0;
        bool readOnly = false;
        // Values of what: 0 gives a clean tick, 1 to 4 shop faults only, 5 a failing SQL batch, 6
        // a kill, 8 a read-only store, 7 shop faults with a kill, 9 shop faults with a failing SQL
        // batch.
        const int what = pick(10);
        if ((what >= 1 && what <= 4) || what == 9 || what == 7) {
            // One or two shop faults, each with every from 1 to 12 and times from 1 to 2; hang and
            // slow-answer get a 4000 ms delay.
            const int n = 1 + pick(2);
            for (int i = 0; i < n; ++i) {
                const std::string kind = kinds[pick(7)];
                Json f{{"kind", kind},
                       {"every", 1 + pick(12)},
                       {"times", 1 + pick(2)},
                       {"delay_ms", kind == "hang" || kind == "slow-answer" ? 4000 : 0}};
                if (kind == "unavailable") {
                    f["kind"] = "canned";
                    f["status"] = 503;
                    f["body"] = "<html><body><h1>503 Service Unavailable</h1></body></html>";
                    f["headers"] = {{"Content-Type", "text/html"}, {"Retry-After", "1"}};
                }
                faults.push_back(f);
                // Counted under the chosen kind name, so an "unavailable" fault is reported as
                // such although it reaches the simulator as a canned answer.
                ++injected["shop " + kind];
            }
        }
        if (what == 5 || what == 9) {
            env.push_back("TOBRIX_FAULT_SQL_BATCH=" + std::to_string(1 + pick(40)));
            ++injected["SQL batch"];
        }
        if (what == 6 || what == 7) {
            // The kill comes 100 to 2599 ms after the tick starts, which can land anywhere from
            // start-up to the middle of the work.
            killAfter = 100 + pick(2500);
            ++injected["kill -9"];
        }
        if (what == 8) {
            // chattr +i sets the immutable flag on the store file; it usually needs privileges, so
            // the fault is applied and counted only when the command succeeds.
            readOnly = std::system(("chattr +i '" + erp.storeDb + "' 2>/dev/null").c_str()) == 0;
            if (readOnly) ++injected["read-only store"];
        }
        // Faults are installed before the tick starts, and both the flag and the faults are undone
        // afterwards whatever the tick's status.
        if (!faults.empty() && !setFaults(faults)) return "the simulator refused the faults " + faults.dump();
        const int st = tick(env, killAfter);
        if (readOnly) std::system(("chattr -i '" + erp.storeDb + "'").c_str());
        if (!faults.empty()) control().Delete("/faults");
        // Only a tick that had to be killed after its time limit fails the run here; any exit
        // status, including crashes from the injected faults, is accepted.
        if (st == -1) return "fault tick " + std::to_string(t + 1) + " did not end within 90 s (see " + dir + ")";
        return "";
    }

    // Only requests that change the shop count as writes; GET traffic from a tick does not stop
    // settling.
    static bool writes(const Json& r) {
        const std::string m = r.value("method", "");
        return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE";
    }

    // Fault-free ticks until one writes nothing to the shop.
    std::string settle() {
        for (int i = 0; i < 6; ++i) {
            // The request log is read before and after each tick, so only the entries that tick
            // added are looked at.
            const Json earlier = fetch("/requests");
            if (!earlier.is_array()) return "the simulator's request log cannot be read";
            const size_t before = earlier.size();
            const int st = tick({}, 0);
            if (st == -1) return "a fault-free tick did not end within 90 s";
            const Json log = fetch("/requests");
            if (!log.is_array()) return "the simulator's request log cannot be read";
            bool wrote = false;
            for (size_t k = before; k < log.size(); ++k) wrote = wrote || writes(log[k]);
            if (!wrote) {
                // A quiet tick must also exit 0; ticks that still wrote are allowed to fail and
                // the loop goes on.
                if (st != 0) return "the last fault-free tick ended with status " + std::to_string(st);
                return "";
            }
        }
        return "six fault-free ticks still wrote to the shop";
    }

    // Returns the first column of the first row as text, "" for SQL NULL, or one of the bracketed
    // markers when the database cannot be opened, the SQL is invalid or no row comes back.
    std::string value(const std::string& sql) const {
        sqlite3* db = nullptr;
        std::string v = "<no row>";
        if (sqlite3_open_v2(erp.storeDb.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return "<cannot open>";
        }
        // The same SQL functions the service registers are added here so queries on its tables and
        // views can be evaluated.
        tobrix::tsql_RegisterSqliteFunctions(db);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            v = std::string("<error: ") + sqlite3_errmsg(db) + ">";
        } else if (sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            v = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return v;
    }
    long long count(const std::string& from) const {
        return std::atoll(value("SELECT COUNT(*) FROM " + from).c_str());
    }
    long long cents(const std::string& sql) const {
        const std::string v = value(sql);
        // Rounding after scaling keeps a value such as "123.45" at 12345 instead of truncating a
        // binary fraction to 12344.
        return std::llround(std::atof(v.c_str()) * 100);
    }

    std::string check() {
        std::map<long long, Json> shop;
        const Json shopOrders = fetch("/objects/orders");
        if (!shopOrders.is_array()) return "the simulator's orders cannot be read";
        // Shop orders keyed by id; an order missing from the shop reads as an empty object with
        // status "", which then fails the status checks.
        for (auto& o : shopOrders) shop[o.value("id", 0LL)] = o;
        long long paid = 0, tea = 0, shirt = 0;
        for (const auto& o : orders) {
            const std::string id = std::to_string(o.id);
            const std::string ref = "Reference = '" + id + "'";
            const std::string status = shop[o.id].value("status", "");
            const long long docs = count("ORDHeader WHERE " + ref);
            const long long pays = count("DOCHeader WHERE TxTp = 'DEBPMX' AND " + ref);
            const std::string kind = std::string(o.guest ? "guest " : "") + (o.paid ? "paid " : "unpaid ") +
                                     (o.waiting ? "waiting" : "pending") + " order " + id;
            // An order never waiting must stay unbooked and still "pending" in the shop.
            if (!o.waiting) {
                if (docs != 0 || status != "pending")
                    return kind + ": " + std::to_string(docs) + " document(s), shop status \"" + status + "\"";
                continue;
            }
            if (status != "on-hold") return kind + " is \"" + status + "\" in the shop, not on hold";
            // Waiting guest orders must be put on hold in the shop without any document or payment
            // in the ERP.
            if (o.guest) {
                if (docs != 0 || pays != 0) return kind + " was booked";
                continue;
            }
            // A registered waiting order must produce exactly one sales order, one payment when
            // paid and none otherwise, with totals equal to the shop's to the cent.
            if (docs != 1) return kind + " has " + std::to_string(docs) + " documents, not one";
            if (pays != (o.paid ? 1 : 0)) return kind + " has " + std::to_string(pays) + " payments";
            const long long total = cents("SELECT TotalIncl FROM ORDHeader WHERE " + ref);
            if (total != o.totalCents)
                return kind + ": document total " + money(total) + ", shop total " + money(o.totalCents);
            if (o.paid) {
                const long long p = cents("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'DEBPMX' AND " + ref);
                if (p != o.totalCents) return kind + ": payment " + money(p) + ", shop total " + money(o.totalCents);
                ++paid;
            }
            // Stock quantities are summed only over orders that should have been booked, for the
            // on-sales-order check below.
            tea += o.teaQty;
            shirt += o.shirtQty;
        }
        // Each sales order's DetailLines must equal its own ORDDetails rows, matched on both DocNo
        // and TxTp.
        if (count("ORDHeader h WHERE h.DetailLines <> (SELECT COUNT(*) FROM ORDDetails d "
                  "WHERE d.DocNo = h.DocNo AND d.TxTp = h.TxTp)") != 0)
            return "a half-written document: a sales order whose line count differs from its lines";
        if (count("ORDDetails d WHERE NOT EXISTS (SELECT 1 FROM ORDHeader h WHERE h.DocNo = d.DocNo AND "
                  "h.TxTp = d.TxTp)") != 0)
            return "a half-written document: lines without their sales order";
        // The inner query yields one row per DocNo that occurs more than once within a TxTp, so
        // any row means a duplicate.
        if (count("(SELECT DocNo FROM ORDHeader GROUP BY TxTp, DocNo HAVING COUNT(*) > 1)") != 0)
            return "a sales order number used twice";
        // One DEBPMX debtor transaction per paid registered order, no more and no fewer.
        if (count("DEBTxan WHERE TxTp = 'DEBPMX'") != paid)
            return "debtor transactions of payments: " + std::to_string(count("DEBTxan WHERE TxTp = 'DEBPMX'")) +
                   ", paid orders: " + std::to_string(paid);
        // Every GLTrace must balance to two decimals and carry some debit, so empty journals are
        // also reported.
        if (count("(SELECT GLTrace FROM GLGAccTxans GROUP BY GLTrace "
                  "HAVING ROUND(SUM(Debit), 2) <> ROUND(SUM(Credit), 2) OR SUM(Debit) = 0)") != 0)
            return "a ledger journal that does not balance";
        // Warehouse 01 on-sales-order quantities must equal the booked ordered quantities; the
        // shirt is checked under stock code TSHIRT.
        const long long onOrderTea = std::llround(std::atof(
            value("SELECT SalesOrder FROM STKBalance WHERE StockCode = 'TEA-RB-250' AND WH = '01'").c_str()));
        const long long onOrderShirt = std::llround(
            std::atof(value("SELECT SalesOrder FROM STKBalance WHERE StockCode = 'TSHIRT' AND WH = '01'").c_str()));
        if (onOrderTea != tea || onOrderShirt != shirt)
            return "quantities on sales order: TEA-RB-250 " + std::to_string(onOrderTea) + " (ordered " +
                   std::to_string(tea) + "), TSHIRT " + std::to_string(onOrderShirt) + " (ordered " +
                   std::to_string(shirt) + ")";
        // Every trigger row must end with a status among 1, 2, 5 and 9 and a non-blank ReturnMsg;
        // the first offending row is shown as an example.
        const long long open = count("OnlineSvrTrig WHERE Status NOT IN ('1', '2', '5', '9') OR ReturnMsg IS NULL "
                                     "OR TRIM(ReturnMsg) = ''");
        if (open != 0)
            return std::to_string(open) + " trigger(s) without a final status and message, e.g. " +
                   value("SELECT TxTp || ' ' || StockCode || ' status \"' || Status || '\" message \"' || "
                         "COALESCE(ReturnMsg, '') || '\"' FROM OnlineSvrTrig WHERE Status NOT IN ('1', '2', '5', "
                         "'9') OR ReturnMsg IS NULL OR TRIM(ReturnMsg) = '' LIMIT 1");
        // No product published twice: each SKU created at most once.
        std::map<std::string, int> created;
        for (const auto& r : fetch("/requests")) {
            const int status = r.value("status", 0);
            // Only successful POSTs are counted, since a rejected create did not add a product to
            // the shop.
            if (r.value("method", "") != "POST" || status < 200 || status > 299) continue;
            const std::string path = r.value("path", "");
            Json body = Json::parse(r.value("body", ""), nullptr, false);
            if (!body.is_object()) continue;
            auto note = [&](const Json& p) {
                if (p.is_object() && p.contains("sku") && p["sku"].is_string() && !p["sku"].get<std::string>().empty())
                    ++created[p["sku"].get<std::string>()];
            };
            // Batch endpoints carry new items in their create array; direct POSTs to products or
            // variations carry a single object.
            const bool batch = path.size() >= 6 && path.compare(path.size() - 6, 6, "/batch") == 0;
            if (batch) {
                if (body.contains("create") && body["create"].is_array())
                    for (const auto& p : body["create"]) note(p);
            } else if (path.ends_with("/products") || path.ends_with("/variations")) {
                note(body);
            }
        }
        for (const auto& [sku, n] : created)
            if (n > 1) return "SKU " + sku + " created in the shop " + std::to_string(n) + " times";
        std::map<std::string, int> skus;
        // Independently of the request log, the simulator's own products and variations must hold
        // each non-empty SKU only once.
        for (const auto& coll : {"products", "variations"})
            for (const auto& p : fetch(std::string("/objects/") + coll)) {
                const std::string sku = p.value("sku", "");
                if (!sku.empty() && ++skus[sku] > 1) return "SKU " + sku + " twice in the shop";
            }
        if (value("PRAGMA integrity_check") != "ok") return "the store database is damaged";
        std::error_code ec;
        // A non-empty journal file beside the database after all ticks means a transaction was
        // left unfinished.
        const auto journal = fs::file_size(erp.storeDb + "-journal", ec);
        if (!ec && journal > 0) return "a hot journal is left beside the store database";
        return "";
    }

    const Options& opt;
    unsigned long long seed;
    std::mt19937_64 rng;
    std::string dir, shopUrl;
    int controlPort = 0;
    // Destroying the Run kills and reaps the simulator through Child's destructor, ending it with
    // each run.
    Child sim;
    tobrix::DemoFiles erp;
    std::vector<Order> orders;
    std::map<std::string, int> injected;
};

}  // namespace

int main(int argc, char** argv) {
    // Ignored so that writing to a socket the simulator has closed returns an error instead of
    // ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    CLI::App app{"Seeded fault runs of the tobrix program against the shop simulator"};
    Options opt;
    app.add_option("--runs", opt.runs, "how many runs (seeds SEED, SEED+1, ...)");
    app.add_option("--seed", opt.seed, "the first run's seed");
    app.add_option("--fault-ticks", opt.faultTicks, "ticks with faults per run");
    app.add_option("--tobrix", opt.tobrix, "the service program with fault hooks (tobrix-faults)")->required();
    app.add_option("--woo-sim", opt.sim, "the shop simulator program")->required();
    app.add_option("--work", opt.work, "folder for the runs' files")->required();
    app.add_flag("--keep", opt.keep, "keep the files of runs that passed");
    CLI11_PARSE(app, argc, argv);

    const auto t0 = Clock::now();
    int failed = 0, faults = 0, ticks = 0;
    std::map<std::string, int> kinds;
    for (int i = 0; i < opt.runs; ++i) {
        // Runs use consecutive seeds from --seed, so any one can be replayed alone with --runs 1
        // and its seed.
        const unsigned long long seed = opt.seed + static_cast<unsigned long long>(i);
        const auto r0 = Clock::now();
        Run run(opt, seed);
        const std::string why = run.execute();
        const double secs = std::chrono::duration<double>(Clock::now() - r0).count();
        faults += run.faultCount();
        ticks += run.ticks;
        for (const auto& [k, n] : run.faults()) kinds[k] += n;
        char head[96];
        std::snprintf(head, sizeof head, "seed %llu: %s in %.1f s, %d ticks; faults: ", seed,
                      why.empty() ? "ok" : "FAILED", secs, run.ticks);
        std::cout << head << run.summary() << "\n";
        if (!why.empty()) {
            ++failed;
            std::cout << "  first broken invariant: " << why << "\n"
                      << "  replay: scripts/chaos.sh --runs 1 --seed " << seed << "   (files: " << run.folder()
                      << ")\n";
        } else if (!opt.keep) {
            std::error_code ec;
            fs::remove_all(run.folder(), ec);
        }
        std::cout.flush();
    }
    const double total = std::chrono::duration<double>(Clock::now() - t0).count();
    std::string k;
    for (const auto& [name, n] : kinds) k += (k.empty() ? "" : ", ") + name + " " + std::to_string(n);
    std::printf("%d run(s) from seed %llu: %d passed, %d failed; %d ticks, %d faults injected (%s); %.0f s\n",
                opt.runs, opt.seed, opt.runs - failed, failed, ticks, faults, k.empty() ? "none" : k.c_str(), total);
    // The exit status is 1 when any run failed, so scripts can test the whole batch.
    return failed == 0 ? 0 : 1;
}
