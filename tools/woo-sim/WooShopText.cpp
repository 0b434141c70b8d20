/*
 * These are text helpers that imitate WordPress sanitizing and parsing for the simulated shop.
 * kses filters markup: it cuts the input at each "<" or ">", passes the text between through
 * appendText, which escapes it while keeping references, and rebuilds each candidate tag with
 * filterTag against an allow-list or drops it. sanitizeText strips tags, collapses blanks and
 * removes "%XX" triples, and ksesNoTags layers it under a kses pass with no tags allowed. slugify
 * chains stripTags and removeAccents before building a hyphenated slug. The rest parse lists,
 * integers and dates, compare SKUs, and encode or decode base64 and URLs. The functions share no
 * state beyond constant tables.
 */
#include "WooShopText.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace woosim {

namespace {

// The cast to unsigned char keeps bytes above 0x7F from reaching the ctype functions as negative
// values, which is undefined.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The tags a product's name or description may keep (a part of WordPress's
// list for posts), and the attributes kept on them.
const std::set<std::string> kPostTags{
    "a",  "abbr", "b",  "blockquote", "br",  "caption", "cite", "code",  "del",   "div", "em",    "figure",
    "h1", "h2",   "h3", "h4",         "h5",  "h6",      "hr",   "i",     "img",   "ins", "li",    "ol",
    "p",  "pre",  "q",  "s",          "small", "span",  "strike", "strong", "sub", "sup", "table", "tbody",
    "td", "th",   "thead", "tr",      "u",   "ul"};
// One list serves every allowed tag alike. An attribute not listed here is dropped, along with its
// value.
const std::set<std::string> kKeptAttributes{"align", "alt",   "class", "colspan", "height", "href",  "id",
                                            "name",  "rel",   "rowspan", "src",   "style",  "target", "title",
                                            "width"};
// Named references that stay as they are ("&bogus;" does not).
const std::set<std::string> kEntityNames{
    "amp",   "lt",     "gt",    "quot",  "apos",  "nbsp",  "copy",  "reg",   "trade", "euro",  "pound", "yen",
    "cent",  "sect",   "deg",   "plusmn", "times", "divide", "ndash", "mdash", "hellip", "lsquo", "rsquo",
    "sbquo", "ldquo",  "rdquo", "bdquo", "laquo", "raquo", "middot", "bull",  "prime", "Prime", "auml",  "ouml",
    "uuml",  "Auml",   "Ouml",  "Uuml",  "szlig", "eacute", "egrave", "agrave", "ccedil", "iexcl", "iquest"};

// "&" + body + ";" is a reference WordPress keeps.
bool validReference(std::string_view body) {
    // Named references must match kEntityNames exactly, case included ("AMP" fails). Numeric ones
    // are "#" followed by 1 to 7 decimal digits, or "#x"/"#X" followed by 1 to 7 hex digits. "#39"
    // and "#x27" pass, while "#", "#x" and "#12345678" fail.
    if (body.empty()) return false;
    if (body[0] != '#') return kEntityNames.count(std::string(body)) > 0;
    body.remove_prefix(1);
    bool hex = !body.empty() && (body[0] == 'x' || body[0] == 'X');
    if (hex) body.remove_prefix(1);
    if (body.empty() || body.size() > 7) return false;
    return std::all_of(body.begin(), body.end(),
                       [&](char c) { return hex ? isHex(c) : std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Text outside tags: stray "&", "<" and ">" escaped, references kept.
void appendText(std::string& out, std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '&') {
            // semi - i <= 10 allows at most nine characters between "&" and ";". "&hellip;" is
            // kept, while "&a b;" or an "&" with no nearby ";" becomes "&amp;".
            const size_t semi = s.find(';', i + 1);
            if (semi != std::string_view::npos && semi - i <= 10 && validReference(s.substr(i + 1, semi - i - 1))) {
                out.append(s.substr(i, semi - i + 1));
                i = semi;
            } else {
                out += "&amp;";
            }
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
}

// esc_html: "&" (unless it starts a reference), "<", ">", and both quotes.
void escapeHtml(std::string& out, std::string_view s) {
    // References are resolved first by appendText, so "&amp;" stays a single reference. Only then
    // are quotes replaced. For example, 'a"b' becomes "a&quot;b".
    std::string plain;
    appendText(plain, s);
    for (char c : plain) {
        if (c == '"') out += "&quot;";
        else if (c == '\'') out += "&#039;";
        else out += c;
    }
}

// One tag "<...>" rebuilt with its kept attributes; "" when it goes.
std::string filterTag(std::string_view tag, const std::set<std::string>* allowed) {
    // A null allow-list drops every tag, as ksesNoTags needs. Parsing starts at 1 to step past
    // "<". The tag name is letters, digits and hyphens, lowercased, and an empty or unlisted name
    // drops the whole tag with its attributes.
    if (!allowed) return "";
    size_t i = 1;
    auto skipBlanks = [&] {
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    };
    skipBlanks();
    bool closing = false;
    if (i < tag.size() && tag[i] == '/') {
        closing = true;
        ++i;
        skipBlanks();
    }
    const size_t nameStart = i;
    while (i < tag.size() && (isAlnum(tag[i]) || tag[i] == '-')) ++i;
    const std::string name = lower(std::string(tag.substr(nameStart, i - nameStart)));
    if (name.empty() || !allowed->count(name)) return "";
    std::string out = closing ? "</" + name : "<" + name;
    // Closing tags keep nothing after the name: "</B class=x>" becomes "</b>".
    if (closing) return out + ">";
    // rest is what lies between the name and the final ">".
    const std::string_view rest = tag.substr(i, tag.size() - 1 - i);
    for (size_t p = 0; p < rest.size();) {
        while (p < rest.size() && (std::isspace(static_cast<unsigned char>(rest[p])) || rest[p] == '/')) ++p;
        const size_t a = p;
        while (p < rest.size() && (isAlnum(rest[p]) || rest[p] == '-' || rest[p] == '_')) ++p;
        const std::string attr = lower(std::string(rest.substr(a, p - a)));
        if (attr.empty()) {
            ++p;
            continue;
        }
        std::string value;
        while (p < rest.size() && std::isspace(static_cast<unsigned char>(rest[p]))) ++p;
        if (p < rest.size() && rest[p] == '=') {
            ++p;
            while (p < rest.size() && std::isspace(static_cast<unsigned char>(rest[p]))) ++p;
            // A quoted value runs to the matching quote, or to the end if none follows. An
            // unquoted value runs to the next blank, so "<img src=a.png/>" keeps "a.png/" as the
            // value. An attribute with no "=" gets an empty value ("<a href>" → '<a href="">').
            if (p < rest.size() && (rest[p] == '"' || rest[p] == '\'')) {
                const char q = rest[p++];
                const size_t end = rest.find(q, p);
                value = std::string(rest.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p));
                p = end == std::string_view::npos ? rest.size() : end + 1;
            } else {
                const size_t v = p;
                while (p < rest.size() && !std::isspace(static_cast<unsigned char>(rest[p]))) ++p;
                value = std::string(rest.substr(v, p - v));
            }
        }
        // Kept attributes are always re-quoted with double quotes, and repeats are kept. For
        // example, "<IMG SRC='x.png' onclick=\"f()\" />" becomes '<img src="x.png" />'.
        if (kKeptAttributes.count(attr)) out += " " + attr + "=\"" + value + "\"";
    }
    // Decided from the character just before ">" in the original tag, not from the parsed
    // attributes.
    const bool selfClosing = tag.size() >= 2 && tag[tag.size() - 2] == '/';
    return out + (selfClosing ? " />" : ">");
}

std::string kses(std::string_view html, const std::set<std::string>* allowed) {
    std::string out;
    size_t i = 0;
    while (i < html.size()) {
        // Each round handles the text up to the nearest "<" or ">" and then that character. For
        // example, "a > b" becomes "a &gt; b".
        const size_t lt = html.find('<', i);
        const size_t gt = html.find('>', i);
        const size_t next = std::min(lt, gt);
        appendText(out, html.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i));
        if (next == std::string_view::npos) break;
        if (next == gt) {  // a ">" that closes no tag
            out += "&gt;";
            i = gt + 1;
            continue;
        }
        // A "<" is a tag only when a ">" comes before the next "<". Otherwise
        // the text from it up to the next "<" is HTML-escaped as a whole,
        // quotes included (wp_pre_kses_less_than).
        const size_t end = html.find_first_of("<>", lt + 1);
        // Example: in "1 < 2 'x' <b>" the first "<" meets another "<" before any ">". So "< 2 'x'
        // " is output as "&lt; 2 &#039;x&#039; ", and "<b>" is then filtered as a tag.
        if (end == std::string_view::npos || html[end] == '<') {
            escapeHtml(out, html.substr(lt, end == std::string_view::npos ? std::string_view::npos : end - lt));
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        out += filterTag(html.substr(lt, end - lt + 1), allowed);
        i = end + 1;
    }
    return out;
}

// Removes "<...>" tags; a "<" that opens none becomes "&lt;".
std::string stripTags(std::string_view s) {
    // "a<b>c" becomes "ac" and "a<b" becomes "a&lt;b". A lone ">" is copied unchanged.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '<') {
            out += s[i];
            continue;
        }
        const size_t end = s.find_first_of("<>", i + 1);
        if (end != std::string_view::npos && s[end] == '>') i = end;
        else out += "&lt;";
    }
    return out;
}

// Runs of blanks collapse to one space, and runs at either end vanish, because a space is written
// only before a following character. "  a \t b " with allWhite gives "a b". Without allWhite, only
// ' ' counts as a blank.
std::string squeeze(std::string_view s, bool allWhite) {
    std::string out;
    bool gap = false;
    for (char c : s) {
        if (c == ' ' || (allWhite && (c == '\t' || c == '\n' || c == '\r'))) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

}  // namespace

std::string lower(std::string s) {
    // Byte by byte through tolower, so multi-byte UTF-8 characters are not case-folded.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string sanitizeText(std::string_view s) {
    // Tags are stripped only when a "<" is present, so text without one is copied as is before
    // squeezing.
    std::string t = s.find('<') == std::string_view::npos ? std::string(s) : stripTags(s);
    t = squeeze(t, true);
    bool removed = false;
    // Each removal restarts the scan at the start, so a triple formed by a removal also goes.
    // "%4%414" loses "%41" to become "%44", which then goes too, leaving "". Spaces are squeezed
    // again only after a removal: "a %20 b" → "a  b" → "a b".
    for (;;) {
        size_t at = std::string::npos;
        for (size_t i = 0; i + 2 < t.size(); ++i)
            if (t[i] == '%' && isHex(t[i + 1]) && isHex(t[i + 2])) {
                at = i;
                break;
            }
        if (at == std::string::npos) break;
        t.erase(at, 3);
        removed = true;
    }
    return removed ? squeeze(t, false) : t;
}

std::string ksesPost(std::string_view html) { return kses(html, &kPostTags); }
// sanitizeText has already stripped tags. kses with no allowed tags then escapes stray "&" and
// ">", and keeps the "&lt;" that stripTags produced, since it is a valid reference.
std::string ksesNoTags(std::string_view html) { return kses(sanitizeText(html), nullptr); }

// remove_accents, for the Latin letters of UTF-8's two-byte range.
std::string removeAccents(const std::string& s) {
    // Only two-byte sequences whose lead byte is 0xC3 are looked up, each through a linear search
    // of the table. A few map to two letters ("AE", "ae"). Any other byte, including an unmatched
    // 0xC3 sequence, is copied unchanged.
    static const std::pair<const char*, const char*> map[] = {
        {"\xC3\x80", "A"}, {"\xC3\x81", "A"}, {"\xC3\x82", "A"}, {"\xC3\x83", "A"}, {"\xC3\x84", "A"},
        {"\xC3\x85", "A"}, {"\xC3\x86", "AE"}, {"\xC3\x87", "C"}, {"\xC3\x88", "E"}, {"\xC3\x89", "E"},
        {"\xC3\x8A", "E"}, {"\xC3\x8B", "E"}, {"\xC3\x8C", "I"}, {"\xC3\x8D", "I"}, {"\xC3\x8E", "I"},
        {"\xC3\x8F", "I"}, {"\xC3\x91", "N"}, {"\xC3\x92", "O"}, {"\xC3\x93", "O"}, {"\xC3\x94", "O"},
        {"\xC3\x95", "O"}, {"\xC3\x96", "O"}, {"\xC3\x98", "O"}, {"\xC3\x99", "U"}, {"\xC3\x9A", "U"},
        {"\xC3\x9B", "U"}, {"\xC3\x9C", "U"}, {"\xC3\x9D", "Y"}, {"\xC3\x9F", "s"}, {"\xC3\xA0", "a"},
        {"\xC3\xA1", "a"}, {"\xC3\xA2", "a"}, {"\xC3\xA3", "a"}, {"\xC3\xA4", "a"}, {"\xC3\xA5", "a"},
        {"\xC3\xA6", "ae"}, {"\xC3\xA7", "c"}, {"\xC3\xA8", "e"}, {"\xC3\xA9", "e"}, {"\xC3\xAA", "e"},
        {"\xC3\xAB", "e"}, {"\xC3\xAC", "i"}, {"\xC3\xAD", "i"}, {"\xC3\xAE", "i"}, {"\xC3\xAF", "i"},
        {"\xC3\xB1", "n"}, {"\xC3\xB2", "o"}, {"\xC3\xB3", "o"}, {"\xC3\xB4", "o"}, {"\xC3\xB5", "o"},
        {"\xC3\xB6", "o"}, {"\xC3\xB8", "o"}, {"\xC3\xB9", "u"}, {"\xC3\xBA", "u"}, {"\xC3\xBB", "u"},
        {"\xC3\xBC", "u"}, {"\xC3\xBD", "y"}, {"\xC3\xBF", "y"}};
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        bool mapped = false;
        if (i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xC3)
            for (const auto& [from, to] : map)
                if (s.compare(i, 2, from) == 0) {
                    out += to;
                    ++i;
                    mapped = true;
                    break;
                }
        if (!mapped) out += s[i];
    }
    return out;
}

std::string slugify(const std::string& text) {
    // sanitize_title: tags and character references go, accents are dropped,
    // other non-ASCII bytes are percent-encoded; of the rest only letters,
    // digits, "_" and "-" stay, blanks and full stops become "-".
    std::string t = removeAccents(stripTags(text));
    std::string plain;
    for (size_t i = 0; i < t.size(); ++i) {
        // A reference is dropped only when a ";" follows with at least one character in between
        // and no space or "&" before it. "a&amp;b" → "ab", while in "a & b" the "&" stays and is
        // discarded below as punctuation.
        if (t[i] == '&') {
            const size_t semi = t.find(';', i + 1);
            if (semi != std::string::npos && semi > i + 1 && t.find_first_of(" &", i + 1) > semi) {
                i = semi;
                continue;
            }
        }
        plain += t[i];
    }
    std::string out;
    static const char* hex = "0123456789abcdef";
    // ASCII punctuation other than "_", "-" and ".", such as "!" or "&", is dropped. Bytes from
    // 0x80 up become lowercase %xx, so accented letters not in the table still appear in the slug.
    for (unsigned char c : plain) {
        if (std::isalnum(c)) {
            out += static_cast<char>(std::tolower(c));
        } else if (c >= 0x80) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else if (c == ' ' || c == '.' || c == '\t' || c == '\n' || c == '\r') {
            out += '-';
        }
    }
    // Consecutive hyphens collapse and hyphens at both ends go: "Red  Shirt." → "red--shirt-" →
    // "red-shirt". Input with nothing usable, like "!!!", yields "".
    std::string squeezed;
    for (char c : out)
        if (!(c == '-' && !squeezed.empty() && squeezed.back() == '-')) squeezed += c;
    while (!squeezed.empty() && squeezed.front() == '-') squeezed.erase(0, 1);
    while (!squeezed.empty() && squeezed.back() == '-') squeezed.pop_back();
    return squeezed;
}

std::string attributeSlug(const std::string& text) {
    // One leading "pa_" is removed after slugging: "PA_Color" → "pa_color" → "color".
    std::string slug = slugify(text);
    return slug.rfind("pa_", 0) == 0 ? slug.substr(3) : slug;
}

// Commas and any whitespace both separate, and empty pieces are dropped: "1, 2,,3" gives
// {"1","2","3"} and "" gives an empty list.
std::vector<std::string> parseList(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Only commas split, and empty or padded pieces are kept: "a,,b " gives {"a","","b "}. An empty
// string gives one empty piece.
std::vector<std::string> explode(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t comma = s.find(','); comma != std::string::npos; comma = s.find(',', start)) {
        out.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
    out.push_back(s.substr(start));
    return out;
}

bool parseInteger(const std::string& s, long long& out) {
    // The 18-character cap keeps stoll from overflowing, since at most 18 digits fit well inside
    // long long. A lone sign fails, and leading zeros are allowed ("007" → 7).
    if (s.empty() || s.size() > 18) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t j = i; j < s.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(s[j]))) return false;
    out = std::stoll(s);
    return true;
}

// Unsigned digits only, at most 17 characters. A sign, a blank or an empty string makes it false.
bool isNumber(const std::string& s) {
    return !s.empty() && s.size() < 18 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// {"a","b","c"} gives "a, b, and c". Two values give "a, and b", one gives "a", none gives "".
std::string joinOneOf(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) s += (i + 1 == v.size()) ? ", and " : ", ";
        s += v[i];
    }
    return s;
}

// Accepts an object with an integer "id" or a bare integer. Anything else gives 0, so 0 also means
// "no id".
long long idOf(const Json& j) {
    if (j.is_object() && j.contains("id") && j["id"].is_number_integer()) return j["id"].get<long long>();
    if (j.is_number_integer()) return j.get<long long>();
    return 0;
}

std::string text(const Json& j, const char* member) {
    // Gives "" when j is not an object, the member is missing, or its value is not a string.
    if (j.is_object() && j.contains(member) && j[member].is_string()) return j[member].get<std::string>();
    return "";
}

// Decoding stops at the first "=" and ignores whatever follows. Any other character outside the
// standard alphabet, including newlines or the URL-safe "-" and "_", gives "" with ok false.
// Leftover bits short of a byte are dropped, so unpadded "QQ" decodes to "A".
std::string base64Decode(const std::string& in, bool& ok) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int val = 0, bits = -8;
    ok = true;
    for (char c : in) {
        if (c == '=') break;
        size_t pos = chars.find(c);
        if (pos == std::string::npos) {
            ok = false;
            return "";
        }
        val = (val << 6) + static_cast<int>(pos);
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<char>((val >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

// Bits are emitted six at a time, and a final partial group is padded with zero bits, then "="
// until the length is a multiple of four. A single byte 'A' gives "QQ==".
std::string base64Encode(const unsigned char* data, size_t size) {
    static const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int val = 0, bits = -6;
    for (size_t i = 0; i < size; ++i) {
        val = (val << 8) + data[i];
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

// Only letters, digits and "-", ".", "_", "~" stay literal. Every other byte, space included,
// becomes uppercase %XX ("a b" → "a%20b").
std::string rawUrlEncode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string rawUrlDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A "%" without two hex digits after it is copied literally ("%G1" stays), and "+" is not
        // turned into a space.
        if (s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool sameSku(const std::string& a, const std::string& b) {
    // Only trailing spaces are ignored, and the comparison ignores ASCII case: "AB-1  " matches
    // "ab-1", but " AB-1" does not.
    auto rtrim = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return lower(s);
    };
    return rtrim(a) == rtrim(b);
}

bool parseRestDate(const std::string& s, std::string& out) {
    // ^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}(?::\d{2})?)?$
    auto digits = [&](size_t at, size_t n) {
        if (at + n > s.size()) return false;
        for (size_t i = at; i < at + n; ++i)
            if (s[i] < '0' || s[i] > '9') return false;
        return true;
    };
    if (!digits(0, 4) || s.size() < 19 || s[4] != '-' || !digits(5, 2) || s[7] != '-' || !digits(8, 2) ||
        (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(11, 2) || s[13] != ':' || !digits(14, 2) ||
        s[16] != ':' || !digits(17, 2))
        return false;
    size_t at = 19;
    if (at < s.size() && s[at] == '.') {
        size_t n = 0;
        while (at + 1 + n < s.size() && s[at + 1 + n] >= '0' && s[at + 1 + n] <= '9') ++n;
        if (n == 0) return false;
        at += 1 + n;
    }
    // The zone may be "Z" or "z", or a sign with two hour digits and optionally two minute digits,
    // the colon being optional ("+02", "+0200", "+02:00").
    if (at < s.size()) {
        if (s[at] == 'Z' || s[at] == 'z') {
            ++at;
        } else if (s[at] == '+' || s[at] == '-') {
            if (!digits(at + 1, 2)) return false;
            at += 3;
            if (at < s.size()) {
                if (s[at] == ':') ++at;
                if (!digits(at, 2)) return false;
                at += 2;
            }
        } else {
            return false;
        }
    }
    if (at != s.size()) return false;
    // Fraction and zone are validated but discarded. out is the first 19 characters with the
    // separator forced to "T", so "YYYY-MM-DD hh:mm:ss.5+02:00" and "YYYY-MM-DDThh:mm:ssZ" yield
    // the same text.
    out = s.substr(0, 19);
    out[10] = 'T';
    return true;
}

}  // namespace woosim
