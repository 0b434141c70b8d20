// The sales document of one shop order: its stock items, its item lines,
// shipping line and fee lines, and its header. Every amount is the shop's
// own figure for it (TOrderAmounts), so that the document's total is the
// shop's total to the cent.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysSTK.h"
#include "erp/posting/TDocDetails.h"
#include "erp/posting/TDocHeader.h"
#include "import/ImportSteps.h"
#include "import/OrderDocument.h"
#include "import/OrderImportState.h"
#include "import/OrderValidation.h"
#include "import/SysCustomerResolution.h"
#include "import/SysOrders.h"
#include "woo/WooRecordJson.h"
#include "woo/orders/TWooOrder.h"

namespace tobrix {

namespace {

double amount(const std::string& text) { return wooj::TextToFloat(text); }
std::string orderId(const TWooOrder& order) { return std::to_string(order.OrderId); }
// Shop amounts are summed as whole units from imp_AmountUnits so that sums do not drift; this
// turns such a count back into a money figure only where a row field needs one.
double value(long long units) { return imp_UnitsValue(units); }

// ---- The stock item ----------------------------------------------------------------------------

void readStockItem(const TQuery& q) {
    // Copies one STKMaster row into the line fields of the shared gOrderImport; every later step
    // of the line (measures, detail row, totals) reads these fields, so the row must be read
    // before the line's amounts are set.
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
    // CO parameter 3 picks the cost basis: "L" last cost, "A" average, "B" base, "S" list; base
    // and list costs take the average rebate. Any other value leaves the cost and rebate fields as
    // they were.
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
    // Scales the per-unit fields in place, so it must run once per line and after the line totals,
    // since profit uses FDLineTotalExcl. Example: weight 2.5 at qty 4 becomes 10; qty 24 with 12
    // per case gives 2 cases; a tile item of qty 10 with 2.5 per box gives 4 boxes.
    auto& s = gOrderImport;
    s.FDTotalCostExcl = s.FDCostExcl * qty;
    s.FDTotalCostIncl = s.FDCostIncl * qty;
    s.FDProfit = s.FDLineTotalExcl - s.FDTotalCostExcl;
    if (s.FDRebateAmnt != 0) s.FDRebateAmnt *= qty;
    if (s.FDRebAvgAmnt != 0) s.FDRebAvgAmnt *= qty;
    s.FDWeight = qty * s.FDWeight;
    s.FDDimensions = qty * s.FDItemLength * s.FDItemBreadth * s.FDItemHeight;
    // Zero pack or pallet sizes give zero cases and pallets instead of a division by zero.
    s.FDCases = (qty != 0 && s.FDPackCase != 0) ? qty / s.FDPackCase : 0;
    s.FDPalettes = (s.FDCases != 0 && s.FDCasePall != 0) ? s.FDCases / s.FDCasePall : 0;
    s.FDNoOfBox = (s.FDTileItem == "Y" && qty != 0 && s.FDSqmbox != 0) ? qty / s.FDSqmbox : 0;
}

// A detail row of the current line (with the shop's discount on it);
// false with the writer's text.
bool addDetail(const TWooOrder& order, double onhand, double lineDiscount, int period, std::string& result) {
    // Builds one TDocDetails row from the current line and the document fields in gOrderImport. On
    // success its SQL is handed to sfg_AddSQL with the other statements of the document; on
    // failure `result` holds the writer's text.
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
    d.zLineDiscount = lineDiscount;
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
    d.zAP = period;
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
    // Only a DEBSOR document keeps the whole quantity open as a balance; any other type starts
    // with none.
    d.zQtyBalance = s.FTxTp == "DEBSOR" ? s.FDQuantity : 0;
    // Detail rows are credits, while the header is written as a debit.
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
    // A line without a SKU is refused before any lookup.
    if (item.Sku.empty())
        return imp_Fail(imp_DQ("CreateOrderLines") + " Error creating order line " + imp_DQ(item.Name) +
                            ". Reason: Item does not have SKU",
                        lmtError, ldIn);
    // The SKU is first tried as a link code, then as a stock code. gErrorCode is 1 only when the
    // stock-code attempt failed on the database, which VerifyStockItem has logged already;
    // otherwise the "not found" text is logged here.
    if (!VerifyStockItem(item.Sku, "L") && !VerifyStockItem(item.Sku, "S")) {
        if (gErrorCode != 1) imp_Fail(syse_ReturnMsg, lmtError, ldNone);
        return false;
    }
    // Reads the full row by the stock and link codes VerifyStockItem left in gOrderImport.
    return GetStockItem("N");
}

// A quantity the item can hold: no more decimals than its QtyDecimal.
bool quantityFits(double qty, int decimals) {
    // A negative decimal count is treated as zero, and above four decimals any quantity is taken.
    // Example: 1.5 with 0 decimals scales to 1.5, half a unit off, and is refused; with 1 decimal
    // it scales to 15 and fits. The 1e-6 tolerance absorbs float error such as 0.3 × 10.
    if (decimals < 0) decimals = 0;
    if (decimals > 4) return true;
    const double scaled = qty * std::pow(10.0, decimals);
    return std::fabs(scaled - std::round(scaled)) < 1e-6;
}

// Adds the line just written to the document's totals; `taxable` is the
// amount a taxed line adds to the taxable total.
void addLineToTotals(TOrderImportState& s, double taxable) {
    // A line with a VAT rate adds `taxable` to the taxable total; a zero-rate line adds its incl
    // amount to the exempt total. Callers run this only after the detail row was written, so a
    // failed row never reaches the totals.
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

// The incl amount of a fee line.
long long feeIncl(const TWooFeeLines& f) { return imp_AmountUnits(f.Total) + imp_AmountUnits(f.TotalTax); }

// Values of the current line from the shop's amounts: `excl` and `vat`
// after discounts, `listExcl` and `listVat` before them.
void setLineAmounts(TOrderImportState& s, double qty, const TOrderAmounts::Line& a, double& lineDiscount) {
    // Example, VAT-inclusive, qty 2: list 100.00 + 15.00, after coupons 80.00 + 12.00. The
    // discount is 115.00 − 92.00 = 23.00 and the price is 115.00 / 2 = 57.50. With qty zero all
    // three prices stay zero, avoiding a division by zero.
    const bool inclusive = s.FVATIndicator == "I";
    s.FDLineVAT = value(a.vat);
    s.FDLineTotalExcl = value(a.excl);
    s.FDLineTotalIncl = value(a.excl + a.vat);
    s.FDLineTotal = inclusive ? s.FDLineTotalIncl : s.FDLineTotalExcl;
    // The price is the shop's price before its coupons; the coupons are
    // the line's discount.
    const double listIncl = value(a.listExcl + a.listVat), listExcl = value(a.listExcl);
    const double list = inclusive ? listIncl : listExcl;
    lineDiscount = inclusive ? value((a.listExcl + a.listVat) - (a.excl + a.vat)) : value(a.listExcl - a.excl);
    s.FDPrice = s.FDPriceExcl = s.FDPriceIncl = 0;
    if (qty != 0) {
        if (list != 0) s.FDPrice = sfg_RoundTo(list / qty, 2);
        if (listExcl != 0) s.FDPriceExcl = sfg_RoundTo(listExcl / qty, 2);
        if (listIncl != 0) s.FDPriceIncl = sfg_RoundTo(listIncl / qty, 2);
    }
}

}  // namespace

// ---- The amounts -----------------------------------------------------------------------------------

TOrderAmounts imp_OrderAmounts(const TWooOrder& order) {
    // Collects the figures the document will book, in amount units: one Line per order item in the
    // items' order, so CreateOrderLines can index it by item. Fees are booked only when a fee item
    // is configured; otherwise they are kept apart as unbooked fees. Refunds are summed as
    // absolute values and are not part of `booked`.
    TOrderAmounts a;
    long long taxed = 0;  // lines that carry tax: each may be a cent off when the shop rounds per order
    for (const TWooOrderItem& item : order.OrderItems) {
        TOrderAmounts::Line l;
        l.excl = imp_AmountUnits(item.Total);
        l.vat = imp_AmountUnits(item.TotalTax);
        l.listExcl = imp_AmountUnits(item.SubTotal);
        l.listVat = imp_AmountUnits(item.SubTotalTax);
        a.booked += l.excl + l.vat;
        if (l.vat != 0) ++taxed;
        a.lines.push_back(l);
    }
    const long long shippingTotal = imp_AmountUnits(order.ShippingTotal), shippingTax = imp_AmountUnits(order.ShippingTax);
    a.shippingIncl = shippingTotal + shippingTax;
    a.booked += a.shippingIncl;
    if (shippingTax != 0) ++taxed;
    for (const TWooFeeLines& f : order.FeeLines) {
        if (gSettings.feeItem.empty()) {
            a.unbookedFees += feeIncl(f);
            continue;
        }
        TOrderAmounts::Fee fee{imp_AmountUnits(f.Total), imp_AmountUnits(f.TotalTax)};
        a.booked += fee.excl + fee.vat;
        if (fee.vat != 0) ++taxed;
        a.fees.push_back(fee);
    }
    for (const TWooRefunds& r : order.Refunds) a.refunded += std::llabs(imp_AmountUnits(r.Total));
    a.shop = imp_AmountUnits(order.Total);

    // The shop's total and the sum of its own line figures part only by the
    // rounding of tax (at most a cent per taxed line): the tax of the line
    // with the most tax takes the difference. Anything else stays a
    // difference the import reports.
    const long long difference = a.shop - a.booked;
    // The tax correction is made only when there is a difference, no unbooked fee explains it, at
    // least one line is taxed and the difference is at most one cent per taxed line. Example: two
    // taxed lines, shop total 230.00, booked 229.99: one cent is within two cents, so it is
    // applied.
    if (difference != 0 && a.unbookedFees == 0 && taxed > 0 && std::llabs(difference) <= taxed * (kAmountUnit / 100)) {
        int most = -1;
        // Only item lines can take the correction; with tax on shipping or fees alone no line is
        // chosen. Among equal taxes the first line wins.
        for (size_t k = 0; k < a.lines.size(); ++k)
            if (a.lines[k].vat != 0 && (most < 0 || a.lines[k].vat > a.lines[static_cast<size_t>(most)].vat))
                most = static_cast<int>(k);
        // A correction that would leave the line's tax below zero is not made, and the difference
        // stays.
        if (most >= 0 && a.lines[static_cast<size_t>(most)].vat + difference >= 0) {
            a.lines[static_cast<size_t>(most)].vat += difference;
            // Raising the list tax by the same amount keeps the line's discount (list minus
            // charged) unchanged.
            a.lines[static_cast<size_t>(most)].listVat += difference;  // a rounding, not a discount
            a.taxAdjustment = difference;
            a.adjustedLine = most;
            // With an adjustment, `booked` equals the shop's total.
            a.booked += difference;
        }
    }
    return a;
}

std::string imp_RefundText(const TWooOrder& order) {
    // Lists each refund's id, with its quoted reason when one is given, after the absolute sum of
    // all refunds; an order without refunds gives an empty text, which leaves the header notes as
    // the customer wrote them.
    std::string text;
    long long total = 0;
    for (const TWooRefunds& r : order.Refunds) {
        total += std::llabs(imp_AmountUnits(r.Total));
        text += std::string(text.empty() ? "" : ", ") + "refund " + std::to_string(r.RefundID) +
                (r.Reason.empty() ? "" : ": " + imp_DQ(r.Reason));
    }
    if (order.Refunds.empty()) return "";
    return sfg_FloatToStr(value(total)) + " (" + text + ")";
}

// ---- The lines ---------------------------------------------------------------------------------------

bool imp_CheckOrderLines(const TWooOrder& order, std::vector<TOrderLineState>& items) {
    // Resolves and checks every line before any row is written and stops at the first bad one. The
    // line part of gOrderImport is copied per item so that CreateOrderLines can restore it without
    // reading the stock item again.
    items.clear();
    for (size_t k = 0; k < order.OrderItems.size(); ++k) {
        const TWooOrderItem& item = order.OrderItems[k];
        if (!resolveLineItem(item)) return false;
        if (!quantityFits(item.Quantity, gOrderImport.FDQtyDecimal))
            return imp_Fail("[CreateOrder] Order " + imp_DQ(orderId(order)) + " is refused: line_items[" +
                                std::to_string(k) + "].quantity " + sfg_FloatToStr(item.Quantity) + " of SKU " +
                                imp_DQ(item.Sku) + " has more decimals than item " + imp_DQ(gOrderImport.FDStockCode) +
                                " takes (" + std::to_string(gOrderImport.FDQtyDecimal) +
                                "). It stays waiting in the shop.",
                            lmtError, ldNone);
        // Copies only the TOrderLineState part of the shared state.
        items.push_back(static_cast<const TOrderLineState&>(gOrderImport));
    }
    // The shipping and fee items are checked here too. These reads overwrite the line state in
    // gOrderImport, which is why the item lines were copied first.
    if (gOrderImport.FTransport != 0 && !GetStockItem("Y")) return false;
    if (!order.FeeLines.empty() && !gSettings.feeItem.empty() && !GetStockItem("F")) return false;
    return true;
}

// Writes the item lines and their totals. It must run before the shipping and fee lines, which
// number on from FDLineNo and add to the same totals, and before the header, which writes those
// totals.
bool CreateOrderLines(const TWooOrder& order, const std::vector<TOrderLineState>* items) {
    auto& s = gOrderImport;
    s.FTotalVAT = s.FTotalExcl = s.FTotalIncl = s.FTotalTaxable = s.FTotalExempt = 0;
    s.FTotalCostExcl = s.FTotalCostIncl = s.FFinalTotal = s.FProfit = s.FTotalWeight = 0;
    s.FCases = s.FPallets = s.FDimensions = s.FTotalLineDiscount = 0;
    // Starts at the item count; each shipping or fee line adds one.
    s.FDetaillines = static_cast<int>(order.OrderItems.size());
    s.FDLineNo = 0;
    const TOrderAmounts amounts = imp_OrderAmounts(order);
    const std::string priceCode = sfcor_GetParam("CO", 62);
    const int period = sld_GetPeriod(s.FTranDate);
    bool result = true;
    int lineNo = 0;  // reading a stock item clears the line, its number included
    for (size_t k = 0; k < order.OrderItems.size(); ++k) {
        const TWooOrderItem& item = order.OrderItems[k];
        // A cached line is used only when one exists for this index; otherwise the item is
        // resolved now, as in imp_CheckOrderLines.
        if (items && k < items->size())
            static_cast<TOrderLineState&>(s) = (*items)[k];
        else if (!resolveLineItem(item))
            return false;
        const double qty = item.Quantity;
        s.FDLineNo = ++lineNo;
        s.FDQuantity = qty;
        s.FDLinkQty = s.FDUnits * qty;
        double lineDiscount = 0;
        // amounts.lines[k] is this item's entry because imp_OrderAmounts pushes one Line per item
        // in order.
        setLineAmounts(s, qty, amounts.lines[k], lineDiscount);
        lineMeasures(qty);
        s.FDPriceCode = priceCode;
        // The rate does not change the shop's amounts; it marks the row and decides taxable or
        // exempt in the totals.
        s.FDVATRate = sfcor_GetVATRate(s.FDVATCode, "");
        // Cleared so that only a failure of the on-hand lookup is seen; such a failure stops the
        // lines at once.
        gErrorCode = 0;
        s.FOnhand = sk_GetOnhandStock(s.FDStockCode, s.FWH);
        if (gErrorCode == 1) {
            imp_Log(imp_DQ("CreateOrderLines") + ": " + gErrorMsg, lmtError, ldNone);
            return false;
        }
        std::string writer;
        // A writer failure marks the result false but the loop goes on, so every failing line is
        // logged. The failed line is left out of the totals, and its number is still used.
        if (!addDetail(order, s.FOnhand, lineDiscount, period, writer)) {
            imp_Fail(imp_DQ("CreateOrderLines") + " Error creating order line SKU " + imp_DQ(item.Sku) + ". Reason: " + writer,
                     lmtError, ldNone);
            result = false;
            continue;
        }
        s.FTotalLineDiscount += lineDiscount;
        addLineToTotals(s, s.FDLineTotalExcl);
    }
    // Item line k carries number k + 1, since every item takes a number even when its row fails.
    // l.vat is the booked tax, and l.vat minus the adjustment is the shop's figure.
    if (amounts.taxAdjustment != 0) {
        const TOrderAmounts::Line& l = amounts.lines[static_cast<size_t>(amounts.adjustedLine)];
        syss_WriteMemo("[CreateOrderLines] The shop rounds the tax of order " + imp_DQ(orderId(order)) +
                           " once for the whole order: line " + std::to_string(amounts.adjustedLine + 1) +
                           " is booked with a tax of " + sfg_FloatToStr(value(l.vat)) + " where the shop shows " +
                           sfg_FloatToStr(value(l.vat - amounts.taxAdjustment)) +
                           ", so that the document's total is the shop's.",
                       lmtInformation, ldNone);
    }
    return result;
}

bool VerifyStockItem(const std::string& SKU, const std::string& Type) {
    // Type "L" matches the link code and any other value the stock code. The codes are cleared
    // first, so a miss leaves them empty.
    auto& s = gOrderImport;
    s.FDStockCode.clear();
    s.FDLinkCode.clear();
    // A miss returns false with gErrorCode 0 and its text in syse_ReturnMsg, logging nothing. A
    // database error sets gErrorCode to 1 and is logged here.
    gErrorCode = 0;
    try {
        // vQuery7 is shared with GetStockItem, so each path closes it before returning.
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
    // Saves the codes VerifyStockItem found before ResetLine clears the line. "Y" reads the
    // shipping item named by BRANCH parameter 143 and "F" the configured fee item, both with an
    // empty link code. Any other value reads the saved codes.
    auto& s = gOrderImport;
    std::string code = s.FDStockCode, link = s.FDLinkCode;
    static_cast<TOrderLineState&>(s).ResetLine();
    if (ShippingLine == "Y") {
        code = sfcor_GetParam("BRANCH", 143);
        link.clear();
        if (sfg_Trim(code).empty())
            return imp_Fail(imp_DQ("GetStockItem") + " Missing Data. Reason: Default transport / shipping SKU not assigned.",
                        lmtError, ldIn);
    } else if (ShippingLine == "F") {
        code = gSettings.feeItem;
        link.clear();
        if (sfg_Trim(code).empty())
            return imp_Fail(imp_DQ("GetStockItem") + " Missing Data. Reason: No fee item is configured (FeeItem).",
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
        // Both codes must match exactly, so a shipping or fee item is found only on a row whose
        // LinkCode is empty.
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

// Numbers on from the last line written; the number is saved because GetStockItem clears it.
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
    const long long shippingTax = imp_AmountUnits(order.ShippingTax);
    // Example without shop tax: a transport of 115.00 at a 15% rate gives excl 100.00 and VAT
    // 15.00. With shop tax, excl stays FTransport and incl is the shop's shipping total plus its
    // tax.
    double excl = s.FTransport, incl = s.FTransport;
    if (shippingTax != 0) {
        incl = value(imp_AmountUnits(order.ShippingTotal) + shippingTax);
    } else if (incl != 0 && s.FDVATRate != 0) {
        excl = sfg_RoundTo(incl / (s.FDVATRate / 100 + 1), 2);
    }
    s.FDPriceExcl = excl;
    s.FDPriceIncl = incl;
    const std::string indicator = sfg_Trim(s.FVATIndicator);
    // "I" prices incl and "E" or "N" excl; any other indicator takes FTransport as it stands.
    s.FDPrice = indicator == "I" ? incl : (indicator == "E" || indicator == "N") ? excl : s.FTransport;
    s.FDLineTotal = s.FDPrice;
    s.FDLineTotalExcl = excl;
    s.FDLineTotalIncl = incl;
    s.FDLineVAT = sfg_RoundTo(incl - excl, 2);
    lineMeasures(1);
    s.FDPriceCode = sfcor_GetParam("CO", 62);
    s.FDetaillines += 1;
    std::string writer;
    // Shipping carries no on-hand figure and no discount.
    if (!addDetail(order, 0, 0, sld_GetPeriod(s.FTranDate), writer))
        return imp_Fail(imp_DQ("CreateOrderLines") + " Error creating order shipping line SKU " + imp_DQ(s.FDStockCode) +
                        ". Reason: " + writer,
                    lmtError, ldNone);
    addLineToTotals(s, s.FDLineTotalIncl);  // shipping counts as taxable with its VAT
    return true;
}

// Nothing is written without fee lines or without a fee item; such fees are then the unbooked fees
// imp_OrderAmounts keeps apart.
bool imp_CreateFeeLines(const TWooOrder& order) {
    auto& s = gOrderImport;
    if (order.FeeLines.empty() || gSettings.feeItem.empty()) return true;
    const std::string priceCode = sfcor_GetParam("CO", 62);
    const int period = sld_GetPeriod(s.FTranDate);
    for (const TWooFeeLines& f : order.FeeLines) {
        const int lineNo = s.FDLineNo;
        // The fee item is read again for each fee, because the previous fee's measures and
        // description are still in the line fields. Unlike item lines, the first failure stops all
        // fee lines.
        if (!GetStockItem("F")) return false;
        s.FDLineNo = lineNo + 1;
        s.FDQuantity = 1;
        s.FDLinkQty = s.FDUnits;
        s.FDVATRate = sfcor_GetVATRate(s.FDVATCode, "");
        // The fee as the shop charged it, with the shop's tax for it: a
        // negative fee (a goodwill deduction) is a line of negative value.
        const long long excl = imp_AmountUnits(f.Total), vat = imp_AmountUnits(f.TotalTax);
        s.FDLineTotalExcl = s.FDPriceExcl = value(excl);
        s.FDLineVAT = value(vat);
        s.FDLineTotalIncl = s.FDPriceIncl = value(excl + vat);
        s.FDLineTotal = s.FDPrice = s.FVATIndicator == "I" ? s.FDLineTotalIncl : s.FDLineTotalExcl;
        // The shop's name of the fee, so that the line says what it was.
        if (!sfg_Trim(f.Name).empty()) s.FDDescription2 = sfg_CutText(f.Name, 50);
        lineMeasures(1);
        s.FDPriceCode = priceCode;
        s.FDetaillines += 1;
        std::string writer;
        if (!addDetail(order, 0, 0, period, writer))
            return imp_Fail(imp_DQ("CreateOrderLines") + " Error creating order fee line SKU " + imp_DQ(s.FDStockCode) +
                                ". Reason: " + writer,
                            lmtError, ldNone);
        addLineToTotals(s, s.FDLineTotalExcl);
    }
    return true;
}

void imp_ApplyOrderBuyer(const TWooOrder& order) {
    // Billing goes to the buyer and shipping to the delivery fields, with city as address 3 and
    // state as address 4. The one phone fills both phone fields. The order's address meta data is
    // applied last, so it overrides these.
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

bool CreateOrderHeader(const TWooOrder& order) {
    // Writes the header from the totals summed by the line writers, so it must run after them. The
    // payment fields come from imp_OrderPayment and the buyer fields from imp_ApplyOrderBuyer,
    // both called here first. Text fields are cut to the lengths given in each call.
    auto& s = gOrderImport;
    s.FOrderStatus = "0";
    imp_ApplyOrderBuyer(order);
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
    // Address 2 is the city followed by the second street line.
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
    // A refund the shop made before the import is on the order for whoever
    // picks it: the refunded goods are not to be sent.
    const std::string refund = imp_RefundText(order);
    h.zNotes = sfg_CutText(refund.empty() ? order.CustomerNote
                                          : order.CustomerNote + (order.CustomerNote.empty() ? "" : "; ") +
                                                "Refunded in the shop before the import: " + refund,
                           250);
    // "02" marks an order with transport, "01" one without.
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
    // The shop's discount is on the lines (their totals are after it):
    // the header names it, but no document discount is left to take off.
    h.zTotalDiscount = amount(order.DiscountTotal);
    h.zManDiscount = amount(order.DiscountTotal);
    h.zTotalLineDisc = sfg_RoundTo(s.FTotalLineDiscount, 2);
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
    h.zDocDiscVAT = 0;
    h.zOnlineAccount = std::to_string(order.CustomerID);
    h.zLoyaltyPnts = s.FLoyaltyPoints;
    h.zCashierID = "";
    h.zTransport = s.FTransport;
    std::string result;
    // The header counts as written only when the writer succeeds and its result text is "0"; only
    // then is its SQL added.
    if (!h.GenerateSQL(result) || result != "0")
        return imp_Fail("Failed to create order! Error writing order header information." + kCR + "Error Details: " + result,
                    lmtError, ldIn);
    sfg_AddSQL(h.zReturnSQL);
    return true;
}

}  // namespace tobrix
