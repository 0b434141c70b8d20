// Text as SQL Server's default collation (case-insensitive, accent-sensitive,
// trailing blanks ignored) sees it, for the SQLite functions that give the
// embedded database SQL Server's answers. Pure C++: no SQLite here.
#pragma once

#include <string>
#include <string_view>

namespace tobrix::tsql {

// The collation's name in SQLite; every text column of the embedded
// databases carries it.
inline constexpr const char* kCollationName = "TSQL_CI_AS";
// The collation of DECIMAL columns, which hold their exact value as text
// ("2.6750"): numeric order, 12.5 equal to 12.50.
inline constexpr const char* kDecimalCollationName = "TSQL_DECIMAL";

// UTF-8. A byte that does not start a valid sequence is read as a code
// point of its own above U+10FFFF and written back unchanged, so invalid
// text survives every function and still compares consistently.
char32_t decodeUtf8(std::string_view s, size_t& i);
void appendUtf8(std::string& out, char32_t c);
std::u32string toCodePoints(std::string_view s);
std::string toUtf8(std::u32string_view s);
// Bytes the text takes in UTF-16 (SQL Server's NVARCHAR).
size_t utf16Bytes(std::string_view s);

// One character without regard to case (Unicode lower case, final sigma as
// sigma).
char32_t foldCase(char32_t c);
std::string upperText(std::string_view s);
std::string lowerText(std::string_view s);

// The collation: < 0, 0 or > 0. Case is ignored, accents are not; the
// shorter text counts as padded with blanks (so trailing blanks never
// matter); accented Latin letters sort next to their base letter.
int collateCompare(std::string_view a, std::string_view b);
int collateCompareChar(char32_t a, char32_t b);

// T-SQL LIKE: % _ [set] [^set] [a-z], an optional escape character (0 for
// none), case-insensitive as the collation; trailing blanks of the value
// are ignored, those of the pattern are not.
bool likeMatch(std::string_view value, std::string_view pattern, char32_t escape);

// REPLACE as SQL Server does it under a case-insensitive collation: every
// occurrence of `from`, found without regard to case, becomes `to`.
std::string replaceText(std::string_view s, std::string_view from, std::string_view to);

}  // namespace tobrix::tsql
