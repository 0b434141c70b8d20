// A named query object of a data module. Borrowers close it, clear its SQL,
// add their own lines, give its named parameters their values and open it
// (reads) or execute it (writes); rows are then walked with Eof/Next and
// read by field name.
//
//   q.Close();
//   q.SQL.Clear();
//   q.SQL.Add("SELECT [Units] FROM STKMaster WITH (NOLOCK) WHERE [CO] = :CO");
//   q.ParamByName("CO").AsString = sysb_CO;
//   q.Open();
#pragma once

#include <memory>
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

// A named parameter (":Name" in the SQL). The driver binds its value, so
// the value never becomes part of the SQL text. Assign a value through one
// of the typed views; Clear() makes it NULL.
class TParam {
public:
    explicit TParam(std::string name) { value_.name = std::move(name); }
    TParam(const TParam&) = delete;
    TParam& operator=(const TParam&) = delete;

    const std::string& Name() const { return value_.name; }
    bool IsNull() const { return value_.type == SqlParam::Type::Null; }
    void Clear() { value_.type = SqlParam::Type::Null; }
    const SqlParam& Value() const { return value_; }

    class StringView {
    public:
        explicit StringView(TParam& p) : p_(p) {}
        StringView& operator=(std::string_view v);
        operator std::string() const;
    private:
        TParam& p_;
    };
    class IntegerView {
    public:
        explicit IntegerView(TParam& p) : p_(p) {}
        IntegerView& operator=(long long v);
        operator long long() const;
    private:
        TParam& p_;
    };
    class FloatView {
    public:
        explicit FloatView(TParam& p) : p_(p) {}
        FloatView& operator=(double v);
        operator double() const;
    private:
        TParam& p_;
    };

    StringView AsString{*this};
    IntegerView AsInteger{*this};
    FloatView AsFloat{*this};

private:
    SqlParam value_;
};

// The SQL of a query: its lines and its parameters. Clearing the lines
// clears the parameters too, so one borrower's values never reach the next.
class TQuerySQL : public TStrings {
public:
    void Clear() {
        TStrings::Clear();
        params_.clear();
    }
    // The parameter of that name (without the colon; any case), created on
    // first use.
    TParam& Param(std::string_view name);
    SqlParams Values() const;

private:
    std::vector<std::unique_ptr<TParam>> params_;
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

    TQuerySQL SQL;
    TParam& ParamByName(std::string_view name) { return SQL.Param(name); }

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
// translation), with the values of its parameters, to this file when not
// empty. False, with the reason in `why`, when the file cannot be opened for
// appending; the trace is then off.
bool db_SetSQLTraceFile(const std::string& path, std::string* why = nullptr);
void db_TraceSQL(std::string_view who, std::string_view sql, const SqlParams& params = {});

}  // namespace tobrix
