// The one gateway from the service to the shop: WooCommerce REST API v3 over
// HTTP(S) with Basic authentication. Every operation returns a Boolean and
// leaves the answer's body in LastResponse (success) or a text in
// LastErrorMessage (failure); no operation throws.
//
// Transport (libcurl): connections, TLS sessions and name look-ups are kept in
// one cache shared by every client object, so that a client made per task
// reuses the connection of the previous task (transfers on that cache take
// turns: libcurl does not support it from concurrent threads). Connect and whole-request
// time-outs come from gSettings; certificates are verified, with gSettings.caFile
// as an extra trust anchor. Redirects are not followed (a redirected POST would
// silently become a GET). The consumer secret never appears in an error text.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tobrix {

class TWooPAttribute;
class TWooPAttributeTerm;
class TWooPCategory;
class TWooPShippingClass;
class TWooPTag;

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

    // Sets the resource path and HTTP method of the next request.
    void ConfigureRequest(const std::string& AResource, const std::string& AMethod);

    // Paging probe: GET wp-json/wc/v3/<AResource> with status, type and
    // per_page each only when given; fills XWPTotal (default 1) and
    // XWPTotalPages (default 10) from the paging headers.
    bool RetrieveTotalPages(const std::string& AStatus, const std::string& AResource, const std::string& AType,
                            int APerPage);

    // ---- Customers ----
    bool RetrieveCustomer(long long ACustomerID);
    bool ListCustomers(int APage, int APerPage);
    bool CreateCustomer(const std::string& ACustomerJSON);
    bool UpdateCustomer(long long ACustomerID, const std::string& ACustomerJSON);
    bool DeleteCustomer(long long ACustomerID);
    bool RetrieveCustomerDownloads(long long ACustomerID);

    // ---- Products ----
    bool RetrieveProduct(long long AProductID);
    bool RetrieveProductBySku(const std::string& ASku);
    bool ListProducts(int APage, int APerPage);
    bool CreateProduct(const std::string& AProductJSON);
    // Id 0 creates (POST to the collection).
    bool UpdateProduct(long long AProductID, const std::string& AProductJSON);
    bool DeleteProduct(long long AProductID);

    // ---- Product variations ----
    bool RetrieveProductVariation(long long AProductID, long long AVariationID);
    bool RetrieveProductVariationBySku(long long AProductID, const std::string& ASku);
    bool ListProductVariations(long long AProductID, int APage, int APerPage);
    bool CreateProductVariation(long long AProductID, const std::string& AVariationJSON);
    // Variation id 0 creates (POST to the product's variations).
    bool UpdateProductVariation(long long AProductID, long long AVariationID, const std::string& AVariationJSON);
    bool DeleteProductVariation(long long AProductID, long long AVariationID);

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
    bool ListOrders(int APage, int APerPage, const std::string& AStatus);  // status always sent
    bool CreateOrder(const std::string& AOrderJSON);
    bool UpdateOrder(long long AOrderID, const std::string& AOrderJSON);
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
    struct Response {
        long status = 0;
        std::string statusText;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string header(const std::string& name, bool& found) const;
    };

    // One operation: clears the results, sends the request with exactly these
    // query parameters and this body, applies the outcome rule.
    bool Execute(const std::string& AResource, const std::string& AMethod,
                 const std::vector<std::pair<std::string, std::string>>& AQuery, const std::string* ABody,
                 Rule ARule = Rule::Full);
    bool Perform(const std::vector<std::pair<std::string, std::string>>& AQuery, const std::string* ABody,
                 Response& AResponse, std::string& ATransportError);
    std::string Scrub(std::string AText) const;

    void* FCurl = nullptr;  // the easy handle of this object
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
// (this is the service's abort flag, app/AbortFlag.h, which a hard close sets)
// "The request was cancelled because the service is closing." until cleared.
// Safe to call from any thread (the window's Close).
void woo_AbortTransfers(bool abort);
bool woo_AbortRequested();
// Drops the cached connections and sessions (tests).
void woo_ResetConnectionCache();

}  // namespace tobrix
