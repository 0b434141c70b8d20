// A named query object of a data module. Borrowers close it, clear its SQL,
// add their own lines and open it (reads) or execute it (writes); rows are
// then walked with Eof/Next and read by field name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"

namespace tobrix {

// A list of text lines, like the SQL property of a query or a statement list.
class TStrings {
public:
    void Clear() { lines_.clear(); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    bool Empty() const { return lines_.empty(); }
    size_t Count() const { return lines_.size(); }
    const std::string& operator[](size_t i) const { return lines_.at(i); }
    const std::vector<std::string>& Lines() const { return lines_; }
    // All lines, each followed by a line break.
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

class TField {
public:
    TField(std::string name, const std::optional<std::string>* value) : name_(std::move(name)), value_(value) {}
    bool IsNull() const { return !value_ || !value_->has_value(); }
    std::string AsString() const;     // NULL -> ""
    long long AsInteger() const;      // NULL or blank -> 0; not a number -> DbError
    double AsFloat() const;           // NULL or blank -> 0; not a number -> DbError
    bool AsBoolean() const;           // 1/true/y -> true
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    const std::optional<std::string>* value_;
};

class TQuery {
public:
    // `connection` is the owning module's connection slot; it may be empty or
    // be replaced between uses (the store connection is opened per row).
    TQuery(std::string name, std::unique_ptr<Database>* connection) : name_(std::move(name)), conn_(connection) {}

    const std::string& Name() const { return name_; }

    TStrings SQL;

    void Close();
    bool Active() const { return active_; }
    void Open();      // runs SQL.Text() as a query; throws DbError
    void ExecSQL();   // runs SQL.Text() as a batch; throws DbError

    bool Eof() const { return !active_ || pos_ >= result_.rows.size(); }
    bool IsEmpty() const { return !active_ || result_.rows.empty(); }
    int RecordCount() const { return active_ ? static_cast<int>(result_.rows.size()) : 0; }
    void First() { pos_ = 0; }
    void Next() {
        if (pos_ < result_.rows.size()) ++pos_;
    }
    bool HasField(std::string_view name) const { return result_.columnIndex(name) >= 0; }
    // The current row's field; DbError when the field does not exist or the
    // query is closed. At the end of the rows the field reads as NULL.
    TField FieldByName(std::string_view name) const;
    const ResultSet& Result() const { return result_; }

private:
    Database& connection() const;

    std::string name_;
    std::unique_ptr<Database>* conn_;
    ResultSet result_;
    size_t pos_ = 0;
    bool active_ = false;
};

// Appends every query and batch text sent to a database (before any dialect
// translation) to this file when not empty. False, with the reason in `why`,
// when the file cannot be opened for appending; the trace is then off.
bool db_SetSQLTraceFile(const std::string& path, std::string* why = nullptr);
void db_TraceSQL(std::string_view who, std::string_view sql);

}  // namespace tobrix
