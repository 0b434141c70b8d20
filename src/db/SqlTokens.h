// The tokens of SQL Server text, shared by the parts of the SQLite
// translation (SqlDialect.h). Literals, bracketed and quoted names and
// comments are single tokens, so no translation ever changes what is
// inside them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrix::sqlt {

enum class Tok { Space, String, Bracket, Quoted, Number, Word, Param, Punct };

struct Token {
    Tok kind;
    std::string text;
    bool national = false;  // a String written N'...' (the N is dropped)
};

using Tokens = std::vector<Token>;

// Comments become a blank (nested block comments end at their own "*/").
// The N of a national literal is dropped. Raises DbError on an
// unterminated literal, name or comment.
Tokens tokenize(const std::string& s);

std::string render(const Tokens& t, size_t b = 0, size_t e = std::string::npos);
[[noreturn]] void fail(const std::string& reason, const std::string& statement);

bool isWord(const Token& t, std::string_view kw);
bool isPunct(const Token& t, std::string_view p);
bool isIdent(const Token& t);
// Index of the next token at or after i that is not blank; t.size() when none.
size_t sig(const Tokens& t, size_t i);
bool sigIsWord(const Tokens& t, size_t i, std::string_view kw);
bool sigIsPunct(const Tokens& t, size_t i, std::string_view p);
// Index of the ")" that closes the "(" at `open`; t.size() when unbalanced.
size_t matchParen(const Tokens& t, size_t open);
// Index of the first word `kw` at parenthesis depth 0 at or after `from`.
size_t topLevelWord(const Tokens& s, std::string_view kw, size_t from = 0);
// The commas at parenthesis depth 0 between b and e split the range.
std::vector<Tokens> splitTopLevel(const Tokens& t, size_t b, size_t e, std::string_view punct = ",");

// A name without brackets or quotes, lower case, for comparisons.
std::string normIdent(const Token& t);
// The content of a string literal token, quotes undoubled.
std::string literalValue(const Token& t);

Tokens trimTokens(const Tokens& t);
Tokens slice(const Tokens& t, size_t b, size_t e);
void append(Tokens& out, const Tokens& more);
void appendText(Tokens& out, const std::string& text);

}  // namespace tobrix::sqlt
