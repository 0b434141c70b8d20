// Reading one member of a small JSON answer (the SMS gateway's).
#pragma once

#include <string>

namespace tobrix {

// The value of the first top-level member of a JSON object whose name is
// exactly xTag: "True" or "False" for a Boolean, a string without its
// quotes, a number as JSON writes it; empty for null, an object, an array, a
// missing member, or a text that is not a JSON object. The text is read as
// 7-bit ASCII: every other character counts as "?".
std::string sj_Parse_Tag(const std::string& xJSONString, const std::string& xTag);

}  // namespace tobrix
