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

#include <string>

namespace tobrix {

// ---- Unit state, set per trigger --------------------------------------------------------
extern std::string FWH;      // warehouse of the published quantities (SYS/177); "" = all
extern std::string FCCYCode;  // shop currency
extern double FCCYRate;       // its exchange rate
extern double FOnhand;        // stock quantity of the row being published

// The dispatcher's routine for "STKMS..." triggers: "STKMSA" and "STKMSU"
// create or update, "STKMSD" deletes, any other such type needs no work.
// True with sysb_Status "9"; false leaves the reason in sysb_ReturnMsg.
// Either way sysb_ReturnMsg says what happened.
bool ProcessStockItem();

// Opens the trigger's stock master rows on the master query (parents before
// children when publishing, after them when deleting). A delete trigger with
// a link code opens only that child.
bool GetSourceData();

// Creates or updates the shop products of the open rows.
bool CreateProduct();

// Deletes the shop products of the open rows.
bool DeleteProduct();

// Resets the unit state (tests).
void sysp_ResetGlobals();

}  // namespace tobrix
