// Values and their conversions as SQL Server makes them: the arithmetic
// operators, comparisons and CASTs behind the SQLite functions that give
// the embedded database SQL Server's answers. Pure C++: no SQLite here.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/tsqlite/TsqlDecimal.h"

namespace tobrix::tsql {

// An error SQL Server would raise (the text follows SQL Server's wording).
class TsqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value as SQLite holds it, plus the exact decimal and the date and time
// of SQL Server (carried between the functions as text with an SQLite
// subtype). An SQLite INTEGER is an int (a bigint beyond its range), a
// REAL is a float, a TEXT a varchar.
struct Value {
    enum class Kind { Null, Integer, Real, Decimal, Text, DateTime };
    Kind kind = Kind::Null;
    long long i = 0;    // Integer
    double r = 0;       // Real
    Decimal d;          // Decimal
    std::string s;      // Text
    long long ms = 0;   // DateTime: milliseconds since 1900-01-01 00:00:00
    bool dateOnly = false;  // DateTime written without its time (DATE)

    static Value null() { return {}; }
    static Value integer(long long v);
    static Value real(double v);
    static Value decimal(const Decimal& v);
    static Value text(std::string v);
    static Value dateTime(long long ms, bool dateOnly = false);

    bool isNull() const { return kind == Kind::Null; }
    bool isNumber() const { return kind == Kind::Integer || kind == Kind::Real || kind == Kind::Decimal; }
};

// A SQL Server type as the translation knows it statically (a column's
// declared type, a CAST, a literal) and passes it to the functions as three
// numbers: the kind, then the length (-1 for MAX) of a text, the bytes of
// an integer, or the precision and scale of a decimal.
struct SqlType {
    enum class Kind { Unknown = 0, VarChar = 1, NVarChar = 2, Char = 3, NChar = 4, Int = 5, Decimal = 6, Float = 7,
                      DateTime = 8, Date = 9 };
    Kind kind = Kind::Unknown;
    int a = 0;  // text length (-1 MAX), integer bytes, decimal precision
    int b = 0;  // decimal scale

    bool known() const { return kind != Kind::Unknown; }
    bool isText() const { return kind >= Kind::VarChar && kind <= Kind::NChar; }
    static SqlType decimal(int precision, int scale) { return {Kind::Decimal, precision, scale}; }
    static SqlType integer(int bytes = 4) { return {Kind::Int, bytes, 0}; }
    static SqlType text(Kind k, int length) { return {k, length, 0}; }
};

// SQL Server's data type precedence: the type of a COALESCE or CASE and
// the side an operator converts. Higher wins.
int typePrecedence(const SqlType& t);
// The type of a COALESCE of the two (the higher precedence; two decimals
// give one that holds both, two texts the longer).
SqlType commonType(const SqlType& x, const SqlType& y);

// The implicit conversion to a type: an assignment to a column of that type,
// ISNULL's result in its first argument's type, COALESCE's in the highest.
// Decimals round to the scale, integers drop the fraction, texts are cut to
// the length. A text that does not convert raises SQL Server's error.
Value convertImplicit(const Value& v, const SqlType& t);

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

// The text of a number as CAST(... AS VARCHAR) writes it: a decimal with
// every digit of its scale, a float with at most six significant digits
// ("1.23457e+006" beyond them).
std::string numberText(const Value& v);
// A date and time as CAST(... AS VARCHAR) writes it: "Jan  5 2024 10:11AM"
// (a DATE: "2024-01-05").
std::string defaultDateTimeText(long long ms, bool dateOnly);

// Calendar helpers: days since 1900-01-01 and back.
long long dayNumber(long long year, unsigned month, unsigned day);
void civilDate(long long dayNumber, long long& year, unsigned& month, unsigned& day);
unsigned daysInMonth(long long year, unsigned month);
long long dateTimeOf(const Value& v);  // raises SQL Server's conversion error
Value checkedDateTime(long long ms, bool dateOnly = false);
inline constexpr long long kMsPerDay = 86400000LL;

// Arithmetic operators (NULL in, NULL out).
Value add(const Value& a, const Value& b);
Value subtract(const Value& a, const Value& b);
Value multiply(const Value& a, const Value& b);
Value divide(const Value& a, const Value& b);
Value modulo(const Value& a, const Value& b);

// Comparison of two values that are not NULL: < 0, 0, > 0.
int compare(const Value& a, const Value& b);

// ROUND(x, places[, truncate]) and ABS(x), in the type of x.
Value roundValue(const Value& x, const Value& places, bool truncate);
Value absValue(const Value& x);
// The unary minus, in the type of x (a text is converted to a float).
Value negateValue(const Value& x);

// A number literal of the T-SQL text: an int when it fits, else a decimal
// with the literal's precision and scale; a float with an exponent.
Value numberLiteral(std::string_view text);

// SUM and AVG: an int sum is an int (overflow beyond it is an error), a
// float sum a float, a decimal sum exact at DECIMAL(38, s).
class Aggregate {
public:
    void add(const Value& v);  // NULLs are skipped
    Value sum() const;
    Value average() const;

private:
    enum class Kind { None, Integer, Real, Decimal } kind_ = Kind::None;
    long long count_ = 0;
    long long isum_ = 0;
    bool bigint_ = false;
    double rsum_ = 0;
    DecimalSum dsum_;
};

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
