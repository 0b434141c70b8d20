// The order import state: the values the steps of one order's import share
// (customer resolution, the sales document, the payment). One record for the
// whole program, owned by the import; the customer import keeps a buyer
// record of its own and shares nothing with the order import.
//
// Each step that starts on a new buyer or a new order clears what it owns
// first (ResetBuyer, ResetOrder), so that no value of the previous buyer or
// order can reach the next one. The run settings are set at the start of
// every run and survive ResetOrder.
#pragma once

#include <string>

namespace tobrix {

// The buyer: filled by customer resolution from the shop customer, the
// order and the matched ERP debtor; read again by the document and payment.
struct TBuyerState {
    std::string FAccount;     // the matched ERP debtor (later: the account the document is posted to)
    std::string FName;        // billing first name, a blank, billing last name (or the debtor's name)
    std::string FTradeName, FVATNumber, FBPNumber, FVIP;  // from the matched debtor
    std::string FSalesRep;    // the debtor's sales representative, else gDefSalesRep
    std::string FAddress1, FAddress2, FAddress3, FAddress4, FPostCode;  // billing line 1, line 2, city, state, postcode
    std::string FTelephone, FCellPhone, FEmail;  // billing phone (both) and e-mail
    std::string FFax;                            // always empty
    std::string FDeliveryAddress1, FDeliveryAddress2, FDeliveryAddress3, FDeliveryAddress4, FDelPostCode;
    std::string FAreaCode, FSuburb;  // delivery area code and its suburb (DEBArea)
    std::string FTranDate, FTranTime;  // "yyyy/mm/dd", "hh:mm:ss"
    long long FVIPNo = 0;              // loyalty member linked to the buyer (0: none)
    int FLoyaltyPoints = 0;
    std::string FVIPCardNo;
    bool FMemberExists = false;  // whether the last member look-up found a member

    // Clears every buyer field (a new customer or order begins).
    void ResetBuyer() { *this = TBuyerState{}; }
};

// The stock item of the order line being built, and that line's values.
struct TOrderLineState {
    std::string FDStockCode, FDLinkCode, FDDescription1, FDDescription2;
    std::string FDStockType, FDStatus, FDBarcode, FDDeptCode, FDSubDept, FDVATCode;
    std::string FDTileItem, FDTileSize, FDTileGrade, FDVariant, FDSaleGroup;
    std::string FDPackSize, FDSerialTrack;
    int FDUnits = 0, FDQtyDecimal = 0, FDCostDecimal = 0, FDSellDecimal = 0, FDCasePall = 0, FDPackCase = 0;
    double FDWeight = 0, FDSqmbox = 0, FDItemLength = 0, FDItemBreadth = 0, FDItemHeight = 0;
    double FDCostExcl = 0, FDCostIncl = 0, FDRebateAmnt = 0;
    double FDAvgCostExcl = 0, FDAvgCostIncl = 0, FDRebAvgAmnt = 0;
    int FDLineNo = 0;
    double FDQuantity = 0, FDLinkQty = 0, FDPrice = 0, FDPriceExcl = 0, FDPriceIncl = 0;
    double FDLineTotal = 0, FDLineTotalExcl = 0, FDLineTotalIncl = 0, FDLineVAT = 0, FDVATRate = 0;
    double FDTotalCostExcl = 0, FDTotalCostIncl = 0, FDProfit = 0;
    double FDCases = 0, FDPalettes = 0, FDNoOfBox = 0, FDDimensions = 0;
    std::string FDPriceCode;
    double FOnhand = 0;

    // Clears the line (before the next stock item is read).
    void ResetLine() { *this = TOrderLineState{}; }
};

struct TOrderImportState : TBuyerState, TOrderLineState {
    // ---- Run settings (set at the start of every run) ----
    std::string FTxTp;          // SYS/168, "DEBSOR" when empty
    std::string FWH;            // SYS/177, trimmed
    std::string FVATIndicator;  // CO/5 at the start of the run; the posting debtor's per order

    // ---- The document ----
    std::string FTillNo, FDocNo, FPaymentDate, FOrderStatus;
    int FTermDays = 0, FDetaillines = 0, FAP = 0;
    double FTransport = 0, FPaid = 0, FCash = 0, FCheques = 0, FCreditCards = 0, FWallets = 0, FTransfers = 0,
           FVouchers = 0;
    double FTotalDiscount = 0, FTotalVAT = 0, FTotalExcl = 0, FTotalIncl = 0, FTotalTaxable = 0, FTotalExempt = 0,
           FTotalCostExcl = 0, FTotalCostIncl = 0, FFinalTotal = 0, FProfit = 0, FTotalWeight = 0, FCases = 0,
           FPallets = 0, FDimensions = 0;
    double FTotalLineDiscount = 0;  // the shop's coupons on the lines (their totals are after them)

    // Clears the buyer, the document and the line; keeps the run settings.
    void ResetOrder();
};

// The one order import state of the program.
extern TOrderImportState gOrderImport;

// Clears it entirely, run settings included (tests).
void imp_ResetOrderImportState();

// The ERP forms of a shop date text ("2024-05-01T10:11:12"): the first ten
// characters with every "-" made "/", trimmed ("2024/05/01"); and its last
// eight characters ("10:11:12"). Shorter texts give what there is.
std::string imp_ErpDate(const std::string& xShopDate);
std::string imp_ErpTime(const std::string& xShopDate);

}  // namespace tobrix
