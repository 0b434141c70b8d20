// What the order import asks of the shop once per run rather than once per
// order: the buyers of the waiting orders, read 100 to a request and kept
// for the run, and the on-hold updates of the orders taken over, sent up to
// 100 to a request on a worker thread while the importing goes on.
//
// Exactly once stays as it was: an order is queued for "on-hold" only once
// its sales document (and its payment) is committed, and an order the
// batch did not put on hold keeps its waiting status; the next run meets
// it again, finds its document ("already imported") and only puts it on
// hold then.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/SysECommUtils.h"

namespace tobrix {

// Shop orders waiting to be put on hold.
class TOnHoldBatch {
public:
    // Told the outcome once the order's update was sent: ok, or the error
    // text (the shop's, or why the batch failed). Always told on the thread
    // that queued the order.
    using TDone = std::function<void(bool ok, const std::string& error)>;
    TOnHoldBatch() = default;
    // Waits for the updates in flight and tells their orders.
    ~TOnHoldBatch();
    TOnHoldBatch(const TOnHoldBatch&) = delete;
    TOnHoldBatch& operator=(const TOnHoldBatch&) = delete;

    void Add(long long xOrderId, TDone xDone);
    // Starts sending the queued orders on a worker thread, so that the
    // next orders are imported while the shop works on the batch (the one
    // in flight before is waited for and told first). Up to 100 to a
    // request (orders/batch): a batch that failed as a whole (no answer,
    // an error, an answer that does not list the orders) fails all of its
    // orders; an item answered with an error, or with the order in another
    // status, fails that order alone.
    void Send();
    // Sends the queued orders and waits: every order queued is told.
    void Flush();
    bool Empty() const { return FQueued.empty() && !FInFlight; }
    // Orders whose on-hold the shop did not confirm so far: they stay waiting,
    // and the pass that imported them did not finish its work.
    int Refused() const { return FRefused; }

private:
    int FRefused = 0;
    using TQueue = std::vector<std::pair<long long, TDone>>;
    struct TInFlight {
        TQueue orders;
        std::vector<std::pair<bool, std::string>> results;  // one per order
        std::vector<TMemoEntry> log;                        // the worker's log lines
        std::thread worker;
    };
    // Waits for the batch in flight, writes its log lines and tells its orders.
    void Join();
    TQueue FQueued;
    std::unique_ptr<TInFlight> FInFlight;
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
