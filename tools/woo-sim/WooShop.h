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
    std::string rawPath;                                // the path as sent (still percent-encoded)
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

    // A key the shop accepts; permissions "read", "write" or "read_write".
    void addCredential(const std::string& key, const std::string& secret, const std::string& permissions = "read_write");
    // Where the shop is reached: the signature of an OAuth request covers the
    // URL, and WooCommerce takes Basic authentication only over HTTPS.
    void setHome(const std::string& baseUrl, bool https);
    bool loadSeed(const Json& seed, std::string* why);

    ShopReply handle(const ShopRequest& request);

    Json object(const std::string& collection, long long id) const;
    std::vector<Json> objects(const std::string& collection) const;
    long long add(const std::string& collection, Json object);

    enum Kind { Product, Variation, Attribute, AttributeTerm, Category, Tag, ShippingClass, Review, Customer, Order };

private:
    enum class Op { List, Create, Retrieve, Update, Delete, Batch, Downloads };
    struct Route {
        Kind kind = Product;
        Op op = Op::List;
        long long parent = 0;
        long long id = 0;
    };
    using Params = std::multimap<std::string, std::string>;

    std::map<long long, Json>& items(Kind kind);
    const std::map<long long, Json>& items(Kind kind) const;
    long long nextId(Kind kind);
    bool kindOf(const std::string& collection, Kind& kind) const;

    ShopReply dispatch(const ShopRequest& request);
    // Who sends the request: `key` is the consumer key of the credential the
    // request proved (empty when it proved none). A reply with a status is a
    // refusal: a wrong secret or signature.
    ShopReply authenticate(const ShopRequest& request, std::string& key);
    ShopReply oauth(const ShopRequest& request, std::string& key);
    ShopReply refuseAnonymous(const Route& route) const;
    bool exists(const Route& route) const;

    ShopReply list(Kind kind, long long parent, const Params& params);
    ShopReply retrieve(Kind kind, long long parent, long long id);
    // `lenient`: a batch item, converted rather than validated.
    ShopReply create(Kind kind, long long parent, const Json& body, bool lenient = false);
    ShopReply update(Kind kind, long long parent, long long id, const Json& body, bool lenient = false);
    ShopReply remove(Kind kind, long long parent, long long id, bool force);
    static bool externalManaged(const std::string& type, const Json& body);
    ShopReply batch(Kind kind, long long parent, const Json& body);
    ShopReply downloads(long long customerId);
    // Keeps only the members "_fields" names in a successful answer.
    static void filterFields(Kind kind, const std::string& fields, Json& body);

    ShopReply validate(Kind kind, Json& body, bool creating) const;
    // A batch item is not validated; its members are converted the way the
    // shop's setters convert them.
    void coerce(Kind kind, Json& body) const;
    ShopReply checkSku(Kind kind, long long self, const std::string& sku, bool creating) const;
    void derive(Kind kind, Json& item) const;
    Json productAttributes(const Json& given) const;
    Json variationAttributes(long long parent, const Json& given) const;
    std::string location(Kind kind, long long parent, long long id) const;
    ShopReply checkParent(Kind kind, long long parent) const;
    bool belongs(Kind kind, long long parent, const Json& item) const;
    Json defaults(Kind kind, long long id, long long parent);
    void apply(Kind kind, Json& target, const Json& body, bool creating = false);
    Json present(Kind kind, const Json& item) const;
    std::string uniqueSlug(Kind kind, long long parent, const std::string& wanted, long long self) const;

    mutable std::mutex mutex_;
    struct Credential {
        std::string secret, permissions;
        std::map<long long, std::string> nonces;  // timestamp -> nonce, as WooCommerce keeps them
    };
    std::map<std::string, Credential> credentials_;
    std::string home_;
    bool https_ = false;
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
