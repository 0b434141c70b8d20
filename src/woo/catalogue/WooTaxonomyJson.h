// Reading members of the shop's JSON leniently, for the taxonomy records:
// a member of the wrong kind is treated as absent instead of raising.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tobrix::wootax {

// The text of a member: a string as is, null or absent as "", a number or
// Boolean in its JSON spelling.
std::string readText(const nlohmann::json& obj, const char* member);
// Sets `target` when the member is an integer (or a text holding one).
void readInt(const nlohmann::json& obj, const char* member, long long& target);
// Sets `target` when the member is a Boolean (or 0/1).
void readBool(const nlohmann::json& obj, const char* member, bool& target);
// Compact JSON with every character below 32 and above 127 written as a \u
// escape (control characters too, not \n or \t); invalid UTF-8 is replaced,
// never raised.
std::string asciiJson(const nlohmann::ordered_json& value);

}  // namespace tobrix::wootax
