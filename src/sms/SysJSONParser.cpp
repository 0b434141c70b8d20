/*
 * Reads one top-level member of a JSON text as a string. Every non-ASCII character is first
 * replaced by "?", so the parser only ever sees 7-bit text.
 */
#include "sms/SysJSONParser.h"

#include "woo/WooRecordJson.h"

namespace tobrix {

namespace {

// Every character outside 7-bit ASCII (a whole UTF-8 sequence, or a stray
// byte) becomes one "?".
std::string toAscii(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte gives the sequence length, and only continuation bytes (10xxxxxx) up to
        // that length are consumed. Examples: "é" (C3 A9) gives len 2 and one "?"; a stray A9
        // gives len 1 and also one "?".
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        size_t j = i + 1;
        while (j < text.size() && j < i + len && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
        out += '?';
        i = j;
    }
    return out;
}

}  // namespace

std::string sj_Parse_Tag(const std::string& xJSONString, const std::string& xTag) {
    const std::optional<nlohmann::json> doc = wooj::Parse(toAscii(xJSONString));
    if (!doc || !doc->is_object()) return "";
    const auto it = doc->find(xTag);
    if (it == doc->end()) return "";
    // Booleans are turned into "True" or "False" here before ValueText handles every other kind.
    if (it->is_boolean()) return it->get<bool>() ? "True" : "False";
    return wooj::ValueText(*it);
}

}  // namespace tobrix
