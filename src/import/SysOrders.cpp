#include "import/SysOrders.h"

#include <cmath>
#include <exception>
#include <set>
#include <utility>
#include <vector>

#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/AbortFlag.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysSTK.h"
#include "erp/posting/TDocDetails.h"
#include "erp/posting/TDocHeader.h"
#include "import/ImportSteps.h"
#include "import/OrderImportState.h"
#include "import/SysCustomerResolution.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/orders/TWooOrder.h"

namespace tobrix {

namespace {

double amount(const std::string& text) { return wooj::TextToFloat(text); }
std::string orderId(const TWooOrder& order) { return std::to_string(order.OrderId); }

// One waiting order as read from its page: its text (non-ASCII escaped),
// the id and number it names, and the size of the page it came on.
struct TWaitingOrder {
    std::string text;
    long long id = 0;
    std::string number;
    size_t pageSize = 0;
};

// Reads every page of waiting orders before any order is touched. False
// when a page could not be read (the pages before it are kept).
bool readWaitingOrders(const std::string& status, int pages, std::vector<TWaitingOrder>& out) {
    std::set<long long> seen;
    for (int page = 1; page <= pages; ++page) {
        syss_WriteMemo("Importing Orders: Reading Page " + std::to_string(page) + "/" + std::to_string(pages),
                       lmtInformation, ldOut);
        TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
        if (!api.ListOrders(page, kOrderPageSize, status)) {
            syse_ReturnMsg = api.LastErrorMessage();
            syss_WriteMemo(syse_ReturnMsg, lmtWarning, ldIn);
            return false;
        }
        const auto doc = wooj::Parse(api.LastResponse());
        if (!doc || !doc->is_array()) {
            // The orders on this page stay waiting; the next run reads them.
            imp_Fail("[ProcessOrders] Page " + std::to_string(page) +
                     " of the waiting orders is not a list of orders: its orders wait for the next run.",
                 lmtWarning, ldIn);
            return false;
        }
        const size_t size = doc->size();
        for (const auto& element : *doc) {
            TWaitingOrder w;
            w.pageSize = size;
            if (element.is_object()) {
                if (auto id = wooj::ValueInt64(element.value("id", nlohmann::json()))) w.id = *id;
                w.number = wooj::Text(element, "number");
            }
            // An order that moved to a later page while the pages were read
            // is met twice: it is imported once.
            if (w.id != 0 && !seen.insert(w.id).second) continue;
            w.text = element.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
            out.push_back(std::move(w));
        }
    }
    return true;
}

// The steps of one order. Every failure is logged by the step that met it.
void importOrder(const TWooOrder& order) {
    gOrderImport.ResetOrder();
    if (!ProcessCustomer(order)) return;
    sfg_ClearSQL();
    order.InsertSQL(gCO, gBranch, gAppID);
    if (!imp_Store().cor_ExecSQL(1))
        syss_WriteMemo("[ProcessOrders] Order " + imp_DQ(orderId(order)) +
                           " could not be staged (the sales order is still created). Reason: " + gErrorMsg,
                       lmtWarning, ldNone);
    CreateOrder(order);
}

// ---- The stock item ----------------------------------------------------------------------------

void readStockItem(const TQuery& q) {
    auto& s = gOrderImport;
    auto text = [&](const char* c) { return q.FieldByName(c).AsString(); };
    auto integer = [&](const char* c) { return static_cast<int>(q.FieldByName(c).AsInteger()); };
    auto number = [&](const char* c) { return q.FieldByName(c).AsFloat(); };
    s.FDStockCode = text("StockCode");
    s.FDLinkCode = text("LinkCode");
    s.FDDescription1 = text("Description1");
    s.FDDescription2 = text("Description2");
    s.FDStockType = text("StockType");
    s.FDStatus = text("Status");
    s.FDBarcode = text("Barcode");
    s.FDDeptCode = text("DeptCode");
    s.FDSubDept = text("SubDept");
    s.FDVATCode = text("VATCode");
    s.FDTileItem = text("TileItem");
    s.FDTileSize = text("TileSize");
    s.FDTileGrade = text("TileGrade");
    s.FDVariant = text("Variant");
    s.FDSaleGroup = text("SaleGroup");
    s.FDPackSize = text("PackSize");
    s.FDSerialTrack = text("SerialTrack");
    s.FDUnits = integer("Units");
    s.FDQtyDecimal = integer("QtyDecimal");
    s.FDCostDecimal = integer("CostDecimal");
    s.FDSellDecimal = integer("SellDecimal");
    s.FDCasePall = integer("CasePall");
    s.FDPackCase = integer("PackCase");
    s.FDWeight = number("Weight");
    s.FDSqmbox = number("Sqmbox");
    s.FDItemLength = number("ItemLength");
    s.FDItemBreadth = number("ItemBreadth");
    s.FDItemHeight = number("ItemHeight");
    s.FDAvgCostExcl = number("AvgCostExcl");
    s.FDAvgCostIncl = number("AvgCostIncl");
    s.FDRebAvgAmnt = number("RebateAvgExcl");
    const std::string basis = sfg_Trim(sfcor_GetParam("CO", 3));
    if (basis == "L") {
        s.FDCostExcl = number("LastCostExcl");
        s.FDCostIncl = number("LastCostIncl");
        s.FDRebateAmnt = number("RebateLastExcl");
    } else if (basis == "A") {
        s.FDCostExcl = s.FDAvgCostExcl;
        s.FDCostIncl = s.FDAvgCostIncl;
        s.FDRebateAmnt = s.FDRebAvgAmnt;
    } else if (basis == "B" || basis == "S") {
        s.FDCostExcl = number(basis == "B" ? "BaseCostExcl" : "ListCostExcl");
        s.FDCostIncl = number(basis == "B" ? "BaseCostIncl" : "ListCostIncl");
        s.FDRebateAmnt = s.FDRebAvgAmnt;
    }
}

// Costs, profit, rebates, weight, dimensions, cases, pallets and boxes of
// the current line for a quantity.
void lineMeasures(double qty) {
    auto& s = gOrderImport;
    s.FDTotalCostExcl = s.FDCostExcl * qty;
    s.FDTotalCostIncl = s.FDCostIncl * qty;
    s.FDProfit = s.FDLineTotalExcl - s.FDTotalCostExcl;
    if (s.FDRebateAmnt != 0) s.FDRebateAmnt *= qty;
    if (s.FDRebAvgAmnt != 0) s.FDRebAvgAmnt *= qty;
    s.FDWeight = qty * s.FDWeight;
    s.FDDimensions = qty * s.FDItemLength * s.FDItemBreadth * s.FDItemHeight;
    s.FDCases = (qty != 0 && s.FDPackCase != 0) ? qty / s.FDPackCase : 0;
    s.FDPalettes = (s.FDCases != 0 && s.FDCasePall != 0) ? s.FDCases / s.FDCasePall : 0;
    s.FDNoOfBox = (s.FDTileItem == "Y" && qty != 0 && s.FDSqmbox != 0) ? qty / s.FDSqmbox : 0;
}

// A detail row of the current line; false with the writer's text.
bool addDetail(const TWooOrder& order, double onhand, std::string& result) {
    auto& s = gOrderImport;
    TDocDetails d;
    d.Prepare();
    d.zDocTable = "ORD";
    d.zCO = gCO;
    d.zBranch = gDebBranch;
    d.zTxTp = s.FTxTp;
    d.zTillNo = s.FTillNo;
    d.zDocNo = s.FDocNo;
    d.zAccount = s.FAccount;
    d.zTranDate = s.FTranDate;
    d.zLineNo = s.FDLineNo;
    d.zStockCode = s.FDStockCode;
    d.zLinkCode = s.FDLinkCode;
    d.zDescription1 = s.FDDescription1;
    d.zDescription2 = s.FDDescription2;
    d.zQuantity = s.FDQuantity;
    d.zPrice = s.FDPrice;
    d.zPriceExcl = s.FDPriceExcl;
    d.zPriceIncl = s.FDPriceIncl;
    d.zLineVAT = s.FDLineVAT;
    d.zLineTotal = s.FDLineTotal;
    d.zLineTotalExcl = s.FDLineTotalExcl;
    d.zLineTotalIncl = s.FDLineTotalIncl;
    d.zLinkQty = s.FDLinkQty;
    d.zVATCode = s.FDVATCode;
    d.zVATRate = s.FDVATRate;
    d.zVATIndicator = s.FVATIndicator;
    d.zCostExcl = s.FDCostExcl;
    d.zCostIncl = s.FDCostIncl;
    d.zTotalCostExcl = s.FDTotalCostExcl;
    d.zTotalCostIncl = s.FDTotalCostIncl;
    d.zProfit = s.FDProfit;
    d.zWh = s.FWH;
    d.zSalesRep = s.FSalesRep;
    d.zDept = s.FDDeptCode;
    d.zSubDept = s.FDSubDept;
    d.zUnits = s.FDUnits;
    d.zWeight = s.FDWeight;
    d.zStockType = s.FDStockType;
    d.zAP = sld_GetPeriod(s.FTranDate);
    d.zPriceCode = s.FDPriceCode;
    d.zPackSize = s.FDPackSize;
    d.zSerialTrack = s.FDSerialTrack;
    d.zSqmBox = s.FDSqmbox;
    d.zTileSize = s.FDTileSize;
    d.zTileGrade = s.FDTileGrade;
    d.zNoOfBox = static_cast<long long>(s.FDNoOfBox);
    d.zCases = s.FDCases;
    d.zPalettes = s.FDPalettes;
    d.zStatus = s.FDStatus;
    d.zBaseType = s.FTxTp;
    d.zBaseRef = orderId(order);
    d.zRebAmnt = s.FDRebateAmnt;
    d.zBarCode = s.FDBarcode;
    d.zQtyInvoice = 0;
    d.zQtyReturned = 0;
    d.zQtyBalance = s.FTxTp == "DEBSOR" ? s.FDQuantity : 0;
    d.zDrCr = "C";
    d.zFinalTotal = s.FDLineTotal;
    d.zManProfit = s.FDProfit;
    d.zManVAT = s.FDLineVAT;
    d.zManTotal = s.FDLineTotal;
    d.zOnhand = onhand;
    d.zAvgCostExcl = s.FDAvgCostExcl;
    d.zAvgCostIncl = s.FDAvgCostIncl;
    d.zRebAvgAmnt = s.FDRebAvgAmnt;
    d.zVariant = s.FDVariant;
    d.zSourceBranch = gBranch;
    d.zBasePrice = s.FDPrice;
    d.zBasePriceCode = s.FDPriceCode;
    d.zSaleGroup = s.FDSaleGroup;
    d.zManQty = s.FDQuantity;
    d.zManPrice = s.FDPrice;
    d.zDispatchBranch = gBranch;
    if (!d.GenerateSQL(result)) return false;
    sfg_AddSQL(d.zReturnSQL);
    return true;
}

// Finds the stock item of a line by link code, then by stock code, and
// reads it. False (logged) when the line cannot be booked.
bool resolveLineItem(const TWooOrderItem& item) {
    if (item.Sku.empty())
        return imp_Fail(imp_DQ("CreateOrderLines") + " Error creating order line " + imp_DQ(item.Name) +
                        ". Reason: Item does not have SKU",
                    lmtError, ldIn);
    if (!VerifyStockItem(item.Sku, "L") && !VerifyStockItem(item.Sku, "S")) {
        if (gErrorCode != 1) syss_WriteMemo(syse_ReturnMsg, lmtError, ldNone);
        return false;
    }
    return GetStockItem("N");
}

// Every line (and the shipping item) can be booked: checked before a
// document number is drawn, so that an order that cannot be booked uses up
// no number. The stock item of each line, as read here, is kept for
// writing the lines.
bool validateOrder(const TWooOrder& order, std::vector<TOrderLineState>& items) {
    items.clear();
    for (const auto& item : order.OrderItems) {
        if (!resolveLineItem(item)) return false;
        items.push_back(static_cast<const TOrderLineState&>(gOrderImport));
    }
    if (gOrderImport.FTransport != 0 && !GetStockItem("Y")) return false;
    return true;
}

// The buyer as the document books it: billing name, addresses and phone,
// the delivery address, then the order's address meta data.
void applyOrderBuyer(const TWooOrder& order) {
    auto& s = gOrderImport;
    const auto& b = order.BillingDetails;
    const auto& d = order.ShippingDetails;
    s.FName = b.FirstName + " " + b.LastName;
    s.FAddress1 = b.Address1;
    s.FAddress2 = b.Address2;
    s.FAddress3 = b.City;
    s.FAddress4 = b.State;
    s.FPostCode = b.Postcode;
    s.FTelephone = b.Phone;
    s.FCellPhone = b.Phone;
    s.FDeliveryAddress1 = d.Address1;
    s.FDeliveryAddress2 = d.Address2;
    s.FDeliveryAddress3 = d.City;
    s.FDeliveryAddress4 = d.State;
    s.FDelPostCode = d.Postcode;
    for (const auto& m : order.MetaData) imp_ApplyAddressMeta(s, m.Key, m.Value, TResolver::Order);
}

// A paid order whose payment could not be posted keeps its shop status:
// the next run finds its sales order and posts the payment then.
bool holdBackForPayment(const TWooOrder& order) {
    syss_WriteMemo("[CreateOrder] Order " + imp_DQ(orderId(order)) +
                       " stays waiting in the shop until its payment is posted (the next run tries again).",
                   lmtWarning, ldNone);
    return false;
}

bool paidOnline(const TWooOrder& order) {
    return sfg_Trim(gOrderImport.FTxTp) == "DEBSOR" && order.Status == "processing" &&
           !IsAllowedPaymentMethod(order.PaymentMethod);
}

// A shop order whose sales order is already written (a failure or a crash
// came between the commit and the status update): it is put on hold, its
// stock balances refreshed and a missing payment posted; nothing else.
bool completeImportedOrder(const TWooOrder& order, const std::string& docNo) {
    auto& s = gOrderImport;
    syss_WriteMemo("[CreateOrder] Order " + imp_DQ(orderId(order)) + " was already imported as sales order " + imp_DQ(docNo) +
                       ": it is only set to on-hold.",
                   lmtWarning, ldNone);
    s.FDocNo = docNo;
    s.FTranDate = imp_ErpDate(order.DateCreated);
    s.FTranTime = imp_ErpTime(order.DateCreated);
    applyOrderBuyer(order);
    imp_OrderPayment(order);
    ProcessSalesOrderbalances();
    if (paidOnline(order) && s.FPaid > 0) {
        std::string payment;
        const bool posted = imp_PaymentExists(order, &payment);
        if (gErrorCode == 1) {
            syss_WriteMemo("Error posting payment for order (" + orderId(order) + "). Reason: " + gErrorMsg, lmtError,
                           ldNone);
            return holdBackForPayment(order);
        }
        if (!posted && !PostOrderPayment(order)) return holdBackForPayment(order);
        // The run that posted the payment may have ended before its balance step.
        if (posted) imp_RefreshPaymentBalances(payment);
    }
    return UpdateOrderStatus(order);
}

// The document's total against the shop's: the lines are booked before
// coupons, so the shop's discount is taken off; fees are not booked.
void checkTotals(const TWooOrder& order) {
    const auto& s = gOrderImport;
    const double booked = sfg_RoundTo(s.FTotalIncl - amount(order.DiscountTotal) - amount(order.DiscountTax), 2);
    const double shop = sfg_RoundTo(amount(order.Total), 2);
    if (std::fabs(booked - shop) > 0.005)
        syss_WriteMemo("[CreateOrder] The total of sales order " + imp_DQ(s.FDocNo) + " (" + sfg_FloatToStr(booked) +
                           ", after the shop's discount) differs from the total of order " + imp_DQ(orderId(order)) +
                           " (" + sfg_FloatToStr(shop) + ").",
                       lmtWarning, ldNone);
}

// Adds the line just written to the document's totals; `taxable` is the
// amount a taxed line adds to the taxable total.
void addLineToTotals(TOrderImportState& s, double taxable) {
    s.FTotalVAT += s.FDLineVAT;
    s.FTotalExcl += s.FDLineTotalExcl;
    s.FTotalIncl += s.FDLineTotalIncl;
    if (s.FDVATRate != 0)
        s.FTotalTaxable += taxable;
    else
        s.FTotalExempt += s.FDLineTotalIncl;
    s.FTotalCostExcl += s.FDTotalCostExcl;
    s.FTotalCostIncl += s.FDTotalCostIncl;
    s.FFinalTotal += s.FDLineTotal;
    s.FProfit += s.FDProfit;
    s.FTotalWeight += s.FDWeight;
    s.FCases += s.FDCases;
    s.FPallets += s.FDPalettes;
    s.FDimensions += s.FDDimensions;
}

}  // namespace

// ---- The driver ----------------------------------------------------------------------------------

bool ProcessOrders() {
    bool result = true;
    auto& s = gOrderImport;
    s.FWH = sfg_Trim(sfcor_GetParam("SYS", 177));
    s.FTxTp = sfcor_GetParam("SYS", 168);
    if (s.FTxTp.empty()) s.FTxTp = "DEBSOR";
    syse_TxTp = s.FTxTp;
    const std::string status = sfcor_GetParam("SYS", 166);

    syss_WriteMemo("Retriveing number of order pages...", lmtInformation, ldOut);
    TWooCommerceAPI probe(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    if (!probe.RetrieveTotalPages(status, "orders", "", kOrderPageSize)) {
        syse_ReturnMsg = probe.LastErrorMessage();
        syss_WriteMemo(syse_ReturnMsg, lmtWarning, ldIn);
        return false;
    }
    if (probe.XWPTotal() == 0) {
        syss_WriteMemo("[ProcessOrders] NO ORDERS TO PROCESS", lmtInformation, ldIn);
        return true;
    }
    syss_WriteMemo("Number of orders: " + std::to_string(probe.XWPTotal()), lmtInformation, ldIn);
    syss_WriteMemo("Total order pages: " + std::to_string(probe.XWPTotalPages()), lmtInformation, ldIn);
    syss_WriteMemo("Retriveing number of order pages...Complete!", lmtInformation, ldIn);
    syss_WriteMemo(" ", lmtInformation, ldNone);
    s.FVATIndicator = sfcor_GetParam("CO", 5);

    std::vector<TWaitingOrder> waiting;
    if (!readWaitingOrders(status, probe.XWPTotalPages(), waiting)) result = false;

    int count = 0;
    for (const auto& w : waiting) {
        // The window's Stop: the order in progress has ended, the rest wait in the shop.
        if (app_StopRequested()) {
            syss_WriteMemo("Stopping: the remaining " + std::to_string(waiting.size() - static_cast<size_t>(count)) +
                               " orders stay waiting in the shop for the next run.",
                           lmtInformation, ldNone);
            break;
        }
        ++count;
        TWooOrder order;
        std::string reason;
        try {
            if (!order.LoadFromJSON(w.text)) reason = "The provided JSON string is invalid and could not be loaded.";
        } catch (const std::exception& e) {
            reason = e.what();
        }
        if (!reason.empty()) {
            imp_Fail("[ProcessOrders] An error occurred while processing order: " +
                     (w.number.empty() ? std::to_string(w.id) : w.number) + ". Reason: " + reason,
                 lmtWarning, ldNone);
            result = false;
            continue;
        }
        syss_WriteMemo("Processing " + imp_DQ(orderId(order)) + " order " + std::to_string(count) + "/" +
                           std::to_string(w.pageSize),
                       lmtInformation, ldOut);
        try {
            importOrder(order);
        } catch (const std::exception& e) {
            // One order that cannot be imported never stops the others.
            imp_Fail("[ProcessOrders] Order " + imp_DQ(orderId(order)) + " was skipped. Reason: " + e.what(), lmtError,
                 ldNone);
        }
    }
    return result;
}

// ---- The sales document --------------------------------------------------------------------------

bool imp_LookupDocNo(const std::string& sql, std::string& docNo) {
    gErrorCode = 0;
    gErrorMsg.clear();
    docNo.clear();
    try {
        TQuery& q = imp_Store().vQuery5;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(sql);
        q.Open();
        const bool found = !q.Eof();
        if (found) docNo = q.FieldByName("DocNo").AsString();
        q.Close();
        return found;
    } catch (const DbError& e) {
        if (gData) gData->vQuery5.Close();
        gErrorCode = 1;
        gErrorMsg = e.what();
        return false;
    }
}

std::string imp_FindOrderDocument(const TWooOrder& order) {
    const auto& s = gOrderImport;
    std::string docNo;
    imp_LookupDocNo("SELECT [DocNo] FROM ORDHeader WITH (NOLOCK) WHERE [CO] = " + quote(gCO) +
                        "   AND [Branch] = " + quote(gDebBranch) + "   AND [TxTp] = " + quote(s.FTxTp) +
                        "   AND [Reference] = " + quote(sfg_CutText(orderId(order), 20)) +
                        "   AND [Details] = " + wooj::Q(sfg_CutText(order.OrderKey, 250)),
                    docNo);
    return docNo;
}

void imp_OrderPayment(const TWooOrder& order) {
    auto& s = gOrderImport;
    s.FPaid = s.FCash = s.FCheques = s.FCreditCards = s.FWallets = s.FTransfers = s.FVouchers = 0;
    s.FPaymentDate = sfg_Trim(imp_ErpDate(order.DateCreated));
    if (!paidOnline(order)) return;
    if (order.DatePaid.empty() || order.DatePaid == "null") return;
    s.FPaymentDate = sfg_Trim(imp_ErpDate(order.DatePaid));
    s.FCreditCards = s.FPaid = sfg_RoundTo(amount(order.Total), 2);
}

bool CreateOrder(const TWooOrder& order) {
    auto& s = gOrderImport;
    const std::string id = orderId(order);
    if (order.OrderId == 0) return imp_Fail("Failed to create order! The online order does not have an ID.", lmtError, ldNone);

    // An order in another currency would be booked unconverted.
    if (sfg_SameText(sfg_Trim(sfcor_GetParam("CO", 30)), "Y")) {
        const std::string home = sfg_Trim(sfcor_GetParam("CO", 32));
        if (!home.empty() && !order.Currency.empty() && !sfg_SameText(sfg_Trim(order.Currency), home))
            return imp_Fail("[CreateOrder] Order " + imp_DQ(id) + " is in " + imp_DQ(order.Currency) +
                            ", not in the company's currency " + imp_DQ(home) + ": it is not imported.",
                        lmtError, ldNone);
    }

    s.FAccount = sfg_Trim(s.FTxTp) == "DEBQOD" ? sfcor_GetParam("BRANCH", 51) : sfcor_GetParam("CO", 61);
    s.FTillNo = gDefTillNo;
    if (!GetDebtor()) return false;

    const std::string written = imp_FindOrderDocument(order);
    if (gErrorCode == 1)
        return imp_Fail("[CreateOrder] Error looking for the sales order of order " + imp_DQ(id) + ". Reason: " + gErrorMsg,
                    lmtError, ldNone);
    if (!written.empty()) return completeImportedOrder(order, written);

    s.FTranDate = imp_ErpDate(order.DateCreated);
    s.FTranTime = imp_ErpTime(order.DateCreated);
    s.FTransport = amount(order.ShippingTotal);
    std::vector<TOrderLineState> items;
    if (!validateOrder(order, items)) return false;

    s.FDocNo = sld_GenerateDocNo(gCO, gBranch, "DEB", s.FTxTp);
    if (s.FDocNo == "0")
        return imp_Fail("[CreateOrder] Error generating document number. Reason: " + gErrorMsg, lmtError, ldNone);

    sfg_ClearSQL();
    if (!CreateOrderLines(order, &items)) return false;
    if (s.FTransport != 0 && !CreateShippingLine(order)) return false;
    if (!CreateOrderHeader(order)) return false;
    if (!imp_Store().cor_ExecSQL(1))
        return imp_Fail("[CreateOrder] SQL commit error creating sales order. Reason: " + gErrorMsg, lmtError, ldNone);
    checkTotals(order);

    // Only a committed document (and a posted payment) lets the order leave
    // the waiting status; a failure after the commit is healed by the next
    // run, which finds the document again.
    const std::string salesOrder = s.FDocNo;
    ProcessSalesOrderbalances();
    const bool offline = IsAllowedPaymentMethod(order.PaymentMethod);
    if (paidOnline(order) && s.FPaid > 0 && !PostOrderPayment(order)) return holdBackForPayment(order);
    if (!UpdateOrderStatus(order)) return false;
    const std::string created =
        "Order " + imp_DQ(id) + " was successfully created. Local Order Number: " + imp_DQ(salesOrder) + ".";
    // An order paid outside the shop (on delivery, by transfer) has no
    // payment to post; it gets its line all the same.
    if (sfg_Trim(s.FTxTp) == "DEBSOR" && order.Status == "processing" && offline) {
        syss_WriteMemo(created + " Its payment method " + imp_DQ(order.PaymentMethod) +
                           " is settled outside the shop: no payment is posted.",
                       lmtInformation, ldNone);
        return true;
    }
    syss_WriteMemo(created, lmtInformation, ldNone);
    return true;
}

bool GetDebtor() {
    auto& s = gOrderImport;
    try {
        TQuery& q = imp_Store().vQuery6;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM DEBMaster WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
        q.SQL.Add("   AND [Account] = " + quote(s.FAccount));
        q.Open();
        if (q.Eof()) {
            q.Close();
            return imp_Fail("[GetDebtor] Missing data. Reason: Account " + imp_DQ(s.FAccount) + " does not exist.", lmtError,
                        ldNone);
        }
        s.FVATIndicator = q.FieldByName("VATIndicator").AsString();
        s.FTermDays = static_cast<int>(q.FieldByName("MonthEnd").AsInteger());
        q.Close();
        return true;
    } catch (const DbError& e) {
        if (gData) gData->vQuery6.Close();
        return imp_Fail(std::string("[GetDebtor] SQL commit getting debtor information. Reason: ") + e.what(), lmtError,
                    ldNone);
    }
}

bool CreateOrderLines(const TWooOrder& order, const std::vector<TOrderLineState>* items) {
    auto& s = gOrderImport;
    s.FTotalVAT = s.FTotalExcl = s.FTotalIncl = s.FTotalTaxable = s.FTotalExempt = 0;
    s.FTotalCostExcl = s.FTotalCostIncl = s.FFinalTotal = s.FProfit = s.FTotalWeight = 0;
    s.FCases = s.FPallets = s.FDimensions = 0;
    s.FDetaillines = static_cast<int>(order.OrderItems.size());
    s.FDLineNo = 0;
    bool result = true;
    int lineNo = 0;  // reading a stock item clears the line, its number included
    for (size_t k = 0; k < order.OrderItems.size(); ++k) {
        const TWooOrderItem& item = order.OrderItems[k];
        if (items && k < items->size())
            static_cast<TOrderLineState&>(s) = (*items)[k];
        else if (!resolveLineItem(item))
            return false;
        const double qty = item.Quantity;
        s.FDLineNo = ++lineNo;
        s.FDQuantity = qty;
        s.FDLinkQty = s.FDUnits * qty;
        s.FDLineVAT = amount(item.SubTotalTax);
        s.FDLineTotalExcl = amount(item.SubTotal);
        s.FDLineTotalIncl = s.FDLineTotalExcl + s.FDLineVAT;
        s.FDLineTotal = s.FVATIndicator == "I" ? s.FDLineTotalIncl : s.FDLineTotalExcl;
        s.FDPrice = s.FDPriceExcl = s.FDPriceIncl = 0;
        if (qty != 0) {
            if (s.FDLineTotal != 0) s.FDPrice = sfg_RoundTo(s.FDLineTotal / qty, 2);
            if (s.FDLineTotalExcl != 0) s.FDPriceExcl = sfg_RoundTo(s.FDLineTotalExcl / qty, 2);
            if (s.FDLineTotalIncl != 0) s.FDPriceIncl = sfg_RoundTo(s.FDLineTotalIncl / qty, 2);
        }
        lineMeasures(qty);
        s.FDPriceCode = sfcor_GetParam("CO", 62);
        s.FDVATRate = sfcor_GetVATRate(s.FDVATCode, "");
        gErrorCode = 0;
        s.FOnhand = sk_GetOnhandStock(s.FDStockCode, s.FWH);
        if (gErrorCode == 1) {
            syss_WriteMemo(imp_DQ("CreateOrderLines") + ": " + gErrorMsg, lmtError, ldNone);
            return false;
        }
        std::string writer;
        if (!addDetail(order, s.FOnhand, writer)) {
            imp_Fail(imp_DQ("CreateOrderLines") + " Error creating order line SKU " + imp_DQ(item.Sku) + ". Reason: " + writer,
                 lmtError, ldNone);
            result = false;
            continue;
        }
        addLineToTotals(s, s.FDLineTotalExcl);
    }
    return result;
}

bool VerifyStockItem(const std::string& SKU, const std::string& Type) {
    auto& s = gOrderImport;
    s.FDStockCode.clear();
    s.FDLinkCode.clear();
    gErrorCode = 0;
    try {
        TQuery& q = imp_Store().vQuery7;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [StockCode], [LinkCode] FROM STKMaster WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add(" AND [Branch] = " + quote(gStkBranch));
        q.SQL.Add((Type == "L" ? " AND [LinkCode] = " : " AND [StockCode] = ") + wooj::Q(SKU));
        q.Open();
        if (q.Eof()) {
            q.Close();
            syse_ReturnMsg = imp_DQ("VerifyStockItem") + " Failed to validate SKU " + imp_DQ(SKU) + ". Reason: Item not found";
            return false;
        }
        s.FDStockCode = q.FieldByName("StockCode").AsString();
        s.FDLinkCode = q.FieldByName("LinkCode").AsString();
        q.Close();
        return true;
    } catch (const DbError& e) {
        if (gData) gData->vQuery7.Close();
        gErrorCode = 1;
        return imp_Fail(imp_DQ("VerifyStockItem") + " Error validating SKU " + imp_DQ(SKU) + ". Reason: " + e.what(), lmtError,
                    ldNone);
    }
}

bool GetStockItem(const std::string& ShippingLine) {
    auto& s = gOrderImport;
    std::string code = s.FDStockCode, link = s.FDLinkCode;
    static_cast<TOrderLineState&>(s).ResetLine();
    if (ShippingLine == "Y") {
        code = sfcor_GetParam("BRANCH", 143);
        link.clear();
        if (sfg_Trim(code).empty())
            return imp_Fail(imp_DQ("GetStockItem") + " Missing Data. Reason: Default transport / shipping SKU not assigned.",
                        lmtError, ldIn);
    }
    // The line number and quantity belong to the document, not to the item.
    s.FDStockCode = code;
    s.FDLinkCode = link;
    try {
        TQuery& q = imp_Store().vQuery7;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM STKMaster WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gStkBranch));
        q.SQL.Add("   AND [StockCode]  = " + quote(code));
        q.SQL.Add("   AND [LinkCode]  = " + quote(link));
        q.Open();
        if (q.Eof()) {
            q.Close();
            return imp_Fail(imp_DQ("GetStockItem") + " Failed to retrieve SKU " + imp_DQ(code) + ". Reason: Item not found",
                        lmtError, ldNone);
        }
        readStockItem(q);
        q.Close();
        return true;
    } catch (const DbError& e) {
        if (gData) gData->vQuery7.Close();
        return imp_Fail(imp_DQ("GetStockItem") + " SQL Error retrieving SKU " + imp_DQ(code) + ". Reason: " + e.what(), lmtError,
                    ldNone);
    }
}

bool CreateShippingLine(const TWooOrder& order) {
    auto& s = gOrderImport;
    const int lineNo = s.FDLineNo;
    if (!GetStockItem("Y")) return false;
    s.FDLineNo = lineNo + 1;
    s.FDQuantity = 1;
    s.FDLinkQty = s.FDUnits;
    s.FDVATRate = sfcor_GetVATRate(s.FDVATCode, "");
    // With the shop's own shipping tax the shipping total is the amount
    // before tax; without it the total is taken as tax-inclusive and split
    // by the shipping item's rate. Amounts are money: two decimals, so that
    // excl + VAT always make the incl amount.
    const double shippingTax = amount(order.ShippingTax);
    double excl = s.FTransport, incl = s.FTransport;
    if (shippingTax != 0) {
        incl = excl + shippingTax;
    } else if (incl != 0 && s.FDVATRate != 0) {
        excl = sfg_RoundTo(incl / (s.FDVATRate / 100 + 1), 2);
    }
    s.FDPriceExcl = excl;
    s.FDPriceIncl = incl;
    const std::string indicator = sfg_Trim(s.FVATIndicator);
    s.FDPrice = indicator == "I" ? incl : (indicator == "E" || indicator == "N") ? excl : s.FTransport;
    s.FDLineTotal = s.FDPrice;
    s.FDLineTotalExcl = excl;
    s.FDLineTotalIncl = incl;
    s.FDLineVAT = sfg_RoundTo(incl - excl, 2);
    lineMeasures(1);
    s.FDPriceCode = sfcor_GetParam("CO", 62);
    s.FDetaillines += 1;
    std::string writer;
    if (!addDetail(order, 0, writer))
        return imp_Fail(imp_DQ("CreateOrderLines") + " Error creating order shipping line SKU " + imp_DQ(s.FDStockCode) +
                        ". Reason: " + writer,
                    lmtError, ldNone);
    addLineToTotals(s, s.FDLineTotalIncl);  // shipping counts as taxable with its VAT
    return true;
}

bool CreateOrderHeader(const TWooOrder& order) {
    auto& s = gOrderImport;
    s.FOrderStatus = "0";
    applyOrderBuyer(order);
    imp_OrderPayment(order);
    const std::string id = orderId(order);
    TDocHeader h(imp_Store().Corvale);
    h.Prepare();
    h.zDocTable = "ORD";
    h.zCO = gCO;
    h.zBranch = gDebBranch;
    h.zTxTp = s.FTxTp;
    h.zTillNo = s.FTillNo;
    h.zDocNo = s.FDocNo;
    h.zAccount = s.FAccount;
    h.zTranDate = s.FTranDate;
    h.zTranTime = s.FTranTime;
    h.zName = sfg_CutText(s.FName, 50);
    h.zAddress1 = sfg_CutText(s.FAddress1, 40);
    h.zAddress2 = sfg_CutText(s.FAddress3 + " " + s.FAddress2, 40);
    h.zAddress3 = sfg_CutText(s.FAddress3, 40);
    h.zAddress4 = sfg_CutText(s.FAddress4, 40);
    h.zContact = sfg_CutText(order.BillingDetails.FirstName, 20);
    h.zTelephone = sfg_CutText(s.FTelephone, 40);
    h.zFax = sfg_CutText(s.FFax, 20);
    h.zVATNumber = sfg_CutText(s.FVATNumber, 20);
    h.zSalesRep = sfg_CutText(s.FSalesRep, 10);
    h.zReference = sfg_CutText(id, 20);
    h.zBaseType = s.FTxTp;
    h.zBaseRef = id;
    h.zVATIndicator = s.FVATIndicator;
    h.zDocDiscount = sfg_RoundTo(s.FTotalDiscount, 2);
    h.zTotalVAT = sfg_RoundTo(s.FTotalVAT, 2);
    h.zTotalExcl = sfg_RoundTo(s.FTotalExcl, 2);
    h.zTotalIncl = sfg_RoundTo(s.FTotalIncl, 2);
    h.zTotalTaxable = sfg_RoundTo(s.FTotalTaxable, 2);
    h.zTotalExempt = sfg_RoundTo(s.FTotalExempt, 2);
    h.zTotalCostExcl = sfg_RoundTo(s.FTotalCostExcl, 2);
    h.zTotalCostIncl = sfg_RoundTo(s.FTotalCostIncl, 2);
    h.zProfit = sfg_RoundTo(s.FProfit, 2);
    h.zAP = sld_GetPeriod(s.FTranDate);
    h.zWH = s.FWH;
    h.zPaymentDate = s.FPaymentDate;
    h.zDetails = sfg_CutText(order.OrderKey, 250);
    h.zNotes = sfg_CutText(order.CustomerNote, 250);
    h.zDeliveryMethod = s.FTransport != 0 ? "02" : "01";
    h.zCash = s.FCash;
    h.zCheques = s.FCheques;
    h.zCreditCards = s.FCreditCards;
    h.zVouchers = s.FVouchers;
    h.zTransfers = s.FTransfers;
    h.zWallets = s.FWallets;
    h.zPaid = s.FPaid;
    h.zDTODate = sfg_Date(0);
    h.zDTOTime = sfg_Time();
    h.zDTOUser = sfg_CutText(gUserCode, 10);
    h.zDTOMacID = sfg_CutText(gPCName, 20);
    h.zCashUpnumber = 0;  // the service runs no till: no cash-up and no cashier
    h.zUField4 = std::to_string(s.FVIPNo);
    h.zTermDays = s.FTermDays;
    h.zStatus = s.FOrderStatus;
    h.zDeliveryAddress1 = sfg_CutText(s.FDeliveryAddress1, 40);
    h.zDeliveryAddress2 = sfg_CutText(s.FDeliveryAddress2, 40);
    h.zDeliveryAddress3 = sfg_CutText(s.FDeliveryAddress3, 40);
    h.zDeliveryAddress4 = sfg_CutText(s.FDeliveryAddress4, 40);
    h.zSAPDocNo = sfg_CutText(sfg_Upper(s.FAreaCode), 20);
    h.zWeight = s.FTotalWeight;
    h.zCases = s.FCases;
    h.zPallets = s.FPallets;
    h.zDimensions = s.FDimensions;
    h.zDrCr = "D";
    h.zDetailLines = s.FDetaillines;
    h.zTotalDiscount = amount(order.DiscountTotal);
    h.zManDiscount = amount(order.DiscountTotal);
    h.zFinalTotal = sfg_RoundTo(s.FFinalTotal, 2);
    h.zManProfit = sfg_RoundTo(s.FProfit, 2);
    h.zManVAT = sfg_RoundTo(s.FTotalVAT, 2);
    h.zManTotal = sfg_RoundTo(s.FTotalIncl, 2);
    h.zVersion = gVersion;
    h.zScanUser = sfg_CutText(order.CreatedVia, 20);
    h.zScanDate = s.FTranDate;
    h.zScanTime = s.FTranTime;
    h.zSourceBranch = gBranch;
    h.zDispatchBranch = gBranch;
    h.zCellPhone = s.FCellPhone;
    h.zDocDiscVAT = amount(order.DiscountTax);
    h.zOnlineAccount = std::to_string(order.CustomerID);
    h.zLoyaltyPnts = s.FLoyaltyPoints;
    h.zCashierID = "";
    h.zTransport = s.FTransport;
    std::string result;
    if (!h.GenerateSQL(result) || result != "0")
        return imp_Fail("Failed to create order! Error writing order header information." + kCR + "Error Details: " + result,
                    lmtError, ldIn);
    sfg_AddSQL(h.zReturnSQL);
    return true;
}

}  // namespace tobrix
