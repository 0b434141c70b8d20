// What the order import asks of the shop once per run rather than once per
// order: the buyers of the waiting orders, read a page's worth at a time
// and kept for the run, and the on-hold updates of the orders taken over,
// sent up to 100 to a request.
//
// Exactly once stays as it was: an order is queued for "on-hold" only once
// its sales document (and its payment) is committed, and an order the
// batch did not put on hold keeps its waiting status; the next run meets
// it again, finds its document ("already imported") and only puts it on
// hold then.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tobrix {

// Shop orders waiting to be put on hold.
class TOnHoldBatch {
public:
    // Told the outcome once the order's update was sent: ok, or the error
    // text (the shop's, or why the batch failed).
    using TDone = std::function<void(bool ok, const std::string& error)>;
    void Add(long long xOrderId, TDone xDone);
    // Sends the queued orders, up to 100 to a request (orders/batch), and
    // tells each its outcome: a batch that failed as a whole (no answer, an
    // error, an answer that does not list the orders) fails all of its
    // orders; an item answered with an error, or with the order in another
    // status, fails that order alone.
    void Flush();
    bool Empty() const { return FQueued.empty(); }

private:
    std::vector<std::pair<long long, TDone>> FQueued;
};

// The buyers of a run's orders, each read from the shop once.
class TBuyerCache {
public:
    // Reads the buyers among xIds that this run has not read yet, 100 to a
    // request: customers?include=<ids>&role=all (any role, as a read by id).
    // A request that fails leaves its buyers with that request's error.
    void Prefetch(const std::vector<long long>& xIds);
    // The buyer as the shop answered with it (JSON); one the look-ups did
    // not bring (not asked for, not found) is read alone
    // (RetrieveCustomer). False with the reason when it cannot be read.
    bool Get(long long xId, std::string& xJson, std::string& xError);

private:
    struct TRead {
        bool Ok = false;
        std::string Json, Error;
    };
    std::map<long long, TRead> FRead;
};

// The run in progress: its on-hold batch and buyer cache (set by
// ProcessOrders for the run; nullptr outside one).
TOnHoldBatch* imp_OnHoldBatch();
TBuyerCache* imp_BuyerCache();

// Installs a run's batch and cache for its lifetime.
class TOrderRun {
public:
    TOrderRun(TOnHoldBatch& xOnHold, TBuyerCache& xBuyers);
    ~TOrderRun();
    TOrderRun(const TOrderRun&) = delete;
    TOrderRun& operator=(const TOrderRun&) = delete;
};

// Puts a shop order on hold: queued in the run's batch when a run is in
// progress (xDone is told when the batch is sent), else sent at once.
// Returns false only when it was sent at once and failed.
bool imp_PutOnHold(long long xOrderId, const TOnHoldBatch::TDone& xDone);

// Orders a status update carries at most (the shop's batch limit).
inline constexpr size_t kOrdersPerStatusBatch = 100;

}  // namespace tobrix
