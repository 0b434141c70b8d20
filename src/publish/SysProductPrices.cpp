/*
 * Publishes a changed selling price to the shop. GetLocalProductPrice reads the item's price row,
 * joined to its online-ranged stock master, and asks sk_GetSellPrice for the price valid today,
 * storing it in the unit-wide FPriceRow. PreparePrice turns that row into a TPriceUpdate in the
 * shop's currency. UpdateProductPrices sends it by SKU and passes each outcome to one of the end
 * functions. TPriceTogether runs the same local steps in Plan, queues the same body in Add and
 * ends through the same functions in Report. Because of the shared FPriceRow, PreparePrice must
 * follow GetLocalProductPrice for the same trigger.
 */
#include "publish/SysProductPrices.h"

#include <map>
#include <optional>

#include "app/ServiceGlobals.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysSTK.h"
#include "publish/SysBatchPublish.h"
#include "publish/SysPublishFrame.h"
#include "publish/SysPublishValues.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace SysProductPrices {

// Written only by GetLocalProductPrice, which resets it first so a failed look-up leaves no price
// from an earlier trigger, and read by PreparePrice.
TPriceRow FPriceRow;

// The trimmed link code wins over the stock code: a LinkCode of "  " gives the StockCode, and " B1
// " gives "B1".
std::string TPriceRow::Sku() const { return sfg_Trim(LinkCode).empty() ? StockCode : sfg_Trim(LinkCode); }

namespace {

// With an empty reason the text ends in "Reason: ", the form GetLocalProductPrice gives its
// look-up for database errors.
std::string failureText(const std::string& sku, const std::string& reason) {
    return "Error updating selling price for the SKU: " + sku + ". Reason: " + reason;
}

}  // namespace

bool PreparePrice(TTrigger& xTrigger, TPriceUpdate& xUpdate) {
    // Cleared first so a failing return leaves no figures from an earlier call, and the SKU is set
    // before any check so every failure message names it.
    xUpdate = TPriceUpdate{};
    xUpdate.Sku = FPriceRow.Sku();
    const std::string priceCode = sfcor_GetParam("CO", 62);
    // sk_GetSellPrice leaves a record id of 0 when no price row under the code is valid today.
    if (FPriceRow.PriceRecID == 0)
        return pub_Fail(xTrigger,
                        failureText(xUpdate.Sku, "No selling price under price code \"" + priceCode +
                                                     "\" is valid today."),
                        lmtError);
    // A price of 0 would make the product free in the shop.
    if (FPriceRow.Incl == 0)
        return pub_Fail(xTrigger,
                        failureText(xUpdate.Sku, "The selling price under price code \"" + priceCode +
                                                     "\" is 0; a product is never offered free of charge."),
                        lmtError);
    TShopCurrency currency;
    // The SYS/162 check applies only when currency conversion is switched on (gCCYActive "Y").
    if (gCCYActive == "Y" && sfg_Trim(sfcor_GetParam("SYS", 162)).empty())
        return pub_Fail(xTrigger,
                        failureText(xUpdate.Sku, "The shop currency (parameter SYS/162) is not set, so the price "
                                                 "cannot be converted."),
                        lmtError);
    // On failure, pub_GetShopCurrency and pub_CheckPrice leave their reason in gErrorMsg, which
    // becomes the message's reason.
    if (!pub_GetShopCurrency(currency)) return pub_Fail(xTrigger, failureText(xUpdate.Sku, gErrorMsg), lmtError);
    xUpdate.Price = pub_ShopPrice(FPriceRow.Incl, currency);
    if (!pub_CheckPrice(xUpdate.Sku, xUpdate.Price))
        return pub_Fail(xTrigger, failureText(xUpdate.Sku, gErrorMsg), lmtError);
    // The text form is what goes into the body and into the success message, so both show the same
    // figure.
    xUpdate.PriceText = pub_DecimalText(xUpdate.Price);
    return true;
}

// Logged as a warning with direction ldIn; the return value is whatever pub_Fail gives for the
// trigger.
bool LookupFailed(TTrigger& xTrigger, const TPriceUpdate& xUpdate, const std::string& xError) {
    return pub_Fail(xTrigger, failureText(xUpdate.Sku, xError), lmtWarning, ldIn);
}

// Returns true: a SKU the shop does not hold ends the trigger successfully, with only an
// information memo.
bool NotInShop(TTrigger& xTrigger, const TPriceUpdate& xUpdate) {
    xTrigger.ReturnMsg = "SKU (" + xUpdate.Sku + ") is not in the shop; no selling price was sent.";
    syss_WriteMemo(xTrigger.ReturnMsg, lmtInformation, ldNone);
    return true;
}

bool InvalidProduct(TTrigger& xTrigger, const TPriceUpdate& xUpdate) {
    return pub_Fail(xTrigger,
                    "[UpdateProductPrices] An error occurred while updating product price for SKU: " + xUpdate.Sku +
                        ". Reason: The provided JSON string is invalid and could not be loaded.",
                    lmtWarning);
}

// xShopSku is the SKU the shop reported for the product, so the success message shows the shop's
// spelling rather than the local one.
bool UpdateDone(TTrigger& xTrigger, const TPriceUpdate& xUpdate, const std::string& xShopSku, bool xOk,
                const std::string& xError) {
    if (!xOk) return pub_Fail(xTrigger, failureText(xUpdate.Sku, xError), lmtWarning, ldIn);
    xTrigger.ReturnMsg =
        "Success! The new selling price for the SKU (" + xShopSku + ") is " + xUpdate.PriceText + ".";
    syss_WriteMemo(xTrigger.ReturnMsg, lmtInformation, ldNone);
    return true;
}

namespace {

// The body carries only "regular_price"; no other product field is part of it.
nlohmann::ordered_json priceBody(const TPriceUpdate& u) { return {{"regular_price", u.PriceText}}; }

void closeQueries() {
    // Nothing to close when no data module exists.
    if (!gData) return;
    gData->vQuery1.Close();
    gData->vLoadQuery1.Close();
}

}  // namespace

}  // namespace SysProductPrices

using namespace SysProductPrices;

bool GetLocalProductPrice(TTrigger& xTrigger) {
    FPriceRow = TPriceRow{};
    // Computed from the trigger rather than FPriceRow, which is empty until the look-up has run.
    const std::string sku = sfg_Trim(xTrigger.LinkCode).empty() ? xTrigger.StockCode : sfg_Trim(xTrigger.LinkCode);
    const std::string priceCode = sfcor_GetParam("CO", 62);
    TTriggerLookUp look;
    // The INNER JOIN on OnlineRange "Y" makes an item not ranged to the online store come back as
    // not found, with the NotFound message.
    look.Lines = {"SELECT T0.StockCode, T0.LinkCode, T0.Excl, T0.Incl",
                  "  FROM STKPrice T0",
                  " INNER JOIN STKMaster T1",
                  "    ON T1.CO = T0.CO",
                  "   AND T1.Branch = T0.Branch",
                  "   AND T1.StockCode = T0.StockCode",
                  "   AND T1.LinkCode = T0.LinkCode",
                  "   AND T1.OnlineRange = " + quote("Y"),
                  " WHERE T0.CO = " + quote(xTrigger.CO),
                  "   AND T0.Branch = " + quote(gStkBranch),
                  "   AND T0.StockCode = " + quote(xTrigger.StockCode),
                  "   AND T0.LinkCode = " + quote(xTrigger.LinkCode),
                  "   AND T0.PriceCode = " + quote(priceCode)};
    look.Failed = failureText(sku, "");
    look.NotFound = failureText(sku, "SKU not found in local inventory.");
    look.NotFoundType = lmtError;
    // The callback copies only the codes; the prices come from sk_GetSellPrice, which picks the
    // price row valid today.
    if (!pub_LookUp(xTrigger, look, [](TQuery& q) {
            FPriceRow.StockCode = q.FieldByName("StockCode").AsString();
            FPriceRow.LinkCode = q.FieldByName("LinkCode").AsString();
        }))
        return false;
    // The item may have several price rows under the code: the one valid
    // today counts, the same one whatever order the server returns them in.
    if (!sk_GetSellPrice(FPriceRow.StockCode, FPriceRow.LinkCode, priceCode, xTrigger.CO, gStkBranch))
        return pub_Fail(xTrigger, failureText(sku, gErrorMsg), lmtError);
    // sk_GetSellPrice leaves its result in the globals gPExcl, gPIncl and gIRecID, which are
    // copied here before any other call can change them.
    FPriceRow.Excl = gPExcl;
    FPriceRow.Incl = gPIncl;
    FPriceRow.PriceRecID = gIRecID;
    return true;
}

bool UpdateProductPrices(TTrigger& xTrigger, TWooCommerceAPI& xShop) {
    TPriceUpdate u;
    if (!PreparePrice(xTrigger, u)) return false;
    const TSkuUpdate r = pub_UpdateBySku(xShop, u.Sku, priceBody(u));
    // Each state other than Sent ends the trigger at once; only Sent goes on to UpdateDone with
    // the shop's answer.
    switch (r.State) {
        case TSkuUpdate::LookupFailed: return LookupFailed(xTrigger, u, r.Error);
        case TSkuUpdate::NotInShop: return NotInShop(xTrigger, u);
        case TSkuUpdate::Invalid: return InvalidProduct(xTrigger, u);
        case TSkuUpdate::Sent: break;
    }
    return UpdateDone(xTrigger, u, r.ShopSku, r.Ok, r.Error);
}

bool ProcessStockPrices(TTrigger& xTrigger, TWooCommerceAPI& xShop) {
    // The && stops at the first failing step; closeQueries is handed to pub_RunRoutine as the
    // routine's closing step.
    return pub_RunRoutine(
        xTrigger, [&] { return GetLocalProductPrice(xTrigger) && UpdateProductPrices(xTrigger, xShop); },
        closeQueries);
}

namespace {

// The price part of a batch: Plan prepares the update, Add queues its body under the product the
// shop found, and Report ends the trigger through the same functions as the one-by-one path.
class TPriceTogether : public TTogether {
public:
    using TTogether::TTogether;

    void Plan(std::vector<std::string>& xSkus) override {
        TTrigger& t = Trigger;
        pub_WithTrigger(t, [&] {
            TPriceUpdate u;
            // Both local steps run before the queries close. A failure ends the trigger here and
            // leaves FPlan empty, so Add and Report do nothing for it.
            const bool ok = GetLocalProductPrice(t) && PreparePrice(t, u);
            closeQueries();
            if (!ok) {
                t.Done = true;
                t.Ok = false;
                return;
            }
            FPlan = u;
            xSkus.push_back(u.Sku);
        });
    }

    void Add(const std::map<std::string, TSkuFound>& xFound, TShopUpdates& xUpdates) override {
        if (!FPlan) return;
        // at() throws when the SKU is missing; Plan listed this SKU in xSkus, so the found map is
        // expected to hold it.
        const TSkuFound& f = xFound.at(FPlan->Sku);
        if (f.State != TSkuFound::Found) return;
        size_t index = 0;
        // When Add refuses the product, FUpdate stays empty and Report ends the trigger as
        // InvalidProduct.
        if (xUpdates.Add(f.Element, TChangeKind::Price, priceBody(*FPlan), index, FShopSku)) FUpdate = index;
    }

    void Report(const std::map<std::string, TSkuFound>& xFound, const TShopUpdates& xUpdates) override {
        if (!FPlan) return;
        TTrigger& t = Trigger;
        const TPriceUpdate& u = *FPlan;
        const TSkuFound& f = xFound.at(u.Sku);
        pub_WithTrigger(t, [&] {
            // The checks run in this order: not in the shop, then a failed look-up, then a product
            // that could not be queued, then the shop's outcome for the queued update.
            if (f.State == TSkuFound::NotInShop) {
                t.Ok = NotInShop(t, u);  // the shop does not hold the SKU: nothing to do
            } else if (f.State == TSkuFound::Failed) {
                t.Ok = LookupFailed(t, u, f.Error);
            } else if (!FUpdate) {
                t.Ok = InvalidProduct(t, u);
            } else {
                std::string error;
                const bool sent = xUpdates.Outcome(*FUpdate, TChangeKind::Price, error);
                t.Ok = UpdateDone(t, u, FShopSku, sent, error);
            }
            // Only a successful outcome marks the trigger done with status kTrigDone; Done is set
            // in every case, so the trigger is not run again one by one.
            if (t.Ok) t.Status = kTrigDone;
        });
        t.Done = true;
    }

private:
    // Present only when Plan's local steps succeeded.
    std::optional<TPriceUpdate> FPlan;
    // The index of the queued price change in the shared update set.
    std::optional<size_t> FUpdate;
    std::string FShopSku;
};

}  // namespace

std::unique_ptr<TTogether> spp_Together(TTrigger& xTrigger) { return std::make_unique<TPriceTogether>(xTrigger); }

// Clears the row that GetLocalProductPrice and PreparePrice share.
void spp_ResetGlobals() { FPriceRow = TPriceRow{}; }

}  // namespace tobrix
