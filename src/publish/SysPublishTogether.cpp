/*
 * Publishes a mixed set of triggers in four passes. Each trigger is mapped to a together-handler,
 * which plans the SKUs it needs. All SKUs are then looked up in one call. Every handler adds its
 * updates to one shared update set, which is sent once, and then each handler reports its outcome.
 * A trigger with no handler is failed at once and skipped in the later passes.
 */
#include "publish/SysPublishTogether.h"

#include <map>
#include <memory>

#include "db/SysFuncGlobal.h"
#include "publish/SysBatchPublish.h"
#include "publish/SysProductPrices.h"
#include "publish/SysProductQuantities.h"
#include "publish/SysProducts.h"

namespace tobrix {

namespace {

std::unique_ptr<TTogether> togetherOf(TTrigger& t, TWooCommerceAPI& shop) {
    const std::string type = sfg_Trim(t.TxTp);
    // STKSP is matched as a prefix of the untrimmed type, while the other types are compared after
    // trimming.
    if (t.TxTp.starts_with("STKSP")) return spp_Together(t);
    if (type == "STKBAL") return spq_Together(t);
    if (type == "STKMSA" || type == "STKMSU") return sysp_Together(t, shop);
    return nullptr;
}

}  // namespace

void PublishTogether(std::vector<TTrigger>& xTriggers, TWooCommerceAPI& xShop) {
    std::vector<std::unique_ptr<TTogether>> work;
    std::vector<std::string> skus;
    for (TTrigger& t : xTriggers) {
        // A null handler is pushed as well, so every later pass has to test each entry before
        // using it.
        work.push_back(togetherOf(t, xShop));
        if (work.back()) {
            work.back()->Plan(skus);
            continue;
        }
        t.Done = true;
        t.Ok = false;
        t.ReturnMsg = "ERROR - Transaction Type [" + t.TxTp + "] is not published together with others.";
        t.Log.push_back(TMemoEntry{t.ReturnMsg, lmtError, ldNone});
    }
    const std::map<std::string, TSkuFound> found = pub_FindSkus(xShop, skus);
    TShopUpdates updates;
    for (auto& w : work)
        if (w) w->Add(found, updates);
    updates.Send(xShop);
    for (auto& w : work)
        if (w) w->Report(found, updates);
}

}  // namespace tobrix
