// The SQLite side of the T-SQL translation: a collation and functions that
// give an SQLite database SQL Server's answers. The embedded backend
// registers them on every connection it opens; the same code is built as
// an SQLite extension (tobrix_sqlext.so) that connections through the
// SQLite ODBC driver load, so both SQLite paths agree.
//
//   collation TSQL_CI_AS          SQL Server's default comparison of text
//   collation TSQL_DECIMAL        DECIMAL columns stored as text, in numeric order
//   tsql_add/sub/mul/div/mod(a,b) + - * / % resolved by the operands' types
//   tsql_cmp(a,b)                 -1, 0, 1 with SQL Server's conversions
//   tsql_between(x,lo,hi), tsql_in(x, v1, ...)
//   tsql_cast_text(x,n,pad,national), tsql_cast_decimal(x,p,s),
//   tsql_cast_int(x,bytes), tsql_cast_float(x), tsql_cast_datetime(x,dateOnly)
//   tsql_substring(x,s,n), tsql_left(x,n), tsql_right(x,n)
//   tsql_datalength(x,singleByte), tsql_getdate(), tsql_version()
//   tsql_num('1.50')              a number literal with its T-SQL type
//   tsql_dec(col,p,s)             a DECIMAL(p,s) column's stored text as that decimal
//   tsql_as(x,kind,a,b)           the implicit conversion to a type (TsqlValues.h SqlType)
//   tsql_convert(x,kind,a,b,style) CONVERT, style -1 for none
//   tsql_round(x,n[,f]), tsql_abs(x), tsql_neg(x), tsql_sum(x), tsql_avg(x)   in x's type
//   tsql_dateadd(part,n,d), tsql_datediff(part,a,b), tsql_datepart(part,d),
//   tsql_eomonth(d[,n])
//   like(p,x[,esc]), upper(x), lower(x), replace(x,a,b)   (SQLite's own replaced)
#pragma once

struct sqlite3;

namespace tobrix {

// What tsql_version() returns; a connection checks it after loading the
// extension.
inline constexpr const char* kTsqlFunctionsVersion = "tobrix-tsql-2";

// Registers the collation and the functions; an SQLite result code.
int tsql_RegisterSqliteFunctions(sqlite3* db);

}  // namespace tobrix
