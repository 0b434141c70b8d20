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
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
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
        default: return "an unreadable value";
    }
}

// A short, printable excerpt of a value for error messages.
std::string excerpt(const json& v) {
    std::string s = v.dump(-1, ' ', true, json::error_handler_t::replace);
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

bool wholeNumberInRange(double d, int& out) {
    if (!std::isfinite(d) || d != std::trunc(d)) return false;
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(d);
    return true;
}

std::optional<int> stringToInt(std::string_view s) {
    if (s.empty()) return std::nullopt;
    size_t pos = 0;
    if (s[0] == '+') pos = 1;
    if (pos < s.size() && s[pos] == '+') return std::nullopt;
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data() + pos, s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

std::optional<json> Parse(std::string_view text) {
    if (nestsTooDeep(text)) return std::nullopt;
    json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

const json* Member(const json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string ValueText(const json& value) {
    switch (value.type()) {
        case json::value_t::string: return value.get_ref<const std::string&>();
        case json::value_t::boolean: return value.get<bool>() ? "true" : "false";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return value.dump();
        default: return "";
    }
}

std::string Text(const json& obj, const char* key) {
    const json* m = Member(obj, key);
    return m ? ValueText(*m) : std::string();
}

std::optional<int> ValueInt(const json& value) {
    int out = 0;
    switch (value.type()) {
        case json::value_t::number_integer: {
            const auto v = value.get<json::number_integer_t>();
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
            return static_cast<int>(v);
        }
        case json::value_t::number_unsigned: {
            const auto v = value.get<json::number_unsigned_t>();
            if (v > static_cast<json::number_unsigned_t>(std::numeric_limits<int>::max())) return std::nullopt;
            return static_cast<int>(v);
        }
        case json::value_t::number_float:
            if (wholeNumberInRange(value.get<double>(), out)) return out;
            return std::nullopt;
        case json::value_t::string: return stringToInt(value.get_ref<const std::string&>());
        case json::value_t::boolean: return value.get<bool>() ? 1 : 0;
        default: return std::nullopt;
    }
}

void ReadInt(const json& obj, const char* key, int& field) {
    if (const json* m = Member(obj, key))
        if (auto v = ValueInt(*m)) field = *v;
}

void ReadBool(const json& obj, const char* key, bool& field) {
    const json* m = Member(obj, key);
    if (!m) return;
    if (m->is_boolean()) {
        field = m->get<bool>();
    } else if (m->is_string()) {
        const std::string& s = m->get_ref<const std::string&>();
        if (sfg_SameText(s, "true")) field = true;
        else if (sfg_SameText(s, "false")) field = false;
    }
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
        if (c != '\\' || i + 1 >= dumped.size()) {
            out += c;
            continue;
        }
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

double TextToFloat(std::string_view text) {
    std::string t = sfg_Trim(text);
    std::string_view s = t;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s[0] == '+') return 0;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return 0;
    return v;
}

std::string Amount(std::string_view text) { return sfg_FloatToStr(TextToFloat(text)); }

std::string Q(std::string_view text) { return quote(text); }

std::string Q(int value) { return quote(std::to_string(value)); }

}  // namespace tobrix::wooj
