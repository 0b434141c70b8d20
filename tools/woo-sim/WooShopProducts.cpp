// What the simulated shop does to a product when it saves one: derived
// members, attributes as WooCommerce keeps them, SKU uniqueness.
#include <algorithm>

#include "WooShop.h"
#include "WooShopDetail.h"
#include "WooShopText.h"

namespace woosim {

using namespace detail;

void WooShop::derive(Kind kind, Json& item) const {
    if (kind != Product && kind != Variation) return;
    const std::string sale = text(item, "sale_price");
    item["price"] = sale.empty() ? text(item, "regular_price") : sale;
    item["on_sale"] = !sale.empty();
    if (item.value("manage_stock", false) && item["stock_quantity"].is_number_integer() &&
        item.value("backorders", "no") == "no")
        item["stock_status"] = item["stock_quantity"].get<long long>() > 0 ? "instock" : "outofstock";
}

// A product's attributes as WooCommerce keeps them: a global attribute (by
// id) with its own name, its "pa_" slug and its terms' names as options; a
// product's own attribute with the name as given as its slug. "visible" and
// "variation" are false and "position" 0 unless given.
Json WooShop::productAttributes(const Json& given) const {
    Json out = Json::array();
    for (const Json& a : given) {
        if (!a.is_object()) continue;
        Json options = Json::array();
        if (a.contains("options") && a["options"].is_array())
            for (const Json& o : a["options"]) options.push_back(o.is_string() ? o : Json(o.dump()));
        else if (a.contains("options") && a["options"].is_string())
            for (const std::string& o : explode(a["options"].get<std::string>())) options.push_back(o);
        const long long id = idOf(a);
        auto attr = attributes_.find(id);
        Json entry;
        if (id > 0 && attr != attributes_.end()) {
            // Options name terms of the attribute by name or slug; they come
            // back in the terms' order (menu order, then name).
            std::vector<std::pair<std::pair<long long, std::string>, std::string>> named;
            for (const Json& o : options) {
                std::string name = o.get<std::string>();
                std::pair<long long, std::string> order{1LL << 40, lower(name)};
                for (const auto& [tid, t] : attributeTerms_) {
                    auto owner = termAttribute_.find(tid);
                    if (owner == termAttribute_.end() || owner->second != id) continue;
                    if (lower(text(t, "name")) == lower(name) || text(t, "slug") == slugify(name)) {
                        name = text(t, "name");
                        order = {t.value("menu_order", 0LL), lower(name)};
                        break;
                    }
                }
                named.emplace_back(order, name);
            }
            std::stable_sort(named.begin(), named.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            options = Json::array();
            for (const auto& n : named) options.push_back(n.second);
            entry = Json{{"id", id}, {"name", text(attr->second, "name")}, {"slug", "pa_" + text(attr->second, "slug")}};
        } else {
            entry = Json{{"id", 0}, {"name", text(a, "name")}, {"slug", text(a, "name")}};
        }
        entry["position"] = a.contains("position") && a["position"].is_number_integer() ? a["position"] : Json(0);
        entry["visible"] = a.value("visible", false);
        entry["variation"] = a.value("variation", false);
        entry["options"] = options;
        out.push_back(entry);
    }
    return out;
}

// A variation keeps only the attributes its parent declares for variations,
// each as {id, name, slug, option}: a global attribute's option as the name
// of its term (a slug when there is no such term), a product attribute's
// option as given.
Json WooShop::variationAttributes(long long parent, const Json& given) const {
    Json out = Json::array();
    auto p = products_.find(parent);
    if (p == products_.end()) return out;
    const Json declared = p->second.value("attributes", Json::array());
    for (const Json& a : given) {
        if (!a.is_object()) continue;
        const long long id = idOf(a);
        const std::string option = a.contains("option") && a["option"].is_string() ? a["option"].get<std::string>() : "";
        for (const Json& d : declared) {
            if (!d.value("variation", false)) continue;
            if (id > 0 && idOf(d) == id) {
                std::string shown = slugify(option);
                for (const auto& [tid, t] : attributeTerms_) {
                    auto owner = termAttribute_.find(tid);
                    if (owner != termAttribute_.end() && owner->second == id &&
                        (text(t, "slug") == slugify(option) || lower(text(t, "name")) == lower(option))) {
                        shown = text(t, "name");
                        break;
                    }
                }
                out.push_back(Json{{"id", id}, {"name", text(d, "name")}, {"slug", text(d, "slug")}, {"option", shown}});
                break;
            }
            if (id == 0 && idOf(d) == 0 && slugify(text(d, "name")) == slugify(text(a, "name"))) {
                out.push_back(Json{{"id", 0}, {"name", text(d, "name")}, {"slug", slugify(text(d, "name"))}, {"option", option}});
                break;
            }
        }
    }
    return out;
}

ShopReply WooShop::checkSku(Kind kind, long long self, const std::string& sku, bool creating) const {
    if ((kind != Product && kind != Variation) || sku.empty()) return ShopReply{0, nullptr, {}};
    auto holder = [&](const std::string& wanted, bool trashed) -> long long {
        for (const auto* coll : {&products_, &variations_})
            for (const auto& [oid, o] : *coll)
                if (oid != self && (text(o, "status") == "trash") == trashed && sameSku(text(o, "sku"), wanted))
                    return oid;
        return 0;
    };
    if (const long long taken = holder(sku, false)) {
        std::string unique = sku;
        for (int n = 1; holder(unique, false); ++n) unique = sku + "-" + std::to_string(n);
        return shopError(400, "product_invalid_sku", "Invalid or duplicated SKU.",
                         Json{{"resource_id", taken}, {"unique_sku", unique}});
    }
    if (creating && kind == Product && holder(sku, true))
        return shopError(400, "woocommerce_rest_product_not_created",
                         "The product with SKU (" + sku + ") you are trying to insert is already present in the lookup table");
    return ShopReply{0, nullptr, {}};
}

std::string WooShop::location(Kind kind, long long parent, long long id) const {
    std::string base;
    switch (kind) {
        case Product: base = "products"; break;
        case Variation: base = "products/" + std::to_string(parent) + "/variations"; break;
        case Attribute: base = "products/attributes"; break;
        case AttributeTerm: base = "products/attributes/" + std::to_string(parent) + "/terms"; break;
        case Category: base = "products/categories"; break;
        case Tag: base = "products/tags"; break;
        case ShippingClass: base = "products/shipping_classes"; break;
        case Review: base = "products/reviews"; break;
        case Customer: base = "customers"; break;
        case Order: base = "orders"; break;
    }
    return home_ + kPrefix + base + "/" + std::to_string(id);
}

}  // namespace woosim
