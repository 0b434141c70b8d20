/*
 * Publishes stock quantities for every online-ranged stock master row of a stock code.
 * GetSourceData reads the rows, in RecID order, into the unit-level FRows. PlanRows leaves parents
 * out and works out each row's published stock, marking it Ready or keeping its LocalError.
 * UpdateStockQuantity sends each ready row that is not a kit, by SKU, and hands every outcome to a
 * TRowsOutcome, which settles the trigger's message and result. TQuantityTogether keeps one
 * TRowFate per row so its Report replays the rows in the same order and through the same
 * TRowsOutcome calls. PlanRows reads FRows, so it must follow GetSourceData.
 */
#include "publish/SysProductQuantities.h"

#include <map>
#include <optional>

#include "app/ServiceGlobals.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"
#include "publish/SysBatchPublish.h"
#include "publish/SysPublishFrame.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace SysProductQuantities {

namespace {

// The rows GetSourceData read (the query is closed once they are copied).
std::vector<TQuantityRow> FRows;

// Skipped when no data module exists.
void closeQuery() {
    if (gData) gData->vQuery1.Close();
}

}  // namespace

// Compared after trimming, so a padded "K " still counts as a kit.
bool TQuantityRow::Kit() const { return sfg_Trim(StockType) == "K"; }

// The quantity goes as text, with stock management switched on so the shop uses it.
nlohmann::ordered_json TQuantityRow::Body() const {
    nlohmann::ordered_json body{{"manage_stock", true}, {"stock_quantity", QuantityText}};
    // The location figures the quantity is the total of, as the product
    // publisher sends them.
    if (Stock.Meta.Found) {
        body["locations"] = Stock.Meta.Locations;
        body["meta_data"] = Stock.Meta.MetaData;
    }
    return body;
}

bool GetSourceData(TTrigger& xTrigger) {
    // Cleared first so rows of an earlier trigger never get planned for this one.
    FRows.clear();
    TTriggerLookUp look;
    look.Lines = {"SELECT [StockType], [StockCode], [LinkCode], [Units] FROM STKMaster WITH (NOLOCK)",
                  " WHERE [CO] = " + quote(xTrigger.CO),
                  "   AND [Branch] = " + quote(gStkBranch),
                  "   AND [StockCode] = " + quote(xTrigger.StockCode),
                  "   AND [OnlineRange] = " + quote("Y"),
                  // The rows in the order they were made, so that the
                  // trigger's message does not depend on the server's choice.
                  " ORDER BY [RecID]"};
    // Every matching row is wanted, not only the first: each one is a separate product or
    // variation in the shop.
    look.FirstRowOnly = false;
    look.NotFound = "Unable to update onhand for SKU: " + xTrigger.StockCode +
                    ". Reason: SKU is not ranged to the online store.";
    look.NotFoundType = lmtError;
    look.Failed = "Error updating onhand for the SKU: " + xTrigger.StockCode + ". Reason: ";
    const bool found = pub_LookUp(xTrigger, look, [](TQuery& q) {
        TQuantityRow r;
        r.StockType = q.FieldByName("StockType").AsString();
        r.StockCode = q.FieldByName("StockCode").AsString();
        r.LinkCode = q.FieldByName("LinkCode").AsString();
        r.Units = q.FieldByName("Units").AsInteger();
        r.Sku = sfg_Trim(r.LinkCode).empty() ? r.StockCode : sfg_Trim(r.LinkCode);
        FRows.push_back(std::move(r));
    });
    // A failed read drops any rows copied before the failure, so PlanRows then has nothing to
    // plan.
    if (!found) FRows.clear();
    return found;
}

std::vector<TQuantityRow> PlanRows(TTrigger& xTrigger) {
    std::vector<TQuantityRow> plan;
    // Failed rows stay in the plan with their LocalError, so they are reported in their place
    // among the others.
    for (const TQuantityRow& source : FRows) {
        // A variable product's parent has no stock of its own.
        if (sfg_Trim(source.StockType) == "P") continue;
        TQuantityRow r = source;
        // FWH, the publishers' shared warehouse figure, is set from SYS/177 before each row's
        // look-up.
        FWH = sfg_Trim(sfcor_GetParam("SYS", 177));
        if (!pub_GetPublishedStock(xTrigger, r.StockCode, sfg_Trim(r.LinkCode), r.Units, FWH, true, r.Stock)) {
            r.LocalError = gErrorMsg;
        } else {
            // FOnhand keeps the on-hand figure of the row just computed, as the product publisher
            // does.
            FOnhand = r.Stock.Onhand;
            r.QuantityText = std::to_string(r.Stock.Quantity);
            r.Ready = true;
        }
        plan.push_back(std::move(r));
    }
    return plan;
}

// The memo is written for every failure, but only the first one becomes the trigger's message.
// FSaid is then set, so no later NotInShop or success message replaces it, and Ok stays false from
// here on.
void TRowsOutcome::Fail(const std::string& xText, TLogMessageType xType, TLogDirection xDir) {
    syss_WriteMemo(xText, xType, xDir);
    if (FFailed) return;
    FFailed = true;
    FSaid = true;
    FTrigger.ReturnMsg = xText;
}

void TRowsOutcome::LocalFailed(const TQuantityRow& xRow) { Fail(xRow.LocalError, lmtError, ldNone); }

// The look-up error is taken as the full message and logged at information level.
void TRowsOutcome::LookupFailed(const TQuantityRow&, const std::string& xError) {
    Fail(xError, lmtInformation, ldNone);
}

void TRowsOutcome::InvalidProduct(const TQuantityRow& xRow) {
    Fail("[UpdateStockQuantity] An error occurred while updating product quantity for SKU: " + xRow.Sku +
             ". Reason: The provided JSON string is invalid and could not be loaded.",
         lmtWarning, ldNone);
}

// Sets the message only while no other row has. For example, if row A succeeds and then row B is
// not in the shop, the trigger keeps A's success message.
void TRowsOutcome::NotInShop(const TQuantityRow& xRow) {
    const std::string text = "SKU (" + xRow.Sku + ") is not in the shop; no stock quantity was sent.";
    syss_WriteMemo(text, lmtInformation, ldNone);
    if (FSaid) return;
    FSaid = true;
    FTrigger.ReturnMsg = text;
}

// A success replaces the message unless a row has failed, so with rows A and B both sent, the
// trigger shows B's success.
void TRowsOutcome::UpdateDone(const TQuantityRow& xRow, const std::string& xShopSku, bool xOk,
                              const std::string& xError) {
    if (!xOk) return Fail("Error updating onhand for the SKU: " + xRow.Sku + ". Reason: " + xError, lmtWarning, ldIn);
    const std::string text = "Success! The new onhand for the SKU (" + xShopSku + ") is " + xRow.QuantityText + ".";
    syss_WriteMemo(text, lmtInformation, ldNone);
    if (FFailed) return;
    FSaid = true;
    FTrigger.ReturnMsg = text;
}

}  // namespace SysProductQuantities

using namespace SysProductQuantities;

bool UpdateStockQuantity(TTrigger& xTrigger, TWooCommerceAPI& xShop) {
    const std::vector<TQuantityRow> plan = PlanRows(xTrigger);
    TRowsOutcome outcome(xTrigger);
    for (const TQuantityRow& row : plan) {
        // The Ready check comes before the kit check, so a kit whose quantity could not be worked
        // out still fails the trigger even though kits are never sent.
        if (!row.Ready) {
            outcome.LocalFailed(row);
            continue;
        }
        if (row.Kit()) continue;
        const TSkuUpdate r = pub_UpdateBySku(xShop, row.Sku, row.Body());
        switch (r.State) {
            case TSkuUpdate::LookupFailed: outcome.LookupFailed(row, r.Error); break;
            case TSkuUpdate::NotInShop: outcome.NotInShop(row); break;
            case TSkuUpdate::Invalid: outcome.InvalidProduct(row); break;
            case TSkuUpdate::Sent: outcome.UpdateDone(row, r.ShopSku, r.Ok, r.Error); break;
        }
    }
    return outcome.Ok();
}

// GetSourceData's rows feed UpdateStockQuantity through FRows; the query is closed by
// pub_RunRoutine's closing step.
bool ProcessStockQuantity(TTrigger& xTrigger, TWooCommerceAPI& xShop) {
    return pub_RunRoutine(
        xTrigger,
        [&] { return SysProductQuantities::GetSourceData(xTrigger) && UpdateStockQuantity(xTrigger, xShop); },
        closeQuery);
}

namespace {

class TQuantityTogether : public TTogether {
public:
    using TTogether::TTogether;

    // Lists the same rows UpdateStockQuantity would send: ready and not kits.
    void Plan(std::vector<std::string>& xSkus) override {
        TTrigger& t = Trigger;
        pub_WithTrigger(t, [&] {
            const bool ok = SysProductQuantities::GetSourceData(t);
            closeQuery();
            if (!ok) {
                t.Done = true;
                t.Ok = false;
                return;
            }
            // Inside the class, FRows is the member, which hides the unit's FRows; PlanRows reads
            // the unit's copy that GetSourceData just filled.
            FRows = PlanRows(t);
            for (const TQuantityRow& r : *FRows)
                if (r.Ready && !r.Kit()) xSkus.push_back(r.Sku);
        });
    }

    void Add(const std::map<std::string, TSkuFound>& xFound, TShopUpdates& xUpdates) override {
        if (!FRows) return;
        // One fate is stored for every row, sent or not, so that FFates[i] lines up with row i in
        // Report.
        for (const TQuantityRow& r : *FRows) {
            TRowFate fate;
            // The Ready and kit checks come first, so at() is asked only for SKUs that Plan
            // listed.
            if (r.Ready && !r.Kit() && xFound.at(r.Sku).State == TSkuFound::Found) {
                size_t index = 0;
                if (xUpdates.Add(xFound.at(r.Sku).Element, TChangeKind::Stock, r.Body(), index, fate.ShopSku))
                    fate.Update = index;
                else
                    fate.Invalid = true;
            }
            FFates.push_back(std::move(fate));
        }
    }

    // Each row reported in order, as one by one.
    void Report(const std::map<std::string, TSkuFound>& xFound, const TShopUpdates& xUpdates) override {
        if (!FRows) return;
        TTrigger& t = Trigger;
        pub_WithTrigger(t, [&] {
            TRowsOutcome outcome(t);
            const std::vector<TQuantityRow>& rows = *FRows;
            for (size_t i = 0; i < rows.size(); ++i) {
                const TQuantityRow& r = rows[i];
                const TRowFate& fate = FFates.at(i);
                if (!r.Ready) {
                    outcome.LocalFailed(r);
                } else if (r.Kit()) {
                    continue;
                } else if (const TSkuFound& f = xFound.at(r.Sku); f.State == TSkuFound::Failed) {
                    outcome.LookupFailed(r, f.Error);
                } else if (f.State == TSkuFound::NotInShop) {
                    outcome.NotInShop(r);
                } else if (fate.Invalid) {
                    outcome.InvalidProduct(r);
                } else if (fate.Update) {
                    std::string error;
                    const bool sent = xUpdates.Outcome(*fate.Update, TChangeKind::Stock, error);
                    outcome.UpdateDone(r, fate.ShopSku, sent, error);
                }
            }
            // Done is set even on failure, so the trigger is not run again one by one.
            t.Ok = outcome.Ok();
            if (t.Ok) t.Status = kTrigDone;
        });
        t.Done = true;
    }

private:
    // What became of a row: its update (none when nothing is sent), the
    // SKU the shop holds, or a product that could not be loaded.
    struct TRowFate {
        // The index of the row's queued stock change; empty when nothing was queued.
        std::optional<size_t> Update;
        std::string ShopSku;
        bool Invalid = false;
    };
    // Empty when Plan's read failed, which makes Add and Report do nothing.
    std::optional<std::vector<TQuantityRow>> FRows;
    std::vector<TRowFate> FFates;
};

}  // namespace

std::unique_ptr<TTogether> spq_Together(TTrigger& xTrigger) {
    return std::make_unique<TQuantityTogether>(xTrigger);
}

void spq_ResetGlobals() {
    // Clears the publishers' shared figures as well as the unit's rows.
    pub_ResetGlobals();
    SysProductQuantities::FRows.clear();
}

}  // namespace tobrix
