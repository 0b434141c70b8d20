// The price, stock and product triggers of a pass published together: the
// dispatcher hands them over in the pass's order, and every one of them
// ends with the status and message its one-by-one routine would give it.
//
// For the shop this is one look-up per 100 SKUs and one batch per 100
// updates of each endpoint, whatever the mix: the price and the stock of the
// same product are one item of one batch. The local steps of every trigger
// run first, in order; then the look-ups; then the updates; then each
// trigger's outcome, in order.
#pragma once

#include <string>
#include <vector>

#include "app/SysECSSControl.h"

namespace tobrix {

class TWooCommerceAPI;

// The dispatcher's routine for the triggers a pass publishes together:
// "STKSP..." (ProcessStockPrices), "STKBAL" (ProcessStockQuantity) and,
// when the shop gets short updates (SYS/167 "Y"), "STKMSA" and "STKMSU"
// (ProcessStockItem). A trigger of another type is failed with a message
// (the dispatcher does not hand one over).
void PublishTogether(std::vector<TTrigger>& xTriggers, TWooCommerceAPI& xShop);

}  // namespace tobrix
