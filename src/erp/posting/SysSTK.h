// Stock look-ups: the balance of an item, its selling price under a price
// code, and the quantity still outstanding on open sales orders. Each runs
// one read on the store module's shared load query and leaves its extra
// results in process-wide registers, which the next call overwrites.
// None writes, none throws, none shows a dialog: a database error sets
// gErrorCode to 1 and leaves its text in gErrorMsg, so that a caller can
// skip whatever it would have written from the result.
#pragma once

#include <string>

namespace tobrix {

// ---- Result registers of sk_GetSellPrice ---------------------------------------------
extern std::string gPFromDate, gPToDate;  // date window of the price row used
extern double gPExcl, gPIncl;             // selling price excluding and including tax
extern double gPMUP, gPGP;                // mark-up and gross-profit percentages
extern double gPDiscP, gPDiscV;           // discount as percentage and as value
extern double gPMaxDiscP, gPMaxDiscV;     // maximum discount as percentage and as value
extern double gPDefaultMUP, gPDefaultGP;  // default mark-up and gross profit
extern std::string gPPriceRule, gPRounding;
extern long long gIRecID;                 // RecID of the price row used (0 = none)

// The quantity on hand of a stock code, summed over the warehouse WH (all
// when blank) of Branch (gStkBranch when blank; every branch for "*ALL*")
// of company CO (gCO when blank). The other balance buckets go to
// gDParam1..6: PurOrder, SalesOrder, Laybye, Dispatch, Consignment, InTransit.
// An item without balance rows has 0 everywhere. A database error: 0 with
// gErrorCode 1 and the reason in gErrorMsg.
double sk_GetOnhandStock(const std::string& xStockCode, const std::string& xWH, const std::string& xBranch = "",
                         const std::string& xCO = "");

// The selling price of an item (link code empty for an item without
// variants) under a price code, valid today, for company CO (gCO when
// blank) and branch Branch (gStkBranch when blank). Of the rows valid today
// the one with the latest FromDate wins (then the highest RecID), so the
// answer never depends on the order the server returns rows in. An empty
// ToDate is open-ended, an empty FromDate has always applied.
// True when the item has price rows under the code; when none is valid today
// the prices stay 0 and gIRecID 0. False when it has none (gErrorCode 0) or
// on a database error (gErrorCode 1); the reason is in gErrorMsg.
bool sk_GetSellPrice(const std::string& xStockCode, const std::string& xLinkCode, const std::string& xPriceCode,
                     const std::string& xCO = "", const std::string& xBranch = "");

// The quantity of a stock code still to be delivered on the open sales
// orders (type "DEBSOR", header status below "8") of the debtor branch
// gDebBranch, in warehouse WH (all when blank): per line the ordered less
// the invoiced quantity (never below 0) times the line's units, rounded to
// the item's quantity decimals. A database error is logged and gives 0 with
// gErrorCode 1: the caller must then leave the stored quantity alone.
double sk_CalcSalesOrderQty(const std::string& xStockCode, const std::string& xWH);

// Today's date as the price look-up compares it ("yyyy/mm/dd", local time of
// the service clock).
std::string sk_Today();

// Resets the registers of this unit (tests).
void sk_ResetGlobals();

}  // namespace tobrix
