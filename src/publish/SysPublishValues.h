// The figures every publisher sends the shop for a stock item: its price in
// the shop's currency and the stock quantity the shop shows. Shared by the
// product publisher and the price and quantity updates, so that a product's
// first publish and its later updates always agree.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tobrix {

struct TTrigger;

// ---- The stock figures of the row being published, set per row --------------------------
// By the product publisher and the quantity update alike.
extern std::string FWH;  // warehouse of the published quantities (SYS/177 trimmed); "" = all
extern double FOnhand;   // stock quantity of the row before truncation

// Resets FWH and FOnhand (tests).
void pub_ResetGlobals();

// The shop's currency and its exchange rate against the company currency.
struct TShopCurrency {
    bool Active = false;  // the company works with currencies (gCCYActive = "Y")
    std::string Code;     // SYS/162, or the company currency gCCY when that is empty
    double Rate = 1;      // company-currency units per shop-currency unit
};

// Reads the shop currency of the logged-in company. With currencies active
// and a shop currency other than the company's own, the rate comes from the
// currency tables; a missing rate, a rate of 0 or a failed read is refused
// (false, reason in gErrorMsg): a price must never reach the shop
// unconverted, nor be divided by 0.
bool pub_GetShopCurrency(TShopCurrency& xCurrency);

// A company-currency price in the shop's currency: divided by the rate and
// rounded to 2 decimals (sfg_RoundTo) when currencies are active and the
// price is not 0; otherwise unchanged.
double pub_ShopPrice(double xPrice, const TShopCurrency& xCurrency);

// A price in the shop's currency that may be sent: a finite number from
// PublishPriceMin to PublishPriceMax. False, with the SKU and the range in
// gErrorMsg, for anything else (a negative price, a mistyped 309 digits).
bool pub_CheckPrice(const std::string& xSku, double xPrice);

// A price or measure as the shop's decimal text ("7.67", "12", "0").
std::string pub_DecimalText(double xValue);

// The meta data and location quantities built from SysMetaData for an item
// (BuildMetaData) and what they mean for the published quantity.
struct TMetaQuantities {
    bool Found = false;       // SysMetaData has rows for the company
    bool HasOnhand = false;   // at least one of them is an "Onhand" row
    double Onhand = 0;        // total of the "Onhand" rows, in packs (not truncated)
    nlohmann::ordered_json MetaData = nlohmann::ordered_json::array();   // [{"key", "value"}]
    nlohmann::ordered_json Locations = nlohmann::ordered_json::array();  // [{"name", "slug", "quantity"}]
    std::string Error;        // an on-hand figure could not be read: no quantity may be published
};

// The stock quantity of a stock item as the shop shows it.
struct TPublishedStock {
    double Balance = 0;       // on hand of the stock code in the stock branch and warehouse
    double Onhand = 0;        // what is published before truncation
    long long Quantity = 0;   // the whole number sent as "stock_quantity"
    TMetaQuantities Meta;     // filled when asked for
};

// The published quantity of a stock code: its balance in warehouse xWH
// (SYS/177) of the stock branch, in packs of xUnits, truncated to a whole
// number; when xWithMeta and the company publishes "Onhand" meta fields,
// their total instead (meta fields that are no on-hand figure never change
// the quantity). False, with the reason in gErrorMsg, when the pack size is
// not at least 1, a balance cannot be read or the quantity lies outside
// -PublishStockMax..PublishStockMax: nothing may then be published as the
// item's stock. A meta-data table that cannot be read is reported in the
// trigger's message (BuildMetaData).
bool pub_GetPublishedStock(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                           long long xUnits, const std::string& xWH, bool xWithMeta, TPublishedStock& xStock);

// The text of a message that refuses a pack size below 1.
std::string pub_PackSizeError(const std::string& xSku, long long xUnits);

}  // namespace tobrix
