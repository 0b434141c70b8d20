/*
 * Provides the shared helpers of the record writers: text cutting and quoting, the blank test, the
 * workstation's audit date and time, the INSERT builder, and the error and rule handling.
 * GenerateSQL implementations call BeginGeneration first, report problems through SetError or the
 * rule checks, and finish a failure with FailGeneration, which leaves zReturnSQL empty.
 */
#include "erp/posting/TRecordWriter.h"

#include <chrono>
#include <ctime>

#include "base/SysECommUtils.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

std::string wr_Cut(std::string_view text, size_t n) {
    // A cut of 0 keeps the whole text; any other cut is passed to sfg_CutText.
    return n == 0 ? std::string(text) : sfg_CutText(text, n);
}

std::string wr_Value(std::string_view text, size_t cut) { return quote(wr_Cut(text, cut)); }
std::string wr_Value(double value, size_t) { return quote(sfg_FloatToStr(value)); }
std::string wr_Value(int value, size_t) { return quote(std::to_string(value)); }
std::string wr_Value(long long value, size_t) { return quote(std::to_string(value)); }

bool wr_Blank(std::string_view text) { return sfg_Trim(text).empty(); }

namespace {
std::string localStamp(const char* format) {
    const std::time_t t = std::chrono::system_clock::to_time_t(syss_Now());
    std::tm tm{};
    // localtime_r fills the caller's tm, so nothing is shared between calls. A 32-byte buffer
    // holds both formats.
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}
}  // namespace

std::string wr_Today() { return localStamp("%Y/%m/%d"); }
std::string wr_Now() { return localStamp("%H:%M:%S"); }

// The values must already be quoted literals and must match the columns one for one, because the
// builder joins both lists as given.
std::string wr_InsertSQL(std::string_view table, const std::vector<std::string>& columns,
                         const std::vector<std::string>& values, InsertStyle style) {
    const bool spaced = style == InsertStyle::Spaced;
    std::string sql = "INSERT INTO ";
    sql += table;
    sql += spaced ? " ( " : " (";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ',';
        sql += '[';
        sql += columns[i];
        sql += ']';
    }
    sql += spaced ? " ) VALUES ( " : ") VALUES (";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) sql += ',';
        sql += values[i];
    }
    sql += ')';
    return sql;
}

void TRecordWriter::ResetControl() {
    zErrorCode = "0";
    zErrorMessage.clear();
    zReturnSQL.clear();
}

void TRecordWriter::BeginGeneration(std::string& Result) {
    Result = "0";
    ResetControl();
}

bool TRecordWriter::FailGeneration(std::string& Result) {
    zReturnSQL.clear();
    // Gives, for example, "5 - Exclusive/Inclusive/Tax/Cost Amounts are both Blank".
    Result = zErrorCode + " - " + zErrorMessage;
    return false;
}

bool TRecordWriter::SetError(std::string code, std::string message) {
    zErrorCode = std::move(code);
    zErrorMessage = std::move(message);
    // Always returns false, so callers can write "return SetError(...)".
    return false;
}

void TRecordWriter::FillBlank(std::string& field, std::string_view value) {
    if (wr_Blank(field)) field = value;
}

void TRecordWriter::FillBlankAudit(std::string& date, std::string& time, std::string& user, std::string& machine,
                                   std::string_view defaultUser, std::string_view defaultMachine) {
    FillBlank(date, wr_Today());
    FillBlank(time, wr_Now());
    FillBlank(user, defaultUser);
    FillBlank(machine, defaultMachine);
}

bool TRecordWriter::FirstFailure(std::initializer_list<TRule> rules) {
    for (const TRule& r : rules)
        if (r.failed) return SetError(r.code, r.message);
    return true;
}

bool TRecordWriter::LastFailure(std::initializer_list<TRule> rules) {
    bool ok = true;
    for (const TRule& r : rules)
        if (r.failed) ok = SetError(r.code, r.message);
    return ok;
}

}  // namespace tobrix
