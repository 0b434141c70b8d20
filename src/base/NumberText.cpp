#include "base/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tobrix {

namespace {

constexpr int kSignificantDigits = 15;
constexpr int kMaxDecimals = 15;

// "-12.3400" -> "-12.34", "5.000" -> "5", "-0.000" -> "0".
std::string withoutTrailingZeros(std::string s) {
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

std::string fixed(double value, int decimals) {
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
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kSignificantDigits - 1);
    const std::string sci(buf, r.ptr);
    const size_t e = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + e + 1);
    // Below 0.1 the fifteenth significant digit lies past the fifteenth
    // decimal: round to 15 decimals instead.
    if (exponent < -1) return fixed(value, kMaxDecimals);
    if (exponent >= kSignificantDigits && std::strtod(sci.c_str(), nullptr) != value) return shortestFixed(value);

    const bool negative = sci[0] == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    std::string out = negative ? "-" : "";
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else {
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
