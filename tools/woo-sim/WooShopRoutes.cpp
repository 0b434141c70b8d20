// The routes of the simulated shop and who may use them: WooCommerce's
// authentication (Basic and keys in the query over HTTPS only, OAuth 1.0a
// signatures, key permissions) and WordPress's routing.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>
#include <functional>

#include "WooShop.h"
#include "WooShopText.h"

namespace woosim {

namespace {

const std::string kPrefix = "/wp-json/wc/v3/";

// Every refusal of a credential (unknown key, wrong secret, bad signature, timestamp or nonce,
// missing permission) answers 401 with this one code.
ShopReply authError(const std::string& message) {
    return shopError(401, "woocommerce_rest_authentication_error", message);
}

// Only the exact name "HMAC-SHA1" selects SHA-1 and anything else gets SHA-256, so oauth must
// reject other method names before calling this. The raw MAC is base64-encoded to match the form
// in which clients send oauth_signature.
std::string hmac(const std::string& method, const std::string& data, const std::string& key) {
    const EVP_MD* md = method == "HMAC-SHA1" ? EVP_sha1() : EVP_sha256();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), mac, &n);
    return base64Encode(mac, n);
}

}  // namespace

// Taken under the lock because handle reads home_ and https_ on other threads; home_ is the URL
// prefix that both OAuth signatures and Location URLs are built on.
void WooShop::setHome(const std::string& baseUrl, bool https) {
    std::lock_guard<std::mutex> lock(mutex_);
    home_ = baseUrl;
    https_ = https;
}

// A reply with status 0 means go on, with `key` set or left empty for an anonymous caller. Over
// plain HTTP, query keys and Basic headers are ignored entirely and only OAuth is tried. Over
// HTTPS, a known key with a wrong secret refuses at once, but an unknown key is not refused here:
// it falls through to oauth, which treats a request without OAuth parameters as anonymous.
ShopReply WooShop::authenticate(const ShopRequest& request, std::string& key) {
    key.clear();
    if (https_) {
        // Basic authentication, or the keys in the query (which come first).
        std::string k, s;
        auto qk = request.params.find("consumer_key");
        auto qs = request.params.find("consumer_secret");
        // Both query values must be present and non-empty; one alone is ignored and Basic is tried
        // instead.
        if (qk != request.params.end() && qs != request.params.end() && !qk->second.empty() && !qs->second.empty()) {
            k = qk->second;
            s = qs->second;
        }
        const std::string& auth = request.authorization;
        // The scheme word is matched case-insensitively, and the header must hold more than the
        // six characters of "Basic ".
        if (k.empty() && auth.size() > 6 && lower(auth.substr(0, 6)) == "basic ") {
            bool valid;
            const std::string decoded = base64Decode(auth.substr(6), valid);
            const size_t colon = decoded.find(':');
            // colon > 0 requires a non-empty key and colon + 1 < size a non-empty secret, so "ck:"
            // or ":cs" proves nothing.
            if (valid && colon != std::string::npos && colon > 0 && colon + 1 < decoded.size()) {
                k = decoded.substr(0, colon);
                s = decoded.substr(colon + 1);
            }
        }
        if (!k.empty()) {
            auto c = credentials_.find(k);
            if (c != credentials_.end()) {
                if (c->second.secret != s) return authError("Consumer secret is invalid.");
                key = k;
                return ShopReply{0, nullptr, {}};
            }
        }
    }
    return oauth(request, key);
}

// WooCommerce's check of a one-legged OAuth 1.0a request, step by step.
ShopReply WooShop::oauth(const ShopRequest& request, std::string& key) {
    // p[name] below inserts an empty entry for an absent name, which is why the empty entries are
    // erased again before p feeds the signature base string.
    std::map<std::string, std::string> p;  // PHP's $_GET: the last of a repeated name wins
    for (const auto& [k, v] : request.params) p[k] = v;
    static const char* required[] = {"oauth_consumer_key", "oauth_timestamp", "oauth_nonce", "oauth_signature",
                                     "oauth_signature_method"};
    std::vector<std::string> missing;
    for (const char* name : required)
        if (p[name].empty()) missing.push_back(name);
    for (const char* name : required)
        if (p.count(name) && p[name].empty()) p.erase(name);
    // All five absent or empty means the caller is anonymous rather than refused; key stays empty.
    if (missing.size() == std::size(required)) return ShopReply{0, nullptr, {}};  // no OAuth at all
    if (!missing.empty()) {
        std::string names;
        // Names are listed in the order of `required`, joined by ", ", e.g. "Missing OAuth
        // parameters oauth_nonce, oauth_signature".
        for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
        return shopError(401, "woocommerce_rest_authentication_missing_parameter",
                         std::string(missing.size() == 1 ? "Missing OAuth parameter " : "Missing OAuth parameters ") +
                             names);
    }
    auto c = credentials_.find(p["oauth_consumer_key"]);
    if (c == credentials_.end()) return authError("Consumer key is invalid.");

    // A '+' in the query has already been decoded to a space; restoring it before the raw decode
    // lets a base64 signature survive whether or not the client percent-encoded it.
    std::string given = p["oauth_signature"];
    for (char& ch : given)
        if (ch == ' ') ch = '+';
    given = rawUrlDecode(given);
    p.erase("oauth_signature");
    std::string joined;
    // std::string comparison orders names byte by byte, so a std::map iterates them in the order
    // strcmp would sort them.
    for (const auto& [k, v] : p) {  // sorted by name, as strcmp sorts
        if (!joined.empty()) joined += "%26";
        // Each pair is encoded, then the whole "k=v" is encoded again, with "%26" between pairs,
        // so the result is already in its encoded form for the base string: a=b c gives "a=b%20c",
        // then "a%3Db%2520c".
        joined += rawUrlEncode(rawUrlEncode(k) + "=" + rawUrlEncode(v));
    }
    // The percent-encoded path is preferred so the signature covers the URL exactly as the client
    // sent it.
    std::string path = request.rawPath.empty() ? request.path : request.rawPath;
    const std::string base = request.method + "&" + rawUrlEncode(home_ + path) + "&" + joined;
    const std::string& method = p["oauth_signature_method"];
    if (method != "HMAC-SHA1" && method != "HMAC-SHA256")
        return authError("Invalid signature - signature method is invalid.");
    // The signing key is the consumer secret followed by "&" and an empty token secret, as
    // one-legged OAuth uses.
    if (hmac(method, base, c->second.secret + "&") != given)
        return authError("Invalid signature - provided signature does not match.");

    long long timestamp = 0;
    parseInteger(p["oauth_timestamp"], timestamp);
    const long long now = static_cast<long long>(std::time(nullptr));
    // The timestamp must lie within 900 seconds of the shop's clock; it is checked only after the
    // signature has matched.
    if (timestamp < now - 900 || timestamp > now + 900) return authError("Invalid timestamp.");
    // A nonce is refused if it is remembered under any timestamp, not only under its own.
    for (const auto& [ts, nonce] : c->second.nonces)
        if (nonce == p["oauth_nonce"]) return authError("Invalid nonce - nonce has already been used.");
    // Only one nonce is kept per timestamp; a later request with the same timestamp replaces the
    // nonce stored before it.
    c->second.nonces[timestamp] = p["oauth_nonce"];
    // After storing, nonces whose timestamps have left the 900-second window are dropped; since
    // the map is ordered by timestamp, these are its leading entries.
    for (auto it = c->second.nonces.begin(); it != c->second.nonces.end();)
        it = it->first < now - 900 ? c->second.nonces.erase(it) : std::next(it);
    key = c->first;
    return ShopReply{0, nullptr, {}};
}

// What a route answers a caller who proved no key.
ShopReply WooShop::refuseAnonymous(const Route& route) const {
    // Every anonymous refusal is a 401; the downloads route shares the list message.
    switch (route.op) {
        case Op::List:
        case Op::Downloads: return shopError(401, "woocommerce_rest_cannot_view", "Sorry, you cannot list resources.");
        case Op::Retrieve: return shopError(401, "woocommerce_rest_cannot_view", "Sorry, you cannot view this resource.");
        case Op::Create:
            return shopError(401, "woocommerce_rest_cannot_create", "Sorry, you are not allowed to create resources.");
        case Op::Update:
            return shopError(401, "woocommerce_rest_cannot_edit", "Sorry, you are not allowed to edit this resource.");
        case Op::Delete:
            return shopError(401, "woocommerce_rest_cannot_delete",
                             "Sorry, you are not allowed to delete this resource.");
        case Op::Batch:
            return shopError(401, "woocommerce_rest_cannot_batch",
                             "Sorry, you are not allowed to batch manipulate this resource.");
    }
    // Reached only for a value outside the enumerators.
    return shopError(401, "woocommerce_rest_cannot_view", "Sorry, you cannot view this resource.");
}

// True only when the id is stored and the item sits under route.parent as judged by belongs, e.g.
// a variation looked up under another product counts as missing.
bool WooShop::exists(const Route& route) const {
    const auto& m = items(route.kind);
    auto it = m.find(route.id);
    return it != m.end() && belongs(route.kind, route.parent, it->second);
}

// The single lock covers the whole dispatch, nonce bookkeeping included, so requests are fully
// serialised; dispatch itself takes no lock.
ShopReply WooShop::handle(const ShopRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    return dispatch(request);
}

// The steps run in a fixed order: prefix, segments, authentication, key permissions, route
// matching, the anonymous check, body parsing, the operation, then "_fields". Because
// authentication comes first, bad credentials on an unknown path answer 401, not 404.
ShopReply WooShop::dispatch(const ShopRequest& request) {
    const ShopReply noRoute =
        shopError(404, "rest_no_route", "No route was found matching the URL and request method.");
    // The prefix may appear anywhere in the path and anything before it is ignored, e.g.
    // "/shop/wp-json/wc/v3/products" still routes.
    size_t at = request.path.find(kPrefix);
    if (at == std::string::npos) return noRoute;
    std::vector<std::string> seg;
    {
        std::string rest = request.path.substr(at + kPrefix.size());
        size_t start = 0;
        while (start < rest.size()) {
            size_t slash = rest.find('/', start);
            std::string s = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            // Empty segments are dropped, so "products//5/" routes like "products/5".
            if (!s.empty()) seg.push_back(s);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    const std::string& m = request.method;
    std::string key;
    ShopReply refused = authenticate(request, key);
    if (refused.status) return refused;
    // WooCommerce checks the key's permissions before WordPress looks for a route.
    if (!key.empty()) {
        // at() cannot miss here: key is only ever set from an entry found in credentials_.
        const std::string& perms = credentials_.at(key).permissions;
        if ((m == "GET" || m == "HEAD") && perms != "read" && perms != "read_write")
            return authError("The API key provided does not have read permissions.");
        if ((m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE") && perms != "write" && perms != "read_write")
            return authError("The API key provided does not have write permissions.");
    }
    // Other methods such as OPTIONS need no permission above and match no route below, so they
    // answer 404.
    const bool read = m == "GET" || m == "HEAD";
    const bool edit = m == "POST" || m == "PUT" || m == "PATCH";
    const bool del = m == "DELETE";

    Route route;
    bool matched = false;
    // Resolves the tail of a path below a collection: "", "batch" or "<id>".
    auto tail = [&](Kind kind, long long parent, size_t from) {
        route.kind = kind;
        route.parent = parent;
        if (seg.size() == from) {
            if (read) route.op = Op::List, matched = true;
            else if (m == "POST") route.op = Op::Create, matched = true;
        } else if (seg.size() == from + 1 && seg[from] == "batch") {
            if (edit) route.op = Op::Batch, matched = true;
        } else if (seg.size() == from + 1 && isNumber(seg[from])) {
            route.id = std::stoll(seg[from]);
            if (read) route.op = Op::Retrieve, matched = true;
            else if (edit) route.op = Op::Update, matched = true;
            else if (del) route.op = Op::Delete, matched = true;
        }
    };
    if (!seg.empty()) {
        static const std::map<std::string, Kind> sub{{"attributes", Attribute}, {"categories", Category},
                                                     {"tags", Tag},             {"shipping_classes", ShippingClass},
                                                     {"reviews", Review}};
        if (seg[0] == "customers") {
            // Downloads answer only GET and HEAD; any other method on this path matches no route.
            if (seg.size() == 3 && isNumber(seg[1]) && seg[2] == "downloads") {
                if (read) route.kind = Customer, route.op = Op::Downloads, route.id = std::stoll(seg[1]), matched = true;
            } else {
                tail(Customer, 0, 1);
            }
        } else if (seg[0] == "orders") {
            tail(Order, 0, 1);
        } else if (seg[0] == "products") {
            // "products/attributes/5" is attribute 5 itself; only a following "terms" segment
            // routes to that attribute's terms.
            if (seg.size() >= 2 && sub.count(seg[1])) {
                if (seg[1] == "attributes" && seg.size() >= 4 && isNumber(seg[2]) && seg[3] == "terms")
                    tail(AttributeTerm, std::stoll(seg[2]), 4);
                else
                    tail(sub.at(seg[1]), 0, 2);
            } else if (seg.size() >= 3 && isNumber(seg[1]) && seg[2] == "variations") {
                tail(Variation, std::stoll(seg[1]), 3);
            } else {
                // This covers "products" and "products/<id>"; any other first segment below
                // products matches nothing in tail.
                tail(Product, 0, 1);
            }
        }
    }
    if (!matched) return noRoute;
    if (key.empty()) {
        // WordPress asks the route whether an anonymous caller may go on:
        // posts and terms look the object up first and let a missing one
        // answer as missing; orders and customers refuse at once.
        const bool itemOp = route.op == Op::Retrieve || route.op == Op::Update || route.op == Op::Delete;
        // For terms of an attribute that does not exist, an anonymous caller gets 404 before any
        // 401, whatever the operation.
        if (route.kind == AttributeTerm && !attributes_.count(route.parent))
            return shopError(404, "woocommerce_rest_taxonomy_invalid", "Taxonomy does not exist.");
        // Only an anonymous Retrieve, Update or Delete of a missing post or term reaches the
        // operation itself.
        if (!itemOp || route.kind == Order || route.kind == Customer || exists(route)) return refuseAnonymous(route);
    }

    Json body = Json::object();
    if (edit && !request.body.empty()) {
        // Parsing without exceptions yields a discarded value on a syntax error. Valid JSON that
        // is not an object, such as an array, is treated as an empty body, and bodies of GET, HEAD
        // or DELETE are never read.
        body = Json::parse(request.body, nullptr, false);
        if (body.is_discarded())
            return shopError(400, "rest_invalid_json", "Invalid JSON body passed.",
                             Json{{"json_error_code", 4}, {"json_error_message", "Syntax error"}});
        if (!body.is_object()) body = Json::object();
    }
    ShopReply reply = noRoute;
    switch (route.op) {
        case Op::List: reply = list(route.kind, route.parent, request.params); break;
        case Op::Retrieve: reply = retrieve(route.kind, route.parent, route.id); break;
        case Op::Create: reply = create(route.kind, route.parent, body); break;
        case Op::Update: reply = update(route.kind, route.parent, route.id, body); break;
        case Op::Delete: {
            auto f = request.params.find("force");
            // Only the exact strings "true" or "1" force a delete; "TRUE" or "yes" do not.
            const bool force = f != request.params.end() && (f->second == "true" || f->second == "1");
            reply = remove(route.kind, route.parent, route.id, force);
            break;
        }
        case Op::Batch: reply = batch(route.kind, route.parent, body); break;
        case Op::Downloads: reply = downloads(route.id); break;
    }
    // Error answers (status 300 and above) are never filtered, so their code and message stay
    // intact.
    if (auto f = request.params.find("_fields"); f != request.params.end() && reply.status < 300)
        filterFields(route.kind, f->second, reply.body);
    return reply;
}

namespace {

// WordPress's filter of an answer by "_fields": the members named (a "a.b"
// keeps b inside a), in the order the answer has them.
Json keepFields(const Json& data, const Json& wanted) {
    // For example, wanted {"id":true,"meta":{"key":true}} turns
    // {"id":1,"name":"x","meta":{"key":"a","value":"b"}} into {"id":1,"meta":{"key":"a"}}. A
    // non-object, such as a number in a list, comes back unchanged.
    if (!data.is_object()) return data;
    Json out = Json::object();
    for (auto it = data.begin(); it != data.end(); ++it) {
        auto w = wanted.find(it.key());
        if (w == wanted.end()) continue;
        if (!w->is_object())
            out[it.key()] = it.value();
        else if (it.value().is_object())
            out[it.key()] = keepFields(it.value(), *w);
        else
            // A list is a PHP array with keys 0, 1, ...: no name inside it matches.
            out[it.key()] = it.value().is_array() ? Json::array() : it.value();
    }
    return out;
}

}  // namespace

// An empty or absent list of names leaves the body as it is. A list answer is filtered element by
// element, a single object as a whole.
void WooShop::filterFields(Kind kind, const std::string& fields, Json& body) {
    const std::vector<std::string> names = parseList(fields);
    if (names.empty()) return;
    auto each = [&](const std::function<Json(const Json&)>& f) {
        if (body.is_array())
            for (Json& item : body) item = f(item);
        else
            body = f(body);
    };
    if (kind == Product || kind == Variation) {
        // WooCommerce builds a product's answer from the names asked for, in
        // their order; a name with a dot (a member inside another) adds nothing.
        each([&](const Json& item) {
            if (!item.is_object()) return item;
            Json out = Json::object();
            for (const std::string& n : names)
                if (item.contains(n) && !out.contains(n)) out[n] = item[n];
            return out;
        });
        return;
    }
    // Names are built into a tree, e.g. "meta_data.key" becomes {"meta_data":{"key":true}}.
    // Whether "a" comes before or after "a.b", the whole of a ends up kept: either the dotted name
    // is found covered, or the later true replaces the subtree.
    Json wanted = Json::object();
    for (const std::string& n : names) {
        Json* at = &wanted;
        size_t start = 0;
        bool covered = false;
        for (size_t dot = n.find('.'); dot != std::string::npos; dot = n.find('.', start)) {
            const std::string part = n.substr(start, dot - start);
            if (at->contains(part) && (*at)[part] == true) {
                covered = true;  // the whole member is already asked for
                break;
            }
            if (!at->contains(part)) (*at)[part] = Json::object();
            at = &(*at)[part];
            start = dot + 1;
        }
        if (!covered) (*at)[n.substr(start)] = true;
    }
    each([&](const Json& item) { return keepFields(item, wanted); });
}

}  // namespace woosim
