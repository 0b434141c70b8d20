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
#include "publish/SysPublishValues.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/catalogue/TWooProduct.h"

namespace tobrix {

namespace SysProductPrices {

TPriceRow FPriceRow;

std::string TPriceRow::Sku() const { return sfg_Trim(LinkCode).empty() ? StockCode : sfg_Trim(LinkCode); }

namespace {

std::string failureText(const std::string& sku, const std::string& reason) {
    return "Error updating selling price for the SKU: " + sku + ". Reason: " + reason;
}

bool fail(const std::string& text, TLogMessageType type, TLogDirection dir = ldNone) {
    sysb_ReturnMsg = text;
    syss_WriteMemo(text, type, dir);
    return false;
}

}  // namespace

bool PreparePrice(TPriceUpdate& xUpdate) {
    xUpdate = TPriceUpdate{};
    xUpdate.Sku = FPriceRow.Sku();
    const std::string priceCode = sfcor_GetParam("CO", 62);
    if (FPriceRow.PriceRecID == 0)
        return fail(failureText(xUpdate.Sku, "No selling price under price code \"" + priceCode +
                                                 "\" is valid today."),
                    lmtError);
    // A price of 0 would make the product free in the shop.
    if (FPriceRow.Incl == 0)
        return fail(failureText(xUpdate.Sku, "The selling price under price code \"" + priceCode +
                                                 "\" is 0; a product is never offered free of charge."),
                    lmtError);
    TShopCurrency currency;
    if (gCCYActive == "Y" && sfg_Trim(sfcor_GetParam("SYS", 162)).empty())
        return fail(failureText(xUpdate.Sku, "The shop currency (parameter SYS/162) is not set, so the price "
                                             "cannot be converted."),
                    lmtError);
    if (!pub_GetShopCurrency(currency)) return fail(failureText(xUpdate.Sku, gErrorMsg), lmtError);
    xUpdate.Price = pub_ShopPrice(FPriceRow.Incl, currency);
    if (!pub_CheckPrice(xUpdate.Sku, xUpdate.Price)) return fail(failureText(xUpdate.Sku, gErrorMsg), lmtError);
    xUpdate.PriceText = pub_DecimalText(xUpdate.Price);
    return true;
}

bool LookupFailed(const TPriceUpdate& xUpdate, const std::string& xError) {
    return fail(failureText(xUpdate.Sku, xError), lmtWarning, ldIn);
}

bool InvalidProduct(const TPriceUpdate& xUpdate) {
    return fail("[UpdateProductPrices] An error occurred while updating product price for SKU: " + xUpdate.Sku +
                    ". Reason: The provided JSON string is invalid and could not be loaded.",
                lmtWarning);
}

bool UpdateDone(const TPriceUpdate& xUpdate, const std::string& xShopSku, bool xOk, const std::string& xError) {
    if (!xOk) return fail(failureText(xUpdate.Sku, xError), lmtWarning, ldIn);
    sysb_ReturnMsg = "Success! The new selling price for the SKU (" + xShopSku + ") is " + xUpdate.PriceText + ".";
    syss_WriteMemo(sysb_ReturnMsg, lmtInformation, ldNone);
    return true;
}

namespace {

nlohmann::ordered_json priceBody(const TPriceUpdate& u) { return {{"regular_price", u.PriceText}}; }

bool loadProduct(TWooProduct& p, const std::string& json) {
    try {
        return p.LoadFromJSON(json);
    } catch (const EWooJSONTypeError&) {
        return false;
    }
}

void closeQueries() {
    if (!gData) return;
    gData->vQuery1.Close();
    gData->vLoadQuery1.Close();
}

}  // namespace

}  // namespace SysProductPrices

using namespace SysProductPrices;

bool GetLocalProductPrice() {
    FPriceRow = TPriceRow{};
    const std::string sku = sfg_Trim(sysb_LinkCode).empty() ? sysb_StockCode : sfg_Trim(sysb_LinkCode);
    const std::string priceCode = sfcor_GetParam("CO", 62);
    try {
        if (!gData) throw DbError("The store data module is not available.");
        TQuery& q = gData->vQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT T0.StockCode, T0.LinkCode, T0.Excl, T0.Incl");
        q.SQL.Add("  FROM STKPrice T0");
        q.SQL.Add(" INNER JOIN STKMaster T1");
        q.SQL.Add("    ON T1.CO = T0.CO");
        q.SQL.Add("   AND T1.Branch = T0.Branch");
        q.SQL.Add("   AND T1.StockCode = T0.StockCode");
        q.SQL.Add("   AND T1.LinkCode = T0.LinkCode");
        q.SQL.Add("   AND T1.OnlineRange = " + quote("Y"));
        q.SQL.Add(" WHERE T0.CO = " + quote(sysb_CO));
        q.SQL.Add("   AND T0.Branch = " + quote(gStkBranch));
        q.SQL.Add("   AND T0.StockCode = " + quote(sysb_StockCode));
        q.SQL.Add("   AND T0.LinkCode = " + quote(sysb_LinkCode));
        q.SQL.Add("   AND T0.PriceCode = " + quote(priceCode));
        q.Open();
        if (q.Eof()) {
            q.Close();
            return fail("Error updating selling price for the SKU: " + sku +
                            ". Reason: SKU not found in local inventory.",
                        lmtError);
        }
        FPriceRow.StockCode = q.FieldByName("StockCode").AsString();
        FPriceRow.LinkCode = q.FieldByName("LinkCode").AsString();
        q.Close();
    } catch (const DbError& e) {
        if (gData) gData->vQuery1.Close();
        return fail("Error updating selling price for the SKU: " + sku + ". Reason: " + e.what(), lmtError);
    }
    // The item may have several price rows under the code: the one valid
    // today counts, the same one whatever order the server returns them in.
    if (!sk_GetSellPrice(FPriceRow.StockCode, FPriceRow.LinkCode, priceCode, sysb_CO, gStkBranch))
        return fail("Error updating selling price for the SKU: " + sku + ". Reason: " + gErrorMsg, lmtError);
    FPriceRow.Excl = gPExcl;
    FPriceRow.Incl = gPIncl;
    FPriceRow.PriceRecID = gIRecID;
    return true;
}

bool UpdateProductPrices() {
    TPriceUpdate u;
    if (!PreparePrice(u)) return false;
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    std::string element;
    if (!api.FindProductBySku(u.Sku, element)) return LookupFailed(u, api.LastErrorMessage());
    // The shop does not hold the SKU: nothing to do.
    if (element.empty()) return true;
    TWooProduct product;
    if (!loadProduct(product, element)) return InvalidProduct(u);
    const std::string body = wooj::AsciiJson(priceBody(u));
    const bool ok = product.TType == "variation" ? api.UpdateProductVariation(product.ParentID, product.ID, body)
                                                 : api.UpdateProduct(product.ID, body);
    return UpdateDone(u, product.Sku, ok, api.LastErrorMessage());
}

bool ProcessStockPrices() {
    bool ok = false;
    try {
        ok = GetLocalProductPrice() && UpdateProductPrices();
    } catch (...) {
        closeQueries();
        throw;
    }
    closeQueries();
    if (ok) sysb_Status = kTrigDone;
    return ok;
}

void BatchStockPrices(std::vector<TTrigger>& xTriggers) {
    // The local part of every trigger, as one by one.
    std::vector<std::optional<TPriceUpdate>> plans(xTriggers.size());
    std::vector<std::string> skus;
    for (size_t k = 0; k < xTriggers.size(); ++k) {
        TTrigger& t = xTriggers[k];
        pub_WithTrigger(t, [&] {
            TPriceUpdate u;
            const bool ok = GetLocalProductPrice() && PreparePrice(u);
            closeQueries();
            if (ok) {
                plans[k] = u;
                skus.push_back(u.Sku);
            } else {
                t.Done = true;
                t.Ok = false;
            }
        });
    }

    // The shop: one look-up per 100 SKUs, one update per product.
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    const std::map<std::string, TSkuFound> found = pub_FindSkus(api, skus);
    std::vector<TShopUpdate> updates;
    std::map<std::pair<long long, long long>, size_t> updateOf;  // (parent, id) -> index in updates
    std::vector<std::optional<size_t>> updateFor(xTriggers.size());
    std::vector<std::string> shopSku(xTriggers.size());
    for (size_t k = 0; k < xTriggers.size(); ++k) {
        if (!plans[k]) continue;
        TTrigger& t = xTriggers[k];
        const TPriceUpdate& u = *plans[k];
        const TSkuFound& f = found.at(u.Sku);
        if (f.State != TSkuFound::Found) {
            pub_WithTrigger(t, [&] {
                t.Ok = f.State == TSkuFound::NotInShop || LookupFailed(u, f.Error);
                if (t.Ok) sysb_Status = kTrigDone;
            });
            t.Done = true;
            continue;
        }
        TWooProduct product;
        if (!loadProduct(product, f.Element.dump())) {
            pub_WithTrigger(t, [&] { InvalidProduct(u); });
            t.Done = true;
            t.Ok = false;
            continue;
        }
        shopSku[k] = product.Sku;
        TShopUpdate upd;
        upd.Variation = product.TType == "variation";
        upd.ParentID = upd.Variation ? product.ParentID : 0;
        upd.ID = product.ID;
        upd.Body = priceBody(u);
        // A product changed by several triggers is sent once, with the last one's price.
        auto [it, added] = updateOf.emplace(std::make_pair(upd.ParentID, upd.ID), updates.size());
        if (added)
            updates.push_back(std::move(upd));
        else
            updates[it->second] = std::move(upd);
        updateFor[k] = it->second;
    }
    pub_SendUpdates(api, updates);
    for (size_t k = 0; k < xTriggers.size(); ++k) {
        if (!updateFor[k]) continue;
        TTrigger& t = xTriggers[k];
        const TShopUpdate& upd = updates[*updateFor[k]];
        pub_WithTrigger(t, [&] {
            t.Ok = UpdateDone(*plans[k], shopSku[k], upd.Ok, upd.Error);
            if (t.Ok) sysb_Status = kTrigDone;
        });
        t.Done = true;
    }
}

void spp_ResetGlobals() { FPriceRow = TPriceRow{}; }

}  // namespace tobrix
