/*
 * Gives T-SQL values SQL Server's behavior inside the embedded database. A Value holds one kind:
 * null, integer, real, decimal, text or datetime. The functions here parse text into numbers and
 * datetimes, and do arithmetic, comparison, casts, string slicing, rounding and SUM/AVG
 * accumulation on values; every failure throws TsqlError with SQL Server's own message. Datetimes
 * are milliseconds since 1900-01-01, rounded to 1/300-second ticks and kept between 1753-01-01 and
 * 9999-12-31 23:59:59.997. Arithmetic checks mixed operands in a fixed order: NULL, then datetime,
 * then text beside text, then text converted to its partner's type, then integer, exact decimal
 * and float. typePrecedence and commonType pick the type two operands share, and convertImplicit
 * maps that type onto the matching cast.
 */
#include "db/tsqlite/TsqlValues.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>

#include "base/NumberText.h"
#include "db/tsqlite/TsqlText.h"

namespace tobrix::tsql {

// Days between 1900-01-01 and a civil date (negative before it).
long long dayNumber(long long y, unsigned m, unsigned d) {
    // Counts the year from March so that a leap day falls at the year's end; January and February
    // belong to the previous year. The era is floored by hand so that negative years fall into the
    // era below.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: (153*mp+2)/5 gives the days before month index mp, e.g. April
    // (mp 1) gives 155/5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the count from 0000-03-01 to 1970-01-01, and 25567 moves it on to 1900-01-01,
    // so 1970-01-01 gives 25567 and 1900-01-01 gives 0.
    return era * 146097 + static_cast<long long>(doe) - 719468 + 25567;  // days since 1970, then since 1900
}

// Inverse of dayNumber: days since 1900 back to year, month and day. The era is floored so that
// days before 0000-03-01 still give a day of era in 0..146096, and the month index mp of 10 or 11
// means January or February of the next year.
void civilDate(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468 - 25567;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

namespace {

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool isLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// m must be 1..12 because it indexes the table directly; textToDateTime checks the month range
// before it calls this.
unsigned daysInMonth(long long y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

namespace {

// Integer division rounded toward negative infinity: floorDiv(-1, 10) is -1 where a / b gives 0.
// With it, a time before 1900 splits into the previous day plus a non-negative time of day.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The DATETIME range: from 1753-01-01 00:00 to the last tick of 9999-12-31, since kMsPerDay - 3 is
// 23:59:59.997.
const long long kMinDateTime = dayNumber(1753, 1, 1) * kMsPerDay;
const long long kMaxDateTime = dayNumber(9999, 12, 31) * kMsPerDay + kMsPerDay - 3;

// Strips spaces only; tabs and other white space stay and then fail the parsers.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..maxDigits digits at s[i].
bool readNumber(std::string_view s, size_t& i, size_t minDigits, size_t maxDigits, long long& out) {
    size_t n = 0;
    out = 0;
    while (i < s.size() && isDigit(s[i]) && n < maxDigits) {
        out = out * 10 + (s[i] - '0');
        ++i;
        ++n;
    }
    return n >= minDigits;
}

// Reads h:mi[:ss[.fraction]] into milliseconds after midnight, e.g. "13:05:07.25" gives 46800000 +
// 300000 + 7000 + 250 = 47107250. The whole text must be used, and the result is not yet rounded
// to ticks.
std::optional<long long> parseTime(std::string_view s) {
    size_t i = 0;
    long long h = 0, mi = 0, sec = 0;
    if (!readNumber(s, i, 1, 2, h) || i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    if (!readNumber(s, i, 1, 2, mi)) return std::nullopt;
    double frac = 0;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!readNumber(s, i, 1, 2, sec)) return std::nullopt;
        if (i < s.size() && s[i] == '.') {
            const size_t start = i;
            ++i;
            while (i < s.size() && isDigit(s[i])) ++i;
            // The fraction is parsed with its point, so ".25" is 0.25 and ".1234" rounds to 123 ms
            // below; a lone "." counts as 0.
            frac = std::strtod(std::string(s.substr(start, i - start)).c_str(), nullptr);
        }
    }
    // Hours above 23, minutes or seconds above 59, or leftover characters reject the whole time.
    if (i != s.size() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    return h * 3600000 + mi * 60000 + sec * 1000 + std::llround(frac * 1000);
}

[[noreturn]] void conversionFailed(const std::string& text, const char* type) {
    throw TsqlError("Conversion failed when converting the varchar value '" + text + "' to data type " + type + ".");
}

[[noreturn]] void dateConversionFailed() {
    throw TsqlError("Conversion failed when converting date and/or time from character string.");
}

// Maps a byte width to its type name for messages; any width other than 1, 2 or 4 is named bigint.
const char* integerTypeName(int bytes) {
    switch (bytes) {
        case 1: return "tinyint";
        case 2: return "smallint";
        case 4: return "int";
        default: return "bigint";
    }
}

[[noreturn]] void numericConversionFailed() { throw TsqlError("Error converting data type varchar to numeric."); }

// A text as a decimal: the number it writes, with its own digits.
Decimal decimalOfText(const std::string& s) {
    if (auto d = decimalFromText(s)) return *d;
    numericConversionFailed();
}

// The number a text becomes next to another number: varchar has the lower
// precedence, so it takes the other side's type (an int, a decimal with the
// text's own digits, a float).
Value numberFromText(const std::string& s, const Value& partner) {
    switch (partner.kind) {
        case Value::Kind::Integer:
            if (auto v = textToInteger(s)) return Value::integer(*v);
            conversionFailed(s, "int");
        case Value::Kind::Decimal:
            return Value::decimal(decimalOfText(s));
        default:
            if (auto f = textToFloat(s)) return Value::real(*f);
            throw TsqlError("Error converting data type varchar to float.");
    }
}

[[noreturn]] void dateTimeOverflow() {
    throw TsqlError("Arithmetic overflow error converting expression to data type datetime.");
}

// More days than lie between 1900 and 9999 either way: no DATETIME.
constexpr long long kMaxDays = 3000000;

}  // namespace

// A value as milliseconds since 1900-01-01. Texts are parsed, and numbers count days, so 1 is
// 1900-01-02 and 1.5 is noon of that day. The kinds without a case, such as NULL, give 0, and only
// the day bound is checked here.
long long dateTimeOf(const Value& v) {
    switch (v.kind) {
        case Value::Kind::DateTime:
            return v.ms;
        case Value::Kind::Text:
            if (auto ms = textToDateTime(v.s)) return *ms;
            dateConversionFailed();
        case Value::Kind::Integer:
            if (v.i < -kMaxDays || v.i > kMaxDays) dateTimeOverflow();
            return v.i * kMsPerDay;
        case Value::Kind::Real:
            // Written as a negated range test so that NaN fails it too and overflows instead of
            // reaching llround.
            if (!(v.r >= -kMaxDays && v.r <= kMaxDays)) dateTimeOverflow();
            return std::llround(v.r * static_cast<double>(kMsPerDay));
        case Value::Kind::Decimal: {
            const double days = decimalToDouble(v.d);
            if (!(days >= -kMaxDays && days <= kMaxDays)) dateTimeOverflow();
            return std::llround(days * static_cast<double>(kMsPerDay));
        }
        default:
            return 0;
    }
}

// Rounds before checking the range, so 9999-12-31 23:59:59.999 rounds up to the next day and
// overflows rather than being stored.
Value checkedDateTime(long long ms, bool dateOnly) {
    ms = roundToDateTimeTicks(ms);
    if (ms < kMinDateTime || ms > kMaxDateTime) dateTimeOverflow();
    return Value::dateTime(ms, dateOnly);
}

namespace {

// Callers pass only numeric kinds, so every kind other than Integer or Decimal is read as Real.
double asDouble(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Integer: return static_cast<double>(v.i);
        case Value::Kind::Decimal: return decimalToDouble(v.d);
        default: return v.r;
    }
}

// Callers pass only Integer or Decimal here; any other kind is read through its integer field.
Decimal asDecimal(const Value& v) { return v.kind == Value::Kind::Decimal ? v.d : decimalFromInteger(v.i); }

bool isInt32(long long v) { return v >= INT_MIN && v <= INT_MAX; }

enum class Op { Add, Subtract, Multiply, Divide, Modulo };

const char* opName(Op op) {
    switch (op) {
        case Op::Add: return "add";
        case Op::Subtract: return "subtract";
        case Op::Multiply: return "multiply";
        case Op::Divide: return "divide";
        default: return "modulo";
    }
}

[[noreturn]] void divideByZero() { throw TsqlError("Divide by zero error encountered."); }
[[noreturn]] void bigintOverflow() {
    throw TsqlError("Arithmetic overflow error converting expression to data type bigint.");
}
[[noreturn]] void intOverflow() { throw TsqlError("Arithmetic overflow error converting expression to data type int."); }

// Two ints give an int, which must hold the result; a bigint beside them
// gives a bigint.
Value integerResult(long long r, long long a, long long b) {
    if (isInt32(a) && isInt32(b) && !isInt32(r)) intOverflow();
    return Value::integer(r);
}

// Operands are taken by value because text operands are replaced by their converted numbers below.
// Datetime operands become milliseconds, so a datetime + 1 is one day later and a datetime minus a
// datetime is the difference counted from 1900-01-01.
Value arithmetic(Value a, Value b, Op op) {
    if (a.isNull() || b.isNull()) return Value::null();
    const bool dtA = a.kind == Value::Kind::DateTime, dtB = b.kind == Value::Kind::DateTime;
    if (dtA || dtB) {
        if (op != Op::Add && op != Op::Subtract)
            throw TsqlError(std::string("Operand data type datetime is invalid for ") + opName(op) + " operator.");
        const long long x = dateTimeOf(a), y = dateTimeOf(b);
        return checkedDateTime(op == Op::Add ? x + y : x - y);
    }
    // Two texts concatenate under + with no trimming; every other operator is an error, as for
    // varchar in SQL Server.
    if (a.kind == Value::Kind::Text && b.kind == Value::Kind::Text) {
        if (op == Op::Add) return Value::text(a.s + b.s);
        throw TsqlError(std::string("The data types varchar and varchar are incompatible in the ") + opName(op) +
                        " operator.");
    }
    // Text beside text was handled above, so at most one of these two lines converts, each using
    // the other side's kind.
    if (a.kind == Value::Kind::Text) a = numberFromText(a.s, b);
    if (b.kind == Value::Kind::Text) b = numberFromText(b.s, a);
    if (a.kind == Value::Kind::Integer && b.kind == Value::Kind::Integer) {
        long long r = 0;
        switch (op) {
            case Op::Add:
                if (__builtin_add_overflow(a.i, b.i, &r)) bigintOverflow();
                return integerResult(r, a.i, b.i);
            case Op::Subtract:
                if (__builtin_sub_overflow(a.i, b.i, &r)) bigintOverflow();
                return integerResult(r, a.i, b.i);
            case Op::Multiply:
                if (__builtin_mul_overflow(a.i, b.i, &r)) bigintOverflow();
                return integerResult(r, a.i, b.i);
            case Op::Divide:
                if (b.i == 0) divideByZero();
                // LLONG_MIN / -1 does not fit in a long long and is undefined in C++, so it is
                // reported as a bigint overflow before the division.
                if (a.i == LLONG_MIN && b.i == -1) bigintOverflow();
                return integerResult(a.i / b.i, a.i, b.i);
            case Op::Modulo:
                if (b.i == 0) divideByZero();
                // x % -1 is always 0; returning it directly avoids LLONG_MIN % -1, which is
                // undefined in C++.
                if (b.i == -1) return Value::integer(0);
                // C++ gives the remainder the dividend's sign, so -7 % 3 is -1. The magnitude
                // never exceeds the operands, so no int overflow check follows.
                return Value::integer(a.i % b.i);
        }
    }
    // Neither side is text or datetime any more and not both are integers, so this is a decimal
    // beside a decimal or an int.
    if (a.kind != Value::Kind::Real && b.kind != Value::Kind::Real) {
        // Exact: a decimal beside a decimal or an int.
        const Decimal x = asDecimal(a), y = asDecimal(b);
        switch (op) {
            case Op::Add: return Value::decimal(decimalAdd(x, y));
            case Op::Subtract: return Value::decimal(decimalSubtract(x, y));
            case Op::Multiply: return Value::decimal(decimalMultiply(x, y));
            case Op::Divide: return Value::decimal(decimalDivide(x, y));
            case Op::Modulo: return Value::decimal(decimalModulo(x, y));
        }
    }
    // At least one side is Real here, so the whole computation is done in doubles.
    const double x = asDouble(a), y = asDouble(b);
    double r = 0;
    switch (op) {
        case Op::Add: r = x + y; break;
        case Op::Subtract: r = x - y; break;
        case Op::Multiply: r = x * y; break;
        case Op::Divide:
            if (y == 0) divideByZero();
            r = x / y;
            break;
        case Op::Modulo:
            if (y == 0) divideByZero();
            // fmod also keeps the dividend's sign: fmod(-7.5, 2) is -1.5.
            r = std::fmod(x, y);
            break;
    }
    // Infinity from an overflowing product or sum, or NaN, is reported as SQL Server reports it;
    // nothing non-finite is returned.
    if (!std::isfinite(r)) throw TsqlError("Arithmetic overflow error converting expression to data type float.");
    return Value::real(r);
}

}  // namespace

// Each factory sets the kind and only the field that kind reads; the other fields keep their
// defaults.
Value Value::integer(long long v) {
    Value x;
    x.kind = Kind::Integer;
    x.i = v;
    return x;
}

Value Value::real(double v) {
    Value x;
    x.kind = Kind::Real;
    x.r = v;
    return x;
}

Value Value::decimal(const Decimal& v) {
    Value x;
    x.kind = Kind::Decimal;
    x.d = v;
    return x;
}

Value Value::text(std::string v) {
    Value x;
    x.kind = Kind::Text;
    x.s = std::move(v);
    return x;
}

// dateOnly marks a DATE rather than a DATETIME, which changes the text form and DATALENGTH; ms is
// still milliseconds since 1900.
Value Value::dateTime(long long ms, bool dateOnly) {
    Value x;
    x.kind = Kind::DateTime;
    x.ms = ms;
    x.dateOnly = dateOnly;
    return x;
}

// Blanks are trimmed and an empty or all-blank text gives 0, as SQL Server converts '' to int. A
// sign alone, inner blanks ("4 2") or a point all fail. Each digit is added with the sign already
// applied, so "-9223372036854775808" reaches LLONG_MIN without passing through an overflowing
// positive value.
std::optional<long long> textToInteger(std::string_view raw) {
    const std::string_view s = trimBlanks(raw);
    if (s.empty()) return 0;
    size_t i = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '-' || s[0] == '+') ++i;
    if (i >= s.size()) return std::nullopt;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i])) return std::nullopt;
        const int d = s[i] - '0';
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, negative ? -d : d, &v)) return std::nullopt;
    }
    return v;
}

// Accepts [sign] digits [. digits] with at least one digit on either side of the point, so "5."
// and ".5" pass but "." and an empty text do not; unlike textToInteger, blank text fails here. The
// value is returned as a double.
std::optional<double> textToDecimal(std::string_view raw) {
    const std::string_view s = trimBlanks(raw);
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false;
    while (i < s.size() && isDigit(s[i])) ++i, digits = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, digits = true;
    }
    if (!digits || i != s.size()) return std::nullopt;
    return std::strtod(std::string(s).c_str(), nullptr);
}

// Blank text gives 0. Without an exponent the text must pass textToDecimal; with one, the part
// before e must pass it and the exponent must be an optional sign followed by at least one digit.
// A value such as 1e400 that becomes infinite fails.
std::optional<double> textToFloat(std::string_view raw) {
    const std::string_view s = trimBlanks(raw);
    if (s.empty()) return 0.0;
    if (auto d = textToDecimal(s)) return d;
    // With an exponent: digits [. digits] e [sign] digits.
    const size_t e = s.find_first_of("eE");
    if (e == std::string_view::npos || !textToDecimal(s.substr(0, e))) return std::nullopt;
    size_t i = e + 1;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (i >= s.size()) return std::nullopt;
    for (size_t k = i; k < s.size(); ++k)
        if (!isDigit(s[k])) return std::nullopt;
    const double v = std::strtod(std::string(s).c_str(), nullptr);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Accepts yyyymmdd (exactly eight digits), yyyy-m-d with the first separator at index 4, or
// m-d-yyyy. Separators may be '-', '/' or '.', but both must be the same. An optional time follows
// after a blank or 'T'. Out-of-range results give nullopt rather than an error, e.g. "02/30/2021"
// fails on the day check, and "03/15/2021 14:30" is 2021-03-15 14:30.
std::optional<long long> textToDateTime(std::string_view raw) {
    const std::string_view s = trimBlanks(raw);
    size_t i = 0;
    long long y = 0, m = 0, d = 0;
    auto sep = [&](char& used) {
        if (i < s.size() && (s[i] == '-' || s[i] == '/' || s[i] == '.')) {
            used = s[i++];
            return true;
        }
        return false;
    };
    // The date part ends at a blank or "T".
    size_t end = s.find_first_of(" T");
    const std::string_view date = s.substr(0, end);
    char s1 = 0, s2 = 0;
    // Eight digits are guaranteed, so the three reads cannot fail and their results are not
    // checked.
    if (date.size() == 8 && date.find_first_not_of("0123456789") == std::string_view::npos) {
        readNumber(date, i, 4, 4, y);
        readNumber(date, i, 2, 2, m);
        readNumber(date, i, 2, 2, d);
    } else if (date.size() >= 4 && date.find_first_of("-/.") == 4) {
        if (!readNumber(s, i, 4, 4, y) || !sep(s1) || !readNumber(s, i, 1, 2, m) || !sep(s2) || s1 != s2 ||
            !readNumber(s, i, 1, 2, d) || i != date.size())
            return std::nullopt;
    } else {
        // mm/dd/yyyy (the default language's month-day-year order)
        if (!readNumber(s, i, 1, 2, m) || !sep(s1) || !readNumber(s, i, 1, 2, d) || !sep(s2) || s1 != s2 ||
            !readNumber(s, i, 4, 4, y) || i != date.size())
            return std::nullopt;
    }
    // The month is tested first; the || short-circuit keeps daysInMonth from indexing its table
    // with a bad month.
    if (m < 1 || m > 12 || d < 1 || d > static_cast<long long>(daysInMonth(y, static_cast<unsigned>(m))))
        return std::nullopt;
    long long ms = dayNumber(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * kMsPerDay;
    if (end != std::string_view::npos) {
        std::string_view rest = s.substr(end);
        // end points at a blank or 'T', so rest is never empty here. After 'T' no blanks are
        // trimmed, while after a blank any further blanks before the time are skipped.
        const bool iso = rest[0] == 'T';
        rest.remove_prefix(1);
        if (!iso) rest = trimBlanks(rest);
        auto time = parseTime(rest);
        if (!time) return std::nullopt;
        ms += *time;
    }
    // The time's milliseconds are snapped to DATETIME ticks, and only then is the range checked.
    ms = roundToDateTimeTicks(ms);
    if (ms < kMinDateTime || ms > kMaxDateTime) return std::nullopt;
    return ms;
}

// DATETIME keeps time in 1/300-second ticks. The time of day is rounded to the nearest tick with
// halves rounded up, and ticks*10/3 is rounded back to milliseconds, so times end in .000, .003 or
// .007: 2 ms gives tick 1 and 3 ms, and 5 ms gives tick 2 and 7 ms. The floor split keeps inDay
// non-negative before 1900.
long long roundToDateTimeTicks(long long ms) {
    const long long day = floorDiv(ms, kMsPerDay);
    const long long inDay = ms - day * kMsPerDay;
    const long long ticks = (inDay * 3 + 5) / 10;  // 1/300 s
    return day * kMsPerDay + (ticks * 10 + 1) / 3;
}

// ISO-like text "yyyy-mm-dd hh:mi:ss.mmm", or just the date for a DATE; the string functions use
// it through textOf. The buffer is sized for any year a long long holds.
std::string dateTimeText(long long ms, bool dateOnly) {
    const long long day = floorDiv(ms, kMsPerDay);
    long long inDay = ms - day * kMsPerDay;
    long long y = 0;
    unsigned m = 0, d = 0;
    civilDate(day, y, m, d);
    char buf[96];
    if (dateOnly) {
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", y, m, d);
    } else {
        const long long h = inDay / 3600000;
        inDay %= 3600000;
        const long long mi = inDay / 60000;
        inDay %= 60000;
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld.%03lld", y, m, d, h, mi, inDay / 1000,
                      inDay % 1000);
    }
    return buf;
}

// Local wall-clock time from the system clock through POSIX localtime_r; the milliseconds come
// from the clock's epoch count, then the sum is rounded to ticks without a range check.
long long currentDateTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const long long msPart =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const long long day = dayNumber(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1),
                                        static_cast<unsigned>(tm.tm_mday));
    return roundToDateTimeTicks(day * kMsPerDay + tm.tm_hour * 3600000LL + tm.tm_min * 60000LL + tm.tm_sec * 1000LL +
                                msPart);
}

std::string numberText(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Integer: return std::to_string(v.i);
        case Value::Kind::Decimal: return decimalText(v.d);
        default: break;
    }
    // A float: six significant digits, an exponent of three digits beyond them.
    if (v.r == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v.r);
    std::string t = buf;
    const size_t e = t.find('e');
    if (e != std::string::npos) {
        // %g always writes a sign after 'e', so the exponent digits start two places after it.
        std::string mantissa = t.substr(0, e), exponent = t.substr(e + 2);
        const char sign = t[e + 1];
        while (exponent.size() < 3) exponent.insert(0, "0");
        t = mantissa + "e" + sign + exponent;
    }
    return t;
}

// SQL Server's default datetime style "Mon dd yyyy hh:miAM", e.g. "Mar  5 2021  2:07PM"; the day
// and hour are padded with a blank and seconds are dropped. A DATE uses the ISO form instead.
std::string defaultDateTimeText(long long ms, bool dateOnly) {
    if (dateOnly) return dateTimeText(ms, true);
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const long long day = floorDiv(ms, kMsPerDay);
    const long long inDay = ms - day * kMsPerDay;
    long long y = 0;
    unsigned m = 0, d = 0;
    civilDate(day, y, m, d);
    const long long h = inDay / 3600000, mi = inDay / 60000 % 60;
    // Hour 0 shows as 12AM and hour 12 as 12PM.
    const long long h12 = h % 12 == 0 ? 12 : h % 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %2u %04lld %2lld:%02lld%s", months[m - 1], d, y, h12, mi, h < 12 ? "AM" : "PM");
    return buf;
}

// The public operators only choose the Op; all type rules live in arithmetic.
Value add(const Value& a, const Value& b) { return arithmetic(a, b, Op::Add); }
Value subtract(const Value& a, const Value& b) { return arithmetic(a, b, Op::Subtract); }
Value multiply(const Value& a, const Value& b) { return arithmetic(a, b, Op::Multiply); }
Value divide(const Value& a, const Value& b) { return arithmetic(a, b, Op::Divide); }
Value modulo(const Value& a, const Value& b) { return arithmetic(a, b, Op::Modulo); }

// Returns -1, 0 or 1. With a datetime on either side, the other side is converted too, so a text
// is parsed and a number counts days. Two texts compare under the collation, so 'abc' equals 'ABC
// '. Text beside a number takes the number's type as in arithmetic, then integers compare
// directly, exact values as decimals and the rest as doubles.
int compare(const Value& a0, const Value& b0) {
    Value a = a0, b = b0;
    if (a.kind == Value::Kind::DateTime || b.kind == Value::Kind::DateTime) {
        const long long x = dateTimeOf(a), y = dateTimeOf(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.kind == Value::Kind::Text && b.kind == Value::Kind::Text) {
        const int r = collateCompare(a.s, b.s);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    if (a.kind == Value::Kind::Text) a = numberFromText(a.s, b);
    if (b.kind == Value::Kind::Text) b = numberFromText(b.s, a);
    if (a.kind == Value::Kind::Integer && b.kind == Value::Kind::Integer) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    if (a.kind != Value::Kind::Real && b.kind != Value::Kind::Real) return decimalCompare(asDecimal(a), asDecimal(b));
    const double x = asDouble(a), y = asDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// length < 0 means no limit; pad fills CHAR and NCHAR with blanks to the full length; national
// selects NVARCHAR messages. Lengths count code points, so a multi-byte letter counts once.
Value castText(const Value& v, long long length, bool pad, bool national) {
    switch (v.kind) {
        case Value::Kind::Null:
            return v;
        case Value::Kind::DateTime: {
            std::u32string cps = toCodePoints(defaultDateTimeText(v.ms, v.dateOnly));
            if (length >= 0 && static_cast<long long>(cps.size()) > length) cps.resize(static_cast<size_t>(length));
            // After the truncation above cps.size() is at most length, so the subtraction cannot
            // wrap.
            if (pad && length >= 0) cps.append(static_cast<size_t>(length) - cps.size(), U' ');
            return Value::text(toUtf8(cps));
        }
        case Value::Kind::Integer:
        case Value::Kind::Real:
        case Value::Kind::Decimal: {
            const std::string t = numberText(v);
            // Number texts are ASCII, so bytes equal characters. An int too wide for a varchar
            // becomes "*", e.g. CAST(123456 AS varchar(3)); a decimal or float too wide, or any
            // number into NVARCHAR, is an error.
            if (length >= 0 && static_cast<long long>(t.size()) > length) {
                if (v.kind == Value::Kind::Integer && !national) return Value::text("*");
                throw TsqlError(std::string("Arithmetic overflow error converting ") +
                                (v.kind == Value::Kind::Decimal ? "numeric" : "expression") + " to data type " +
                                (national ? "nvarchar" : "varchar") + ".");
            }
            std::string out = t;
            if (pad && length >= 0) out.append(static_cast<size_t>(length) - t.size(), ' ');
            return Value::text(out);
        }
        case Value::Kind::Text:
            break;
    }
    std::u32string cps = toCodePoints(v.s);
    if (length >= 0 && static_cast<long long>(cps.size()) > length) cps.resize(static_cast<size_t>(length));
    if (pad && length >= 0) cps.append(static_cast<size_t>(length) - cps.size(), U' ');
    return Value::text(toUtf8(cps));
}

// Every kind becomes a Decimal first and decimalConvert then fits it to precision and scale; a
// float that decimalFromDouble cannot hold is an overflow.
Value castDecimal(const Value& v, int precision, int scale) {
    Decimal d;
    switch (v.kind) {
        case Value::Kind::Null:
            return v;
        case Value::Kind::DateTime:
            throw TsqlError("Explicit conversion from data type datetime to numeric is not allowed.");
        case Value::Kind::Text:
            d = decimalOfText(v.s);  // the text's own digits: '2.675' rounds up
            break;
        case Value::Kind::Integer:
            d = decimalFromInteger(v.i);
            break;
        case Value::Kind::Real: {
            auto x = decimalFromDouble(v.r);
            if (!x) throw TsqlError("Arithmetic overflow error converting float to data type numeric.");
            d = *x;
            break;
        }
        case Value::Kind::Decimal:
            d = v.d;
            break;
    }
    return Value::decimal(decimalConvert(d, precision, scale));
}

// Text must be an integer, so '1.5' fails and '' gives 0. Floats are truncated toward zero, so
// -1.9 gives -1. Then the value must fit the width: 0..255 for tinyint, -32768..32767 for
// smallint, the int range for int, anything for bigint, so CAST(300 AS tinyint) overflows.
Value castInteger(const Value& v, int bytes) {
    long long x = 0;
    switch (v.kind) {
        case Value::Kind::Null:
            return v;
        case Value::Kind::DateTime:
            throw TsqlError("CAST of a date and time to a number is not translated for SQLite");
        case Value::Kind::Text: {
            auto i = textToInteger(v.s);
            if (!i) conversionFailed(v.s, integerTypeName(bytes));
            x = *i;
            break;
        }
        case Value::Kind::Integer:
            x = v.i;
            break;
        case Value::Kind::Decimal: {
            auto i = decimalToInteger(v.d);
            if (!i)
                throw TsqlError(std::string("Arithmetic overflow error converting expression to data type ") +
                                integerTypeName(bytes) + ".");
            x = *i;
            break;
        }
        case Value::Kind::Real:
            // The upper bound is exclusive because 2^63 itself has no long long value; NaN fails
            // both tests and is reported as an overflow.
            if (!(std::trunc(v.r) >= -9223372036854775808.0 && std::trunc(v.r) < 9223372036854775808.0))
                throw TsqlError(std::string("Arithmetic overflow error converting expression to data type ") +
                                integerTypeName(bytes) + ".");
            x = static_cast<long long>(std::trunc(v.r));
            break;
    }
    long long lo = LLONG_MIN, hi = LLONG_MAX;
    if (bytes == 1) lo = 0, hi = 255;
    if (bytes == 2) lo = -32768, hi = 32767;
    if (bytes == 4) lo = INT_MIN, hi = INT_MAX;
    if (x < lo || x > hi)
        throw TsqlError(std::string("Arithmetic overflow error converting expression to data type ") +
                        integerTypeName(bytes) + ".");
    return Value::integer(x);
}

Value castFloat(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null:
            return v;
        case Value::Kind::Text:
            if (auto d = textToFloat(v.s)) return Value::real(*d);
            throw TsqlError("Error converting data type varchar to float.");
        case Value::Kind::Integer:
            return Value::real(static_cast<double>(v.i));
        case Value::Kind::Real:
            return v;
        case Value::Kind::Decimal:
            return Value::real(decimalToDouble(v.d));
        case Value::Kind::DateTime:
            // A datetime becomes fractional days since 1900, so 1900-01-02 12:00 gives 1.5.
            return Value::real(static_cast<double>(v.ms) / static_cast<double>(kMsPerDay));
    }
    // Reached only if a new kind escapes the switch; the value is returned unchanged.
    return v;
}

Value castDateTime(const Value& v, bool dateOnly) {
    if (v.isNull()) return v;
    long long ms = dateTimeOf(v);
    // floorDiv keeps the day of times before 1900, which plain division would move to the next
    // day.
    if (dateOnly) ms = floorDiv(ms, kMsPerDay) * kMsPerDay;
    return checkedDateTime(ms, dateOnly);
}

namespace {

// Unlike castText, datetimes use the ISO-like text here, so SUBSTRING of a datetime sees
// "yyyy-mm-dd hh:mi:ss.mmm".
std::string textOf(const Value& v) {
    if (v.kind == Value::Kind::Text) return v.s;
    if (v.kind == Value::Kind::DateTime) return dateTimeText(v.ms, v.dateOnly);
    return numberText(v);
}

// An argument that counts characters. Floats and decimals are truncated, and values beyond 1e15
// either way are clamped so the cast to long long is always in range. Any other kind is parsed as
// integer text, so '' gives 0 and '2.5' fails as an int conversion.
long long integerArgument(const Value& v) {
    if (v.kind == Value::Kind::Integer) return v.i;
    if (v.kind == Value::Kind::Real || v.kind == Value::Kind::Decimal) {
        // Beyond any text's length either way: clamped, never cast out of range.
        const double r = std::trunc(asDouble(v));
        return r < -1e15 ? -1000000000000000LL : r > 1e15 ? 1000000000000000LL : static_cast<long long>(r);
    }
    if (auto i = textToInteger(v.s)) return *i;
    conversionFailed(v.s, "int");
}

}  // namespace

// Positions count code points from 1. A start below 1 still uses up length: SUBSTRING('abc', 0, 2)
// gives last = 0 + 2 - 1 = 1, so "a". SUBSTRING('hello', 2, 3) gives positions 2..4, "ell", and a
// start past the end gives "". Any NULL argument gives NULL.
Value substring(const Value& x, const Value& start, const Value& length) {
    if (x.isNull() || start.isNull() || length.isNull()) return Value::null();
    const long long s = integerArgument(start), n = integerArgument(length);
    if (n < 0) throw TsqlError("Invalid length parameter passed to the substring function.");
    const std::u32string cps = toCodePoints(textOf(x));
    // Characters at positions start .. start + length - 1, counted from 1.
    long long first = s < 1 ? 1 : s;
    // Guards s + n against overflow; a result past the text's end is cut back on the next line.
    long long last = s > LLONG_MAX - n ? LLONG_MAX : s + n - 1;
    if (last > static_cast<long long>(cps.size())) last = static_cast<long long>(cps.size());
    if (last < first) return Value::text("");
    return Value::text(toUtf8(std::u32string_view(cps).substr(static_cast<size_t>(first - 1),
                                                              static_cast<size_t>(last - first + 1))));
}

Value leftText(const Value& x, const Value& count) {
    if (x.isNull() || count.isNull()) return Value::null();
    const long long n = integerArgument(count);
    if (n < 0) throw TsqlError("Invalid length parameter passed to the left function.");
    std::u32string cps = toCodePoints(textOf(x));
    // A count at or beyond the length returns the whole text; LEFT(x, 0) gives "".
    if (static_cast<long long>(cps.size()) > n) cps.resize(static_cast<size_t>(n));
    return Value::text(toUtf8(cps));
}

Value rightText(const Value& x, const Value& count) {
    if (x.isNull() || count.isNull()) return Value::null();
    const long long n = integerArgument(count);
    if (n < 0) throw TsqlError("Invalid length parameter passed to the right function.");
    const std::u32string cps = toCodePoints(textOf(x));
    // A count at or beyond the length returns the whole text; otherwise the last n code points are
    // kept.
    if (static_cast<long long>(cps.size()) <= n) return Value::text(toUtf8(cps));
    return Value::text(toUtf8(std::u32string_view(cps).substr(cps.size() - static_cast<size_t>(n))));
}

// Storage size in bytes: text is one byte per code point for single-byte types or its UTF-16 size
// otherwise; integers are 4 or 8 by magnitude, floats 8, DATE 3 and DATETIME 8. Decimals use 5, 9,
// 13 or 17 bytes by precision, so decimal(10,2) takes 9.
Value dataLength(const Value& x, bool singleByte) {
    switch (x.kind) {
        case Value::Kind::Null:
            return x;
        case Value::Kind::Text:
            return Value::integer(static_cast<long long>(singleByte ? toCodePoints(x.s).size() : utf16Bytes(x.s)));
        case Value::Kind::Integer:
            return Value::integer(x.i >= INT_MIN && x.i <= INT_MAX ? 4 : 8);
        case Value::Kind::Real:
            return Value::integer(8);
        case Value::Kind::Decimal:
            return Value::integer(x.d.precision <= 9 ? 5 : x.d.precision <= 19 ? 9 : x.d.precision <= 28 ? 13 : 17);
        case Value::Kind::DateTime:
            return Value::integer(x.dateOnly ? 3 : 8);
    }
    return Value::null();
}

}  // namespace tobrix::tsql

namespace tobrix::tsql {

// The type that wins an implicit conversion has the higher number; only the order matters. Int
// widths rank bigint 12, int 11, smallint 10 and tinyint 9, and Unknown ranks 0.
int typePrecedence(const SqlType& t) {
    switch (t.kind) {
        case SqlType::Kind::DateTime: return 21;
        case SqlType::Kind::Date: return 20;
        case SqlType::Kind::Float: return 15;
        case SqlType::Kind::Decimal: return 13;
        case SqlType::Kind::Int: return t.a >= 8 ? 12 : t.a == 4 ? 11 : t.a == 2 ? 10 : 9;
        case SqlType::Kind::NVarChar: return 5;
        case SqlType::Kind::NChar: return 4;
        case SqlType::Kind::VarChar: return 3;
        case SqlType::Kind::Char: return 2;
        case SqlType::Kind::Unknown: break;
    }
    return 0;
}

namespace {

// An integer type as the decimal that holds it.
SqlType asDecimalType(const SqlType& t) {
    if (t.kind != SqlType::Kind::Int) return t;
    return SqlType::decimal(t.a >= 8 ? 19 : t.a == 4 ? 10 : t.a == 2 ? 5 : 3, 0);
}

}  // namespace

// An unknown side leaves the result unknown. Two texts become VARCHAR, or NVARCHAR if either is
// national, with the longer length or -1 when either is unlimited; CHAR widens to VARCHAR.
// Otherwise the higher precedence wins, and x wins ties.
SqlType commonType(const SqlType& x, const SqlType& y) {
    if (!x.known() || !y.known()) return {};
    if (x.isText() && y.isText()) {
        const bool national = x.kind == SqlType::Kind::NVarChar || x.kind == SqlType::Kind::NChar ||
                              y.kind == SqlType::Kind::NVarChar || y.kind == SqlType::Kind::NChar;
        const int length = x.a < 0 || y.a < 0 ? -1 : std::max(x.a, y.a);
        return SqlType::text(national ? SqlType::Kind::NVarChar : SqlType::Kind::VarChar, length);
    }
    const SqlType& high = typePrecedence(x) >= typePrecedence(y) ? x : y;
    // A decimal beside a decimal or int keeps the larger scale and the larger count of whole
    // digits: decimal(5,2) beside int, which counts as decimal(10,0), gives decimal(12,2), capped
    // at kMaxDecimalPrecision. Beside a text the decimal type stays as it is.
    if (high.kind == SqlType::Kind::Decimal) {
        const SqlType a = asDecimalType(x), b = asDecimalType(y);
        if (a.kind == SqlType::Kind::Decimal && b.kind == SqlType::Kind::Decimal) {
            const int scale = std::max(a.b, b.b);
            const int whole = std::max(a.a - a.b, b.a - b.b);
            return SqlType::decimal(std::min(whole + scale, kMaxDecimalPrecision), scale);
        }
    }
    return high;
}

Value convertImplicit(const Value& v, const SqlType& t) {
    if (v.isNull()) return v;
    switch (t.kind) {
        case SqlType::Kind::Unknown: return v;
        case SqlType::Kind::VarChar: return castText(v, t.a, false, false);
        case SqlType::Kind::NVarChar: return castText(v, t.a, false, true);
        case SqlType::Kind::Char: return castText(v, t.a, true, false);
        case SqlType::Kind::NChar: return castText(v, t.a, true, true);
        case SqlType::Kind::Int: return castInteger(v, t.a);
        case SqlType::Kind::Decimal: return castDecimal(v, t.a, t.b);
        case SqlType::Kind::Float: return castFloat(v);
        case SqlType::Kind::DateTime: return castDateTime(v, false);
        case SqlType::Kind::Date: return castDateTime(v, true);
    }
    return v;
}

namespace {

// A text argument of a numeric function is converted to a float.
Value numericArgument(const Value& x) {
    if (x.kind == Value::Kind::Text) {
        if (auto f = textToFloat(x.s)) return Value::real(*f);
        throw TsqlError("Error converting data type varchar to float.");
    }
    if (x.kind == Value::Kind::DateTime) throw TsqlError("Argument data type datetime is invalid for this function.");
    return x;
}

}  // namespace

// places goes through castInteger with width 4, so it must fit an int. Decimals round in
// decimalRound. Integers change only for negative places: ROUND(1234, -2) gives 1200, and
// ROUND(2147483647, -1) gives 2147483650, which no longer fits an int and overflows. truncate
// selects truncation instead of rounding.
Value roundValue(const Value& x0, const Value& places, bool truncate) {
    if (x0.isNull() || places.isNull()) return Value::null();
    const Value x = numericArgument(x0);
    const long long n = castInteger(places, 4).i;
    switch (x.kind) {
        case Value::Kind::Decimal:
            return Value::decimal(decimalRound(x.d, n, truncate));
        case Value::Kind::Integer: {
            if (n >= 0) return x;
            Decimal d = decimalFromInteger(x.i);
            d = decimalRound(d, n, truncate);
            const long long r = *decimalToInteger(d);
            if (isInt32(x.i) && !isInt32(r)) intOverflow();
            return Value::integer(r);
        }
        case Value::Kind::Real: {
            // Beyond 300 places a double has nothing left to round, and infinities and NaN stay as
            // they are.
            if (n > 300 || !std::isfinite(x.r)) return x;
            // The power is clamped at -300 so it stays a normal double and never underflows toward
            // zero before the division. std::round rounds halves away from zero, so 2.5 gives 3.
            const double f = std::pow(10.0, static_cast<double>(std::max(n, -300LL)));
            const double scaled = x.r * f;
            const double r = (truncate ? std::trunc(scaled) : std::round(scaled)) / f;
            // If scaling made the value infinite, the unrounded value is returned.
            return Value::real(std::isfinite(r) ? r : x.r);
        }
        default:
            return x;
    }
}

Value absValue(const Value& x0) {
    if (x0.isNull()) return x0;
    const Value x = numericArgument(x0);
    switch (x.kind) {
        case Value::Kind::Decimal: return decimalSign(x.d) < 0 ? Value::decimal(decimalNegate(x.d)) : x;
        case Value::Kind::Integer:
            // Integer type is judged by magnitude, so INT_MIN counts as an int whose absolute
            // value leaves int, and LLONG_MIN has no positive long long.
            if (x.i == INT_MIN) intOverflow();
            if (x.i == LLONG_MIN) bigintOverflow();
            return Value::integer(x.i < 0 ? -x.i : x.i);
        case Value::Kind::Real: return Value::real(std::fabs(x.r));
        default: return x;
    }
}

Value negateValue(const Value& x0) {
    if (x0.isNull()) return x0;
    const Value x = numericArgument(x0);
    switch (x.kind) {
        case Value::Kind::Decimal: return Value::decimal(decimalNegate(x.d));
        case Value::Kind::Integer:
            // Same limits as absValue: -INT_MIN no longer fits an int and -LLONG_MIN does not fit
            // a long long.
            if (x.i == INT_MIN) intOverflow();
            if (x.i == LLONG_MIN) bigintOverflow();
            return Value::integer(-x.i);
        case Value::Kind::Real: return Value::real(-x.r);
        default: return x;
    }
}

// A literal with an exponent is a float, e.g. "1e2" gives 100.0. A literal without a point that
// fits 32 bits is an int. Anything else is a decimal with the literal's own digits, so "1.50" and
// "3000000000" are decimals. Float is the last resort before an error.
Value numberLiteral(std::string_view text) {
    if (text.find_first_of("eE") != std::string_view::npos) {
        if (auto f = textToFloat(text)) return Value::real(*f);
        throw TsqlError("Invalid number literal " + std::string(text) + ".");
    }
    if (text.find('.') == std::string_view::npos)
        if (auto i = textToInteger(text); i && isInt32(*i)) return Value::integer(*i);
    if (auto d = decimalFromText(text)) return Value::decimal(*d);
    if (auto f = textToFloat(text)) return Value::real(*f);
    throw TsqlError("Invalid number literal " + std::string(text) + ".");
}

// NULLs are skipped and not counted. Texts must read as decimals and datetimes are refused. The
// running sum is widened as needed: once any float arrives the sum becomes a double, folding in an
// integer or decimal total so far, and a decimal likewise folds in an earlier integer total.
void Aggregate::add(const Value& v0) {
    if (v0.isNull()) return;
    Value v = v0;
    if (v.kind == Value::Kind::Text) {
        // A decimal read back from a column the translation could not type.
        auto d = decimalFromText(v.s);
        if (!d) throw TsqlError("Operand data type varchar is invalid for sum operator.");
        v = Value::decimal(*d);
    }
    if (v.kind == Value::Kind::DateTime) throw TsqlError("Operand data type datetime is invalid for sum operator.");
    // count_ grows only for values actually summed, so whenever kind_ is not None it is at least 1
    // and average never divides by zero.
    ++count_;
    if (v.kind == Value::Kind::Real || kind_ == Kind::Real) {
        if (kind_ == Kind::Integer) rsum_ = static_cast<double>(isum_);
        if (kind_ == Kind::Decimal) rsum_ = decimalToDouble(dsum_.sum());
        kind_ = Kind::Real;
        rsum_ += asDouble(v);
        return;
    }
    if (v.kind == Value::Kind::Decimal || kind_ == Kind::Decimal) {
        if (kind_ == Kind::Integer) dsum_.add(decimalFromInteger(isum_));
        kind_ = Kind::Decimal;
        dsum_.add(asDecimal(v));
        return;
    }
    kind_ = Kind::Integer;
    // One value outside 32 bits makes the sum a bigint, and then sum() no longer checks the int
    // range.
    if (!isInt32(v.i)) bigint_ = true;
    // A sum past 64 bits fails at once, since a bigint total cannot hold it.
    if (__builtin_add_overflow(isum_, v.i, &isum_)) bigintOverflow();
}

// With no non-NULL input the sum is NULL. An all-int sum is checked against the int range only at
// the end, so 2147483647, 1 and -1 sum to 2147483647 without error.
Value Aggregate::sum() const {
    switch (kind_) {
        case Kind::None: return Value::null();
        case Kind::Integer:
            if (!bigint_ && !isInt32(isum_)) intOverflow();
            return Value::integer(isum_);
        case Kind::Real: return Value::real(rsum_);
        case Kind::Decimal: return Value::decimal(dsum_.sum());
    }
    return Value::null();
}

Value Aggregate::average() const {
    switch (kind_) {
        case Kind::None: return Value::null();
        // The integer average truncates toward zero: AVG of 1 and 2 is 1.
        case Kind::Integer: return Value::integer(isum_ / count_);
        case Kind::Real: return Value::real(rsum_ / static_cast<double>(count_));
        case Kind::Decimal: return Value::decimal(dsum_.average(count_));
    }
    return Value::null();
}

}  // namespace tobrix::tsql
