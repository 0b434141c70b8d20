// The two shops the shop tests talk to: the simulator (always) and the real
// WooCommerce peer (when scripts/peer-woo.sh could start it and exported
// TOBRIX_WOO_URL, _KEY, _SECRET, _CAFILE and _PREFIX). Raw requests to either,
// so that a test can send the same request to both and compare the answers.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace woosim {
class WooSim;
}

namespace tobrix::test {

struct ShopTarget {
    std::string name;    // "simulator" or "real shop", for failure messages
    std::string url;     // scheme://host:port, no trailing "/"
    std::string key, secret;
    std::string caFile;  // the CA file that verifies the shop's certificate ("" for plain HTTP)
    std::string prefix;  // the real shop's install prefix ("" for the simulator)
    bool real = false;
};

// The real shop from the environment; nullopt and the reason when it is not
// there (or the run asks to leave it alone: TOBRIX_WOO_SKIP_REASON). The
// calling process then holds the real shop's lock until it ends: real-shop
// tests in other test processes wait for it.
std::optional<ShopTarget> realShop(std::string* why);
// "REAL WOOCOMMERCE SHOP NOT AVAILABLE: <why> -- real-shop tests skipped"
std::string realShopMissing(const std::string& why);

// The simulator as a target.
ShopTarget simTarget(const woosim::WooSim& sim, const std::string& key, const std::string& secret);

// A SKU no other test or earlier run uses: "<prefix>-<pid><time><n>".
std::string uniqueSku(const std::string& prefix);

enum class ShopAuth {
    Basic,      // Authorization: Basic key:secret
    None,       // no credentials
    QueryKeys,  // consumer_key and consumer_secret in the query
    OAuth,      // one-legged OAuth 1.0a in the query
};

struct ShopAnswer {
    int status = 0;       // 0 when no answer came (then `error` says why)
    std::string error;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    nlohmann::ordered_json json;  // the parsed body; null when it is no JSON
    std::string header(const std::string& name) const;
    // "code" and "message" of an error body ("" when absent).
    std::string code() const;
    std::string message() const;
};

using ShopQuery = std::vector<std::pair<std::string, std::string>>;

// One request to wp-json/wc/v3/<resource> of `target`, with its own key and
// secret unless `key`/`secret` are given.
ShopAnswer shopCall(const ShopTarget& target, const std::string& method, const std::string& resource,
                    const ShopQuery& query = {}, const std::string& body = "", ShopAuth auth = ShopAuth::Basic,
                    const std::string* key = nullptr, const std::string* secret = nullptr);

// A read-only API key of the real shop, made through its database (the
// client `mariadb` with PREFIX/etc/my.cnf) when it is not there yet.
bool realShopReadOnlyKey(const ShopTarget& shop, std::string& key, std::string& secret, std::string& why);

// Fixture for the tests that hold the simulator to the real shop: an HTTPS
// simulator with the peer's fixed test key, and the real shop when present.
// forEachShop runs a check on the simulator, then on the real shop; when
// the real shop is missing the test ends skipped with the reason, after the
// simulator's half has run.
class BothShopsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void forEachShop(const std::function<void(const ShopTarget&)>& check);
    std::unique_ptr<woosim::WooSim> sim;
    ShopTarget simShop;
    std::optional<ShopTarget> real;
    std::string whyNoReal;
};

}  // namespace tobrix::test
