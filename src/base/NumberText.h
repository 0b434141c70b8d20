// Numbers as SQL text.
#pragma once

#include <string>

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
