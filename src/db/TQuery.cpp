/*
 * Runs the query objects: a TQuery joins its SQL lines into one text, collects its named parameter
 * values and hands both to the module's Database connection, keeping the returned ResultSet and a
 * row cursor that FieldByName reads. The typed views on TParam write one SqlParam and read it back
 * with conversions, and TField converts a cell it borrows. Open and ExecSQL pass every statement
 * to db_TraceSQL first, which appends it, under a mutex, to the file db_SetSQLTraceFile named.
 */
#include "db/TQuery.h"

#include "db/SysFuncGlobal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>

namespace tobrix {

// Every line gets a trailing newline, so "SELECT 1" and "FROM t" become "SELECT 1\nFROM t\n"; an
// empty list gives an empty text.
std::string TStrings::Text() const {
    std::string s;
    for (const auto& l : lines_) {
        s += l;
        s += "\n";
    }
    return s;
}

TParam::StringView& TParam::StringView::operator=(std::string_view v) {
    p_.value_.type = SqlParam::Type::Text;
    p_.value_.text = std::string(v);
    return *this;
}

// Converts from whatever type was stored last; NULL reads as an empty string, the same as an empty
// text value.
TParam::StringView::operator std::string() const {
    switch (p_.value_.type) {
        case SqlParam::Type::Text: return p_.value_.text;
        case SqlParam::Type::Integer: return std::to_string(p_.value_.integer);
        case SqlParam::Type::Float: return sfg_FloatToStr(p_.value_.real);
        case SqlParam::Type::Null: break;
    }
    return "";
}

TParam::IntegerView& TParam::IntegerView::operator=(long long v) {
    p_.value_.type = SqlParam::Type::Integer;
    p_.value_.integer = v;
    return *this;
}

// A Float is truncated toward zero, so 2.9 reads as 2; Text and NULL both read as 0.
TParam::IntegerView::operator long long() const {
    return p_.value_.type == SqlParam::Type::Integer ? p_.value_.integer
           : p_.value_.type == SqlParam::Type::Float  ? static_cast<long long>(p_.value_.real)
                                                       : 0;
}

TParam::FloatView& TParam::FloatView::operator=(double v) {
    p_.value_.type = SqlParam::Type::Float;
    p_.value_.real = v;
    return *this;
}

TParam::FloatView::operator double() const {
    return p_.value_.type == SqlParam::Type::Float     ? p_.value_.real
           : p_.value_.type == SqlParam::Type::Integer ? static_cast<double>(p_.value_.integer)
                                                       : 0.0;
}

// A leading colon is dropped and names match in any case, so Param(":CO") and Param("co") return
// the same object; the unique_ptrs keep earlier references valid when params_ grows.
TParam& TQuerySQL::Param(std::string_view name) {
    if (!name.empty() && name[0] == ':') name.remove_prefix(1);
    for (auto& p : params_)
        if (sfg_SameText(p->Name(), name)) return *p;
    params_.push_back(std::make_unique<TParam>(std::string(name)));
    return *params_.back();
}

SqlParams TQuerySQL::Values() const {
    SqlParams out;
    out.reserve(params_.size());
    for (const auto& p : params_) out.push_back(p->Value());
    return out;
}

std::string TField::AsString() const { return IsNull() ? std::string() : **value_; }

long long TField::AsInteger() const {
    const std::string t = sfg_Trim(AsString());
    if (t.empty()) return 0;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    // Accepted only when the whole trimmed text is consumed with no range error, so "12abc" and
    // "99999999999999999999" fall through to the decimal attempt.
    if (end && *end == '\0' && errno == 0) return v;
    // Decimal text from a numeric column (SQL Server "12.0000"): whole part.
    char* dend = nullptr;
    double d = std::strtod(t.c_str(), &dend);
    // Only a value that fits is converted: the cast of a larger number, an
    // infinity or a NaN ("1e30", "inf", "nan" all parse) is undefined.
    if (dend && *dend == '\0' && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return static_cast<long long>(d);
    throw DbError("'" + t + "' is not a valid integer value for field '" + name_ + "'");
}

double TField::AsFloat() const {
    const std::string t = sfg_Trim(AsString());
    if (t.empty()) return 0.0;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (end && *end == '\0') return v;
    throw DbError("'" + t + "' is not a valid floating point value for field '" + name_ + "'");
}

bool TField::AsBoolean() const {
    std::string t = sfg_Trim(AsString());
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Any other text, "0", "false" and NULL (read as empty) included, gives false.
    return t == "1" || t == "true" || t == "y" || t == "yes" || t == "-1";
}

Database& TQuery::connection() const {
    // The slot is read again on every call, so a connection replaced between uses is picked up; no
    // slot, an empty slot or a closed connection throws.
    if (!conn_ || !*conn_ || !(*conn_)->isOpen()) throw DbError("Connection not open (query " + name_ + ")");
    return **conn_;
}

void TQuery::Close() {
    active_ = false;
    result_ = ResultSet{};
    pos_ = 0;
}

void TQuery::Open() {
    Close();
    const std::string text = SQL.Text();
    const SqlParams params = SQL.Values();
    db_TraceSQL(name_, text, params);
    // active_ is set only after query() returns, so when it throws the query stays closed from the
    // Close() above.
    result_ = connection().query(text, params);
    active_ = true;
    pos_ = 0;
}

void TQuery::ExecSQL() {
    Close();
    const std::string text = SQL.Text();
    const SqlParams params = SQL.Values();
    db_TraceSQL(name_, text, params);
    connection().execute(text, params);
}

TField TQuery::FieldByName(std::string_view name) const {
    const int i = result_.columnIndex(name);
    if (!active_ || i < 0) throw DbError(name_ + ": Field '" + std::string(name) + "' not found");
    // Past the last row the field gets a null pointer and reads as NULL; otherwise it points into
    // result_, so it must not be used after the next Open or Close.
    if (pos_ >= result_.rows.size()) return TField(std::string(name), nullptr);
    return TField(std::string(name), &result_.rows[pos_][static_cast<size_t>(i)]);
}

namespace {
std::string gTraceFile;
std::mutex gTraceMutex;
}  // namespace

// The old name is cleared first, so an empty or unusable path leaves tracing off; the probe opens
// in append mode, creating the file without truncating it.
bool db_SetSQLTraceFile(const std::string& path, std::string* why) {
    std::lock_guard<std::mutex> lock(gTraceMutex);
    gTraceFile.clear();
    if (path.empty()) return true;
    errno = 0;
    std::ofstream probe(path, std::ios::app | std::ios::binary);
    if (!probe) {
        if (why) *why = errno ? std::strerror(errno) : "cannot be opened for writing";
        return false;
    }
    gTraceFile = path;
    return true;
}

void db_TraceSQL(std::string_view who, std::string_view sql, const SqlParams& params) {
    std::lock_guard<std::mutex> lock(gTraceMutex);
    // Nothing is held open between statements; when the file cannot be opened the entry is skipped
    // without an error.
    if (gTraceFile.empty()) return;
    std::ofstream f(gTraceFile, std::ios::app | std::ios::binary);
    if (!f) return;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
    f << "-- " << stamp << " " << who << "\n" << sql;
    if (!sql.empty() && sql.back() != '\n') f << "\n";
    for (const SqlParam& p : params) {
        f << "--   :" << p.name << " = ";
        switch (p.type) {
            case SqlParam::Type::Null: f << "NULL"; break;
            case SqlParam::Type::Text: f << quote(p.text); break;
            case SqlParam::Type::Integer: f << p.integer; break;
            case SqlParam::Type::Float: f << sfg_FloatToStr(p.real); break;
        }
        f << "\n";
    }
}

}  // namespace tobrix
