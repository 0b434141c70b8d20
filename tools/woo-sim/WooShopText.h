// Text handling of the simulated shop: what WordPress and WooCommerce do to
// the texts they are given (sanitising, HTML filtering, slugs), and small
// helpers the routes share.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace woosim {

using Json = nlohmann::ordered_json;

std::string lower(std::string s);

// sanitize_text_field: tags stripped, runs of blanks, tabs and line breaks
// made one blank, the ends trimmed, percent escapes ("%20") removed.
std::string sanitizeText(std::string_view s);

// The HTML filter WordPress applies to a product's name and descriptions
// (wp_filter_post_kses), in short: tags outside the post tag list are dropped
// (their text stays), attributes outside a few harmless ones are dropped, a
// "&" that starts no character reference becomes "&amp;", and a "<" or ">"
// that belongs to no tag becomes "&lt;" or "&gt;".
std::string ksesPost(std::string_view html);
// The same with every tag dropped (a term's name).
std::string ksesNoTags(std::string_view html);

// sanitize_title: lower case, runs of other characters become "-", the bytes
// of non-ASCII letters percent-encoded.
std::string slugify(const std::string& text);
// An attribute's slug is kept without the "pa_" that WooCommerce shows in front of it.
std::string attributeSlug(const std::string& text);

// wp_parse_list: split on commas and white space, empty parts dropped.
std::vector<std::string> parseList(const std::string& s);
// PHP's explode(','): split on commas only, nothing trimmed.
std::vector<std::string> explode(const std::string& s);

// An integer the way WordPress accepts one in a query or body: digits with
// an optional sign.
bool parseInteger(const std::string& s, long long& out);
bool isNumber(const std::string& s);

// "a, b, and c", as WordPress lists the values of an enumeration.
std::string joinOneOf(const std::vector<std::string>& v);

// rest_parse_date's form ("2025-06-01T10:30:00", an optional fraction and
// "Z" or an offset; a blank for the "T"): true with the moment as
// "yyyy-mm-ddThh:mm:ss" (the offset dropped, as the shop's date query does).
bool parseRestDate(const std::string& s, std::string& out);

long long idOf(const Json& j);
std::string text(const Json& j, const char* member);

std::string base64Decode(const std::string& in, bool& ok);
std::string base64Encode(const unsigned char* data, size_t size);
// PHP's rawurlencode (RFC 3986).
std::string rawUrlEncode(std::string_view s);
std::string rawUrlDecode(std::string_view s);

// MySQL's comparison of two SKUs under the shop's collation, as far as the
// simulator follows it: without regard to ASCII case, trailing blanks ignored.
bool sameSku(const std::string& a, const std::string& b);

}  // namespace woosim
