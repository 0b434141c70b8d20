/*
 * Bridges SQLite's C function interface to the tsql value library. Each registered scalar function
 * reads its sqlite3_value arguments into tsql::Value with read, calls one tsql operation, and
 * returns the result through write inside guarded, which turns a std::exception into an SQLite
 * error. Decimals and date-times travel between calls as text tagged with an SQLite subtype, so
 * the tag set by write lets the next function's read rebuild the typed value. SUM and AVG keep a
 * heap-allocated tsql::Aggregate in SQLite's per-group aggregate context, created on the first
 * step and deleted in the final call. tsql_RegisterSqliteFunctions installs the two collations,
 * then the kFunctions table, then the two aggregates, stopping at the first failure.
 */
#include "db/tsqlite/TsqlFunctions.h"

#ifdef TOBRIX_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif

#include <algorithm>
#include <string>

#include "db/tsqlite/TsqlDates.h"
#include "db/tsqlite/TsqlDecimal.h"
#include "db/tsqlite/TsqlText.h"
#include "db/tsqlite/TsqlValues.h"

namespace tobrix {

namespace {

using tsql::SqlType;
using tsql::TsqlError;
using tsql::Value;

// A date and time travels between the functions as its text with this
// subtype ('d' for a date without time); a decimal as its text with the
// subtype kDecimalSubtype + its precision (the scale is in the text).
constexpr unsigned kDateTimeSubtype = 'D';
// 'D' and 'd' are both below 0x80, so neither collides with the decimal subtype range that read
// checks.
constexpr unsigned kDateSubtype = 'd';
constexpr unsigned kDecimalSubtype = 0x80;

#ifdef SQLITE_SUBTYPE
// SQLITE_SUBTYPE tells SQLite the function inspects argument subtypes; headers without the macro
// get 0 so the flag expression still compiles.
constexpr int kReadsSubtype = SQLITE_SUBTYPE;
#else
constexpr int kReadsSubtype = 0;
#endif
#ifdef SQLITE_RESULT_SUBTYPE
// SQLITE_RESULT_SUBTYPE declares that the function may set a result subtype, which newer SQLite
// builds expect from functions calling sqlite3_result_subtype.
constexpr int kWritesSubtype = SQLITE_RESULT_SUBTYPE;
#else
constexpr int kWritesSubtype = 0;
#endif

// NULL, integer and real map directly; text and blobs become dates or decimals only when their
// subtype says so and their text parses, and plain text otherwise.
Value read(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return Value::integer(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            return Value::real(sqlite3_value_double(v));
        case SQLITE_NULL:
            return Value::null();
        default: {
            const unsigned subtype = sqlite3_value_subtype(v);
            // Reading through sqlite3_value_blob takes the stored bytes without a text conversion;
            // the byte count is taken afterwards, and an empty value may give a null pointer,
            // hence the "" fallback.
            const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
            std::string s(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
            if (subtype == kDateTimeSubtype || subtype == kDateSubtype) {
                if (auto ms = tsql::textToDateTime(s)) return Value::dateTime(*ms, subtype == kDateSubtype);
            } else if (subtype > kDecimalSubtype && subtype <= kDecimalSubtype + tsql::kMaxDecimalPrecision) {
                if (auto d = tsql::decimalFromText(s)) {
                    // The tagged precision wins when larger: text that parses with precision 4 but
                    // arrives tagged 0x80 + 10 keeps precision 10, so the column's declared type
                    // survives between calls.
                    d->precision = std::max(static_cast<int>(subtype - kDecimalSubtype), d->precision);
                    return Value::decimal(*d);
                }
            }
            // Tagged text that fails to parse also falls through to here and stays plain text.
            return Value::text(std::move(s));
        }
    }
}

void write(sqlite3_context* c, const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null:
            sqlite3_result_null(c);
            break;
        case Value::Kind::Integer:
            sqlite3_result_int64(c, v.i);
            break;
        case Value::Kind::Real:
            sqlite3_result_double(c, v.r);
            break;
        case Value::Kind::Text:
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the string,
            // and the local t in the cases below, is gone once this returns.
            sqlite3_result_text(c, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
            break;
        case Value::Kind::Decimal: {
            const std::string t = tsql::decimalText(v.d);
            sqlite3_result_text(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            // The precision rides in the subtype; read undoes this encoding.
            sqlite3_result_subtype(c, kDecimalSubtype + static_cast<unsigned>(v.d.precision));
            break;
        }
        case Value::Kind::DateTime: {
            const std::string t = tsql::dateTimeText(v.ms, v.dateOnly);
            sqlite3_result_text(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            sqlite3_result_subtype(c, v.dateOnly ? kDateSubtype : kDateTimeSubtype);
            break;
        }
    }
}

// Every callback runs through here so a std::exception thrown by a tsql call never propagates into
// SQLite's C frames; its message becomes the statement's error, with -1 meaning read up to the
// terminating NUL.
template <class F>
void guarded(sqlite3_context* c, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        sqlite3_result_error(c, e.what(), -1);
    }
}

// sqlite3_value_int64 converts text and real arguments and yields 0 for NULL.
long long intArg(sqlite3_value* v) { return sqlite3_value_int64(v); }

// There is one instantiation per tsql arithmetic function, selected in kFunctions by the
// function-pointer template argument.
template <Value (*Op)(const Value&, const Value&)>
void binaryOp(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, Op(read(a[0]), read(a[1]))); });
}

void cmpFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] {
        const Value x = read(a[0]), y = read(a[1]);
        // Either side NULL gives NULL rather than a comparison result, matching SQL's unknown.
        if (x.isNull() || y.isNull()) sqlite3_result_null(c);
        else sqlite3_result_int(c, tsql::compare(x, y));
    });
}

// 1, 0 or NULL from SQL's three-valued AND of two outcomes (-1 for NULL).
int and3(int a, int b) {
    // 0 dominates NULL: and3(0, -1) is 0, and3(1, -1) is -1, and only two 1s give 1.
    if (a == 0 || b == 0) return 0;
    if (a < 0 || b < 0) return -1;
    return 1;
}

// Maps the three-valued int back to SQL, where a negative value becomes NULL.
void result3(sqlite3_context* c, int r) {
    if (r < 0) sqlite3_result_null(c);
    else sqlite3_result_int(c, r);
}

void betweenFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] {
        const Value x = read(a[0]), lo = read(a[1]), hi = read(a[2]);
        if (x.isNull()) return sqlite3_result_null(c);
        // A NULL bound contributes unknown, yet the other bound can still decide: x = 5, lo NULL
        // and hi 3 give geLo -1 and leHi 0, and and3 then yields 0, so the result is false instead
        // of NULL.
        const int geLo = lo.isNull() ? -1 : tsql::compare(x, lo) >= 0;
        const int leHi = hi.isNull() ? -1 : tsql::compare(x, hi) <= 0;
        result3(c, and3(geLo, leHi));
    });
}

// Registered with -1 arguments, so n counts x plus every list value.
void inFn(sqlite3_context* c, int n, sqlite3_value** a) {
    guarded(c, [&] {
        const Value x = read(a[0]);
        if (x.isNull()) return sqlite3_result_null(c);
        bool sawNull = false;
        for (int k = 1; k < n; ++k) {
            const Value v = read(a[k]);
            if (v.isNull()) {
                sawNull = true;
                continue;
            }
            // The first equal value ends the search with 1, even if a NULL was seen earlier.
            if (tsql::compare(x, v) == 0) return sqlite3_result_int(c, 1);
        }
        // With no match the result is NULL if the list held a NULL (5 IN (1, NULL) is unknown) and
        // 0 otherwise; a call with only x gives 0.
        result3(c, sawNull ? -1 : 0);
    });
}

void castTextFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] {
        // The last two integer arguments are flags, where any nonzero value means true.
        write(c, tsql::castText(read(a[0]), intArg(a[1]), intArg(a[2]) != 0, intArg(a[3]) != 0));
    });
}

void castDecimalFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] {
        write(c, tsql::castDecimal(read(a[0]), static_cast<int>(intArg(a[1])), static_cast<int>(intArg(a[2]))));
    });
}

void castIntFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, tsql::castInteger(read(a[0]), static_cast<int>(intArg(a[1])))); });
}

void castFloatFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, tsql::castFloat(read(a[0]))); });
}

void castDateTimeFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, tsql::castDateTime(read(a[0]), intArg(a[1]) != 0)); });
}

void substringFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, tsql::substring(read(a[0]), read(a[1]), read(a[2]))); });
}

void leftFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, tsql::leftText(read(a[0]), read(a[1]))); });
}

void rightFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, tsql::rightText(read(a[0]), read(a[1]))); });
}

void dataLengthFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, tsql::dataLength(read(a[0]), intArg(a[1]) != 0)); });
}

void getDateFn(sqlite3_context* c, int, sqlite3_value**) {
    guarded(c, [&] { write(c, Value::dateTime(tsql::currentDateTime())); });
}

std::string textArg(sqlite3_value* v) {
    // sqlite3_value_text converts numbers to text first, and sqlite3_value_bytes is read after it
    // so the length describes that converted text.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return std::string(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
}

// Expects kind, a and b as three consecutive arguments; callers pass the array offset past the
// value.
SqlType typeArgs(sqlite3_value** a) {
    SqlType t;
    t.kind = static_cast<SqlType::Kind>(intArg(a[0]));
    t.a = static_cast<int>(intArg(a[1]));
    t.b = static_cast<int>(intArg(a[2]));
    return t;
}

// tsql_num('12.50'): a number literal of the T-SQL text with its type.
void numberFn(sqlite3_context* c, int, sqlite3_value** a) {
    // The argument always goes through textArg, so a numeric SQL value is first rendered as text
    // by SQLite.
    guarded(c, [&] { write(c, tsql::numberLiteral(textArg(a[0]))); });
}

// tsql_dec(column, p, s): a DECIMAL(p,s) column's stored text as that decimal.
void decimalColumnFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] {
        const int precision = static_cast<int>(intArg(a[1])), scale = static_cast<int>(intArg(a[2]));
        // On the fast path, stored text already in the exact form of DECIMAL(p,s) is returned
        // untouched and only tagged, skipping a cast and reformatting.
        if (sqlite3_value_type(a[0]) == SQLITE_TEXT) {
            // The text as stored, when it is already the exact text of that type.
            const std::string t = textArg(a[0]);
            if (auto d = tsql::decimalFromText(t);
                d && d->scale == scale && d->precision <= precision && tsql::decimalText(*d) == t) {
                sqlite3_result_value(c, a[0]);
                sqlite3_result_subtype(c, kDecimalSubtype + static_cast<unsigned>(precision));
                return;
            }
        }
        // Untagged text is not handed to castDecimal as text; it is parsed here, and a failed
        // parse reports SQL Server's conversion error.
        Value v = read(a[0]);
        if (v.kind == Value::Kind::Text) {
            auto d = tsql::decimalFromText(v.s);
            if (!d) throw TsqlError("Error converting data type varchar to numeric.");
            v = Value::decimal(*d);
        }
        write(c, tsql::castDecimal(v, precision, scale));
    });
}

// tsql_as(x, kind, a, b): the implicit conversion to a type.
void asFn(sqlite3_context* c, int, sqlite3_value** a) {
    // a + 1 skips x so typeArgs sees kind, a and b.
    guarded(c, [&] { write(c, tsql::convertImplicit(read(a[0]), typeArgs(a + 1))); });
}

// tsql_convert(x, kind, a, b, style): CONVERT (style -1: none).
void convertFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, tsql::convertValue(read(a[0]), typeArgs(a + 1), intArg(a[4]))); });
}

void roundFn(sqlite3_context* c, int n, sqlite3_value** a) {
    guarded(c, [&] {
        // Truncation applies only when the third argument is given, not NULL and nonzero; the
        // two-argument registration always rounds.
        const bool truncate = n == 3 && sqlite3_value_type(a[2]) != SQLITE_NULL && intArg(a[2]) != 0;
        write(c, tsql::roundValue(read(a[0]), read(a[1]), truncate));
    });
}

void negateFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, tsql::negateValue(read(a[0]))); });
}

void absFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, tsql::absValue(read(a[0]))); });
}

void dateAddFn(sqlite3_context* c, int, sqlite3_value** a) {
    // The date part arrives as plain text; only the other arguments become Values.
    guarded(c, [&] { write(c, tsql::dateAdd(textArg(a[0]), read(a[1]), read(a[2]))); });
}

void dateDiffFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, tsql::dateDiff(textArg(a[0]), read(a[1]), read(a[2]))); });
}

void datePartFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] { write(c, tsql::datePart(textArg(a[0]), read(a[1]))); });
}

void endOfMonthFn(sqlite3_context* c, int n, sqlite3_value** a) {
    // The one-argument form behaves as an offset of 0.
    guarded(c, [&] { write(c, tsql::endOfMonth(read(a[0]), n > 1 ? read(a[1]) : Value::integer(0))); });
}

// SUM and AVG: the running state lives in SQLite's aggregate context.
struct AggregateState {
    // SQLite zeroes the context on first allocation, so a null state means no Aggregate has been
    // created yet for this group.
    tsql::Aggregate* state;
};

tsql::Aggregate* aggregateOf(sqlite3_context* c, bool create) {
    // A size of 0 only looks up the context, returning null when no step ran for the group, as
    // with an empty input.
    auto* holder = static_cast<AggregateState*>(sqlite3_aggregate_context(c, create ? sizeof(AggregateState) : 0));
    if (!holder) return nullptr;
    if (!holder->state && create) holder->state = new tsql::Aggregate();
    return holder->state;
}

void aggregateStep(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] {
        tsql::Aggregate* state = aggregateOf(c, true);
        // A null holder means SQLite could not allocate the context.
        if (!state) throw TsqlError("out of memory");
        state->add(read(a[0]));
    });
}

template <bool Average>
void aggregateFinal(sqlite3_context* c) {
    // The state is fetched outside guarded so the delete below runs even when sum or average
    // throws.
    tsql::Aggregate* state = aggregateOf(c, false);
    guarded(c, [&] {
        // A group where no step ever ran gives NULL for both SUM and AVG.
        if (!state) return sqlite3_result_null(c);
        write(c, Average ? state->average() : state->sum());
    });
    // Frees the state once per group; deleting a null pointer does nothing.
    delete state;
}

// SQLITE_STATIC is enough because the version string is a literal that outlives every call.
void versionFn(sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_text(c, kTsqlFunctionsVersion, -1, SQLITE_STATIC); }

// like(pattern, value[, escape]): SQLite calls it for "value LIKE pattern".
void likeFn(sqlite3_context* c, int n, sqlite3_value** a) {
    // Any NULL among pattern, value or escape gives NULL before any parsing.
    guarded(c, [&] {
        for (int k = 0; k < n; ++k)
            if (sqlite3_value_type(a[k]) == SQLITE_NULL) return sqlite3_result_null(c);
        char32_t escape = 0;
        if (n == 3) {
            // The escape is counted in code points, so a multi-byte UTF-8 character is a valid
            // escape.
            const std::u32string e = tsql::toCodePoints(textArg(a[2]));
            if (e.size() != 1) throw TsqlError("The escape of a LIKE must be a single character.");
            escape = e[0];
        }
        // SQLite passes the pattern first, so the arguments swap here to likeMatch's
        // value-then-pattern order.
        sqlite3_result_int(c, tsql::likeMatch(textArg(a[1]), textArg(a[0]), escape) ? 1 : 0);
    });
}

void upperFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] {
        // NULL in gives NULL out; textArg would otherwise turn NULL into an empty string.
        if (sqlite3_value_type(a[0]) == SQLITE_NULL) return sqlite3_result_null(c);
        write(c, Value::text(tsql::upperText(textArg(a[0]))));
    });
}

void lowerFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] {
        if (sqlite3_value_type(a[0]) == SQLITE_NULL) return sqlite3_result_null(c);
        write(c, Value::text(tsql::lowerText(textArg(a[0]))));
    });
}

void replaceFn(sqlite3_context* c, int, sqlite3_value** a) {
    guarded(c, [&] {
        // replace applies the same rule to all three arguments.
        for (int k = 0; k < 3; ++k)
            if (sqlite3_value_type(a[k]) == SQLITE_NULL) return sqlite3_result_null(c);
        write(c, Value::text(tsql::replaceText(textArg(a[0]), textArg(a[1]), textArg(a[2]))));
    });
}

// SQLite hands collations byte lengths and no terminating NUL, so the views are built from the
// lengths.
int collate(void*, int na, const void* a, int nb, const void* b) {
    return tsql::collateCompare(std::string_view(static_cast<const char*>(a), static_cast<size_t>(na)),
                                std::string_view(static_cast<const char*>(b), static_cast<size_t>(nb)));
}

// Orders DECIMAL columns kept as text by numeric value instead of by characters.
int collateDecimal(void*, int na, const void* a, int nb, const void* b) {
    return tsql::decimalTextCompare(std::string_view(static_cast<const char*>(a), static_cast<size_t>(na)),
                                    std::string_view(static_cast<const char*>(b), static_cast<size_t>(nb)));
}

// One row of the registration table; args -1 means any number of arguments.
struct Function {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    // This is false only for tsql_getdate, whose result changes between calls and so must not be
    // treated as constant by SQLite.
    bool deterministic;
};

// Names may repeat with different argument counts (tsql_round, tsql_eomonth, like), and SQLite
// picks the entry by the call's argument count. Registering like, upper, lower and replace
// overrides SQLite's built-in functions of those names on this connection, including the LIKE
// operator.
const Function kFunctions[] = {
    {"tsql_add", 2, binaryOp<tsql::add>, true},
    {"tsql_sub", 2, binaryOp<tsql::subtract>, true},
    {"tsql_mul", 2, binaryOp<tsql::multiply>, true},
    {"tsql_div", 2, binaryOp<tsql::divide>, true},
    {"tsql_mod", 2, binaryOp<tsql::modulo>, true},
    {"tsql_cmp", 2, cmpFn, true},
    {"tsql_between", 3, betweenFn, true},
    {"tsql_in", -1, inFn, true},
    {"tsql_cast_text", 4, castTextFn, true},
    {"tsql_cast_decimal", 3, castDecimalFn, true},
    {"tsql_cast_int", 2, castIntFn, true},
    {"tsql_cast_float", 1, castFloatFn, true},
    {"tsql_cast_datetime", 2, castDateTimeFn, true},
    {"tsql_substring", 3, substringFn, true},
    {"tsql_left", 2, leftFn, true},
    {"tsql_right", 2, rightFn, true},
    {"tsql_datalength", 2, dataLengthFn, true},
    {"tsql_getdate", 0, getDateFn, false},
    {"tsql_num", 1, numberFn, true},
    {"tsql_dec", 3, decimalColumnFn, true},
    {"tsql_as", 4, asFn, true},
    {"tsql_convert", 5, convertFn, true},
    {"tsql_round", 2, roundFn, true},
    {"tsql_round", 3, roundFn, true},
    {"tsql_abs", 1, absFn, true},
    {"tsql_neg", 1, negateFn, true},
    {"tsql_dateadd", 3, dateAddFn, true},
    {"tsql_datediff", 3, dateDiffFn, true},
    {"tsql_datepart", 2, datePartFn, true},
    {"tsql_eomonth", 1, endOfMonthFn, true},
    {"tsql_eomonth", 2, endOfMonthFn, true},
    {"tsql_version", 0, versionFn, true},
    {"like", 2, likeFn, true},
    {"like", 3, likeFn, true},
    {"upper", 1, upperFn, true},
    {"lower", 1, lowerFn, true},
    {"replace", 3, replaceFn, true},
};

}  // namespace

int tsql_RegisterSqliteFunctions(sqlite3* db) {
    // The collations are installed first; a failure returns its code, and nothing further is
    // registered.
    int rc = sqlite3_create_collation_v2(db, tsql::kCollationName, SQLITE_UTF8, nullptr, collate, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_create_collation_v2(db, tsql::kDecimalCollationName, SQLITE_UTF8, nullptr, collateDecimal, nullptr);
    if (rc != SQLITE_OK) return rc;
    for (const Function& f : kFunctions) {
        // Every scalar function gets both subtype flags, since any of them may receive tagged
        // decimals or dates.
        const int flags = SQLITE_UTF8 | kReadsSubtype | kWritesSubtype | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        rc = sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    const int aggregateFlags = SQLITE_UTF8 | kReadsSubtype | kWritesSubtype | SQLITE_DETERMINISTIC;
    // Aggregates pass no scalar callback, only step and final; both share aggregateStep and differ
    // only in the final template argument.
    rc = sqlite3_create_function_v2(db, "tsql_sum", 1, aggregateFlags, nullptr, nullptr, aggregateStep,
                                    aggregateFinal<false>, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_create_function_v2(db, "tsql_avg", 1, aggregateFlags, nullptr, nullptr, aggregateStep,
                                    aggregateFinal<true>, nullptr);
    if (rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

}  // namespace tobrix
