/*
 * Turns the shop's JSON into typed values by one set of rules and writes JSON back in pure ASCII.
 * Parse checks nesting depth on the raw text before the library parser sees it. SplitArray and
 * ElementIdentity work on unparsed text, so that one unreadable element can be set apart and still
 * be identified. The Value* functions convert a parsed value by its kind, and the Read* functions
 * apply them to an object member, leaving the field as it was when that fails. ObjectElement and
 * RequireObject throw EWooJSONTypeError, described with kindName and excerpt; no state is shared
 * between calls.
 */
#include "woo/WooRecordJson.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "db/SysFuncGlobal.h"

namespace tobrix::wooj {

namespace {

// Deepest nesting of arrays and objects in a JSON text, counted outside
// strings. Stops counting as soon as the limit is passed.
bool nestsTooDeep(std::string_view text) {
    // Characters inside strings are skipped, with escapes tracked, so a bracket in a name does not
    // count; "[[1]]" reaches depth 2.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Returns on the first opener past kMaxDepth, without reading the rest of the text.
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            // A stray closer is ignored rather than taking the depth below zero; this scan only
            // counts, and the parser judges whether the text is valid.
            if (depth > 0) --depth;
        }
    }
    return false;
}

const char* kindName(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::object: return "an object";
        case json::value_t::array: return "an array";
        case json::value_t::string: return "a string";
        case json::value_t::boolean: return "a Boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "a number";
        // Covers the library's remaining kinds, such as binary and discarded values.
        default: return "an unreadable value";
    }
}

// A short, printable excerpt of a value for error messages.
std::string excerpt(const json& v) {
    // ensure_ascii with replacement, so the excerpt is printable ASCII even when the value holds
    // invalid UTF-8.
    std::string s = v.dump(-1, ' ', true, json::error_handler_t::replace);
    // 57 characters plus "..." keeps every excerpt at 60 characters at most.
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

// A double that is a whole number inside the 64-bit range. The bounds are
// the powers of two that a double holds exactly: -2^63 fits, 2^63 does not.
std::optional<long long> wholeNumber(double d) {
    if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
    return static_cast<long long>(d);
}

// Accepts an optional sign and digits only, with no blanks: "+12" gives 12, "-5" gives -5, and
// "++1", "12a" and "" give empty.
std::optional<long long> stringToInt(std::string_view s) {
    if (s.empty()) return std::nullopt;
    size_t pos = 0;
    // from_chars takes a minus sign but not a plus, so one leading plus is stepped over here.
    if (s[0] == '+') pos = 1;
    if (pos < s.size() && s[pos] == '+') return std::nullopt;
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data() + pos, s.data() + s.size(), v);
    // The whole text must be consumed, and a value beyond the 64-bit range fails with ec set, so
    // "99999999999999999999" gives empty.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

template <typename T>
std::optional<T> inRange(std::optional<long long> v) {
    // An empty input or a value outside T stays empty: inRange<int>(3000000000) gives nullopt, so
    // the caller's field keeps its value.
    if (!v || *v < std::numeric_limits<T>::min() || *v > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(*v);
}

// WordPress writes these named references into names and descriptions
// (wptexturize and the editor); the numeric forms are decoded in general.
struct NamedEntity {
    const char* name;
    unsigned code;
};
// Searched in order, with case-sensitive names, by referenceCode; "prime" and "Prime" are
// different entries.
const NamedEntity kEntities[] = {
    {"amp", '&'},      {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
    {"nbsp", 0xA0},    {"ndash", 0x2013},  {"mdash", 0x2014},  {"hellip", 0x2026}, {"lsquo", 0x2018},
    {"rsquo", 0x2019}, {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},
    {"laquo", 0xAB},   {"raquo", 0xBB},    {"euro", 0x20AC},   {"copy", 0xA9},     {"reg", 0xAE},
    {"trade", 0x2122}, {"times", 0xD7},    {"deg", 0xB0},      {"prime", 0x2032},  {"Prime", 0x2033},
};

// Encodes a code point as one to four UTF-8 bytes; 0x2013 takes the three-byte branch: 0xE0|2,
// 0x80|0, 0x80|0x13, that is E2 80 93.
void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point of a reference body ("amp", "#039", "#x2013"); 0 when it
// is none (or names no character that may appear in text).
unsigned referenceCode(std::string_view body) {
    // Named bodies are looked up in kEntities; a body starting with '#' is decimal, and "#x" or
    // "#X" is hexadecimal: "#039" gives 39, "#x2013" gives 0x2013.
    if (body.empty()) return 0;
    if (body[0] != '#') {
        for (const NamedEntity& e : kEntities)
            if (body == e.name) return e.code;
        return 0;
    }
    body.remove_prefix(1);
    int base = 10;
    if (!body.empty() && (body[0] == 'x' || body[0] == 'X')) {
        base = 16;
        body.remove_prefix(1);
    }
    // More than eight digits is refused before conversion, which also keeps from_chars away from
    // unsigned overflow.
    if (body.empty() || body.size() > 8) return 0;
    unsigned cp = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), cp, base);
    if (ec != std::errc() || end != body.data() + body.size()) return 0;
    // Zero, surrogate halves and values above 0x10FFFF give 0, so HtmlUnescape leaves such a
    // reference as literal text.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return cp;
}

}  // namespace

std::optional<json> Parse(std::string_view text) {
    // The depth scan comes first because the library parser is recursive; a text of deep brackets
    // is refused before it can exhaust the stack.
    if (nestsTooDeep(text)) return std::nullopt;
    // With exceptions off, bad text yields a discarded value instead of a throw, which is tested
    // next.
    json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Trims only the four JSON whitespace characters.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The end of the string that opens at `pos` (the position after its
// closing quote); npos when it does not close.
size_t stringEnd(std::string_view text, size_t pos) {
    // A backslash skips the character after it, so an escaped quote does not close the string: for
    // "a\"b" opening at 0, the scan ends at 6.
    for (size_t k = pos + 1; k < text.size(); ++k) {
        if (text[k] == '\\') ++k;
        else if (text[k] == '"') return k + 1;
    }
    return std::string_view::npos;
}

}  // namespace

// Makes one pass in which strings are jumped over whole and nested brackets raise the depth; at
// depth 0, a comma or the final ']' ends an element. The elements are views into `text`, so they
// are valid only while the caller's text lives.
bool SplitArray(std::string_view text, std::vector<std::string_view>* elements) {
    std::vector<std::string_view> out;
    text = trimmed(text);
    if (text.size() < 2 || text.front() != '[') return false;
    int depth = 0;
    size_t start = 1;
    for (size_t k = 1; k < text.size(); ++k) {
        const char c = text[k];
        // Jumping to the closing quote keeps commas and brackets inside strings from splitting
        // elements.
        if (c == '"') {
            const size_t end = stringEnd(text, k);
            if (end == std::string_view::npos) return false;
            k = end - 1;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (depth == 0 && (c == ',' || c == ']')) {
            const std::string_view element = trimmed(text.substr(start, k - start));
            // An empty element is refused ("[1,,2]" and "[1,]" give false) except for the empty
            // array: "[]" and "[ ]" succeed with no elements.
            if (element.empty() && !(c == ']' && out.empty())) return false;
            if (!element.empty()) out.push_back(element);
            start = k + 1;
            if (c == ']') {
                // Anything but blanks after the closing bracket makes the text not an array.
                if (!trimmed(text.substr(k + 1)).empty()) return false;
                // `elements` is written only on success; on false it keeps what the caller had.
                if (elements) *elements = std::move(out);
                return true;
            }
        } else if (c == '}') {
            return false;
        }
    }
    // Reached when the text ends before the array's closing bracket.
    return false;
}

// Reads the raw text: depth 1 is inside the element's outermost object, so an "id" in a nested
// line item is ignored.
TElementIdentity ElementIdentity(std::string_view element) {
    TElementIdentity who;
    int depth = 0;
    for (size_t k = 0; k < element.size(); ++k) {
        const char c = element[k];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const size_t end = stringEnd(element, k);
            if (end == std::string_view::npos) break;
            const std::string_view key = element.substr(k + 1, end - k - 2);
            k = end - 1;
            if (depth != 1 || (key != "id" && key != "number")) continue;
            size_t v = end;
            while (v < element.size() && isBlank(element[v])) ++v;
            if (v >= element.size() || element[v] != ':') continue;
            ++v;
            while (v < element.size() && isBlank(element[v])) ++v;
            // On text that ends early or a string that never closes, the search stops and returns
            // whatever was found so far.
            if (v >= element.size()) break;
            std::string value;
            // A quoted value is taken as its raw text between the quotes, with escapes left
            // undecoded.
            if (element[v] == '"') {
                const size_t close = stringEnd(element, v);
                if (close == std::string_view::npos) break;
                value = std::string(element.substr(v + 1, close - v - 2));
                k = close - 1;
            } else {
                // An unquoted value is the run of digits and minus signs: for "id": null the run
                // is empty, stringToInt gives empty and id stays 0.
                const size_t stop = element.find_first_not_of("-0123456789", v);
                value = std::string(element.substr(v, stop == std::string_view::npos ? std::string_view::npos : stop - v));
            }
            if (key == "id") {
                if (auto id = stringToInt(value)) who.id = *id;
            } else {
                // Only printable ASCII of a number that cannot be trusted.
                for (char ch : value)
                    if (ch > 32 && ch < 127 && who.number.size() < 40) who.number += ch;
            }
        }
    }
    return who;
}

const json* Member(const json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    // The pointer refers into `obj` and is valid only as long as `obj` lives unchanged.
    return it == obj.end() ? nullptr : &*it;
}

std::string ValueText(const json& value) {
    switch (value.type()) {
        case json::value_t::string: return value.get_ref<const std::string&>();
        case json::value_t::boolean: return value.get<bool>() ? "true" : "false";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        // Numbers come back as the library writes them, so an integer 12 gives "12".
        case json::value_t::number_float: return value.dump();
        default: return "";
    }
}

std::string Text(const json& obj, const char* key) {
    const json* m = Member(obj, key);
    return m ? ValueText(*m) : std::string();
}

std::optional<long long> ValueInt64(const json& value) {
    switch (value.type()) {
        case json::value_t::number_integer: return value.get<json::number_integer_t>();
        case json::value_t::number_unsigned: {
            const auto v = value.get<json::number_unsigned_t>();
            // An unsigned value above the signed 64-bit maximum gives empty rather than wrapping
            // to a negative number.
            if (v > static_cast<json::number_unsigned_t>(std::numeric_limits<long long>::max())) return std::nullopt;
            return static_cast<long long>(v);
        }
        case json::value_t::number_float: return wholeNumber(value.get<double>());
        case json::value_t::string: return stringToInt(value.get_ref<const std::string&>());
        case json::value_t::boolean: return value.get<bool>() ? 1 : 0;
        default: return std::nullopt;
    }
}

std::optional<int> ValueInt(const json& value) { return inRange<int>(ValueInt64(value)); }

void ReadInt(const json& obj, const char* key, int& field) {
    if (const json* m = Member(obj, key))
        if (auto v = ValueInt(*m)) field = *v;
}

void ReadInt(const json& obj, const char* key, long long& field) {
    if (const json* m = Member(obj, key))
        if (auto v = ValueInt64(*m)) field = *v;
}

std::optional<bool> ValueBool(const json& value) {
    switch (value.type()) {
        case json::value_t::boolean: return value.get<bool>();
        case json::value_t::string: {
            const std::string& s = value.get_ref<const std::string&>();
            if (sfg_SameText(s, "true")) return true;
            if (sfg_SameText(s, "false")) return false;
            return std::nullopt;
        }
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: {
            // Only integer kinds come here; a float such as 1.0 falls to the default and gives
            // empty.
            const auto v = ValueInt64(value);
            // An unsigned value too large for ValueInt64 gives an empty optional, which compares
            // equal to neither 0 nor 1.
            if (v == 0 || v == 1) return *v == 1;
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

void ReadBool(const json& obj, const char* key, bool& field) {
    if (const json* m = Member(obj, key))
        if (auto v = ValueBool(*m)) field = *v;
}

std::optional<double> ValueNumber(const json& value) {
    if (value.is_number()) {
        const double d = value.get<double>();
        if (std::isfinite(d)) return d;
        return std::nullopt;
    }
    if (!value.is_string()) return std::nullopt;
    const std::string t = sfg_Trim(value.get_ref<const std::string&>());
    std::string_view s = t;
    // from_chars refuses a plus sign, so one is stripped; a second plus or an empty remainder is
    // refused on the next line.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s[0] == '+') return std::nullopt;
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    // from_chars reads "inf" and "nan" as well, which isfinite turns away, and "1e400" fails with
    // ec set; either way the result is empty.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

void ReadNumber(const json& obj, const char* key, double& field) {
    if (const json* m = Member(obj, key))
        if (auto v = ValueNumber(*m)) field = *v;
}

// ordered_json keeps the members in the order they were inserted; the output is then rewritten by
// UnicodeEscapes.
std::string AsciiJson(const nlohmann::ordered_json& value) {
    return UnicodeEscapes(value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace));
}

std::string HtmlUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            const size_t semi = text.find(';', i + 1);
            // The ';' must lie within 12 characters of the '&' (a body of at most 11); otherwise,
            // or when the body is not a known reference, the '&' is copied as it is.
            if (semi != std::string_view::npos && semi - i <= 12) {
                if (const unsigned cp = referenceCode(text.substr(i + 1, semi - i - 1))) {
                    appendUtf8(out, cp);
                    // The output is never scanned again, so "&amp;lt;" becomes "&lt;", not "<".
                    i = semi;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

std::string ArrayText(const json& array) {
    // ensure_ascii escapes everything above 127; control characters come out
    // partly as short escapes (\n, \t ...), which are turned into \u form.
    return UnicodeEscapes(array.dump(-1, ' ', true, json::error_handler_t::replace));
}

std::string UnicodeEscapes(std::string_view dumped) {
    std::string out;
    out.reserve(dumped.size());
    for (size_t i = 0; i < dumped.size(); ++i) {
        const char c = dumped[i];
        // A lone backslash at the very end is copied unchanged.
        if (c != '\\' || i + 1 >= dumped.size()) {
            out += c;
            continue;
        }
        // The backslash and the character after it are taken as a pair, so an escaped backslash
        // followed by an n (a literal backslash in the data) is kept and not read as a newline.
        const char n = dumped[++i];
        switch (n) {
            case 'b': out += "\\u0008"; break;
            case 't': out += "\\u0009"; break;
            case 'n': out += "\\u000a"; break;
            case 'f': out += "\\u000c"; break;
            case 'r': out += "\\u000d"; break;
            default:
                out += '\\';
                out += n;
        }
    }
    return out;
}

std::string MetaValue(const json& element) {
    const json* v = Member(element, "value");
    if (!v) return "";
    // A Boolean member gives empty here, although ValueText would give "true" or "false".
    if (v->is_array()) return ArrayText(*v);
    if (v->is_string() || v->is_number()) return ValueText(*v);
    return "";
}

const json* ArrayMember(const json& obj, const char* key) {
    const json* m = Member(obj, key);
    return m && m->is_array() ? m : nullptr;
}

const json* ObjectMember(const json& obj, const char* key) {
    const json* m = Member(obj, key);
    return m && m->is_object() ? m : nullptr;
}

const json& ObjectElement(const json& array, size_t index, const std::string& path) {
    // at() throws the library's out-of-range exception for an index past the end, before the kind
    // is checked.
    const json& e = array.at(index);
    if (!e.is_object())
        throw EWooJSONTypeError("Invalid JSON type: element " + std::to_string(index) + " of \"" + path + "\" is " +
                                kindName(e) + ", not an object: " + excerpt(e));
    return e;
}

void RequireObject(const json& doc, const std::string& what) {
    if (!doc.is_object())
        throw EWooJSONTypeError("Invalid JSON type: the " + what + " is " + kindName(doc) + ", not an object: " +
                                excerpt(doc));
}

// Wraps the text in a JSON string so that it follows ValueNumber's string rules; anything refused
// reads as 0.
double TextToFloat(std::string_view text) { return ValueNumber(json(std::string(text))).value_or(0); }

std::string Amount(std::string_view text) { return sfg_FloatToStr(TextToFloat(text)); }

std::string Q(std::string_view text) { return quote(text); }

// The integer is first written in decimal by std::to_string, then quoted like any text.
std::string Q(int value) { return quote(std::to_string(value)); }

}  // namespace tobrix::wooj
