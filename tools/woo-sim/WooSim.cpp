/*
 * Runs an HTTP or HTTPS server on a thread of its own that records each request, may answer it
 * with a configured fault or hold it back by a latency profile, and otherwise hands it to the
 * in-memory shop and returns the shop's JSON reply. Impl owns the server, the shop, the request
 * log and the fault list. One mutex guards the log, the faults and the latency profile, while a
 * second mutex with a condition variable lets stop() wake every waiting handler at once. Each
 * request runs through serve: record it, pick a fault, then either answer with the fault or apply
 * the profile delay and ask the shop, and finally fill in the recorded status with setStatus.
 */
#include "WooSim.h"

#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "WooShop.h"
#include "WooSimTls.h"

namespace woosim {

namespace {

// Carries the trailing slash, so a Fault path such as "products" matches when this prefix plus
// that path equals the request path, and resource() strips exactly this text.
const std::string kPrefix = "/wp-json/wc/v3/";

// The cast to unsigned char keeps bytes above 127 out of tolower's undefined range; only ASCII
// letters change.
std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The worker pool of the server, counting the connections handed to it:
// cpp-httplib enqueues one task per accepted connection.
class CountingPool : public httplib::TaskQueue {
public:
    // The counter is held by reference, so it has to outlive the pool; Impl's counter does,
    // because stop() destroys the server before Impl goes away.
    CountingPool(size_t threads, std::atomic<size_t>& counter) : pool_(threads), counter_(counter) {}
    // Counts at hand-over, before a worker picks the task up, so connectionsAccepted includes
    // connections still waiting for a free thread.
    void enqueue(std::function<void()> fn) override {
        ++counter_;
        pool_.enqueue(std::move(fn));
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    std::atomic<size_t>& counter_;
};

// Served as text/html, so a client that expects JSON gets a 500 whose body it cannot parse.
const char* kHtmlError =
    "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>\n"
    "<body><h1>Internal Server Error</h1>\n"
    "<p>The server encountered an internal error or misconfiguration and was unable to complete your "
    "request.</p>\n</body></html>\n";

// CRLF line ends and an nginx footer, the way the host's own error pages look.
const char* kHtml429 =
    "<html>\r\n<head><title>429 Too Many Requests</title></head>\r\n<body>\r\n"
    "<center><h1>429 Too Many Requests</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
const char* kHtml503 =
    "<html>\r\n<head><title>503 Service Temporarily Unavailable</title></head>\r\n<body>\r\n"
    "<center><h1>503 Service Temporarily Unavailable</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n"
    "</html>\r\n";

// Shuts down every accepted connection of this process whose local port is
// `port`. cpp-httplib lets an idle keep-alive connection wait out its time-out
// before it notices that the server stops; closing the sockets under it ends
// the wait at once.
void shutdownConnections(int port) {
    std::error_code ec;
    // The error-code overload yields no entries instead of throwing when /proc/self/fd cannot be
    // read.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        int fd = -1;
        try {
            // Any name that is not a number makes stoi throw and is skipped.
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t len = sizeof local, plen = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
        // A listening socket has no peer, so this skips the server's own listener and shuts down
        // only accepted connections.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;  // not connected
        int localPort = 0;
        if (local.ss_family == AF_INET) localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
        else if (local.ss_family == AF_INET6) localPort = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
        // shutdown rather than close: the descriptor stays open and owned by cpp-httplib, which
        // closes it itself, while its blocked read returns at once.
        if (localPort == port) shutdown(fd, SHUT_RDWR);
    }
}

}  // namespace

// Linear scan in received order, so a repeated header gives its first value; since "" also stands
// for an absent header, hasHeader is needed to tell the two apart.
std::string RecordedRequest::header(const std::string& name) const {
    const std::string n = lowerCase(name);
    for (const auto& [k, v] : headers)
        if (lowerCase(k) == n) return v;
    return "";
}

bool RecordedRequest::hasHeader(const std::string& name) const {
    const std::string n = lowerCase(name);
    for (const auto& [k, v] : headers)
        if (lowerCase(k) == n) return true;
    return false;
}

// With a repeated parameter, find in the multimap returns one of its values.
std::string RecordedRequest::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? "" : it->second;
}

bool RecordedRequest::hasParam(const std::string& name) const { return params.count(name) > 0; }

// Splits the raw query on "&" and keeps every part that does not start with "oauth_", in order;
// e.g. "per_page=5&oauth_nonce=x&page=2" gives "per_page=5&page=2". The test runs on the
// still-encoded text.
std::string RecordedRequest::plainQuery() const {
    std::string out;
    size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        size_t amp = query.find('&', start);
        const std::string part = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (part.rfind("oauth_", 0) != 0) out += (out.empty() ? "" : "&") + part;
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return out;
}

// The path part stays as sent (still encoded); "?" is added only when plainQuery leaves something.
std::string RecordedRequest::plainTarget() const {
    const std::string q = plainQuery();
    return target.substr(0, target.find('?')) + (q.empty() ? "" : "?" + q);
}

// rfind at position 0 is a starts-with test.
std::string RecordedRequest::resource() const {
    return path.rfind(kPrefix, 0) == 0 ? path.substr(kPrefix.size()) : path;
}

struct WooSim::Impl {
    Options options;
    WooShop shop;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    // The reason for the last failed start; cleared at each start.
    std::string error;
    // Made at the first HTTPS start and reused by later starts, so the certificate stays the same
    // across restarts; the destructor removes the folder.
    std::string tempDir, certFile, keyFile;

    // Also guards latency; it is held only briefly and never across a pause.
    mutable std::mutex mutex;   // records and faults
    std::vector<RecordedRequest> records;
    // seen counts the matching requests met while the fault is not spent, struck counts its
    // strikes; addFault sets both to 0.
    struct ActiveFault {
        Fault fault;
        long long seen = 0;
        int struck = 0;
    };
    std::vector<ActiveFault> faults;
    LatencyProfile latency;
    std::atomic<size_t> connections{0};

    std::mutex stopMutex;
    std::condition_variable stopCv;
    // Guarded by stopMutex; stop() sets it before stopping the server, so every pause returns
    // true.
    bool stopping = false;

    // Picks the fault that strikes this request, if any.
    bool pickFault(const std::string& path, Fault& out) {
        // Faults are tried in the order they were added, and the first that strikes wins, so later
        // faults do not count that request. Example: everyNth 3 and times 2 strike on the 3rd and
        // 6th matching requests; after that the fault is spent and counts nothing. times 0 never
        // strikes, and an everyNth below 1 acts as 1.
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& f : faults) {
            const std::string& p = f.fault.path;
            if (!p.empty() && p != path && kPrefix + p != path) continue;
            if (f.fault.times >= 0 && f.struck >= f.fault.times) continue;
            ++f.seen;
            const long long nth = f.fault.everyNth < 1 ? 1 : f.fault.everyNth;
            if (f.seen % nth != 0) continue;
            ++f.struck;
            out = f.fault;
            return true;
        }
        return false;
    }

    // Waits up to `ms` milliseconds or until the simulator stops; true when stopped.
    bool pause(int ms) {
        // The predicate form returns the flag itself: true when stopping is or becomes set, false
        // when the time runs out; with ms at 0 or below it returns at once.
        std::unique_lock<std::mutex> lock(stopMutex);
        return stopCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    }

    // The time the latency profile gives this request.
    int profileDelay(const httplib::Request& req) {
        // Copies the profile under the lock so that the parsing and the caller's pause run without
        // it.
        LatencyProfile p;
        {
            std::lock_guard<std::mutex> lock(mutex);
            p = latency;
        }
        if (req.method == "GET" || req.method == "HEAD") return p.readMs;
        const std::string& path = req.path;
        // A batch is any non-GET, non-HEAD request whose path ends in "/batch".
        const bool batch = path.size() >= 6 && path.compare(path.size() - 6, 6, "/batch") == 0;
        // A batch with both batch values at 0 takes no time at all rather than writeMs.
        if (!batch || (p.batchMs == 0 && p.batchItemMs == 0)) return batch ? 0 : p.writeMs;
        size_t items = 0;
        // Parsing without exceptions: an invalid body is discarded, counts as no items and costs
        // batchMs alone. With realShopLatency, 100 items give 1000 + 100 × 50 = 6000 ms.
        const Json body = Json::parse(req.body, nullptr, false);
        if (body.is_object())
            for (const char* op : {"create", "update", "delete"})
                if (body.contains(op) && body[op].is_array()) items += body[op].size();
        return p.batchMs + static_cast<int>(items) * p.batchItemMs;
    }

    // Recorded before any fault or shop call, so dropped and hanging requests still appear in the
    // log; the index returned is what setStatus uses later.
    size_t record(const httplib::Request& req) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        size_t q = req.target.find('?');
        r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
        r.body = req.body;
        for (const auto& [k, v] : req.params) r.params.emplace(k, v);
        for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
        std::lock_guard<std::mutex> lock(mutex);
        records.push_back(std::move(r));
        return records.size() - 1;
    }

    void setStatus(size_t index, const httplib::Request& req, int status) {
        std::lock_guard<std::mutex> lock(mutex);
        // The list may have been cleared meanwhile; then the record is gone.
        if (index < records.size() && records[index].target == req.target) records[index].status = status;
    }

    void serve(const httplib::Request& req, httplib::Response& res) {
        const size_t index = record(req);
        Fault fault;
        const bool struck = pickFault(req.path, fault);
        // SlowAnswer is acted on only after the shop has answered, at the end of serve.
        if (struck && fault.kind != FaultKind::SlowAnswer) {
            switch (fault.kind) {
                case FaultKind::SlowAnswer:
                    break;
                case FaultKind::Latency:
                    // When stop interrupts the wait, the answer is 503 and the shop is not asked;
                    // otherwise the profile delay still follows.
                    if (pause(fault.delayMs)) {
                        res.status = 503;
                        setStatus(index, req, 503);
                        return;
                    }
                    break;
                case FaultKind::ServerErrorHtml:
                    res.status = 500;
                    res.set_content(kHtmlError, "text/html; charset=UTF-8");
                    setStatus(index, req, 500);
                    return;
                case FaultKind::TooManyRequests:
                case FaultKind::Unavailable: {
                    // The web server or a firewall in front of WordPress answers these.
                    const bool busy = fault.kind == FaultKind::TooManyRequests;
                    res.status = busy ? 429 : 503;
                    // Retry-After is in seconds.
                    res.set_header("Retry-After", busy ? "1" : "120");
                    res.set_content(busy ? kHtml429 : kHtml503, "text/html");
                    setStatus(index, req, res.status);
                    return;
                }
                case FaultKind::DropConnection: {
                    // Announce a full JSON answer, send half of it, then close.
                    auto text = std::make_shared<std::string>(
                        R"([{"id":1,"name":"A product whose answer never arrives in full","sku":"dropped"}])");
                    res.status = 200;
                    // Content-Length announces the full text, the first call writes half of it,
                    // and returning false aborts the response, so the client sees a short body;
                    // the record keeps status 0.
                    res.set_content_provider(text->size(), "application/json; charset=UTF-8",
                                             [text](size_t offset, size_t, httplib::DataSink& sink) {
                                                 if (offset == 0) sink.write(text->data(), text->size() / 2);
                                                 return false;
                                             });
                    setStatus(index, req, 0);
                    return;
                }
                case FaultKind::Hang:
                    // If the wait runs out without a stop, the request is then served normally.
                    if (pause(fault.delayMs > 0 ? fault.delayMs : 60000)) {
                        res.status = 503;
                        setStatus(index, req, 503);
                        return;
                    }
                    break;
                case FaultKind::Canned: {
                    // A Content-Type among the headers replaces the JSON default through
                    // set_content; every other header is set as given.
                    res.status = fault.status;
                    std::string type = "application/json; charset=UTF-8";
                    for (const auto& [k, v] : fault.headers) {
                        if (lowerCase(k) == "content-type") type = v;
                        else res.set_header(k, v);
                    }
                    res.set_content(fault.body, type);
                    setStatus(index, req, fault.status);
                    return;
                }
                case FaultKind::MalformedJson:
                    res.status = 200;
                    // A JSON array cut off inside its first object.
                    res.set_content(R"([{"id":12,"name":"Broken","sku":"X1",)", "application/json; charset=UTF-8");
                    setStatus(index, req, 200);
                    return;
            }
        }
        // Reached with no fault or after Latency, Hang or SlowAnswer; a stop during the delay
        // gives 503 without asking the shop.
        if (const int delay = profileDelay(req); delay > 0 && pause(delay)) {
            res.status = 503;
            setStatus(index, req, 503);
            return;
        }
        ShopRequest sr;
        sr.method = req.method;
        sr.path = req.path;
        // The raw path keeps its percent escapes, while path is httplib's decoded form.
        sr.rawPath = req.target.substr(0, req.target.find('?'));
        for (const auto& [k, v] : req.params) sr.params.emplace(k, v);
        sr.body = req.body;
        // The only header passed to the shop; "" when absent.
        sr.authorization = req.get_header_value("Authorization");
        ShopReply reply = shop.handle(sr);
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers) res.set_header(k, v);
        res.set_content(reply.body.dump(), "application/json; charset=UTF-8");
        setStatus(index, req, reply.status);
        // The shop has already acted and the status is recorded; the pause holds back the
        // response, which httplib sends only after the handler returns. A stop wakes it early.
        if (struck && fault.kind == FaultKind::SlowAnswer) pause(fault.delayMs > 0 ? fault.delayMs : 60000);
    }
};

WooSim::WooSim(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    // The credential from Options is registered at construction, so it is valid before start.
    impl_->shop.addCredential(impl_->options.consumerKey, impl_->options.consumerSecret);
}

WooSim::~WooSim() {
    // Stops first so no server thread still uses Impl while the folder is removed.
    stop();
    if (!impl_->tempDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(impl_->tempDir, ec);
    }
}

bool WooSim::start() {
    Impl& d = *impl_;
    // A second call while a server exists returns true and binds nothing.
    if (d.server) return true;
    d.error.clear();
    if (d.options.https) {
        if (d.tempDir.empty()) {
            std::string tmpl = (std::filesystem::temp_directory_path() / "woo-sim-XXXXXX").string();
            // mkdtemp replaces the "XXXXXX" in place, hence the writable buffer.
            if (!mkdtemp(tmpl.data())) {
                d.error = "cannot make a temporary folder";
                return false;
            }
            d.tempDir = tmpl;
            if (!makeSelfSignedCertificate(d.tempDir, d.certFile, d.keyFile, d.error)) return false;
        }
        // is_valid is false when the certificate or key cannot be loaded; the server is then not
        // kept, so a later start tries again.
        auto ssl = std::make_unique<httplib::SSLServer>(d.certFile.c_str(), d.keyFile.c_str());
        if (!ssl->is_valid()) {
            d.error = "the TLS server cannot load its certificate";
            return false;
        }
        d.server = std::move(ssl);
    } else {
        d.server = std::make_unique<httplib::Server>();
    }
    httplib::Server& s = *d.server;
    const size_t threads = d.options.threads > 0 ? static_cast<size_t>(d.options.threads) : 16;
    // httplib calls this when listening starts and owns the pool it returns; the pool counts into
    // Impl's counter.
    s.new_task_queue = [&d, threads] { return new CountingPool(threads, d.connections); };
    // At least one request per connection, even for a configured 0 or less.
    s.set_keep_alive_max_count(static_cast<size_t>(d.options.keepAliveMax > 0 ? d.options.keepAliveMax : 1));
    // Idle keep-alive connections wait 5 s; shutdownConnections in stop() cuts that wait short.
    s.set_keep_alive_timeout(5);
    s.set_tcp_nodelay(true);
    auto handler = [&d](const httplib::Request& req, httplib::Response& res) { d.serve(req, res); };
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Patch(".*", handler);
    s.Delete(".*", handler);
    {
        // Cleared so that, after a stop, a restart does not find every pause ending at once.
        std::lock_guard<std::mutex> lock(d.stopMutex);
        d.stopping = false;
    }
    // With a fixed port, a failed bind gives -1; port 0 lets the system pick one, and
    // bind_to_any_port gives the chosen port or -1.
    d.port = d.options.port > 0 ? (s.bind_to_port(d.options.host.c_str(), d.options.port) ? d.options.port : -1)
                                : s.bind_to_any_port(d.options.host.c_str());
    if (d.port <= 0) {
        d.error = "cannot bind to " + d.options.host + ":" + std::to_string(d.options.port);
        d.server.reset();
        return false;
    }
    // The shop learns its base URL before the listen thread runs, so the first request already
    // sees it.
    d.shop.setHome(baseUrl(), d.options.https);
    d.thread = std::thread([&s] { s.listen_after_bind(); });
    // Polls up to 2000 times at 1 ms; false, with error() empty, when the server is not running
    // within about 2 s.
    for (int i = 0; i < 2000 && !s.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return s.is_running();
}

// Order matters: set the flag and wake every pause, end the accept loop, cut idle keep-alive
// connections, join the listen thread, and only then destroy the server it uses.
void WooSim::stop() {
    Impl& d = *impl_;
    if (!d.server) return;
    {
        std::lock_guard<std::mutex> lock(d.stopMutex);
        d.stopping = true;
    }
    d.stopCv.notify_all();
    d.server->stop();
    shutdownConnections(d.port);
    if (d.thread.joinable()) d.thread.join();
    d.server.reset();
}

// False after stop(), because stop() resets the server.
bool WooSim::running() const { return impl_->server && impl_->server->is_running(); }
const std::string& WooSim::error() const { return impl_->error; }
int WooSim::port() const { return impl_->port; }

// Uses the current port, which is 0 before the first start.
std::string WooSim::baseUrl() const {
    return std::string(impl_->options.https ? "https://" : "http://") + impl_->options.host + ":" +
           std::to_string(impl_->port);
}

// certFile is set only once an HTTPS start has made the certificate.
std::string WooSim::caFile() const { return impl_->options.https ? impl_->certFile : ""; }

void WooSim::addCredential(const std::string& key, const std::string& secret, const std::string& permissions) {
    impl_->shop.addCredential(key, secret, permissions);
}

bool WooSim::loadSeed(const Json& seed, std::string* why) { return impl_->shop.loadSeed(seed, why); }

// Reads the whole file as bytes and parses without exceptions, so invalid JSON gives false with a
// reason.
bool WooSim::loadSeedFile(const std::string& path, std::string* why) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (why) *why = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    Json seed = Json::parse(ss.str(), nullptr, false);
    if (seed.is_discarded()) {
        if (why) *why = path + " is not valid JSON";
        return false;
    }
    return loadSeed(seed, why);
}

Json WooSim::object(const std::string& collection, long long id) const { return impl_->shop.object(collection, id); }
std::vector<Json> WooSim::objects(const std::string& collection) const { return impl_->shop.objects(collection); }
long long WooSim::add(const std::string& collection, Json object) { return impl_->shop.add(collection, std::move(object)); }

std::vector<RecordedRequest> WooSim::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Returns a copy taken under the lock, so callers can read it while requests keep arriving.
    return impl_->records;
}

RecordedRequest WooSim::lastRequest() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // A default record with status 0 when nothing has been served.
    return impl_->records.empty() ? RecordedRequest{} : impl_->records.back();
}

size_t WooSim::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->records.size();
}

void WooSim::clearRequests() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->records.clear();
}

size_t WooSim::connectionsAccepted() const { return impl_->connections.load(); }

long WooSim::tlsSessionsResumed() const {
    auto* ssl = dynamic_cast<httplib::SSLServer*>(impl_->server.get());
    // Hits in the server's session cache count resumed sessions; 0 for plain HTTP and when no
    // server exists, since the dynamic_cast then gives null.
    return ssl ? SSL_CTX_sess_hits(ssl->ssl_context()) : 0;
}

long WooSim::tlsHandshakes() const {
    auto* ssl = dynamic_cast<httplib::SSLServer*>(impl_->server.get());
    // Counts every completed server-side handshake, resumed ones included.
    return ssl ? SSL_CTX_sess_accept_good(ssl->ssl_context()) : 0;
}

void WooSim::addFault(const Fault& fault) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Each call adds a separate entry with its own counters, even for an identical fault.
    impl_->faults.push_back({fault, 0, 0});
}

void WooSim::setLatencyProfile(const LatencyProfile& profile) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Applies to requests whose profileDelay runs after this call.
    impl_->latency = profile;
}

void WooSim::clearFaults() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Drops the counters too; a fault added again counts from zero.
    impl_->faults.clear();
}

}  // namespace woosim
