// Publishing price and stock triggers together. The dispatcher hands a run
// of consecutive triggers of one kind to a batch routine (BatchStockPrices,
// BatchStockQuantity); these are the pieces the routines share: running a
// trigger's own steps as the one-by-one routine would, looking many SKUs up
// at once, and sending the updates in batches.
//
// Each trigger must end with the status and message the one-by-one path
// would give it, so the batch routines run the very steps of that path for
// every trigger and only the shop requests are pooled: where a pooled
// request cannot tell a trigger's outcome (the shop refused the batch as a
// whole), its items go out one by one as they would have anyway.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/SysECSSControl.h"
#include "publish/SysPublishFrame.h"

namespace tobrix {

class TWooCommerceAPI;

// Items per shop request: SKUs per look-up, updates per batch (the shop's limit).
inline constexpr size_t kPublishBatchSize = 100;

// Runs `step`, a trigger's own part of a batch, with the log lines it writes
// held in t.Log (written when the dispatcher writes the trigger's outcome).
void pub_WithTrigger(TTrigger& t, const std::function<void()>& step);

// The outcome of looking one SKU up in the shop.
struct TSkuFound {
    enum TState { Failed, NotInShop, Found };
    TState State = Failed;
    std::string Error;        // Failed: the text the single look-up's LastErrorMessage would hold
    nlohmann::json Element;   // Found: the product or variation whose SKU it is
};

// Looks the SKUs up (each once): those woo_SkuBatchable accepts up to 100 to
// a request, the others one by one with FindProductBySku. A request of
// several SKUs that brings no answer at all fails all of them with its
// error; one the shop refuses, or whose answer runs over one page, is
// repeated SKU by SKU. With `fields` (a comma-separated list of members,
// "id" and "sku" among them) the pooled look-ups answer only those members.
std::map<std::string, TSkuFound> pub_FindSkus(TWooCommerceAPI& api, const std::vector<std::string>& skus,
                                              const std::string& fields = "");

// The updates of a run, one per shop product or variation: a product that
// several triggers change is sent once, with the body of the last.
class TShopUpdates {
public:
    // Adds the change of the product a look-up found (xElement) to xBody.
    // False when the element is no product; else xIndex is its update in
    // Items and xShopSku the SKU as the shop holds it.
    bool Add(const nlohmann::json& xElement, const nlohmann::ordered_json& xBody, size_t& xIndex,
             std::string& xShopSku);
    std::vector<TShopUpdate> Items;

private:
    std::map<std::pair<long long, long long>, size_t> FIndex;  // (parent, id) -> index in Items
};

// Sends the updates: products through products/batch, variations through
// products/<parent>/variations/batch, up to 100 items a request, in the
// order given. Each item's outcome comes from its element of the answer. A
// batch that brings no answer fails its items with the request's error; a
// batch the shop refuses as a whole, or whose answer does not match the
// items sent, is sent again item by item.
void pub_SendUpdates(TWooCommerceAPI& api, std::vector<TShopUpdate>& updates);

}  // namespace tobrix
