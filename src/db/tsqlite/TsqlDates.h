// SQL Server's date functions and CONVERT with a style, on the values of
// TsqlValues.h. Pure C++: no SQLite here.
//
//   DATEADD(part, n, d)      months keep the day where the month has it (else
//                            its last day); n is truncated to an int
//   DATEDIFF(part, a, b)     the boundaries of `part` crossed from a to b
//                            (weeks start on Sunday, whatever DATEFIRST)
//   DATEPART(part, d)        with DATEFIRST 7 (us_english): Sunday is weekday 1,
//                            week 1 holds January 1st
//   YEAR, MONTH, DAY         DATEPART of those parts
//   EOMONTH(d[, months])     the last day of the month, as a DATE
//
// Parts: year yy yyyy, quarter qq q, month mm m, dayofyear dy y, day dd d,
// week wk ww, weekday dw w, hour hh, minute mi n, second ss s, millisecond
// ms; DATEPART also iso_week isowk isoww. A text argument is converted to a
// datetime first (SQL Server's conversion error when it is none).
#pragma once

#include <string_view>

#include "db/tsqlite/TsqlValues.h"

namespace tobrix::tsql {

Value dateAdd(std::string_view part, const Value& number, const Value& date);
Value dateDiff(std::string_view part, const Value& start, const Value& end);
Value datePart(std::string_view part, const Value& date);
Value endOfMonth(const Value& date, const Value& monthsToAdd);

// CONVERT(type, x, style); `style` < 0 when none was written. Dates to text
// take styles 0/100, 1/101, 3/103, 11/111, 12/112, 23, 102, 104, 105, 106,
// 108, 110, 120, 121 and 126; text to a date takes the date order of 101,
// 103, 104, 105, 110, 111, 112, 120, 121, 23, 102 and 126. A text written
// to text ignores the style, as a decimal or an int does.
Value convertValue(const Value& x, const SqlType& to, long long style);

}  // namespace tobrix::tsql
