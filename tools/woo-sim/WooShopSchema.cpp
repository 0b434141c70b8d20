// The bodies the simulated shop accepts: schemas, WordPress's validation of
// a single request, and the conversion a batch item gets instead.
#include <algorithm>
#include <ctime>

#include "WooShop.h"
#include "WooShopDetail.h"
#include "WooShopText.h"

namespace woosim {

namespace detail {

const std::string kPrefix = "/wp-json/wc/v3/";

// Returns the current UTC time in the form "YYYY-MM-DDTHH:MM:SS", with whole seconds and no zone
// suffix. gmtime_r is the POSIX thread-safe call, so a POSIX C library is required. The 32-byte
// buffer leaves room for the 19 characters and the terminator.
std::string now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// The order schema's "status" enumeration uses this list. joinOneOf lists the values in this order
// when a value is rejected.
const std::vector<std::string> kOrderStatuses{"auto-draft", "pending",   "processing", "on-hold",       "completed",
                                              "cancelled",  "refunded",  "failed",     "checkout-draft"};

// Each Field holds a name, a one-letter type and a list of allowed values, where an empty list
// means any value. validate and coerce read the letters as: 's' string, 'e' string that must look
// like an email, 'i' integer, 'b' boolean, 'a' array, 'o' object or null. The tables are
// function-local statics, built on the first call, so the returned references stay valid for the
// rest of the program. Members of a body that appear in no table are never checked.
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
        {"status", 's', kOrderStatuses},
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
        // Tags and shipping classes share one table, so both accept exactly name, slug and
        // description.
        case WooShop::Tag:
        case WooShop::ShippingClass: return tag;
        case WooShop::Review: return review;
        case WooShop::Customer: return customer;
        case WooShop::Order: return order;
    }
    // Reached only for a value outside the listed enumerators.
    return tag;
}

// Only validate's create path consults this. An empty list, as for Product, Variation or Order,
// means nothing is required.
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

// Every kind gets status 404, and the code and message vary by kind. Attribute terms, categories,
// tags and shipping classes fall through to the term error.
ShopReply invalidId(WooShop::Kind kind) {
    switch (kind) {
        case WooShop::Product: return shopError(404, "woocommerce_rest_product_invalid_id", "Invalid ID.");
        case WooShop::Variation:
            return shopError(404, "woocommerce_rest_product_variation_invalid_id", "Invalid ID.");
        case WooShop::Order: return shopError(404, "woocommerce_rest_shop_order_invalid_id", "Invalid ID.");
        case WooShop::Customer: return shopError(404, "woocommerce_rest_invalid_id", "Invalid resource ID.");
        case WooShop::Review: return shopError(404, "woocommerce_rest_review_invalid_id", "Invalid review ID.");
        case WooShop::Attribute: return shopError(404, "woocommerce_rest_taxonomy_invalid", "Resource does not exist.");
        default: return shopError(404, "woocommerce_rest_term_invalid", "Resource does not exist.");
    }
}

// True for exactly four kinds: products, variations, orders and reviews.
bool trashable(WooShop::Kind kind) {
    return kind == WooShop::Product || kind == WooShop::Variation || kind == WooShop::Order ||
           kind == WooShop::Review;
}

// True for the four taxonomy-like kinds. Attribute itself is not one of them.
bool isTerm(WooShop::Kind kind) {
    return kind == WooShop::AttributeTerm || kind == WooShop::Category || kind == WooShop::Tag ||
           kind == WooShop::ShippingClass;
}

// WordPress's answer to parameters that fail their schema: "params" with a
// message per name, "details" with a code and message per name.
ShopReply invalidParams(const Json& params, const Json& details) {
    std::string names;
    // Joins the failing names with ", " in the order params iterates, so the message lists the
    // same names that "params" holds.
    for (auto it = params.begin(); it != params.end(); ++it) names += (names.empty() ? "" : ", ") + it.key();
    return shopError(400, "rest_invalid_param", "Invalid parameter(s): " + names,
                     Json{{"params", params}, {"details", details}});
}

// One failed parameter, into both members.
void badParam(Json& params, Json& details, const std::string& name, const std::string& message, bool enumeration) {
    // Enumeration failures get code rest_not_in_enum and null data. Type failures get
    // rest_invalid_type and data {"param": name}. A second failure for the same name overwrites
    // the first.
    params[name] = message;
    details[name] = Json{{"code", enumeration ? "rest_not_in_enum" : "rest_invalid_type"},
                         {"message", message},
                         {"data", enumeration ? Json(nullptr) : Json{{"param", name}}}};
}

void outOfBounds(Json& params, Json& details, const std::string& name, const std::string& message) {
    // Same shape as an enumeration failure, but with code rest_out_of_bounds.
    params[name] = message;
    details[name] = Json{{"code", "rest_out_of_bounds"}, {"message", message}, {"data", nullptr}};
}

// The post type WooCommerce names in its messages.
std::string postType(WooShop::Kind kind) {
    // Kinds not listed, including every term kind, report as "product".
    switch (kind) {
        case WooShop::Variation: return "product_variation";
        case WooShop::Order: return "shop_order";
        case WooShop::Review: return "review";
        default: return "product";
    }
}

}  // namespace detail

using namespace detail;

// ---- Validation -------------------------------------------------------------------

ShopReply WooShop::validate(Kind kind, Json& body, bool creating) const {
    // Required members are checked first and return on their own. A body that lacks "review" and
    // "reviewer" and also has bad types gets only "Missing parameter(s): review, reviewer".
    // Updates skip this check entirely.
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
    // Failures are collected across every field rather than stopping at the first, so one reply
    // names every bad parameter.
    Json bad = Json::object(), details = Json::object();
    for (const Field& f : schemaOf(kind)) {
        if (!body.contains(f.name)) continue;
        // v is a reference into body. The conversions below rewrite the caller's body in place, so
        // a valid "5" for an integer field comes back as the number 5.
        Json& v = body[f.name];
        const std::string n = f.name;
        switch (f.type) {
            case 's':
            case 'e':
                // String checks run in order: type, then enumeration, then for 'e' the email
                // check. An empty email passes, and any non-empty value containing '@' passes too.
                if (!v.is_string()) {
                    badParam(bad, details, n, n + " is not of type string.", false);
                } else if (!f.oneOf.empty() &&
                           std::find(f.oneOf.begin(), f.oneOf.end(), v.get<std::string>()) == f.oneOf.end()) {
                    badParam(bad, details, n, n + " is not one of " + joinOneOf(f.oneOf) + ".", true);
                } else if (f.type == 'e' && !v.get<std::string>().empty() &&
                           v.get<std::string>().find('@') == std::string::npos) {
                    badParam(bad, details, n, "Invalid email address.", false);
                }
                break;
            case 'i': {
                long long x;
                // Exact integers pass. A float with no fractional part becomes an integer (3.0 →
                // 3, while 3.5 fails). A string that parseInteger accepts becomes its number ("+7"
                // → 7, but " 7" fails). Null is allowed only for stock_quantity.
                if (v.is_number_integer()) break;
                if (v.is_number_float() && v.get<double>() == static_cast<double>(static_cast<long long>(v.get<double>()))) {
                    v = static_cast<long long>(v.get<double>());
                } else if (v.is_string() && parseInteger(v.get<std::string>(), x)) {
                    v = x;
                } else if (!(v.is_null() && n == "stock_quantity")) {
                    badParam(bad, details, n, n + " is not of type integer.", false);
                }
                break;
            }
            case 'b':
                if (v.is_boolean()) break;
                // Only "true" and "1" become true, and only "false", "0" and "" become false. The
                // integers 0 and 1 are converted as well. Anything else, such as "yes" or 2,
                // fails, unlike coerce, which accepts "yes".
                if (v.is_string() && (v == "true" || v == "1")) v = true;
                else if (v.is_string() && (v == "false" || v == "0" || v == "")) v = false;
                else if (v.is_number_integer() && (v == 0 || v == 1)) v = v == 1;
                else badParam(bad, details, n, n + " is not of type boolean.", false);
                break;
            case 'a':
                if (!v.is_array()) badParam(bad, details, n, n + " is not of type array.", false);
                break;
            case 'o':
                // Null counts as a valid object, so a client can send null for dimensions, billing
                // or image.
                if (!v.is_object() && !v.is_null()) badParam(bad, details, n, n + " is not of type object.", false);
                break;
        }
    }
    if (!bad.empty()) return invalidParams(bad, details);
    // A zero-status reply with a null body stands for "no error".
    return ShopReply{0, nullptr, {}};
}

void WooShop::coerce(Kind kind, Json& body) const {
    // The lenient counterpart of validate: it never fails. It converts each schema field that is
    // present, or erases it from body when it cannot be used. Fields not in the schema and fields
    // absent from body are left alone.
    for (const Field& f : schemaOf(kind)) {
        if (!body.contains(f.name)) continue;
        Json& v = body[f.name];
        switch (f.type) {
            case 's':
            case 'e':
                // A value outside an enumeration is ignored by the setter.
                if (v.is_number()) v = v.dump();
                if (!v.is_string() ||
                    (!f.oneOf.empty() && std::find(f.oneOf.begin(), f.oneOf.end(), v.get<std::string>()) == f.oneOf.end()))
                    body.erase(f.name);
                break;
            case 'i':
                // Floats truncate toward zero (2.9 → 2). Strings go through atoll, which reads a
                // leading integer or gives 0 ("12abc" → 12, "abc" → 0). Booleans become 1 or 0.
                // Null, arrays and objects are left unchanged.
                if (v.is_number_float()) v = static_cast<long long>(v.get<double>());
                else if (v.is_string()) v = std::atoll(v.get<std::string>().c_str());  // PHP's intval
                else if (v.is_boolean()) v = v.get<bool>() ? 1 : 0;
                break;
            case 'b':
                // wc_string_to_bool
                if (v.is_string()) v = lower(v.get<std::string>()) == "yes" || lower(v.get<std::string>()) == "true" || v == "1";
                else if (v.is_number()) v = v.get<double>() == 1;
                else if (!v.is_boolean()) v = false;
                break;
            case 'a':
                // Same type rules as validate's array and object cases, but a mismatch drops the
                // member instead of reporting it.
                if (!v.is_array()) body.erase(f.name);
                break;
            case 'o':
                if (!v.is_object() && !v.is_null()) body.erase(f.name);
                break;
        }
    }
}

}  // namespace woosim
