/*
 * Implements exact DECIMAL arithmetic on Decimal values, each a 128-bit unscaled integer with a
 * precision and a scale. Each operation first tries a 128-bit fast path when the aligned operands
 * provably stay within range. Otherwise it moves the operands into Exact, a sign plus a Big
 * magnitude of any size, computes exactly, and lets finish round back to the target scale and
 * check the precision. Overflows and division by zero throw TsqlError with SQL Server's messages.
 * DecimalSum keeps a running __int128 total at the largest scale seen. decimalTextCompare orders
 * texts numerically through NumberParts views, without building Decimals.
 */
#include "db/tsqlite/TsqlDecimal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/NumberText.h"
#include "db/tsqlite/TsqlValues.h"

namespace tobrix::tsql {

namespace {

using U128 = unsigned __int128;

// 10^0 .. 10^38.
const U128* powersOfTen() {
    // Built once, on first call. 10^38 is below 2^128 (about 3.4e38), so no entry wraps; pow10
    // callers must keep k within 0..38.
    static const auto table = [] {
        static U128 p[kMaxDecimalPrecision + 1];
        p[0] = 1;
        for (int i = 1; i <= kMaxDecimalPrecision; ++i) p[i] = p[i - 1] * 10;
        return p;
    }();
    return table;
}

U128 pow10(int k) { return powersOfTen()[k]; }

// Negates in unsigned arithmetic, so even the most negative __int128 yields its magnitude without
// signed overflow.
U128 magnitude(__int128 v) { return v < 0 ? static_cast<U128>(0) - static_cast<U128>(v) : static_cast<U128>(v); }

// Callers pass negative only together with a nonzero magnitude, so no result carries a negative
// zero.
__int128 signedOf(U128 mag, bool negative) {
    const auto v = static_cast<__int128>(mag);
    return negative ? -v : v;
}

// finish raises this by default; decimalConvert raises conversionOverflow instead.
[[noreturn]] void arithmeticOverflow() {
    throw TsqlError("Arithmetic overflow error converting expression to data type numeric.");
}

[[noreturn]] void conversionOverflow() {
    throw TsqlError("Arithmetic overflow error converting numeric to data type numeric.");
}

[[noreturn]] void divideByZero() { throw TsqlError("Divide by zero error encountered."); }

// An unsigned integer of any size, for the exact intermediate results of
// * / % and of + - beyond 38 digits: little-endian limbs of 32 bits.
class Big {
public:
    Big() = default;
    explicit Big(U128 v) {
        while (v) {
            d_.push_back(static_cast<uint32_t>(v));
            v >>= 32;
        }
    }

    bool isZero() const { return d_.empty(); }

    // Four 32-bit limbs are 128 bits. The check is exact only because the limbs are trimmed.
    bool fitsU128() const { return d_.size() <= 4; }
    U128 toU128() const {
        U128 v = 0;
        for (size_t i = d_.size(); i-- > 0;) v = (v << 32) | d_[i];
        return v;
    }

    // x * m + carry is at most (2^32-1)^2 + 2^32-1, below 2^64, so t never wraps.
    void mulSmall(uint32_t m) {
        uint64_t carry = 0;
        for (uint32_t& x : d_) {
            const uint64_t t = static_cast<uint64_t>(x) * m + carry;
            x = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) d_.push_back(static_cast<uint32_t>(carry));
    }

    // Divides in place; returns the remainder.
    uint32_t divSmall(uint32_t m) {
        // r is always below m, so (r << 32) | limb divided by m fits in 32 bits.
        uint64_t r = 0;
        for (size_t i = d_.size(); i-- > 0;) {
            const uint64_t t = (r << 32) | d_[i];
            d_[i] = static_cast<uint32_t>(t / m);
            r = t % m;
        }
        trim();
        return static_cast<uint32_t>(r);
    }

    // Propagates the carry. When every limb wraps to zero, or there are none (the value zero), a
    // new limb 1 is appended.
    void addOne() {
        for (uint32_t& x : d_)
            if (++x != 0) return;
        d_.push_back(1);
    }

    void mulPow10(int k) {
        // Works in chunks of 10^9, the largest power of ten in a limb. For k = 20: two
        // multiplications by 10^9, then one by 100.
        for (; k >= 9; k -= 9) mulSmall(1000000000u);
        static const uint32_t small[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        if (k > 0) mulSmall(small[k]);
    }

    // Drops k decimal digits, rounding half away from zero (or truncating).
    void divPow10(int k, bool round) {
        if (k <= 0) return;
        // Divides by 10^(k-1) first and by 10 last, so the final remainder is the first dropped
        // digit; only that digit decides half away from zero. Example: 12345 with k = 3 becomes
        // 123, then 12 remainder 3, so 12 is kept.
        int rest = k - 1;
        for (; rest >= 9; rest -= 9) divSmall(1000000000u);
        static const uint32_t small[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        if (rest > 0) divSmall(small[rest]);
        const uint32_t firstDropped = divSmall(10);
        if (round && firstDropped >= 5) addOne();
    }

    static int compare(const Big& a, const Big& b) {
        // Limb counts decide first; this is valid only because both operands are trimmed.
        if (a.d_.size() != b.d_.size()) return a.d_.size() < b.d_.size() ? -1 : 1;
        for (size_t i = a.d_.size(); i-- > 0;)
            if (a.d_[i] != b.d_[i]) return a.d_[i] < b.d_[i] ? -1 : 1;
        return 0;
    }

    void add(const Big& b) {
        // b may be longer, so *this grows to b's size; a final carry adds a limb.
        if (d_.size() < b.d_.size()) d_.resize(b.d_.size(), 0);
        uint64_t carry = 0;
        for (size_t i = 0; i < d_.size(); ++i) {
            const uint64_t t = static_cast<uint64_t>(d_[i]) + (i < b.d_.size() ? b.d_[i] : 0) + carry;
            d_[i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) d_.push_back(static_cast<uint32_t>(carry));
    }

    // *this -= b, with *this >= b.
    void subtract(const Big& b) {
        // Requires *this >= b; otherwise the last borrow is lost and the result is wrong.
        int64_t borrow = 0;
        for (size_t i = 0; i < d_.size(); ++i) {
            int64_t t = static_cast<int64_t>(d_[i]) - (i < b.d_.size() ? b.d_[i] : 0) - borrow;
            borrow = t < 0;
            if (t < 0) t += static_cast<int64_t>(1) << 32;
            d_[i] = static_cast<uint32_t>(t);
        }
        trim();
    }

    static Big multiply(const Big& a, const Big& b) {
        Big r;
        if (a.isZero() || b.isZero()) return r;
        // Schoolbook multiplication into a.size() + b.size() limbs. Row i writes limbs
        // i..i+b.size()-1, so limb i+b.size() is still zero when row i stores its carry there.
        r.d_.assign(a.d_.size() + b.d_.size(), 0);
        for (size_t i = 0; i < a.d_.size(); ++i) {
            uint64_t carry = 0;
            for (size_t j = 0; j < b.d_.size(); ++j) {
                const uint64_t t = static_cast<uint64_t>(a.d_[i]) * b.d_[j] + r.d_[i + j] + carry;
                r.d_[i + j] = static_cast<uint32_t>(t);
                carry = t >> 32;
            }
            r.d_[i + b.d_.size()] = static_cast<uint32_t>(carry);
        }
        r.trim();
        return r;
    }

    // q = a / b, r = a % b (b not zero): binary long division.
    static void divide(const Big& a, const Big& b, Big& q, Big& r) {
        q = Big();
        r = Big();
        // Walks a's bits from the top: shift r left, bring the bit in, subtract b when r >= b and
        // set that quotient bit. This takes a.d_.size()*32 steps, and r stays trimmed throughout.
        const size_t bits = a.d_.size() * 32;
        q.d_.assign(a.d_.size(), 0);
        for (size_t i = bits; i-- > 0;) {
            r.shiftLeftOne();
            if ((a.d_[i / 32] >> (i % 32)) & 1u) {
                if (r.d_.empty()) r.d_.push_back(0);
                r.d_[0] |= 1u;
            }
            if (compare(r, b) >= 0) {
                r.subtract(b);
                q.d_[i / 32] |= 1u << (i % 32);
            }
        }
        q.trim();
    }

private:
    void trim() {
        while (!d_.empty() && d_.back() == 0) d_.pop_back();
    }
    void shiftLeftOne() {
        uint32_t carry = 0;
        for (uint32_t& x : d_) {
            const uint32_t next = x >> 31;
            x = (x << 1) | carry;
            carry = next;
        }
        if (carry) d_.push_back(carry);
    }

    std::vector<uint32_t> d_;
};

// A signed exact value: magnitude and sign, at a given scale.
struct Exact {
    Big mag;
    bool negative = false;
};

// Rounds `v` (at scale `from`) to scale `to` <= from and checks that it
// fits `precision` digits.
Decimal finish(Exact v, int from, int precision, int to, bool overflowIsArithmetic = true) {
    // Example: 123456 at from = 4 (12.3456), to = 2, precision 5. The first dropped digit is 5, so
    // 1234 rounds to 1235 (12.35), which is below 10^5.
    v.mag.divPow10(from - to, true);
    // fitsU128 is tested first because toU128 would keep only the low 128 bits.
    if (!v.mag.fitsU128() || v.mag.toU128() >= pow10(precision)) {
        if (overflowIsArithmetic) arithmeticOverflow();
        conversionOverflow();
    }
    Decimal d;
    d.unscaled = signedOf(v.mag.toU128(), v.negative && !v.mag.isZero());
    d.precision = precision;
    d.scale = to;
    return d;
}

Exact exactOf(const Decimal& d, int scale) {
    // Requires scale >= d.scale: mulPow10 with a negative count leaves the magnitude unchanged.
    // Every caller passes the max of the operand scales.
    Exact e;
    e.mag = Big(magnitude(d.unscaled));
    e.mag.mulPow10(scale - d.scale);
    e.negative = d.unscaled < 0;
    return e;
}

Exact sum(Exact a, const Exact& b) {
    // Same signs add magnitudes. Otherwise the smaller magnitude is subtracted from the larger,
    // and the result takes the larger's sign. Equal magnitudes give zero with a's sign, and finish
    // clears that sign.
    if (a.negative == b.negative) {
        a.mag.add(b.mag);
        return a;
    }
    if (Big::compare(a.mag, b.mag) >= 0) {
        a.mag.subtract(b.mag);
        return a;
    }
    Exact r = b;
    r.mag.subtract(a.mag);
    return r;
}

// Precision and scale of a * b and a / b above 38 digits.
void reduceForProduct(int& p, int& s) {
    // Example: p = 45, s = 10 gives max(38 - 35, min(10, 6)) = 6, so at least min(s, 6) fraction
    // digits survive at the cost of integral ones.
    if (p <= kMaxDecimalPrecision) return;
    s = std::max(kMaxDecimalPrecision - (p - s), std::min(s, 6));
    p = kMaxDecimalPrecision;
}

Decimal addOrSubtract(const Decimal& a, const Decimal& b, bool subtract) {
    // Example: (5,2) + (10,0) gives s = 2, whole = 10, p = 13. On the fast path p = whole + s + 1
    // <= 38, so the sum, below 2*10^37, always fits p digits unchecked. With whole = 30 and s =
    // 15, p is cut to 38 and rs to 8; finish rounds to scale 8 and checks the fit.
    const int s = std::max(a.scale, b.scale);
    const int whole = std::max(a.precision - a.scale, b.precision - b.scale);
    int p = s + whole + 1;
    int rs = s;
    if (p > kMaxDecimalPrecision) {
        p = kMaxDecimalPrecision;
        rs = std::max(0, kMaxDecimalPrecision - whole);
    }
    if (whole + s <= 37) {
        // Both aligned values stay below 10^37: no overflow in 128 bits.
        const __int128 x = a.unscaled * static_cast<__int128>(pow10(s - a.scale));
        const __int128 y = b.unscaled * static_cast<__int128>(pow10(s - b.scale));
        Decimal d;
        d.unscaled = subtract ? x - y : x + y;
        d.precision = p;
        d.scale = s;
        return d;
    }
    Exact y = exactOf(b, s);
    if (subtract) y.negative = !y.negative;
    return finish(sum(exactOf(a, s), y), s, p, rs);
}

// The literal's precision: its digits without leading zeros, at least the
// scale and at least 1.
int precisionOf(U128 mag, int scale) {
    // digits is the smallest count with mag < 10^digits, and zero gets 0. Example: 1250 at scale 2
    // gives 4; 5 at scale 3 (0.005) gives 1, raised to 3.
    int digits = 0;
    while (digits < kMaxDecimalPrecision && mag >= pow10(digits)) ++digits;
    if (mag >= pow10(kMaxDecimalPrecision)) digits = kMaxDecimalPrecision + 1;
    return std::max({digits, scale, 1});
}

// n / den rounded half away from zero (both are magnitudes).
Big roundedQuotient(const Big& n, const Big& den) {
    // Rounds up when twice the remainder reaches the divisor, i.e. half away from zero on
    // magnitudes. Example: 7 / 2 is 3 remainder 1, and 2 >= 2 gives 4.
    Big q, r;
    Big::divide(n, den, q, r);
    Big twice = r;
    twice.add(r);
    if (Big::compare(twice, den) >= 0) q.addOne();
    return q;
}

}  // namespace

std::optional<Decimal> decimalFromText(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    U128 mag = 0;
    int significant = 0, scale = 0;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        digits = true;
        if (point) ++scale;
        if (significant == 0 && c == '0') continue;  // a leading zero
        if (++significant > kMaxDecimalPrecision) return std::nullopt;
        mag = mag * 10 + static_cast<unsigned>(c - '0');
    }
    // Zeros after the point that were skipped as leading zeros still count:
    // the value is mag at the scale, whatever came before the first digit.
    if (!digits || scale > kMaxDecimalPrecision) return std::nullopt;
    Decimal d;
    d.unscaled = signedOf(mag, negative && mag != 0);
    d.scale = scale;
    d.precision = precisionOf(mag, scale);
    if (d.precision > kMaxDecimalPrecision) return std::nullopt;
    return d;
}

std::string decimalText(const Decimal& d) {
    // Digits are gathered lowest first and padded to scale + 1, which ensures a 0 before the
    // point. Example: unscaled 5 at scale 3 becomes "5000", reversed "0005", then "0.005".
    U128 mag = magnitude(d.unscaled);
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(mag % 10)));
        mag /= 10;
    } while (mag);
    while (static_cast<int>(digits.size()) < d.scale + 1) digits.push_back('0');
    std::reverse(digits.begin(), digits.end());
    if (d.scale > 0) digits.insert(digits.size() - static_cast<size_t>(d.scale), 1, '.');
    return d.unscaled < 0 ? "-" + digits : digits;
}

Decimal decimalFromInteger(long long v) {
    Decimal d;
    d.unscaled = v;
    d.scale = 0;
    // Example: 3000000000 lies outside the int range, so it becomes (19,0).
    d.precision = v >= -2147483648LL && v <= 2147483647LL ? 10 : 19;
    return d;
}

std::optional<Decimal> decimalFromDouble(double v) {
    // v == v is false only for NaN. The bounds reject infinities, and whatever text
    // number_FixedText returns must pass decimalFromText (no exponent, at most 38 digits), else
    // nullopt.
    if (!(v == v) || v > 1e300 || v < -1e300) return std::nullopt;
    return decimalFromText(number_FixedText(v));
}

// Goes through the printed text, so strtod returns the double nearest that decimal value.
double decimalToDouble(const Decimal& d) { return std::strtod(decimalText(d).c_str(), nullptr); }

std::optional<long long> decimalToInteger(const Decimal& d) {
    // __int128 division truncates toward zero: -2.75 gives -2.
    const __int128 whole = d.unscaled / static_cast<__int128>(pow10(d.scale));
    if (whole < static_cast<__int128>(INT64_MIN) || whole > static_cast<__int128>(INT64_MAX)) return std::nullopt;
    return static_cast<long long>(whole);
}

Decimal decimalConvert(const Decimal& d, int precision, int scale) {
    // Precision is clamped to 1..38 and scale to 0..precision. Scaling up overflows for any
    // nonzero value when the added zeros alone exceed the precision. Example: 123.4 to (5,3) fails
    // because 1234 >= 10^(5-2). Scaling down rounds on the first dropped digit: 1.2345 to scale 2
    // reads digit 4 and gives 1.23.
    precision = std::clamp(precision, 1, kMaxDecimalPrecision);
    scale = std::clamp(scale, 0, precision);
    U128 mag = magnitude(d.unscaled);
    if (scale >= d.scale) {
        const int up = scale - d.scale;
        if (up > precision) {
            if (mag != 0) conversionOverflow();
        } else if (mag >= pow10(precision - up)) {
            conversionOverflow();
        } else {
            mag *= pow10(up);
        }
    } else {
        const int drop = d.scale - scale;
        const U128 firstDropped = (mag / pow10(drop - 1)) % 10;
        mag /= pow10(drop);
        if (firstDropped >= 5) ++mag;
        if (mag >= pow10(precision)) conversionOverflow();
    }
    Decimal r;
    r.unscaled = signedOf(mag, d.unscaled < 0 && mag != 0);
    r.precision = precision;
    r.scale = scale;
    return r;
}

Decimal decimalAdd(const Decimal& a, const Decimal& b) { return addOrSubtract(a, b, false); }
Decimal decimalSubtract(const Decimal& a, const Decimal& b) { return addOrSubtract(a, b, true); }

Decimal decimalMultiply(const Decimal& a, const Decimal& b) {
    // Example: (5,2) * (5,2) gives p = 11, s = 4. exactScale differs from s only when
    // reduceForProduct cut the scale, and the product is then rounded down to it.
    int p = a.precision + b.precision + 1;
    int s = a.scale + b.scale;
    const int exactScale = s;
    reduceForProduct(p, s);
    const bool negative = (a.unscaled < 0) != (b.unscaled < 0);
    const U128 x = magnitude(a.unscaled), y = magnitude(b.unscaled);
    if (x >> 63 == 0 && y >> 63 == 0) {
        // Both below 2^63: the exact product fits 128 bits.
        U128 product = x * y;
        if (exactScale > s) {
            const int drop = exactScale - s;
            const U128 firstDropped = (product / pow10(drop - 1)) % 10;
            product /= pow10(drop);
            if (firstDropped >= 5) ++product;
        }
        if (product >= pow10(p)) arithmeticOverflow();
        Decimal d;
        d.unscaled = signedOf(product, negative && product != 0);
        d.precision = p;
        d.scale = s;
        return d;
    }
    Exact e;
    e.negative = negative;
    e.mag = Big::multiply(Big(x), Big(y));
    return finish(std::move(e), exactScale, p, s);
}

Decimal decimalDivide(const Decimal& a, const Decimal& b) {
    // Example: 1 / 3, both (1,0), gives s = max(6, 2) = 6 and p = 7. n = 10^6, den = 3, so the
    // result is 333333, i.e. 0.333333. k is negative only when a reduced s falls below a.scale -
    // b.scale, and then the divisor is scaled instead.
    if (b.unscaled == 0) divideByZero();
    int s = std::max(6, a.scale + b.precision + 1);
    int p = a.precision - a.scale + b.scale + s;
    reduceForProduct(p, s);
    // q = a / b at scale s: (ua / 10^sa) / (ub / 10^sb) * 10^s.
    const int k = s - a.scale + b.scale;
    Big n(magnitude(a.unscaled)), den(magnitude(b.unscaled));
    if (k >= 0) n.mulPow10(k);
    else den.mulPow10(-k);
    Exact e;
    e.mag = roundedQuotient(n, den);
    e.negative = (a.unscaled < 0) != (b.unscaled < 0);
    return finish(std::move(e), s, p, s);
}

Decimal decimalModulo(const Decimal& a, const Decimal& b) {
    // The remainder of the aligned magnitudes takes the dividend's sign. Example: -7.5 % 2 aligns
    // to 75 and 20 at scale 1, giving remainder 15, i.e. -1.5, typed (2,1).
    if (b.unscaled == 0) divideByZero();
    const int s = std::max(a.scale, b.scale);
    const int p = std::clamp(std::min(a.precision - a.scale, b.precision - b.scale) + s, 1, kMaxDecimalPrecision);
    Exact x = exactOf(a, s), y = exactOf(b, s);
    Big q, r;
    Big::divide(x.mag, y.mag, q, r);
    Exact e;
    e.mag = std::move(r);
    e.negative = a.unscaled < 0;
    return finish(std::move(e), s, std::max(p, s), s);
}

Decimal decimalNegate(const Decimal& d) {
    // Precision and scale are kept. Zero stays zero, because an integer has no negative zero.
    Decimal r = d;
    r.unscaled = -d.unscaled;
    return r;
}

int decimalSign(const Decimal& d) { return d.unscaled < 0 ? -1 : d.unscaled > 0 ? 1 : 0; }

int decimalCompare(const Decimal& a, const Decimal& b) {
    // Differing signs decide at once. For equal signs the slow path compares magnitudes and flips
    // the result for negatives.
    const int sa = decimalSign(a), sb = decimalSign(b);
    if (sa != sb) return sa < sb ? -1 : 1;
    const int s = std::max(a.scale, b.scale);
    const int whole = std::max(a.precision - a.scale, b.precision - b.scale);
    if (whole + s <= 38) {
        // Both aligned values stay below 10^38: compared in 128 bits.
        const __int128 x = a.unscaled * static_cast<__int128>(pow10(s - a.scale));
        const __int128 y = b.unscaled * static_cast<__int128>(pow10(s - b.scale));
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const int c = Big::compare(exactOf(a, s).mag, exactOf(b, s).mag);
    return sa < 0 ? -c : c;
}

Decimal decimalRound(const Decimal& d, long long places, bool truncate) {
    // Places at or above the scale change nothing. Negative places clear integral digits. Example:
    // 1234.5 (5,1) with places -2 gives drop 3, unit 1000, mag 12345 and rest 345. Since 345 < 655
    // the result is 12000, i.e. 1200.0. The test rest >= unit - rest means 2*rest >= unit without
    // forming 2*rest.
    if (places >= d.scale) return d;
    const long long drop = d.scale - places;
    U128 mag = magnitude(d.unscaled);
    if (drop > kMaxDecimalPrecision) {
        // Any magnitude below 10^38 is under half of a unit above 10^38, so it rounds to zero
        // either way.
        mag = 0;
    } else {
        const U128 unit = pow10(static_cast<int>(drop));
        const U128 rest = mag % unit;
        mag -= rest;
        if (!truncate && rest >= unit - rest) {
            // Rounding up may need a digit more than the type holds (both
            // terms are below 10^38, so the sum stays within 128 bits).
            if (mag + unit >= pow10(d.precision)) arithmeticOverflow();
            mag += unit;
        }
    }
    Decimal r = d;
    r.unscaled = signedOf(mag, d.unscaled < 0 && mag != 0);
    return r;
}

void DecimalSum::add(const Decimal& d) {
    // The total stays at the largest scale seen. A finer scale rescales the total first (a zero
    // total just adopts the scale), and a coarser one rescales the value. Example: 1.5 (15 at
    // scale 1) plus 0.25 gives 150 + 25 = 175 at scale 2, i.e. 1.75. Each rescale and the final
    // addition raise an overflow at 10^38 or beyond.
    __int128 v = d.unscaled;
    if (d.scale > scale_) {
        if (total_ != 0) {
            const U128 up = pow10(d.scale - scale_);
            if (magnitude(total_) >= pow10(kMaxDecimalPrecision) / up) arithmeticOverflow();
            total_ *= static_cast<__int128>(up);
        }
        scale_ = d.scale;
    } else if (d.scale < scale_) {
        const U128 up = pow10(scale_ - d.scale);
        if (magnitude(v) >= pow10(kMaxDecimalPrecision) / up) arithmeticOverflow();
        v *= static_cast<__int128>(up);
    }
    if (__builtin_add_overflow(total_, v, &total_) || magnitude(total_) >= pow10(kMaxDecimalPrecision))
        arithmeticOverflow();
}

Decimal DecimalSum::sum() const {
    // Always typed DECIMAL(38, scale_), whatever the addends' precisions.
    Decimal d;
    d.unscaled = total_;
    d.precision = kMaxDecimalPrecision;
    d.scale = scale_;
    return d;
}

Decimal DecimalSum::average(long long count) const {
    // A count of zero or less divides by 1, which yields the sum at the average's scale. Example:
    // total 10 at scale 0 with count 3 gives n = 10^7, quotient 3333333, i.e. 3.333333.
    const int s = std::max(scale_, 6);
    Big n(magnitude(total_));
    n.mulPow10(s - scale_);
    const Big den(static_cast<U128>(count > 0 ? count : 1));
    Exact e;
    e.mag = roundedQuotient(n, den);
    e.negative = total_ < 0;
    return finish(std::move(e), s, kMaxDecimalPrecision, s);
}

namespace {

// A number text taken apart without copying: sign, whole digits without
// leading zeros, fraction digits without trailing zeros.
struct NumberParts {
    // The views point into the caller's text and stay valid only while it lives.
    bool negative = false;
    std::string_view whole, fraction;
};

// Accepts blanks, a sign, digits and an optional point with digits, and nothing else (no
// exponent). Stripping the zeros lets compareMagnitude order whole parts by length. Example:
// "-007.50" gives whole "7" and fraction "5". It only ever sets negative, so out must start at its
// defaults.
bool parts(std::string_view s, NumberParts& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) out.negative = s[i++] == '-';
    const size_t wholeStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    std::string_view whole = s.substr(wholeStart, i - wholeStart);
    std::string_view fraction;
    if (i < s.size() && s[i] == '.') {
        const size_t f = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        fraction = s.substr(f, i - f);
    }
    if (i != s.size() || (whole.empty() && fraction.empty())) return false;
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    if (whole.empty() && fraction.empty()) out.negative = false;  // -0 is 0
    out.whole = whole;
    out.fraction = fraction;
    return true;
}

int compareMagnitude(const NumberParts& a, const NumberParts& b) {
    // With leading zeros gone, a longer whole part is larger. Equal lengths compare digit by
    // digit, and the shorter fraction counts as padded with '0', so "12.5" equals "12.50".
    if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
    if (const int c = a.whole.compare(b.whole)) return c < 0 ? -1 : 1;
    const size_t n = std::max(a.fraction.size(), b.fraction.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = i < a.fraction.size() ? a.fraction[i] : '0';
        const char y = i < b.fraction.size() ? b.fraction[i] : '0';
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// A number with an exponent ("1.0e-05", as SQLite writes a REAL into a text
// column): compared through its double.
bool exponentNumber(std::string_view s, double& v) {
    // The copy supplies strtod's terminating NUL. Only blanks may follow the number, and NaN is
    // rejected by v == v.
    if (s.find_first_of("eE") == std::string_view::npos) return false;
    const std::string t(s);
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    while (end && *end == ' ') ++end;
    return end && *end == '\0' && v == v;
}

}  // namespace

int decimalTextCompare(std::string_view a, std::string_view b) {
    // Two plain numbers compare exactly by digits. If either has an exponent but both are numbers,
    // they compare as doubles. A number sorts before a non-number, and two non-numbers compare by
    // bytes. Example: "1e2" against "99.5" compares 100 with 99.5 and returns 1.
    NumberParts x, y;
    const bool nx = parts(a, x), ny = parts(b, y);
    if (nx && ny) {
        if (x.negative != y.negative) return x.negative ? -1 : 1;
        const int c = compareMagnitude(x, y);
        return x.negative ? -c : c;
    }
    double dx = 0, dy = 0;
    const bool ex = nx || exponentNumber(a, dx), ey = ny || exponentNumber(b, dy);
    if (ex && ey) {
        // When nx is true, short-circuiting skipped exponentNumber for a, so dx is parsed here.
        if (nx) dx = std::strtod(std::string(a).c_str(), nullptr);
        if (ny) dy = std::strtod(std::string(b).c_str(), nullptr);
        return dx < dy ? -1 : dx > dy ? 1 : 0;
    }
    if (ex != ey) return ex ? -1 : 1;  // numbers first
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace tobrix::tsql
