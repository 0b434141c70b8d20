// The simulated shop's data and REST logic, without any networking: a request
// (method, path, decoded query parameters, body, credentials) goes in, a
// status, headers and a JSON body come out. Thread-safe.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace woosim {

using Json = nlohmann::ordered_json;

struct ShopRequest {
    std::string method;
    std::string path;                                   // decoded, with the "/wp-json/wc/v3/" prefix
    std::multimap<std::string, std::string> params;     // decoded query parameters
    std::string body;
    std::string authorization;                          // the Authorization header ("" when absent)
};

struct ShopReply {
    int status = 200;
    Json body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class WooShop {
public:
    WooShop();

    void addCredential(const std::string& key, const std::string& secret);
    bool loadSeed(const Json& seed, std::string* why);

    ShopReply handle(const ShopRequest& request);

    Json object(const std::string& collection, long long id) const;
    std::vector<Json> objects(const std::string& collection) const;
    long long add(const std::string& collection, Json object);

    enum Kind { Product, Variation, Attribute, AttributeTerm, Category, Tag, ShippingClass, Review, Customer, Order };

private:
    struct Route;
    using Params = std::multimap<std::string, std::string>;

    std::map<long long, Json>& items(Kind kind);
    const std::map<long long, Json>& items(Kind kind) const;
    long long nextId(Kind kind);
    bool kindOf(const std::string& collection, Kind& kind) const;

    ShopReply dispatch(const ShopRequest& request);
    ShopReply authenticate(const ShopRequest& request, const Route& route, bool& ok) const;

    ShopReply list(Kind kind, long long parent, const Params& params);
    ShopReply retrieve(Kind kind, long long parent, long long id);
    ShopReply create(Kind kind, long long parent, const Json& body);
    ShopReply update(Kind kind, long long parent, long long id, const Json& body);
    ShopReply remove(Kind kind, long long parent, long long id, bool force);
    ShopReply batch(Kind kind, long long parent, const Json& body);
    ShopReply downloads(long long customerId);

    ShopReply validate(Kind kind, Json& body, bool creating) const;
    ShopReply checkParent(Kind kind, long long parent) const;
    bool belongs(Kind kind, long long parent, const Json& item) const;
    Json defaults(Kind kind, long long id, long long parent);
    void apply(Kind kind, Json& target, const Json& body);
    Json present(Kind kind, const Json& item) const;
    std::string uniqueSlug(Kind kind, long long parent, const std::string& wanted, long long self) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::string> credentials_;
    std::map<long long, Json> products_, variations_, attributes_, attributeTerms_, categories_, tags_,
        shippingClasses_, reviews_, customers_, orders_;
    std::map<long long, long long> termAttribute_;   // attribute term id -> its attribute id
    std::map<long long, Json> downloads_;            // customer id -> downloads array
    long long nextPost_ = 100, nextUser_ = 10, nextTerm_ = 20, nextAttribute_ = 1, nextComment_ = 1,
              nextMeta_ = 1000;
};

// The error body WooCommerce answers: {"code", "message", "data": {"status"}}.
ShopReply shopError(int status, const std::string& code, const std::string& message, Json data = Json::object());

}  // namespace woosim
