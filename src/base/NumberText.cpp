/*
 * Converts between numbers and decimal text. number_FixedText renders a double in scientific form
 * rounded to 15 significant digits, then rebuilds a fixed-point string from those digits and the
 * exponent. Values below 0.1 are rounded to 15 decimals instead, and large values that the
 * rounding changed use the shortest form. number_DecimalUnits parses text digit by digit into a
 * scaled integer, with no floating point.
 */
#include "base/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tobrix {

namespace {

constexpr int kSignificantDigits = 15;
constexpr int kMaxDecimals = 15;

// "-12.3400" -> "-12.34", "5.000" -> "5", "-0.000" -> "0".
std::string withoutTrailingZeros(std::string s) {
    // Zeros are stripped only after a point, so "500" keeps its zeros.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // Example: -1e-16 fixed to 15 decimals is "-0.000000000000000", stripped to "-0", returned as
    // "0".
    if (s == "-0") s = "0";
    return s;
}

std::string fixed(double value, int decimals) {
    // The largest double has 309 integer digits in fixed form, so 512 bytes hold any result.
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return withoutTrailingZeros(std::string(buf, r.ptr));
}

std::string shortestFixed(double value) {
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return withoutTrailingZeros(std::string(buf, r.ptr));
}

}  // namespace

std::string number_FixedText(double value) {
    if (!std::isfinite(value) || value == 0) return "0";
    // The value rounded to 15 significant digits, in scientific form:
    // "-d.dddddddddddddde+XX".
    char buf[64];
    // A precision of 14 after the point gives 15 significant digits; 0.1 + 0.2 becomes
    // "3.00000000000000e-01", exponent -1.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kSignificantDigits - 1);
    const std::string sci(buf, r.ptr);
    const size_t e = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + e + 1);
    // Below 0.1 the fifteenth significant digit lies past the fifteenth
    // decimal: round to 15 decimals instead.
    if (exponent < -1) return fixed(value, kMaxDecimals);
    // Example: 1.2345678901234568e17 rounds to 1.23456789012346e+17, which differs from the value,
    // so its shortest form is kept. 1e20 survives the rounding unchanged and falls through to be
    // padded.
    if (exponent >= kSignificantDigits && std::strtod(sci.c_str(), nullptr) != value) return shortestFixed(value);

    const bool negative = sci[0] == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    std::string out = negative ? "-" : "";
    // Exponent -1 inserts no zeros: 0.3 gives "0.300000000000000", which is trimmed to "0.3".
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        // The integer part has exponent + 1 digits. For 12.34 that is 2, giving "12.3400000000000"
        // and then "12.34". For 1e20 the 15 digits get 6 zeros appended.
        const size_t whole = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out += digits.substr(0, whole) + "." + digits.substr(whole);
        }
    }
    return withoutTrailingZeros(out);
}

}  // namespace tobrix

namespace tobrix {

TDecimalError number_DecimalUnits(std::string_view text, int decimals, int intDigits, long long& units) {
    // Cleared first; units is assigned again only on success, so any error leaves it 0.
    units = 0;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
    // Rejects "", ".5", "5.", "1e3" and "+5", since only "-" is taken as a sign.
    if (whole.empty() || !digits(whole) || !digits(fraction) ||
        (point != std::string_view::npos && fraction.empty()))
        return TDecimalError::NotANumber;
    // Leading zeros do not count toward intDigits; "000" leaves nothing, which gives value 0.
    const std::string_view significant = whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
    if (static_cast<int>(significant.size()) > intDigits) return TDecimalError::OutOfRange;
    long long value = 0;
    for (char c : significant) value = value * 10 + (c - '0');
    // Short fractions are padded with zeros: "12.5" with 4 decimals gives 12, 121, 1212, 12125,
    // 125000.
    for (int k = 0; k < decimals; ++k)
        value = value * 10 + (k < static_cast<int>(fraction.size()) ? fraction[static_cast<size_t>(k)] - '0' : 0);
    // "1.23450" with 4 decimals passes; "1.23456" fails on the 6.
    for (size_t k = static_cast<size_t>(decimals); k < fraction.size(); ++k)
        if (fraction[k] != '0') return TDecimalError::TooManyDecimals;
    units = negative ? -value : value;
    return TDecimalError::None;
}

}  // namespace tobrix
