// The endpoint operations of the shop client: one per resource and verb,
// each a thin mapping from its arguments to one request (TWooCommerceAPI.h),
// and the JSON bodies built from taxonomy records.
#include <nlohmann/json.hpp>

#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/api/WooApiRequests.h"
#include "woo/api/WooSku.h"
#include "woo/catalogue/WooPAttributeTerms.h"
#include "woo/catalogue/WooPAttributes.h"
#include "woo/catalogue/WooPCategories.h"
#include "woo/catalogue/WooPShippingClasses.h"
#include "woo/catalogue/WooPTags.h"

namespace tobrix {

using namespace wooapi;

// ---- Built bodies ---------------------------------------------------------------------------------

std::string TWooCommerceAPI::AttributeCreateBody(const TWooPAttribute& a) {
    // The create body leaves out "order_by" when it is empty, so no empty ordering value is sent.
    // "name", "type" and "has_archives" are always written, in that order, since ordered_json
    // keeps insertion order.
    nlohmann::ordered_json j;
    j["name"] = a.FName;
    j["type"] = a.FType;
    if (!a.FOrderBy.empty()) j["order_by"] = a.FOrderBy;
    j["has_archives"] = a.FHasArchives;
    return wooj::AsciiJson(j);
}

// Unlike the create body, every field is written unconditionally, including "slug" and an empty
// "order_by". The record must therefore carry the full values to be stored, because an empty field
// is sent as it stands.
std::string TWooCommerceAPI::AttributeUpdateBody(const TWooPAttribute& a) {
    nlohmann::ordered_json j;
    j["name"] = a.FName;
    j["slug"] = a.FSlug;
    j["type"] = a.FType;
    j["order_by"] = a.FOrderBy;
    j["has_archives"] = a.FHasArchives;
    return wooj::AsciiJson(j);
}

// "menu_order" is written only when it is positive. With FMenuOrder 0 or below, the body holds
// only "name" and "description".
std::string TWooCommerceAPI::TermCreateBody(const TWooPAttributeTerm& t) {
    nlohmann::ordered_json j;
    j["name"] = t.FName;
    j["description"] = t.FDescription;
    if (t.FMenuOrder > 0) j["menu_order"] = t.FMenuOrder;
    return wooj::AsciiJson(j);
}

// The update body always writes "slug" and "menu_order", even when the latter is 0, whereas the
// create body drops a non-positive order.
std::string TWooCommerceAPI::TermUpdateBody(const TWooPAttributeTerm& t) {
    nlohmann::ordered_json j;
    j["name"] = t.FName;
    j["slug"] = t.FSlug;
    j["description"] = t.FDescription;
    j["menu_order"] = t.FMenuOrder;
    return wooj::AsciiJson(j);
}

// Create and update both use this body. "parent", "display" and "menu_order" are always sent, and
// the slug is never sent, so the record's FParent must hold the intended parent on every call.
std::string TWooCommerceAPI::CategoryBody(const TWooPCategory& c) {
    nlohmann::ordered_json j;
    j["name"] = c.FName;
    j["description"] = c.FDescription;
    j["parent"] = c.FParent;
    j["display"] = c.FDisplay;
    j["menu_order"] = c.FMenuOrder;
    return wooj::AsciiJson(j);
}

// Shipping classes and tags share this two-field body, so any other field of those records never
// reaches the shop through these calls.
std::string TWooCommerceAPI::NameDescriptionBody(const std::string& name, const std::string& description) {
    nlohmann::ordered_json j;
    j["name"] = name;
    j["description"] = description;
    return wooj::AsciiJson(j);
}

// ---- Customers ------------------------------------------------------------------------------------------

bool TWooCommerceAPI::RetrieveCustomer(long long ACustomerID) {
    // Each endpoint returns Execute's result directly. The answer text is read back from
    // FLastResponse afterwards, as the SKU and order methods below do.
    return Execute(kPrefix + "customers/" + id(ACustomerID), "GET", kNone, nullptr);
}
// Customer and review lists use paging(), while products, variations, terms, categories, shipping
// classes and tags use orderedPaging().
bool TWooCommerceAPI::ListCustomers(int APage, int APerPage) {
    return Execute(kPrefix + "customers", "GET", paging(APage, APerPage), nullptr);
}
bool TWooCommerceAPI::ListCustomersByIds(const std::vector<long long>& AIDs) {
    // This returns true without any request being made.
    if (AIDs.empty()) {
        // An empty "include" is no filter at all: the answer would be every customer.
        FLastErrorMessage.clear();
        // Callers that parse the answer see an empty JSON array, the same shape as a list answer
        // that matched nothing.
        FLastResponse = "[]";
        return true;
    }
    std::string ids;
    // Each id(v) is appended, with a comma before every part but the first. Three IDs give three
    // parts and two commas.
    for (long long v : AIDs) ids += (ids.empty() ? "" : ",") + id(v);
    // The query asks for a single page of 100 with role "all". No further pages are requested
    // here.
    return Execute(kPrefix + "customers", "GET", {{"include", ids}, {"role", "all"}, {"per_page", "100"}}, nullptr);
}
bool TWooCommerceAPI::CreateCustomer(const std::string& ACustomerJSON) {
    return Execute(kPrefix + "customers", "POST", kNone, &ACustomerJSON);
}
bool TWooCommerceAPI::UpdateCustomer(long long ACustomerID, const std::string& ACustomerJSON) {
    return Execute(kPrefix + "customers/" + id(ACustomerID), "PUT", kNone, &ACustomerJSON);
}
bool TWooCommerceAPI::DeleteCustomer(long long ACustomerID) {
    // Deletes pass kForce as their query, while retrieve and update calls pass kNone.
    return Execute(kPrefix + "customers/" + id(ACustomerID), "DELETE", kForce, nullptr);
}
bool TWooCommerceAPI::RetrieveCustomerDownloads(long long ACustomerID) {
    return Execute(kPrefix + "customers/" + id(ACustomerID) + "/downloads", "GET", kNone, nullptr);
}

// ---- Products ------------------------------------------------------------------------------------------

bool TWooCommerceAPI::RetrieveProduct(long long AProductID) {
    return Execute(kPrefix + "products/" + id(AProductID), "GET", kNone, nullptr);
}
// The return value is inverted: true means the SKU was refused. On false, nothing is changed and
// the caller goes on to Execute. On refusal, the previous answer and FResponse are reset, so a
// caller never reads a stale answer next to the refusal text.
bool TWooCommerceAPI::RefuseSku(const std::string& ASku) {
    if (woo_SkuLookupAllowed(ASku)) return false;
    FLastResponse.clear();
    FLastErrorMessage = woo_SkuRefusedText(ASku);
    FResponse = Response{};
    return true;
}
bool TWooCommerceAPI::RetrieveProductBySku(const std::string& ASku, const std::string& AFields) {
    // Checking the SKU first means a refused SKU never reaches Execute. The false result then
    // carries the text set by RefuseSku.
    if (RefuseSku(ASku)) return false;
    Query q{{"sku", ASku}};
    // "_fields" is added only when a field list is given. An empty AFields asks for the full
    // product.
    if (!AFields.empty()) q.emplace_back("_fields", AFields);
    return Execute(kPrefix + "products", "GET", q, nullptr);
}
bool TWooCommerceAPI::FindProductBySku(const std::string& ASku, std::string& AProductJSON,
                                       const std::string& AFields) {
    // The output is cleared first, so a SKU that is not in the shop returns true with an empty
    // AProductJSON. Callers tell "found" from "absent" by whether the string is empty.
    AProductJSON.clear();
    return RetrieveProductBySku(ASku, AFields) && TakeSkuMatch(ASku, AProductJSON);
}
bool TWooCommerceAPI::FindProductBySkuInStatus(const std::string& ASku, const std::string& AStatus,
                                               std::string& AProductJSON) {
    AProductJSON.clear();
    if (RefuseSku(ASku)) return false;
    // This works like FindProductBySku, but adds a "status" filter and never sends "_fields".
    return Execute(kPrefix + "products", "GET", {{"sku", ASku}, {"status", AStatus}}, nullptr) &&
           TakeSkuMatch(ASku, AProductJSON);
}
// TakeSkuMatch reads FLastResponse, so it must run right after a successful SKU request. Found
// stores the matched element's dump and returns true. NotInShop returns true and leaves
// AProductJSON as the caller cleared it. BadAnswer copies the reason into FLastErrorMessage and
// returns false.
bool TWooCommerceAPI::TakeSkuMatch(const std::string& ASku, std::string& AProductJSON) {
    nlohmann::json element;
    std::string why;
    switch (woo_MatchSku(FLastResponse, ASku, element, why)) {
        case TSkuMatch::Found: AProductJSON = element.dump(); return true;
        case TSkuMatch::NotInShop: return true;
        case TSkuMatch::BadAnswer: break;
    }
    FLastErrorMessage = why;
    return false;
}
bool TWooCommerceAPI::ListProducts(int APage, int APerPage) {
    return Execute(kPrefix + "products", "GET", orderedPaging(APage, APerPage), nullptr);
}
bool TWooCommerceAPI::CreateProduct(const std::string& AProductJSON) {
    return Execute(kPrefix + "products", "POST", kNone, &AProductJSON);
}
bool TWooCommerceAPI::UpdateProduct(long long AProductID, const std::string& AProductJSON) {
    // An ID of 0 turns the update into a create: a POST to the collection path. A record not yet
    // in the shop can go through the same call.
    if (AProductID == 0) return Execute(kPrefix + "products", "POST", kNone, &AProductJSON);
    return Execute(kPrefix + "products/" + id(AProductID), "PUT", kNone, &AProductJSON);
}
bool TWooCommerceAPI::DeleteProduct(long long AProductID) {
    return Execute(kPrefix + "products/" + id(AProductID), "DELETE", kForce, nullptr);
}
bool TWooCommerceAPI::BatchProducts(const std::string& ABatchJSON) {
    return Execute(kPrefix + "products/batch", "POST", kNone, &ABatchJSON);
}

// ---- Variations ------------------------------------------------------------------------------------------

bool TWooCommerceAPI::RetrieveProductVariation(long long AProductID, long long AVariationID) {
    return Execute(kPrefix + "products/" + id(AProductID) + "/variations/" + id(AVariationID), "GET", kNone, nullptr);
}
bool TWooCommerceAPI::RetrieveProductVariationBySku(long long AProductID, const std::string& ASku) {
    if (RefuseSku(ASku)) return false;
    // No SKU match is taken here, so the raw list answer stays in FLastResponse for the caller to
    // inspect.
    return Execute(kPrefix + "products/" + id(AProductID) + "/variations", "GET", {{"sku", ASku}}, nullptr);
}
bool TWooCommerceAPI::ListProductVariations(long long AProductID, int APage, int APerPage) {
    return Execute(kPrefix + "products/" + id(AProductID) + "/variations", "GET", orderedPaging(APage, APerPage),
                   nullptr);
}
bool TWooCommerceAPI::CreateProductVariation(long long AProductID, const std::string& AVariationJSON) {
    return Execute(kPrefix + "products/" + id(AProductID) + "/variations", "POST", kNone, &AVariationJSON);
}
bool TWooCommerceAPI::UpdateProductVariation(long long AProductID, long long AVariationID,
                                             const std::string& AVariationJSON) {
    // The same zero rule as UpdateProduct applies: variation ID 0 is created under the given
    // product with a POST.
    if (AVariationID == 0)
        return Execute(kPrefix + "products/" + id(AProductID) + "/variations", "POST", kNone, &AVariationJSON);
    return Execute(kPrefix + "products/" + id(AProductID) + "/variations/" + id(AVariationID), "PUT", kNone,
                   &AVariationJSON);
}
bool TWooCommerceAPI::DeleteProductVariation(long long AProductID, long long AVariationID) {
    return Execute(kPrefix + "products/" + id(AProductID) + "/variations/" + id(AVariationID), "DELETE", kForce,
                   nullptr);
}
bool TWooCommerceAPI::BatchProductVariations(long long AProductID, const std::string& ABatchJSON) {
    return Execute(kPrefix + "products/" + id(AProductID) + "/variations/batch", "POST", kNone, &ABatchJSON);
}

// ---- Attributes and terms ---------------------------------------------------------------------------------

bool TWooCommerceAPI::RetrieveAttribute(long long AAttributeID) {
    return Execute(kPrefix + "products/attributes/" + id(AAttributeID), "GET", kNone, nullptr);
}
bool TWooCommerceAPI::ListAttributes() {
    // Listing attributes passes Rule::Short, and creating one passes Rule::ShortWithBody. The
    // other calls in this file use Execute's default rule.
    return Execute(kPrefix + "products/attributes", "GET", kNone, nullptr, Rule::Short);
}
bool TWooCommerceAPI::CreateAttribute(const TWooPAttribute& AWooPAttribute) {
    const std::string body = AttributeCreateBody(AWooPAttribute);
    return Execute(kPrefix + "products/attributes", "POST", kNone, &body, Rule::ShortWithBody);
}
bool TWooCommerceAPI::UpdateAttribute(const TWooPAttribute& AWooPAttribute) {
    const std::string body = AttributeUpdateBody(AWooPAttribute);
    // The target path comes from the record's own FAttributeID, so the record must hold the shop's
    // ID, not 0.
    return Execute(kPrefix + "products/attributes/" + id(AWooPAttribute.FAttributeID), "PUT", kNone, &body);
}
bool TWooCommerceAPI::DeleteAttribute(const TWooPAttribute& AWooPAttribute) {
    return Execute(kPrefix + "products/attributes/" + id(AWooPAttribute.FAttributeID), "DELETE", kForce, nullptr);
}
bool TWooCommerceAPI::RetrieveAttributeTerm(long long AAttributeID, long long AAttributeTermID) {
    return Execute(kPrefix + "products/attributes/" + id(AAttributeID) + "/terms/" + id(AAttributeTermID), "GET",
                   kNone, nullptr);
}
bool TWooCommerceAPI::ListAttributeTerms(long long AAttributeID, int APage, int APerPage) {
    return Execute(kPrefix + "products/attributes/" + id(AAttributeID) + "/terms", "GET", orderedPaging(APage, APerPage),
                   nullptr);
}
bool TWooCommerceAPI::CreateAttributeTerm(const TWooPAttributeTerm& t) {
    const std::string body = TermCreateBody(t);
    // The parent attribute is taken from the term record itself, so FAttributeID must be set
    // before the call.
    return Execute(kPrefix + "products/attributes/" + id(t.FAttributeID) + "/terms", "POST", kNone, &body);
}
bool TWooCommerceAPI::UpdateAttributeTerm(const TWooPAttributeTerm& t) {
    const std::string body = TermUpdateBody(t);
    // This update is sent as a POST to the term's own path.
    return Execute(kPrefix + "products/attributes/" + id(t.FAttributeID) + "/terms/" + id(t.FTermID), "POST", kNone,
                   &body);
}
bool TWooCommerceAPI::DeleteAttributeTerm(const TWooPAttributeTerm& t) {
    return Execute(kPrefix + "products/attributes/" + id(t.FAttributeID) + "/terms/" + id(t.FTermID), "DELETE",
                   kForce, nullptr);
}

// ---- Categories, shipping classes, tags ---------------------------------------------------------------------

bool TWooCommerceAPI::RetrieveCategory(long long ACategoryID) {
    return Execute(kPrefix + "products/categories/" + id(ACategoryID), "GET", kNone, nullptr);
}
bool TWooCommerceAPI::ListCategories(int APage, int APerPage) {
    return Execute(kPrefix + "products/categories", "GET", orderedPaging(APage, APerPage), nullptr);
}
bool TWooCommerceAPI::CreateCategory(const TWooPCategory& c) {
    // CategoryBody serves both create and update. FCategoryId is used only in the path of update
    // and delete.
    const std::string body = CategoryBody(c);
    return Execute(kPrefix + "products/categories", "POST", kNone, &body);
}
bool TWooCommerceAPI::UpdateCategory(const TWooPCategory& c) {
    const std::string body = CategoryBody(c);
    return Execute(kPrefix + "products/categories/" + id(c.FCategoryId), "PUT", kNone, &body);
}
bool TWooCommerceAPI::DeleteCategory(const TWooPCategory& c) {
    return Execute(kPrefix + "products/categories/" + id(c.FCategoryId), "DELETE", kForce, nullptr);
}
bool TWooCommerceAPI::RetrieveShippingClass(long long AShippingClassID) {
    return Execute(kPrefix + "products/shipping_classes/" + id(AShippingClassID), "GET", kNone, nullptr);
}
bool TWooCommerceAPI::ListShippingClasses(int APage, int APerPage) {
    return Execute(kPrefix + "products/shipping_classes", "GET", orderedPaging(APage, APerPage), nullptr);
}
bool TWooCommerceAPI::CreateShippingClass(const TWooPShippingClass& s) {
    // Only the name and description of the shipping class are sent.
    const std::string body = NameDescriptionBody(s.FName, s.FDescription);
    return Execute(kPrefix + "products/shipping_classes", "POST", kNone, &body);
}
bool TWooCommerceAPI::UpdateShippingClass(const TWooPShippingClass& s) {
    const std::string body = NameDescriptionBody(s.FName, s.FDescription);
    return Execute(kPrefix + "products/shipping_classes/" + id(s.FShippingId), "PUT", kNone, &body);
}
bool TWooCommerceAPI::DeleteShippingClass(const TWooPShippingClass& s) {
    return Execute(kPrefix + "products/shipping_classes/" + id(s.FShippingId), "DELETE", kForce, nullptr);
}
bool TWooCommerceAPI::RetrieveTag(long long ATagID) {
    return Execute(kPrefix + "products/tags/" + id(ATagID), "GET", kNone, nullptr);
}
bool TWooCommerceAPI::ListTags(int APage, int APerPage) {
    return Execute(kPrefix + "products/tags", "GET", orderedPaging(APage, APerPage), nullptr);
}
bool TWooCommerceAPI::CreateTag(const TWooPTag& t) {
    // Tags are built the same way as shipping classes: only name and description go in the body.
    const std::string body = NameDescriptionBody(t.FName, t.FDescription);
    return Execute(kPrefix + "products/tags", "POST", kNone, &body);
}
bool TWooCommerceAPI::UpdateTag(const TWooPTag& t) {
    const std::string body = NameDescriptionBody(t.FName, t.FDescription);
    return Execute(kPrefix + "products/tags/" + id(t.FTagId), "PUT", kNone, &body);
}
bool TWooCommerceAPI::DeleteTag(const TWooPTag& t) {
    return Execute(kPrefix + "products/tags/" + id(t.FTagId), "DELETE", kForce, nullptr);
}

// ---- Reviews ------------------------------------------------------------------------------------------------------

bool TWooCommerceAPI::RetrieveReview(long long AReviewID) {
    return Execute(kPrefix + "products/reviews/" + id(AReviewID), "GET", kNone, nullptr);
}
bool TWooCommerceAPI::ListReviews(int APage, int APerPage) {
    return Execute(kPrefix + "products/reviews", "GET", paging(APage, APerPage), nullptr);
}
bool TWooCommerceAPI::CreateReview(const std::string& AReviewJSON) {
    return Execute(kPrefix + "products/reviews", "POST", kNone, &AReviewJSON);
}
bool TWooCommerceAPI::UpdateReview(long long AReviewID, const std::string& AReviewJSON) {
    return Execute(kPrefix + "products/reviews/" + id(AReviewID), "PUT", kNone, &AReviewJSON);
}
bool TWooCommerceAPI::DeleteReview(long long AReviewID) {
    return Execute(kPrefix + "products/reviews/" + id(AReviewID), "DELETE", kForce, nullptr);
}

// ---- Orders ----------------------------------------------------------------------------------------------------------

bool TWooCommerceAPI::RetrieveOrder(long long AOrderID, const std::string& AStatus) {
    // The status is passed as a query parameter even for a single order.
    return Execute(kPrefix + "orders/" + id(AOrderID), "GET", {{"status", AStatus}}, nullptr);
}
bool TWooCommerceAPI::ListOrders(int APage, int APerPage, const std::string& AStatus) {
    Query q = paging(APage, APerPage);
    q.emplace_back("status", AStatus);
    // FElementwise is set only around this one request and cleared right after, so other calls run
    // with it off.
    FElementwise = true;
    const bool ok = Execute(kPrefix + "orders", "GET", q, nullptr);
    FElementwise = false;
    return ok;
}
bool TWooCommerceAPI::CreateOrder(const std::string& AOrderJSON) {
    return Execute(kPrefix + "orders", "POST", kNone, &AOrderJSON);
}
bool TWooCommerceAPI::UpdateOrder(long long AOrderID, const std::string& AOrderJSON) {
    return Execute(kPrefix + "orders/" + id(AOrderID), "PUT", kNone, &AOrderJSON);
}
// The result is true only when the order has a string "status" equal to AStatus. A null AOrder, a
// missing status or a non-string status all fail with a message in AError. AError is cleared on
// entry, so it is empty on success.
bool TWooCommerceAPI::OrderInStatus(const nlohmann::json* AOrder, const std::string& AStatus, std::string& AError) {
    AError.clear();
    const nlohmann::json* status = AOrder ? wooj::Member(*AOrder, "status") : nullptr;
    if (status && status->is_string() && status->get<std::string>() == AStatus) return true;
    // The shop took the request but did not do it (a plug-in vetoed the
    // change, a proxy answered for it): the order is not in that status.
    std::string reported;
    if (status)
        for (char c : wooj::ValueText(*status).substr(0, 40)) reported += (c >= 32 && c < 127) ? c : '?';
    AError = "The shop answered the status update with " +
             (status ? "the order in status \"" + reported + "\"" : std::string("no order status")) + ", not \"" +
             AStatus + "\".";
    return false;
}
bool TWooCommerceAPI::SetOrderStatus(long long AOrderID, const std::string& AStatus) {
    // The body is just {"status": AStatus}. Success of the request alone is not accepted: the
    // returned order must show the new status.
    if (!UpdateOrder(AOrderID, wooj::AsciiJson(nlohmann::ordered_json{{"status", AStatus}}))) return false;
    // An answer that cannot be parsed passes nullptr, which yields the "no order status" message.
    const std::optional<nlohmann::json> answer = wooj::Parse(FLastResponse);
    // OrderInStatus writes straight into FLastErrorMessage. On a mismatch, FLastResponse is
    // cleared so no caller takes the shop's answer as a completed update.
    if (OrderInStatus(answer ? &*answer : nullptr, AStatus, FLastErrorMessage)) return true;
    FLastResponse.clear();
    return false;
}
// All orders go in one batch request of the form {"update":[{"id":…,"status":…},…]}. False means
// the request failed or the answer could not be matched to the IDs sent. True means AResults holds
// one (ok, error) pair per order, in the order of AOrderIDs. An empty list sends an empty batch
// and succeeds only if the answer's "update" array is also empty.
bool TWooCommerceAPI::SetOrdersStatus(const std::vector<long long>& AOrderIDs, const std::string& AStatus,
                                      std::vector<std::pair<bool, std::string>>& AResults) {
    AResults.clear();
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (long long order : AOrderIDs) items.push_back({{"id", order}, {"status", AStatus}});
    const std::string body = wooj::AsciiJson(nlohmann::ordered_json{{"update", std::move(items)}});
    if (!Execute(kPrefix + "orders/batch", "POST", kNone, &body)) return false;
    const std::optional<nlohmann::json> answer = wooj::Parse(FLastResponse);
    const nlohmann::json* done = answer ? wooj::ArrayMember(*answer, "update") : nullptr;
    // The answer must list exactly as many items as were sent, and the IDs must match position by
    // position. Sending [5, 9] and getting back IDs [9, 5] fails the whole call, even though both
    // orders are present.
    bool matches = done && done->size() == AOrderIDs.size();
    for (size_t k = 0; matches && k < AOrderIDs.size(); ++k) {
        const nlohmann::json* id = wooj::Member((*done)[k], "id");
        const std::optional<long long> value = id ? wooj::ValueInt64(*id) : std::nullopt;
        matches = value && *value == AOrderIDs[k];
    }
    if (!matches) {
        // As in SetOrderStatus, the answer is dropped when it cannot be trusted, and AResults
        // stays empty.
        FLastErrorMessage = "The shop's answer to the status update of " + std::to_string(AOrderIDs.size()) +
                            " orders does not list the orders sent.";
        FLastResponse.clear();
        return false;
    }
    for (size_t k = 0; k < AOrderIDs.size(); ++k) {
        const nlohmann::json& item = (*done)[k];
        std::string error;
        // The status check runs only when BatchItemSucceeded accepts the item, so each result's
        // error text comes from the first check that failed.
        bool ok = BatchItemSucceeded(item, error);
        if (ok) ok = OrderInStatus(&item, AStatus, error);
        AResults.emplace_back(ok, error);
    }
    return true;
}
bool TWooCommerceAPI::DeleteOrder(long long AOrderID) {
    // A single order is deleted with kForce, like every other delete in this file.
    return Execute(kPrefix + "orders/" + id(AOrderID), "DELETE", kForce, nullptr);
}

}  // namespace tobrix
