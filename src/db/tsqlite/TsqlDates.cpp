/*
 * Gives SQL Server's date functions over a DateTime value's milliseconds counted from 1900-01-01.
 * Each public function resolves its datepart name through partOf first, so an unknown name throws
 * even when an argument is NULL, then returns NULL for NULL inputs, splits the time into a Civil
 * day, time of day and calendar date, and computes on those. Results pass through checkedDateTime,
 * and overflows and unsupported combinations throw TsqlError with SQL Server's message text.
 * convertValue uses styledText and styledDateTime for CONVERT style numbers.
 */
#include "db/tsqlite/TsqlDates.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <string>

namespace tobrix::tsql {

namespace {

enum class Part { Year, Quarter, Month, DayOfYear, Day, Week, Weekday, Hour, Minute, Second, Millisecond, IsoWeek };

// The name is lower-cased first, so DAY, Day and dd match; in the table y means day of year and w
// means weekday, not year or week.
Part partOf(std::string_view raw) {
    std::string p;
    for (char c : raw) p += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Name {
        const char* name;
        Part part;
    };
    static const Name names[] = {
        {"year", Part::Year},         {"yy", Part::Year},          {"yyyy", Part::Year},
        {"quarter", Part::Quarter},   {"qq", Part::Quarter},       {"q", Part::Quarter},
        {"month", Part::Month},       {"mm", Part::Month},         {"m", Part::Month},
        {"dayofyear", Part::DayOfYear}, {"dy", Part::DayOfYear},   {"y", Part::DayOfYear},
        {"day", Part::Day},           {"dd", Part::Day},           {"d", Part::Day},
        {"week", Part::Week},         {"wk", Part::Week},          {"ww", Part::Week},
        {"weekday", Part::Weekday},   {"dw", Part::Weekday},       {"w", Part::Weekday},
        {"hour", Part::Hour},         {"hh", Part::Hour},
        {"minute", Part::Minute},     {"mi", Part::Minute},        {"n", Part::Minute},
        {"second", Part::Second},     {"ss", Part::Second},        {"s", Part::Second},
        {"millisecond", Part::Millisecond}, {"ms", Part::Millisecond},
        {"iso_week", Part::IsoWeek},  {"isowk", Part::IsoWeek},    {"isoww", Part::IsoWeek},
    };
    for (const Name& n : names)
        if (p == n.name) return n.part;
    throw TsqlError("'" + std::string(raw) + "' is not a recognized datepart option.");
}

// Rounds toward minus infinity: floorDiv(-1, 7) is -1 where plain division gives 0, so a time
// before 1900 falls on the previous day, not on day 0.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct Civil {
    long long day = 0;  // days since 1900-01-01
    long long inDay = 0;  // milliseconds into the day
    long long y = 0;
    unsigned m = 0, d = 0;
};

// inDay is never negative: for ms = -1, day is -1 and inDay is kMsPerDay - 1, the last millisecond
// of 1899-12-31.
Civil civilOf(long long ms) {
    Civil c;
    c.day = floorDiv(ms, kMsPerDay);
    c.inDay = ms - c.day * kMsPerDay;
    civilDate(c.day, c.y, c.m, c.d);
    return c;
}

bool isDateOnly(const Value& v) { return v.kind == Value::Kind::DateTime && v.dateOnly; }

// Works on the month count y*12 + (m-1), bounded to years 1753 to 9999; the day is clamped to the
// target month, so 2023-01-31 plus one month is 2023-02-28, at the same time of day.
long long addMonths(long long ms, long long months) {
    const Civil c = civilOf(ms);
    const long long total = c.y * 12 + (c.m - 1) + months;
    if (total < 1753 * 12 || total > 9999 * 12 + 11)
        throw TsqlError("Adding a value to a 'datetime' column caused an overflow.");
    const long long y = floorDiv(total, 12);
    const auto m = static_cast<unsigned>(total - y * 12 + 1);
    const unsigned d = std::min(c.d, daysInMonth(y, m));
    return dayNumber(y, m, d) * kMsPerDay + c.inDay;
}

// datediff returns an int, so a difference outside the int range throws instead of wrapping.
long long toInt(long long v) {
    if (v < INT_MIN || v > INT_MAX)
        throw TsqlError(
            "The datediff function resulted in an overflow. The number of dateparts separating two date/time "
            "instances is too large. Try to use datediff with a less precise datepart.");
    return v;
}

// Sunday-started weeks: 1900-01-01 (day 0) was a Monday.
long long weekIndex(long long day) { return floorDiv(day + 1, 7); }

// Only the last two digits are printed, so 2024 gives "24"; months, days and time fields use it
// too.
std::string two(long long v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02lld", v % 100);
    return b;
}

std::string four(long long v) {
    char b[16];
    std::snprintf(b, sizeof b, "%04lld", v);
    return b;
}

// One CONVERT style per case: -1 (no style), and 0 or 100 on a datetime, fall back to
// defaultDateTimeText; unknown styles throw. Style 126 adds milliseconds only when they are not
// zero, while 121 always adds them.
std::string styledText(long long ms, bool dateOnly, long long style) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const Civil c = civilOf(ms);
    const std::string yyyy = four(c.y), yy = two(c.y), mm = two(c.m), dd = two(c.d);
    const long long h = c.inDay / 3600000, mi = c.inDay / 60000 % 60, s = c.inDay / 1000 % 60, f = c.inDay % 1000;
    const std::string time = two(h) + ":" + two(mi) + ":" + two(s);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03lld", f);
    switch (style) {
        case -1:
            return defaultDateTimeText(ms, dateOnly);
        case 0:
        case 100: {
            if (!dateOnly) return defaultDateTimeText(ms, false);
            char b[32];
            std::snprintf(b, sizeof b, "%s %2u %s", months[c.m - 1], c.d, yyyy.c_str());
            return b;
        }
        case 1: return mm + "/" + dd + "/" + yy;
        case 101: return mm + "/" + dd + "/" + yyyy;
        case 3: return dd + "/" + mm + "/" + yy;
        case 103: return dd + "/" + mm + "/" + yyyy;
        case 11: return yy + "/" + mm + "/" + dd;
        case 111: return yyyy + "/" + mm + "/" + dd;
        case 12: return yy + mm + dd;
        case 112: return yyyy + mm + dd;
        case 23: return yyyy + "-" + mm + "-" + dd;
        case 102: return yyyy + "." + mm + "." + dd;
        case 104: return dd + "." + mm + "." + yyyy;
        case 105: return dd + "-" + mm + "-" + yyyy;
        case 106: return dd + " " + months[c.m - 1] + " " + yyyy;
        case 108: return time;
        case 110: return mm + "-" + dd + "-" + yyyy;
        // For a date-only value, 120 and 121 drop the time and give the same text as style 23.
        case 120: return dateOnly ? yyyy + "-" + mm + "-" + dd : yyyy + "-" + mm + "-" + dd + " " + time;
        case 121: return dateOnly ? yyyy + "-" + mm + "-" + dd : yyyy + "-" + mm + "-" + dd + " " + time + fraction;
        case 126:
            if (dateOnly) return yyyy + "-" + mm + "-" + dd;
            return yyyy + "-" + mm + "-" + dd + "T" + time + (f ? fraction : "");
        default:
            throw TsqlError(std::to_string(style) +
                            " is not a valid style number when converting from datetime to a character string.");
    }
}

enum class Order { YMD, MDY, DMY, Compact, Default };

// The date order each style uses on input; two-digit-year styles such as 1 or 3 fall to Default
// and go to the general reader.
Order orderOf(long long style) {
    switch (style) {
        case 101:
        case 110:
            return Order::MDY;
        case 103:
        case 104:
        case 105:
            return Order::DMY;
        case 111:
        case 102:
        case 120:
        case 121:
        case 23:
        case 126:
            return Order::YMD;
        case 112:
            return Order::Compact;
        default:
            return Order::Default;
    }
}

[[noreturn]] void dateConversionFailed() {
    throw TsqlError("Conversion failed when converting date and/or time from character string.");
}

// A date text in the order of a style, rewritten as yyyy-mm-dd followed by
// its time, for the general reader.
long long styledDateTime(const std::string& raw, long long style) {
    const Order order = orderOf(style);
    std::string s = raw;
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (order == Order::Default) {
        if (auto ms = textToDateTime(s)) return *ms;
        dateConversionFailed();
    }
    // The date ends at the first space or T, and the rest, that character included, is put back
    // after the rewritten date, so "31/12/2024 10:00" in style 103 becomes "2024-12-31 10:00".
    const size_t end = s.find_first_of(" T");
    const std::string date = s.substr(0, end), rest = end == std::string::npos ? "" : s.substr(end);
    std::string iso;
    if (order == Order::Compact) {
        // Style 112 needs exactly eight digits: "20240305" becomes "2024-03-05"; any other length
        // or a non-digit fails.
        if (date.size() != 8 || date.find_first_not_of("0123456789") != std::string::npos) dateConversionFailed();
        iso = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
    } else {
        std::string parts[3];
        int k = 0;
        char separator = 0;
        for (char c : date) {
            if (c >= '0' && c <= '9') {
                parts[k] += c;
            } else if ((c == '/' || c == '-' || c == '.') && k < 2 && (separator == 0 || separator == c)) {
                separator = c;
                ++k;
            } else {
                dateConversionFailed();
            }
        }
        if (k != 2) dateConversionFailed();
        std::string y, m, d;
        if (order == Order::YMD) y = parts[0], m = parts[1], d = parts[2];
        if (order == Order::MDY) m = parts[0], d = parts[1], y = parts[2];
        if (order == Order::DMY) d = parts[0], m = parts[1], y = parts[2];
        // Only the digit counts are checked here: a four-digit year and one or two digits for
        // month and day.
        if (y.size() != 4 || m.empty() || m.size() > 2 || d.empty() || d.size() > 2) dateConversionFailed();
        iso = y + "-" + (m.size() == 1 ? "0" : "") + m + "-" + (d.size() == 1 ? "0" : "") + d;
    }
    if (auto ms = textToDateTime(iso + rest)) return *ms;
    dateConversionFailed();
}

}  // namespace

Value dateAdd(std::string_view partName, const Value& number, const Value& date) {
    const Part part = partOf(partName);
    if (number.isNull() || date.isNull()) return Value::null();
    const long long n = castInteger(number, 4).i;
    const long long ms = dateTimeOf(date);
    const bool dateOnly = isDateOnly(date);
    long long out = ms;
    switch (part) {
        // Year and quarter become months so they share addMonths' range check and end-of-month
        // clamp.
        case Part::Year: out = addMonths(ms, n * 12); break;
        case Part::Quarter: out = addMonths(ms, n * 3); break;
        case Part::Month: out = addMonths(ms, n); break;
        case Part::DayOfYear:
        case Part::Day:
        case Part::Weekday: out = ms + n * kMsPerDay; break;
        case Part::Week: out = ms + n * 7 * kMsPerDay; break;
        case Part::Hour:
        case Part::Minute:
        case Part::Second:
        case Part::Millisecond: {
            // A date-only value rejects time parts instead of carrying them into the next day.
            if (dateOnly)
                throw TsqlError("The datepart " + std::string(partName) +
                                " is not supported by date function dateadd for data type date.");
            const long long unit = part == Part::Hour ? 3600000 : part == Part::Minute ? 60000 : part == Part::Second ? 1000 : 1;
            out = ms + n * unit;
            break;
        }
        case Part::IsoWeek:
            throw TsqlError("The datepart iso_week is not supported by date function dateadd.");
    }
    return checkedDateTime(out, dateOnly);
}

// Counts boundaries crossed, not time elapsed: both ends become whole unit numbers that are
// subtracted, so 2023-12-31 23:59 to 2024-01-01 00:01 is 1 year, 1 day and 1 hour.
Value dateDiff(std::string_view partName, const Value& start, const Value& end) {
    const Part part = partOf(partName);
    if (start.isNull() || end.isNull()) return Value::null();
    const long long a = dateTimeOf(start), b = dateTimeOf(end);
    const Civil x = civilOf(a), y = civilOf(b);
    switch (part) {
        case Part::Year: return Value::integer(toInt(y.y - x.y));
        // Quarter index y*4 + (m-1)/3: May 2023 to January 2024 is 8096 - 8093 = 3.
        case Part::Quarter: return Value::integer(toInt((y.y * 4 + (y.m - 1) / 3) - (x.y * 4 + (x.m - 1) / 3)));
        case Part::Month: return Value::integer(toInt((y.y * 12 + y.m) - (x.y * 12 + x.m)));
        case Part::DayOfYear:
        case Part::Day:
        case Part::Weekday: return Value::integer(toInt(y.day - x.day));
        // Weeks start on Sunday: a Saturday to the next day counts 1, a Sunday to the following
        // Saturday counts 0.
        case Part::Week: return Value::integer(toInt(weekIndex(y.day) - weekIndex(x.day)));
        case Part::Hour: return Value::integer(toInt(floorDiv(b, 3600000) - floorDiv(a, 3600000)));
        case Part::Minute: return Value::integer(toInt(floorDiv(b, 60000) - floorDiv(a, 60000)));
        case Part::Second: return Value::integer(toInt(floorDiv(b, 1000) - floorDiv(a, 1000)));
        case Part::Millisecond: return Value::integer(toInt(b - a));
        case Part::IsoWeek: break;
    }
    throw TsqlError("The datepart iso_week is not supported by date function datediff.");
}

Value datePart(std::string_view partName, const Value& date) {
    const Part part = partOf(partName);
    if (date.isNull()) return Value::null();
    const Civil c = civilOf(dateTimeOf(date));
    const long long jan1 = dayNumber(c.y, 1, 1);
    switch (part) {
        case Part::Year: return Value::integer(c.y);
        case Part::Quarter: return Value::integer((c.m - 1) / 3 + 1);
        case Part::Month: return Value::integer(c.m);
        case Part::DayOfYear: return Value::integer(c.day - jan1 + 1);
        case Part::Day: return Value::integer(c.d);
        // Sunday-started weeks counted from the week holding 1 January, which is week 1 even when
        // partial.
        case Part::Week: return Value::integer(weekIndex(c.day) - weekIndex(jan1) + 1);
        // Sunday is 1: day 0, a Monday, gives 1 % 7 + 1 = 2; adding 7 keeps days before 1900 from
        // a negative remainder.
        case Part::Weekday: return Value::integer(((c.day + 1) % 7 + 7) % 7 + 1);
        case Part::Hour: return Value::integer(c.inDay / 3600000);
        case Part::Minute: return Value::integer(c.inDay / 60000 % 60);
        case Part::Second: return Value::integer(c.inDay / 1000 % 60);
        case Part::Millisecond: return Value::integer(c.inDay % 1000);
        case Part::IsoWeek: {
            // The Thursday of the date's Monday-started week decides the ISO year, and the week is
            // that Thursday's distance from its own 1 January, over 7, plus one: Sunday 2023-01-01
            // takes Thursday 2022-12-29, day 362 of 2022, so week 52.
            const long long mondayBased = ((c.day % 7) + 7) % 7;  // Monday 0
            const long long thursday = c.day - mondayBased + 3;
            long long ty = 0;
            unsigned tm = 0, td = 0;
            civilDate(thursday, ty, tm, td);
            return Value::integer((thursday - dayNumber(ty, 1, 1)) / 7 + 1);
        }
    }
    return Value::null();
}

// Moves by whole months first, with addMonths clamping the day, then takes the last day of that
// month as a date without time: 2024-01-31 plus 1 month gives 2024-02-29.
Value endOfMonth(const Value& date, const Value& monthsToAdd) {
    if (date.isNull() || monthsToAdd.isNull()) return Value::null();
    const long long months = castInteger(monthsToAdd, 4).i;
    const Civil c = civilOf(addMonths(dateTimeOf(date), months));
    return checkedDateTime(dayNumber(c.y, c.m, daysInMonth(c.y, c.m)) * kMsPerDay, true);
}

Value convertValue(const Value& x, const SqlType& to, long long style) {
    if (x.isNull()) return x;
    if (to.isText()) {
        const bool pad = to.kind == SqlType::Kind::Char || to.kind == SqlType::Kind::NChar;
        const bool national = to.kind == SqlType::Kind::NVarChar || to.kind == SqlType::Kind::NChar;
        // A date or datetime is formatted by style first, then cut or padded like any other text
        // by castText.
        if (x.kind == Value::Kind::DateTime)
            return castText(Value::text(styledText(x.ms, x.dateOnly, style)), to.a, pad, national);
        if (x.kind == Value::Kind::Real && style > 0)
            throw TsqlError("CONVERT of a float with style " + std::to_string(style) + " is not translated for SQLite");
        return castText(x, to.a, pad, national);
    }
    if (to.kind == SqlType::Kind::DateTime || to.kind == SqlType::Kind::Date) {
        const bool dateOnly = to.kind == SqlType::Kind::Date;
        // Text with a style of 0 or more goes through styledDateTime; -1 (no style) uses the plain
        // cast. For a date target the time of day is floored away.
        if (x.kind == Value::Kind::Text && style >= 0) {
            long long ms = styledDateTime(x.s, style);
            if (dateOnly) ms = floorDiv(ms, kMsPerDay) * kMsPerDay;
            return checkedDateTime(ms, dateOnly);
        }
        return castDateTime(x, dateOnly);
    }
    return convertImplicit(x, to);
}

}  // namespace tobrix::tsql
