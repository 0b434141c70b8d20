// What the steps of one order's sales document share between the driver
// (SysOrders.cpp) and the document's lines and header
// (SysOrderDocument.cpp, SysOrderPayment.cpp).
#pragma once

#include <string>
#include <vector>

namespace tobrix {

class TWooOrder;
struct TOrderLineState;

// The amounts the document books for an order, in units of 1/10 000, all
// taken from the shop's own figures:
//  - an item line its total and tax after the shop's coupons ("total",
//    "total_tax"; `listExcl` and `listVat` are the same before them,
//    "subtotal" and "subtotal_tax", which give its price and discount);
//  - the shipping line the order's "shipping_total" and "shipping_tax";
//  - a fee line its "total" and "total_tax", when a fee item is configured.
// So the document's total is the shop's to the cent, coupons and fees
// included. A shop that rounds tax once per order instead of per line
// can differ from the sum of its own line taxes by a cent or so; that
// difference goes to the tax of the line with the most tax
// (`taxAdjustment` on line `adjustedLine`).
struct TOrderAmounts {
    struct Line {
        long long excl = 0, vat = 0, listExcl = 0, listVat = 0;
    };
    struct Fee {
        long long excl = 0, vat = 0;
    };
    std::vector<Line> lines;
    std::vector<Fee> fees;        // the fee lines booked (none without a fee item)
    long long shippingIncl = 0;   // the shipping line's amount with its tax
    long long booked = 0;         // the document's total with tax
    long long shop = 0;           // the shop's total ("total")
    long long unbookedFees = 0;   // fee lines left out (no fee item), with their tax
    long long refunded = 0;       // refunded in the shop before the import (a positive amount)
    long long taxAdjustment = 0;  // added to the tax of line `adjustedLine`
    int adjustedLine = -1;
};
TOrderAmounts imp_OrderAmounts(const TWooOrder& order);

// The refunds of an order as the log and the notes name them:
// "29.37 (refund 345: "Damaged")"; "" without refunds.
std::string imp_RefundText(const TWooOrder& order);

// Every line, the shipping item and the fee item of an order can be
// booked: checked before a document number is drawn, so that an order
// that cannot be booked uses up no number. The stock item of each line,
// as read here, is kept in `items` for writing the lines. False (logged).
bool imp_CheckOrderLines(const TWooOrder& order, std::vector<TOrderLineState>& items);

// The fee lines of an order on the fee item, after the item lines and the
// shipping line. False (logged) when a line cannot be written.
bool imp_CreateFeeLines(const TWooOrder& order);

// The buyer as the document books it: billing name, addresses and phone,
// the delivery address, then the order's address meta data.
void imp_ApplyOrderBuyer(const TWooOrder& order);

}  // namespace tobrix
