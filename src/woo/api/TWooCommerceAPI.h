// The one gateway from the service to the shop: WooCommerce REST API v3 over
// HTTP(S). Every operation returns a Boolean and leaves the answer's body in
// LastResponse (success) or a text in LastErrorMessage (failure); no
// operation throws.
//
// Authentication: HTTP Basic over HTTPS; over plain HTTP, where WooCommerce
// refuses Basic, every request is signed with one-legged OAuth 1.0a
// (WooOAuth.h) and the secret never travels.
//
// A success is a 2xx answer whose body is JSON (or empty): a 200 that carries
// an HTML page or a PHP notice before the JSON fails with an excerpt of it.
// Bodies copied into an error text are cut to an excerpt with the byte
// count; a 429 or 503 names its Retry-After, a redirect its Location.
//
// Transport: the service's HTTP transport (net/HttpTransport.h), so that a
// client made per task reuses the connection of the previous task through
// the one connection cache, with gSettings' time-outs and CA file, no
// redirects followed and answers capped at 64 MB. The retries of a passing
// fault come from gSettings too (Execute below). The consumer secret never
// appears in an error text.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/HttpTransport.h"

namespace tobrix {

class TWooPAttribute;
class TWooPAttributeTerm;
class TWooPCategory;
class TWooPShippingClass;
class TWooPTag;

// How a client proves itself: Auto is Basic over HTTPS and OAuth 1.0a over
// plain HTTP; OAuth signs over HTTPS as well (for a host that drops the
// Authorization header).
enum class TWooAuth { Auto, Basic, OAuth };

class TWooCommerceAPI {
public:
    TWooCommerceAPI();
    TWooCommerceAPI(const std::string& ABaseURL, const std::string& AConsumerKey, const std::string& AConsumerSecret);
    ~TWooCommerceAPI();
    TWooCommerceAPI(const TWooCommerceAPI&) = delete;
    TWooCommerceAPI& operator=(const TWooCommerceAPI&) = delete;

    // ---- Properties ----
    const std::string& BaseURL() const { return FBaseURL; }
    const std::string& ConsumerKey() const { return FConsumerKey; }
    const std::string& ConsumerSecret() const { return FConsumerSecret; }
    const std::string& LastResponse() const { return FLastResponse; }
    const std::string& LastErrorMessage() const { return FLastErrorMessage; }
    int XWPTotal() const { return FXWPTotal; }
    int XWPTotalPages() const { return FXWPTotalPages; }
    void SetBaseURL(const std::string& Value) { FBaseURL = Value; }
    void SetConsumerKey(const std::string& Value) { FConsumerKey = Value; }
    void SetConsumerSecret(const std::string& Value) { FConsumerSecret = Value; }
    TWooAuth Authentication() const { return FAuthentication; }
    void SetAuthentication(TWooAuth Value) { FAuthentication = Value; }
    // True when requests go out signed with OAuth (Auto over http://, or OAuth).
    bool SignsWithOAuth() const;

    // The HTTP status of the last answer (0 when none came) and one of its
    // headers by name, without regard to case ("" and false when absent).
    long LastStatus() const { return FResponse.status; }
    std::string LastHeader(const std::string& AName, bool* AFound = nullptr) const;

    // How many times the last operation sent its request (1 without retries).
    int LastTries() const { return FTries; }

    // Sets the resource path and HTTP method of the next request.
    void ConfigureRequest(const std::string& AResource, const std::string& AMethod);

    // Paging probe: GET wp-json/wc/v3/<AResource> with status, type and
    // per_page each only when given; fills XWPTotal (default 1) and
    // XWPTotalPages (default 10) from the paging headers. Like ListOrders,
    // it takes an array body of which single elements cannot be parsed.
    bool RetrieveTotalPages(const std::string& AStatus, const std::string& AResource, const std::string& AType,
                            int APerPage);

    // ---- Customers ----
    bool RetrieveCustomer(long long ACustomerID);
    bool ListCustomers(int APage, int APerPage);
    // The customers with these ids (up to 100), of any role, in one request:
    // GET customers with include = the ids joined by commas, role=all and
    // per_page = 100. An id the shop does not know is left out of the answer.
    bool ListCustomersByIds(const std::vector<long long>& AIDs);
    bool CreateCustomer(const std::string& ACustomerJSON);
    bool UpdateCustomer(long long ACustomerID, const std::string& ACustomerJSON);
    bool DeleteCustomer(long long ACustomerID);
    bool RetrieveCustomerDownloads(long long ACustomerID);

    // ---- Products ----
    bool RetrieveProduct(long long AProductID);
    // Refused without a request (false) when the SKU cleans to "" or "0",
    // which the shop would ignore (WooSku.h). AFields, when given, asks the
    // shop for those members only ("_fields", e.g. "id,sku,type,parent_id"):
    // for a caller that reads no others.
    bool RetrieveProductBySku(const std::string& ASku, const std::string& AFields = "");
    // The look-up every caller uses: RetrieveProductBySku, then the element
    // of the answer whose SKU is ASku (woo_MatchSku). True when the call
    // worked; AProductJSON is then that element's JSON text, or "" when the
    // shop holds no such SKU. False with LastErrorMessage when the call
    // failed, the SKU was refused or the answer is no JSON array.
    bool FindProductBySku(const std::string& ASku, std::string& AProductJSON, const std::string& AFields = "");
    // The same among the products in status AStatus ("trash": the shop's
    // trash, which a plain look-up leaves out).
    bool FindProductBySkuInStatus(const std::string& ASku, const std::string& AStatus, std::string& AProductJSON);
    bool ListProducts(int APage, int APerPage);
    bool CreateProduct(const std::string& AProductJSON);
    // Id 0 creates (POST to the collection).
    bool UpdateProduct(long long AProductID, const std::string& AProductJSON);
    bool DeleteProduct(long long AProductID);
    // Several SKUs in one look-up: GET products with "sku" = the SKUs joined
    // by commas, page and per_page, in the order of the ids. Only SKUs that
    // woo_SkuBatchable accepts may be joined (the shop cleans the whole
    // list at once). The answer holds the products and variations of all of
    // them, to be matched with woo_MatchSkuParsed; the number of pages is in
    // XWPTotalPages (1 when the header is missing). AFields as for
    // RetrieveProductBySku.
    bool ListProductsBySkus(const std::vector<std::string>& ASkus, int APage, int APerPage,
                            const std::string& AFields = "");
    // POST products/batch with {"create": [...], "update": [...], "delete": [...]}.
    bool BatchProducts(const std::string& ABatchJSON);
    // One element of a batch answer's "create", "update" or "delete" list:
    // true when the shop did the item; false with the item's error as the
    // text a failed single request gives ("Code: ..., Message: ...") in AError.
    bool BatchItemSucceeded(const nlohmann::json& AItem, std::string& AError) const;

    // ---- Reading a whole catalogue or order book, page by page ----
    // Each reads one page in the order of the ids (so that a record added
    // while the pages are read comes last instead of shifting the pages) with
    // only the members named in AFields, a comma-separated list of names
    // ("id,sku,type"; WordPress's "_fields"; "" answers whole records).
    // XWPTotal and XWPTotalPages come from the paging headers, 0 when the
    // answer has none (PagingHeaders() says whether it had them).
    //
    // Products in AStatus: "any" is every status but the trash, "trash" the trash.
    bool ListProductsPage(int APage, int APerPage, const std::string& AStatus, const std::string& AFields);
    bool ListProductVariationsPage(long long AProductID, int APage, int APerPage, const std::string& AFields);
    // Orders created after AAfterGmt ("yyyy-mm-ddThh:mm:ss", UTC; "" for
    // all) in AStatus ("any": every status but the trash).
    bool ListOrdersPage(int APage, int APerPage, const std::string& AStatus, const std::string& AAfterGmt,
                        const std::string& AFields);
    // GET orders/<id> with only the members named in AFields.
    bool RetrieveOrderFields(long long AOrderID, const std::string& AFields);
    // True when the last page read carried both paging headers.
    bool PagingHeaders() const { return FPagingHeaders; }

    // ---- Product variations ----
    bool RetrieveProductVariation(long long AProductID, long long AVariationID);
    bool RetrieveProductVariationBySku(long long AProductID, const std::string& ASku);
    bool ListProductVariations(long long AProductID, int APage, int APerPage);
    bool CreateProductVariation(long long AProductID, const std::string& AVariationJSON);
    // Variation id 0 creates (POST to the product's variations).
    bool UpdateProductVariation(long long AProductID, long long AVariationID, const std::string& AVariationJSON);
    bool DeleteProductVariation(long long AProductID, long long AVariationID);
    // POST products/<product id>/variations/batch.
    bool BatchProductVariations(long long AProductID, const std::string& ABatchJSON);

    // ---- Attributes and terms ----
    bool RetrieveAttribute(long long AAttributeID);
    bool ListAttributes();                                      // short outcome rule
    bool CreateAttribute(const TWooPAttribute& AWooPAttribute);  // short outcome rule with the body
    bool UpdateAttribute(const TWooPAttribute& AWooPAttribute);
    bool DeleteAttribute(const TWooPAttribute& AWooPAttribute);
    bool RetrieveAttributeTerm(long long AAttributeID, long long AAttributeTermID);
    bool ListAttributeTerms(long long AAttributeID, int APage, int APerPage);
    bool CreateAttributeTerm(const TWooPAttributeTerm& AWooPAttributeTerm);
    bool UpdateAttributeTerm(const TWooPAttributeTerm& AWooPAttributeTerm);
    bool DeleteAttributeTerm(const TWooPAttributeTerm& AWooPAttributeTerm);

    // ---- Categories, shipping classes, tags ----
    bool RetrieveCategory(long long ACategoryID);
    bool ListCategories(int APage, int APerPage);
    bool CreateCategory(const TWooPCategory& AWooPCategory);
    bool UpdateCategory(const TWooPCategory& AWooPCategory);
    bool DeleteCategory(const TWooPCategory& AWooPCategory);
    bool RetrieveShippingClass(long long AShippingClassID);
    bool ListShippingClasses(int APage, int APerPage);
    bool CreateShippingClass(const TWooPShippingClass& AWooPShippingClass);
    bool UpdateShippingClass(const TWooPShippingClass& AWooPShippingClass);
    bool DeleteShippingClass(const TWooPShippingClass& AWooPShippingClass);
    bool RetrieveTag(long long ATagID);
    bool ListTags(int APage, int APerPage);
    bool CreateTag(const TWooPTag& AWooPTag);
    bool UpdateTag(const TWooPTag& AWooPTag);
    bool DeleteTag(const TWooPTag& AWooPTag);

    // ---- Reviews ----
    bool RetrieveReview(long long AReviewID);
    bool ListReviews(int APage, int APerPage);
    bool CreateReview(const std::string& AReviewJSON);
    bool UpdateReview(long long AReviewID, const std::string& AReviewJSON);
    bool DeleteReview(long long AReviewID);

    // ---- Orders ----
    bool RetrieveOrder(long long AOrderID, const std::string& AStatus);  // status always sent
    // Status always sent. A page whose body is an array of which single
    // elements cannot be parsed (invalid UTF-8, nested too deep) still
    // succeeds, so that the caller can refuse those orders alone
    // (wooj::SplitArray); a body that is no array at all fails as usual.
    bool ListOrders(int APage, int APerPage, const std::string& AStatus);
    bool CreateOrder(const std::string& AOrderJSON);
    bool UpdateOrder(long long AOrderID, const std::string& AOrderJSON);
    // UpdateOrder with {"status": AStatus}, true only when the shop's answer
    // is the order in that status: an answer in any other status (or no
    // order at all) fails with the status the shop reported.
    bool SetOrderStatus(long long AOrderID, const std::string& AStatus);
    // The same for up to 100 orders in one request: POST orders/batch with
    // {"update": [{"id": ..., "status": AStatus}, ...]}. True when the shop
    // answered the batch with an item for each order sent, in order;
    // AResults then holds each order's outcome: true when its item is the
    // order in that status, else false with the text SetOrderStatus would
    // give (the item's error, or the status the shop reported). False
    // (LastErrorMessage) when the batch failed as a whole or its answer does
    // not list the orders sent: none of them counts as done.
    bool SetOrdersStatus(const std::vector<long long>& AOrderIDs, const std::string& AStatus,
                         std::vector<std::pair<bool, std::string>>& AResults);
    bool DeleteOrder(long long AOrderID);

    // The JSON bodies built from taxonomy records (A1, A2, T1, T2, C, N).
    static std::string AttributeCreateBody(const TWooPAttribute& a);
    static std::string AttributeUpdateBody(const TWooPAttribute& a);
    static std::string TermCreateBody(const TWooPAttributeTerm& t);
    static std::string TermUpdateBody(const TWooPAttributeTerm& t);
    static std::string CategoryBody(const TWooPCategory& c);
    static std::string NameDescriptionBody(const std::string& name, const std::string& description);

private:
    enum class Rule { Full, Short, ShortWithBody };
    using Response = HttpResponse;

    // One operation: clears the results, sends the request with exactly these
    // query parameters and this body, applies the outcome rule. A passing
    // fault (gSettings.httpRetries) is tried again after a back-off when the
    // request is safe to repeat; a create whose answer was lost is repeated
    // only after a look-up by its SKU finds nothing. A failure after several
    // tries starts "Failed after N tries: ".
    bool Execute(const std::string& AResource, const std::string& AMethod,
                 const std::vector<std::pair<std::string, std::string>>& AQuery, const std::string* ABody,
                 Rule ARule = Rule::Full);
    // The outcome rule applied to the answer in FResponse (or to the
    // transport error when no answer came).
    bool Outcome(Rule ARule, bool APerformed, const std::string& ATransportError);
    bool Perform(const std::vector<std::pair<std::string, std::string>>& AQuery, const std::string* ABody,
                 Response& AResponse, std::string& ATransportError);
    std::string Scrub(std::string AText) const;
    // "Code: " + code + ", Message: " + message of a WooCommerce error object.
    std::string ErrorBodyText(const nlohmann::json& AError) const;
    // What the last answer's headers add to an error text: the target of a
    // redirect, the wait a 429 or 503 asks for ("" when neither).
    std::string AnswerAdvice() const;
    // True (with the results set) when a look-up by this SKU must not be sent.
    bool RefuseSku(const std::string& ASku);
    // The element of the last answer whose SKU is ASku, as JSON text in
    // AProductJSON ("" when the shop holds none); false with
    // LastErrorMessage when the answer is no list of products.
    bool TakeSkuMatch(const std::string& ASku, std::string& AProductJSON);
    // True when `AOrder` (an order as the shop answered with it) is in
    // status AStatus; else false with the text that says what it is.
    static bool OrderInStatus(const nlohmann::json* AOrder, const std::string& AStatus, std::string& AError);

    std::unique_ptr<HttpTransfer> FTransfer;  // this object's connection handle on the shared cache
    // One page of a listing with exactly these query parameters; sets the paging figures.
    bool ListPage(const std::string& AResource, const std::vector<std::pair<std::string, std::string>>& AQuery);

    bool FElementwise = false;    // ListOrders: an array of partly unreadable elements counts as JSON
    bool FPagingHeaders = false;  // the last page read carried X-WP-Total and X-WP-TotalPages
    int FTransportCode = 0;  // libcurl's code for the last try (0: an answer came)
    int FTries = 0;
    TWooAuth FAuthentication = TWooAuth::Auto;
    std::string FResource;
    std::string FMethod = "GET";
    Response FResponse;

    std::string FBaseURL;
    std::string FConsumerKey;
    std::string FConsumerSecret;
    std::string FLastResponse;
    std::string FLastErrorMessage;
    int FXWPTotal = 0;
    int FXWPTotalPages = 0;
};

// ---- Process-wide transport switches ----------------------------------------------

// Connection reuse across client objects (on by default). Off, every request
// opens a new connection (used by the benchmark to show what reuse saves).
void woo_SetConnectionReuse(bool on);
bool woo_ConnectionReuse();
// Makes every transfer in flight, and every new one, fail at once with
// (this is the service's abort flag, base/AbortFlag.h, which a hard close sets)
// "The request was cancelled because the service is closing." until cleared.
// Safe to call from any thread (the window's Close).
void woo_AbortTransfers(bool abort);
bool woo_AbortRequested();
// Drops the cached connections and sessions (tests).
void woo_ResetConnectionCache();

// True for a shop address on plain http:// (no TLS).
bool woo_IsPlainHttp(const std::string& AURL);
// The start-up warning for such an address.
std::string woo_PlainHttpWarning(const std::string& AURL);

}  // namespace tobrix
