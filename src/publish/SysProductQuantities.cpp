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
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/catalogue/TWooProduct.h"

namespace tobrix {

namespace SysProductQuantities {

std::string FWH;
double FOnhand = 0;

namespace {

// The rows GetSourceData read (the query is closed once they are copied).
std::vector<TQuantityRow> FRows;

bool loadProduct(TWooProduct& p, const std::string& json) {
    try {
        return p.LoadFromJSON(json);
    } catch (const EWooJSONTypeError&) {
        return false;
    }
}

void closeQuery() {
    if (gData) gData->vQuery1.Close();
}

}  // namespace

bool TQuantityRow::Kit() const { return sfg_Trim(StockType) == "K"; }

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

bool GetSourceData() {
    FRows.clear();
    try {
        if (!gData) throw DbError("The store data module is not available.");
        TQuery& q = gData->vQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [StockType], [StockCode], [LinkCode], [Units] FROM STKMaster WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(sysb_CO));
        q.SQL.Add("   AND [Branch] = " + quote(gStkBranch));
        q.SQL.Add("   AND [StockCode] = " + quote(sysb_StockCode));
        q.SQL.Add("   AND [OnlineRange] = " + quote("Y"));
        // The rows in the order they were made, so that the trigger's
        // message does not depend on the server's choice.
        q.SQL.Add(" ORDER BY [RecID]");
        q.Open();
        for (; !q.Eof(); q.Next()) {
            TQuantityRow r;
            r.StockType = q.FieldByName("StockType").AsString();
            r.StockCode = q.FieldByName("StockCode").AsString();
            r.LinkCode = q.FieldByName("LinkCode").AsString();
            r.Units = q.FieldByName("Units").AsInteger();
            r.Sku = sfg_Trim(r.LinkCode).empty() ? r.StockCode : sfg_Trim(r.LinkCode);
            FRows.push_back(std::move(r));
        }
        q.Close();
    } catch (const DbError& e) {
        closeQuery();
        FRows.clear();
        sysb_ReturnMsg = "Error updating onhand for the SKU: " + sysb_StockCode + ". Reason: " + e.what();
        syss_WriteMemo(sysb_ReturnMsg, lmtError, ldNone);
        return false;
    }
    if (FRows.empty()) {
        sysb_ReturnMsg = "Unable to update onhand for SKU: " + sysb_StockCode +
                         ". Reason: SKU is not ranged to the online store.";
        syss_WriteMemo(sysb_ReturnMsg, lmtError, ldNone);
        return false;
    }
    return true;
}

std::vector<TQuantityRow> PlanRows() {
    std::vector<TQuantityRow> plan;
    for (const TQuantityRow& source : FRows) {
        // A variable product's parent has no stock of its own.
        if (sfg_Trim(source.StockType) == "P") continue;
        TQuantityRow r = source;
        FWH = sfg_Trim(sfcor_GetParam("SYS", 177));
        if (!pub_GetPublishedStock(r.StockCode, sfg_Trim(r.LinkCode), r.Units, FWH, true, r.Stock)) {
            r.LocalError = gErrorMsg;
        } else {
            FOnhand = r.Stock.Onhand;
            r.QuantityText = std::to_string(r.Stock.Quantity);
            r.Ready = true;
        }
        plan.push_back(std::move(r));
    }
    return plan;
}

void TRowsOutcome::Fail(const std::string& xText, TLogMessageType xType, TLogDirection xDir) {
    syss_WriteMemo(xText, xType, xDir);
    if (FFailed) return;
    FFailed = true;
    sysb_ReturnMsg = xText;
}

void TRowsOutcome::LocalFailed(const TQuantityRow& xRow) { Fail(xRow.LocalError, lmtError, ldNone); }

void TRowsOutcome::LookupFailed(const TQuantityRow&, const std::string& xError) {
    Fail(xError, lmtInformation, ldNone);
}

void TRowsOutcome::InvalidProduct(const TQuantityRow& xRow) {
    Fail("[UpdateStockQuantity] An error occurred while updating product quantity for SKU: " + xRow.Sku +
             ". Reason: The provided JSON string is invalid and could not be loaded.",
         lmtWarning, ldNone);
}

void TRowsOutcome::UpdateDone(const TQuantityRow& xRow, const std::string& xShopSku, bool xOk,
                              const std::string& xError) {
    if (!xOk) return Fail("Error updating onhand for the SKU: " + xRow.Sku + ". Reason: " + xError, lmtWarning, ldIn);
    const std::string text = "Success! The new onhand for the SKU (" + xShopSku + ") is " + xRow.QuantityText + ".";
    syss_WriteMemo(text, lmtInformation, ldNone);
    if (!FFailed) sysb_ReturnMsg = text;
}

}  // namespace SysProductQuantities

using namespace SysProductQuantities;

bool UpdateStockQuantity() {
    const std::vector<TQuantityRow> plan = PlanRows();
    TRowsOutcome outcome;
    std::optional<TWooCommerceAPI> api;
    for (const TQuantityRow& row : plan) {
        if (!row.Ready) {
            outcome.LocalFailed(row);
            continue;
        }
        if (row.Kit()) continue;
        if (!api) api.emplace(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
        std::string element;
        if (!api->FindProductBySku(row.Sku, element)) {
            outcome.LookupFailed(row, api->LastErrorMessage());
            continue;
        }
        if (element.empty()) continue;
        TWooProduct product;
        if (!loadProduct(product, element)) {
            outcome.InvalidProduct(row);
            continue;
        }
        const std::string body = wooj::AsciiJson(row.Body());
        const bool ok = product.TType == "variation" ? api->UpdateProductVariation(product.ParentID, product.ID, body)
                                                     : api->UpdateProduct(product.ID, body);
        outcome.UpdateDone(row, product.Sku, ok, api->LastErrorMessage());
    }
    return outcome.Ok();
}

bool ProcessStockQuantity() {
    bool ok = false;
    try {
        ok = SysProductQuantities::GetSourceData() && UpdateStockQuantity();
    } catch (...) {
        closeQuery();
        throw;
    }
    closeQuery();
    if (ok) sysb_Status = kTrigDone;
    return ok;
}

void BatchStockQuantity(std::vector<TTrigger>& xTriggers) {
    // The local part of every trigger, as one by one.
    std::vector<std::optional<std::vector<TQuantityRow>>> plans(xTriggers.size());
    std::vector<std::string> skus;
    for (size_t k = 0; k < xTriggers.size(); ++k) {
        TTrigger& t = xTriggers[k];
        pub_WithTrigger(t, [&] {
            const bool ok = SysProductQuantities::GetSourceData();
            closeQuery();
            if (!ok) {
                t.Done = true;
                t.Ok = false;
                return;
            }
            plans[k] = PlanRows();
            for (const TQuantityRow& r : *plans[k])
                if (r.Ready && !r.Kit()) skus.push_back(r.Sku);
        });
    }

    // The shop: one look-up per 100 SKUs, one update per product.
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    const std::map<std::string, TSkuFound> found = pub_FindSkus(api, skus);

    // What happens to each row: (update index or none, shop SKU, loaded).
    struct TRowFate {
        std::optional<size_t> Update;
        std::string ShopSku;
        bool Invalid = false;
    };
    std::vector<TShopUpdate> updates;
    std::map<std::pair<long long, long long>, size_t> updateOf;
    std::vector<std::vector<TRowFate>> fates(xTriggers.size());
    for (size_t k = 0; k < xTriggers.size(); ++k) {
        if (!plans[k]) continue;
        for (const TQuantityRow& r : *plans[k]) {
            TRowFate fate;
            if (r.Ready && !r.Kit() && found.at(r.Sku).State == TSkuFound::Found) {
                TWooProduct product;
                if (!loadProduct(product, found.at(r.Sku).Element.dump())) {
                    fate.Invalid = true;
                } else {
                    fate.ShopSku = product.Sku;
                    TShopUpdate upd;
                    upd.Variation = product.TType == "variation";
                    upd.ParentID = upd.Variation ? product.ParentID : 0;
                    upd.ID = product.ID;
                    upd.Body = r.Body();
                    auto [it, added] = updateOf.emplace(std::make_pair(upd.ParentID, upd.ID), updates.size());
                    if (added)
                        updates.push_back(std::move(upd));
                    else
                        updates[it->second] = std::move(upd);
                    fate.Update = it->second;
                }
            }
            fates[k].push_back(std::move(fate));
        }
    }
    pub_SendUpdates(api, updates);

    // Each trigger's rows reported in order, as one by one.
    for (size_t k = 0; k < xTriggers.size(); ++k) {
        if (!plans[k]) continue;
        TTrigger& t = xTriggers[k];
        pub_WithTrigger(t, [&] {
            TRowsOutcome outcome;
            const std::vector<TQuantityRow>& rows = *plans[k];
            for (size_t i = 0; i < rows.size(); ++i) {
                const TQuantityRow& r = rows[i];
                const TRowFate& fate = fates[k][i];
                if (!r.Ready) {
                    outcome.LocalFailed(r);
                } else if (r.Kit()) {
                    continue;
                } else if (const TSkuFound& f = found.at(r.Sku); f.State == TSkuFound::Failed) {
                    outcome.LookupFailed(r, f.Error);
                } else if (fate.Invalid) {
                    outcome.InvalidProduct(r);
                } else if (fate.Update) {
                    const TShopUpdate& upd = updates[*fate.Update];
                    outcome.UpdateDone(r, fate.ShopSku, upd.Ok, upd.Error);
                }
            }
            t.Ok = outcome.Ok();
            if (t.Ok) sysb_Status = kTrigDone;
        });
        t.Done = true;
    }
}

void spq_ResetGlobals() {
    SysProductQuantities::FWH.clear();
    SysProductQuantities::FOnhand = 0;
    SysProductQuantities::FRows.clear();
}

}  // namespace tobrix
