/*
 * Batches the shop calls of an order import. TOnHoldBatch queues on-hold status updates, each with
 * a callback. Send moves the queue into a TInFlight and sets the statuses on a worker thread in
 * chunks of kOrdersPerStatusBatch. Join waits for that thread, writes its held log lines and calls
 * each callback on the calling thread. TBuyerCache reads customers by id, in chunks through
 * Prefetch or singly through Get, and keeps them. TOrderRun publishes both objects through
 * file-level pointers for its lifetime; without a run, imp_PutOnHold sets the status at once.
 */
#include "import/OrderBatches.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "app/ServiceGlobals.h"
#include "import/ImportSteps.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace {

// These are non-null only while a TOrderRun lives.
TOnHoldBatch* gOnHold = nullptr;
TBuyerCache* gBuyers = nullptr;

}  // namespace

void TOnHoldBatch::Add(long long xOrderId, TDone xDone) { FQueued.emplace_back(xOrderId, std::move(xDone)); }

TOnHoldBatch::~TOnHoldBatch() { Join(); }

void TOnHoldBatch::Send() {
    // A flight still running is finished first, so a batch has at most one worker.
    Join();
    if (FQueued.empty()) return;
    FInFlight = std::make_unique<TInFlight>();
    // The swap leaves the queue empty, so later Adds start the next flight.
    FInFlight->orders.swap(FQueued);
    TInFlight* flight = FInFlight.get();
    // No thread to be had: the orders are told the update was not sent.
    try {
        // The worker touches only its own TInFlight, which Join keeps alive until after the join.
        flight->worker = std::thread([flight] {
        // The log is the importing thread's: this thread's lines (a retry
        // said) are kept for it.
        syss_HoldThreadMemo(&flight->log);
        const std::vector<std::pair<long long, TDone>>& orders = flight->orders;
        try {
            TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
            for (size_t at = 0; at < orders.size(); at += kOrdersPerStatusBatch) {
                const size_t end = std::min(orders.size(), at + kOrdersPerStatusBatch);
                std::vector<long long> ids;
                for (size_t k = at; k < end; ++k) ids.push_back(orders[k].first);
                std::vector<std::pair<bool, std::string>> results;
                // A refused chunk gives every order in it the API's last error, keeping results in
                // step with orders: 3 ids failing adds 3 failed entries.
                if (api.SetOrdersStatus(ids, "on-hold", results))
                    flight->results.insert(flight->results.end(), results.begin(), results.end());
                else
                    flight->results.insert(flight->results.end(), end - at, {false, api.LastErrorMessage()});
            }
        } catch (const std::exception& e) {
            // An exception fails only the orders not yet answered; those already answered keep
            // their results.
            flight->results.resize(orders.size(), {false, e.what()});
        }
        syss_HoldThreadMemo(nullptr);
        });
    } catch (const std::exception&) {
    }
}

void TOnHoldBatch::Flush() {
    Send();
    Join();
}

void TOnHoldBatch::Join() {
    if (!FInFlight) return;
    // FInFlight is cleared before any callback runs.
    const std::unique_ptr<TInFlight> flight = std::move(FInFlight);
    if (flight->worker.joinable()) flight->worker.join();
    syss_WriteHeld(flight->log);
    // Orders with no result, such as when the thread could not be started, are reported as not
    // sent.
    flight->results.resize(flight->orders.size(), {false, "The status update was not sent."});
    for (size_t k = 0; k < flight->orders.size(); ++k) {
        const auto& [id, done] = flight->orders[k];
        if (!done) continue;
        // The outcome is about this order: its lines name it.
        const TOrderInProgress named(id);
        // FRefused counts each failed order that has a callback.
        if (!flight->results[k].first) ++FRefused;
        done(flight->results[k].first, flight->results[k].second);
    }
}

void TBuyerCache::Prefetch(const std::vector<long long>& xIds) {
    // Keeps positive ids not yet read, each once: {5, 5, 0, 7} with 7 already read gives {5}.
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
        // If a chunk's request or answer fails, every id in it is recorded with the error, so Get
        // returns that error without a new request.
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
            // Only ids asked for in this chunk are kept; an entry without a numeric id is skipped.
            if (id && std::find(chunk.begin(), chunk.end(), *id) != chunk.end())
                FRead[*id] = TRead{true, c.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace), ""};
        }
    }
}

bool TBuyerCache::Get(long long xId, std::string& xJson, std::string& xError) {
    auto it = FRead.find(xId);
    // For an id not yet read, Get makes one request for that customer and stores only a successful
    // answer.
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

// The run's objects must outlive it; the destructor clears both pointers.
TOrderRun::TOrderRun(TOnHoldBatch& xOnHold, TBuyerCache& xBuyers) {
    gOnHold = &xOnHold;
    gBuyers = &xBuyers;
}

TOrderRun::~TOrderRun() {
    gOnHold = nullptr;
    gBuyers = nullptr;
}

bool imp_PutOnHold(long long xOrderId, const TOnHoldBatch::TDone& xDone) {
    // Within a run, the update is only queued and counted as accepted; the callback runs later, in
    // Join.
    if (TOnHoldBatch* batch = imp_OnHoldBatch()) {
        batch->Add(xOrderId, xDone);
        return true;
    }
    // Outside a run, one immediate request is made and the callback is called here with its
    // result.
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    const bool ok = api.SetOrderStatus(xOrderId, "on-hold");
    if (xDone) xDone(ok, ok ? std::string() : api.LastErrorMessage());
    return ok;
}

}  // namespace tobrix
