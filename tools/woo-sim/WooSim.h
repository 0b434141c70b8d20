// An in-memory stand-in for the WooCommerce REST API v3 of one shop.
//
// Tests start it in-process on 127.0.0.1 (an ephemeral port by default); the
// demo and the benchmarks run it as the program `woo-sim`. It serves the
// resources the service uses under "/wp-json/wc/v3/" with WooCommerce's
// behaviour as a real WooCommerce 9.9 shop answers it (Basic authentication
// over HTTPS and OAuth 1.0a signatures, read-only keys, paging headers, error
// bodies, SKU rules, HTML-escaped names, batch limits), records every request
// it served, and can be told to misbehave (latency, 500 with an HTML page,
// 429 and 503 from the host, a dropped connection, a hang, a malformed JSON
// body) for one path or every Nth request.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace woosim {

using Json = nlohmann::ordered_json;

// One request as the simulator received it.
struct RecordedRequest {
    std::string method;   // "GET", "POST", ...
    std::string path;     // decoded path, e.g. "/wp-json/wc/v3/products/5"
    std::string target;   // the request target as sent (path and raw, still encoded query)
    std::string query;    // the raw query text after "?" ("" when none)
    std::string body;
    std::multimap<std::string, std::string> params;   // decoded query parameters
    std::vector<std::pair<std::string, std::string>> headers;
    int status = 0;       // status answered (0 when the connection was dropped)

    // First value of a header (name without regard to case); "" when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    std::string param(const std::string& name) const;
    bool hasParam(const std::string& name) const;
    // The path below "/wp-json/wc/v3/" ("products/5"); the whole path when it
    // does not start there.
    std::string resource() const;
    // The raw query and the target without the oauth_* parameters that sign
    // a request over plain HTTP: what the caller itself asked for.
    std::string plainQuery() const;
    std::string plainTarget() const;
};

enum class FaultKind {
    Latency,          // answers normally after `delayMs`
    ServerErrorHtml,  // 500 with an HTML page as body
    TooManyRequests,  // 429 with the host's HTML page and Retry-After (WooCommerce sends no 429 of its own)
    Unavailable,      // 503 with the host's HTML page and Retry-After (maintenance, overload)
    DropConnection,   // sends the status line, headers and half the body, then closes
    Hang,             // answers nothing until the client gives up (or `delayMs` passes)
    MalformedJson,    // 200 with a body that is not valid JSON
    Canned,           // answers `status`, `body` and `headers` as given
    SlowAnswer,       // acts on the request, then holds the answer back for `delayMs` (a lost answer)
};

struct Fault {
    FaultKind kind = FaultKind::Latency;
    // "" for every path; otherwise the resource path below "/wp-json/wc/v3/"
    // ("products") or the whole path ("/wp-json/wc/v3/products"), matched exactly.
    std::string path;
    int everyNth = 1;   // strikes on every Nth matching request (1 = each one)
    int times = -1;     // how often it strikes before it is spent; -1 = always
    int delayMs = 0;    // latency, or the longest hang (0 = 60 s)
    int status = 200;                                          // Canned only
    std::string body;                                          // Canned only
    std::vector<std::pair<std::string, std::string>> headers;  // Canned only (Content-Type included)
};

// How long the shop takes over a request of each kind, as a WooCommerce
// under load does (0: at once). A batch takes batchMs plus batchItemMs for
// every item it carries. Comes on top of any Latency fault.
struct LatencyProfile {
    int readMs = 0;       // GET and HEAD
    int writeMs = 0;      // POST, PUT, PATCH or DELETE of one object
    int batchMs = 0;      // POST .../batch, apart from its items
    int batchItemMs = 0;  // each create, update or delete of a batch
};

// The real shop's pace as measured on a loaded WooCommerce 9.9 (median
// times): a read 275 ms, a single write 450 ms, a batch of 100 items 6 s.
inline LatencyProfile realShopLatency() { return LatencyProfile{275, 450, 1000, 50}; }

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;                       // 0 = an ephemeral port
    bool https = false;                 // TLS with a freshly made self-signed certificate
    std::string consumerKey = "ck_test_key";
    std::string consumerSecret = "cs_test_secret";
    int threads = 16;                   // worker threads (one per open connection)
    int keepAliveMax = 1000;            // requests served on one connection before it is closed
};

class WooSim {
public:
    explicit WooSim(Options options = {});
    ~WooSim();
    WooSim(const WooSim&) = delete;
    WooSim& operator=(const WooSim&) = delete;

    // Binds and serves on a thread of its own; returns when the server
    // accepts connections. False (with `error()`) when it cannot bind.
    bool start();
    void stop();
    bool running() const;
    const std::string& error() const;

    int port() const;
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT" (no trailing "/").
    std::string baseUrl() const;
    // The self-signed certificate (PEM) a client trusts for HTTPS; "" for HTTP.
    std::string caFile() const;

    // Credentials the shop accepts (the one from Options is present from the
    // start); permissions "read", "write" or "read_write".
    void addCredential(const std::string& key, const std::string& secret, const std::string& permissions = "read_write");

    // Seed data: {"products": [...], "variations": [...] (each with "parent_id"),
    // "attributes": [...], "attribute_terms": [...] (each with "attribute_id"),
    // "categories", "tags", "shipping_classes", "reviews", "customers", "orders",
    // "credentials": [{"key", "secret", "permissions"}]}. Objects keep a given
    // "id"; products get the members the shop derives (price, on_sale, stock
    // status, the attributes' slugs).
    // False with a reason when the document does not have that shape.
    bool loadSeed(const Json& seed, std::string* why = nullptr);
    bool loadSeedFile(const std::string& path, std::string* why = nullptr);

    // Direct access to the data, for tests. `collection` is one of "products",
    // "variations", "orders", "customers", "reviews", "attributes", "categories",
    // "tags", "shipping_classes", "attribute_terms".
    Json object(const std::string& collection, long long id) const;   // null when absent
    std::vector<Json> objects(const std::string& collection) const;
    long long add(const std::string& collection, Json object);        // returns the id

    // Requests served so far, oldest first.
    std::vector<RecordedRequest> requests() const;
    RecordedRequest lastRequest() const;
    size_t requestCount() const;
    void clearRequests();

    // TCP connections accepted since start; TLS handshakes that resumed a session.
    size_t connectionsAccepted() const;
    long tlsSessionsResumed() const;
    long tlsHandshakes() const;

    void addFault(const Fault& fault);
    void clearFaults();
    void setLatencyProfile(const LatencyProfile& profile);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace woosim
