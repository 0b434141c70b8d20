// Price updates: a selling price changed ("STKSP..." trigger). The item's
// shop price (its selling price under CO/62 valid today, including VAT, in
// the shop's currency) is sent as the "regular_price" of the shop product
// or variation that has the item's SKU. A SKU the shop does not hold is no
// failure: creating products is the product publisher's job.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/SysECSSControl.h"
#include "publish/SysBatchPublish.h"

namespace tobrix {

namespace SysProductPrices {

// The item's row as GetLocalProductPrice opened it, with the selling price
// valid today.
struct TPriceRow {
    std::string StockCode, LinkCode;
    double Excl = 0, Incl = 0;
    long long PriceRecID = 0;  // the STKPrice row of that price (0: none valid today)
    // Its SKU: the link code when not empty, else the stock code.
    std::string Sku() const;
};
extern TPriceRow FPriceRow;

// The update one trigger sends.
struct TPriceUpdate {
    std::string Sku;
    double Price = 0;       // in the shop's currency
    std::string PriceText;  // as sent ("7.67")
};

// The price in the shop's currency and the update built from FPriceRow.
// False (message in the trigger, logged) when the price cannot be sent: no
// price valid today, a price of 0, or a shop currency without a usable rate.
bool PreparePrice(TTrigger& xTrigger, TPriceUpdate& xUpdate);

// The ends of an update, shared with the batched path: each sets the
// trigger's message and logs as the one-by-one path does, and returns the
// trigger's result.
bool LookupFailed(TTrigger& xTrigger, const TPriceUpdate& xUpdate, const std::string& xError);
// The shop holds no product with the SKU: nothing is sent, and the trigger
// (done) says so.
bool NotInShop(TTrigger& xTrigger, const TPriceUpdate& xUpdate);
bool InvalidProduct(TTrigger& xTrigger, const TPriceUpdate& xUpdate);
bool UpdateDone(TTrigger& xTrigger, const TPriceUpdate& xUpdate, const std::string& xShopSku, bool xOk,
                const std::string& xError);

}  // namespace SysProductPrices

// The dispatcher's routine for "STKSP..." triggers: GetLocalProductPrice,
// then UpdateProductPrices; true with the trigger's status "9" when both
// succeed.
bool ProcessStockPrices(TTrigger& xTrigger, TWooCommerceAPI& xShop);
// Opens the item's price on vQuery1 and fills FPriceRow. False when the item
// is not ranged to the online store or has no price under CO/62, or on a
// database error (message in the trigger, logged).
bool GetLocalProductPrice(TTrigger& xTrigger);
// Sends FPriceRow's price to the shop.
bool UpdateProductPrices(TTrigger& xTrigger, TWooCommerceAPI& xShop);

// A "STKSP..." trigger published together with others (PublishTogether):
// it ends as ProcessStockPrices would end it, its price a part of its
// product's update.
std::unique_ptr<TTogether> spp_Together(TTrigger& xTrigger);

// Resets the unit state (tests).
void spp_ResetGlobals();

}  // namespace tobrix
