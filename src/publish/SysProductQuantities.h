// Quantity updates: a stock balance changed ("STKBAL" trigger). Every row of
// the stock code ranged to the online store, except a variable product's
// parent ("P") and kits ("K"), gets the stock quantity the shop shows for it
// (the same figure the product publisher sends, pub_GetPublishedStock) with
// stock management switched on. A SKU the shop does not hold is no failure.
//
// Every row is tried: a row that fails does not keep the other rows of the
// stock code from the shop, because a failed trigger is never retried. The
// trigger's message is then the first failure (rows in RecID order), else
// the last row's success.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/SysECSSControl.h"
#include "publish/SysBatchPublish.h"
#include "publish/SysPublishValues.h"

namespace tobrix {

namespace SysProductQuantities {

// The unit's figures FWH (warehouse of the published quantities, SYS/177
// trimmed) and FOnhand (quantity of the current row before truncation) are
// the publishers' shared ones, in publish/SysPublishValues.h.

// A stock master row of the trigger, as GetSourceData opened it.
struct TQuantityRow {
    std::string StockType, StockCode, LinkCode;
    long long Units = 0;
    std::string Sku;             // the trimmed link code, else the stock code
    bool Ready = false;          // its quantity could be computed
    std::string LocalError;      // why not (the trigger's message)
    TPublishedStock Stock;       // the quantity and the location meta data
    std::string QuantityText;    // as sent ("2")
    bool Kit() const;            // "K": computed, never sent
    nlohmann::ordered_json Body() const;
};

// Opens the trigger's ranged stock master rows on vQuery1 (RecID order).
// False when there is none or on a database error (message in the trigger,
// logged).
bool GetSourceData(TTrigger& xTrigger);

// The rows GetSourceData opened, parents left out, each with its quantity
// computed (the on-hand look-up runs for kits too).
std::vector<TQuantityRow> PlanRows(TTrigger& xTrigger);

// The outcome of the trigger's rows, reported row by row in order: the
// first failure holds the trigger's message, else each success replaces it.
class TRowsOutcome {
public:
    explicit TRowsOutcome(TTrigger& xTrigger) : FTrigger(xTrigger) {}
    void LocalFailed(const TQuantityRow& xRow);
    void LookupFailed(const TQuantityRow& xRow, const std::string& xError);
    void InvalidProduct(const TQuantityRow& xRow);
    void NotInShop(const TQuantityRow& xRow);  // nothing sent; the trigger says so unless another row does
    void UpdateDone(const TQuantityRow& xRow, const std::string& xShopSku, bool xOk, const std::string& xError);
    bool Ok() const { return !FFailed; }

private:
    void Fail(const std::string& xText, TLogMessageType xType, TLogDirection xDir);
    TTrigger& FTrigger;
    bool FFailed = false;
    bool FSaid = false;  // a row has put its outcome into the trigger's message
};

}  // namespace SysProductQuantities

// The dispatcher's routine for "STKBAL" triggers: GetSourceData, then
// UpdateStockQuantity; true with the trigger's status "9" when both succeed.
bool ProcessStockQuantity(TTrigger& xTrigger, TWooCommerceAPI& xShop);
// Sends the quantities of the rows GetSourceData opened.
bool UpdateStockQuantity(TTrigger& xTrigger, TWooCommerceAPI& xShop);

// A "STKBAL" trigger published together with others (PublishTogether): it
// ends as ProcessStockQuantity would end it, the quantity of each of its
// rows a part of that product's update.
std::unique_ptr<TTogether> spq_Together(TTrigger& xTrigger);

// Resets the unit state (tests).
void spq_ResetGlobals();

}  // namespace tobrix
