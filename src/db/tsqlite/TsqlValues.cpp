#include "db/tsqlite/TsqlValues.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "base/NumberText.h"
#include "db/tsqlite/TsqlText.h"

namespace tobrix::tsql {

namespace {

constexpr long long kMsPerDay = 86400000LL;

// Days between 1900-01-01 and a civil date (negative before it).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468 - 25567;  // 1970 epoch, then 1900
}

void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468 + 25567;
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

bool isLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(long long y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

const long long kMinDateTime = daysFromCivil(1753, 1, 1) * kMsPerDay;
const long long kMaxDateTime = daysFromCivil(9999, 12, 31) * kMsPerDay + kMsPerDay - 3;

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
            frac = std::strtod(std::string(s.substr(start, i - start)).c_str(), nullptr);
        }
    }
    if (i != s.size() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    return h * 3600000 + mi * 60000 + sec * 1000 + std::llround(frac * 1000);
}

[[noreturn]] void conversionFailed(const std::string& text, const char* type) {
    throw TsqlError("Conversion failed when converting the varchar value '" + text + "' to data type " + type + ".");
}

[[noreturn]] void dateConversionFailed() {
    throw TsqlError("Conversion failed when converting date and/or time from character string.");
}

const char* integerTypeName(int bytes) {
    switch (bytes) {
        case 1: return "tinyint";
        case 2: return "smallint";
        case 4: return "int";
        default: return "bigint";
    }
}

// The number a text becomes next to another number: an integer beside an
// integer, a decimal beside a decimal or float.
Value numberFromText(const std::string& s, const Value& partner) {
    if (partner.kind == Value::Kind::Integer) {
        if (auto v = textToInteger(s)) return Value::integer(*v);
        conversionFailed(s, "int");
    }
    if (auto d = textToDecimal(s)) return Value::real(*d);
    throw TsqlError("Error converting data type varchar to numeric.");
}

[[noreturn]] void dateTimeOverflow() {
    throw TsqlError("Arithmetic overflow error converting expression to data type datetime.");
}

// More days than lie between 1900 and 9999 either way: no DATETIME.
constexpr long long kMaxDays = 3000000;

long long dateTimeFrom(const Value& v) {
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
            if (!(v.r >= -kMaxDays && v.r <= kMaxDays)) dateTimeOverflow();
            return std::llround(v.r * static_cast<double>(kMsPerDay));
        default:
            return 0;
    }
}

Value checkedDateTime(long long ms) {
    ms = roundToDateTimeTicks(ms);
    if (ms < kMinDateTime || ms > kMaxDateTime) dateTimeOverflow();
    return Value::dateTime(ms);
}

double asDouble(const Value& v) { return v.kind == Value::Kind::Integer ? static_cast<double>(v.i) : v.r; }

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

Value arithmetic(Value a, Value b, Op op) {
    if (a.isNull() || b.isNull()) return Value::null();
    const bool dtA = a.kind == Value::Kind::DateTime, dtB = b.kind == Value::Kind::DateTime;
    if (dtA || dtB) {
        if (op != Op::Add && op != Op::Subtract)
            throw TsqlError(std::string("Operand data type datetime is invalid for ") + opName(op) + " operator.");
        const long long x = dateTimeFrom(a), y = dateTimeFrom(b);
        return checkedDateTime(op == Op::Add ? x + y : x - y);
    }
    if (a.kind == Value::Kind::Text && b.kind == Value::Kind::Text) {
        if (op == Op::Add) return Value::text(a.s + b.s);
        throw TsqlError(std::string("The data types varchar and varchar are incompatible in the ") + opName(op) +
                        " operator.");
    }
    if (a.kind == Value::Kind::Text) a = numberFromText(a.s, b);
    if (b.kind == Value::Kind::Text) b = numberFromText(b.s, a);
    if (a.kind == Value::Kind::Integer && b.kind == Value::Kind::Integer) {
        long long r = 0;
        switch (op) {
            case Op::Add:
                if (__builtin_add_overflow(a.i, b.i, &r)) bigintOverflow();
                return Value::integer(r);
            case Op::Subtract:
                if (__builtin_sub_overflow(a.i, b.i, &r)) bigintOverflow();
                return Value::integer(r);
            case Op::Multiply:
                if (__builtin_mul_overflow(a.i, b.i, &r)) bigintOverflow();
                return Value::integer(r);
            case Op::Divide:
                if (b.i == 0) divideByZero();
                if (a.i == LLONG_MIN && b.i == -1) bigintOverflow();
                return Value::integer(a.i / b.i);
            case Op::Modulo:
                if (b.i == 0) divideByZero();
                if (b.i == -1) return Value::integer(0);
                return Value::integer(a.i % b.i);
        }
    }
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
            r = std::fmod(x, y);
            break;
    }
    if (!std::isfinite(r)) throw TsqlError("Arithmetic overflow error converting expression to data type float.");
    return Value::real(r);
}

// "12.345" rounded half away from zero to `scale` decimals ("12.35").
std::string roundDecimalText(const std::string& text, int scale) {
    std::string s = text;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) s.erase(0, 1);
    std::string whole = s, frac;
    if (const size_t dot = s.find('.'); dot != std::string::npos) {
        whole = s.substr(0, dot);
        frac = s.substr(dot + 1);
    }
    const size_t keep = static_cast<size_t>(scale);
    bool roundUp = false;
    if (frac.size() > keep) {
        roundUp = frac[keep] >= '5';
        frac.resize(keep);
    }
    std::string digits = whole + frac;
    if (roundUp) {
        size_t k = digits.size();
        while (k > 0) {
            --k;
            if (digits[k] == '9') {
                digits[k] = '0';
            } else {
                ++digits[k];
                break;
            }
            if (k == 0) {
                digits.insert(digits.begin(), '1');
                break;
            }
        }
        if (digits.empty()) digits = "1";
    }
    const size_t wholeLen = digits.size() - frac.size();
    std::string out = digits.substr(0, wholeLen);
    if (out.empty()) out = "0";
    if (!frac.empty()) out += "." + digits.substr(wholeLen);
    bool zero = out.find_first_not_of("0.") == std::string::npos;
    return (negative && !zero ? "-" : "") + out;
}

size_t wholeDigits(const std::string& decimalText) {
    size_t n = 0;
    for (char c : decimalText) {
        if (c == '.') break;
        if (isDigit(c)) ++n;
    }
    // "0.5" has no whole digits.
    if (n == 1) {
        const size_t first = decimalText.find_first_of("0123456789");
        if (decimalText[first] == '0') n = 0;
    }
    return n;
}

}  // namespace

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

Value Value::text(std::string v) {
    Value x;
    x.kind = Kind::Text;
    x.s = std::move(v);
    return x;
}

Value Value::dateTime(long long ms, bool dateOnly) {
    Value x;
    x.kind = Kind::DateTime;
    x.ms = ms;
    x.dateOnly = dateOnly;
    return x;
}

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
    if (m < 1 || m > 12 || d < 1 || d > static_cast<long long>(daysInMonth(y, static_cast<unsigned>(m))))
        return std::nullopt;
    long long ms = daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * kMsPerDay;
    if (end != std::string_view::npos) {
        std::string_view rest = s.substr(end);
        const bool iso = rest[0] == 'T';
        rest.remove_prefix(1);
        if (!iso) rest = trimBlanks(rest);
        auto time = parseTime(rest);
        if (!time) return std::nullopt;
        ms += *time;
    }
    ms = roundToDateTimeTicks(ms);
    if (ms < kMinDateTime || ms > kMaxDateTime) return std::nullopt;
    return ms;
}

long long roundToDateTimeTicks(long long ms) {
    const long long day = floorDiv(ms, kMsPerDay);
    const long long inDay = ms - day * kMsPerDay;
    const long long ticks = (inDay * 3 + 5) / 10;  // 1/300 s
    return day * kMsPerDay + (ticks * 10 + 1) / 3;
}

std::string dateTimeText(long long ms, bool dateOnly) {
    const long long day = floorDiv(ms, kMsPerDay);
    long long inDay = ms - day * kMsPerDay;
    long long y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(day, y, m, d);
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

long long currentDateTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const long long msPart =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const long long day = daysFromCivil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1),
                                        static_cast<unsigned>(tm.tm_mday));
    return roundToDateTimeTicks(day * kMsPerDay + tm.tm_hour * 3600000LL + tm.tm_min * 60000LL + tm.tm_sec * 1000LL +
                                msPart);
}

std::string numberText(const Value& v) {
    return v.kind == Value::Kind::Integer ? std::to_string(v.i) : number_FixedText(v.r);
}

Value add(const Value& a, const Value& b) { return arithmetic(a, b, Op::Add); }
Value subtract(const Value& a, const Value& b) { return arithmetic(a, b, Op::Subtract); }
Value multiply(const Value& a, const Value& b) { return arithmetic(a, b, Op::Multiply); }
Value divide(const Value& a, const Value& b) { return arithmetic(a, b, Op::Divide); }
Value modulo(const Value& a, const Value& b) { return arithmetic(a, b, Op::Modulo); }

int compare(const Value& a0, const Value& b0) {
    Value a = a0, b = b0;
    if (a.kind == Value::Kind::DateTime || b.kind == Value::Kind::DateTime) {
        const long long x = dateTimeFrom(a), y = dateTimeFrom(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.kind == Value::Kind::Text && b.kind == Value::Kind::Text) {
        const int r = collateCompare(a.s, b.s);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    if (a.kind == Value::Kind::Text) a = numberFromText(a.s, b);
    if (b.kind == Value::Kind::Text) b = numberFromText(b.s, a);
    if (a.kind == Value::Kind::Integer && b.kind == Value::Kind::Integer) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    const double x = asDouble(a), y = asDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

Value castText(const Value& v, long long length, bool pad, bool national) {
    switch (v.kind) {
        case Value::Kind::Null:
            return v;
        case Value::Kind::DateTime:
            throw TsqlError(
                "CAST of a date and time to text is not translated for SQLite (SQL Server writes it as "
                "'Mon dd yyyy hh:miAM')");
        case Value::Kind::Integer:
        case Value::Kind::Real: {
            const std::string t = numberText(v);
            if (length >= 0 && static_cast<long long>(t.size()) > length) {
                if (v.kind == Value::Kind::Integer && !national) return Value::text("*");
                throw TsqlError(std::string("Arithmetic overflow error converting expression to data type ") +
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

Value castDecimal(const Value& v, int precision, int scale) {
    std::string text;
    switch (v.kind) {
        case Value::Kind::Null:
            return v;
        case Value::Kind::DateTime:
            throw TsqlError("Explicit conversion from data type datetime to numeric is not allowed.");
        case Value::Kind::Text: {
            auto d = textToDecimal(v.s);
            if (!d) throw TsqlError("Error converting data type varchar to numeric.");
            // The text's own digits, not the double's: '2.675' rounds up.
            std::string t(trimBlanks(v.s));
            if (!t.empty() && t[0] == '+') t.erase(0, 1);
            if (!t.empty() && t[0] == '.') t.insert(0, "0");
            if (t.size() >= 2 && t[0] == '-' && t[1] == '.') t.insert(1, "0");
            text = t;
            break;
        }
        case Value::Kind::Integer:
            text = std::to_string(v.i);
            break;
        case Value::Kind::Real:
            text = number_FixedText(v.r);
            break;
    }
    const std::string rounded = roundDecimalText(text, scale);
    if (static_cast<long long>(wholeDigits(rounded)) > precision - scale)
        throw TsqlError("Arithmetic overflow error converting numeric to data type numeric.");
    if (scale == 0)
        if (auto i = textToInteger(rounded)) return Value::integer(*i);
    return Value::real(std::strtod(rounded.c_str(), nullptr));
}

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
        case Value::Kind::Real:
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
        case Value::Kind::DateTime:
            return Value::real(static_cast<double>(v.ms) / static_cast<double>(kMsPerDay));
    }
    return v;
}

Value castDateTime(const Value& v, bool dateOnly) {
    if (v.isNull()) return v;
    long long ms = dateTimeFrom(v);
    if (dateOnly) ms = floorDiv(ms, kMsPerDay) * kMsPerDay;
    Value out = checkedDateTime(ms);
    out.dateOnly = dateOnly;
    return out;
}

namespace {

std::string textOf(const Value& v) {
    if (v.kind == Value::Kind::Text) return v.s;
    if (v.kind == Value::Kind::DateTime) return dateTimeText(v.ms, v.dateOnly);
    return numberText(v);
}

long long integerArgument(const Value& v) {
    if (v.kind == Value::Kind::Integer) return v.i;
    if (v.kind == Value::Kind::Real) {
        // Beyond any text's length either way: clamped, never cast out of range.
        const double r = std::trunc(v.r);
        return r < -1e15 ? -1000000000000000LL : r > 1e15 ? 1000000000000000LL : static_cast<long long>(r);
    }
    if (auto i = textToInteger(v.s)) return *i;
    conversionFailed(v.s, "int");
}

}  // namespace

Value substring(const Value& x, const Value& start, const Value& length) {
    if (x.isNull() || start.isNull() || length.isNull()) return Value::null();
    const long long s = integerArgument(start), n = integerArgument(length);
    if (n < 0) throw TsqlError("Invalid length parameter passed to the substring function.");
    const std::u32string cps = toCodePoints(textOf(x));
    // Characters at positions start .. start + length - 1, counted from 1.
    long long first = s < 1 ? 1 : s;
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
    if (static_cast<long long>(cps.size()) > n) cps.resize(static_cast<size_t>(n));
    return Value::text(toUtf8(cps));
}

Value rightText(const Value& x, const Value& count) {
    if (x.isNull() || count.isNull()) return Value::null();
    const long long n = integerArgument(count);
    if (n < 0) throw TsqlError("Invalid length parameter passed to the right function.");
    const std::u32string cps = toCodePoints(textOf(x));
    if (static_cast<long long>(cps.size()) <= n) return Value::text(toUtf8(cps));
    return Value::text(toUtf8(std::u32string_view(cps).substr(cps.size() - static_cast<size_t>(n))));
}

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
        case Value::Kind::DateTime:
            return Value::integer(x.dateOnly ? 3 : 8);
    }
    return Value::null();
}

}  // namespace tobrix::tsql
