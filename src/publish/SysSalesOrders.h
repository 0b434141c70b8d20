// Order status ("POSCSH", "POSASL", "POSCSR", "POSART" triggers: a
// point-of-sale document settled or reversed a web order). The shop order the
// document was made from is set to "completed" ("POSCSH", "POSASL") or
// "refunded" ("POSCSR", "POSART"). The document (DOCHeader) names its sales
// order (BaseType, BaseRef); the sales order's Reference is the shop's order
// id, written by the order import.
#pragma once

#include <string>

#include "app/SysECSSControl.h"

namespace tobrix {

namespace SysSalesOrders {

// ---- Unit state ------------------------------------------------------------------------------
extern std::string FDocNo;  // the originating sales order's number (BaseRef)
extern std::string FTxTp;   // and its transaction type (BaseType)
extern long long FOrderID;  // the shop's order id (0: none found)

// Opens the trigger's document on vQuery1. False when there is none or on a
// database error (message in the trigger, logged).
bool GetSourceData(TTrigger& xTrigger);

// The shop status for a trigger type ("" for none), without regard to case.
std::string ShopStatus(const std::string& xTxTp);

}  // namespace SysSalesOrders

// The dispatcher's routine for the four document types: GetSourceData, then
// UpdateOrderStatus; true with the trigger's status "9" when both succeed.
bool ProcessSalesOrders(TTrigger& xTrigger, TWooCommerceAPI& xShop);
// Finds the sales order of the document and sets the shop order's status.
bool UpdateOrderStatus(TTrigger& xTrigger, TWooCommerceAPI& xShop);
// Finds the sales order FTxTp/FDocNo and sets FOrderID from its Reference;
// a reference that is not a shop order id counts as a database error.
bool GetSalesOrder(TTrigger& xTrigger);

// Resets the unit state (tests).
void sso_ResetGlobals();

}  // namespace tobrix
