// Reading the shop's JSON into the model records, and the literal forms the
// records use when they write their staging statements.
//
// The shop sends most values as strings, but not always: amounts may come as
// numbers, ids as strings, dates as null. These helpers turn whatever kind a
// member has into the field's type by one set of rules, so that every record
// reads alike.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tobrix {

// A JSON value of the wrong kind where the records cannot do without the
// right one: a document that is not an object, or an array element that is
// not an object. The message names the member (as a path such as
// "line_items[1].taxes") and the element.
class EWooJSONTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace wooj {

using json = nlohmann::json;

// Deeper documents are refused as unreadable. The shop's records nest a few
// levels; the limit only keeps hostile input from exhausting the stack when
// a nested value is written back as text.
inline constexpr int kMaxDepth = 256;

// Parses a JSON text. Empty when the text is not JSON (or nests deeper than
// kMaxDepth). Never throws for bad text.
std::optional<json> Parse(std::string_view text);

// The elements of a JSON array text, each as its own text, without
// parsing them: so that one element that cannot be read (invalid UTF-8,
// nested too deep) does not take its neighbours with it. False when the
// text is not an array whose brackets and strings close (the elements are
// then left empty); an empty array gives no elements.
bool SplitArray(std::string_view text, std::vector<std::string_view>* elements = nullptr);

// What an element that cannot be parsed still says about itself: its
// top-level "id" (0 when none can be read) and "number" ("" when none).
struct TElementIdentity {
    long long id = 0;
    std::string number;
};
TElementIdentity ElementIdentity(std::string_view element);

// The member `key` of an object, or nullptr when `obj` is not an object or
// has no such member.
const json* Member(const json& obj, const char* key);

// Text of a value: a string as itself, a number as its JSON text, true and
// false as those words; null, objects and arrays give empty text.
std::string ValueText(const json& value);
// ValueText of a member; empty when absent.
std::string Text(const json& obj, const char* key);

// The one set of rules by which every record reads the shop's scalars.
//
// Integer of a value: a JSON number that is a whole number within the 64-bit
// range (2.0 counts, 2.7 does not), a string holding such a whole number
// (optional sign, digits only), or true/false as 1/0. Empty for anything
// else, so that a field keeps its value rather than take a guess.
std::optional<long long> ValueInt64(const json& value);
// The same within the 32-bit range.
std::optional<int> ValueInt(const json& value);
// Sets `field` from the member when it holds an integer in the field's
// range; otherwise leaves it.
void ReadInt(const json& obj, const char* key, int& field);
void ReadInt(const json& obj, const char* key, long long& field);
// Boolean of a value: true or false, the strings "true" and "false" in any
// case, or the integers 1 and 0. Empty for anything else ("yes", 2, null).
std::optional<bool> ValueBool(const json& value);
// Sets `field` from the member when it holds a Boolean; otherwise leaves it.
void ReadBool(const json& obj, const char* key, bool& field);
// Number of a value: a finite JSON number, or a string that is entirely a
// decimal number with a full stop ("1.5", " 2 "). Empty for anything else.
std::optional<double> ValueNumber(const json& value);
// Sets `field` from the member when it holds a number; otherwise leaves it.
void ReadNumber(const json& obj, const char* key, double& field);

// Compact JSON of a document the service builds, with every character below
// 32 and above 127 written as a \u escape (control characters too, not \n or
// \t); invalid UTF-8 is replaced, never raised.
std::string AsciiJson(const nlohmann::ordered_json& value);

// The shop stores names and descriptions HTML-escaped ("Tea & Coffee" comes
// back as "Tea &amp; Coffee"). Staging keeps the shop's text; a comparison
// with the ERP's own text unescapes it first: character references
// (&amp; &lt; &gt; &quot; &#039; &#8211; &#x2013; and the named ones WordPress
// writes, such as &nbsp; &ndash; &hellip;) become the characters they stand
// for, in UTF-8. Anything that is not such a reference is left as it is.
std::string HtmlUnescape(std::string_view text);

// An array written back as compact JSON text with every character below 32
// and above 127 escaped as a \u sequence (non-ASCII as UTF-16 escapes).
std::string ArrayText(const json& array);
// Compact JSON text written with ensure_ascii, with its short escapes of
// control characters (\b, \t, \n, \f, \r) rewritten in \u form, so that
// every character below 32 is a \u sequence like the rest.
std::string UnicodeEscapes(std::string_view dumped);

// The "value" of a meta-data element where arrays are kept: an array as
// ArrayText, a string or number as its text, anything else (object, Boolean,
// null, absent) empty.
std::string MetaValue(const json& element);

// The array member `key` when present and an array, else nullptr.
const json* ArrayMember(const json& obj, const char* key);
// The object member `key` when present and an object, else nullptr.
const json* ObjectMember(const json& obj, const char* key);

// Element `index` of `array`, which must be an object; otherwise
// EWooJSONTypeError naming `path` and the element.
const json& ObjectElement(const json& array, size_t index, const std::string& path);
// Throws EWooJSONTypeError unless `doc` is an object.
void RequireObject(const json& doc, const std::string& what);

// A text read as a number with a full stop as decimal separator; text that
// is not entirely a finite number (blanks around it allowed) reads as 0.
double TextToFloat(std::string_view text);
// The shortest general decimal text of TextToFloat(text): "10.00" -> "10",
// "12.50" -> "12.5", "" or "abc" -> "0".
std::string Amount(std::string_view text);

// A quoted SQL literal of a text taken from the shop. NUL characters cannot
// travel inside SQL text (drivers end the statement there) and are dropped;
// every other character is kept, quotes doubled.
std::string Q(std::string_view text);
// A quoted decimal integer, e.g. '1234'.
std::string Q(int value);

}  // namespace wooj
}  // namespace tobrix
