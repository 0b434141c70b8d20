// Reading the answer of a look-up by SKU.
//
// WooCommerce cleans a SKU it is given the way WordPress cleans any text
// field (tags stripped, runs of blanks, tabs and line breaks made one blank,
// the ends trimmed, percent escapes such as "%20" removed) and compares SKUs
// without regard to case. A SKU that cleans to "" or to "0" is "empty" to
// PHP: the shop then applies no filter at all and answers with the newest
// products, so such a look-up must never be sent. An answer may also hold
// more than the product asked for (a comma in the SKU looks up several), so
// the product is the element whose SKU equals the one asked for.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tobrix {

// The SKU as WooCommerce stores and looks it up.
std::string woo_ShopSku(std::string_view sku);

// False when the shop would ignore a look-up by this SKU (it cleans to "" or "0").
bool woo_SkuLookupAllowed(std::string_view sku);

// The text a refused look-up reports.
std::string woo_SkuRefusedText(std::string_view sku);

enum class TSkuMatch {
    Found,      // `element` holds the product or variation
    NotInShop,  // the answer is an array without an element of this SKU
    BadAnswer,  // the answer is not a JSON array; `why` says what it is
};

// Picks from the answer of a SKU look-up (a JSON array) the element whose
// "sku" equals `sku` once both are cleaned as the shop does, without regard
// to case. The first such element wins.
TSkuMatch woo_MatchSku(std::string_view answer, std::string_view sku, nlohmann::json& element, std::string& why);

}  // namespace tobrix
