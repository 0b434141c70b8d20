// Exact decimals as SQL Server holds DECIMAL(p,s), NUMERIC(p,s) and MONEY:
// an integer of at most 38 digits and a scale, with SQL Server's rules for
// the precision and scale of a result and its rounding (half away from
// zero). Pure C++: no SQLite here.
//
// Result types (p1, s1 and p2, s2 the operands'; an int counts as (10,0),
// a bigint as (19,0)):
//
//   a + b, a - b   p = max(s1,s2) + max(p1-s1, p2-s2) + 1, s = max(s1,s2)
//   a * b          p = p1 + p2 + 1,                       s = s1 + s2
//   a / b          p = p1 - s1 + s2 + max(6, s1 + p2 + 1), s = max(6, s1 + p2 + 1)
//   a % b          p = min(p1-s1, p2-s2) + max(s1,s2),     s = max(s1,s2)
//
// A precision above 38 becomes 38: for + and - the scale gives way to the
// integral digits (s = 38 - max(p1-s1, p2-s2)); for * and / it becomes
// max(38 - (p - s), min(s, 6)). A value that does not fit its type is an
// arithmetic overflow, as on SQL Server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrix::tsql {

inline constexpr int kMaxDecimalPrecision = 38;

struct Decimal {
    __int128 unscaled = 0;  // the value times 10^scale
    int precision = 1;      // 1..38
    int scale = 0;          // 0..precision
};

// A number written as a T-SQL literal or a text converted to a decimal:
// "12.50", "-0.5", ".5", "+3", "007" (blanks around it are allowed, no
// exponent). Precision and scale are the literal's: the digits without
// leading zeros (at least the scale, at least 1) and the digits after the
// point. nullopt for anything else or more than 38 digits.
std::optional<Decimal> decimalFromText(std::string_view text);

// The text SQL Server's driver gives for the value: every digit of the
// scale, a leading 0 before the point, "-" only for a value below zero
// ("2.6750", "0.50", "-3").
std::string decimalText(const Decimal& d);

// An integer as a decimal: (10,0) within the range of an int, else (19,0).
Decimal decimalFromInteger(long long v);
// A double through its 15 significant digits (the text the service writes
// numbers with), as the decimal of that text; nullopt for NaN and infinities.
std::optional<Decimal> decimalFromDouble(double v);
double decimalToDouble(const Decimal& d);
// The whole part, truncated towards zero; nullopt beyond a 64-bit integer.
std::optional<long long> decimalToInteger(const Decimal& d);

// The value in DECIMAL(precision, scale), rounded half away from zero;
// raises TsqlError (arithmetic overflow) when the whole part does not fit.
Decimal decimalConvert(const Decimal& d, int precision, int scale);

Decimal decimalAdd(const Decimal& a, const Decimal& b);
Decimal decimalSubtract(const Decimal& a, const Decimal& b);
Decimal decimalMultiply(const Decimal& a, const Decimal& b);
Decimal decimalDivide(const Decimal& a, const Decimal& b);  // "Divide by zero error encountered."
Decimal decimalModulo(const Decimal& a, const Decimal& b);
Decimal decimalNegate(const Decimal& d);
int decimalCompare(const Decimal& a, const Decimal& b);
int decimalSign(const Decimal& d);

// ROUND(d, places[, truncate]): the type stays DECIMAL(p,s); places may be
// negative; a result that no longer fits the precision is an overflow.
Decimal decimalRound(const Decimal& d, long long places, bool truncate);

// The exact sum of SUM(): DECIMAL(38, s) with s the largest scale added;
// the average of AVG(): the sum divided by the count at DECIMAL(38, max(s, 6)).
class DecimalSum {
public:
    void add(const Decimal& d);
    Decimal sum() const;
    Decimal average(long long count) const;

private:
    __int128 total_ = 0;
    int scale_ = 0;
};

// Compares two texts as decimal numbers, for the collation of DECIMAL
// columns stored as text: numbers in numeric order (12.5 = 12.50), a text
// that is no number after every number, such texts in byte order.
int decimalTextCompare(std::string_view a, std::string_view b);

}  // namespace tobrix::tsql
