// Product publishing: a change to a stock item ("STKMS..." trigger) creates,
// updates or deletes the item's shop products and keeps their staging copy.
//
// The SKU of a stock master row is its link code, or its stock code when the
// link code is empty; it is the only key between ERP item and shop product.
// With SYS/139 "Y" a parent row ("P") becomes a variable product and each
// child row ("C") one of its variations; with "N" parents are left out and a
// trigger with a link code publishes only that child; otherwise every row of
// the stock code is a simple product.
#pragma once

#include <memory>
#include <string>

#include "app/SysECSSControl.h"
#include "publish/SysBatchPublish.h"

namespace tobrix {

// ---- Unit state, set per trigger --------------------------------------------------------
// With FWH (warehouse of the published quantities, SYS/177; "" = all) and
// FOnhand (stock quantity of the row being published), the publishers'
// shared figures in publish/SysPublishValues.h.
extern std::string FCCYCode;  // shop currency
extern double FCCYRate;       // its exchange rate

// The dispatcher's routine for "STKMS..." triggers: "STKMSA" and "STKMSU"
// create or update, "STKMSD" deletes, any other such type needs no work.
// True with the trigger's status "9"; false leaves the reason in its
// message. Either way the trigger's message says what happened.
bool ProcessStockItem(TTrigger& xTrigger, TWooCommerceAPI& xShop);

// A "STKMSA" or "STKMSU" trigger published together with others
// (PublishTogether), for a shop that gets short updates (SYS/167 "Y"): when
// the shop holds the product of every row, each row's price, stock and
// location figures are a part of that product's update; otherwise (a
// product to create, a look-up that failed) the trigger runs as
// ProcessStockItem after the others. It ends as ProcessStockItem would end it.
std::unique_ptr<TTogether> sysp_Together(TTrigger& xTrigger, TWooCommerceAPI& xShop);

// Reads the trigger's stock master rows on the master query (parents before
// children when publishing, after them when deleting). A delete trigger with
// a link code reads only that child.
bool GetSourceData(TTrigger& xTrigger);

// Creates or updates the shop products of the rows read.
bool CreateProduct(TTrigger& xTrigger, TWooCommerceAPI& xShop);

// Deletes the shop products of the rows read.
bool DeleteProduct(TTrigger& xTrigger, TWooCommerceAPI& xShop);

// Resets the unit state (tests).
void sysp_ResetGlobals();

}  // namespace tobrix
