#include "woo/api/TWooCommerceAPI.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

#include "base/AbortFlag.h"
#include "base/RowFaults.h"
#include "base/SysECommUtils.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "net/HttpTransport.h"
#include "woo/WooRecordJson.h"
#include "woo/api/WooApiRequests.h"
#include "woo/api/WooOAuth.h"
#include "woo/api/WooSku.h"

namespace tobrix {

using namespace wooapi;

namespace {

void replaceAll(std::string& s, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size())) s.replace(p, what.size(), with);
}

// A header value read the way the probe needs it: a whole 32-bit integer, else the default.
int headerInt(const std::string& value, bool found, int def) {
    if (!found) return def;
    const std::string v = sfg_Trim(value);
    try {
        size_t used = 0;
        long long n = std::stoll(v, &used);
        if (used != v.size() || n < INT32_MIN || n > INT32_MAX) return def;
        return static_cast<int>(n);
    } catch (const std::exception&) {
        return def;
    }
}

// Bodies copied into an error text are cut here.
const size_t kExcerpt = 1000;

// The body itself when short, else its start (cut at a character boundary)
// and the byte count.
std::string excerpt(const std::string& body) {
    if (body.size() <= kExcerpt) return body;
    size_t cut = kExcerpt;
    while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
    return body.substr(0, cut) + " ... (" + std::to_string(body.size()) + " bytes in all)";
}

bool isJson(const std::string& body) { return wooj::Parse(body).has_value(); }

}  // namespace

// ---- Switches ------------------------------------------------------------------------------------

void woo_SetConnectionReuse(bool on) { http_SetConnectionReuse(on); }
bool woo_ConnectionReuse() { return http_ConnectionReuse(); }
void woo_AbortTransfers(bool abort) { app_AbortFlag().store(abort); }
bool woo_AbortRequested() { return app_AbortRequested(); }
void woo_ResetConnectionCache() { http_ResetConnectionCache(); }

bool woo_IsPlainHttp(const std::string& AURL) { return sfg_Lower(sfg_Trim(AURL)).rfind("http://", 0) == 0; }

std::string woo_PlainHttpWarning(const std::string& AURL) {
    return "The shop address \"" + AURL +
           "\" is plain HTTP: requests are signed with OAuth 1.0a, but orders, customers and prices travel "
           "unencrypted. Use https:// where the shop offers it.";
}

// ---- Construction -------------------------------------------------------------------------------

TWooCommerceAPI::TWooCommerceAPI() : FTransfer(std::make_unique<HttpTransfer>()) {}

TWooCommerceAPI::TWooCommerceAPI(const std::string& ABaseURL, const std::string& AConsumerKey,
                                 const std::string& AConsumerSecret)
    : TWooCommerceAPI() {
    SetBaseURL(ABaseURL);
    SetConsumerKey(AConsumerKey);
    SetConsumerSecret(AConsumerSecret);
}

TWooCommerceAPI::~TWooCommerceAPI() = default;

void TWooCommerceAPI::ConfigureRequest(const std::string& AResource, const std::string& AMethod) {
    FResource = AResource;
    FMethod = AMethod;
}

bool TWooCommerceAPI::SignsWithOAuth() const {
    return FAuthentication == TWooAuth::OAuth || (FAuthentication == TWooAuth::Auto && woo_IsPlainHttp(FBaseURL));
}

std::string TWooCommerceAPI::LastHeader(const std::string& AName, bool* AFound) const {
    bool found = false;
    std::string v = FResponse.header(AName, found);
    if (AFound) *AFound = found;
    return v;
}

std::string TWooCommerceAPI::Scrub(std::string AText) const {
    // Short secrets would match ordinary words; WooCommerce's are 43 characters.
    if (FConsumerSecret.size() >= 4) {
        replaceAll(AText, sfg_Base64(FConsumerKey + ":" + FConsumerSecret), "*****");
        replaceAll(AText, FConsumerSecret, "*****");
    }
    return AText;
}

// ---- Transport ------------------------------------------------------------------------------------

bool TWooCommerceAPI::Perform(const Query& AQuery, const std::string* ABody, Response& AResponse,
                              std::string& ATransportError) {
    std::string base = FBaseURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string resource = FResource;
    while (!resource.empty() && resource.front() == '/') resource.erase(0, 1);
    HttpRequest request;
    request.method = FMethod;
    request.url = base + "/" + resource;
    Query params = AQuery;
    const bool oauth = SignsWithOAuth();
    if (oauth) {
        const Query signature = oauth_SignRequest(FMethod, request.url, AQuery, FConsumerKey, FConsumerSecret);
        params.insert(params.end(), signature.begin(), signature.end());
    }
    std::string query;
    for (const auto& [k, v] : params) query += (query.empty() ? "" : "&") + http_Escape(k) + "=" + http_Escape(v);
    if (!query.empty()) request.url += (request.url.find('?') == std::string::npos ? "?" : "&") + query;
    request.headers.push_back("Accept: application/json");
    if (ABody) request.headers.push_back("Content-Type: application/json");
    request.body = ABody;
    // Over plain HTTP the request is signed and the secret never sent.
    request.basicAuth = !oauth;
    request.user = FConsumerKey;
    request.password = FConsumerSecret;

    const bool answered = FTransfer->Perform(request, AResponse, ATransportError);
    FTransportCode = AResponse.transportCode;
    if (!answered && FTransportCode == CURLE_FILESIZE_EXCEEDED) ATransportError = "The shop's answer is larger than 64 MB.";
    return answered;
}

// ---- The outcome rule -------------------------------------------------------------------------------

std::string TWooCommerceAPI::AnswerAdvice() const {
    bool found = false;
    const long status = FResponse.status;
    if (status >= 300 && status <= 399) {
        const std::string location = FResponse.header("Location", found);
        if (found) return " (the shop redirects to " + location + ")";
    }
    if (status == 429 || status == 503) {
        const std::string after = sfg_Trim(FResponse.header("Retry-After", found));
        if (found && !after.empty()) {
            const bool seconds = after.find_first_not_of("0123456789") == std::string::npos;
            return " (the shop asks to retry after " + after + (!seconds ? "" : after == "1" ? " second" : " seconds") + ")";
        }
    }
    return "";
}

// ---- Retries ------------------------------------------------------------------------------------------

namespace {

// What a failed try tells about the request.
enum class Fate {
    Final,    // an answer to keep (success or a definite refusal) or a fault no retry mends
    Refused,  // the shop certainly did not act on it: safe to send again
    Unknown,  // the shop may have acted on it (time-out, cut connection, gateway error)
};

Fate fateOf(int transportCode, bool performed, long status, const std::string& body) {
    if (!performed) {
        switch (static_cast<CURLcode>(transportCode)) {
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
                return Fate::Refused;
            case CURLE_OPERATION_TIMEDOUT:
            case CURLE_SEND_ERROR:
            case CURLE_RECV_ERROR:
            case CURLE_GOT_NOTHING:
            case CURLE_PARTIAL_FILE:
            case CURLE_HTTP2:
            case CURLE_HTTP2_STREAM:
                return Fate::Unknown;
            default:
                return Fate::Final;
        }
    }
    if (status == 429 || status == 503) return Fate::Refused;
    if (status == 502 || status == 504) return Fate::Unknown;
    // WooCommerce's own 500 carries a JSON error: a definite answer. A 500
    // page of the web server or a PHP fatal error is the host in trouble.
    if (status == 500) return isJson(body) && !sfg_Trim(body).empty() ? Fate::Final : Fate::Unknown;
    return Fate::Final;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A request that may be sent twice without a second effect: reads, updates,
// deletes, a POST to an existing object (WooCommerce's update of a term) and
// a batch that only updates or deletes.
bool repeatable(const std::string& method, const std::string& resource, const std::string* body) {
    if (method != "POST") return true;
    const size_t slash = resource.find_last_of('/');
    const std::string last = slash == std::string::npos ? resource : resource.substr(slash + 1);
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos) return true;
    if (last == "batch") {
        std::optional<nlohmann::json> doc = body ? wooj::Parse(*body) : std::nullopt;
        if (!doc || !doc->is_object()) return false;
        auto create = doc->find("create");
        return create == doc->end() || (create->is_array() && create->empty());
    }
    return false;
}

// The SKU of a product or variation being created ("" when the request is
// no such create or names no SKU the shop could be asked about).
std::string createdSku(const std::string& resource, const std::string* body) {
    const bool products = resource == kPrefix + "products";
    const bool variations = resource.rfind(kPrefix + "products/", 0) == 0 && endsWith(resource, "/variations");
    if ((!products && !variations) || !body) return "";
    std::optional<nlohmann::json> doc = wooj::Parse(*body);
    if (!doc || !doc->is_object()) return "";
    const std::string sku = wooj::Text(*doc, "sku");
    return woo_SkuLookupAllowed(sku) ? sku : "";
}

// Whole seconds of a Retry-After header; -1 when absent or a date.
long retryAfterSeconds(const std::string& value, bool found) {
    const std::string v = sfg_Trim(value);
    if (!found || v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stol(v);
}

long jittered(long ms) {
    thread_local std::mt19937 rng{std::random_device{}()};
    // Between half and all of the wait, so that several services do not come back together.
    std::uniform_int_distribution<long> pick(ms / 2, ms);
    return pick(rng);
}

// Waits, in small steps, unless the service closes first (false then).
bool backOff(long ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        syss_ProcessMessages();  // the operator's Stop and Close are seen while waiting
        if (app_AbortRequested()) return false;
        std::this_thread::sleep_for(std::min(std::chrono::milliseconds(20),
                                             std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 until - std::chrono::steady_clock::now()) +
                                                 std::chrono::milliseconds(1)));
    }
    return !app_AbortRequested();
}

std::string triesText(int tries) { return "Failed after " + std::to_string(tries) + " tries: "; }

// True when a failed call says that the shop as a whole cannot serve the
// service, rather than that one request was refused: no answer at all, the
// server in trouble (5xx other than WooCommerce's own JSON error), the keys
// refused (401, 403), a redirect (the
// address is not the shop's own), an address that leads to no REST API (a
// 404 that is not WooCommerce's own error, or its "rest_no_route"), or an
// answer that is not JSON.
bool shopUnusable(bool performed, long status, const std::string& body) {
    if (!performed) return true;
    std::optional<nlohmann::json> doc = body.empty() ? std::nullopt : wooj::Parse(body);
    // WooCommerce's own 500 with its JSON error answers this one request.
    if (status == 500 && doc && doc->is_object() && !wooj::Text(*doc, "code").empty()) return false;
    if (status >= 500 || status == 401 || status == 403 || (status >= 300 && status <= 399) || status < 200)
        return true;
    if (status >= 200 && status <= 299) return !body.empty() && !doc;
    if (status == 404) {
        if (!doc || !doc->is_object()) return true;
        return wooj::Text(*doc, "code") == "rest_no_route" || wooj::Text(*doc, "code").empty();
    }
    return false;
}

}  // namespace

bool TWooCommerceAPI::Execute(const std::string& AResource, const std::string& AMethod, const Query& AQuery,
                              const std::string* ABody, Rule ARule) {
    const bool canRepeat = repeatable(AMethod, AResource, ABody);
    const std::string sku = canRepeat ? "" : createdSku(AResource, ABody);
    const long retries = std::max(0L, gSettings.httpRetries);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(gSettings.httpCallDeadline > 0 ? gSettings.httpCallDeadline : 300);
    FTries = 0;
    bool ok = false;
    bool lastPerformed = false;
    for (;;) {
        ++FTries;
        ConfigureRequest(AResource, AMethod);
        FResponse = Response{};
        std::string transportError;
        const bool performed = Perform(AQuery, ABody, FResponse, transportError);
        lastPerformed = performed;
        ok = Outcome(ARule, performed, transportError);
        if (ok || FTries > retries) break;
        const Fate fate = fateOf(FTransportCode, performed, FResponse.status, FResponse.body);
        if (fate == Fate::Final) break;
        // A create whose fate is unknown is sent again only once a look-up
        // shows the shop does not hold it; without a way to look, it is not
        // sent again.
        if (fate == Fate::Unknown && !canRepeat && sku.empty()) {
            FLastErrorMessage += " (not sent again: the shop may have acted on it)";
            break;
        }
        long waitMs = gSettings.httpRetryWaitMs > 0 ? gSettings.httpRetryWaitMs : 1000;
        for (int i = 1; i < FTries && waitMs < 3600000; ++i) waitMs *= 2;
        waitMs = jittered(waitMs);
        bool found = false;
        const std::string retryAfter = FResponse.header("Retry-After", found);
        const long after = retryAfterSeconds(retryAfter, found);
        if (after >= 0) waitMs = std::min(after, std::max(0L, gSettings.httpRetryAfterMax)) * 1000;
        if (std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs) > deadline) break;
        const std::string why = performed ? "HTTP " + std::to_string(FResponse.status) : transportError;
        syss_WriteMemo("The shop did not answer " + AMethod + " " + AResource + " (" + Scrub(why) + "): trying again in " +
                           std::to_string(waitMs) + " ms (try " + std::to_string(FTries + 1) + " of " +
                           std::to_string(retries + 1) + ")",
                       lmtWarning);
        if (!backOff(waitMs)) {
            FLastResponse.clear();
            FLastErrorMessage = kHttpAbortText;
            return false;
        }
        if (fate == Fate::Unknown && !canRepeat) {
            TWooCommerceAPI probe(FBaseURL, FConsumerKey, FConsumerSecret);
            probe.SetAuthentication(FAuthentication);
            if (!probe.Execute(AResource, "GET", {{"sku", sku}}, nullptr)) {
                FLastErrorMessage = triesText(FTries) + "the create's answer was lost and the look-up by SKU \"" + sku +
                                    "\" failed: " + probe.LastErrorMessage();
                return false;
            }
            nlohmann::json element;
            std::string badAnswer;
            if (woo_MatchSku(probe.LastResponse(), sku, element, badAnswer) == TSkuMatch::Found) {
                // The first try did make it: its object is the answer.
                FLastResponse = element.dump();
                FLastErrorMessage.clear();
                return true;
            }
        }
    }
    if (!ok && FTries > 1) {
        if (FLastErrorMessage.empty()) FLastErrorMessage = http_StatusError(FResponse.status, FResponse.statusText);
        FLastErrorMessage = triesText(FTries) + FLastErrorMessage;
    }
    // For the service cycle: a shop that cannot serve the row fails it; a
    // change the shop accepted is work done.
    if (!ok && !app_AbortRequested() && shopUnusable(lastPerformed, FResponse.status, FResponse.body))
        base_NoteFault(FaultArea::Shop, AMethod + " " + AResource + ": " + FLastErrorMessage);
    if (ok && AMethod != "GET") base_NoteWork();
    return ok;
}

bool TWooCommerceAPI::Outcome(Rule ARule, bool APerformed, const std::string& ATransportError) {
    try {
        FLastResponse.clear();
        FLastErrorMessage.clear();
        if (!APerformed) {
            FLastErrorMessage = Scrub(ATransportError);
            return false;
        }
        const long status = FResponse.status;
        const std::string& body = FResponse.body;
        const bool success = status >= 200 && status <= 299;
        if (success && !body.empty() && !isJson(body) && !(FElementwise && wooj::SplitArray(body))) {
            // A PHP notice before the JSON, or a host's HTML page in place of it.
            if (ARule != Rule::Full) FLastResponse = body;
            FLastErrorMessage = Scrub("The shop answered " + std::to_string(status) + " " + FResponse.statusText +
                                      " with a body that is not JSON: " + excerpt(body));
            return false;
        }
        if (ARule != Rule::Full) {
            FLastResponse = body;
            if (success) return true;
            FLastErrorMessage = Scrub(http_StatusError(
                status, ARule == Rule::ShortWithBody ? FResponse.statusText + kCR + excerpt(body) : FResponse.statusText));
            FLastErrorMessage += Scrub(AnswerAdvice());
            return false;
        }
        if (status < 200) {
            FLastErrorMessage = http_StatusError(status, FResponse.statusText);
            return false;
        }
        if (success) {
            FLastResponse = body;
            return true;
        }
        std::optional<nlohmann::json> err = wooj::Parse(body);
        if (!err) {
            FLastErrorMessage = Scrub(excerpt(body));
        } else if (err->is_object()) {
            FLastErrorMessage = ErrorBodyText(*err);
        }
        const std::string advice = AnswerAdvice();
        // A redirect or a request to wait says so even without a body.
        if (FLastErrorMessage.empty() && !advice.empty()) FLastErrorMessage = http_StatusError(status, FResponse.statusText);
        FLastErrorMessage += Scrub(advice);
        return false;
    } catch (const std::exception& e) {
        FLastResponse.clear();
        FLastErrorMessage = Scrub(e.what());
        return false;
    }
}

bool TWooCommerceAPI::ListProductsBySkus(const std::vector<std::string>& ASkus, int APage, int APerPage,
                                         const std::string& AFields) {
    FXWPTotalPages = 0;
    std::string skus;
    for (const std::string& sku : ASkus) skus += (skus.empty() ? "" : ",") + sku;
    Query q{{"sku", skus}};
    for (auto& p : wooapi::orderedPaging(APage, APerPage)) q.push_back(p);
    if (!AFields.empty()) q.emplace_back("_fields", AFields);
    if (!Execute(kPrefix + "products", "GET", q, nullptr)) return false;
    bool found;
    const std::string pages = FResponse.header("X-WP-TotalPages", found);
    FXWPTotalPages = headerInt(pages, found, 1);
    return true;
}

bool TWooCommerceAPI::ListPage(const std::string& AResource, const Query& AQuery) {
    FXWPTotal = 0;
    FXWPTotalPages = 0;
    FPagingHeaders = false;
    if (!Execute(kPrefix + AResource, "GET", AQuery, nullptr)) return false;
    bool haveTotal = false, havePages = false;
    const std::string total = FResponse.header("X-WP-Total", haveTotal);
    const std::string pages = FResponse.header("X-WP-TotalPages", havePages);
    FXWPTotal = headerInt(total, haveTotal, 0);
    FXWPTotalPages = headerInt(pages, havePages, 0);
    FPagingHeaders = haveTotal && havePages;
    return true;
}

bool TWooCommerceAPI::ListProductsPage(int APage, int APerPage, const std::string& AStatus, const std::string& AFields) {
    Query q = wooapi::orderedPaging(APage, APerPage);
    if (!AStatus.empty()) q.emplace_back("status", AStatus);
    if (!AFields.empty()) q.emplace_back("_fields", AFields);
    return ListPage("products", q);
}

bool TWooCommerceAPI::ListProductVariationsPage(long long AProductID, int APage, int APerPage,
                                                const std::string& AFields) {
    Query q = wooapi::orderedPaging(APage, APerPage);
    if (!AFields.empty()) q.emplace_back("_fields", AFields);
    return ListPage("products/" + wooapi::id(AProductID) + "/variations", q);
}

bool TWooCommerceAPI::ListOrdersPage(int APage, int APerPage, const std::string& AStatus, const std::string& AAfterGmt,
                                     const std::string& AFields) {
    Query q = wooapi::orderedPaging(APage, APerPage);
    if (!AStatus.empty()) q.emplace_back("status", AStatus);
    if (!AAfterGmt.empty()) {
        q.emplace_back("after", AAfterGmt);
        q.emplace_back("dates_are_gmt", "true");
    }
    if (!AFields.empty()) q.emplace_back("_fields", AFields);
    return ListPage("orders", q);
}

bool TWooCommerceAPI::RetrieveOrderFields(long long AOrderID, const std::string& AFields) {
    Query q;
    if (!AFields.empty()) q.emplace_back("_fields", AFields);
    return Execute(kPrefix + "orders/" + wooapi::id(AOrderID), "GET", q, nullptr);
}

std::string TWooCommerceAPI::ErrorBodyText(const nlohmann::json& AError) const {
    return Scrub("Code: " + wooj::Text(AError, "code") + ", Message: " + wooj::Text(AError, "message"));
}

bool TWooCommerceAPI::BatchItemSucceeded(const nlohmann::json& AItem, std::string& AError) const {
    AError.clear();
    const nlohmann::json* error = wooj::Member(AItem, "error");
    if (!error || error->is_null()) return true;
    AError = error->is_object() ? ErrorBodyText(*error) : Scrub(wooj::ValueText(*error));
    return false;
}

bool TWooCommerceAPI::RetrieveTotalPages(const std::string& AStatus, const std::string& AResource,
                                         const std::string& AType, int APerPage) {
    FXWPTotal = 0;
    FXWPTotalPages = 0;
    Query q;
    if (!AStatus.empty()) q.emplace_back("status", AStatus);
    if (!AType.empty()) q.emplace_back("type", AType);
    if (APerPage > 0) q.emplace_back("per_page", std::to_string(APerPage));
    // Only the headers count here: a first page with an element that cannot
    // be read is still a listing (its pages are read element by element).
    FElementwise = true;
    const bool ok = Execute(kPrefix + AResource, "GET", q, nullptr);
    FElementwise = false;
    if (!ok) return false;
    bool found;
    std::string v = FResponse.header("X-WP-Total", found);
    FXWPTotal = headerInt(v, found, 1);
    v = FResponse.header("X-WP-TotalPages", found);
    FXWPTotalPages = headerInt(v, found, 10);
    return true;
}

}  // namespace tobrix
