// The on-hold updates of a run go to the shop as one orders/batch. Every
// way that request can fail, wholly or in part, leaves the orders it did
// not put on hold waiting with an error naming each of them; the next run
// meets them again, finds their documents and only puts them on hold: one
// document and one payment per order whatever the answer was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "OrderShop.h"
#include "db/MachineConfig.h"
#include "import/SysOrders.h"

namespace tobrix::test {
namespace {

class OnHoldBatchTest : public OrderImportTest {
public:
    // Three waiting orders (two paid by card, one cash on delivery), listed
    // by the shop newest first: the batch carries them as c, b, a.
    std::vector<long long> addThree() {
        std::vector<long long> ids;
        ids.push_back(addOrder(shopOrder(++next, Json::array({line("TEA-RB-250", 2, "20.00", "3.00")}),
                                         paidByCard("23.00"))));
        ids.push_back(addOrder(shopOrder(++next, Json::array({line("TSHIRT", 1, "12.00", "1.80")}))));
        ids.push_back(addOrder(shopOrder(++next, Json::array({line("TEA-RB-250", 1, "10.00", "1.50")}),
                                         paidByCard("11.50"))));
        return ids;
    }
    // A canned answer to the batch: one item per order, newest first.
    void answerBatch(const std::vector<Json>& items) {
        woosim::Fault f;
        f.kind = woosim::FaultKind::Canned;
        f.path = "orders/batch";
        f.status = 200;
        f.body = Json{{"update", items}}.dump();
        f.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
        f.times = 1;
        sim->addFault(f);
    }
    void strike(woosim::FaultKind kind, int delayMs = 0) {
        woosim::Fault f;
        f.kind = kind;
        f.path = "orders/batch";
        f.delayMs = delayMs;
        f.times = 1;
        sim->addFault(f);
    }
    static Json item(long long id, const std::string& status) { return Json{{"id", id}, {"status", status}}; }
    static Json refused(long long id) {
        return Json{{"id", id},
                    {"error",
                     {{"code", "woocommerce_rest_shop_order_invalid_id"},
                      {"message", "Invalid ID."},
                      {"data", {{"status", 400}}}}}};
    }
    std::string failure(long long id) const { return "Error updating sales order (" + std::to_string(id) + ") status."; }

    long long next = 4000;
};

TEST_F(OnHoldBatchTest, EveryPartialAnswerLeavesTheOrdersItMissedWaitingAndTheNextRunHealsThem) {
    gSettings.httpRetries = 0;  // one answer per batch (the client's retries are tested with the client)
    gSettings.httpTimeout = 1;
    struct Case {
        const char* name;
        // Sets the fault for orders a, b, c; the orders the batch did not
        // put on hold (by index) and what their error says.
        std::function<void(OnHoldBatchTest&, const std::vector<long long>&)> fault;
        std::vector<int> missed;
        std::string says;
        bool doneInShop = false;  // the shop did it, only its answer was lost
    };
    const std::vector<Case> cases = {
        {"the whole batch 5xx",
         [](OnHoldBatchTest& t, const std::vector<long long>&) { t.strike(woosim::FaultKind::ServerErrorHtml); },
         {0, 1, 2}, "500"},
        {"the batch times out",
         [](OnHoldBatchTest& t, const std::vector<long long>&) { t.strike(woosim::FaultKind::Hang, 4000); },
         {0, 1, 2}, "Reason: "},
        {"the answer is lost after the shop did it",
         [](OnHoldBatchTest& t, const std::vector<long long>&) { t.strike(woosim::FaultKind::SlowAnswer, 4000); },
         {0, 1, 2}, "Reason: ", true},
        {"an answer that is not JSON",
         [](OnHoldBatchTest& t, const std::vector<long long>&) { t.strike(woosim::FaultKind::MalformedJson); },
         {0, 1, 2}, "Reason: "},
        {"one item refused",
         [](OnHoldBatchTest& t, const std::vector<long long>& ids) {
             t.answerBatch({item(ids[2], "on-hold"), refused(ids[1]), item(ids[0], "on-hold")});
         },
         {1}, "Invalid ID."},
        {"one item in another status",
         [](OnHoldBatchTest& t, const std::vector<long long>& ids) {
             t.answerBatch({item(ids[2], "processing"), item(ids[1], "on-hold"), item(ids[0], "on-hold")});
         },
         {2}, "the order in status \"processing\", not \"on-hold\""},
        {"an answer without one of the orders",
         [](OnHoldBatchTest& t, const std::vector<long long>& ids) {
             t.answerBatch({item(ids[2], "on-hold"), item(ids[1], "on-hold")});
         },
         {0, 1, 2}, "does not list the orders sent"},
        {"an answer naming other orders",
         [](OnHoldBatchTest& t, const std::vector<long long>& ids) {
             t.answerBatch({item(ids[2], "on-hold"), item(ids[0], "on-hold"), item(ids[1], "on-hold")});
         },
         {0, 1, 2}, "does not list the orders sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<long long> ids = addThree();
        syss_Reset();
        sim->clearFaults();
        c.fault(*this, ids);
        // Orders left waiting: the pass did not finish its work.
        EXPECT_FALSE(ProcessOrders()) << logText();
        sim->clearFaults();
        for (int k = 0; k < 3; ++k) {
            const long long id = ids[static_cast<size_t>(k)];
            const bool missed = std::find(c.missed.begin(), c.missed.end(), k) != c.missed.end();
            EXPECT_EQ(documents(id), 1) << id << "\n" << logText();
            EXPECT_EQ(payments(id), k == 1 ? 0 : 1) << id;
            // Each order the batch missed is named with the reason; one it
            // put on hold is not.
            bool named = false;
            for (const std::string& l : syss_MemoLines())
                named = named || (l.find(failure(id)) != std::string::npos && l.find(c.says) != std::string::npos);
            EXPECT_EQ(named, missed) << id << "\n" << logText();
            if (k != 1) {
                EXPECT_EQ(logged("Order \"" + std::to_string(id) + "\" was successfully created"), !missed) << id;
            }
            if (missed && !c.doneInShop) {
                EXPECT_EQ(shopStatus(id), "processing") << id;
            }
        }
        // The next run: no second document or payment, every order on hold.
        syss_Reset();
        EXPECT_TRUE(ProcessOrders()) << logText();
        for (int k = 0; k < 3; ++k) {
            const long long id = ids[static_cast<size_t>(k)];
            EXPECT_EQ(documents(id), 1) << id;
            EXPECT_EQ(payments(id), k == 1 ? 0 : 1) << id;
            EXPECT_EQ(shopStatus(id), "on-hold") << id;
        }
        expectBalancedJournals();
    }
}

}  // namespace
}  // namespace tobrix::test
