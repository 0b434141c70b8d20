// Publishing price, stock and product triggers together. The dispatcher
// hands the triggers of a pass that can go together to PublishTogether
// (SysPublishTogether.h); these are the pieces it and the routines share:
// running a trigger's own steps as the one-by-one routine would, looking
// many SKUs up at once, and sending the changes in batches, all changes of
// one shop product as one item.
//
// Each trigger must end with the status and message the one-by-one path
// would give it, so every trigger runs the very steps of that path and only
// the shop requests are pooled: where a pooled request cannot tell a
// trigger's outcome (the shop refused the batch as a whole, or refused an
// item that carried several triggers' changes), its changes go out again on
// their own, as they would have anyway.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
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
// The same with the lines held in `log`.
void pub_Held(std::vector<TMemoEntry>& log, const std::function<void()>& step);

// The outcome of looking one SKU up in the shop.
struct TSkuFound {
    enum TState { Failed, NotInShop, Found };
    TState State = Failed;
    std::string Error;        // Failed: the text the single look-up's LastErrorMessage would hold
    nlohmann::json Element;   // Found: the product or variation whose SKU it is
};

// Looks the SKUs up (each once), asking for the members kLookUpFields
// names only: those woo_SkuBatchable accepts up to 100 to a request, the
// others one by one with FindProductBySku. A request of several SKUs that
// brings no answer at all fails all of them with its error; one the shop
// refuses, or whose answer runs over one page, is repeated SKU by SKU.
std::map<std::string, TSkuFound> pub_FindSkus(TWooCommerceAPI& api, const std::vector<std::string>& skus);

// The kinds of change a trigger makes to a shop product.
enum class TChangeKind { Price, Stock, Product };

// The changes of a pass, one update per shop product or variation. Each
// kind of change of a product is a part of its update: a later change of
// the same kind replaces the earlier one (every trigger sends the ERP's
// figures as they are now, so the last says all), and the update carries
// the members of all its parts.
class TShopUpdates {
public:
    // Adds a change of the product a look-up found (xElement). False when
    // the element is no product; else xIndex is its update in Items and
    // xShopSku the SKU as the shop holds it.
    bool Add(const nlohmann::json& xElement, TChangeKind xKind, const nlohmann::ordered_json& xBody, size_t& xIndex,
             std::string& xShopSku);
    // Sends the updates (pub_SendUpdates). An update of several parts that
    // the shop answered with an error is sent again part by part, so that
    // each change succeeds or fails as it would on its own.
    void Send(TWooCommerceAPI& xShop);
    // The outcome of one change, after Send: true when the shop took it;
    // else false with the error. xAnswer (when given) receives the product
    // as the shop answered with it (null when it did not).
    bool Outcome(size_t xIndex, TChangeKind xKind, std::string& xError, nlohmann::json* xAnswer = nullptr) const;
    std::vector<TShopUpdate> Items;

private:
    struct TPart {
        TChangeKind Kind;
        nlohmann::ordered_json Body;
        TShopUpdate Sent;  // its own outcome, when it went out on its own
        bool Alone = false;
    };
    std::vector<std::vector<TPart>> FParts;                    // per update, in the order first added
    std::map<std::pair<long long, long long>, size_t> FIndex;  // (parent, id) -> index in Items
};

// A trigger published together with others (PublishTogether): its local
// steps, its changes of the products the look-ups found, and its outcome,
// each phase run with the trigger's log lines held for it (pub_WithTrigger).
class TTogether {
public:
    explicit TTogether(TTrigger& xTrigger) : Trigger(xTrigger) {}
    virtual ~TTogether() = default;
    TTogether(const TTogether&) = delete;
    TTogether& operator=(const TTogether&) = delete;
    // The trigger's local steps, as its one-by-one routine runs them; the
    // SKUs it needs looked up go to xSkus. A trigger these steps settle (a
    // failure) is marked Done.
    virtual void Plan(std::vector<std::string>& xSkus) = 0;
    // Its changes of the products the look-ups found.
    virtual void Add(const std::map<std::string, TSkuFound>& xFound, TShopUpdates& xUpdates) = 0;
    // Its outcome once the changes went out: the trigger is then Done, with
    // the status and message the one-by-one routine would give it.
    virtual void Report(const std::map<std::string, TSkuFound>& xFound, const TShopUpdates& xUpdates) = 0;

protected:
    TTrigger& Trigger;
};

// Sends the updates: products through products/batch, variations through
// products/<parent>/variations/batch, up to 100 items a request, in the
// order given. Each item's outcome comes from its element of the answer. A
// batch that brings no answer fails its items with the request's error; a
// batch the shop refuses as a whole, or whose answer does not match the
// items sent, is sent again item by item.
void pub_SendUpdates(TWooCommerceAPI& api, std::vector<TShopUpdate>& updates);

}  // namespace tobrix
