/*
 * Handles UTF-8 text as code points for the T-SQL functions. decodeUtf8 turns each valid sequence
 * into its code point and each invalid byte into a value above the Unicode range, which appendUtf8
 * writes back as the same byte, so any input survives decoding and re-encoding. Case mapping uses
 * a UTF-8 locale when one exists and otherwise falls back to hand mapping of ASCII, Latin-1 and
 * 0x100..0x17F. collateCompare orders text case-insensitively with trailing blanks ignored, first
 * by base letters and then by folded characters. LIKE parses its pattern into items and matches
 * them with backtracking on the latest '%', and replaceText matches case-insensitively.
 */
#include "db/tsqlite/TsqlText.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <vector>

namespace tobrix::tsql {

namespace {

// One past the largest Unicode code point, so raw bytes never equal a real character: byte 0xFF
// decodes to 0x1100FF.
constexpr char32_t kRawByteBase = 0x110000;

// The C.UTF-8 locale for Unicode case mapping, independent of the
// process's own locale; null when the system lacks it (ASCII and Latin-1
// are then mapped by hand).
locale_t unicodeLocale() {
    // Built once on first use and kept for the process; the names are tried in order, and only the
    // character-type category is loaded.
    static const locale_t loc = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
            if (l) return l;
        }
        return static_cast<locale_t>(nullptr);
    }();
    return loc;
}

bool isRaw(char32_t c) { return c >= kRawByteBase; }

char32_t mapLower(char32_t c) {
    // ASCII is handled without the locale, which also keeps the collation's fast path independent
    // of it.
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Raw bytes keep their value so they still re-encode to the original byte.
    if (isRaw(c)) return c;
    if (locale_t l = unicodeLocale()) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l));
    // In the fallback, 0xC0..0xDE except 0xD7 moves up 32, and even code points from 0x100 to
    // 0x17F become the next odd one, so 0x100 maps to 0x101.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x100 && c <= 0x17F && c % 2 == 0) return c + 1;
    return c;
}

char32_t mapUpper(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (isRaw(c)) return c;
    if (locale_t l = unicodeLocale()) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l));
    // Mirrors mapLower's fallback: 0xF7 is skipped, and odd code points in 0x100..0x17F move down
    // by one.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c >= 0x100 && c <= 0x17F && c % 2 == 1) return c - 1;
    return c;
}

// Base letters of U+00C0..U+017F ('.' keeps the character itself).
constexpr std::string_view kLatinBase =
    "aaaaaaaceeeeiiii"
    "dnooooo.ouuuuy.s"
    "aaaaaaaceeeeiiii"
    "dnooooo.ouuuuy.y"
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooooorrrrrrssssssss"
    "ttttttuuuuuuuuuuuuwwyyyzzzzzzs";

// The primary weight of a folded character: its base letter.
char32_t primary(char32_t folded) {
    // Only folded characters in 0xC0..0x17F are looked up, indexed from 0xC0; everything else is
    // its own primary weight.
    if (folded >= 0xC0 && folded <= 0x17F) {
        const char b = kLatinBase[folded - 0xC0];
        if (b != '.') return static_cast<char32_t>(b);
    }
    return folded;
}

std::string_view withoutTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// One pass over both texts with a weight per character; the shorter text
// is padded with blanks.
template <class Weight>
int comparePass(std::string_view a, std::string_view b, Weight weight) {
    // Each side advances by its own decoded length, so characters are compared one for one, and a
    // finished side contributes blanks: "ab" against "abc" ends comparing ' ' with 'c' and gives
    // -1.
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        const char32_t ca = i < a.size() ? weight(decodeUtf8(a, i)) : U' ';
        const char32_t cb = j < b.size() ? weight(decodeUtf8(b, j)) : U' ';
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

}  // namespace

// Requires i < s.size(). On success i moves past the whole sequence; on any failure it moves by
// one byte so the next call resynchronizes, and bytes C3 28 give the raw value for C3 and then
// '('.
char32_t decodeUtf8(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) len = 2, c = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0) len = 3, c = b0 & 0x0F;
    else if ((b0 & 0xF8) == 0xF0) len = 4, c = b0 & 0x07;
    // This catches an invalid lead byte or a sequence cut off by the end of the text.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return kRawByteBase + b0;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kRawByteBase + b0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, values past 0x10FFFF and surrogates are also kept as raw bytes rather than
    // characters.
    const bool overlong = (len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kRawByteBase + b0;
    }
    i += len;
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    // A raw value comes back as the single original byte, undoing decodeUtf8.
    if (isRaw(c)) {
        out += static_cast<char>(c - kRawByteBase);
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string toCodePoints(std::string_view s) {
    std::u32string out;
    // The byte count bounds the number of code points, so one reservation suffices.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) out += decodeUtf8(s, i);
    return out;
}

std::string toUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) appendUtf8(out, c);
    return out;
}

// Characters above 0xFFFF take a surrogate pair (4 bytes) in UTF-16; everything else, raw bytes
// included, counts as 2.
size_t utf16Bytes(std::string_view s) {
    size_t bytes = 0;
    for (size_t i = 0; i < s.size();) {
        const char32_t c = decodeUtf8(s, i);
        bytes += (c >= 0x10000 && !isRaw(c)) ? 4 : 2;
    }
    return bytes;
}

char32_t foldCase(char32_t c) {
    // Final sigma folds to the ordinary lowercase sigma so the two compare equal.
    if (c == 0x3C2) return 0x3C3;  // final sigma
    return mapLower(c);
}

std::string upperText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) appendUtf8(out, mapUpper(decodeUtf8(s, i)));
    return out;
}

std::string lowerText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) appendUtf8(out, mapLower(decodeUtf8(s, i)));
    return out;
}

int collateCompare(std::string_view a, std::string_view b) {
    // Trailing blanks are dropped first, so "abc" and "abc  " compare equal.
    a = withoutTrailingBlanks(a);
    b = withoutTrailingBlanks(b);
    // ASCII, the usual case, byte by byte; anything else by characters.
    const size_t n = std::min(a.size(), b.size());
    bool ascii = true;
    for (size_t i = 0; i < n && ascii; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // A byte at or above 0x80 on either side abandons the fast path, and the full passes below
        // restart from the beginning.
        if ((x | y) & 0x80) {
            ascii = false;
        } else if (x != y) {
            const char32_t lx = mapLower(x), ly = mapLower(y);
            if (lx != ly) return lx < ly ? -1 : 1;
        }
    }
    if (ascii) {
        // The longer text's rest against the blanks that pad the shorter.
        const std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
        const int sign = a.size() > n ? 1 : -1;
        if (isAscii(rest)) {
            for (unsigned char c : rest)
                if (c != ' ') return c < ' ' ? -sign : sign;
            return 0;
        }
    }
    // The first pass compares base letters only, and the second breaks ties by folded characters,
    // so texts differing only in accents are ordered but never equal.
    if (int r = comparePass(a, b, [](char32_t c) { return primary(foldCase(c)); })) return r;
    return comparePass(a, b, [](char32_t c) { return foldCase(c); });
}

// Applies the same two-level order to single characters, as LIKE ranges need.
int collateCompareChar(char32_t a, char32_t b) {
    const char32_t fa = foldCase(a), fb = foldCase(b);
    const char32_t pa = primary(fa), pb = primary(fb);
    if (pa != pb) return pa < pb ? -1 : 1;
    if (fa != fb) return fa < fb ? -1 : 1;
    return 0;
}

namespace {

// A parsed LIKE element is a literal, '_' (One), '%' (Any) or a bracket set.
struct PatternItem {
    enum Kind { Char, One, Any, Set } kind;
    char32_t c = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // for Set: [lo, hi]
};

PatternItem item(PatternItem::Kind kind, char32_t c = 0) {
    PatternItem it;
    it.kind = kind;
    it.c = c;
    return it;
}

std::vector<PatternItem> parsePattern(const std::u32string& p, char32_t escape) {
    std::vector<PatternItem> items;
    for (size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        // An escape applies only when another character follows; a trailing escape is kept as a
        // literal.
        if (escape != 0 && c == escape && i + 1 < p.size()) {
            items.push_back(item(PatternItem::Char, p[++i]));
        } else if (c == U'%') {
            // Consecutive '%' collapse into one Any item.
            if (items.empty() || items.back().kind != PatternItem::Any) items.push_back(item(PatternItem::Any));
        } else if (c == U'_') {
            items.push_back(item(PatternItem::One));
        } else if (c == U'[' && p.find(U']', i + 1) != std::u32string::npos) {
            PatternItem set = item(PatternItem::Set);
            size_t k = i + 1;
            if (k < p.size() && p[k] == U'^') {
                set.negated = true;
                ++k;
            }
            // Without '^' the search starts one further, so a ']' right after '[' is a member:
            // "[]a]" is the set of ']' and 'a'. If the only ']' was the skipped one, '[' becomes a
            // literal.
            const size_t close = p.find(U']', k == i + 1 ? k + 1 : k);
            if (close == std::u32string::npos) {
                items.push_back(item(PatternItem::Char, c));
                continue;
            }
            for (; k < close; ++k) {
                // A range needs a character on each side of '-', so "[a-c_]" gives the ranges a..c
                // and _.._; a '-' next to a bracket is a plain member.
                if (k + 2 < close && p[k + 1] == U'-') {
                    set.ranges.emplace_back(p[k], p[k + 2]);
                    k += 2;
                } else {
                    set.ranges.emplace_back(p[k], p[k]);
                }
            }
            items.push_back(std::move(set));
            i = close;
        } else {
            items.push_back(item(PatternItem::Char, c));
        }
    }
    return items;
}

bool itemMatches(const PatternItem& it, char32_t v) {
    switch (it.kind) {
        case PatternItem::One:
            return true;
        case PatternItem::Char:
            // Literal characters compare after case folding only, so accents stay significant
            // here.
            return foldCase(it.c) == foldCase(v);
        case PatternItem::Set: {
            bool in = false;
            for (const auto& [lo, hi] : it.ranges) {
                // Single members compare by folded case, while ranges use the collation order, so
                // their bounds are case-insensitive.
                if (lo == hi ? foldCase(lo) == foldCase(v)
                             : collateCompareChar(lo, v) <= 0 && collateCompareChar(v, hi) <= 0) {
                    in = true;
                    break;
                }
            }
            return in != it.negated;
        }
        case PatternItem::Any:
            // Any is consumed by matchItems itself and never reaches here.
            return false;
    }
    return false;
}

// starP remembers the latest Any and starI the value position where it began; on a mismatch that
// Any absorbs one more character and matching resumes after it.
bool matchItems(const std::vector<PatternItem>& items, const std::u32string& v) {
    size_t p = 0, i = 0;
    size_t starP = std::string::npos, starI = 0;
    while (i < v.size()) {
        if (p < items.size() && items[p].kind == PatternItem::Any) {
            starP = p++;
            starI = i;
        } else if (p < items.size() && itemMatches(items[p], v[i])) {
            ++p;
            ++i;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            i = ++starI;
        } else {
            return false;
        }
    }
    while (p < items.size() && items[p].kind == PatternItem::Any) ++p;
    // Leftover Any items match the empty rest; any other leftover item means the value ran out
    // first.
    return p == items.size();
}

}  // namespace

bool likeMatch(std::string_view value, std::string_view pattern, char32_t escape) {
    const auto items = parsePattern(toCodePoints(pattern), escape);
    std::u32string v = toCodePoints(value);
    // A failed match is retried with the value's trailing blanks removed, so 'abc  ' LIKE 'abc' is
    // true while blanks in the pattern stay significant.
    if (matchItems(items, v)) return true;
    size_t end = v.size();
    while (end > 0 && v[end - 1] == U' ') --end;
    // With no trailing blanks, a second attempt would repeat the first.
    if (end == v.size()) return false;
    v.resize(end);
    return matchItems(items, v);
}

std::string replaceText(std::string_view s, std::string_view from, std::string_view to) {
    // An empty search text leaves the input unchanged.
    if (from.empty()) return std::string(s);
    const std::u32string text = toCodePoints(s);
    std::u32string pat = toCodePoints(from);
    // The search text is folded once; each position of the text is folded as it is compared.
    for (auto& c : pat) c = foldCase(c);
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < text.size()) {
        bool hit = i + pat.size() <= text.size();
        // Matches are taken left to right without overlap, and the replacement is written exactly
        // as given, so replacing 'x' with '-' in 'aXa' gives 'a-a'.
        for (size_t k = 0; hit && k < pat.size(); ++k) hit = foldCase(text[i + k]) == pat[k];
        if (hit) {
            out += to;
            i += pat.size();
        } else {
            // Unmatched code points, raw bytes included, are re-encoded to their original bytes.
            appendUtf8(out, text[i++]);
        }
    }
    return out;
}

}  // namespace tobrix::tsql
