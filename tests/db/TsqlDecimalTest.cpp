// The exact decimals behind the embedded database's DECIMAL columns, beyond
// what SQL text reaches easily: results wider than 128 bits before their
// rounding, the 38-digit reductions, signs of % and rounding, overflow, and
// the numeric collation of stored decimal texts.
#include <gtest/gtest.h>

#include <string>

#include "db/tsqlite/TsqlDecimal.h"
#include "db/tsqlite/TsqlValues.h"

namespace tobrix::tsql {
namespace {

// Parses a test literal and throws std::runtime_error on bad text, so a typo in a case fails
// loudly instead of reading an empty optional.
Decimal d(const char* text) {
    auto v = decimalFromText(text);
    if (!v) throw std::runtime_error(std::string("not a decimal: ") + text);
    return *v;
}

// "text(p,s)" of a result, or "ERROR".
template <class F>
std::string outcome(F&& f) {
    // The result is rendered as its text with "(precision,scale)". Only TsqlError becomes "ERROR";
    // a runtime_error from d() still propagates and fails the test.
    try {
        const Decimal r = f();
        return decimalText(r) + "(" + std::to_string(r.precision) + "," + std::to_string(r.scale) + ")";
    } catch (const TsqlError&) {
        return "ERROR";
    }
}

// The expected types show that leading zeros do not count toward precision, which is at least 1.
// Scale is the number of digits after the point, so ".5" is 0.5(1,1). A negative zero loses its
// sign ("-0.00" gives 0.00(2,2)), and blanks around the text are allowed.
TEST(TsqlDecimal, LiteralsHaveTheirPrecisionAndScale) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"12.50", "12.50(4,2)"}, {"0.05", "0.05(2,2)"},   {".5", "0.5(1,1)"},      {"-0.50", "-0.50(2,2)"},
        {"007", "7(1,0)"},       {"0", "0(1,0)"},         {" -3 ", "-3(1,0)"},     {"+2.", "2(1,0)"},
        {"-0.00", "0.00(2,2)"},  {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999(38,0)"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome([&] { return d(c.text); }), c.expected) << c.text;
    // Rejected forms: empty text, a lone sign or point, exponents, two points, trailing letters,
    // 39 digits, and a blank between the sign and the digits.
    for (const char* bad : {"", "-", ".", "1e5", "1.2.3", "12a", "999999999999999999999999999999999999999", "- 1"})
        EXPECT_FALSE(decimalFromText(bad)) << bad;
}

TEST(TsqlDecimal, ArithmeticHasSqlServersResultTypes) {
    const struct {
        const char* what;
        std::string result;
        const char* expected;
    } cases[] = {
        {"add", outcome([] { return decimalAdd(d("0.1"), d("0.2")); }), "0.3(2,1)"},
        {"subtract to zero", outcome([] { return decimalSubtract(d("0.3000"), d("0.3")); }), "0.0000(5,4)"},
        {"add with an int", outcome([] { return decimalAdd(d("2.6750"), decimalFromInteger(1)); }), "3.6750(15,4)"},
        {"add beyond 38 digits rounds the scale",
         outcome([] { return decimalAdd(d("1234567890123456789012345678.1234567890"), d("0.00000000005")); }),
         "1234567890123456789012345678.1234567891(38,10)"},
        {"add overflows", outcome([] { return decimalAdd(d("99999999999999999999999999999999999999"), d("1")); }),
         "ERROR"},
        {"multiply", outcome([] { return decimalMultiply(d("2.6750"), d("1.500000")); }), "4.0125000000(13,10)"},
        {"multiply beyond 38 digits",
         outcome([] { return decimalMultiply(d("1234567890.123456789"), d("9876543210.987654321")); }),
         "12193263113702179522.37463801111263527(38,17)"},
        {"multiply past 128 bits with a whole part beyond 32 digits keeps 6 decimals",
         outcome([] { return decimalMultiply(d("123456789012345678901234.5678"), d("1000000.0001")); }),
         "123456789024691357802469135690.123457(38,6)"},
        {"multiply beyond 32 whole digits overflows",
         outcome([] { return decimalMultiply(d("123456789012345678901234.5678"), d("1000000000.0001")); }), "ERROR"},
        {"divide", outcome([] { return decimalDivide(decimalFromInteger(1), d("3.0")); }), "0.333333(17,6)"},
        {"divide rounds half away from zero", outcome([] { return decimalDivide(decimalFromInteger(-2), d("3.0")); }),
         "-0.666667(17,6)"},
        {"divide a decimal by an int", outcome([] { return decimalDivide(d("2.0"), decimalFromInteger(7)); }),
         "0.285714285714(13,12)"},
        {"divide past 128 bits",
         outcome([] { return decimalDivide(d("12345678901234567890.12345678"), d("0.0000003")); }),
         "41152263004115226300411522.60000000000(38,11)"},
        {"divide by zero", outcome([] { return decimalDivide(d("1.5"), d("0.00")); }), "ERROR"},
        {"modulo takes the dividend's sign", outcome([] { return decimalModulo(d("-7.5"), decimalFromInteger(2)); }),
         "-1.5(2,1)"},
        {"modulo by a negative", outcome([] { return decimalModulo(decimalFromInteger(7), d("-2.5")); }), "2.0(2,1)"},
        {"convert rounds half away from zero", outcome([] { return decimalConvert(d("-2.675"), 10, 2); }),
         "-2.68(10,2)"},
        {"convert pads the scale", outcome([] { return decimalConvert(d("21.7391304347826"), 18, 4); }),
         "21.7391(18,4)"},
        {"convert overflows", outcome([] { return decimalConvert(d("123456789.5"), 10, 2); }), "ERROR"},
        {"round keeps the type", outcome([] { return decimalRound(d("2.675"), 2, false); }), "2.680(4,3)"},
        {"round down to tens", outcome([] { return decimalRound(d("-125.0"), -1, false); }), "-130.0(4,1)"},
        {"round truncates", outcome([] { return decimalRound(d("2.679"), 2, true); }), "2.670(4,3)"},
        {"round beyond the precision overflows", outcome([] { return decimalRound(d("744.0"), -3, false); }),
         "ERROR"},
        {"round to no digits at all", outcome([] { return decimalRound(d("744.0"), -50, false); }), "0.0(4,1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

// Comparison ignores scale, so 0.30 equals 0.3. DecimalSum's result has precision 38, and
// average(4) of the sum 23.0441 gives 5.761025. A running sum past 38 nines throws TsqlError at
// the add that overflows.
TEST(TsqlDecimal, ComparisonAndSums) {
    EXPECT_EQ(decimalCompare(d("0.30"), d("0.3")), 0);
    EXPECT_LT(decimalCompare(d("-0.0001"), d("0")), 0);
    EXPECT_GT(decimalCompare(d("99999999999999999999999999999999999999"), d("0.99999999999999999999999999999999999999")),
              0);

    DecimalSum s;
    for (const char* v : {"0.1", "0.2", "21.7391", "1.005"}) s.add(d(v));
    EXPECT_EQ(decimalText(s.sum()), "23.0441");
    EXPECT_EQ(s.sum().precision, 38);
    EXPECT_EQ(decimalText(s.average(4)), "5.761025");
    DecimalSum big;
    big.add(d("99999999999999999999999999999999999999"));
    EXPECT_THROW(big.add(d("1")), TsqlError);
}

// Stored number texts compare by value: trailing zeros, the sign of zero, blanks, a missing
// leading 0 and exponent forms do not matter. Text that is no number sorts after every number and
// compares with other such text as text.
TEST(TsqlDecimal, StoredTextsCompareAsNumbers) {
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"10.0000", "9.5000", 1},  {"2.6750", "2.675", 0},     {"-0.0000", "0", 0},      {"-1.5", "-1.25", -1},
        {"0.00001", "1.0e-05", 0}, {"abc", "99999", 1},        {"abc", "abd", -1},       {" 7 ", "7.000", 0},
        {".5", "0.50", 0},         {"-10", "9", -1},           {"100", "1e2", 0},
    };
    // Each pair is also checked reversed, so the comparison must be antisymmetric.
    for (const auto& c : cases) {
        EXPECT_EQ(decimalTextCompare(c.a, c.b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(decimalTextCompare(c.b, c.a), -c.expected) << c.b << " / " << c.a;
    }
}

}  // namespace
}  // namespace tobrix::tsql
