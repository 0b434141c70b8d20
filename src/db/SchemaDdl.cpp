// Reads the SQL Server DDL of schema/sqlserver/ into the model of SchemaDdl.h
// and checks a set of scripts for names that SQL Server would take as one.
#include "db/SchemaDdl.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

namespace tobrix {

namespace {

// ---- text helpers (this unit is built into the generator as well, so it
// keeps to the standard library) ---------------------------------------------

std::string upper(std::string_view s) {
    // The cast to unsigned char keeps bytes above 0x7F from reaching std::toupper as negative
    // values. Only single bytes are mapped, so non-ASCII letters keep their case.
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Compares case-insensitively, as the checks below treat keywords and names.
bool same(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

// ---- tokens -------------------------------------------------------------------

enum class T { Word, Name, String, Number, Var, Punct, Go, End };

// One lexer token. Punct tokens hold a single character, so "<=" arrives as two tokens.
struct Tok {
    T kind;
    std::string text;     // Name and String: the value without quotes
    int line = 0;
    size_t begin = 0;     // byte range in the source
    size_t end = 0;
};

// '#' starts a word, so a temporary table name such as #T is one token. Bytes from 0x80 up count
// as word bytes, so UTF-8 names stay whole.
bool wordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool wordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80; }

// Tokenizes T-SQL in one pass. s_ is a view, so the text must outlive the Lexer.
class Lexer {
public:
    Lexer(std::string_view s, std::string name) : s_(s), name_(std::move(name)) {}

    // The End token is appended last; the Parser relies on it, since peek clamps to the final
    // token.
    std::vector<Tok> run() {
        std::vector<Tok> out;
        while (skipBlankAndComments()) out.push_back(next());
        markBatchEnds(out);
        out.push_back(Tok{T::End, "", line_, s_.size(), s_.size()});
        return out;
    }

private:
    // Errors read "name:line: why", using the current line.
    [[noreturn]] void fail(const std::string& why) const {
        throw DdlError(name_ + ":" + std::to_string(line_) + ": " + why);
    }

    // Callers keep i_ inside the text; newlines are counted here so every token and error gets its
    // line.
    void advance() {
        if (s_[i_] == '\n') ++line_;
        ++i_;
    }

    // False at the end of the text.
    bool skipBlankAndComments() {
        // Skips blanks, -- line comments and nested block comments until a token starts.
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (std::isspace(static_cast<unsigned char>(c))) {
                advance();
            } else if (c == '-' && i_ + 1 < s_.size() && s_[i_ + 1] == '-') {
                while (i_ < s_.size() && s_[i_] != '\n') advance();
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                // Block comments nest in T-SQL.
                const int from = line_;
                int depth = 0;
                do {
                    // Two characters are needed to test for a marker; running out reports the line
                    // where the comment began.
                    if (i_ + 1 >= s_.size()) {
                        line_ = from;
                        fail("unterminated comment");
                    }
                    if (s_[i_] == '/' && s_[i_ + 1] == '*') {
                        ++depth;
                        advance();
                    } else if (s_[i_] == '*' && s_[i_ + 1] == '/') {
                        --depth;
                        advance();
                    }
                    advance();
                } while (depth > 0);
            } else {
                return true;
            }
        }
        return false;
    }

    // A quoted run closed by `close`, with the closing character doubled
    // inside; returns the value.
    std::string quoted(char close) {
        // Remembered so that an unterminated run is reported at its opening line.
        const int from = line_;
        std::string value;
        // Steps over the opening quote.
        advance();
        for (;;) {
            if (i_ >= s_.size()) {
                line_ = from;
                fail("unterminated " + std::string(close == '\'' ? "string" : "name"));
            }
            if (s_[i_] == close) {
                // A doubled closer is one literal character: 'It''s' yields It's, and [a]]b]
                // yields a]b.
                if (i_ + 1 < s_.size() && s_[i_ + 1] == close) {
                    value += close;
                    advance();
                    advance();
                    continue;
                }
                advance();
                return value;
            }
            value += s_[i_];
            advance();
        }
    }

    Tok next() {
        Tok t{T::Punct, "", line_, i_, i_};
        const auto c = static_cast<unsigned char>(s_[i_]);
        // N'...' (national string) is read like a plain string; the N prefix is dropped.
        if (c == '\'' || ((c == 'N' || c == 'n') && i_ + 1 < s_.size() && s_[i_ + 1] == '\'')) {
            if (c != '\'') advance();
            t.kind = T::String;
            t.text = quoted('\'');
        } else if (c == '[' || c == '"') {
            t.kind = T::Name;
            t.text = quoted(c == '[' ? ']' : '"');
        } else if (std::isdigit(c) || (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
            t.kind = T::Number;
            while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) advance();
            if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
                advance();
                if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) advance();
                while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) advance();
            }
            t.text = std::string(s_.substr(t.begin, i_ - t.begin));
        } else if (c == '@' || wordStart(c)) {
            t.kind = c == '@' ? T::Var : T::Word;
            advance();
            while (i_ < s_.size() && wordChar(static_cast<unsigned char>(s_[i_]))) advance();
            t.text = std::string(s_.substr(t.begin, i_ - t.begin));
        } else {
            // Any other byte becomes a one-character punctuation token.
            t.text = std::string(1, static_cast<char>(c));
            advance();
        }
        t.end = i_;
        return t;
    }

    // GO on a line of its own ends a batch.
    void markBatchEnds(std::vector<Tok>& toks) const {
        // GO ends a batch only as the first token on its line with nothing after it on that line.
        // In "SELECT 1 GO" it stays a Word, and "GO 5" is refused.
        for (size_t k = 0; k < toks.size(); ++k) {
            Tok& t = toks[k];
            if (t.kind != T::Word || !same(t.text, "GO")) continue;
            const bool first = k == 0 || toks[k - 1].line < t.line;
            if (!first) continue;
            if (k + 1 < toks.size() && toks[k + 1].line == t.line) {
                if (toks[k + 1].kind == T::Number)
                    throw DdlError(name_ + ":" + std::to_string(t.line) + ": GO with a repeat count");
                continue;
            }
            t.kind = T::Go;
        }
    }

    std::string_view s_;
    std::string name_;
    // Byte offset of the next unread character; line_ counts from 1.
    size_t i_ = 0;
    int line_ = 1;
};

// ---- types ---------------------------------------------------------------------

struct TypeInfo {
    const char* name;
    DdlKind kind;
};

// Maps each accepted base type name to the kind the model uses; anything not listed is refused as
// an unknown type. Note that BIT is an integer, UNIQUEIDENTIFIER is text and MONEY is a decimal.
constexpr TypeInfo kTypes[] = {
    {"CHAR", DdlKind::Text},         {"NCHAR", DdlKind::Text},         {"VARCHAR", DdlKind::Text},
    {"NVARCHAR", DdlKind::Text},     {"TEXT", DdlKind::Text},          {"NTEXT", DdlKind::Text},
    {"SYSNAME", DdlKind::Text},      {"UNIQUEIDENTIFIER", DdlKind::Text},
    {"BIT", DdlKind::Integer},       {"TINYINT", DdlKind::Integer},    {"SMALLINT", DdlKind::Integer},
    {"INT", DdlKind::Integer},       {"INTEGER", DdlKind::Integer},    {"BIGINT", DdlKind::Integer},
    {"DECIMAL", DdlKind::Decimal},   {"DEC", DdlKind::Decimal},        {"NUMERIC", DdlKind::Decimal},
    {"MONEY", DdlKind::Decimal},     {"SMALLMONEY", DdlKind::Decimal},
    {"FLOAT", DdlKind::Float},       {"REAL", DdlKind::Float},
    {"DATE", DdlKind::DateTime},     {"TIME", DdlKind::DateTime},      {"DATETIME", DdlKind::DateTime},
    {"DATETIME2", DdlKind::DateTime}, {"SMALLDATETIME", DdlKind::DateTime},
    {"BINARY", DdlKind::Binary},     {"VARBINARY", DdlKind::Binary},   {"IMAGE", DdlKind::Binary},
};

// Used to refuse quoted defaults on number columns.
bool isNumeric(DdlKind k) { return k == DdlKind::Integer || k == DdlKind::Decimal || k == DdlKind::Float; }

// ---- parser --------------------------------------------------------------------

class Parser {
public:
    // Walks the token vector with the index k_. statementInBatch_ counts statements since the last
    // GO, so the procedure rule can be checked.
    Parser(std::vector<Tok> toks, std::string name) : t_(std::move(toks)), name_(std::move(name)) {}

    DdlScript run() {
        DdlScript script;
        script.name = name_;
        // A GO resets the statement count, and stray semicolons between statements are skipped.
        while (peek().kind != T::End) {
            if (peek().kind == T::Go) {
                ++k_;
                statementInBatch_ = 0;
                continue;
            }
            if (isPunct(";")) {
                ++k_;
                continue;
            }
            statement(script);
            ++statementInBatch_;
        }
        return script;
    }

private:
    // ---- token access ----
    const Tok& peek(size_t ahead = 0) const { return t_[std::min(k_ + ahead, t_.size() - 1)]; }
    // Never moves past the last token (End), so taking at the end keeps returning End instead of
    // reading past the vector.
    const Tok& take() {
        const Tok& t = t_[k_];
        if (k_ + 1 < t_.size()) ++k_;
        return t;
    }
    // Words compare case-insensitively; punctuation compares exactly.
    bool isWord(std::string_view w, size_t ahead = 0) const {
        return peek(ahead).kind == T::Word && same(peek(ahead).text, w);
    }
    bool isPunct(std::string_view p, size_t ahead = 0) const {
        return peek(ahead).kind == T::Punct && peek(ahead).text == p;
    }
    bool acceptWord(std::string_view w) {
        if (!isWord(w)) return false;
        take();
        return true;
    }
    bool acceptPunct(std::string_view p) {
        if (!isPunct(p)) return false;
        take();
        return true;
    }

    // Renders a token for error messages, with quotes or brackets showing its kind.
    static std::string shown(const Tok& t) {
        switch (t.kind) {
            case T::End: return "the end of the script";
            case T::Go: return "GO";
            case T::String: return "'" + t.text + "'";
            case T::Name: return "[" + t.text + "]";
            default: return "\"" + t.text + "\"";
        }
    }

    // A line of 0 reports the line of the current token.
    [[noreturn]] void fail(const std::string& why, int line = 0) const {
        throw DdlError(name_ + ":" + std::to_string(line ? line : peek().line) + ": " + why);
    }
    [[noreturn]] void unexpected(const std::string& where) const {
        fail("unexpected " + shown(peek()) + " " + where);
    }

    void expectWord(std::string_view w, const std::string& where) {
        if (!acceptWord(w)) unexpected(where + " (" + std::string(w) + " expected)");
    }
    void expectPunct(std::string_view p, const std::string& where) {
        if (!acceptPunct(p)) unexpected(where + " (\"" + std::string(p) + "\" expected)");
    }

    // Accepts a bare word or a bracketed or quoted name and returns its unquoted text.
    std::string identifier(const std::string& what) {
        if (peek().kind != T::Word && peek().kind != T::Name) unexpected("where " + what + " was expected");
        return take().text;
    }

    // [dbo.]name; other schemas are refused.
    std::string objectName(const std::string& what) {
        // "T", "dbo.T" and "[dbo].[T]" all give T, while "sales.T" or "a.b.c" fail.
        std::vector<std::string> parts{identifier(what)};
        while (acceptPunct(".")) parts.push_back(identifier(what));
        if (parts.size() > 2 || (parts.size() == 2 && !same(parts[0], "dbo")))
            fail(what + " outside the dbo schema");
        return parts.back();
    }

    // The object a string names, as in OBJECT_ID('dbo.T').
    std::string objectNameIn(const Tok& str) const {
        // Lexes the string's contents again; the tokens must alternate name, dot, name. For
        // 'dbo.T' the tokens are dbo . T End, so there are 4 (even) and parts is {dbo, T}. 'dbo.'
        // gives 3 tokens (odd) and fails. Errors point at the string's line.
        Lexer lex(str.text, name_);
        std::vector<Tok> toks = lex.run();
        std::vector<std::string> parts;
        for (size_t i = 0; i + 1 < toks.size(); ++i) {
            const Tok& t = toks[i];
            const bool nameTok = t.kind == T::Word || t.kind == T::Name;
            if ((i % 2 == 0 && !nameTok) || (i % 2 == 1 && !(t.kind == T::Punct && t.text == ".")))
                fail("\"" + str.text + "\" is not an object name", str.line);
            if (nameTok) parts.push_back(t.text);
        }
        if (parts.empty() || toks.size() % 2 != 0 || parts.size() > 2 || (parts.size() == 2 && !same(parts[0], "dbo")))
            fail("\"" + str.text + "\" is not an object of the dbo schema", str.line);
        return parts.back();
    }

    // Skips "( ... )" with nested parentheses.
    void skipParens(const std::string& where) {
        // A GO or the end of the script inside the parentheses is an error, not a silent skip.
        expectPunct("(", where);
        int depth = 1;
        while (depth > 0) {
            const Tok& t = take();
            if (t.kind == T::End || t.kind == T::Go) fail("unclosed \"(\" " + where);
            if (t.kind == T::Punct && t.text == "(") ++depth;
            if (t.kind == T::Punct && t.text == ")") --depth;
        }
    }

    // Storage options after a table, key or index: WITH (...), ON [filegroup],
    // TEXTIMAGE_ON [filegroup].
    void storageOptions(bool allowWith) {
        for (;;) {
            // WITH counts only when "(" follows, and ON only when a name follows, so an ON that
            // begins something else is left alone. Options may come in any order, and as many as
            // are given.
            if (allowWith && isWord("WITH") && isPunct("(", 1)) {
                take();
                skipParens("in WITH options");
            } else if ((isWord("ON") || isWord("TEXTIMAGE_ON")) && (peek(1).kind == T::Name || peek(1).kind == T::Word)) {
                take();
                take();
            } else {
                return;
            }
        }
    }

    // ( name [ASC|DESC], ... )
    std::vector<std::string> columnList(const std::string& where, bool keepOrder) {
        // With keepOrder, " DESC" is kept on the name. For "(A, B DESC)" this gives {A, B DESC};
        // without it, {A, B}. ASC is always dropped.
        std::vector<std::string> cols;
        expectPunct("(", where);
        do {
            std::string col = identifier("a column name " + where);
            if (acceptWord("DESC")) {
                if (keepOrder) col += " DESC";
            } else {
                acceptWord("ASC");
            }
            cols.push_back(col);
        } while (acceptPunct(","));
        expectPunct(")", where);
        return cols;
    }

    // ---- statements ----
    void statement(DdlScript& script) {
        // SET option ON/OFF and PRINT 'text' are stepped over; they leave no trace in the model.
        if (isWord("SET") && (peek(1).kind == T::Word) && (isWord("ON", 2) || isWord("OFF", 2))) {
            k_ += 3;
        } else if (isWord("PRINT") && peek(1).kind == T::String) {
            k_ += 2;
        } else if (isWord("IF")) {
            ifStatement(script);
        } else if (isWord("CREATE")) {
            create(script, Guard{});
        } else if (isWord("DROP")) {
            // An unguarded DROP passes an empty guard, which skips the name check.
            dropProcedure("");
        } else if (isWord("INSERT")) {
            insert(script);
        } else {
            unexpected("at the start of a statement");
        }
    }

    // Carries an IF test to the CREATE that follows it, so the tested name can be matched against
    // the created one.
    struct Guard {
        bool any = false;
        std::string name;   // the table or index the guard tests
        int line = 0;
    };

    void ifStatement(DdlScript& script) {
        const int line = take().line;
        if (acceptWord("OBJECT_ID")) {
            expectPunct("(", "after OBJECT_ID");
            if (peek().kind != T::String) unexpected("in OBJECT_ID (an object name in quotes expected)");
            const Tok nameTok = take();
            std::string type;
            if (acceptPunct(",")) {
                if (peek().kind != T::String) unexpected("in OBJECT_ID (an object type in quotes expected)");
                // Uppercased, so 'u' is accepted like 'U'.
                type = upper(take().text);
            }
            expectPunct(")", "after OBJECT_ID");
            expectWord("IS", "after OBJECT_ID(...)");
            // IS NOT NULL must lead to DROP PROCEDURE, and IS NULL must lead to CREATE TABLE.
            const bool notNull = acceptWord("NOT");
            expectWord("NULL", "after OBJECT_ID(...) IS");
            const std::string object = objectNameIn(nameTok);
            if (notNull) {
                if (!type.empty() && type != "P") fail("only procedures may be dropped (OBJECT_ID type 'P')", line);
                if (!isWord("DROP")) unexpected("after IF OBJECT_ID(...) IS NOT NULL (DROP PROCEDURE expected)");
                dropProcedure(object);
                return;
            }
            if (!type.empty() && type != "U") fail("IF OBJECT_ID(...) IS NULL guards a table (type 'U')", line);
            if (!isWord("CREATE") || !isWord("TABLE", 1))
                unexpected("after IF OBJECT_ID(...) IS NULL (CREATE TABLE expected)");
            create(script, Guard{true, object, line});
            return;
        }
        if (acceptWord("NOT") && acceptWord("EXISTS")) {
            // IF NOT EXISTS (SELECT ... FROM sys.indexes WHERE name = 'X' ...)
            const size_t open = k_;
            skipParens("in IF NOT EXISTS");
            bool sysIndexes = false;
            std::string index;
            for (size_t i = open; i + 2 < k_; ++i) {
                if (t_[i].kind == T::Word && same(t_[i].text, "sys") && t_[i + 1].text == "." &&
                    same(t_[i + 2].text, "indexes"))
                    sysIndexes = true;
                if (t_[i].kind == T::Word && same(t_[i].text, "name") && t_[i + 1].text == "=" &&
                    t_[i + 2].kind == T::String)
                    index = t_[i + 2].text;
            }
            if (!sysIndexes || index.empty())
                fail("IF NOT EXISTS must test sys.indexes for an index name (name = '...')", line);
            if (!isWord("CREATE")) unexpected("after IF NOT EXISTS (...) (CREATE INDEX expected)");
            create(script, Guard{true, index, line});
            return;
        }
        // Any other IF form is refused.
        fail("only IF OBJECT_ID(...) IS [NOT] NULL and IF NOT EXISTS (... sys.indexes ...) are understood", line);
    }

    void dropProcedure(const std::string& guarded) {
        const int line = take().line;  // DROP
        if (!acceptWord("PROCEDURE") && !acceptWord("PROC"))
            fail("only procedures may be dropped (the schema never drops tables)", line);
        // Also accepts DROP PROCEDURE IF EXISTS.
        if (isWord("IF") && isWord("EXISTS", 1)) k_ += 2;
        const std::string proc = objectName("a procedure name");
        // When guarded, the dropped procedure must be the one the guard tests; case is ignored.
        if (!guarded.empty() && !same(guarded, proc))
            fail("the guard tests " + guarded + " but the statement drops " + proc, line);
    }

    void create(DdlScript& script, const Guard& guard) {
        const int line = take().line;  // CREATE
        if (isWord("TABLE")) {
            take();
            table(script, guard, line);
            return;
        }
        bool orAlter = false;
        // CREATE OR ALTER is accepted for procedures only.
        if (isWord("OR") && isWord("ALTER", 1)) {
            k_ += 2;
            orAlter = true;
        }
        if (isWord("PROCEDURE") || isWord("PROC")) {
            take();
            procedure(script, guard, line);
            return;
        }
        if (orAlter) unexpected("after CREATE OR ALTER (PROCEDURE expected)");
        // For an index: optional UNIQUE, then optional CLUSTERED or NONCLUSTERED.
        const bool unique = acceptWord("UNIQUE");
        if (!acceptWord("CLUSTERED")) acceptWord("NONCLUSTERED");
        if (!acceptWord("INDEX")) unexpected("after CREATE (TABLE, INDEX or PROCEDURE expected)");
        index(script, guard, unique, line);
    }

    void table(DdlScript& script, const Guard& guard, int line) {
        DdlTable tab;
        tab.line = line;
        tab.guarded = guard.any;
        tab.name = objectName("a table name");
        if (guard.any && !same(guard.name, tab.name))
            fail("the guard tests " + guard.name + " but the statement creates " + tab.name, line);
        expectPunct("(", "after CREATE TABLE " + tab.name);
        do {
            if (isPunct(")")) break;  // a trailing comma is accepted, as by SQL Server
            element(tab);
        } while (acceptPunct(","));
        expectPunct(")", "at the end of table " + tab.name);
        storageOptions(true);
        // A table made only of constraints is refused.
        if (tab.columns.empty()) fail("table " + tab.name + " has no columns", line);
        script.items.emplace_back(std::move(tab));
    }

    void setPrimaryKey(DdlTable& tab, std::vector<std::string> cols, int line) {
        // Refuses a second primary key, whether it is declared at column or table level.
        if (!tab.primaryKey.empty()) fail("table " + tab.name + " has a second primary key", line);
        tab.primaryKey = std::move(cols);
    }

    // A column or a table constraint.
    void element(DdlTable& tab) {
        const int line = peek().line;
        // A table-level key; a constraint name is read and discarded.
        if (isWord("CONSTRAINT") || isWord("PRIMARY") || isWord("UNIQUE")) {
            if (acceptWord("CONSTRAINT")) identifier("a constraint name");
            const std::string where = "in a key of table " + tab.name;
            if (acceptWord("PRIMARY")) {
                expectWord("KEY", where);
                if (!acceptWord("CLUSTERED")) acceptWord("NONCLUSTERED");
                setPrimaryKey(tab, columnList(where, false), line);
            } else if (acceptWord("UNIQUE")) {
                if (!acceptWord("CLUSTERED")) acceptWord("NONCLUSTERED");
                tab.uniques.push_back(columnList(where, false));
            } else {
                unexpected(where + " (PRIMARY KEY or UNIQUE expected; other constraints are not supported)");
            }
            storageOptions(true);
            return;
        }
        // These constraints are refused by name, not parsed.
        if (isWord("CHECK") || isWord("FOREIGN") || isWord("INDEX"))
            unexpected("in table " + tab.name + " (CHECK, FOREIGN KEY and inline indexes are not supported)");
        column(tab, line);
    }

    void column(DdlTable& tab, int line) {
        DdlColumn col;
        col.line = line;
        // A column is a name, a type and an optional size, then attributes in any order until ","
        // or ")".
        col.name = identifier("a column name in table " + tab.name);
        const std::string where = "in column " + tab.name + "." + col.name;
        const std::string base = upper(identifier("a type " + where));
        const std::optional<DdlKind> kind = ddl_TypeKind(base);
        if (!kind) fail("unknown type " + base + " " + where, line);
        col.kind = *kind;
        col.type = base;
        // The size is rebuilt uppercased without spaces: "nvarchar(max)" gives NVARCHAR(MAX), and
        // "decimal(10, 2)" gives DECIMAL(10,2).
        if (acceptPunct("(")) {
            col.type += "(";
            do {
                if (peek().kind == T::Number || isWord("MAX")) col.type += upper(take().text);
                else unexpected("in the size of " + base + " " + where);
                // A comma is appended only when another size item follows, and the loop continues
                // on that same comma.
                if (isPunct(",")) col.type += ",";
            } while (acceptPunct(","));
            expectPunct(")", "after the size of " + base + " " + where);
            col.type += ")";
        }
        // Must come after the size has been read, since it parses col.type.
        if (col.kind == DdlKind::Decimal) decimalType(col, base, where, line);
        for (;;) {
            const int at = peek().line;
            if (acceptWord("IDENTITY")) {
                // IDENTITY is allowed on integer kinds other than BIT. Only the seed is kept, and
                // the increment must be 1.
                if (col.kind != DdlKind::Integer || base == "BIT") fail("IDENTITY on a column that is no integer " + where, at);
                if (acceptPunct("(")) {
                    col.identitySeed = signedInteger(where);
                    expectPunct(",", "in IDENTITY(seed, increment)");
                    if (signedInteger(where) != 1) fail("IDENTITY with an increment other than 1 " + where, at);
                    expectPunct(")", "after IDENTITY(seed, increment");
                }
                col.identity = true;
            } else if (isWord("NOT") && isWord("NULL", 1)) {
                k_ += 2;
                col.notNull = true;
            } else if (acceptWord("NULL")) {
                col.notNull = false;
            } else if (acceptWord("COLLATE")) {
                // The collation name is read and dropped.
                identifier("a collation name");
            } else if (isWord("CONSTRAINT") || isWord("DEFAULT") || isWord("PRIMARY") || isWord("UNIQUE")) {
                if (acceptWord("CONSTRAINT")) identifier("a constraint name");
                if (acceptWord("DEFAULT")) {
                    // Refuses a second DEFAULT on the same column.
                    if (col.defaultValue) fail("a second default " + where, at);
                    col.defaultValue = defaultValue(col, where);
                } else if (acceptWord("PRIMARY")) {
                    expectWord("KEY", where);
                    if (!acceptWord("CLUSTERED")) acceptWord("NONCLUSTERED");
                    setPrimaryKey(tab, {col.name}, at);
                } else if (acceptWord("UNIQUE")) {
                    if (!acceptWord("CLUSTERED")) acceptWord("NONCLUSTERED");
                    tab.uniques.push_back({col.name});
                } else {
                    unexpected(where + " (DEFAULT, PRIMARY KEY or UNIQUE expected)");
                }
            } else if (isPunct(",") || isPunct(")")) {
                break;
            } else {
                unexpected(where);
            }
        }
        tab.columns.push_back(std::move(col));
    }

    long long signedInteger(const std::string& where) {
        // Only a leading sign and digits are accepted, so 1.5 and 1e3 are refused.
        const bool negative = acceptPunct("-");
        if (!negative) acceptPunct("+");
        if (peek().kind != T::Number || peek().text.find_first_not_of("0123456789") != std::string::npos)
            unexpected("where a whole number was expected " + where);
        const long long v = std::stoll(take().text);
        return negative ? -v : v;
    }

    // Precision and scale of a decimal column: DECIMAL(p[,s]) (18,0 when not
    // given), MONEY (19,4), SMALLMONEY (10,4).
    void decimalType(DdlColumn& col, const std::string& base, const std::string& where, int line) {
        // MONEY is fixed at (19,4) and SMALLMONEY at (10,4); giving either a size is an error.
        if (base == "MONEY" || base == "SMALLMONEY") {
            if (col.type != base) fail(base + " with a size " + where, line);
            col.precision = base == "MONEY" ? 19 : 10;
            col.scale = 4;
            return;
        }
        col.precision = 18;
        col.scale = 0;
        // The arguments between the parentheses: DECIMAL(10,2) gives precision 10 and scale 2, and
        // DECIMAL(5) gives 5 and 0.
        const size_t open = col.type.find('(');
        if (open != std::string::npos) {
            const std::string args = col.type.substr(open + 1, col.type.size() - open - 2);
            const size_t comma = args.find(',');
            if (args.find("MAX") != std::string::npos) fail(base + "(MAX) " + where, line);
            col.precision = std::atoi(args.substr(0, comma).c_str());
            if (comma != std::string::npos) col.scale = std::atoi(args.substr(comma + 1).c_str());
        }
        // Precision must be 1..38 and scale 0..precision, so DECIMAL(5,6) fails.
        if (col.precision < 1 || col.precision > 38 || col.scale < 0 || col.scale > col.precision)
            fail("the size of " + col.type + " is outside 1..38 digits " + where, line);
    }

    // A literal, or the current date and time, in SQLite text.
    std::string literal(const DdlColumn* col, const std::string& where) {
        // Strings are quoted again in SQLite form, doubling each quote: the value It's becomes
        // 'It''s'.
        const Tok& t = peek();
        if (t.kind == T::String) {
            // col is null for INSERT values, so this number check applies only to defaults.
            if (col && isNumeric(col->kind))
                fail("a quoted default for a number column " + where + " (write the number without quotes)");
            take();
            std::string out = "'";
            for (char c : t.text) {
                out += c;
                if (c == '\'') out += '\'';
            }
            return out + "'";
        }
        std::string sign;
        // "-" is kept and "+" dropped; a sign must be followed by a number.
        if (isPunct("-") || isPunct("+")) sign = take().text == "-" ? "-" : "";
        if (peek().kind == T::Number) return sign + take().text;
        if (!sign.empty()) unexpected("after a sign " + where);
        if (acceptWord("NULL")) return "NULL";
        // GETDATE(), SYSDATETIME() and CURRENT_TIMESTAMP are accepted only as defaults and become
        // SQLite's local current time.
        if (col && (isWord("GETDATE") || isWord("SYSDATETIME")) && isPunct("(", 1) && isPunct(")", 2)) {
            k_ += 3;
            return "(datetime('now','localtime'))";
        }
        if (col && acceptWord("CURRENT_TIMESTAMP")) return "(datetime('now','localtime'))";
        // unexpected() does not return, so no value is needed after it.
        unexpected(where + " (a literal expected)");
    }

    std::string defaultValue(const DdlColumn& col, const std::string& where) {
        // Defaults may be wrapped in parentheses, as in ((0)); the same number of closers is
        // required.
        int parens = 0;
        while (acceptPunct("(")) ++parens;
        std::string v = literal(&col, where);
        while (parens-- > 0) expectPunct(")", "after the default " + where);
        return v;
    }

    void index(DdlScript& script, const Guard& guard, bool unique, int line) {
        DdlIndex ix;
        ix.line = line;
        ix.unique = unique;
        ix.guarded = guard.any;
        ix.name = identifier("an index name");
        if (guard.any && !same(guard.name, ix.name))
            fail("the guard tests " + guard.name + " but the statement creates index " + ix.name, line);
        expectWord("ON", "after CREATE INDEX " + ix.name);
        ix.table = objectName("a table name");
        const std::string where = "in index " + ix.name;
        ix.columns = columnList(where, true);
        // Covering columns are parsed and dropped.
        if (acceptWord("INCLUDE")) columnList(where, false);  // covering columns: no meaning for SQLite
        if (isWord("WHERE")) unexpected(where + " (filtered indexes are not supported)");
        storageOptions(true);
        script.items.emplace_back(std::move(ix));
    }

    void procedure(DdlScript& script, const Guard& guard, int line) {
        // A procedure must open its batch and cannot follow an IF guard.
        if (statementInBatch_ != 0 || guard.any)
            fail("CREATE PROCEDURE must be the first statement of its batch (put GO before it)", line);
        DdlProcedure proc;
        proc.line = line;
        proc.name = objectName("a procedure name");
        // Parameters: every @name that follows the name, "(" or "," before AS.
        std::string prev = "(";
        while (!isWord("AS") && peek().kind != T::Go && peek().kind != T::End) {
            const Tok& t = take();
            if (t.kind == T::Var && (prev == "(" || prev == ",")) ++proc.parameters;
            prev = t.kind == T::Punct ? t.text : "";
        }
        if (!isWord("AS")) unexpected("in CREATE PROCEDURE " + proc.name + " (AS expected)");
        // The body runs to the end of the batch.
        while (peek().kind != T::Go && peek().kind != T::End) take();
        script.items.emplace_back(std::move(proc));
    }

    void insert(DdlScript& script) {
        DdlInsert ins;
        ins.line = take().line;  // INSERT
        // INTO is optional, but a column list is required.
        acceptWord("INTO");
        ins.table = objectName("a table name");
        const std::string where = "in the seed rows of " + ins.table;
        ins.columns = columnList(where, false);
        expectWord("VALUES", where);
        do {
            expectPunct("(", where);
            std::vector<std::string> row;
            do {
                row.push_back(literal(nullptr, where));
            } while (acceptPunct(","));
            expectPunct(")", where);
            // Each row must give exactly one value per listed column.
            if (row.size() != ins.columns.size())
                fail("a row of " + std::to_string(row.size()) + " values for " + std::to_string(ins.columns.size()) +
                     " columns " + where);
            ins.rows.push_back(std::move(row));
        } while (acceptPunct(","));
        script.items.emplace_back(std::move(ins));
    }

    std::vector<Tok> t_;
    std::string name_;
    size_t k_ = 0;
    int statementInBatch_ = 0;
};

}  // namespace

// Linear, case-insensitive lookup in kTypes; names not listed give nullopt.
std::optional<DdlKind> ddl_TypeKind(std::string_view typeName) {
    const std::string u = upper(typeName);
    for (const TypeInfo& ti : kTypes)
        if (u == ti.name) return ti.kind;
    return std::nullopt;
}

// Case-insensitive lookup; returns the first match, or nullptr.
const DdlColumn* DdlTable::column(std::string_view name) const {
    for (const DdlColumn& c : columns)
        if (same(c.name, name)) return &c;
    return nullptr;
}

// Tables in script order, as pointers into items; they stay valid while items is unchanged.
std::vector<const DdlTable*> DdlScript::tables() const {
    std::vector<const DdlTable*> out;
    for (const DdlItem& item : items)
        if (const auto* t = std::get_if<DdlTable>(&item)) out.push_back(t);
    return out;
}

std::vector<const DdlProcedure*> DdlScript::procedures() const {
    std::vector<const DdlProcedure*> out;
    for (const DdlItem& item : items)
        if (const auto* p = std::get_if<DdlProcedure>(&item)) out.push_back(p);
    return out;
}

// Lexes the whole text first, then parses; the first problem throws DdlError as "name:line: why".
DdlScript ddl_Parse(std::string_view text, const std::string& name) {
    Lexer lex(text, name);
    Parser parser(lex.run(), name);
    return parser.run();
}

namespace {

// Object names of one database; SQL Server keeps tables and procedures in one
// namespace per schema, SQLite tables and indexes in one per database.
class Names {
public:
    // Names are keyed uppercased, so "Orders" and "ORDERS" collide; the message names the first
    // declaration.
    void add(const std::string& kind, const std::string& name, const std::string& where) {
        const std::string key = upper(name);
        auto it = seen_.find(key);
        if (it != seen_.end())
            throw DdlError(where + ": " + kind + " " + name + " is declared again (first as " + it->second +
                           "); names ignore case");
        seen_.emplace(key, name + " in " + where);
    }

private:
    std::map<std::string, std::string> seen_;
};

std::string at(const DdlScript& s, int line) { return s.name + ":" + std::to_string(line); }

// The declared name of each listed column (keeping a " DESC" suffix).
void canonical(const DdlTable& tab, std::vector<std::string>& cols, const std::string& where) {
    // Strips " DESC", finds the column ignoring case, refuses duplicates and rewrites each entry
    // to its declared spelling: with a column CustNo, "custno DESC" becomes "CustNo DESC".
    std::set<std::string> used;
    for (std::string& c : cols) {
        std::string suffix;
        if (c.size() > 5 && c.compare(c.size() - 5, 5, " DESC") == 0) {
            suffix = " DESC";
            c.resize(c.size() - 5);
        }
        const DdlColumn* col = tab.column(c);
        if (!col) throw DdlError(where + ": table " + tab.name + " has no column " + c);
        if (!used.insert(upper(col->name)).second) throw DdlError(where + ": column " + col->name + " listed twice");
        c = col->name + suffix;
    }
}

}  // namespace

// Walks all scripts in order, so an index or INSERT must come after its table, possibly in an
// earlier script. The map stores pointers into the scripts' items, which must not be resized
// during the call.
void ddl_Resolve(std::vector<DdlScript>& scripts) {
    Names objects;   // tables and procedures
    // Tables are added to both sets: they share a namespace with procedures (SQL Server) and with
    // indexes (SQLite), so an index named like a table is refused.
    Names indexes;   // indexes, which SQLite keeps beside the tables
    std::map<std::string, DdlTable*> tables;
    auto find = [&](const std::string& name, const std::string& where) -> DdlTable& {
        auto it = tables.find(upper(name));
        if (it == tables.end()) throw DdlError(where + ": table " + name + " is not declared before this statement");
        return *it->second;
    };
    for (DdlScript& script : scripts) {
        for (DdlItem& item : script.items) {
            if (auto* tab = std::get_if<DdlTable>(&item)) {
                const std::string where = at(script, tab->line);
                objects.add("table", tab->name, where);
                indexes.add("table", tab->name, where);
                // Column names are checked per table, again ignoring case.
                Names cols;
                int identities = 0;
                for (const DdlColumn& c : tab->columns) {
                    cols.add("column", c.name, at(script, c.line));
                    if (c.identity && ++identities > 1)
                        throw DdlError(at(script, c.line) + ": table " + tab->name + " has a second IDENTITY column");
                }
                // The key is resolved to declared names first, so the exact comparison below can
                // match them.
                canonical(*tab, tab->primaryKey, where);
                for (auto& u : tab->uniques) canonical(*tab, u, where);
                // Primary-key columns become NOT NULL even when declared nullable.
                for (DdlColumn& c : tab->columns)
                    for (const std::string& k : tab->primaryKey)
                        if (k == c.name) c.notNull = true;
                // Registered only after its checks, so later items find it by its uppercased name.
                tables[upper(tab->name)] = tab;
            } else if (auto* ix = std::get_if<DdlIndex>(&item)) {
                const std::string where = at(script, ix->line);
                indexes.add("index", ix->name, where);
                DdlTable& tab = find(ix->table, where);
                // Stores the table's declared spelling.
                ix->table = tab.name;
                canonical(tab, ix->columns, where);
            } else if (auto* proc = std::get_if<DdlProcedure>(&item)) {
                objects.add("procedure", proc->name, at(script, proc->line));
            } else if (auto* ins = std::get_if<DdlInsert>(&item)) {
                const std::string where = at(script, ins->line);
                DdlTable& tab = find(ins->table, where);
                ins->table = tab.name;
                canonical(tab, ins->columns, where);
                // Decimal values as the exact text the column holds.
                for (size_t k = 0; k < ins->columns.size(); ++k) {
                    const DdlColumn* c = tab.column(ins->columns[k]);
                    if (!c || c->kind != DdlKind::Decimal) continue;
                    for (auto& row : ins->rows) {
                        if (row[k] == "NULL") continue;
                        const auto text = ddl_DecimalText(row[k], c->precision, c->scale);
                        if (!text)
                            throw DdlError(where + ": the seed value " + row[k] + " does not fit " + c->name + " " +
                                           c->type);
                        row[k] = "'" + *text + "'";
                    }
                }
                // Every NOT NULL column that is not IDENTITY and has no default must be among the
                // listed columns.
                for (const DdlColumn& c : tab.columns) {
                    bool given = false;
                    for (const std::string& n : ins->columns) given = given || n == c.name;
                    if (!given && c.notNull && !c.identity && !c.defaultValue)
                        throw DdlError(where + ": the seed rows leave out " + c.name + ", which has no default");
                }
            }
        }
    }
}

// Keeps the text between GO lines verbatim, comments included, and drops batches without tokens.
// For "A\nGO\n\nGO\nB" this gives "A\n" and "\nB". Errors name the text "script".
std::vector<std::string> ddl_SplitBatches(std::string_view text) {
    Lexer lex(text, "script");
    const std::vector<Tok> toks = lex.run();
    std::vector<std::string> out;
    size_t from = 0;
    // Set once a non-GO token has been seen since the last boundary.
    bool content = false;
    for (const Tok& t : toks) {
        if (t.kind == T::Go || t.kind == T::End) {
            if (content) out.emplace_back(text.substr(from, t.begin - from));
            from = t.end;
            content = false;
        } else {
            content = true;
        }
    }
    return out;
}

}  // namespace tobrix
