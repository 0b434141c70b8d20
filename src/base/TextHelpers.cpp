/*
 * Byte-level text helpers for trimming, ASCII case, left padding, code cleanup, UTF-8-aware
 * cutting and base64 encoding. Each is a free function that returns a new string and keeps no
 * state.
 */
#include "base/TextHelpers.h"

#include <cctype>

namespace tobrix {

std::string sfg_Trim(std::string_view s) {
    // A blank is any byte up to and including the space, so tabs and line breaks are trimmed too.
    // The unsigned cast keeps bytes of 0x80 and above, which a signed char would read as negative
    // and trim.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string sfg_Upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string sfg_Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Both sides are upper-cased before comparing, so only ASCII letters match across case: "abc"
// equals "ABC", while accented letters must match byte for byte.
bool sfg_SameText(std::string_view a, std::string_view b) { return sfg_Upper(a) == sfg_Upper(b); }

std::string sfg_PADL(const std::string& xString, char xChar, int xLength) {
    // A length of zero or less, or a string already that long, returns the input unchanged. ("42",
    // '0', 5) gives "00042"; ("123456", '0', 5) gives "123456".
    if (xLength <= 0 || xString.size() >= static_cast<size_t>(xLength)) return xString;
    return std::string(static_cast<size_t>(xLength) - xString.size(), xChar) + xString;
}

std::string sfg_StripCodeSpace(const std::string& xString) {
    std::string out;
    for (char c : xString) {
        // Everything from the first space on is dropped, and control bytes before it are skipped:
        // "AB\tC D" gives "ABC".
        if (c == ' ') break;
        if (static_cast<unsigned char>(c) < 32) continue;
        out += c;
    }
    return out;
}

std::string sfg_CutText(std::string_view text, size_t maxChars) {
    size_t chars = 0, i = 0;
    while (i < text.size() && chars < maxChars) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t len = 1;
        // Bytes 0xF8 to 0xFF and stray continuation bytes keep len 1.
        if (c >= 0xF0 && c <= 0xF7)
            len = 4;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3;
        else if (c >= 0xC0 && c <= 0xDF)
            len = 2;
        size_t j = i + 1;
        while (j < text.size() && j < i + len && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
        i = j;
        ++chars;
    }
    return std::string(text.substr(0, i));
}

std::string sfg_Base64(std::string_view bytes) {
    static const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(4 * ((bytes.size() + 2) / 3));
    unsigned val = 0;
    int bits = -6;
    for (unsigned char c : bytes) {
        // val keeps only the last 24 bits, and bits counts the unread bits beyond the next 6-bit
        // group. The single byte 0x4D gives bits 2, emits index 19 ('T') and leaves bits -4. The
        // tail step then emits index 16 ('Q'), and padding yields "TQ==".
        val = ((val << 8) + c) & 0xFFFFFFu;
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

}  // namespace tobrix
