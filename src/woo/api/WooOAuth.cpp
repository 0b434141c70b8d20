/*
 * Builds the OAuth 1.0a query parameters that sign one shop request. oauth_SignRequest gathers the
 * consumer key, a fresh nonce, the current time and the fixed method and version, and adds them to
 * the caller's query. oauth_BaseString sorts that whole set by name, percent-encodes it through
 * oauth_Encode and normalises the URL through oauth_BaseUrl. oauth_Signature then keys an
 * HMAC-SHA256 of the result with the secret plus "&" and Base64-encodes it. The nonce counter is
 * the only state kept between calls.
 */
#include "woo/api/WooOAuth.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <random>

#include "db/SysFuncGlobal.h"

namespace tobrix {

namespace {

// Upper-case digits are used for the percent escapes oauth_Encode writes; the nonce writes its own
// lower-case digits.
const char* kHex = "0123456789ABCDEF";

// 32 hexadecimal digits from the system's random source. A counter joins
// in, so that two requests never share a nonce even should the source fail.
std::string nonce() {
    // The counter is shared by all callers, and the atomic increment gives each call a distinct
    // value.
    static std::atomic<unsigned long long> counter{0};
    unsigned char bytes[16];
    // RAND_bytes returns 1 on success; on any other result all sixteen bytes come from
    // std::random_device instead.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device rd;
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(rd());
    }
    const unsigned long long c = ++counter;
    // The counter's eight low-order bytes are XORed into the first eight random bytes, byte i
    // taking bits 8i to 8i+7. For example, counter 1 flips only the lowest bit of bytes[0].
    for (size_t i = 0; i < 8; ++i) bytes[i] ^= static_cast<unsigned char>(c >> (8 * i));
    std::string out;
    for (unsigned char b : bytes) {
        out += "0123456789abcdef"[b >> 4];
        out += "0123456789abcdef"[b & 15];
    }
    return out;
}

}  // namespace

std::string oauth_Encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The bytes are read as unsigned char so that those above 127 split cleanly into a high and a
    // low nibble. For example, a blank (0x20) becomes "%20", and "é" in UTF-8 becomes "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string oauth_BaseUrl(std::string_view url) {
    // Everything from the first "?" or "#" on is cut. A URL without "://" is returned as that cut
    // text, with nothing else changed.
    std::string u(url.substr(0, url.find_first_of("?#")));
    const size_t schemeEnd = u.find("://");
    if (schemeEnd == std::string::npos) return u;
    const std::string scheme = sfg_Lower(u.substr(0, schemeEnd));
    const size_t hostStart = schemeEnd + 3;
    // When no "/" follows the host, find gives npos. min then makes the path empty and lets the
    // authority run to the end.
    const size_t pathStart = std::min(u.find('/', hostStart), u.size());
    std::string authority = u.substr(hostStart, pathStart - hostStart);
    const std::string path = u.substr(pathStart);
    // user@host is never part of a shop address; the host is what counts.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    std::string host = authority, port;
    const size_t colon = authority.rfind(':');
    // A colon followed by "]" lies inside a bracketed IPv6 host rather than before a port, so the
    // authority is then kept whole.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port.clear();
    return scheme + "://" + sfg_Lower(host) + (port.empty() ? "" : ":" + port) + path;
}

std::string oauth_BaseString(std::string_view method, std::string_view url, const TQueryParams& params) {
    TQueryParams sorted = params;
    // The sort is stable, so parameters with the same name keep their given order. It compares
    // names only, as raw bytes before encoding.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string joined;
    for (const auto& [name, value] : sorted) {
        if (!joined.empty()) joined += '&';
        joined += oauth_Encode(name) + "=" + oauth_Encode(value);
    }
    // The joined pairs are encoded a second time as a whole, so each "=" and "&" between them
    // appears as "%3D" and "%26" in the base string.
    return sfg_Upper(method) + "&" + oauth_Encode(oauth_BaseUrl(url)) + "&" + oauth_Encode(joined);
}

std::string oauth_Signature(std::string_view baseString, std::string_view consumerSecret) {
    const std::string key = std::string(consumerSecret) + "&";
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macSize = 0;
    // If HMAC fails, the result is empty text, and oauth_SignRequest then appends an empty
    // oauth_signature.
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(baseString.data()), baseString.size(), mac, &macSize))
        return "";
    return sfg_Base64(std::string_view(reinterpret_cast<const char*>(mac), macSize));
}

TQueryParams oauth_SignRequest(std::string_view method, std::string_view url, const TQueryParams& query,
                               const std::string& consumerKey, const std::string& consumerSecret) {
    TQueryParams oauth{{"oauth_consumer_key", consumerKey},
                       {"oauth_nonce", nonce()},
                       {"oauth_signature_method", "HMAC-SHA256"},
                       {"oauth_timestamp", std::to_string(static_cast<long long>(std::time(nullptr)))},
                       {"oauth_version", "1.0"}};
    // The signature covers the caller's query and the five oauth parameters together.
    // oauth_signature is appended only afterwards, as the last entry, so it is never part of what
    // it signs.
    TQueryParams all = query;
    all.insert(all.end(), oauth.begin(), oauth.end());
    oauth.emplace_back("oauth_signature", oauth_Signature(oauth_BaseString(method, url, all), consumerSecret));
    return oauth;
}

}  // namespace tobrix
