// The simulated shop's data and its operations on it.
#include "WooShop.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>

#include "WooShopDetail.h"
#include "WooShopText.h"

namespace woosim {

using namespace detail;

// Builds an error reply whose body holds code, message and a data object. That object starts as
// {"status": status}, and each member of data is then copied over it, so a "status" member in data
// replaces the HTTP status shown in the body. Headers stay empty.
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

// Takes the lock, then stores the credential under its key. A second call with the same key
// replaces the earlier secret and permissions. The third member starts empty.
void WooShop::addCredential(const std::string& key, const std::string& secret, const std::string& permissions) {
    std::lock_guard<std::mutex> lock(mutex_);
    credentials_[key] = Credential{secret, permissions, {}};
}

// Reuses the const overload's switch, so the Kind-to-map table exists in one place only. The
// const_cast only strips the const that the call itself added.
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
    // Reached only for a value outside the listed kinds; such a value falls back to the product
    // map.
    return products_;
}

// Products, variations and orders are WordPress posts and share one id
// sequence, as do the terms of every taxonomy.
long long WooShop::nextId(Kind kind) {
    // Each counter is post-incremented: the current value is the new id and the counter moves one
    // past it. Category, Tag, ShippingClass and AttributeTerm all take the default branch and
    // share the term counter.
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
    // Built once, on first use. An unknown name returns false and leaves kind as it was, so
    // callers must not read kind after a false result.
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
    // Returns 0 for an unknown collection or a non-object; loadSeed treats 0 as failure. The lock
    // is held for the whole insertion, including the id counters and the link maps.
    if (!kindOf(collection, kind) || !object.is_object()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    long long parent = 0;
    if (kind == Variation) parent = object.value("parent_id", 0LL);
    // A term's attribute arrives as "attribute_id". It is removed from the stored JSON and kept
    // only in termAttribute_ (see below), which is where belongs() looks for it.
    if (kind == AttributeTerm) {
        parent = object.value("attribute_id", 0LL);
        object.erase("attribute_id");
    }
    Json downloads;
    // Customer downloads are not part of the customer object. They are kept in downloads_ and
    // answered only by downloads().
    if (kind == Customer && object.contains("downloads")) {
        downloads = object["downloads"];
        object.erase("downloads");
    }
    // A positive id in the seed is kept as given; a missing, zero or negative id takes the next id
    // of the kind's sequence.
    long long id = idOf(object);
    if (id <= 0) id = nextId(kind);
    // Picks the same counter nextId uses for this kind, and the two groupings must stay in step.
    // Raising the counter to id+1 keeps later generated ids clear of seeded ones: with nextPost_
    // at 10, a seeded product with id 50 moves it to 51. For an id just produced by nextId the max
    // changes nothing.
    long long& counter = (kind == Product || kind == Variation || kind == Order) ? nextPost_
                         : kind == Customer                                     ? nextUser_
                         : kind == Attribute                                    ? nextAttribute_
                         : kind == Review                                       ? nextComment_
                                                                                : nextTerm_;
    counter = std::max(counter, id + 1);
    // The seed members are laid over the full default object, so any member the seed omits still
    // has its default. "id" is then forced to the chosen id.
    Json item = defaults(kind, id, parent);
    for (auto it = object.begin(); it != object.end(); ++it) item[it.key()] = it.value();
    item["id"] = id;
    // A term without a slug gets one from its name, made unique among the terms of the same
    // parent. An empty name makes uniqueSlug fall back to the id.
    if (isTerm(kind) && text(item, "slug").empty()) item["slug"] = uniqueSlug(kind, parent, slugify(text(item, "name")), id);
    // Attributes always get their slug through attributeSlug, from the given slug or else the
    // name. Unlike create(), no uniqueness check runs here.
    if (kind == Attribute) item["slug"] = attributeSlug(text(item, "slug").empty() ? text(item, "name") : text(item, "slug"));
    // Seeded products look as if the shop had saved them.
    if (kind == Product && item["attributes"].is_array()) item["attributes"] = productAttributes(item["attributes"]);
    if (kind == Variation && item["attributes"].is_array())
        item["attributes"] = variationAttributes(parent, item["attributes"]);
    // Runs for every kind here, whereas apply() calls derive only for products and variations.
    derive(kind, item);
    if (kind == AttributeTerm) termAttribute_[id] = parent;
    // The variation is listed in its product's "variations" only when that product is already
    // stored. A variation whose parent is missing is still stored, but no product lists it.
    if (kind == Variation && products_.count(parent)) products_[parent]["variations"].push_back(id);
    if (kind == Customer && !downloads.is_null()) downloads_[id] = downloads;
    // Stores the item under its id, replacing any earlier item with the same id.
    items(kind)[id] = item;
    return id;
}

Json WooShop::object(const std::string& collection, long long id) const {
    Kind kind;
    // Null for an unknown collection or id. A found item passes through present(), so category and
    // tag counts and the "pa_" attribute prefix appear as they do in replies.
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
    // Objects come out in ascending id order, because the kind's map is a std::map keyed by id.
    for (const auto& [id, item] : items(kind)) out.push_back(present(kind, item));
    return out;
}

// Checks every top-level key before anything is added. Credentials are then added, followed by the
// collections in a fixed order. A failure after that point leaves the credentials and objects
// already added in the shop.
bool WooShop::loadSeed(const Json& seed, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    if (!seed.is_object()) return fail("the seed is not a JSON object");
    // Parents before children: products before variations, attributes before terms.
    static const char* order[] = {"attributes", "attribute_terms", "categories", "tags", "shipping_classes",
                                  "products", "variations", "reviews", "customers", "orders"};
    // Every key must be "credentials" or a collection name, and every value, credentials included,
    // must be an array.
    for (auto it = seed.begin(); it != seed.end(); ++it) {
        Kind k;
        if (it.key() != "credentials" && !kindOf(it.key(), k)) return fail("unknown collection \"" + it.key() + "\"");
        if (!it.value().is_array()) return fail("\"" + it.key() + "\" is not an array");
    }
    if (seed.contains("credentials")) {
        for (const auto& c : seed["credentials"]) {
            // Each credential needs a key and a secret; permissions default to "read_write".
            if (!c.is_object() || !c.contains("key") || !c.contains("secret")) return fail("a credential lacks key or secret");
            addCredential(c["key"].get<std::string>(), c["secret"].get<std::string>(),
                          c.value("permissions", std::string("read_write")));
        }
    }
    // Working in the order list means a variation finds its product and gets listed in it.
    // Collections in the seed are therefore not added in the order they appear in the JSON.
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
    // One timestamp serves every date member, so a new object's creation and modification dates
    // are equal.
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
            // The customer's billing address is the plain address plus email and phone. The
            // shipping address has neither.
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
    // Reached only for a kind the switch does not list.
    return Json::object();
}

std::string WooShop::uniqueSlug(Kind kind, long long parent, const std::string& wanted, long long self) const {
    // Tries the base slug, then base-2, base-3 and so on, until no other item in the same scope
    // holds it. With "shirt" and "shirt-2" taken, the result is "shirt-3". An empty wanted slug
    // uses the item's own id as the base. The item's own entry (self) is skipped, so an item keeps
    // its current slug.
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
    // Variations belong to the product named by their parent_id. Terms belong to the attribute
    // recorded for them in termAttribute_, so a term without an entry there belongs to no
    // attribute. Every other kind belongs to any parent, so parent is ignored for them.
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
void WooShop::apply(Kind kind, Json& target, const Json& body, bool creating) {
    for (auto it = body.begin(); it != body.end(); ++it) {
        const std::string& key = it.key();
        // The id is never overwritten from a body. set_paid is not stored; it is read again below
        // for orders.
        if (key == "id" || key == "set_paid") continue;
        // Meta entries are merged one by one. An entry with an id updates the stored entry with
        // that id. One without an id but with a key updates the first stored entry with that key.
        // When nothing matches, only an entry with a key is appended, under a fresh id from
        // nextMeta_. This covers an entry whose id is unknown: it gets a new id, and without a key
        // it is dropped.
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
        // Product category and tag links are rebuilt from their ids. When the id names a stored
        // term, the name and slug come from that term; otherwise the name and slug given in the
        // link are kept. The list replaces the old one as a whole.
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
        // Text members are cleaned according to the kind and member. A non-string value for any of
        // these members skips the cleaning and is copied as it is at the end.
        const bool isText = it.value().is_string();
        const bool post = kind == Product || kind == Variation;
        if (isText && post && (key == "name" || key == "description" || key == "short_description")) {
            target[key] = ksesPost(it.value().get<std::string>());
            continue;
        }
        if (isText && isTerm(kind) && (key == "name" || key == "description")) {
            target[key] = key == "name" ? ksesNoTags(it.value().get<std::string>()) : ksesPost(it.value().get<std::string>());
            continue;
        }
        if (isText && post && key == "sku") {
            target[key] = sanitizeText(it.value().get<std::string>());
            continue;
        }
        // Product attributes are normalised on their own. Variation attributes are resolved
        // against the parent product named by the target's parent_id.
        if (key == "attributes" && it.value().is_array() && post) {
            target[key] = kind == Product ? productAttributes(it.value())
                                          : variationAttributes(target.value("parent_id", 0LL), it.value());
            continue;
        }
        // Every other member, including unknown ones, is copied unchanged.
        target[key] = it.value();
    }
    // Posts get their derived members recomputed after all members are applied, so a price or
    // stock change in the same body is taken into account.
    if (kind == Product || kind == Variation) {
        derive(kind, target);
        target["date_modified"] = target["date_modified_gmt"] = now();
    }
    if (kind == Order) {
        // set_paid completes the payment of an order made paid, or of one
        // that still needs payment (pending or failed, with a total above 0).
        const std::string status = text(target, "status");
        // The status is read after the body has been applied, so a status sent in the same body
        // counts. The total is parsed with atof, so an empty or non-numeric total counts as 0 and
        // needs no payment. Example: updating an "on-hold" order with set_paid true changes
        // nothing, while creating one moves it to "processing".
        const bool needsPayment = (status == "pending" || status == "failed") && std::atof(text(target, "total").c_str()) > 0;
        if (body.value("set_paid", false) == true && (creating || needsPayment) &&
            (status == "pending" || status == "on-hold" || status == "failed" || status == "cancelled")) {
            target["status"] = "processing";
            target["date_paid"] = target["date_paid_gmt"] = now();
        }
        target["date_modified"] = target["date_modified_gmt"] = now();
    }
    if (kind == Customer) {
        // A customer without a username gets the part of the email before the first '@'. An email
        // without '@' is used whole, because find returns npos and substr then takes everything.
        if (text(target, "username").empty()) {
            std::string email = text(target, "email");
            target["username"] = email.substr(0, email.find('@'));
        }
        target["date_modified"] = target["date_modified_gmt"] = now();
    }
}

// The members WooCommerce computes from others when it saves a product.
Json WooShop::present(Kind kind, const Json& item) const {
    // Works on a copy; the stored item is unchanged. Category and tag counts are computed on every
    // call from the links of products that are not in the trash. Other kinds keep their stored
    // count. Attribute slugs are stored without the "pa_" prefix and get it only here.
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

ShopReply WooShop::checkParent(Kind kind, long long parent) const {
    // WooCommerce 9.9 dies on a variation made for a product that does not exist.
    if (kind == Variation && !products_.count(parent))
        return shopError(500, "internal_server_error",
                         "<p>There has been a critical error on this website.</p><p><a "
                         "href=\"https://wordpress.org/documentation/article/faq-troubleshooting/\">Learn more about "
                         "troubleshooting WordPress.</a></p>");
    // An attribute term needs its attribute to exist. Every other kind, and every parent value for
    // it, passes.
    if (kind == AttributeTerm && !attributes_.count(parent))
        return shopError(404, "woocommerce_rest_taxonomy_invalid", "Taxonomy does not exist.");
    // A status of 0 means the parent is acceptable; every caller tests .status before going on.
    return ShopReply{0, nullptr, {}};
}

// ---- Operations ---------------------------------------------------------------------

ShopReply WooShop::list(Kind kind, long long parent, const Params& params) {
    // Gives a pointer to the query value, or null when the parameter is absent, so an empty value
    // and a missing one can be told apart.
    auto param = [&](const std::string& n) -> const std::string* {
        auto it = params.find(n);
        return it == params.end() ? nullptr : &it->second;
    };
    // The variations of a product that does not exist are an empty list.
    if (kind != Variation) {
        ShopReply parentCheck = checkParent(kind, parent);
        if (parentCheck.status) return parentCheck;
    }

    // Every invalid parameter is collected into bad and details, and a single invalidParams reply
    // reports them all together.
    Json bad = Json::object(), details = Json::object();
    long long page = 1, perPage = 10;
    if (const std::string* p = param("page")) {
        if (!parseInteger(*p, page)) badParam(bad, details, "page", "page is not of type integer.", false);
        else if (page < 1) outOfBounds(bad, details, "page", "page must be greater than or equal to 1");
    }
    if (const std::string* p = param("per_page")) {
        if (!parseInteger(*p, perPage)) badParam(bad, details, "per_page", "per_page is not of type integer.", false);
        else if (perPage < 1 || perPage > 100)
            outOfBounds(bad, details, "per_page", "per_page must be between 1 (inclusive) and 100 (inclusive)");
    }
    // The defaults differ by kind. Customers and terms default to ascending by name, attributes to
    // ascending by id, and everything else to descending by date.
    std::string order = kind == Customer || isTerm(kind) || kind == Attribute ? "asc" : "desc";
    if (const std::string* p = param("order")) {
        if (*p != "asc" && *p != "desc") badParam(bad, details, "order", "order is not one of asc, and desc.", true);
        else order = *p;
    }
    std::string orderby = kind == Customer || isTerm(kind) ? "name" : kind == Attribute ? "id" : "date";
    if (const std::string* p = param("orderby")) {
        static const std::vector<std::string> allowed{"id", "date", "name", "title", "slug", "menu_order", "include"};
        if (std::find(allowed.begin(), allowed.end(), *p) == allowed.end())
            badParam(bad, details, "orderby", "orderby is not one of " + joinOneOf(allowed) + ".", true);
        else orderby = *p;
    }
    // The product status is only validated here; the filtering itself happens in statusFilter
    // below.
    if (const std::string* p = param("status"); p && (kind == Product || kind == Variation)) {
        static const std::vector<std::string> allowed{"any", "future", "trash", "draft", "pending", "private", "publish"};
        if (std::find(allowed.begin(), allowed.end(), *p) == allowed.end())
            badParam(bad, details, "status", "status is not one of " + joinOneOf(allowed) + ".", true);
    }
    // An order status list: every element must be a status the shop knows.
    if (const std::string* p = param("status"); p && kind == Order) {
        // The first unknown element is reported with its position, and the scan then stops:
        // "pending,bogus" reports status[1].
        std::vector<std::string> allowed{"any", "trash"};
        allowed.insert(allowed.end(), kOrderStatuses.begin(), kOrderStatuses.end());
        const std::vector<std::string> wanted = parseList(*p);
        for (size_t i = 0; i < wanted.size(); ++i)
            if (std::find(allowed.begin(), allowed.end(), wanted[i]) == allowed.end()) {
                badParam(bad, details, "status",
                         "status[" + std::to_string(i) + "] is not one of " + joinOneOf(allowed) + ".", true);
                break;
            }
    }
    // A date limit of products and orders: rest_parse_date's form, compared
    // with the creation date (its GMT form with dates_are_gmt), exclusive.
    std::string after, before;
    // Only "true" and "1" turn on GMT comparison.
    const bool gmtDates = param("dates_are_gmt") && (*param("dates_are_gmt") == "true" || *param("dates_are_gmt") == "1");
    for (const char* name : {"after", "before"}) {
        const std::string* p = param(name);
        // Date limits apply only to products and orders. For other kinds even a malformed value is
        // ignored.
        if (!p || (kind != Product && kind != Order)) continue;
        std::string at;
        if (!parseRestDate(*p, at)) {
            bad[name] = "Invalid date.";
            details[name] = Json{{"code", "rest_invalid_date"}, {"message", "Invalid date."}, {"data", nullptr}};
            continue;
        }
        (std::string(name) == "after" ? after : before) = at;
    }
    if (!bad.empty()) return invalidParams(bad, details);
    // The creation date is cut to its first 19 characters, and its 11th character becomes 'T', so
    // "YYYY-MM-DD HH:MM:SS" turns into the same form as the parsed limit. The two are then
    // compared as strings. Both limits are exclusive.
    auto inDateRange = [&](const Json& item) {
        if (after.empty() && before.empty()) return true;
        std::string created = text(item, gmtDates ? "date_created_gmt" : "date_created").substr(0, 19);
        if (created.size() > 10) created[10] = 'T';
        return (after.empty() || created > after) && (before.empty() || created < before);
    };

    // Filter.
    std::vector<const Json*> found;
    // With no status, an empty one or "any", everything except defaultExcluded passes. Otherwise
    // each listed status must match exactly, and "any" inside a list matches everything but the
    // trash: "draft,any" keeps all but trashed items.
    auto statusFilter = [&](const Json& item, const std::string& defaultExcluded) {
        const std::string* s = param("status");
        const std::string st = text(item, "status");
        if (!s || s->empty() || *s == "any") return st != defaultExcluded;
        for (const auto& want : parseList(*s))
            if (want == st || (want == "any" && st != "trash")) return true;
        return false;
    };
    // The SKU filter: the value cleaned as any text field, then split at
    // commas without trimming (the whole value counts as well). A value that
    // is "empty" to PHP ("" or "0") filters nothing.
    std::vector<std::string> skus;
    const std::string skuParam = param("sku") ? sanitizeText(*param("sku")) : "";
    const bool skuFilter = !skuParam.empty() && skuParam != "0";
    if (skuFilter) {
        // Splitting "A,B" gives "A" and "B", and the whole "A,B" is added as well. A single part
        // adds nothing extra.
        skus = explode(skuParam);
        if (skus.size() > 1) skus.push_back(skuParam);
    }
    // "include": only these ids (wp_parse_id_list: a part that is no number
    // counts as 0, which no object has); an empty value filters nothing.
    std::vector<long long> include;
    const bool includeFilter = param("include") && !parseList(*param("include")).empty();
    // Negative ids count as positive. A part that is not an integer goes through atoll, so "12abc"
    // counts as 12 and "abc" as 0.
    if (includeFilter)
        for (const std::string& part : parseList(*param("include"))) {
            long long v = 0;
            include.push_back(parseInteger(part, v) ? (v < 0 ? -v : v) : std::atoll(part.c_str()));
        }
    // Gives an item's position in the include list, or -1 when it is not there. This rank also
    // drives orderby=include.
    auto includeRank = [&](const Json& item) -> long long {
        const auto it = std::find(include.begin(), include.end(), idOf(item));
        return it == include.end() ? -1 : static_cast<long long>(it - include.begin());
    };
    // While a SKU filter is active, an item with an empty SKU never matches.
    auto skuMatch = [&](const Json& item) {
        if (!skuFilter) return true;
        const std::string sku = text(item, "sku");
        return !sku.empty() && std::any_of(skus.begin(), skus.end(), [&](const std::string& w) { return sameSku(sku, w); });
    };
    // Applies the filters of kind k to one item and keeps a pointer to it if every filter passes.
    // k differs from kind only for variations joined to a product SKU search.
    auto consider = [&](Kind k, const Json& item) {
        switch (k) {
            case Product:
            case Variation:
                if (!statusFilter(item, "trash") || !skuMatch(item)) return;
                // Date limits are checked only for products, so variations pulled in by a SKU
                // search are never date-limited.
                if (k == Product && !inDateRange(item)) return;
                if (const std::string* t = param("type"); t && text(item, "type") != *t) return;
                break;
            case Order:
                if (!statusFilter(item, "trash") || !inDateRange(item)) return;
                // The customer is compared as a decimal string, so "07" does not match customer 7.
                if (const std::string* c = param("customer"); c && std::to_string(item.value("customer_id", 0LL)) != *c)
                    return;
                break;
            case Review: {
                const std::string* s = param("status");
                const std::string st = text(item, "status");
                // Reviews default to "approved" only. "all" lets every status through.
                if (!(s ? (*s == "all" || *s == st) : st == "approved")) return;
                if (const std::string* p = param("product")) {
                    bool any = false;
                    for (const auto& want : parseList(*p))
                        if (want == std::to_string(item.value("product_id", 0LL))) any = true;
                    if (!any) return;
                }
                break;
            }
            case Customer: {
                const std::string* r = param("role");
                // Customers default to the "customer" role. The email is compared without regard
                // to case.
                if (!(r ? (*r == "all" || *r == text(item, "role")) : text(item, "role") == "customer")) return;
                if (const std::string* e = param("email"); e && lower(*e) != lower(text(item, "email"))) return;
                break;
            }
            case Category:
                if (const std::string* p = param("parent"); p && std::to_string(item.value("parent", 0LL)) != *p)
                    return;
                // Categories filter by parent first and then share the slug and search filters of
                // every other kind. The search is a case-insensitive substring match on the name.
                [[fallthrough]];
            default:
                if (const std::string* s = param("slug"); s && *s != text(item, "slug")) return;
                if (const std::string* s = param("search");
                    s && lower(text(item, "name")).find(lower(*s)) == std::string::npos)
                    return;
                break;
        }
        // The parent is checked only for items of the listed kind, so variations joined to a
        // product search may belong to any product. The include filter applies to every item.
        if (k == kind && !belongs(k, parent, item)) return;
        if (includeFilter && includeRank(item) < 0) return;
        found.push_back(&item);
    };
    for (const auto& [id, item] : items(kind)) consider(kind, item);
    // WooCommerce widens a SKU look-up on products to variations.
    if (kind == Product && skuFilter)
        for (const auto& [id, item] : variations_) consider(Variation, item);

    // Order.
    auto key = [&](const Json& item) -> std::string {
        // Customers sort by "first last", lowercased. When both names are empty the pair is " ",
        // and the username is used instead.
        if (orderby == "name" || orderby == "title") {
            if (kind == Customer) {
                std::string n = text(item, "first_name") + " " + text(item, "last_name");
                return lower(n == " " ? text(item, "username") : n);
            }
            return lower(text(item, "name"));
        }
        if (orderby == "slug") return text(item, "slug");
        // The key is empty for date, id, menu_order and include, so those orders rest on the rank
        // and then the id. In particular, "date" order is id order.
        return "";
    };
    std::stable_sort(found.begin(), found.end(), [&](const Json* a, const Json* b) {
        std::string ka = key(*a), kb = key(*b);
        auto rank = [&](const Json& j) -> long long {
            if (orderby == "menu_order") return j.value("menu_order", 0LL);
            return orderby == "include" ? includeRank(j) : 0;
        };
        long long ma = rank(*a), mb = rank(*b);
        // The comparison runs on key, then rank (menu order or include position), then id, and
        // "desc" reverses all three. With include=5,3 and orderby=include, ascending order gives 5
        // before 3. Without an include list every rank is -1, so the id decides.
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
    // The page count is rounded up: 25 items at 10 per page make 3 pages, and page 3 holds indices
    // 20 to 24. A page past the end gives an empty body, but the headers still report the totals.
    // Zero items give 0 pages.
    const long long pages = (total + perPage - 1) / perPage;
    for (long long i = (page - 1) * perPage; i < total && i < page * perPage; ++i) {
        const Json& item = *found[static_cast<size_t>(i)];
        // Items typed "variation", which are those joined by a SKU search, are presented as
        // variations.
        r.body.push_back(present(item.value("type", "") == "variation" ? Variation : kind, item));
    }
    r.headers.emplace_back("X-WP-Total", std::to_string(total));
    r.headers.emplace_back("X-WP-TotalPages", std::to_string(pages));
    return r;
}

ShopReply WooShop::retrieve(Kind kind, long long parent, long long id) {
    // A variation is looked up by its own id and then checked against the product.
    if (kind != Variation) {
        ShopReply parentCheck = checkParent(kind, parent);
        if (parentCheck.status) return parentCheck;
    }
    auto& m = items(kind);
    auto it = m.find(id);
    if (it == m.end() || !belongs(kind, parent, it->second)) return invalidId(kind);
    ShopReply r;
    r.body = present(kind, it->second);
    return r;
}

// An external product cannot have its stock managed: WooCommerce refuses
// "manage_stock": true for one (and saves nothing of the request).
bool WooShop::externalManaged(const std::string& type, const Json& body) {
    // Only a JSON boolean true counts; a string "true" does not trigger the refusal.
    return type == "external" && body.contains("manage_stock") && body["manage_stock"].is_boolean() &&
           body["manage_stock"].get<bool>();
}

// SKUs are unique among the products and variations that are not in the
// trash, compared as the shop's database compares them. A product made with
// the SKU of a trashed one fails later, when WooCommerce reserves the SKU.
ShopReply WooShop::create(Kind kind, long long parent, const Json& input, bool lenient) {
    // The checks run in a fixed order: parent, id in the body, validation, SKU, external stock,
    // and then the per-kind uniqueness checks. The id is taken only after every check has passed.
    ShopReply parentCheck = checkParent(kind, parent);
    if (parentCheck.status) return parentCheck;
    // Any nonzero id in the body is refused. The code and message are built from postType(kind),
    // except for customers.
    if (input.contains("id") && idOf(input) != 0) {
        if (kind == Customer)
            return shopError(400, "woocommerce_rest_customer_exists", "Cannot create existing resource.");
        return shopError(400, "woocommerce_rest_" + postType(kind) + "_exists",
                         "Cannot create existing " + postType(kind) + ".");
    }
    Json body = input;
    // Lenient mode, used by batch(), converts the body where it can instead of rejecting it.
    if (lenient) {
        coerce(kind, body);
    } else {
        ShopReply v = validate(kind, body, true);
        if (v.status) return v;
    }

    auto& m = items(kind);
    // The SKU is cleaned the same way apply() cleans it, so the check sees the value that will be
    // stored.
    const std::string sku = sanitizeText(text(body, "sku"));
    ShopReply skuCheck = checkSku(kind, 0, sku, true);
    if (skuCheck.status) {
        if (skuCheck.body["code"] == "woocommerce_rest_product_not_created") nextId(kind);  // the post was made and removed
        return skuCheck;
    }
    if (kind == Product && externalManaged(text(body, "type"), body))
        return shopError(400, "product_external_invalid_manage_stock", "External products cannot be stock managed.");
    if (kind == Customer) {
        // Email uniqueness ignores case and is checked against every stored customer.
        for (const auto& [oid, o] : m)
            if (lower(text(o, "email")) == lower(text(body, "email")))
                return shopError(400, "registration-error-email-exists",
                                 "An account is already registered with " + text(body, "email") +
                                     ". Please log in or use a different email address.");
    }
    if (isTerm(kind)) {
        // Term names clash within the same parent scope. The name is compared lowercased after the
        // same tag stripping apply() uses. Categories must also share the same "parent" member to
        // clash. The error carries the existing term's id as resource_id.
        for (const auto& [oid, o] : m)
            if (belongs(kind, parent, o) && lower(text(o, "name")) == lower(ksesNoTags(text(body, "name"))) &&
                (kind != Category || o.value("parent", 0LL) == body.value("parent", 0LL)))
                return shopError(400, "term_exists", "A term with the name provided already exists with this parent.",
                                 Json{{"resource_id", oid}});
    }
    if (kind == Attribute) {
        // The candidate slug is compared with the stored slugs, which have no "pa_" prefix; the
        // message adds the prefix the way present() shows it.
        const std::string slug = attributeSlug(body.contains("slug") ? text(body, "slug") : text(body, "name"));
        for (const auto& [oid, o] : m)
            if (text(o, "slug") == slug)
                return shopError(400, "woocommerce_rest_cannot_create",
                                 "Slug \"pa_" + slug + "\" is already in use. Change it, please.");
    }
    if (kind == Review && !products_.count(body["product_id"].get<long long>()))
        return shopError(404, "woocommerce_rest_product_invalid_id", "Invalid product ID.");

    // Because the id is allocated only here, a failed create consumes no id, except in the SKU
    // case above.
    const long long id = nextId(kind);
    Json item = defaults(kind, id, parent);
    apply(kind, item, body, true);
    // Attributes take their slug from attributeSlug; its uniqueness was checked above. Products
    // and terms get a unique slug from the slug or the name. Customers, orders, reviews and
    // variations keep whatever apply() left.
    if (kind == Attribute) {
        item["slug"] = attributeSlug(body.contains("slug") ? text(body, "slug") : text(body, "name"));
    } else if (kind != Customer && kind != Order && kind != Review && kind != Variation) {
        item["slug"] = uniqueSlug(kind, parent, slugify(text(item, "slug").empty() ? text(item, "name") : text(item, "slug")), id);
    }
    if (kind == AttributeTerm) termAttribute_[id] = parent;
    // The product exists at this point, because checkParent returned early for variations of a
    // missing product.
    if (kind == Variation) products_[parent]["variations"].push_back(id);
    m[id] = item;
    ShopReply r;
    r.status = 201;
    r.body = present(kind, item);
    // A successful create answers 201 with a Location header for the new object.
    r.headers.emplace_back("Location", location(kind, parent, id));
    return r;
}

ShopReply WooShop::update(Kind kind, long long parent, long long id, const Json& input, bool lenient) {
    // WordPress checks the parameters against the schema before the route's code runs.
    Json body = input;
    if (lenient) {
        coerce(kind, body);
    } else {
        ShopReply v = validate(kind, body, false);
        if (v.status) return v;
    }
    // The body has already been checked or converted by this point, so an invalid body is reported
    // before an unknown id.
    auto& m = items(kind);
    auto it = m.find(id);
    // Products, orders and customers report an unknown id as 400 before any parent check. The
    // other kinds check the parent first and then answer invalidId. Variations skip the parent
    // check.
    if (it == m.end() || !belongs(kind, parent, it->second)) {
        // Posts and users are looked up before anything else and answer 400.
        if (kind == Product) return shopError(400, "woocommerce_rest_product_invalid_id", "Invalid ID.");
        if (kind == Order) return shopError(400, "woocommerce_rest_shop_order_invalid_id", "Invalid ID.");
        if (kind == Customer) return shopError(400, "woocommerce_rest_invalid_id", "Invalid resource ID.");
        if (kind != Variation) {
            ShopReply parentCheck = checkParent(kind, parent);
            if (parentCheck.status) return parentCheck;
        }
        return invalidId(kind);
    }
    // The object's own id is passed so that its own SKU does not count against it.
    ShopReply skuCheck = checkSku(kind, id, sanitizeText(text(body, "sku")), false);
    if (skuCheck.status) return skuCheck;
    // The type sent in the body takes precedence over the stored type, so changing an external
    // product's type and enabling stock in one body is judged by the new type.
    if (kind == Product && externalManaged(body.contains("type") ? text(body, "type") : text(it->second, "type"), body))
        return shopError(400, "product_external_invalid_manage_stock", "External products cannot be stock managed.");
    if (kind == Customer && body.contains("email")) {
        for (const auto& [oid, o] : m)
            if (oid != id && lower(text(o, "email")) == lower(text(body, "email")))
                return shopError(400, "registration-error-email-exists",
                                 "An account is already registered with " + text(body, "email") +
                                     ". Please log in or use a different email address.");
    }
    // The creating flag is not passed here, so set_paid has an effect only on an order that needs
    // payment.
    apply(kind, it->second, body);
    // A slug is rebuilt only when the body sends one; renaming a term leaves its slug unchanged.
    if (body.contains("slug") && isTerm(kind))
        it->second["slug"] = uniqueSlug(kind, parent, slugify(text(body, "slug")), id);
    if (body.contains("slug") && kind == Attribute) it->second["slug"] = attributeSlug(text(body, "slug"));
    ShopReply r;
    r.body = present(kind, it->second);
    return r;
}

ShopReply WooShop::remove(Kind kind, long long parent, long long id, bool force) {
    // Customers refuse the trash before they look for the customer.
    if (kind == Customer && !force)
        return shopError(501, "woocommerce_rest_trash_not_supported", "Customers do not support trashing.");
    auto& m = items(kind);
    auto it = m.find(id);
    // Customers report an unknown id as 400. Other kinds check the parent first, except
    // variations, which go straight to invalidId.
    if (it == m.end() || !belongs(kind, parent, it->second)) {
        if (kind == Customer) return shopError(400, "woocommerce_rest_invalid_id", "Invalid resource id.");
        if (kind != Variation) {
            ShopReply parentCheck = checkParent(kind, parent);
            if (parentCheck.status) return parentCheck;
        }
        return invalidId(kind);
    }
    ShopReply r;
    if (!force) {
        if (!trashable(kind)) {
            return shopError(501, "woocommerce_rest_trash_not_supported",
                             kind == Customer ? "Customers do not support trashing."
                                              : "Resource does not support trashing.");
        }
        // A second trash request answers 410 and leaves the object as it is.
        if (text(it->second, "status") == "trash")
            return shopError(410, "woocommerce_rest_already_trashed",
                             "The " + postType(kind) + " has already been deleted.");
        // The answer shows the object as it was before it went to the trash.
        r.body = present(kind, it->second);
        it->second["status"] = "trash";
        return r;
    }
    // The reply is built before anything is erased, so it shows the deleted object.
    r.body = present(kind, it->second);
    // The variation's id is removed from its product's list, and the remaining ids keep their
    // order.
    if (kind == Variation) {
        Json& list = products_[parent]["variations"];
        Json kept = Json::array();
        for (const auto& v : list)
            if (idOf(v) != id) kept.push_back(v);
        list = kept;
    }
    // Deleting a product for good also deletes all its variations, whereas trashing it leaves them
    // stored.
    if (kind == Product) {
        for (auto v = variations_.begin(); v != variations_.end();)
            v = v->second.value("parent_id", 0LL) == id ? variations_.erase(v) : std::next(v);
    }
    if (kind == AttributeTerm) termAttribute_.erase(id);
    // Deleting an attribute also deletes its terms and their entries in termAttribute_.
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
    // The object is erased last, after the related data has been cleaned up.
    m.erase(it);
    return r;
}

ShopReply WooShop::batch(Kind kind, long long parent, const Json& body) {
    // The parent is checked once for the whole batch.
    ShopReply parentCheck = checkParent(kind, parent);
    if (parentCheck.status) return parentCheck;
    size_t total = 0;
    for (const char* op : {"create", "update", "delete"})
        if (body.contains(op) && body[op].is_array()) total += body[op].size();
    // The limit counts create, update and delete together, and it is checked before any operation
    // runs: 60 creates and 41 deletes are refused as a whole.
    if (total > 100)
        return shopError(413, "woocommerce_rest_request_entity_too_large",
                         "Unable to accept more than 100 items for this request.");
    // A successful result (status below 300) is the object itself. A failure becomes the given id
    // plus the error's code, message and data.
    auto itemResult = [](const ShopReply& r, const Json& id) {
        if (r.status < 300) return r.body;
        return Json{{"id", id},
                    {"error",
                     {{"code", r.body["code"]}, {"message", r.body["message"]}, {"data", r.body["data"]}}}};
    };
    // Items are converted, not validated, one by one; an empty list is left
    // out of the answer, and an answer with nothing in it is an empty array.
    auto listOf = [&](const char* op) -> const Json* {
        return body.contains(op) && body[op].is_array() && !body[op].empty() ? &body[op] : nullptr;
    };
    ShopReply r;
    r.body = Json::object();
    // The lists run in order (create, then update, then delete), and each operation sees the
    // results of the ones before it. A create item that is not an object is still attempted with
    // an empty body, so its error takes its place in the answer.
    if (const Json* list = listOf("create"))
        for (const auto& item : *list)
            r.body["create"].push_back(itemResult(item.is_object() ? create(kind, parent, item, true)
                                                                   : create(kind, parent, Json::object(), true),
                                                  0));
    if (const Json* list = listOf("update"))
        for (const auto& item : *list) {
            // The answer repeats the item's raw id member (null when it is missing), while the
            // lookup uses idOf(item).
            const Json id = item.is_object() && item.contains("id") ? item["id"] : Json(nullptr);
            r.body["update"].push_back(itemResult(update(kind, parent, idOf(item), item.is_object() ? item : Json::object(), true), id));
        }
    if (const Json* list = listOf("delete"))
        for (const auto& item : *list) {
            // A delete item may be an object, a numeric string or a bare id. An id of 0 is skipped
            // without any entry in the answer, and every delete in a batch is forced.
            const long long id = item.is_object() ? idOf(item) : item.is_string() ? std::atoll(item.get<std::string>().c_str()) : idOf(item);
            if (id == 0) continue;
            r.body["delete"].push_back(itemResult(remove(kind, parent, id, true), id));
        }
    // A batch whose lists were all absent or empty answers [] instead of {}.
    if (r.body.empty()) r.body = Json::array();
    return r;
}

ShopReply WooShop::downloads(long long customerId) {
    // An unknown customer answers 404. A known customer without seeded downloads gets an empty
    // array.
    if (!customers_.count(customerId))
        return shopError(404, "woocommerce_rest_customer_invalid", "Resource does not exist.");
    ShopReply r;
    auto it = downloads_.find(customerId);
    r.body = it == downloads_.end() ? Json::array() : it->second;
    return r;
}

}  // namespace woosim
