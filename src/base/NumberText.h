// Numbers as SQL text.
#pragma once

#include <string>
#include <string_view>

namespace tobrix {

// A double as the number text the service writes into SQL: fixed-point, a
// full stop, no exponent, no thousands separator, no trailing zeros. The
// value is rounded to 15 significant digits and to at most 15 decimals, so
// the noise of binary fractions disappears (0.1 + 0.2 gives "0.3", 5.55E-17
// gives "0"). A whole number too large for 15 digits keeps the digits of
// the double's shortest round-trip form (1.2345678901234568E17 gives
// "123456789012345680"), so no digit the double holds is lost. NaN and
// the infinities give "0".
std::string number_FixedText(double value);

}  // namespace tobrix

namespace tobrix {

// Why a text is not an exact decimal of the wanted shape.
enum class TDecimalError {
    None,
    NotANumber,       // not an optional "-", digits, and optionally "." and digits (no exponent)
    TooManyDecimals,  // a non-zero digit past the decimals asked for
    OutOfRange,       // more digits before the decimal point than allowed
};

// Reads a decimal number exactly, without a double on the way: "12.50"
// with 4 decimals gives 125000. Blanks around the number are allowed; a
// sign other than "-" and an exponent are not. Zeros past `decimals` are
// fine ("1.500000"), any other digit there is TooManyDecimals. The part
// before the decimal point may have at most `intDigits` digits (leading
// zeros do not count); `decimals` + `intDigits` must stay below 19.
TDecimalError number_DecimalUnits(std::string_view text, int decimals, int intDigits, long long& units);

}  // namespace tobrix
