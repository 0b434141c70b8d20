/*
 * Lets WooCommerce tests run against a local simulator and, when configured through environment
 * variables, against a real shop. realShop reads those variables and takes a per-URL exclusive
 * file lock for the rest of the process. shopCall turns a target, method, resource and query into
 * one HTTP or HTTPS request with the chosen authentication, and returns status, lowercased
 * headers, body and parsed JSON. BothShopsTest starts a simulator over HTTPS with fixed
 * credentials, and forEachShop runs a check on it and then on the real shop, or skips.
 */
#include "ShopPeer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <fcntl.h>
#include <openssl/hmac.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "WooSim.h"
#include "db/SysFuncGlobal.h"
#include "woo/api/WooOAuth.h"

namespace tobrix::test {

namespace {

// The peer pair is given to the simulator in SetUp. The read pair is the key that
// realShopReadOnlyKey installs in the real shop.
const char* kPeerKey = "ck_tobrix_test_0000000000000000000000000000";
const char* kPeerSecret = "cs_tobrix_test_0000000000000000000000000000";
const char* kReadKey = "ck_tobrix_read_0000000000000000000000000000";
const char* kReadSecret = "cs_tobrix_read_0000000000000000000000000000";

// An unset variable reads as "", so callers treat unset and empty alike.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

struct Url {
    std::string scheme, host, path;
    int port = 0;
};

Url parseUrl(const std::string& url) {
    Url u;
    const size_t s = url.find("://");
    u.scheme = sfg_Lower(url.substr(0, s));
    std::string rest = url.substr(s + 3);
    const size_t slash = rest.find('/');
    u.path = slash == std::string::npos ? "" : rest.substr(slash);
    rest = rest.substr(0, slash);
    const size_t colon = rest.rfind(':');
    u.host = colon == std::string::npos ? rest : rest.substr(0, colon);
    u.port = colon == std::string::npos ? (u.scheme == "https" ? 443 : 80) : std::stoi(rest.substr(colon + 1));
    return u;
}

// Each byte becomes two lowercase hex digits, high nibble first, so SHA-256 gives 64 characters.
std::string hmacSha256Hex(const std::string& data, const std::string& key) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), mac, &n);
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += "0123456789abcdef"[mac[i] >> 4];
        out += "0123456789abcdef"[mac[i] & 15];
    }
    return out;
}

// The real shop is one shared state (its orders' statuses, its products)
// and ctest runs test processes side by side: a process that uses it holds
// this lock until it ends, so that no two real-shop tests interleave.
void holdRealShopLock(const std::string& url) {
    static int fd = -1;
    // The static descriptor makes later calls return at once. It is never closed, so the lock
    // lasts until the process exits, and O_CLOEXEC keeps exec'd children from inheriting it.
    if (fd >= 0) return;
    const std::string tmp = env("TMPDIR").empty() ? "/tmp" : env("TMPDIR");
    std::string name;
    for (char c : url) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    const std::string path = tmp + "/tobrix-real-shop-" + name + ".lock";
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;  // no lock: the tests still run, as before the lock
    // flock blocks until no other process holds the lock. Only EINTR is retried, and other errors
    // go on without a lock.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

}  // namespace

std::optional<ShopTarget> realShop(std::string* why) {
    auto fail = [&](const std::string& reason) -> std::optional<ShopTarget> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // A non-empty skip reason wins over any URL and key settings.
    if (const std::string reason = env("TOBRIX_WOO_SKIP_REASON"); !reason.empty()) return fail(reason);
    ShopTarget t;
    t.name = "real shop";
    t.real = true;
    t.url = env("TOBRIX_WOO_URL");
    t.key = env("TOBRIX_WOO_KEY");
    t.secret = env("TOBRIX_WOO_SECRET");
    t.caFile = env("TOBRIX_WOO_CAFILE");
    t.prefix = env("TOBRIX_WOO_PREFIX");
    if (t.url.empty() || t.key.empty() || t.secret.empty())
        return fail("TOBRIX_WOO_URL, TOBRIX_WOO_KEY and TOBRIX_WOO_SECRET are not set (scripts/test.sh sets them "
                    "through scripts/peer-woo.sh)");
    while (!t.url.empty() && t.url.back() == '/') t.url.pop_back();
    holdRealShopLock(t.url);
    return t;
}

std::string realShopMissing(const std::string& why) {
    return "REAL WOOCOMMERCE SHOP NOT AVAILABLE: " + why + " -- real-shop tests skipped";
}

ShopTarget simTarget(const woosim::WooSim& sim, const std::string& key, const std::string& secret) {
    ShopTarget t;
    t.name = "simulator";
    t.url = sim.baseUrl();
    t.key = key;
    t.secret = secret;
    t.caFile = sim.caFile();
    return t;
}

// The process id, the milliseconds since the epoch modulo 100000000 and a per-process counter are
// joined without separators. This keeps SKUs distinct across parallel processes and repeated
// calls.
std::string uniqueSku(const std::string& prefix) {
    static std::atomic<int> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return prefix + "-" + std::to_string(getpid()) + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 100000000) +
           std::to_string(++counter);
}

std::string ShopAnswer::header(const std::string& name) const {
    // shopCall stores header names in lowercase, so lookups here ignore case.
    auto it = headers.find(sfg_Lower(name));
    return it == headers.end() ? "" : it->second;
}

std::string ShopAnswer::code() const {
    // The result is "" unless the body is a JSON object whose "code" is a string. message()
    // follows the same rule.
    return json.is_object() && json.contains("code") && json["code"].is_string() ? json["code"].get<std::string>() : "";
}

std::string ShopAnswer::message() const {
    return json.is_object() && json.contains("message") && json["message"].is_string()
               ? json["message"].get<std::string>()
               : "";
}

ShopAnswer shopCall(const ShopTarget& target, const std::string& method, const std::string& resource,
                    const ShopQuery& query, const std::string& body, ShopAuth auth, const std::string* key,
                    const std::string* secret) {
    // Explicit key or secret pointers override the target's own credentials, for example to test a
    // wrong or read-only key.
    const std::string& k = key ? *key : target.key;
    const std::string& s = secret ? *secret : target.secret;
    const Url u = parseUrl(target.url);
    const std::string path = u.path + "/wp-json/wc/v3/" + resource;
    ShopQuery params = query;
    if (auth == ShopAuth::QueryKeys) {
        params.emplace_back("consumer_key", k);
        params.emplace_back("consumer_secret", s);
    } else if (auth == ShopAuth::OAuth) {
        // The signature covers the caller's query and the full URL without the signature fields.
        // The fields it returns are then appended after the query.
        const TQueryParams signature = oauth_SignRequest(method, target.url + "/wp-json/wc/v3/" + resource, query, k, s);
        params.insert(params.end(), signature.begin(), signature.end());
    }
    std::string target_ = path;
    for (size_t i = 0; i < params.size(); ++i)
        target_ += (i ? "&" : "?") + oauth_Encode(params[i].first) + "=" + oauth_Encode(params[i].second);

    std::unique_ptr<httplib::ClientImpl> cli;
    if (u.scheme == "https") {
        auto ssl = std::make_unique<httplib::SSLClient>(u.host, u.port);
        if (!target.caFile.empty()) ssl->set_ca_cert_path(target.caFile.c_str());
        // The server certificate is verified only when a CA file is given. Without one, HTTPS
        // connects unverified.
        ssl->enable_server_certificate_verification(!target.caFile.empty());
        cli = std::move(ssl);
    } else {
        cli = std::make_unique<httplib::ClientImpl>(u.host, u.port);
    }
    cli->set_connection_timeout(10);
    cli->set_read_timeout(60);
    httplib::Headers headers{{"Accept", "application/json"}};
    if (auth == ShopAuth::Basic) cli->set_basic_auth(k, s);

    httplib::Request req;
    req.method = method;
    req.path = target_;
    req.headers = headers;
    // POST and PUT always carry a JSON Content-Type, even with an empty body.
    if (!body.empty() || method == "POST" || method == "PUT") {
        req.body = body;
        req.set_header("Content-Type", "application/json");
    }
    ShopAnswer a;
    httplib::Response res;
    httplib::Error err = httplib::Error::Success;
    // On a transport failure only error is set, and status, headers and body keep their defaults.
    if (!cli->send(req, res, err)) {
        a.error = httplib::to_string(err);
        return a;
    }
    a.status = res.status;
    for (const auto& [name, value] : res.headers) a.headers[sfg_Lower(name)] = value;
    a.body = res.body;
    // Parsing does not throw. A body that isn't JSON leaves json null, while body keeps the raw
    // text.
    a.json = nlohmann::ordered_json::parse(a.body, nullptr, false);
    if (a.json.is_discarded()) a.json = nullptr;
    return a;
}

bool realShopReadOnlyKey(const ShopTarget& shop, std::string& key, std::string& secret, std::string& why) {
    // key and secret are set before any check, so callers get them even when false is returned.
    key = kReadKey;
    secret = kReadSecret;
    if (shop.prefix.empty()) {
        why = "TOBRIX_WOO_PREFIX is not set";
        return false;
    }
    const std::string cnf = shop.prefix + "/etc/my.cnf";
    if (!std::filesystem::exists(cnf)) {
        why = cnf + " does not exist";
        return false;
    }
    // WooCommerce keeps the consumer key as its HMAC-SHA256 keyed with "wc-api".
    const std::string hash = hmacSha256Hex(kReadKey, "wc-api");
    // The NOT EXISTS guard makes repeated runs insert no duplicate row. truncated_key gets the
    // key's last seven characters.
    const std::string sql =
        "INSERT INTO wp_woocommerce_api_keys (user_id, description, permissions, consumer_key, consumer_secret, "
        "truncated_key) SELECT 1, 'tobrix read-only test key', 'read', '" + hash + "', '" + kReadSecret + "', '" +
        std::string(kReadKey).substr(std::string(kReadKey).size() - 7) +
        "' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM wp_woocommerce_api_keys WHERE consumer_key = '" + hash + "');\n";
    TempDir dir;
    writeFile(dir.file("key.sql"), sql);
    // The client's output goes to out.txt, so a failure can report the database's own message in
    // why.
    const std::string cmd = "mariadb --defaults-file='" + cnf + "' -u root woocommerce < '" + dir.file("key.sql") +
                            "' > '" + dir.file("out.txt") + "' 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        why = "the read-only key could not be written to the shop's database: " + readFile(dir.file("out.txt"));
        return false;
    }
    return true;
}

void BothShopsTest::SetUp() {
    woosim::Options o;
    o.https = true;
    o.consumerKey = kPeerKey;
    o.consumerSecret = kPeerSecret;
    sim = std::make_unique<woosim::WooSim>(o);
    // A failed start aborts SetUp with the simulator's error, and the test body does not run.
    ASSERT_TRUE(sim->start()) << sim->error();
    simShop = simTarget(*sim, kPeerKey, kPeerSecret);
    // A missing real shop is not an error here. Its reason is kept for forEachShop to report.
    real = realShop(&whyNoReal);
}

void BothShopsTest::TearDown() { sim.reset(); }

void BothShopsTest::forEachShop(const std::function<void(const ShopTarget&)>& check) {
    {
        // The simulator pass comes first and always runs, so its failures are recorded even when
        // the real shop is missing and the test is then marked skipped.
        SCOPED_TRACE("on the simulator");
        check(simShop);
    }
    if (!real) GTEST_SKIP() << realShopMissing(whyNoReal);
    SCOPED_TRACE("on the real shop " + real->url);
    check(*real);
}

}  // namespace tobrix::test
