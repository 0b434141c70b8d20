#include "import/OrderBatches.h"

#include <algorithm>

#include "app/ServiceGlobals.h"
#include "import/ImportSteps.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace {

TOnHoldBatch* gOnHold = nullptr;
TBuyerCache* gBuyers = nullptr;

}  // namespace

void TOnHoldBatch::Add(long long xOrderId, TDone xDone) { FQueued.emplace_back(xOrderId, std::move(xDone)); }

void TOnHoldBatch::Flush() {
    // Taken out first: a Done that queues again does not disturb the walk.
    std::vector<std::pair<long long, TDone>> queued;
    queued.swap(FQueued);
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    for (size_t at = 0; at < queued.size(); at += kOrdersPerStatusBatch) {
        const size_t end = std::min(queued.size(), at + kOrdersPerStatusBatch);
        std::vector<long long> ids;
        for (size_t k = at; k < end; ++k) ids.push_back(queued[k].first);
        std::vector<std::pair<bool, std::string>> results;
        const bool answered = api.SetOrdersStatus(ids, "on-hold", results);
        for (size_t k = at; k < end; ++k) {
            if (!queued[k].second) continue;
            // The outcome is about this order: its lines name it.
            const TOrderInProgress named(queued[k].first);
            if (answered)
                queued[k].second(results[k - at].first, results[k - at].second);
            else
                queued[k].second(false, api.LastErrorMessage());
        }
    }
}

void TBuyerCache::Prefetch(const std::vector<long long>& xIds) {
    std::vector<long long> wanted;
    for (long long id : xIds)
        if (id > 0 && !FRead.count(id) && std::find(wanted.begin(), wanted.end(), id) == wanted.end())
            wanted.push_back(id);
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    for (size_t at = 0; at < wanted.size(); at += kOrdersPerStatusBatch) {
        const std::vector<long long> chunk(
            wanted.begin() + static_cast<std::ptrdiff_t>(at),
            wanted.begin() + static_cast<std::ptrdiff_t>(std::min(wanted.size(), at + kOrdersPerStatusBatch)));
        std::string error;
        std::optional<nlohmann::json> answer;
        if (!api.ListCustomersByIds(chunk))
            error = api.LastErrorMessage();
        else if (!(answer = wooj::Parse(api.LastResponse())) || !answer->is_array())
            error = "The shop's list of customers " + std::to_string(chunk.front()) + ", ... is not a JSON array.";
        if (!error.empty()) {
            for (long long id : chunk) FRead[id] = TRead{false, "", error};
            continue;
        }
        // The buyers found; one not in the answer is read alone when needed.
        for (const nlohmann::json& c : *answer) {
            const nlohmann::json* idMember = wooj::Member(c, "id");
            const std::optional<long long> id = idMember ? wooj::ValueInt64(*idMember) : std::nullopt;
            if (id && std::find(chunk.begin(), chunk.end(), *id) != chunk.end())
                FRead[*id] = TRead{true, c.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace), ""};
        }
    }
}

bool TBuyerCache::Get(long long xId, std::string& xJson, std::string& xError) {
    auto it = FRead.find(xId);
    if (it == FRead.end()) {
        TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
        TRead r;
        r.Ok = api.RetrieveCustomer(xId);
        if (r.Ok)
            r.Json = api.LastResponse();
        else
            r.Error = api.LastErrorMessage();
        // A failed read is not kept: the next order of this buyer tries again.
        if (!r.Ok) {
            xError = r.Error;
            return false;
        }
        it = FRead.emplace(xId, std::move(r)).first;
    }
    xJson = it->second.Json;
    xError = it->second.Error;
    return it->second.Ok;
}

TOnHoldBatch* imp_OnHoldBatch() { return gOnHold; }
TBuyerCache* imp_BuyerCache() { return gBuyers; }

TOrderRun::TOrderRun(TOnHoldBatch& xOnHold, TBuyerCache& xBuyers) {
    gOnHold = &xOnHold;
    gBuyers = &xBuyers;
}

TOrderRun::~TOrderRun() {
    gOnHold = nullptr;
    gBuyers = nullptr;
}

bool imp_PutOnHold(long long xOrderId, const TOnHoldBatch::TDone& xDone) {
    if (TOnHoldBatch* batch = imp_OnHoldBatch()) {
        batch->Add(xOrderId, xDone);
        return true;
    }
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    const bool ok = api.SetOrderStatus(xOrderId, "on-hold");
    if (xDone) xDone(ok, ok ? std::string() : api.LastErrorMessage());
    return ok;
}

}  // namespace tobrix
