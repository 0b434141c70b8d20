// TDocDetails: one detail line of an ERP document (stock line, shipping
// line, free line) as one INSERT into the detail table its table code
// selects. It never reads the database.
//
//   zDocTable   "DOC" DOCDetails (default), "ORD" ORDDetails,
//               "TMP" TempDetails, "PRK" POSParkDetails, "PLB" POSLBDetail
//
// Validation stops at the first failure; every message starts with
// "[vtDocDetails]-": "3" blank table code, "1" blank company, "2" blank
// branch, "3" blank transaction type (the same code as a blank table code),
// "4" blank document number, "5" blank account, and last "6" a table code
// other than the five above (compared exactly).
//
// After Prepare only zDocTable ("DOC") and zDispatchItem ("N") have values.
// Text values are cut to the widths of the detail tables (the cut column
// below; 0 = written whole) before their quotes are doubled. The statement
// has no terminator; sfg_AddSQL adds " ;". One writer may serve many lines
// when it is Prepared before each.
#pragma once

#include <string>
#include <vector>

#include "erp/posting/TRecordWriter.h"

namespace tobrix {

// The 135 detail columns in insert order: X(type, field, column, cut).
#define TOBRIX_DOC_DETAIL_COLUMNS(X)                \
    X(Text, CO, CO, 10)                             \
    X(Text, Branch, Branch, 10)                     \
    X(Text, TxTp, TxTp, 6)                          \
    X(Text, TillNo, TillNo, 5)                      \
    X(Text, DocNo, DocNo, 15)                       \
    X(Text, Account, Account, 20)                   \
    X(Text, TranDate, TranDate, 10)                 \
    X(Integer, LineNo, LineNo, 0)                   \
    X(Text, StockCode, StockCode, 25)               \
    X(Text, LinkCode, LinkCode, 25)                 \
    X(Text, Description1, Description1, 50)         \
    X(Text, Description2, Description2, 50)         \
    X(Decimal, Quantity, Quantity, 0)               \
    X(Decimal, Price, Price, 0)                     \
    X(Decimal, PriceExcl, PriceExcl, 0)             \
    X(Decimal, PriceIncl, PriceIncl, 0)             \
    X(Text, DiscountType, DiscountType, 1)          \
    X(Decimal, DiscountValue, DiscountValue, 0)     \
    X(Decimal, LineDiscount, LineDiscount, 0)       \
    X(Decimal, LineVAT, LineVAT, 0)                 \
    X(Decimal, LineTotal, LineTotal, 0)             \
    X(Decimal, LineTotalExcl, LineTotalExcl, 0)     \
    X(Decimal, LineTotalIncl, LineTotalIncl, 0)     \
    X(Decimal, LinkQty, LinkQty, 0)                 \
    X(Text, VATCode, VATCode, 2)                    \
    X(Decimal, VATRate, VATRate, 0)                 \
    X(Text, VATIndicator, VATIndicator, 1)          \
    X(Decimal, CostExcl, CostExcl, 0)               \
    X(Decimal, CostIncl, CostIncl, 0)               \
    X(Decimal, TotalCostExcl, TotalCostExcl, 0)     \
    X(Decimal, TotalCostIncl, TotalCostIncl, 0)     \
    X(Decimal, Profit, Profit, 0)                   \
    X(Text, Wh, Wh, 5)                              \
    X(Text, SalesRep, SalesRep, 10)                 \
    X(Text, Dept, Dept, 10)                         \
    X(Text, SubDept, SubDept, 10)                   \
    X(Integer, Units, Units, 0)                     \
    X(Decimal, Weight, Weight, 0)                   \
    X(Text, StockType, StockType, 1)                \
    X(Integer, AP, AP, 0)                           \
    X(Text, Text1, Text1, 40)                       \
    X(Text, Text2, Text2, 40)                       \
    X(Text, PriceCode, PriceCode, 5)                \
    X(Text, Promotion, Promotion, 1)                \
    X(Text, PromotionType, PromotionType, 1)        \
    X(Text, PromotionCode, PromotionCode, 5)        \
    X(Text, AuthoriseCode, AuthoriseCode, 10)       \
    X(Text, PackSize, PackSize, 10)                 \
    X(Text, SerialTrack, SerialTrack, 1)            \
    X(Integer, SerialCount, SerialCount, 0)         \
    X(Decimal, OldPrice, OldPrice, 0)               \
    X(Decimal, SqmBox, SqmBox, 0)                   \
    X(Text, TileSize, TileSize, 20)                 \
    X(Text, TileGrade, TileGrade, 20)               \
    X(Integer, NoOfBox, NoOfBox, 0)                 \
    X(Decimal, Cases, Cases, 0)                     \
    X(Decimal, Palettes, Palettes, 0)               \
    X(Decimal, DispatchQty, DispatchQty, 0)         \
    X(Decimal, DispatchReturns, DispatchReturns, 0) \
    X(Decimal, DispatchBalance, DispatchBalance, 0) \
    X(Text, Status, Status, 1)                      \
    X(Text, BaseType, BaseType, 6)                  \
    X(Text, BaseRef, BaseRef, 20)                   \
    X(Integer, BaseLine, BaseLine, 0)               \
    X(Decimal, RebAmnt, RebAmnt, 0)                 \
    X(Text, FreeLineInd, FreeLineInd, 1)            \
    X(Text, CreditNoteReason, CreditNoteReason, 50) \
    X(Text, BarCode, BarCode, 25)                   \
    X(Text, EODDate, EODDate, 10)                   \
    X(Text, Supervisor, Supervisor, 10)             \
    X(Text, SapDocNo, SapDocNo, 20)                 \
    X(Decimal, QtyInvoice, QtyInvoice, 0)           \
    X(Decimal, QtyReturned, QtyReturned, 0)         \
    X(Decimal, QtyBalance, QtyBalance, 0)           \
    X(Decimal, BaseDocAmnt, BaseDocAmnt, 0)         \
    X(Decimal, BaseDocBal, BaseDocBal, 0)           \
    X(Decimal, BasePayamnt, BasePayamnt, 0)         \
    X(Decimal, BasePayDisc, BasePayDisc, 0)         \
    X(Decimal, Dimensions, Dimensions, 0)           \
    X(Text, DrCr, DrCr, 1)                          \
    X(Decimal, TotalDiscount, TotalDiscount, 0)     \
    X(Decimal, FinalTotal, FinalTotal, 0)           \
    X(Decimal, ManProfit, ManProfit, 0)             \
    X(Decimal, ManDiscount, ManDiscount, 0)         \
    X(Decimal, ManVAT, ManVAT, 0)                   \
    X(Decimal, ManTotal, ManTotal, 0)               \
    X(Decimal, Onhand, Onhand, 0)                   \
    X(Decimal, AvgWeekSale, AvgWeekSale, 0)         \
    X(Decimal, AvgCostExcl, AvgCostExcl, 0)         \
    X(Decimal, AvgCostIncl, AvgCostIncl, 0)         \
    X(Text, Supervisor2, Supervisor2, 10)           \
    X(Decimal, RebAvgAmnt, RebAvgAmnt, 0)           \
    X(Text, Variant, Variant, 10)                   \
    X(Text, SourceBranch, SourceBranch, 10)         \
    X(Decimal, BasePrice, BasePrice, 0)             \
    X(Text, BasePriceCode, BasePriceCode, 5)        \
    X(Text, PriceChange, PriceChange, 1)            \
    X(Text, SaleGroup, SaleGroup, 1)                \
    X(Decimal, ManQty, ManQty, 0)                   \
    X(Decimal, ManPrice, ManPrice, 0)               \
    X(Text, DispatchBranch, DispatchBranch, 10)     \
    X(Integer, DispatchBox, DispatchBox, 0)         \
    X(Integer, SplitCode, SplitCode, 0)             \
    X(Integer, SplitQty, SplitQty, 0)               \
    X(Integer, SplitUnits, SplitUnits, 0)           \
    X(Decimal, SplitPriceExcl, SplitPriceExcl, 0)   \
    X(Decimal, SplitPriceIncl, SplitPriceIncl, 0)   \
    X(Integer, LoyaltyPnts, LoyaltyPnts, 0)         \
    X(Decimal, PickQty, PickQty, 0)                 \
    X(Integer, PickBox, PickBox, 0)                 \
    X(Text, SizeItem, SizeItem, 1)                  \
    X(Text, SizeCode, SizeCode, 20)                 \
    X(Text, FabricItem, FabricItem, 1)              \
    X(Text, DelMthd, DelMthd, 10)                   \
    X(Text, CCYCode, CCYCode, 5)                    \
    X(Text, CCYRateDate, CCYRateDate, 10)           \
    X(Decimal, CCYRate, CCYRate, 0)                 \
    X(Decimal, CCYPriceExcl, CCYPriceExcl, 0)       \
    X(Decimal, CCYPriceIncl, CCYPriceIncl, 0)       \
    X(Decimal, CCYTotalExcl, CCYTotalExcl, 0)       \
    X(Decimal, CCYTotalIncl, CCYTotalIncl, 0)       \
    X(Decimal, CCYTax, CCYTax, 0)                   \
    X(Text, Text3, Text3, 100)                      \
    X(Text, Text4, Text4, 100)                      \
    X(Text, ImportTxTp, ImportTxTp, 6)              \
    X(Text, ImportDocNo, ImportDocNo, 20)           \
    X(Integer, ImportRecID, ImportRecID, 0)         \
    X(Integer, DispatchID, DispatchID, 0)           \
    X(Decimal, SallyDiscExcl, SallyDiscExcl, 0)     \
    X(Decimal, SallyDiscIncl, SallyDiscIncl, 0)     \
    X(Text, LineNotes, LineNotes, 0)                \
    X(Text, DispatchItem, DispatchItem, 0)          \
    X(Text, PORequest, PORequest, 0)                \
    X(Integer, POReqNo, POReqNo, 0)                 \
    X(Decimal, POReqQty, POReqQty, 0)

struct TDocDetailsFields {
    TOBRIX_DOC_DETAIL_COLUMNS(TOBRIX_WRITER_FIELD)
};

class TDocDetails : public TRecordWriter, public TDocDetailsFields {
public:
    TDocDetails();

    std::string zDocTable = "DOC";

    void Prepare();
    void InitVars();
    bool GenerateSQL(std::string& Result) override;
    bool ValidateData();
    void Create_Insert_SQL(std::string& xSQL) const;

    // The detail table of a table code; "" for an unknown code.
    static std::string DetailTable(const std::string& xDocTable);
    static const std::vector<TColumn<TDocDetailsFields>>& Columns();
};

}  // namespace tobrix
