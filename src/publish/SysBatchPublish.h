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

namespace tobrix {

class TWooCommerceAPI;

// Items per shop request: SKUs per look-up, updates per batch (the shop's limit).
inline constexpr size_t kPublishBatchSize = 100;

// Runs `step` with the trigger in the sysb_ globals and the log lines it
// writes held in t.Log; afterwards t.ReturnMsg and t.Status are what the step
// left in sysb_ReturnMsg and sysb_Status.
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
// repeated SKU by SKU.
std::map<std::string, TSkuFound> pub_FindSkus(TWooCommerceAPI& api, const std::vector<std::string>& skus);

// One change of a shop product or variation.
struct TShopUpdate {
    bool Variation = false;
    long long ParentID = 0;  // the variable product of a variation
    long long ID = 0;
    nlohmann::ordered_json Body = nlohmann::ordered_json::object();  // the members to set
    bool Ok = false;         // set by pub_SendUpdates
    std::string Error;       // the text a single update's LastErrorMessage would hold
};

// Sends the updates: products through products/batch, variations through
// products/<parent>/variations/batch, up to 100 items a request, in the
// order given. Each item's outcome comes from its element of the answer. A
// batch that brings no answer fails its items with the request's error; a
// batch the shop refuses as a whole, or whose answer does not match the
// items sent, is sent again item by item.
void pub_SendUpdates(TWooCommerceAPI& api, std::vector<TShopUpdate>& updates);

}  // namespace tobrix
