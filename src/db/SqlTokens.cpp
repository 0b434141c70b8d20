/*
 * Breaks SQL Server text into a flat list of typed tokens and provides the helpers the translation
 * uses to scan, slice and rebuild those lists. tokenize walks the string once and picks a token
 * kind from the first character. Blanks and comments become Space tokens, so rendering every token
 * gives back the text without its comments and N prefixes. The scanning helpers count depth only
 * on "(" and ")" Punct tokens, so parentheses inside a literal or a bracketed or quoted name never
 * shift it. fail throws DbError with the statement text shortened for the message.
 */
#include "db/SqlTokens.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "db/Database.h"
#include "db/SysFuncGlobal.h"

namespace tobrix::sqlt {

namespace {

// Longest statement text fail puts into a message; longer text is cut to this many characters and
// followed by " ...".
constexpr size_t kMaxStatementInMessage = 1000;

// '#' may start a word so temp names such as #t stay one Word, and bytes 0x80 and above count as
// letters so UTF-8 names stay whole; '$' may continue a word but not start one, where it begins a
// Param instead.
bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c >= 0x80; }

}  // namespace

// An end past the last token is clamped, so the default npos renders everything from b onward.
std::string render(const Tokens& t, size_t b, size_t e) {
    std::string out;
    e = std::min(e, t.size());
    for (size_t i = b; i < e; ++i) out += t[i].text;
    return out;
}

void fail(const std::string& reason, const std::string& statement) {
    std::string shown = sfg_Trim(statement);
    if (shown.size() > kMaxStatementInMessage) shown = shown.substr(0, kMaxStatementInMessage) + " ...";
    throw DbError("Cannot translate SQL for SQLite: " + reason + " in statement: " + shown);
}

Tokens tokenize(const std::string& s) {
    Tokens out;
    const size_t n = s.size();
    size_t i = 0;
    size_t statementStart = 0;  // for messages: the text from the last ";"
    // fail never returns, so the scanning loops below need no break after calling this.
    auto unterminated = [&](const char* what) {
        fail(std::string("unterminated ") + what, s.substr(statementStart));
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t start = i;
        if (std::isspace(c)) {
            while (i < n && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Tok::Space, s.substr(start, i - start)});
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // A comment becomes a blank: appended clauses (LIMIT) must never
            // end up behind it.
            while (i < n && s[i] != '\n') ++i;
            // The comment stops before the newline, which the next pass turns into its own Space
            // token.
            out.push_back({Tok::Space, " "});
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            // T-SQL block comments nest.
            int depth = 0;
            while (i < n) {
                if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (s[i] == '*' && i + 1 < n && s[i + 1] == '/') {
                    i += 2;
                    if (--depth == 0) break;
                } else {
                    ++i;
                }
            }
            if (depth != 0) unterminated("comment");
            out.push_back({Tok::Space, " "});
        } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'' &&
                                 (out.empty() || out.back().kind != Tok::Word))) {
            // A national-character prefix has no meaning for SQLite: drop it.
            const bool national = c != '\'';
            if (national) ++i;
            // The token text starts at the quote, after any N/n prefix, which is how the prefix is
            // dropped and only recorded in `national`.
            const size_t q = i;
            ++i;
            for (;;) {
                if (i >= n) unterminated("string literal");
                // A doubled quote is an escaped quote inside the literal, so 'it''s' is one String
                // token; a single quote ends it.
                if (s[i] == '\'') {
                    if (i + 1 < n && s[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({Tok::String, s.substr(q, i - q), national});
        } else if (c == '[' || c == '"') {
            const char close = c == '[' ? ']' : '"';
            ++i;
            for (;;) {
                if (i >= n) unterminated(c == '[' ? "bracketed name" : "quoted name");
                // The closing character is escaped by doubling in the same way: [a]]b] is one
                // Bracket token.
                if (s[i] == close) {
                    if (i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({c == '[' ? Tok::Bracket : Tok::Quoted, s.substr(start, i - start)});
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // Digits, letters and dots are all taken, so 1.5 and 0x1F are single tokens; a sign
            // directly after e or E is kept, so 1e-3 is one Number, while 1-3 stops at the '-'.
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) {
                if ((s[i] == 'e' || s[i] == 'E') && i + 1 < n && (s[i + 1] == '+' || s[i + 1] == '-')) ++i;
                ++i;
            }
            out.push_back({Tok::Number, s.substr(start, i - start)});
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Tok::Word, s.substr(start, i - start)});
        } else if (c == '@' || c == '?' || c == '$' ||
                   (c == ':' && i + 1 < n && isWordStart(static_cast<unsigned char>(s[i + 1])))) {
            // Continues over word characters and '@', so @@ROWCOUNT is one Param; a lone "?" is a
            // one-character Param.
            ++i;
            while (i < n && (isWordChar(static_cast<unsigned char>(s[i])) || s[i] == '@')) ++i;
            out.push_back({Tok::Param, s.substr(start, i - start)});
        } else {
            // A listed two-character operator wins over its first character; any other character,
            // including ; ( ) and ",", becomes a one-character Punct.
            static const char* const twoChar[] = {"<=", ">=", "<>", "!=", "||", "==", "!<", "!>"};
            std::string op(1, static_cast<char>(c));
            if (i + 1 < n) {
                const std::string two = s.substr(i, 2);
                for (const char* t : twoChar)
                    if (two == t) op = two;
            }
            i += op.size();
            if (op == ";") statementStart = i;
            out.push_back({Tok::Punct, op});
        }
    }
    return out;
}

bool isWord(const Token& t, std::string_view kw) {
    // Compares letter by letter with toupper, so the check ignores ASCII case only.
    if (t.kind != Tok::Word || t.text.size() != kw.size()) return false;
    for (size_t i = 0; i < kw.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(t.text[i])) != std::toupper(static_cast<unsigned char>(kw[i])))
            return false;
    return true;
}

bool isPunct(const Token& t, std::string_view p) { return t.kind == Tok::Punct && t.text == p; }

bool isIdent(const Token& t) { return t.kind == Tok::Word || t.kind == Tok::Bracket || t.kind == Tok::Quoted; }

size_t sig(const Tokens& t, size_t i) {
    while (i < t.size() && t[i].kind == Tok::Space) ++i;
    return i;
}

bool sigIsWord(const Tokens& t, size_t i, std::string_view kw) {
    size_t k = sig(t, i);
    return k < t.size() && isWord(t[k], kw);
}

bool sigIsPunct(const Tokens& t, size_t i, std::string_view p) {
    size_t k = sig(t, i);
    return k < t.size() && isPunct(t[k], p);
}

// Depth starts at 0 and the "(" at `open` raises it to 1, so the first ")" that brings it back to
// 0 is the match; "(a (b) c)" from 0 returns the last index.
size_t matchParen(const Tokens& t, size_t open) {
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (isPunct(t[i], "(")) ++depth;
        else if (isPunct(t[i], ")") && --depth == 0) return i;
    }
    return t.size();
}

// A ")" without its "(" after `from` drives the depth below 0, and from then on no word is found.
size_t topLevelWord(const Tokens& s, std::string_view kw, size_t from) {
    int depth = 0;
    for (size_t i = from; i < s.size(); ++i) {
        if (isPunct(s[i], "(")) ++depth;
        else if (isPunct(s[i], ")")) --depth;
        else if (depth == 0 && isWord(s[i], kw)) return i;
    }
    return s.size();
}

// Separators are dropped and there is always at least one part: an empty range yields one empty
// part and a trailing separator an empty last part; "a, f(b, c)" yields "a" and " f(b, c)".
std::vector<Tokens> splitTopLevel(const Tokens& t, size_t b, size_t e, std::string_view punct) {
    std::vector<Tokens> parts(1);
    int depth = 0;
    e = std::min(e, t.size());
    for (size_t i = b; i < e; ++i) {
        if (isPunct(t[i], "(")) ++depth;
        else if (isPunct(t[i], ")")) --depth;
        if (depth == 0 && isPunct(t[i], punct)) {
            parts.emplace_back();
            continue;
        }
        parts.back().push_back(t[i]);
    }
    return parts;
}

// The first and last characters are the delimiters; a doubled closing character inside is kept
// once, so [A]]b] becomes a]b.
std::string normIdent(const Token& t) {
    if (t.kind == Tok::Bracket || t.kind == Tok::Quoted) {
        const char close = t.text.back();
        std::string inner;
        for (size_t i = 1; i + 1 < t.text.size(); ++i) {
            inner += t.text[i];
            if (t.text[i] == close) ++i;
        }
        return sfg_Lower(inner);
    }
    return sfg_Lower(t.text);
}

// Expects the text of a String token, quotes included: 'it''s' gives it's.
std::string literalValue(const Token& t) {
    std::string v;
    for (size_t i = 1; i + 1 < t.text.size(); ++i) {
        v += t.text[i];
        if (t.text[i] == '\'') ++i;
    }
    return v;
}

Tokens trimTokens(const Tokens& t) {
    size_t b = 0, e = t.size();
    while (b < e && t[b].kind == Tok::Space) ++b;
    while (e > b && t[e - 1].kind == Tok::Space) --e;
    return Tokens(t.begin() + static_cast<std::ptrdiff_t>(b), t.begin() + static_cast<std::ptrdiff_t>(e));
}

// Both ends are clamped, so a range past the end or with b after e gives an empty list, never an
// error.
Tokens slice(const Tokens& t, size_t b, size_t e) {
    e = std::min(e, t.size());
    b = std::min(b, e);
    return Tokens(t.begin() + static_cast<std::ptrdiff_t>(b), t.begin() + static_cast<std::ptrdiff_t>(e));
}

void append(Tokens& out, const Tokens& more) { out.insert(out.end(), more.begin(), more.end()); }

// The text is tokenized first, so literals and names in it become single tokens like any scanned
// input.
void appendText(Tokens& out, const std::string& text) { append(out, tokenize(text)); }

}  // namespace tobrix::sqlt
