/*
 * Performs HTTP and HTTPS requests through libcurl. An HttpTransfer owns one easy handle, and each
 * Perform call resets and configures it from an HttpRequest. Perform collects the status text,
 * headers and body into an HttpResponse through callbacks and reports failure as a transportCode
 * plus readable text. While connection reuse is on, every transfer attaches to one process-wide
 * share of connections, TLS sessions and DNS results, made on first use and held by one transfer
 * at a time; http_ResetConnectionCache drops it. The progress callback pumps messages and cancels
 * a transfer once the service is asked to stop.
 */
#include "net/HttpTransport.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/AbortFlag.h"
#include "base/SysECommUtils.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

// Perform returns this text both when an abort is already requested before the transfer and when
// the progress callback cancels one.
const std::string kHttpAbortText = "The request was cancelled because the service is closing.";

namespace {

// Counts every curl_easy_perform started, failed ones included; http_RequestsSent reads it.
std::atomic<unsigned long long> gRequestsSent{0};

// Cap on a collected body (64 MiB); onBody refuses data past it, which ends the transfer.
const size_t kMaxBody = 64u * 1024u * 1024u;

// Read at each Perform, so a change applies from the next request on.
std::atomic<bool> gReuse{true};

// ---- The shared connection cache ----------------------------------------------------

struct ShareCache {
    // Null when curl_share_init failed; transfers then run without sharing.
    CURLSH* share = nullptr;
    // One mutex per kind of shared data, indexed by curl_lock_data, so locking the connection pool
    // does not block the DNS cache.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

// The access mode is ignored: shared and exclusive requests both take the mutex exclusively.
void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<ShareCache*>(user)->locks[static_cast<size_t>(data)].lock();
}

void unlockShare(CURL*, curl_lock_data data, void* user) {
    static_cast<ShareCache*>(user)->locks[static_cast<size_t>(data)].unlock();
}

// Guards the creation and deletion of gCache.
std::mutex gCacheMutex;
ShareCache* gCache = nullptr;
// libcurl does not support one shared connection cache used by concurrent
// threads, so transfers on the shared cache take turns. The service does its
// HTTP work on one thread; this only guards against a second caller.
std::mutex gTransferMutex;

// Only the first HttpTransfer runs curl_global_init, even when constructors race.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The cache every transfer attaches to; made on first use.
ShareCache* sharedCache() {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    // A ShareCache is kept even when curl_share_init failed, so later calls do not retry; Perform
    // checks share before attaching it.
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
    // tooLarge lets Perform tell the body cap apart from other write failures.
    HttpResponse* response;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Returning less than n makes libcurl abort with a write error: a body at 63.9 MiB receiving a
    // 200 KiB chunk drops that chunk and stops.
    if (t->response->body.size() + n > kMaxBody) {
        t->tooLarge = true;
        return 0;
    }
    t->response->body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    // For "HTTP/1.1 404 Not Found", sp1 follows the version, sp2 follows the code, and statusText
    // becomes "Not Found". A status line with no reason, such as "HTTP/2 200", has no second space
    // and gives "".
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after 100 Continue, say) starts a new header set.
        t->response->headers.clear();
        const size_t sp1 = line.find(' ');
        const size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
        t->response->statusText = sp2 == std::string::npos ? "" : sfg_Trim(line.substr(sp2 + 1));
        return n;
    }
    // Lines without a colon, such as the blank line ending the headers, are skipped; repeated
    // headers are all kept in arrival order.
    const size_t colon = line.find(':');
    if (colon != std::string::npos)
        t->response->headers.emplace_back(sfg_Trim(line.substr(0, colon)), sfg_Trim(line.substr(colon + 1)));
    return n;
}

// Also a pump point: while a transfer waits on a slow shop, the service still
// sees its operator's Stop and Close (a few times a second, not at every call).
int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Starts at the clock's epoch, so the first call on a thread pumps at once.
    thread_local std::chrono::steady_clock::time_point lastPump;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump >= std::chrono::milliseconds(100)) {
        lastPump = now;
        syss_ProcessMessages();
    }
    // A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK.
    return app_AbortRequested() ? 1 : 0;
}

// The configured CA file, and whether loading it failed.
struct CaFile {
    std::string path;
    // Set by onSslContext so Perform can report a CA-file problem instead of a handshake error.
    bool unusable = false;
};

// Adds the configured CA file to the trust store next to the system's.
CURLcode onSslContext(CURL*, void* sslctx, void* user) {
    auto* file = static_cast<CaFile*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    // Failing here returns CURLE_SSL_CACERT_BADFILE, which stops the handshake before any data is
    // sent.
    if (!store || X509_STORE_load_file(store, file->path.c_str()) != 1) {
        file->unusable = true;
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

// Why a CA file cannot serve ("" when it can be opened for reading).
std::string unreadable(const std::string& path) {
    // errno is cleared so a stale value is never reported; when fopen fails without setting it,
    // ENOENT is named.
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::strerror(errno ? errno : ENOENT);
    std::fclose(f);
    return "";
}

// The SSL_CTX callback can only be used with an OpenSSL backend; with any other backend Perform
// passes the file as CAINFO instead.
bool sslContextSupported() {
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    return v && v->ssl_version && std::string(v->ssl_version).rfind("OpenSSL", 0) == 0;
}

}  // namespace

// ---- Helpers ---------------------------------------------------------------------------------------

std::string HttpResponse::header(const std::string& name, bool& found) const {
    // The first header whose name matches by sfg_SameText wins. found tells an empty value apart
    // from an absent header.
    for (const auto& [k, v] : headers) {
        if (sfg_SameText(k, name)) {
            found = true;
            return v;
        }
    }
    found = false;
    return "";
}

// Keeps only RFC 3986 unreserved characters and encodes every other byte as uppercase %XX: "a b/c"
// becomes "a%20b%2Fc".
std::string http_Escape(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// Supplies the reason when the status line carried none; unlisted codes give "".
const char* http_ReasonPhrase(long status) {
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

// (404, "Not Found") gives "HTTP Error: 404 - Not Found".
std::string http_StatusError(long status, const std::string& text) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "HTTP Error: %ld - ", status);
    return buf + text;
}

// ---- Switches ------------------------------------------------------------------------------------

void http_SetConnectionReuse(bool on) { gReuse = on; }
bool http_ConnectionReuse() { return gReuse.load(); }

// Taking the transfer mutex first means no shared transfer is running while the share is cleaned
// up. If curl_share_cleanup refuses, the cache stays in place; otherwise the next shared transfer
// makes a new one.
void http_ResetConnectionCache() {
    std::lock_guard<std::mutex> turn(gTransferMutex);
    std::lock_guard<std::mutex> lock(gCacheMutex);
    if (gCache && gCache->share && curl_share_cleanup(gCache->share) == CURLSHE_OK) {
        delete gCache;
        gCache = nullptr;
    }
}

// ---- The transfer ------------------------------------------------------------------------------------

HttpTransfer::HttpTransfer() {
    globalInit();
    // May be null; Perform then fails with CURLE_FAILED_INIT.
    FCurl = curl_easy_init();
}

HttpTransfer::~HttpTransfer() {
    if (FCurl) curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

bool HttpTransfer::Perform(const HttpRequest& request, HttpResponse& response, std::string& error) {
    // Cleared so nothing from an earlier call leaks into this result.
    response = HttpResponse{};
    error.clear();
    CURL* h = static_cast<CURL*>(FCurl);
    if (!h) {
        response.transportCode = CURLE_FAILED_INIT;
        error = "The HTTP client could not be created.";
        return false;
    }
    if (app_AbortRequested()) {
        response.transportCode = CURLE_ABORTED_BY_CALLBACK;
        error = kHttpAbortText;
        return false;
    }
    // Drops every option of the previous call; the handle's live connections and caches remain.
    curl_easy_reset(h);

    // An extra CA file serves HTTPS only; one that cannot be read is named
    // here rather than left to the TLS layer's words.
    CaFile caFile{sfg_Lower(request.url).rfind("https://", 0) == 0 ? gSettings.caFile : ""};
    if (!caFile.path.empty()) {
        if (const std::string why = unreadable(caFile.path); !why.empty()) {
            response.transportCode = CURLE_SSL_CACERT_BADFILE;
            error = "The CA file \"" + caFile.path + "\" (setting CAFile) cannot be read: " + why + ".";
            return false;
        }
    }

    Transfer t{&response};
    char errbuf[CURL_ERROR_SIZE] = {0};
    struct curl_slist* headers = nullptr;
    for (const std::string& line : request.headers) headers = curl_slist_append(headers, line.c_str());
    // An empty Expect header stops libcurl from sending "Expect: 100-continue" before a body,
    // which saves a round trip.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.basicAuth) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, ("Tobrix/" + sm_Version()).c_str());
    // Redirects are not followed, so a 3xx comes back as the response itself.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty string accepts every encoding libcurl supports and decodes the body automatically.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // The settings are in seconds; zero or negative falls back to 15 s for connecting and 120 s
    // for the whole transfer.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     gSettings.httpConnectTimeout > 0 ? gSettings.httpConnectTimeout * 1000 : 15000L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, gSettings.httpTimeout > 0 ? gSettings.httpTimeout * 1000 : 120000L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.path.empty()) {
        if (sslContextSupported()) {
#if LIBCURL_VERSION_NUM >= 0x075700
            // With the CA store cache off, each transfer builds a fresh store, so onSslContext's
            // additions always apply.
            curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
            curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
            // caFile lives in this frame, so the pointer is cleared again after the transfer.
            curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &caFile);
        } else {
            curl_easy_setopt(h, CURLOPT_CAINFO, caFile.path.c_str());
        }
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    // Progress must be on, or libcurl never calls onProgress.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    if (gReuse.load()) {
        ShareCache* cache = sharedCache();
        if (cache->share) curl_easy_setopt(h, CURLOPT_SHARE, cache->share);
    } else {
        curl_easy_setopt(h, CURLOPT_SHARE, nullptr);
        // Each request then opens its own connection and closes it afterwards.
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    }

    static const std::string kEmpty;
    const std::string& method = request.method;
    if (method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    const std::string* body = request.body;
    // A POST without a body sends an explicit empty body of size 0.
    if (!body && method == "POST") body = &kEmpty;
    if (body) {
        // Setting POSTFIELDS turns the request into a POST, so the custom method keeps the verb
        // GET while a body is sent.
        if (method == "GET") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }

    std::unique_lock<std::mutex> turn(gTransferMutex, std::defer_lock);
    // The turn is needed only while the shared cache is attached; a transfer without sharing
    // touches no common state.
    if (gReuse.load()) turn.lock();
    gRequestsSent.fetch_add(1);
    const CURLcode rc = curl_easy_perform(h);
    if (turn.owns_lock()) turn.unlock();
    // Read even on failure; the status stays 0 when no response arrived.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    // Nothing of this call may stay on the handle (the body and headers belong to this frame).
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, nullptr);
    curl_slist_free_all(headers);
    if (response.statusText.empty()) response.statusText = http_ReasonPhrase(response.status);

    if (rc != CURLE_OK) {
        response.transportCode = rc;
        // Order matters: a cancel is reported first, then the body cap, then an unreadable CA
        // file, then libcurl's own text.
        if (rc == CURLE_ABORTED_BY_CALLBACK) {
            error = kHttpAbortText;
        } else if (t.tooLarge) {
            // The body cap's write error is reported as CURLE_FILESIZE_EXCEEDED.
            response.transportCode = CURLE_FILESIZE_EXCEEDED;
            error = "The answer is larger than 64 MB.";
        } else if (caFile.unusable) {
            response.transportCode = CURLE_SSL_CACERT_BADFILE;
            error = "The CA file \"" + caFile.path + "\" (setting CAFile) holds no certificate that can be read.";
        } else {
            error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        }
        return false;
    }
    return true;
}

unsigned long long http_RequestsSent() { return gRequestsSent.load(); }

}  // namespace tobrix
