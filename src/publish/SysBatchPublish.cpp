/*
 * Looks shop SKUs up and sends product and variation updates in pooled requests of up to
 * kPublishBatchSize items, falling back to one request per item wherever a pooled answer cannot
 * tell each item's outcome. pub_FindSkus and pub_SendUpdates split their input into chunks that
 * findChunk and sendChunk each send as one request. TShopUpdates merges the changes of one product
 * or variation, keyed by (parent, id), into a single update. Its Send runs them through
 * pub_SendUpdates and then sends refused multi-part updates again part by part, so that Outcome
 * can report each change separately. pub_Held routes log lines into a trigger's log while its step
 * runs.
 */
#include "publish/SysBatchPublish.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/SysECommUtils.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/api/WooSku.h"
#include "woo/catalogue/TWooProduct.h"

namespace tobrix {

namespace {

using ojson = nlohmann::ordered_json;

// A failed request gives Failed with the API's error text, an empty element gives NotInShop, and
// any other element is parsed and returned as Found.
TSkuFound findOne(TWooCommerceAPI& api, const std::string& sku) {
    TSkuFound f;
    std::string element;
    if (!api.FindProductBySku(sku, element, kLookUpFields)) {
        f.Error = api.LastErrorMessage();
        return f;
    }
    if (element.empty()) {
        f.State = TSkuFound::NotInShop;
        return f;
    }
    f.State = TSkuFound::Found;
    f.Element = nlohmann::json::parse(element);
    return f;
}

// One look-up of up to 100 SKUs.
void findChunk(TWooCommerceAPI& api, const std::vector<std::string>& chunk, std::map<std::string, TSkuFound>& out) {
    auto oneByOne = [&] {
        for (const std::string& sku : chunk) out[sku] = findOne(api, sku);
    };
    // A chunk of one SKU skips the list request and uses the single look-up.
    if (chunk.size() == 1) return oneByOne();
    // Asks for page 1 with a page size of kPublishBatchSize, so a chunk of at most 100 SKUs fits
    // one page unless the shop holds extra products under them.
    if (!api.ListProductsBySkus(chunk, 1, static_cast<int>(kPublishBatchSize), kLookUpFields)) {
        // No answer at all (the shop cannot be reached, the service is
        // closing): one request per SKU would only fail the same way.
        if (api.LastStatus() == 0) {
            for (const std::string& sku : chunk) {
                TSkuFound f;
                f.Error = api.LastErrorMessage();
                out[sku] = std::move(f);
            }
            return;
        }
        // A refused list (non-zero status) is repeated SKU by SKU, so that each SKU gets the error
        // its own look-up would give.
        return oneByOne();
    }
    // More than one page means the shop holds more products under these
    // SKUs than one look-up each would have shown: ask for each.
    std::optional<nlohmann::json> answer = wooj::Parse(api.LastResponse());
    // An answer that does not parse or is not an array also falls back to one look-up per SKU.
    if (!answer || !answer->is_array() || api.XWPTotalPages() > 1) return oneByOne();
    for (const std::string& sku : chunk) {
        TSkuFound f;
        std::string why;
        // Every SKU is matched against the same parsed answer; BadAnswer leaves State at Failed,
        // with the reason as Error.
        switch (woo_MatchSkuParsed(*answer, sku, f.Element, why)) {
            case TSkuMatch::Found: f.State = TSkuFound::Found; break;
            case TSkuMatch::NotInShop: f.State = TSkuFound::NotInShop; break;
            case TSkuMatch::BadAnswer: f.Error = why; break;
        }
        out[sku] = std::move(f);
    }
}

// One batch request of up to 100 items of the same endpoint.
void sendChunk(TWooCommerceAPI& api, std::vector<TShopUpdate>& updates, const std::vector<size_t>& chunk) {
    auto oneByOne = [&] {
        for (size_t i : chunk) pub_SendUpdate(api, updates[i]);
    };
    // A single update goes straight through pub_SendUpdate.
    if (chunk.size() == 1) return oneByOne();
    ojson items = ojson::array();
    for (size_t i : chunk) {
        // Each batch item is the update's id followed by the members of its body.
        ojson item{{"id", updates[i].ID}};
        for (auto it = updates[i].Body.begin(); it != updates[i].Body.end(); ++it) item[it.key()] = it.value();
        items.push_back(std::move(item));
    }
    const std::string body = wooj::AsciiJson(ojson{{"update", std::move(items)}});
    // pub_SendUpdates groups a chunk's items by endpoint, so the first item decides between its
    // parent's variation batch and the product batch.
    const TShopUpdate& first = updates[chunk.front()];
    const bool sent =
        first.Variation ? api.BatchProductVariations(first.ParentID, body) : api.BatchProducts(body);
    if (!sent) {
        // Status 0 means no answer arrived. Every item fails with that error and is marked
        // unanswered, which also keeps TShopUpdates::Send from resending its parts.
        if (api.LastStatus() == 0) {
            for (size_t i : chunk) {
                updates[i].Ok = false;
                updates[i].Error = api.LastErrorMessage();
                updates[i].Answered = false;
            }
            return;
        }
        // The shop answered but refused the batch as a whole, so each item is sent again on its
        // own.
        return oneByOne();
    }
    // The answer lists the items in the order they were sent.
    std::optional<nlohmann::json> answer = wooj::Parse(api.LastResponse());
    const nlohmann::json* done = answer ? wooj::ArrayMember(*answer, "update") : nullptr;
    // An answer without an "update" array holding exactly one entry per item sent cannot be
    // matched, so the chunk goes out again item by item.
    if (!done || done->size() != chunk.size()) return oneByOne();
    for (size_t k = 0; k < chunk.size(); ++k) {
        const nlohmann::json& item = (*done)[k];
        const std::optional<int> id =
            wooj::Member(item, "id") ? wooj::ValueInt(*wooj::Member(item, "id")) : std::nullopt;
        // Each entry must be an object whose id equals the update sent at that position. All
        // entries are checked before any outcome is written, so one mismatch resends the whole
        // chunk.
        if (!item.is_object() || !id || *id != updates[chunk[k]].ID) return oneByOne();
    }
    for (size_t k = 0; k < chunk.size(); ++k) {
        TShopUpdate& u = updates[chunk[k]];
        // BatchItemSucceeded decides each item and fills its Error; the answer element is kept
        // only on success.
        u.Ok = api.BatchItemSucceeded((*done)[k], u.Error);
        u.Answered = true;
        u.Answer = u.Ok ? (*done)[k] : nlohmann::json();
    }
}

}  // namespace

void pub_WithTrigger(TTrigger& t, const std::function<void()>& step) { pub_Held(t.Log, step); }

// Holding is cleared both when step returns and when it throws, and the exception is rethrown.
void pub_Held(std::vector<TMemoEntry>& log, const std::function<void()>& step) {
    syss_HoldMemo(&log);
    try {
        step();
    } catch (...) {
        syss_HoldMemo(nullptr);
        throw;
    }
    syss_HoldMemo(nullptr);
}

// For example, a price trigger and a stock trigger for the same variation share one update with
// two parts. A second price change replaces the body of the first price part.
bool TShopUpdates::Add(const nlohmann::json& xElement, TChangeKind xKind, const nlohmann::ordered_json& xBody,
                       size_t& xIndex, std::string& xShopSku) {
    TWooProduct product;
    if (!pub_LoadProduct(product, xElement.dump())) return false;
    xShopSku = product.Sku;
    TShopUpdate u = pub_ProductUpdate(product, nlohmann::ordered_json::object());
    // The emplace inserts only a new (parent, id); Items and FParts grow together, so an index is
    // valid in both.
    auto [it, added] = FIndex.emplace(std::make_pair(u.ParentID, u.ID), Items.size());
    if (added) {
        Items.push_back(std::move(u));
        FParts.emplace_back();
    }
    xIndex = it->second;
    std::vector<TPart>& parts = FParts[xIndex];
    auto same = std::find_if(parts.begin(), parts.end(), [&](const TPart& p) { return p.Kind == xKind; });
    if (same != parts.end())
        same->Body = xBody;
    else
        parts.push_back(TPart{xKind, xBody, TShopUpdate{}, false});
    return true;
}

void TShopUpdates::Send(TWooCommerceAPI& xShop) {
    // Every update with the members of its parts (a later part's value of
    // the same member wins: all of them are the ERP's figures of now).
    for (size_t i = 0; i < Items.size(); ++i) {
        // Each update's body is rebuilt from its parts, in the order the parts were first added.
        Items[i].Body = nlohmann::ordered_json::object();
        for (const TPart& p : FParts[i])
            for (auto it = p.Body.begin(); it != p.Body.end(); ++it) Items[i].Body[it.key()] = it.value();
    }
    pub_SendUpdates(xShop, Items);
    // An update of several changes that the shop refused: each change on its
    // own, one round per part, so that no round names a product twice.
    for (size_t round = 0;; ++round) {
        std::vector<TShopUpdate> again;
        std::vector<TPart*> owners;
        for (size_t i = 0; i < Items.size(); ++i) {
            // Skipped: updates the shop took; updates that got no answer; single-part updates,
            // whose error is already their part's; and updates with no part for this round.
            if (Items[i].Ok || !Items[i].Answered || FParts[i].size() < 2 || round >= FParts[i].size()) continue;
            TPart& part = FParts[i][round];
            // The copy keeps the update's ids and endpoint but carries only this part's body and a
            // cleared outcome.
            TShopUpdate alone = Items[i];
            alone.Body = part.Body;
            alone.Ok = alone.Answered = false;
            alone.Error.clear();
            alone.Answer = nlohmann::json();
            again.push_back(std::move(alone));
            owners.push_back(&part);
        }
        // The loop ends after as many rounds as the largest part count of any refused update.
        if (again.empty()) break;
        pub_SendUpdates(xShop, again);
        for (size_t k = 0; k < again.size(); ++k) {
            // The part pointers stay valid because FParts is not resized while the rounds run.
            owners[k]->Sent = std::move(again[k]);
            owners[k]->Alone = true;
        }
    }
}

// A part that went out on its own reports its own result; every other part reports the merged
// update's. The at() calls throw std::out_of_range for an index Add never returned.
bool TShopUpdates::Outcome(size_t xIndex, TChangeKind xKind, std::string& xError, nlohmann::json* xAnswer) const {
    const TShopUpdate* u = &Items.at(xIndex);
    for (const TPart& p : FParts.at(xIndex))
        if (p.Kind == xKind && p.Alone) u = &p.Sent;
    xError = u->Error;
    if (xAnswer) *xAnswer = u->Ok ? u->Answer : nlohmann::json();
    return u->Ok;
}

std::map<std::string, TSkuFound> pub_FindSkus(TWooCommerceAPI& api, const std::vector<std::string>& skus) {
    std::map<std::string, TSkuFound> out;
    std::vector<std::string> pooled;
    for (const std::string& sku : skus) {
        if (out.count(sku)) continue;
        // Every SKU gets an entry, Failed by default, so a repeated SKU is caught by the count
        // check and looked up once.
        out[sku] = TSkuFound{};
        if (woo_SkuBatchable(sku))
            pooled.push_back(sku);
        else
            out[sku] = findOne(api, sku);
    }
    // Batchable SKUs are pooled in first-seen order and cut into chunks: 250 SKUs give chunks of
    // 100, 100 and 50.
    for (size_t at = 0; at < pooled.size(); at += kPublishBatchSize) {
        const std::vector<std::string> chunk(pooled.begin() + static_cast<std::ptrdiff_t>(at),
                                             pooled.begin() + static_cast<std::ptrdiff_t>(
                                                                  std::min(pooled.size(), at + kPublishBatchSize)));
        findChunk(api, chunk, out);
    }
    return out;
}

void pub_SendUpdates(TWooCommerceAPI& api, std::vector<TShopUpdate>& updates) {
    // Items by endpoint, each endpoint in the order of its first item.
    std::vector<std::vector<size_t>> groups;
    std::map<std::pair<bool, long long>, size_t> groupOf;
    for (size_t i = 0; i < updates.size(); ++i) {
        // All products share the key (false, 0) and go to one products batch; variations are
        // grouped by parent, each group in the order of its first update.
        const std::pair<bool, long long> key{updates[i].Variation, updates[i].Variation ? updates[i].ParentID : 0};
        auto [it, added] = groupOf.emplace(key, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(i);
    }
    for (const std::vector<size_t>& items : groups) {
        for (size_t at = 0; at < items.size(); at += kPublishBatchSize) {
            const std::vector<size_t> chunk(
                items.begin() + static_cast<std::ptrdiff_t>(at),
                items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), at + kPublishBatchSize)));
            sendChunk(api, updates, chunk);
        }
    }
}

}  // namespace tobrix
