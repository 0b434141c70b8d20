#include "WooShop.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <functional>

namespace woosim {

namespace {

const std::string kPrefix = "/wp-json/wc/v3/";

enum class Op { List, Create, Retrieve, Update, Delete, Batch, Downloads };

std::string now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

bool isNumber(const std::string& s) {
    return !s.empty() && s.size() < 18 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// An integer query or body value the way WordPress accepts one: digits with
// an optional sign.
bool parseInteger(const std::string& s, long long& out) {
    if (s.empty() || s.size() > 18) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t j = i; j < s.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(s[j]))) return false;
    out = std::stoll(s);
    return true;
}

std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t b = part.find_first_not_of(' ');
        size_t e = part.find_last_not_of(' ');
        if (b != std::string::npos) out.push_back(part.substr(b, e - b + 1));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// WordPress's sanitize_title in short: lower case, runs of other characters
// become "-", bytes of non-ASCII letters are percent-encoded.
std::string slugify(const std::string& text) {
    std::string out;
    bool dash = false;
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(std::tolower(c));
            dash = false;
        } else if (c >= 0x80) {
            static const char* hex = "0123456789abcdef";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
            dash = false;
        } else if (c == '_') {
            out += '_';
            dash = false;
        } else if (!dash && !out.empty()) {
            out += '-';
            dash = true;
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

// An attribute's slug is kept without the "pa_" that WooCommerce shows in front of it.
std::string attributeSlug(const std::string& text) {
    std::string slug = slugify(text);
    return slug.rfind("pa_", 0) == 0 ? slug.substr(3) : slug;
}

std::string base64Decode(const std::string& in, bool& ok) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int val = 0, bits = -8;
    ok = true;
    for (char c : in) {
        if (c == '=') break;
        size_t pos = chars.find(c);
        if (pos == std::string::npos) {
            ok = false;
            return "";
        }
        val = (val << 6) + static_cast<int>(pos);
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<char>((val >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

std::string joinOneOf(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) s += (i + 1 == v.size()) ? ", and " : ", ";
        s += v[i];
    }
    return s;
}

long long idOf(const Json& j) {
    if (j.is_object() && j.contains("id") && j["id"].is_number_integer()) return j["id"].get<long long>();
    if (j.is_number_integer()) return j.get<long long>();
    return 0;
}

std::string text(const Json& j, const char* member) {
    if (j.is_object() && j.contains(member) && j[member].is_string()) return j[member].get<std::string>();
    return "";
}

// A body member's expected type: s string, i integer, b boolean, a array,
// o object (or null), e e-mail address, n number.
struct Field {
    const char* name;
    char type;
    std::vector<std::string> oneOf;
};

const std::vector<Field>& schemaOf(WooShop::Kind kind) {
    static const std::vector<std::string> productStatus{"draft", "pending", "private", "publish", "future"};
    static const std::vector<std::string> stockStatus{"instock", "outofstock", "onbackorder"};
    static const std::vector<std::string> backorders{"no", "notify", "yes"};
    static const std::vector<std::string> taxStatus{"taxable", "shipping", "none"};
    static const std::vector<Field> product{
        {"name", 's', {}}, {"slug", 's', {}}, {"type", 's', {"simple", "grouped", "external", "variable"}},
        {"status", 's', productStatus}, {"featured", 'b', {}},
        {"catalog_visibility", 's', {"visible", "catalog", "search", "hidden"}}, {"description", 's', {}},
        {"short_description", 's', {}}, {"sku", 's', {}}, {"regular_price", 's', {}}, {"sale_price", 's', {}},
        {"virtual", 'b', {}}, {"downloadable", 'b', {}}, {"tax_status", 's', taxStatus}, {"tax_class", 's', {}},
        {"manage_stock", 'b', {}}, {"stock_quantity", 'i', {}}, {"stock_status", 's', stockStatus},
        {"backorders", 's', backorders}, {"weight", 's', {}}, {"dimensions", 'o', {}}, {"shipping_class", 's', {}},
        {"reviews_allowed", 'b', {}}, {"parent_id", 'i', {}}, {"purchase_note", 's', {}},
        {"categories", 'a', {}}, {"tags", 'a', {}}, {"images", 'a', {}}, {"attributes", 'a', {}},
        {"default_attributes", 'a', {}}, {"menu_order", 'i', {}}, {"meta_data", 'a', {}},
        {"upsell_ids", 'a', {}}, {"cross_sell_ids", 'a', {}}, {"grouped_products", 'a', {}}};
    static const std::vector<Field> variation{
        {"description", 's', {}}, {"sku", 's', {}}, {"regular_price", 's', {}}, {"sale_price", 's', {}},
        {"status", 's', {"draft", "pending", "private", "publish"}}, {"virtual", 'b', {}},
        {"downloadable", 'b', {}}, {"tax_status", 's', taxStatus}, {"tax_class", 's', {}},
        {"manage_stock", 'b', {}}, {"stock_quantity", 'i', {}}, {"stock_status", 's', stockStatus},
        {"backorders", 's', backorders}, {"weight", 's', {}}, {"dimensions", 'o', {}},
        {"shipping_class", 's', {}}, {"image", 'o', {}}, {"attributes", 'a', {}}, {"menu_order", 'i', {}},
        {"meta_data", 'a', {}}};
    static const std::vector<Field> attribute{{"name", 's', {}}, {"slug", 's', {}}, {"type", 's', {"select"}},
                                              {"order_by", 's', {"menu_order", "name", "name_num", "id"}},
                                              {"has_archives", 'b', {}}};
    static const std::vector<Field> term{
        {"name", 's', {}}, {"slug", 's', {}}, {"description", 's', {}}, {"menu_order", 'i', {}}};
    static const std::vector<Field> category{
        {"name", 's', {}}, {"slug", 's', {}}, {"parent", 'i', {}}, {"description", 's', {}},
        {"display", 's', {"default", "products", "subcategories", "both"}}, {"image", 'o', {}},
        {"menu_order", 'i', {}}};
    static const std::vector<Field> tag{{"name", 's', {}}, {"slug", 's', {}}, {"description", 's', {}}};
    static const std::vector<Field> review{
        {"product_id", 'i', {}}, {"status", 's', {"approved", "hold", "spam", "unspam", "trash", "untrash"}},
        {"reviewer", 's', {}}, {"reviewer_email", 'e', {}}, {"review", 's', {}}, {"rating", 'i', {}},
        {"verified", 'b', {}}};
    static const std::vector<Field> customer{
        {"email", 'e', {}}, {"first_name", 's', {}}, {"last_name", 's', {}}, {"username", 's', {}},
        {"password", 's', {}}, {"billing", 'o', {}}, {"shipping", 'o', {}}, {"meta_data", 'a', {}}};
    static const std::vector<Field> order{
        {"parent_id", 'i', {}},
        {"status", 's',
         {"pending", "processing", "on-hold", "completed", "cancelled", "refunded", "failed", "trash",
          "checkout-draft"}},
        {"currency", 's', {}}, {"customer_id", 'i', {}}, {"customer_note", 's', {}}, {"billing", 'o', {}},
        {"shipping", 'o', {}}, {"payment_method", 's', {}}, {"payment_method_title", 's', {}},
        {"transaction_id", 's', {}}, {"meta_data", 'a', {}}, {"line_items", 'a', {}},
        {"shipping_lines", 'a', {}}, {"fee_lines", 'a', {}}, {"coupon_lines", 'a', {}}, {"set_paid", 'b', {}}};
    switch (kind) {
        case WooShop::Product: return product;
        case WooShop::Variation: return variation;
        case WooShop::Attribute: return attribute;
        case WooShop::AttributeTerm: return term;
        case WooShop::Category: return category;
        case WooShop::Tag:
        case WooShop::ShippingClass: return tag;
        case WooShop::Review: return review;
        case WooShop::Customer: return customer;
        case WooShop::Order: return order;
    }
    return tag;
}

std::vector<std::string> requiredOf(WooShop::Kind kind) {
    switch (kind) {
        case WooShop::Attribute:
        case WooShop::AttributeTerm:
        case WooShop::Category:
        case WooShop::Tag:
        case WooShop::ShippingClass: return {"name"};
        case WooShop::Customer: return {"email"};
        case WooShop::Review: return {"product_id", "review", "reviewer", "reviewer_email"};
        default: return {};
    }
}

ShopReply invalidId(WooShop::Kind kind) {
    switch (kind) {
        case WooShop::Product: return shopError(404, "woocommerce_rest_product_invalid_id", "Invalid ID.");
        case WooShop::Variation:
            return shopError(404, "woocommerce_rest_product_variation_invalid_id", "Invalid ID.");
        case WooShop::Order: return shopError(404, "woocommerce_rest_shop_order_invalid_id", "Invalid ID.");
        case WooShop::Customer: return shopError(404, "woocommerce_rest_invalid_id", "Invalid resource ID.");
        case WooShop::Review: return shopError(404, "woocommerce_rest_review_invalid_id", "Invalid review ID.");
        case WooShop::Attribute: return shopError(404, "woocommerce_rest_attribute_invalid", "Resource does not exist.");
        default: return shopError(404, "woocommerce_rest_term_invalid", "Resource does not exist.");
    }
}

bool trashable(WooShop::Kind kind) {
    return kind == WooShop::Product || kind == WooShop::Variation || kind == WooShop::Order ||
           kind == WooShop::Review;
}

bool isTerm(WooShop::Kind kind) {
    return kind == WooShop::AttributeTerm || kind == WooShop::Category || kind == WooShop::Tag ||
           kind == WooShop::ShippingClass;
}

ShopReply invalidParams(const Json& params) {
    std::string names;
    for (auto it = params.begin(); it != params.end(); ++it) names += (names.empty() ? "" : ", ") + it.key();
    return shopError(400, "rest_invalid_param", "Invalid parameter(s): " + names, Json{{"params", params}});
}

}  // namespace

struct WooShop::Route {
    Kind kind = Product;
    Op op = Op::List;
    long long parent = 0;
    long long id = 0;
};

ShopReply shopError(int status, const std::string& code, const std::string& message, Json data) {
    ShopReply r;
    r.status = status;
    Json d = Json::object();
    d["status"] = status;
    for (auto it = data.begin(); it != data.end(); ++it) d[it.key()] = it.value();
    r.body = Json{{"code", code}, {"message", message}, {"data", d}};
    return r;
}

WooShop::WooShop() = default;

void WooShop::addCredential(const std::string& key, const std::string& secret) {
    std::lock_guard<std::mutex> lock(mutex_);
    credentials_[key] = secret;
}

std::map<long long, Json>& WooShop::items(Kind kind) {
    return const_cast<std::map<long long, Json>&>(static_cast<const WooShop*>(this)->items(kind));
}

const std::map<long long, Json>& WooShop::items(Kind kind) const {
    switch (kind) {
        case Product: return products_;
        case Variation: return variations_;
        case Attribute: return attributes_;
        case AttributeTerm: return attributeTerms_;
        case Category: return categories_;
        case Tag: return tags_;
        case ShippingClass: return shippingClasses_;
        case Review: return reviews_;
        case Customer: return customers_;
        case Order: return orders_;
    }
    return products_;
}

// Products, variations and orders are WordPress posts and share one id
// sequence, as do the terms of every taxonomy.
long long WooShop::nextId(Kind kind) {
    switch (kind) {
        case Product:
        case Variation:
        case Order: return nextPost_++;
        case Customer: return nextUser_++;
        case Attribute: return nextAttribute_++;
        case Review: return nextComment_++;
        default: return nextTerm_++;
    }
}

bool WooShop::kindOf(const std::string& c, Kind& kind) const {
    static const std::map<std::string, Kind> names{
        {"products", Product},     {"variations", Variation},           {"attributes", Attribute},
        {"attribute_terms", AttributeTerm}, {"categories", Category},  {"tags", Tag},
        {"shipping_classes", ShippingClass}, {"reviews", Review},      {"customers", Customer},
        {"orders", Order}};
    auto it = names.find(c);
    if (it == names.end()) return false;
    kind = it->second;
    return true;
}

// ---- Seeding and direct access ------------------------------------------------

long long WooShop::add(const std::string& collection, Json object) {
    Kind kind;
    if (!kindOf(collection, kind) || !object.is_object()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    long long parent = 0;
    if (kind == Variation) parent = object.value("parent_id", 0LL);
    if (kind == AttributeTerm) {
        parent = object.value("attribute_id", 0LL);
        object.erase("attribute_id");
    }
    Json downloads;
    if (kind == Customer && object.contains("downloads")) {
        downloads = object["downloads"];
        object.erase("downloads");
    }
    long long id = idOf(object);
    if (id <= 0) id = nextId(kind);
    long long& counter = (kind == Product || kind == Variation || kind == Order) ? nextPost_
                         : kind == Customer                                     ? nextUser_
                         : kind == Attribute                                    ? nextAttribute_
                         : kind == Review                                       ? nextComment_
                                                                                : nextTerm_;
    counter = std::max(counter, id + 1);
    Json item = defaults(kind, id, parent);
    for (auto it = object.begin(); it != object.end(); ++it) item[it.key()] = it.value();
    item["id"] = id;
    if (isTerm(kind) && text(item, "slug").empty()) item["slug"] = uniqueSlug(kind, parent, slugify(text(item, "name")), id);
    if (kind == Attribute) item["slug"] = attributeSlug(text(item, "slug").empty() ? text(item, "name") : text(item, "slug"));
    if (kind == AttributeTerm) termAttribute_[id] = parent;
    if (kind == Variation && products_.count(parent)) products_[parent]["variations"].push_back(id);
    if (kind == Customer && !downloads.is_null()) downloads_[id] = downloads;
    items(kind)[id] = item;
    return id;
}

Json WooShop::object(const std::string& collection, long long id) const {
    Kind kind;
    if (!kindOf(collection, kind)) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto& m = items(kind);
    auto it = m.find(id);
    return it == m.end() ? Json(nullptr) : present(kind, it->second);
}

std::vector<Json> WooShop::objects(const std::string& collection) const {
    std::vector<Json> out;
    Kind kind;
    if (!kindOf(collection, kind)) return out;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, item] : items(kind)) out.push_back(present(kind, item));
    return out;
}

bool WooShop::loadSeed(const Json& seed, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    if (!seed.is_object()) return fail("the seed is not a JSON object");
    // Parents before children: products before variations, attributes before terms.
    static const char* order[] = {"products", "variations", "attributes", "attribute_terms", "categories", "tags",
                                  "shipping_classes", "reviews", "customers", "orders"};
    for (auto it = seed.begin(); it != seed.end(); ++it) {
        Kind k;
        if (it.key() != "credentials" && !kindOf(it.key(), k)) return fail("unknown collection \"" + it.key() + "\"");
        if (!it.value().is_array()) return fail("\"" + it.key() + "\" is not an array");
    }
    if (seed.contains("credentials")) {
        for (const auto& c : seed["credentials"]) {
            if (!c.is_object() || !c.contains("key") || !c.contains("secret")) return fail("a credential lacks key or secret");
            addCredential(c["key"].get<std::string>(), c["secret"].get<std::string>());
        }
    }
    for (const char* name : order) {
        if (!seed.contains(name)) continue;
        for (const auto& obj : seed[name]) {
            if (!obj.is_object()) return fail(std::string("an element of \"") + name + "\" is not an object");
            if (add(name, obj) == 0) return fail(std::string("cannot add an element of \"") + name + "\"");
        }
    }
    return true;
}

// ---- Objects ----------------------------------------------------------------------

Json WooShop::defaults(Kind kind, long long id, long long parent) {
    const std::string t = now();
    switch (kind) {
        case Product:
            return Json{{"id", id}, {"name", ""}, {"slug", ""}, {"permalink", ""}, {"date_created", t},
                        {"date_created_gmt", t}, {"date_modified", t}, {"date_modified_gmt", t},
                        {"type", "simple"}, {"status", "publish"}, {"featured", false},
                        {"catalog_visibility", "visible"}, {"description", ""}, {"short_description", ""},
                        {"sku", ""}, {"price", ""}, {"regular_price", ""}, {"sale_price", ""}, {"on_sale", false},
                        {"purchasable", true}, {"total_sales", 0}, {"virtual", false}, {"downloadable", false},
                        {"tax_status", "taxable"}, {"tax_class", ""}, {"manage_stock", false},
                        {"stock_quantity", nullptr}, {"stock_status", "instock"}, {"backorders", "no"},
                        {"weight", ""}, {"dimensions", {{"length", ""}, {"width", ""}, {"height", ""}}},
                        {"shipping_class", ""}, {"shipping_class_id", 0}, {"reviews_allowed", true},
                        {"parent_id", 0}, {"purchase_note", ""}, {"categories", Json::array()},
                        {"tags", Json::array()}, {"images", Json::array()}, {"attributes", Json::array()},
                        {"default_attributes", Json::array()}, {"variations", Json::array()},
                        {"grouped_products", Json::array()}, {"menu_order", 0}, {"related_ids", Json::array()},
                        {"upsell_ids", Json::array()}, {"cross_sell_ids", Json::array()},
                        {"meta_data", Json::array()}};
        case Variation:
            return Json{{"id", id}, {"parent_id", parent}, {"type", "variation"}, {"date_created", t},
                        {"date_created_gmt", t}, {"date_modified", t}, {"date_modified_gmt", t},
                        {"description", ""}, {"permalink", ""}, {"sku", ""}, {"price", ""},
                        {"regular_price", ""}, {"sale_price", ""}, {"on_sale", false}, {"status", "publish"},
                        {"purchasable", true}, {"virtual", false}, {"downloadable", false},
                        {"tax_status", "taxable"}, {"tax_class", ""}, {"manage_stock", false},
                        {"stock_quantity", nullptr}, {"stock_status", "instock"}, {"backorders", "no"},
                        {"weight", ""}, {"dimensions", {{"length", ""}, {"width", ""}, {"height", ""}}},
                        {"shipping_class", ""}, {"shipping_class_id", 0}, {"image", nullptr},
                        {"attributes", Json::array()}, {"menu_order", 0}, {"meta_data", Json::array()}};
        case Attribute:
            return Json{{"id", id}, {"name", ""}, {"slug", ""}, {"type", "select"}, {"order_by", "menu_order"},
                        {"has_archives", false}};
        case AttributeTerm:
            return Json{{"id", id}, {"name", ""}, {"slug", ""}, {"description", ""}, {"menu_order", 0}, {"count", 0}};
        case Category:
            return Json{{"id", id},           {"name", ""},       {"slug", ""},    {"parent", 0},
                        {"description", ""},  {"display", "default"}, {"image", nullptr}, {"menu_order", 0},
                        {"count", 0}};
        case Tag:
        case ShippingClass: return Json{{"id", id}, {"name", ""}, {"slug", ""}, {"description", ""}, {"count", 0}};
        case Review:
            return Json{{"id", id},          {"date_created", t}, {"date_created_gmt", t}, {"product_id", 0},
                        {"status", "approved"}, {"reviewer", ""},  {"reviewer_email", ""}, {"review", ""},
                        {"rating", 0},       {"verified", false}};
        case Customer: {
            Json address{{"first_name", ""}, {"last_name", ""}, {"company", ""}, {"address_1", ""},
                         {"address_2", ""},  {"city", ""},      {"state", ""},   {"postcode", ""},
                         {"country", ""}};
            Json billing = address;
            billing["email"] = "";
            billing["phone"] = "";
            return Json{{"id", id},
                        {"date_created", t},
                        {"date_created_gmt", t},
                        {"date_modified", t},
                        {"date_modified_gmt", t},
                        {"email", ""},
                        {"first_name", ""},
                        {"last_name", ""},
                        {"role", "customer"},
                        {"username", ""},
                        {"billing", billing},
                        {"shipping", address},
                        {"is_paying_customer", false},
                        {"avatar_url", ""},
                        {"meta_data", Json::array()}};
        }
        case Order:
            return Json{{"id", id},
                        {"parent_id", 0},
                        {"number", std::to_string(id)},
                        {"order_key", "wc_order_" + std::to_string(id)},
                        {"created_via", "rest-api"},
                        {"version", "8.0.0"},
                        {"status", "pending"},
                        {"currency", "USD"},
                        {"date_created", t},
                        {"date_created_gmt", t},
                        {"date_modified", t},
                        {"date_modified_gmt", t},
                        {"discount_total", "0.00"},
                        {"discount_tax", "0.00"},
                        {"shipping_total", "0.00"},
                        {"shipping_tax", "0.00"},
                        {"cart_tax", "0.00"},
                        {"total", "0.00"},
                        {"total_tax", "0.00"},
                        {"prices_include_tax", false},
                        {"customer_id", 0},
                        {"customer_ip_address", ""},
                        {"customer_user_agent", ""},
                        {"customer_note", ""},
                        {"billing", Json::object()},
                        {"shipping", Json::object()},
                        {"payment_method", ""},
                        {"payment_method_title", ""},
                        {"transaction_id", ""},
                        {"date_paid", nullptr},
                        {"date_paid_gmt", nullptr},
                        {"date_completed", nullptr},
                        {"date_completed_gmt", nullptr},
                        {"cart_hash", ""},
                        {"meta_data", Json::array()},
                        {"line_items", Json::array()},
                        {"tax_lines", Json::array()},
                        {"shipping_lines", Json::array()},
                        {"fee_lines", Json::array()},
                        {"coupon_lines", Json::array()},
                        {"refunds", Json::array()}};
    }
    return Json::object();
}

std::string WooShop::uniqueSlug(Kind kind, long long parent, const std::string& wanted, long long self) const {
    std::string base = wanted.empty() ? std::to_string(self) : wanted;
    std::string slug = base;
    for (int n = 2;; ++n) {
        bool taken = false;
        for (const auto& [id, item] : items(kind)) {
            if (id == self || !belongs(kind, parent, item)) continue;
            if (text(item, "slug") == slug) {
                taken = true;
                break;
            }
        }
        if (!taken) return slug;
        slug = base + "-" + std::to_string(n);
    }
}

bool WooShop::belongs(Kind kind, long long parent, const Json& item) const {
    if (kind == Variation) return item.value("parent_id", 0LL) == parent;
    if (kind == AttributeTerm) {
        auto it = termAttribute_.find(idOf(item));
        return it != termAttribute_.end() && it->second == parent;
    }
    return true;
}

// Copies the members of a validated body onto an object, the way WooCommerce
// saves them: meta data merged by id or key, taxonomy links named, derived
// members (price, stock status, slug) recomputed.
void WooShop::apply(Kind kind, Json& target, const Json& body) {
    for (auto it = body.begin(); it != body.end(); ++it) {
        const std::string& key = it.key();
        if (key == "id" || key == "set_paid") continue;
        if (key == "meta_data" && it.value().is_array()) {
            Json& meta = target["meta_data"];
            if (!meta.is_array()) meta = Json::array();
            for (const auto& m : it.value()) {
                if (!m.is_object()) continue;
                Json* found = nullptr;
                for (auto& existing : meta) {
                    if ((m.contains("id") && existing.value("id", -1LL) == idOf(m)) ||
                        (!m.contains("id") && m.contains("key") && existing.value("key", "") == text(m, "key"))) {
                        found = &existing;
                        break;
                    }
                }
                if (found) {
                    if (m.contains("value")) (*found)["value"] = m["value"];
                    if (m.contains("key")) (*found)["key"] = m["key"];
                } else if (m.contains("key")) {
                    meta.push_back(Json{{"id", nextMeta_++}, {"key", m["key"]}, {"value", m.value("value", Json())}});
                }
            }
            continue;
        }
        if ((key == "categories" || key == "tags") && kind == Product && it.value().is_array()) {
            Json links = Json::array();
            const auto& terms = key == "categories" ? categories_ : tags_;
            for (const auto& l : it.value()) {
                long long tid = idOf(l);
                auto t = terms.find(tid);
                links.push_back(Json{{"id", tid},
                                     {"name", t == terms.end() ? text(l, "name") : text(t->second, "name")},
                                     {"slug", t == terms.end() ? text(l, "slug") : text(t->second, "slug")}});
            }
            target[key] = links;
            continue;
        }
        target[key] = it.value();
    }
    if (kind == Product || kind == Variation) {
        const std::string sale = text(target, "sale_price");
        target["price"] = sale.empty() ? text(target, "regular_price") : sale;
        target["on_sale"] = !sale.empty();
        if (target.value("manage_stock", false) && target["stock_quantity"].is_number_integer() &&
            target.value("backorders", "no") == "no")
            target["stock_status"] = target["stock_quantity"].get<long long>() > 0 ? "instock" : "outofstock";
        target["date_modified"] = target["date_modified_gmt"] = now();
    }
    if (kind == Order) {
        if (body.value("set_paid", false) && target.value("status", "") == "pending") target["status"] = "processing";
        if (body.value("set_paid", false)) target["date_paid"] = target["date_paid_gmt"] = now();
        target["date_modified"] = target["date_modified_gmt"] = now();
    }
    if (kind == Customer) {
        if (text(target, "username").empty()) {
            std::string email = text(target, "email");
            target["username"] = email.substr(0, email.find('@'));
        }
        target["date_modified"] = target["date_modified_gmt"] = now();
    }
}

Json WooShop::present(Kind kind, const Json& item) const {
    Json out = item;
    if (kind == Category || kind == Tag) {
        const long long id = idOf(item);
        long long count = 0;
        for (const auto& [pid, p] : products_) {
            if (p.value("status", "") == "trash") continue;
            for (const auto& l : p.value(kind == Category ? "categories" : "tags", Json::array()))
                if (idOf(l) == id) ++count;
        }
        out["count"] = count;
    }
    if (kind == Attribute) out["slug"] = "pa_" + text(item, "slug");
    return out;
}

// ---- Validation -------------------------------------------------------------------

ShopReply WooShop::validate(Kind kind, Json& body, bool creating) const {
    if (creating) {
        Json missing = Json::array();
        for (const auto& name : requiredOf(kind))
            if (!body.contains(name)) missing.push_back(name);
        if (!missing.empty()) {
            std::string names;
            for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m.get<std::string>();
            return shopError(400, "rest_missing_callback_param", "Missing parameter(s): " + names,
                             Json{{"params", missing}});
        }
    }
    Json bad = Json::object();
    for (const Field& f : schemaOf(kind)) {
        if (!body.contains(f.name)) continue;
        Json& v = body[f.name];
        const std::string n = f.name;
        switch (f.type) {
            case 's':
            case 'e':
                if (!v.is_string()) {
                    bad[n] = n + " is not of type string.";
                } else if (!f.oneOf.empty() &&
                           std::find(f.oneOf.begin(), f.oneOf.end(), v.get<std::string>()) == f.oneOf.end()) {
                    bad[n] = n + " is not one of " + joinOneOf(f.oneOf) + ".";
                } else if (f.type == 'e' && !v.get<std::string>().empty() &&
                           v.get<std::string>().find('@') == std::string::npos) {
                    bad[n] = "Invalid email address.";
                }
                break;
            case 'i': {
                long long x;
                if (v.is_number_integer()) break;
                if (v.is_number_float() && v.get<double>() == static_cast<double>(static_cast<long long>(v.get<double>()))) {
                    v = static_cast<long long>(v.get<double>());
                } else if (v.is_string() && parseInteger(v.get<std::string>(), x)) {
                    v = x;
                } else if (!(v.is_null() && n == "stock_quantity")) {
                    bad[n] = n + " is not of type integer.";
                }
                break;
            }
            case 'b':
                if (v.is_boolean()) break;
                if (v.is_string() && (v == "true" || v == "1")) v = true;
                else if (v.is_string() && (v == "false" || v == "0" || v == "")) v = false;
                else if (v.is_number_integer() && (v == 0 || v == 1)) v = v == 1;
                else bad[n] = n + " is not of type boolean.";
                break;
            case 'a':
                if (!v.is_array()) bad[n] = n + " is not of type array.";
                break;
            case 'o':
                if (!v.is_object() && !v.is_null()) bad[n] = n + " is not of type object.";
                break;
        }
    }
    if (!bad.empty()) return invalidParams(bad);
    return ShopReply{0, nullptr, {}};
}

ShopReply WooShop::checkParent(Kind kind, long long parent) const {
    if (kind == Variation && !products_.count(parent)) return invalidId(Product);
    if (kind == AttributeTerm && !attributes_.count(parent))
        return shopError(404, "woocommerce_rest_taxonomy_invalid", "Taxonomy does not exist.");
    return ShopReply{0, nullptr, {}};
}

// ---- Operations ---------------------------------------------------------------------

ShopReply WooShop::list(Kind kind, long long parent, const Params& params) {
    auto param = [&](const std::string& n) -> const std::string* {
        auto it = params.find(n);
        return it == params.end() ? nullptr : &it->second;
    };
    ShopReply parentCheck = checkParent(kind, parent);
    if (parentCheck.status) return parentCheck;

    Json bad = Json::object();
    long long page = 1, perPage = 10;
    if (const std::string* p = param("page")) {
        if (!parseInteger(*p, page)) bad["page"] = "page is not of type integer.";
        else if (page < 1) bad["page"] = "page must be greater than or equal to 1";
    }
    if (const std::string* p = param("per_page")) {
        if (!parseInteger(*p, perPage)) bad["per_page"] = "per_page is not of type integer.";
        else if (perPage < 1 || perPage > 100)
            bad["per_page"] = "per_page must be between 1 (inclusive) and 100 (inclusive)";
    }
    std::string order = kind == Customer || isTerm(kind) || kind == Attribute ? "asc" : "desc";
    if (const std::string* p = param("order")) {
        if (*p != "asc" && *p != "desc") bad["order"] = "order is not one of asc, and desc.";
        else order = *p;
    }
    std::string orderby = kind == Customer || isTerm(kind) ? "name" : kind == Attribute ? "id" : "date";
    if (const std::string* p = param("orderby")) {
        static const std::vector<std::string> allowed{"id", "date", "name", "title", "slug", "menu_order", "include"};
        if (std::find(allowed.begin(), allowed.end(), *p) == allowed.end())
            bad["orderby"] = "orderby is not one of " + joinOneOf(allowed) + ".";
        else orderby = *p;
    }
    if (!bad.empty()) return invalidParams(bad);

    // Filter.
    std::vector<const Json*> found;
    auto statusFilter = [&](const Json& item, const std::string& defaultExcluded) {
        const std::string* s = param("status");
        const std::string st = text(item, "status");
        if (!s || s->empty() || *s == "any") return st != defaultExcluded;
        for (const auto& want : splitList(*s))
            if (want == st || want == "any") return true;
        return false;
    };
    std::vector<std::string> skus;
    if (const std::string* s = param("sku")) skus = splitList(*s);
    auto skuMatch = [&](const Json& item) {
        if (!param("sku")) return true;
        const std::string sku = text(item, "sku");
        return !sku.empty() && std::find(skus.begin(), skus.end(), sku) != skus.end();
    };
    auto consider = [&](Kind k, const Json& item) {
        switch (k) {
            case Product:
            case Variation:
                if (!statusFilter(item, "trash") || !skuMatch(item)) return;
                if (const std::string* t = param("type"); t && text(item, "type") != *t) return;
                break;
            case Order:
                if (!statusFilter(item, "trash")) return;
                if (const std::string* c = param("customer"); c && std::to_string(item.value("customer_id", 0LL)) != *c)
                    return;
                break;
            case Review: {
                const std::string* s = param("status");
                const std::string st = text(item, "status");
                if (!(s ? (*s == "all" || *s == st) : st == "approved")) return;
                if (const std::string* p = param("product")) {
                    bool any = false;
                    for (const auto& want : splitList(*p))
                        if (want == std::to_string(item.value("product_id", 0LL))) any = true;
                    if (!any) return;
                }
                break;
            }
            case Customer: {
                const std::string* r = param("role");
                if (!(r ? (*r == "all" || *r == text(item, "role")) : text(item, "role") == "customer")) return;
                if (const std::string* e = param("email"); e && lower(*e) != lower(text(item, "email"))) return;
                break;
            }
            case Category:
                if (const std::string* p = param("parent"); p && std::to_string(item.value("parent", 0LL)) != *p)
                    return;
                [[fallthrough]];
            default:
                if (const std::string* s = param("slug"); s && *s != text(item, "slug")) return;
                if (const std::string* s = param("search");
                    s && lower(text(item, "name")).find(lower(*s)) == std::string::npos)
                    return;
                break;
        }
        if (k == kind && !belongs(k, parent, item)) return;
        found.push_back(&item);
    };
    for (const auto& [id, item] : items(kind)) consider(kind, item);
    // WooCommerce widens a SKU look-up on products to variations.
    if (kind == Product && param("sku"))
        for (const auto& [id, item] : variations_) consider(Variation, item);

    // Order.
    auto key = [&](const Json& item) -> std::string {
        if (orderby == "name" || orderby == "title") {
            if (kind == Customer) {
                std::string n = text(item, "first_name") + " " + text(item, "last_name");
                return lower(n == " " ? text(item, "username") : n);
            }
            return lower(text(item, "name"));
        }
        if (orderby == "slug") return text(item, "slug");
        return "";
    };
    std::stable_sort(found.begin(), found.end(), [&](const Json* a, const Json* b) {
        std::string ka = key(*a), kb = key(*b);
        long long ma = orderby == "menu_order" ? a->value("menu_order", 0LL) : 0;
        long long mb = orderby == "menu_order" ? b->value("menu_order", 0LL) : 0;
        bool less = ka != kb ? ka < kb : ma != mb ? ma < mb : idOf(*a) < idOf(*b);
        bool greater = ka != kb ? ka > kb : ma != mb ? ma > mb : idOf(*a) > idOf(*b);
        return order == "asc" ? less : greater;
    });

    ShopReply r;
    r.body = Json::array();
    // The attributes collection has no paging in WooCommerce: it answers all.
    if (kind == Attribute) {
        for (const Json* item : found) r.body.push_back(present(kind, *item));
        return r;
    }
    const long long total = static_cast<long long>(found.size());
    const long long pages = (total + perPage - 1) / perPage;
    for (long long i = (page - 1) * perPage; i < total && i < page * perPage; ++i) {
        const Json& item = *found[static_cast<size_t>(i)];
        r.body.push_back(present(item.value("type", "") == "variation" ? Variation : kind, item));
    }
    r.headers.emplace_back("X-WP-Total", std::to_string(total));
    r.headers.emplace_back("X-WP-TotalPages", std::to_string(pages));
    return r;
}

ShopReply WooShop::retrieve(Kind kind, long long parent, long long id) {
    ShopReply parentCheck = checkParent(kind, parent);
    if (parentCheck.status) return parentCheck;
    auto& m = items(kind);
    auto it = m.find(id);
    if (it == m.end() || !belongs(kind, parent, it->second)) return invalidId(kind);
    ShopReply r;
    r.body = present(kind, it->second);
    return r;
}

ShopReply WooShop::create(Kind kind, long long parent, const Json& input) {
    ShopReply parentCheck = checkParent(kind, parent);
    if (parentCheck.status) return parentCheck;
    if (input.contains("id") && idOf(input) != 0)
        return shopError(400, "woocommerce_rest_" + std::string(kind == Customer ? "customer" : "product") + "_exists",
                         "Cannot create existing resource.");
    Json body = input;
    ShopReply v = validate(kind, body, true);
    if (v.status) return v;

    auto& m = items(kind);
    const std::string sku = text(body, "sku");
    if ((kind == Product || kind == Variation) && !sku.empty()) {
        for (const auto* coll : {&products_, &variations_})
            for (const auto& [oid, o] : *coll)
                if (text(o, "sku") == sku)
                    return shopError(400, "product_invalid_sku", "Invalid or duplicated SKU.",
                                     Json{{"resource_id", oid}, {"unique_sku", sku}});
    }
    if (kind == Customer) {
        for (const auto& [oid, o] : m)
            if (lower(text(o, "email")) == lower(text(body, "email")))
                return shopError(400, "registration-error-email-exists",
                                 "An account is already registered with your email address. Please log in.");
    }
    if (isTerm(kind)) {
        for (const auto& [oid, o] : m)
            if (belongs(kind, parent, o) && lower(text(o, "name")) == lower(text(body, "name")) &&
                (kind != Category || o.value("parent", 0LL) == body.value("parent", 0LL)))
                return shopError(400, "term_exists", "A term with the name provided already exists with this parent.",
                                 Json{{"resource_id", oid}});
    }
    if (kind == Attribute) {
        const std::string slug = attributeSlug(body.contains("slug") ? text(body, "slug") : text(body, "name"));
        for (const auto& [oid, o] : m)
            if (text(o, "slug") == slug)
                return shopError(400, "woocommerce_rest_cannot_create",
                                 "Slug \"pa_" + slug + "\" is already in use. Change it, please.");
    }
    if (kind == Review && !products_.count(body["product_id"].get<long long>()))
        return shopError(404, "woocommerce_rest_product_invalid_id", "Invalid product ID.");

    const long long id = nextId(kind);
    Json item = defaults(kind, id, parent);
    apply(kind, item, body);
    if (kind == Attribute) {
        item["slug"] = attributeSlug(body.contains("slug") ? text(body, "slug") : text(body, "name"));
    } else if (kind != Customer && kind != Order && kind != Review && kind != Variation) {
        item["slug"] = uniqueSlug(kind, parent, slugify(text(item, "slug").empty() ? text(item, "name") : text(item, "slug")), id);
    }
    if (kind == AttributeTerm) termAttribute_[id] = parent;
    if (kind == Variation) products_[parent]["variations"].push_back(id);
    m[id] = item;
    ShopReply r;
    r.status = 201;
    r.body = present(kind, item);
    return r;
}

ShopReply WooShop::update(Kind kind, long long parent, long long id, const Json& input) {
    ShopReply parentCheck = checkParent(kind, parent);
    if (parentCheck.status) return parentCheck;
    auto& m = items(kind);
    auto it = m.find(id);
    if (it == m.end() || !belongs(kind, parent, it->second)) return invalidId(kind);
    Json body = input;
    ShopReply v = validate(kind, body, false);
    if (v.status) return v;
    const std::string sku = text(body, "sku");
    if ((kind == Product || kind == Variation) && !sku.empty()) {
        for (const auto* coll : {&products_, &variations_})
            for (const auto& [oid, o] : *coll)
                if (oid != id && text(o, "sku") == sku)
                    return shopError(400, "product_invalid_sku", "Invalid or duplicated SKU.",
                                     Json{{"resource_id", oid}, {"unique_sku", sku}});
    }
    if (kind == Customer && body.contains("email")) {
        for (const auto& [oid, o] : m)
            if (oid != id && lower(text(o, "email")) == lower(text(body, "email")))
                return shopError(400, "registration-error-email-exists",
                                 "An account is already registered with your email address. Please log in.");
    }
    apply(kind, it->second, body);
    if (body.contains("slug") && isTerm(kind))
        it->second["slug"] = uniqueSlug(kind, parent, slugify(text(body, "slug")), id);
    if (body.contains("slug") && kind == Attribute) it->second["slug"] = attributeSlug(text(body, "slug"));
    ShopReply r;
    r.body = present(kind, it->second);
    return r;
}

ShopReply WooShop::remove(Kind kind, long long parent, long long id, bool force) {
    ShopReply parentCheck = checkParent(kind, parent);
    if (parentCheck.status) return parentCheck;
    auto& m = items(kind);
    auto it = m.find(id);
    if (it == m.end() || !belongs(kind, parent, it->second)) return invalidId(kind);
    ShopReply r;
    if (!force) {
        if (!trashable(kind)) {
            return shopError(501, "woocommerce_rest_trash_not_supported",
                             kind == Customer ? "Customers do not support trashing."
                                              : "Resource does not support trashing.");
        }
        if (text(it->second, "status") == "trash") {
            const char* what = kind == Order ? "order" : kind == Review ? "review" : "product";
            return shopError(410, "woocommerce_rest_already_trashed",
                             std::string("The ") + what + " has already been deleted.");
        }
        it->second["status"] = "trash";
        r.body = present(kind, it->second);
        return r;
    }
    r.body = present(kind, it->second);
    if (kind == Variation) {
        Json& list = products_[parent]["variations"];
        Json kept = Json::array();
        for (const auto& v : list)
            if (idOf(v) != id) kept.push_back(v);
        list = kept;
    }
    if (kind == Product) {
        for (auto v = variations_.begin(); v != variations_.end();)
            v = v->second.value("parent_id", 0LL) == id ? variations_.erase(v) : std::next(v);
    }
    if (kind == AttributeTerm) termAttribute_.erase(id);
    if (kind == Attribute) {
        for (auto t = attributeTerms_.begin(); t != attributeTerms_.end();) {
            if (termAttribute_[t->first] == id) {
                termAttribute_.erase(t->first);
                t = attributeTerms_.erase(t);
            } else {
                ++t;
            }
        }
    }
    if (kind == Customer) downloads_.erase(id);
    m.erase(it);
    return r;
}

ShopReply WooShop::batch(Kind kind, long long parent, const Json& body) {
    ShopReply parentCheck = checkParent(kind, parent);
    if (parentCheck.status) return parentCheck;
    size_t total = 0;
    for (const char* op : {"create", "update", "delete"})
        if (body.contains(op) && body[op].is_array()) total += body[op].size();
    if (total > 100)
        return shopError(413, "woocommerce_rest_request_entity_too_large",
                         "Unable to accept more than 100 items for this request.");
    auto itemResult = [](const ShopReply& r, long long id) {
        if (r.status < 300) return r.body;
        return Json{{"id", id},
                    {"error",
                     {{"code", r.body["code"]}, {"message", r.body["message"]}, {"data", r.body["data"]}}}};
    };
    ShopReply r;
    r.body = Json::object();
    if (body.contains("create") && body["create"].is_array()) {
        r.body["create"] = Json::array();
        for (const auto& item : body["create"]) r.body["create"].push_back(itemResult(create(kind, parent, item), 0));
    }
    if (body.contains("update") && body["update"].is_array()) {
        r.body["update"] = Json::array();
        for (const auto& item : body["update"]) {
            const long long id = idOf(item);
            r.body["update"].push_back(itemResult(update(kind, parent, id, item), id));
        }
    }
    if (body.contains("delete") && body["delete"].is_array()) {
        r.body["delete"] = Json::array();
        for (const auto& item : body["delete"]) {
            const long long id = idOf(item);
            r.body["delete"].push_back(itemResult(remove(kind, parent, id, true), id));
        }
    }
    return r;
}

ShopReply WooShop::downloads(long long customerId) {
    if (!customers_.count(customerId)) return invalidId(Customer);
    ShopReply r;
    auto it = downloads_.find(customerId);
    r.body = it == downloads_.end() ? Json::array() : it->second;
    return r;
}

// ---- Routing and authentication ----------------------------------------------------

ShopReply WooShop::authenticate(const ShopRequest& request, const Route& route, bool& ok) const {
    ok = false;
    std::string key, secret;
    bool given = false;
    const std::string& auth = request.authorization;
    if (auth.size() > 6 && lower(auth.substr(0, 6)) == "basic ") {
        bool valid;
        std::string decoded = base64Decode(auth.substr(6), valid);
        size_t colon = decoded.find(':');
        if (valid && colon != std::string::npos) {
            key = decoded.substr(0, colon);
            secret = decoded.substr(colon + 1);
            given = true;
        }
    }
    if (!given) {
        auto k = request.params.find("consumer_key");
        auto s = request.params.find("consumer_secret");
        if (k != request.params.end() && s != request.params.end()) {
            key = k->second;
            secret = s->second;
            given = true;
        }
    }
    auto known = given ? credentials_.find(key) : credentials_.end();
    if (known != credentials_.end()) {
        if (known->second == secret) {
            ok = true;
            return ShopReply{};
        }
        return shopError(401, "woocommerce_rest_authentication_error", "Consumer secret is invalid.");
    }
    // An unknown key leaves the request unauthenticated; the route's own
    // permission check then refuses it.
    switch (route.op) {
        case Op::List: return shopError(401, "woocommerce_rest_cannot_view", "Sorry, you cannot list resources.");
        case Op::Retrieve:
        case Op::Downloads: return shopError(401, "woocommerce_rest_cannot_view", "Sorry, you cannot view this resource.");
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
    return shopError(401, "woocommerce_rest_cannot_view", "Sorry, you cannot view this resource.");
}

ShopReply WooShop::handle(const ShopRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    return dispatch(request);
}

ShopReply WooShop::dispatch(const ShopRequest& request) {
    const ShopReply noRoute =
        shopError(404, "rest_no_route", "No route was found matching the URL and request method.");
    size_t at = request.path.find(kPrefix);
    if (at == std::string::npos) return noRoute;
    std::vector<std::string> seg;
    {
        std::string rest = request.path.substr(at + kPrefix.size());
        size_t start = 0;
        while (start < rest.size()) {
            size_t slash = rest.find('/', start);
            std::string s = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (!s.empty()) seg.push_back(s);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    const std::string& m = request.method;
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
            if (seg.size() == 3 && isNumber(seg[1]) && seg[2] == "downloads") {
                if (read) route.kind = Customer, route.op = Op::Downloads, route.id = std::stoll(seg[1]), matched = true;
            } else {
                tail(Customer, 0, 1);
            }
        } else if (seg[0] == "orders") {
            tail(Order, 0, 1);
        } else if (seg[0] == "products") {
            if (seg.size() >= 2 && sub.count(seg[1])) {
                if (seg[1] == "attributes" && seg.size() >= 4 && isNumber(seg[2]) && seg[3] == "terms")
                    tail(AttributeTerm, std::stoll(seg[2]), 4);
                else
                    tail(sub.at(seg[1]), 0, 2);
            } else if (seg.size() >= 3 && isNumber(seg[1]) && seg[2] == "variations") {
                tail(Variation, std::stoll(seg[1]), 3);
            } else {
                tail(Product, 0, 1);
            }
        }
    }
    if (!matched) return noRoute;

    bool ok;
    ShopReply denied = authenticate(request, route, ok);
    if (!ok) return denied;

    Json body = Json::object();
    if (edit && !request.body.empty()) {
        body = Json::parse(request.body, nullptr, false);
        if (body.is_discarded())
            return shopError(400, "rest_invalid_json", "Invalid JSON body passed.",
                             Json{{"json_error_code", 4}, {"json_error_message", "Syntax error"}});
        if (!body.is_object()) body = Json::object();
    }
    switch (route.op) {
        case Op::List: return list(route.kind, route.parent, request.params);
        case Op::Retrieve: return retrieve(route.kind, route.parent, route.id);
        case Op::Create: return create(route.kind, route.parent, body);
        case Op::Update: return update(route.kind, route.parent, route.id, body);
        case Op::Delete: {
            auto f = request.params.find("force");
            const bool force = f != request.params.end() && (f->second == "true" || f->second == "1");
            return remove(route.kind, route.parent, route.id, force);
        }
        case Op::Batch: return batch(route.kind, route.parent, body);
        case Op::Downloads: return downloads(route.id);
    }
    return noRoute;
}

}  // namespace woosim
