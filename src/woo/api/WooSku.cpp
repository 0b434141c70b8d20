/*
 * Reproduces the shop's cleaning of a SKU. It serves two purposes: a look-up the shop would ignore
 * is refused, and an answer is matched to the SKU asked for. woo_ShopSku strips tags, squeezes
 * whitespace and removes percent escapes. woo_SkuLookupAllowed and woo_MatchSku both compare
 * through it, the latter case-insensitively over each element of the parsed answer array.
 */
#include "woo/api/WooSku.h"

#include <cctype>

#include "db/SysFuncGlobal.h"
#include "woo/WooRecordJson.h"

namespace tobrix {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Tags go; a "<" that opens no tag (no ">" before the next "<") stays as "&lt;".
std::string stripTags(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '<') {
            out += s[i];
            continue;
        }
        // A tag runs to the first ">" only if no other "<" comes first. For example, "a<b<i>c"
        // keeps the first "<" as "&lt;" and drops "<i>", giving "a&lt;bc".
        const size_t end = s.find_first_of("<>", i + 1);
        if (end != std::string_view::npos && s[end] == '>') {
            i = end;
        } else {
            out += "&lt;";
        }
    }
    return out;
}

// Runs of blanks (and, with `allWhite`, tabs and line breaks) become one blank; the ends are trimmed.
std::string squeeze(std::string_view s, bool allWhite) {
    std::string out;
    bool gap = false;
    for (char c : s) {
        const bool white = c == ' ' || (allWhite && (c == '\t' || c == '\n' || c == '\r'));
        if (white) {
            gap = true;
            continue;
        }
        // A blank is written only between two kept characters, so leading and trailing runs
        // vanish. For example, " a \t b " with allWhite gives "a b".
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

}  // namespace

std::string woo_ShopSku(std::string_view sku) {
    // Text without any "<" skips stripTags, so it never gains "&lt;".
    std::string s = sku.find('<') == std::string_view::npos ? std::string(sku) : stripTags(sku);
    s = squeeze(s, true);
    // Removing one escape may join the characters around it into another.
    bool removed = false;
    for (;;) {
        size_t at = std::string::npos;
        // Each pass rescans from the start, so escapes formed by a removal are removed as well.
        // For example, "%2%200" first loses the "%20" at index 2, which leaves "%20", and then
        // loses that too, ending as "".
        for (size_t i = 0; i + 2 < s.size(); ++i)
            if (s[i] == '%' && isHex(s[i + 1]) && isHex(s[i + 2])) {
                at = i;
                break;
            }
        if (at == std::string::npos) break;
        s.erase(at, 3);
        removed = true;
    }
    // The second squeeze only joins the blanks left on either side of removed escapes. Tabs and
    // line breaks were already gone after the first pass, and removal adds none.
    return removed ? squeeze(s, false) : s;
}

bool woo_SkuLookupAllowed(std::string_view sku) {
    const std::string s = woo_ShopSku(sku);
    // For example, "<b>0</b>" cleans to "0" and " %20 " cleans to "", so both are refused.
    return !s.empty() && s != "0";
}

std::string woo_SkuRefusedText(std::string_view sku) {
    return "The SKU \"" + std::string(sku) +
           "\" cannot be looked up: the shop ignores an empty SKU or \"0\" and would answer with unrelated products.";
}

TSkuMatch woo_MatchSku(std::string_view answer, std::string_view sku, nlohmann::json& element, std::string& why) {
    std::optional<nlohmann::json> parsed = wooj::Parse(answer);
    // A parse failure and a parse that is not an array differ only in the text of `why`. Both
    // return BadAnswer and leave `element` as it was.
    if (!parsed || !parsed->is_array()) {
        why = parsed ? "The shop's answer to the look-up of SKU \"" + std::string(sku) + "\" is not a JSON array."
                     : "The shop's answer to the look-up of SKU \"" + std::string(sku) + "\" is not JSON.";
        return TSkuMatch::BadAnswer;
    }
    const std::string wanted = woo_ShopSku(sku);
    // Elements without a string "sku" are skipped rather than treated as errors. When no element
    // matches, NotInShop is returned and `element` is left untouched.
    for (const nlohmann::json& e : *parsed) {
        const nlohmann::json* s = wooj::Member(e, "sku");
        if (s && s->is_string() && sfg_SameText(woo_ShopSku(s->get_ref<const std::string&>()), wanted)) {
            element = e;
            return TSkuMatch::Found;
        }
    }
    return TSkuMatch::NotInShop;
}

}  // namespace tobrix
