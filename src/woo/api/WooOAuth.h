// One-legged OAuth 1.0a request signing, the way WooCommerce checks it.
//
// WooCommerce accepts HTTP Basic authentication only over HTTPS. Over plain
// HTTP every request must carry, as query parameters, the consumer key, a
// nonce, a timestamp, the signature method and a signature: the HMAC of the
// method, the URL without its query and every query parameter sorted by
// name, keyed with the consumer secret and "&". The secret itself never
// travels. WooCommerce refuses a timestamp more than 15 minutes off its own
// clock and a nonce it has seen before from the same key.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tobrix {

using TQueryParams = std::vector<std::pair<std::string, std::string>>;

// RFC 3986 percent-encoding: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string oauth_Encode(std::string_view text);

// The URL as it enters the signature: scheme and host in lower case, the
// default port (80, 443) dropped, no query or fragment.
std::string oauth_BaseUrl(std::string_view url);

// The signature base string: method, "&", the encoded base URL, "&", and the
// encoded "name=value" pairs (each part encoded, sorted by name, joined by "&").
std::string oauth_BaseString(std::string_view method, std::string_view url, const TQueryParams& params);

// Base64 of the HMAC-SHA256 of the base string, keyed with the consumer
// secret followed by "&" (one-legged: there is no token secret).
std::string oauth_Signature(std::string_view baseString, std::string_view consumerSecret);

// The parameters that sign one request to `url` (without its query) with the
// query parameters `query`: oauth_consumer_key, oauth_nonce (fresh, random),
// oauth_signature_method (HMAC-SHA256), oauth_timestamp (now), oauth_version
// and last oauth_signature. The caller appends them to the query.
TQueryParams oauth_SignRequest(std::string_view method, std::string_view url, const TQueryParams& query,
                               const std::string& consumerKey, const std::string& consumerSecret);

}  // namespace tobrix
