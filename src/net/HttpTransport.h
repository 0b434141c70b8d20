// The service's HTTP(S) transport over libcurl, shared by the shop client and
// the SMS gateway, so that every request the service makes follows the same
// rules:
//
// - connections, TLS sessions and name look-ups are kept in one cache shared
//   by every transfer object (transfers on that cache take turns: libcurl
//   does not support it from concurrent threads);
// - connect and whole-request time-outs come from gSettings
//   (HttpConnectTimeout, HttpTimeout);
// - certificates are verified, with gSettings.caFile as an extra trust anchor
//   for HTTPS (a CA file that cannot be read is named in the error);
// - only http and https, redirects are not followed (a redirected POST would
//   silently become a GET), answers are capped at 64 MB;
// - the service's abort flag (base/AbortFlag.h) cancels a transfer in flight.
//
// The caller builds the whole address (query included, every value
// percent-encoded with http_Escape); error texts never contain the address.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tobrix {

struct HttpRequest {
    std::string method = "GET";        // "GET", "POST", "PUT", "DELETE", ...
    std::string url;                   // complete address, query already encoded
    std::vector<std::string> headers;  // extra header lines, "Name: value"
    const std::string* body = nullptr; // sent as given; a POST without one sends an empty body
    bool basicAuth = false;            // HTTP Basic with the two values below
    std::string user, password;
};

struct HttpResponse {
    long status = 0;
    std::string statusText;  // the reason phrase the server sent, else the standard one
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // of the final answer
    // libcurl's code when no complete answer came (0: an answer came): an
    // answer over the size cap gives CURLE_FILESIZE_EXCEEDED, a CA file that
    // cannot serve CURLE_SSL_CACERT_BADFILE, the abort flag
    // CURLE_ABORTED_BY_CALLBACK.
    int transportCode = 0;
    // First header of that name (without regard to case); "" when absent.
    std::string header(const std::string& name, bool& found) const;
};

// One libcurl handle. Create one per task; it joins the shared cache.
class HttpTransfer {
public:
    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Sends the request and reads the whole answer, whatever its status.
    // False, with the reason in `error` and `response` as far as it came,
    // when no complete answer arrived (refused, timed out, TLS, aborted, too large).
    bool Perform(const HttpRequest& request, HttpResponse& response, std::string& error);

private:
    void* FCurl = nullptr;
};

// Percent-encoding of one query value: every byte except A-Z a-z 0-9 - . _ ~.
std::string http_Escape(std::string_view text);
// The standard reason phrase of a status ("" for an unusual one).
const char* http_ReasonPhrase(long status);
// "HTTP Error: <status> - <text>".
std::string http_StatusError(long status, const std::string& text);
// The text the transport gives when the service's abort flag cancelled a transfer.
extern const std::string kHttpAbortText;

// Requests sent by every transfer object of the process so far (each try counts).
unsigned long long http_RequestsSent();

// ---- Process-wide switches ----------------------------------------------------------
// Connection reuse across transfer objects (on by default). Off, every request
// opens a new connection (used by the benchmarks to show what reuse saves).
void http_SetConnectionReuse(bool on);
bool http_ConnectionReuse();
// Drops the cached connections and sessions (tests). A cache still in use by
// a live transfer stays and is reused.
void http_ResetConnectionCache();

}  // namespace tobrix
