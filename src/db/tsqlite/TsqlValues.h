// Values and their conversions as SQL Server makes them: the arithmetic
// operators, comparisons and CASTs behind the SQLite functions that give
// the embedded database SQL Server's answers. Pure C++: no SQLite here.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tobrix::tsql {

// An error SQL Server would raise (the text follows SQL Server's wording).
class TsqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value as SQLite holds it, plus the date and time that SQL Server's
// GETDATE() and CAST(... AS DATETIME) give (carried between the functions
// as text with an SQLite subtype).
struct Value {
    enum class Kind { Null, Integer, Real, Text, DateTime };
    Kind kind = Kind::Null;
    long long i = 0;    // Integer
    double r = 0;       // Real
    std::string s;      // Text
    long long ms = 0;   // DateTime: milliseconds since 1900-01-01 00:00:00
    bool dateOnly = false;  // DateTime written without its time (DATE)

    static Value null() { return {}; }
    static Value integer(long long v);
    static Value real(double v);
    static Value text(std::string v);
    static Value dateTime(long long ms, bool dateOnly = false);

    bool isNull() const { return kind == Kind::Null; }
    bool isNumber() const { return kind == Kind::Integer || kind == Kind::Real; }
};

// Text conversions of a character value (blanks around the number are
// allowed, as on SQL Server).
std::optional<long long> textToInteger(std::string_view s);  // '' is 0; no decimals
std::optional<double> textToDecimal(std::string_view s);     // no exponent
std::optional<double> textToFloat(std::string_view s);       // '' is 0; exponent allowed
// Dates: yyyy-mm-dd, yyyy/mm/dd, yyyy.mm.dd, yyyymmdd, mm/dd/yyyy, each with
// an optional time hh:mm[:ss[.fff]] after a blank or "T".
std::optional<long long> textToDateTime(std::string_view s);

// "yyyy-mm-dd hh:mm:ss.fff" (or "yyyy-mm-dd" for a date), as SQL Server's
// driver writes a DATETIME; milliseconds on SQL Server's 1/300 s ticks.
std::string dateTimeText(long long ms, bool dateOnly);
long long roundToDateTimeTicks(long long ms);
// The local time now, rounded to the ticks.
long long currentDateTime();

// The text of a number as CAST(... AS VARCHAR) writes it.
std::string numberText(const Value& v);

// Arithmetic operators (NULL in, NULL out).
Value add(const Value& a, const Value& b);
Value subtract(const Value& a, const Value& b);
Value multiply(const Value& a, const Value& b);
Value divide(const Value& a, const Value& b);
Value modulo(const Value& a, const Value& b);

// Comparison of two values that are not NULL: < 0, 0, > 0.
int compare(const Value& a, const Value& b);

// CASTs. `length` -1 is MAX; `pad` for CHAR/NCHAR; `national` for NCHAR/NVARCHAR.
Value castText(const Value& v, long long length, bool pad, bool national);
Value castDecimal(const Value& v, int precision, int scale);
Value castInteger(const Value& v, int bytes);  // 1 tinyint, 2 smallint, 4 int, 8 bigint
Value castFloat(const Value& v);
Value castDateTime(const Value& v, bool dateOnly);

// Text functions, counting characters.
Value substring(const Value& x, const Value& start, const Value& length);
Value leftText(const Value& x, const Value& count);
Value rightText(const Value& x, const Value& count);
// DATALENGTH: NVARCHAR text in UTF-16 bytes, VARCHAR text (`singleByte`)
// one byte per character, numbers by their SQL Server type's size.
Value dataLength(const Value& x, bool singleByte);

}  // namespace tobrix::tsql
