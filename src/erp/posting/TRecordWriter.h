// The shared frame of the ERP record writers (documents, debtor
// transactions, ledger journals, replication triggers).
//
// A writer holds one public field per column of its table, named "z" + the
// column (zCO for [CO]). Its use is always the same:
//
//     TDocHeader w(gData->Corvale);   // writers that read take the store connection
//     w.Prepare();                     // every field empty or zero, then the writer's defaults
//     w.zCO = gCO; ...                 // fill the fields
//     std::string result;
//     if (w.GenerateSQL(result))       // result "0": w.zReturnSQL holds the statement(s)
//         sfg_AddSQL(w.zReturnSQL);
//     else                             // result: zErrorCode + " - " + zErrorMessage
//         ... report result ...
//
// A writer never executes what it generates (the ledger writer's trace
// counter and the one-call trigger routine are the exceptions, and say so);
// the caller adds the text to statement list 1 so that a business step's
// rows commit together. On failure zReturnSQL is left empty.
//
// Every value is written as a quoted literal: text (cut to its column's
// width where the writer says so, the cut counted in characters, before the
// quotes are doubled), decimals in fixed-point with a full stop and at most
// 15 significant digits, integers as decimal digits.
//
// Each writer declares its columns once, as an X-macro list
// X(type, field, column, cut): from it come the public fields and the
// column list the INSERT is built from, so the two can never drift apart.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tobrix {

// The field types of a column list.
namespace writer {
using Text = std::string;
using Decimal = double;
using Integer = int;
using BigInteger = long long;
}  // namespace writer

// ---- Literal renderer ------------------------------------------------------------

// The first n characters of a UTF-8 text (n = 0: all of it).
std::string wr_Cut(std::string_view text, size_t n);
// Quoted literals: text cut to n characters first; a decimal in fixed-point;
// an integer as digits.
std::string wr_Value(std::string_view text, size_t cut = 0);
std::string wr_Value(double value, size_t cut = 0);
std::string wr_Value(int value, size_t cut = 0);
std::string wr_Value(long long value, size_t cut = 0);
// True when the text is empty after trimming blanks and control characters.
bool wr_Blank(std::string_view text);
// The workstation's date "yyyy/mm/dd" and time "hh:mm:ss" for the audit
// defaults a writer fills into blank fields.
std::string wr_Today();
std::string wr_Now();

// ---- Column lists and the INSERT builder ---------------------------------------------

// One column of a record: its name, the field that supplies its value and,
// for text, how many characters are kept (0 = all).
template <class F>
struct TColumn {
    const char* name;
    std::variant<writer::Text F::*, writer::Decimal F::*, writer::Integer F::*, writer::BigInteger F::*> field;
    size_t cut = 0;
};

// The two spacings of the ERP's INSERT statements:
//   Spaced:  INSERT INTO T ( [A],[B] ) VALUES ( 'a','b')
//   Compact: INSERT INTO T ([A],[B]) VALUES ('a','b')
enum class InsertStyle { Spaced, Compact };

std::string wr_InsertSQL(std::string_view table, const std::vector<std::string>& columns,
                         const std::vector<std::string>& values, InsertStyle style);

template <class F>
std::vector<std::string> wr_ColumnNames(const std::vector<TColumn<F>>& columns) {
    std::vector<std::string> names;
    names.reserve(columns.size());
    for (const auto& c : columns) names.emplace_back(c.name);
    return names;
}

template <class F>
std::vector<std::string> wr_RenderValues(const std::vector<TColumn<F>>& columns, const F& record) {
    std::vector<std::string> values;
    values.reserve(columns.size());
    for (const auto& c : columns)
        values.push_back(std::visit([&](auto member) { return wr_Value(record.*member, c.cut); }, c.field));
    return values;
}

// "INSERT INTO table (columns) VALUES (values)" for one record.
template <class F>
std::string wr_InsertSQL(std::string_view table, const std::vector<TColumn<F>>& columns, const F& record,
                         InsertStyle style) {
    return wr_InsertSQL(table, wr_ColumnNames(columns), wr_RenderValues(columns, record), style);
}

// Expansions of a column list X(type, field, column, cut):
//   TOBRIX_WRITER_FIELD     declares the public field z<field>;
//   TOBRIX_WRITER_COLUMN    is the column-list entry (inside a context
//                           where `Fields` names the record type).
#define TOBRIX_WRITER_FIELD(type, field, column, cut) ::tobrix::writer::type z##field{};
#define TOBRIX_WRITER_COLUMN(type, field, column, cut) {#column, &Fields::z##field, cut},

// ---- The writer frame -------------------------------------------------------------

// One validation rule: when `failed`, the writer reports `code` and `message`.
struct TRule {
    bool failed;
    const char* code;
    std::string message;
};

class TRecordWriter {
public:
    virtual ~TRecordWriter() = default;

    std::string zErrorCode = "0";  // "0" after a successful generation
    std::string zErrorMessage;
    std::string zReturnSQL;        // the generated statement(s); empty after a failure

    // Validates the fields and builds zReturnSQL. Result is "0" on success,
    // otherwise zErrorCode + " - " + zErrorMessage; the return value says
    // the same as a Boolean.
    virtual bool GenerateSQL(std::string& Result) = 0;

protected:
    // zErrorCode := "0"; zErrorMessage and zReturnSQL cleared (Prepare).
    void ResetControl();
    // Result := "0" and ResetControl (the start of GenerateSQL).
    void BeginGeneration(std::string& Result);
    // Result := zErrorCode + " - " + zErrorMessage, zReturnSQL cleared; false.
    bool FailGeneration(std::string& Result);
    bool SetError(std::string code, std::string message);  // always false

    // Fills the blank audit fields of a row: the workstation's date and time,
    // and the given user and machine.
    static void FillBlankAudit(std::string& date, std::string& time, std::string& user, std::string& machine,
                               std::string_view defaultUser, std::string_view defaultMachine);
    static void FillBlank(std::string& field, std::string_view value);

    // The first failing rule sets the error; true when none fails.
    bool FirstFailure(std::initializer_list<TRule> rules);
    // Every failing rule overwrites the error, so the last one is reported;
    // true when none fails.
    bool LastFailure(std::initializer_list<TRule> rules);
};

}  // namespace tobrix
