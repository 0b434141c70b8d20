// TDocHeader: one ERP document header (sales order, payment, parked sale)
// as one INSERT into the header table its table code selects.
//
//   zDocTable   "DOC" DOCHeader (default; posted documents)
//               "ORD" ORDHeader (sales orders)
//               "TMP" TempHeader
//               "PRK" POSParkHeader (parked till sales)
//   zCheckDups  "Y" (default): a "DOC" document whose company, branch,
//               type and number already exist in DOCHeader is refused
//               ("98"); the check reads without locks when the SQL is
//               generated, so numbers must come from the number series.
//
// Validation stops at the first failure: "1" blank company, "2" blank
// branch, "3" blank table code, "4" a table code other than the four above
// (compared exactly). The duplicate check adds "98" (duplicate) and "99"
// (database error). zTxTp, zDocNo and zAccount are not validated.
//
// The caller fills everything the row needs, audit fields included
// (zDTODate/zDTOTime from sfg_Date/sfg_Time, zDTOUser, zDTOMacID); after
// Prepare only zVersion ("0.0.0.0") and zExportDoc ("N") have values.
// Text is written as given, except the columns with a cut below (WH 5,
// Details/Notes/UField1-4 250, DeliveryMethod 10, SBO_TimeStamp 30,
// DeliveryAddress1-4 40, SAPDocNo/RegNo 20, CCYSale 1). The statement has
// no terminator; sfg_AddSQL adds " ;".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/TQuery.h"
#include "erp/posting/TRecordWriter.h"

namespace tobrix {

// The 130 header columns in insert order: X(type, field, column, cut).
#define TOBRIX_DOC_HEADER_COLUMNS(X)                \
    X(Text, CO, CO, 0)                              \
    X(Text, Branch, Branch, 0)                      \
    X(Text, TxTp, TxTp, 0)                          \
    X(Text, TillNo, TillNo, 0)                      \
    X(Text, DocNo, DocNo, 0)                        \
    X(Text, Account, Account, 0)                    \
    X(Text, TranDate, TranDate, 0)                  \
    X(Text, TranTime, TranTime, 0)                  \
    X(Text, Name, Name, 0)                          \
    X(Text, Address1, Address1, 0)                  \
    X(Text, Address2, Address2, 0)                  \
    X(Text, Address3, Address3, 0)                  \
    X(Text, Address4, Address4, 0)                  \
    X(Text, Contact, Contact, 0)                    \
    X(Text, Telephone, Telephone, 0)                \
    X(Text, Fax, Fax, 0)                            \
    X(Text, VATNumber, VATNumber, 0)                \
    X(Text, SalesRep, SalesRep, 0)                  \
    X(Text, Reference, Reference, 0)                \
    X(Text, BaseType, BaseType, 0)                  \
    X(Text, BaseRef, BaseRef, 0)                    \
    X(Text, VATIndicator, VATIndicator, 0)          \
    X(Decimal, DocDiscount, DocDiscount, 0)         \
    X(Decimal, TotalVAT, TotalVAT, 0)               \
    X(Decimal, TotalExcl, TotalExcl, 0)             \
    X(Decimal, TotalIncl, TotalIncl, 0)             \
    X(Decimal, TotalTaxable, TotalTaxable, 0)       \
    X(Decimal, TotalExempt, TotalExempt, 0)         \
    X(Decimal, TotalCostExcl, TotalCostExcl, 0)     \
    X(Decimal, TotalCostIncl, TotalCostIncl, 0)     \
    X(Decimal, Profit, Profit, 0)                   \
    X(Integer, AP, AP, 0)                           \
    X(Text, WH, WH, 5)                              \
    X(Text, PaymentDate, PaymentDate, 0)            \
    X(Text, Details, Details, 250)                  \
    X(Text, Notes, Notes, 250)                      \
    X(Text, DeliveryMethod, DeliveryMethod, 10)     \
    X(Text, DeliveryDate, DeliveryDate, 0)          \
    X(Text, Dispatch, Dispatch, 0)                  \
    X(Decimal, Cash, Cash, 0)                       \
    X(Decimal, Cheques, Cheques, 0)                 \
    X(Decimal, CreditCards, CreditCards, 0)         \
    X(Decimal, Vouchers, Vouchers, 0)               \
    X(Decimal, Transfers, Transfers, 0)             \
    X(Decimal, TenderAmount1, TenderAmount1, 0)     \
    X(Decimal, TenderAmount2, TenderAmount2, 0)     \
    X(Decimal, TenderAmount3, TenderAmount3, 0)     \
    X(Decimal, TenderAmount4, TenderAmount4, 0)     \
    X(Decimal, Tendered, Tendered, 0)               \
    X(Decimal, TenderChange, TenderChange, 0)       \
    X(Decimal, RoundingDown, RoundingDown, 0)       \
    X(Decimal, RoundingUp, RoundingUp, 0)           \
    X(Text, DTODate, DTODate, 0)                    \
    X(Text, DTOTime, DTOTime, 0)                    \
    X(Text, DTOUser, DTOUser, 0)                    \
    X(Text, DTOMacID, DTOMacID, 0)                  \
    X(Integer, CashUpnumber, CashUpnumber, 0)       \
    X(Text, CashUpdate, CashUpdate, 0)              \
    X(Text, CashUptime, CashUptime, 0)              \
    X(Text, UField1, UField1, 250)                  \
    X(Text, UField2, UField2, 250)                  \
    X(Text, UField3, UField3, 250)                  \
    X(Text, UField4, UField4, 250)                  \
    X(Text, UnAllocated, UnAllocated, 0)            \
    X(Text, ReturnInvoice, ReturnInvoice, 0)        \
    X(Decimal, Deposit, Deposit, 0)                 \
    X(Decimal, Paid, Paid, 0)                       \
    X(Decimal, Balance, Balance, 0)                 \
    X(Text, RefInv, RefInv, 0)                      \
    X(Text, OrderBy, OrderBy, 0)                    \
    X(Text, PurchaseOrder, PurchaseOrder, 0)        \
    X(Integer, TermDays, TermDays, 0)               \
    X(Text, Status, Status, 0)                      \
    X(Integer, PrintCount, PrintCount, 0)           \
    X(Text, SBO_TimeStamp, SBO_TimeStamp, 30)       \
    X(Text, DeliveryAddress1, DeliveryAddress1, 40) \
    X(Text, DeliveryAddress2, DeliveryAddress2, 40) \
    X(Text, DeliveryAddress3, DeliveryAddress3, 40) \
    X(Text, DeliveryAddress4, DeliveryAddress4, 40) \
    X(Text, EODDate, EODDate, 0)                    \
    X(Text, Supervisor, Supervisor, 0)              \
    X(Text, SAPDocNo, SAPDocNo, 20)                 \
    X(Text, ServerStatus, ServerStatus, 0)          \
    X(Text, ServerDate, ServerDate, 0)              \
    X(Text, ServerTime, ServerTime, 0)              \
    X(Decimal, DCurr, DCurr, 0)                     \
    X(Decimal, D030, D030, 0)                       \
    X(Decimal, D060, D060, 0)                       \
    X(Decimal, D090, D090, 0)                       \
    X(Decimal, D120, D120, 0)                       \
    X(Decimal, D150, D150, 0)                       \
    X(Decimal, D180, D180, 0)                       \
    X(Decimal, DOver, DOver, 0)                     \
    X(Decimal, TotalLineDisc, TotalLineDisc, 0)     \
    X(Decimal, TotalRebAmnt, TotalRebAmnt, 0)       \
    X(Decimal, Weight, Weight, 0)                   \
    X(Decimal, Cases, Cases, 0)                     \
    X(Decimal, Pallets, Pallets, 0)                 \
    X(Decimal, Dimensions, Dimensions, 0)           \
    X(Text, DrCr, DrCr, 0)                          \
    X(Integer, DetailLines, DetailLines, 0)         \
    X(Decimal, TotalDiscount, TotalDiscount, 0)     \
    X(Decimal, FinalTotal, FinalTotal, 0)           \
    X(Decimal, ManProfit, ManProfit, 0)             \
    X(Decimal, ManDiscount, ManDiscount, 0)         \
    X(Decimal, ManVAT, ManVAT, 0)                   \
    X(Decimal, ManTotal, ManTotal, 0)               \
    X(Text, Version, Version, 0)                    \
    X(Text, ScanUser, ScanUser, 0)                  \
    X(Text, ScanDate, ScanDate, 0)                  \
    X(Text, ScanTime, ScanTime, 0)                  \
    X(Text, SourceBranch, SourceBranch, 0)          \
    X(Text, InUse, InUse, 0)                        \
    X(Text, CellPhone, CellPhone, 0)                \
    X(Decimal, DocDiscVAT, DocDiscVAT, 0)           \
    X(Decimal, DropSafe, DropSafe, 0)               \
    X(Text, DispatchBranch, DispatchBranch, 0)      \
    X(Text, OnlineAccount, OnlineAccount, 0)        \
    X(Decimal, Wallets, Wallets, 0)                 \
    X(Integer, LoyaltyPnts, LoyaltyPnts, 0)         \
    X(Text, LicenseNo, LicenseNo, 0)                \
    X(Text, LicenseExpDate, LicenseExpDate, 0)      \
    X(Text, CashierID, CashierID, 0)                \
    X(Text, CCYSale, CCYSale, 1)                    \
    X(Text, ExportDoc, ExportDoc, 0)                \
    X(Decimal, Transport, Transport, 0)             \
    X(Text, RegNo, RegNo, 20)                       \
    X(Decimal, SallyDiscExcl, SallyDiscExcl, 0)     \
    X(Decimal, SallyDiscIncl, SallyDiscIncl, 0)     \
    X(Decimal, SallyDiscVAT, SallyDiscVAT, 0)

struct TDocHeaderFields {
    TOBRIX_DOC_HEADER_COLUMNS(TOBRIX_WRITER_FIELD)
};

class TDocHeader : public TRecordWriter, public TDocHeaderFields {
public:
    // The store connection slot (gData->Corvale) used by the duplicate check.
    explicit TDocHeader(std::unique_ptr<Database>& xDatabase);

    std::unique_ptr<Database>* zDatabase;
    TQuery zQuery;
    std::string zCheckDups = "Y";
    std::string zDocTable = "DOC";

    // Every field empty or zero, then the defaults above.
    void Prepare();
    void InitVars();
    bool GenerateSQL(std::string& Result) override;
    bool ValidateData();
    // The duplicate check; true when the document may be written.
    bool FindRecord();
    void Create_Insert_SQL(std::string& xSQL) const;

    // The header table of a table code; "" for an unknown code.
    static std::string HeaderTable(const std::string& xDocTable);
    static const std::vector<TColumn<TDocHeaderFields>>& Columns();
};

}  // namespace tobrix
