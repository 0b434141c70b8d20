// The order import: every shop order waiting in the configured status
// becomes exactly one ERP sales-order document (ORDHeader/ORDDetails), the
// order is set "on-hold" in the shop, and an order paid online gets exactly
// one debtor payment.
//
// How "exactly once" is kept:
//  - all waiting orders are read (every page) before any of them changes
//    status, so no order slips to another page while the run goes on;
//  - the document commits first and only then is the shop order set on
//    hold; before a document is built, the one already written for that
//    shop order (Reference = order id, Details = order key) is looked for,
//    so a failure or crash between commit and status update heals on the
//    next run (the order is only put on hold, a missing payment posted);
//  - an order is checked before anything of it is booked (OrderValidation.h)
//    and its lines before a document number is drawn; one bad order is
//    logged with its id and reason and skipped: the run goes on with the
//    next order, and every warning or error about an order names it.
#pragma once

#include <string>
#include <vector>

namespace tobrix {

class TWooOrder;
struct TOrderLineState;

// ---- The driver and the sales document ------------------------------------------------------
bool ProcessOrders();
bool CreateOrder(const TWooOrder& order);
bool GetDebtor();
// The item lines; `items` holds each line's stock item as already read
// (in line order), else each is looked up here.
bool CreateOrderLines(const TWooOrder& order, const std::vector<TOrderLineState>* items = nullptr);
bool VerifyStockItem(const std::string& SKU, const std::string& Type);
// "Y" the shipping item (BRANCH/143), "F" the fee item (FeeItem), else
// the item of FDStockCode and FDLinkCode.
bool GetStockItem(const std::string& ShippingLine);
bool CreateShippingLine(const TWooOrder& order);
bool CreateOrderHeader(const TWooOrder& order);

// The sales order already written for a shop order (same company, debtor
// branch, transaction type FTxTp, Reference = order id, Details = order
// key): its number, or "" when there is none. A database error gives ""
// with gErrorCode 1 and the reason in gErrorMsg.
std::string imp_FindOrderDocument(const TWooOrder& order);
// Runs a look-up whose first row's [DocNo] it returns in `docNo`: true
// when a row came; false with gErrorCode 1 and gErrorMsg on a database error.
bool imp_LookupDocNo(const std::string& sql, std::string& docNo);

// The payment figures of an order (FPaid, FCreditCards, FPaymentDate) as
// the document header books them: an order paid online pays the shop's
// total less what the shop refunded before the import.
void imp_OrderPayment(const TWooOrder& order);

// ---- Shop status, payment and stock balances -------------------------------------------------
// Puts the order on hold (in a run, with the run's others: OrderBatches.h);
// `done`, when given, is logged once the shop confirmed it. False when it
// was sent at once and failed.
bool UpdateOrderStatus(const TWooOrder& order, const std::string& done = "");
bool IsAllowedPaymentMethod(const std::string& method);
bool PostOrderPayment(const TWooOrder& order);
bool WritePaymentHeader(const TWooOrder& order);
bool ProcessSalesOrderbalances();
bool UpdateSalesOrderBalance(const std::string& StockCode, const std::string& LinkCode, const std::string& WH);
bool Write_LocalSvrTrig(const std::string& TxTp, const std::string& StockCode, const std::string& LinkCode,
                        const std::string& PriceCode);
// True when the payment of the order's sales order `salesOrder` is
// already in DOCHeader, with its number in `docNo` when given; gErrorCode 1
// on a database error. A payment is the order's when it is a "DEBPMX" of
// the posting account with Reference = order id that settles this sales
// order (RefInv = `salesOrder`): another shop's order with the same number
// has a payment of its own. A payment written before payments named their
// sales order (RefInv empty) counts when it was written after the sales
// order was.
bool imp_PaymentExists(const TWooOrder& order, const std::string& salesOrder, std::string* docNo = nullptr);
// Recalculates the debtor balances of a payment already posted: a process
// ended between the payment's commit and its balance step leaves them
// behind. False (logged as a warning) when they could not be refreshed.
bool imp_RefreshPaymentBalances(const std::string& docNo);

// Page size of the order pages (the shop's largest).
inline constexpr int kOrderPageSize = 100;

}  // namespace tobrix
