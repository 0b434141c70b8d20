#include "woo/api/TWooCommerceAPI.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/AbortFlag.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "woo/WooRecordJson.h"
#include "woo/api/WooApiRequests.h"
#include "woo/api/WooOAuth.h"

namespace tobrix {

using namespace wooapi;

namespace {

const std::string kAbortText = "The request was cancelled because the service is closing.";
const size_t kMaxBody = 64u * 1024u * 1024u;


std::atomic<bool> gReuse{true};

// ---- The shared connection cache ----------------------------------------------------

struct ShareCache {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<ShareCache*>(user)->locks[static_cast<size_t>(data)].lock();
}

void unlockShare(CURL*, curl_lock_data data, void* user) {
    static_cast<ShareCache*>(user)->locks[static_cast<size_t>(data)].unlock();
}

std::mutex gCacheMutex;
ShareCache* gCache = nullptr;
// libcurl does not support one shared connection cache used by concurrent
// threads, so transfers on the shared cache take turns. The service does its
// HTTP work on one thread; this only guards against a second caller.
std::mutex gTransferMutex;

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The cache every client object attaches to; made on first use.
ShareCache* sharedCache() {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    if (!gCache) {
        auto* c = new ShareCache;
        c->share = curl_share_init();
        if (c->share) {
            curl_share_setopt(c->share, CURLSHOPT_LOCKFUNC, lockShare);
            curl_share_setopt(c->share, CURLSHOPT_UNLOCKFUNC, unlockShare);
            curl_share_setopt(c->share, CURLSHOPT_USERDATA, c);
            curl_share_setopt(c->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
            curl_share_setopt(c->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            curl_share_setopt(c->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        }
        gCache = c;
    }
    return gCache;
}

// ---- libcurl callbacks ---------------------------------------------------------------------

struct Transfer {
    std::string* body;
    std::vector<std::pair<std::string, std::string>>* headers;
    std::string* statusText;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->body->size() + n > kMaxBody) {
        t->tooLarge = true;
        return 0;
    }
    t->body->append(data, n);
    return n;
}


size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after 100 Continue, say) starts a new header set.
        t->headers->clear();
        size_t sp1 = line.find(' ');
        size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
        *t->statusText = sp2 == std::string::npos ? "" : sfg_Trim(line.substr(sp2 + 1));
        return n;
    }
    size_t colon = line.find(':');
    if (colon != std::string::npos) t->headers->emplace_back(sfg_Trim(line.substr(0, colon)), sfg_Trim(line.substr(colon + 1)));
    return n;
}

int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return app_AbortRequested() ? 1 : 0; }

// The configured CA file, and whether loading it failed.
struct CaFile {
    std::string path;
    bool unusable = false;
};

// Adds the configured CA file to the trust store next to the system's.
CURLcode onSslContext(CURL*, void* sslctx, void* user) {
    auto* file = static_cast<CaFile*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    if (!store || X509_STORE_load_file(store, file->path.c_str()) != 1) {
        file->unusable = true;
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

// Why a CA file cannot serve ("" when it can be opened for reading).
std::string unreadable(const std::string& path) {
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::strerror(errno ? errno : ENOENT);
    std::fclose(f);
    return "";
}

bool sslContextSupported() {
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    return v && v->ssl_version && std::string(v->ssl_version).rfind("OpenSSL", 0) == 0;
}

const char* reasonPhrase(long status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 413: return "Payload Too Large";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

std::string httpError(long status, const std::string& text) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "HTTP Error: %ld - ", status);
    return buf + text;
}

std::string base64(const std::string& in) {
    static const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int val = 0, bits = -6;
    for (unsigned char c : in) {
        val = (val << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out.push_back(chars[(val >> bits) & 0x3F]);
            bits -= 6;
        }
    }
    if (bits > -6) out.push_back(chars[((val << 8) >> (bits + 8)) & 0x3F]);
    while (out.size() % 4) out.push_back('=');
    return out;
}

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

void woo_SetConnectionReuse(bool on) { gReuse = on; }
bool woo_ConnectionReuse() { return gReuse.load(); }
void woo_AbortTransfers(bool abort) { app_AbortFlag().store(abort); }
bool woo_AbortRequested() { return app_AbortRequested(); }

void woo_ResetConnectionCache() {
    std::lock_guard<std::mutex> turn(gTransferMutex);
    std::lock_guard<std::mutex> lock(gCacheMutex);
    if (gCache && gCache->share && curl_share_cleanup(gCache->share) == CURLSHE_OK) {
        delete gCache;
        gCache = nullptr;
    }
    // A cache still in use by a live client stays; it is reused.
}

bool woo_IsPlainHttp(const std::string& AURL) { return sfg_Lower(sfg_Trim(AURL)).rfind("http://", 0) == 0; }

std::string woo_PlainHttpWarning(const std::string& AURL) {
    return "The shop address \"" + AURL +
           "\" is plain HTTP: requests are signed with OAuth 1.0a, but orders, customers and prices travel "
           "unencrypted. Use https:// where the shop offers it.";
}

// ---- Construction -------------------------------------------------------------------------------

TWooCommerceAPI::TWooCommerceAPI() {
    globalInit();
    FCurl = curl_easy_init();
}

TWooCommerceAPI::TWooCommerceAPI(const std::string& ABaseURL, const std::string& AConsumerKey,
                                 const std::string& AConsumerSecret)
    : TWooCommerceAPI() {
    SetBaseURL(ABaseURL);
    SetConsumerKey(AConsumerKey);
    SetConsumerSecret(AConsumerSecret);
}

TWooCommerceAPI::~TWooCommerceAPI() {
    if (FCurl) curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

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

std::string TWooCommerceAPI::Response::header(const std::string& name, bool& found) const {
    for (const auto& [k, v] : headers) {
        if (sfg_SameText(k, name)) {
            found = true;
            return v;
        }
    }
    found = false;
    return "";
}

std::string TWooCommerceAPI::Scrub(std::string AText) const {
    // Short secrets would match ordinary words; WooCommerce's are 43 characters.
    if (FConsumerSecret.size() >= 4) {
        replaceAll(AText, base64(FConsumerKey + ":" + FConsumerSecret), "*****");
        replaceAll(AText, FConsumerSecret, "*****");
    }
    return AText;
}

// ---- Transport ------------------------------------------------------------------------------------

bool TWooCommerceAPI::Perform(const Query& AQuery, const std::string* ABody, Response& AResponse,
                              std::string& ATransportError) {
    CURL* h = static_cast<CURL*>(FCurl);
    if (!h) {
        ATransportError = "The HTTP client could not be created.";
        return false;
    }
    if (app_AbortRequested()) {
        ATransportError = kAbortText;
        return false;
    }
    curl_easy_reset(h);

    std::string base = FBaseURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string resource = FResource;
    while (!resource.empty() && resource.front() == '/') resource.erase(0, 1);
    std::string url = base + "/" + resource;
    Query params = AQuery;
    const bool oauth = SignsWithOAuth();
    if (oauth) {
        const Query signature = oauth_SignRequest(FMethod, url, AQuery, FConsumerKey, FConsumerSecret);
        params.insert(params.end(), signature.begin(), signature.end());
    }
    std::string query;
    for (const auto& [k, v] : params) {
        char* ek = curl_easy_escape(h, k.c_str(), static_cast<int>(k.size()));
        char* ev = curl_easy_escape(h, v.c_str(), static_cast<int>(v.size()));
        if (!ek || !ev) {
            curl_free(ek);
            curl_free(ev);
            ATransportError = "Out of memory while building the request.";
            return false;
        }
        query += (query.empty() ? "" : "&") + std::string(ek) + "=" + ev;
        curl_free(ek);
        curl_free(ev);
    }
    if (!query.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + query;

    // An extra CA file serves HTTPS only; one that cannot be read is named
    // here rather than left to the TLS layer's words.
    CaFile caFile{sfg_Lower(url).rfind("https://", 0) == 0 ? gSettings.caFile : ""};
    if (!caFile.path.empty()) {
        if (const std::string why = unreadable(caFile.path); !why.empty()) {
            ATransportError = "The CA file \"" + caFile.path + "\" (setting CAFile) cannot be read: " + why + ".";
            return false;
        }
    }

    Transfer t{&AResponse.body, &AResponse.headers, &AResponse.statusText};
    char errbuf[CURL_ERROR_SIZE] = {0};
    struct curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: application/json");
    headers = curl_slist_append(headers, "Expect:");
    if (ABody) headers = curl_slist_append(headers, "Content-Type: application/json");

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!oauth) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERNAME, FConsumerKey.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, FConsumerSecret.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, ("Tobrix/" + sm_Version()).c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, gSettings.httpConnectTimeout > 0 ? gSettings.httpConnectTimeout * 1000 : 15000L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, gSettings.httpTimeout > 0 ? gSettings.httpTimeout * 1000 : 120000L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.path.empty()) {
        if (sslContextSupported()) {
#if LIBCURL_VERSION_NUM >= 0x075700
            curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
            curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
            curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &caFile);
        } else {
            curl_easy_setopt(h, CURLOPT_CAINFO, caFile.path.c_str());
        }
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    if (gReuse.load()) {
        ShareCache* cache = sharedCache();
        if (cache->share) curl_easy_setopt(h, CURLOPT_SHARE, cache->share);
    } else {
        curl_easy_setopt(h, CURLOPT_SHARE, nullptr);
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    }

    if (FMethod == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (FMethod == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, FMethod.c_str());
    }
    if (ABody) {
        if (FMethod == "GET") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, ABody->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody->size()));
    }

    std::unique_lock<std::mutex> turn(gTransferMutex, std::defer_lock);
    if (gReuse.load()) turn.lock();
    const CURLcode rc = curl_easy_perform(h);
    if (turn.owns_lock()) turn.unlock();
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &AResponse.status);
    // Nothing of this call may stay on the handle (the body and headers belong to this frame).
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);
    if (AResponse.statusText.empty()) AResponse.statusText = reasonPhrase(AResponse.status);

    if (rc != CURLE_OK) {
        if (rc == CURLE_ABORTED_BY_CALLBACK) ATransportError = kAbortText;
        else if (t.tooLarge) ATransportError = "The shop's answer is larger than 64 MB.";
        else if (caFile.unusable)
            ATransportError = "The CA file \"" + caFile.path + "\" (setting CAFile) holds no certificate that can be read.";
        else ATransportError = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        return false;
    }
    return true;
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

bool TWooCommerceAPI::Execute(const std::string& AResource, const std::string& AMethod, const Query& AQuery,
                              const std::string* ABody, Rule ARule) {
    try {
        FLastResponse.clear();
        FLastErrorMessage.clear();
        ConfigureRequest(AResource, AMethod);
        FResponse = Response{};
        std::string transportError;
        if (!Perform(AQuery, ABody, FResponse, transportError)) {
            FLastErrorMessage = Scrub(transportError);
            return false;
        }
        const long status = FResponse.status;
        const std::string& body = FResponse.body;
        const bool success = status >= 200 && status <= 299;
        if (success && !body.empty() && !isJson(body)) {
            // A PHP notice before the JSON, or a host's HTML page in place of it.
            if (ARule != Rule::Full) FLastResponse = body;
            FLastErrorMessage = Scrub("The shop answered " + std::to_string(status) + " " + FResponse.statusText +
                                      " with a body that is not JSON: " + excerpt(body));
            return false;
        }
        if (ARule != Rule::Full) {
            FLastResponse = body;
            if (success) return true;
            FLastErrorMessage = Scrub(httpError(
                status, ARule == Rule::ShortWithBody ? FResponse.statusText + kCR + excerpt(body) : FResponse.statusText));
            FLastErrorMessage += Scrub(AnswerAdvice());
            return false;
        }
        if (status < 200) {
            FLastErrorMessage = httpError(status, FResponse.statusText);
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
            FLastErrorMessage = Scrub("Code: " + wooj::Text(*err, "code") + ", Message: " + wooj::Text(*err, "message"));
        }
        const std::string advice = AnswerAdvice();
        // A redirect or a request to wait says so even without a body.
        if (FLastErrorMessage.empty() && !advice.empty()) FLastErrorMessage = httpError(status, FResponse.statusText);
        FLastErrorMessage += Scrub(advice);
        return false;
    } catch (const std::exception& e) {
        FLastResponse.clear();
        FLastErrorMessage = Scrub(e.what());
        return false;
    }
}

bool TWooCommerceAPI::RetrieveTotalPages(const std::string& AStatus, const std::string& AResource,
                                         const std::string& AType, int APerPage) {
    FXWPTotal = 0;
    FXWPTotalPages = 0;
    Query q;
    if (!AStatus.empty()) q.emplace_back("status", AStatus);
    if (!AType.empty()) q.emplace_back("type", AType);
    if (APerPage > 0) q.emplace_back("per_page", std::to_string(APerPage));
    if (!Execute(kPrefix + AResource, "GET", q, nullptr)) return false;
    bool found;
    std::string v = FResponse.header("X-WP-Total", found);
    FXWPTotal = headerInt(v, found, 1);
    v = FResponse.header("X-WP-TotalPages", found);
    FXWPTotalPages = headerInt(v, found, 10);
    return true;
}

}  // namespace tobrix
