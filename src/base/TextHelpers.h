// Text helpers used on every floor of the service: trimming, case, padding,
// cutting UTF-8 text to a number of characters, and base64.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tobrix {

// Line breaks inside messages (where the ERP's texts put carriage returns).
inline const std::string kCR = "\n";
inline const std::string kCRLF = "\n";

// Without leading and trailing blanks and control characters.
std::string sfg_Trim(std::string_view s);
// ASCII letters changed case; other bytes (UTF-8 included) unchanged.
std::string sfg_Upper(std::string_view s);
std::string sfg_Lower(std::string_view s);
bool sfg_SameText(std::string_view a, std::string_view b);
// `xString` padded on the left with `xChar` to `xLength` characters.
std::string sfg_PADL(const std::string& xString, char xChar, int xLength);
// A code up to its first blank, without control characters.
std::string sfg_StripCodeSpace(const std::string& xString);

// The first `maxChars` characters of a UTF-8 text. A character is a lead
// byte with the continuation bytes (10xxxxxx) its lead byte announces, so a
// cut never splits one; a byte that cannot start a character (a stray
// continuation byte, an invalid lead byte) counts as one character, so
// text that is not valid UTF-8 is still cut to a bounded length.
std::string sfg_CutText(std::string_view text, size_t maxChars);

// Standard base64 (RFC 4648, with padding) of the bytes.
std::string sfg_Base64(std::string_view bytes);

}  // namespace tobrix
