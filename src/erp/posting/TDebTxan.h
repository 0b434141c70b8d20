// TDebTxan: one row of the debtors ledger (invoice, payment, discount,
// adjustment) as one INSERT into DEBTxan. It never reads the database.
//
// Validation checks every rule and reports the LAST one that fails:
// "1" blank company, "2" blank branch, "3" blank account, "4" blank
// transaction date, "5" period 0, "6" blank transaction type, "7" amount 0
// while zForceZeroPost is "N", "8" blank debit/credit indicator. Whatever
// the outcome it then fills blank fields: zPostingDate := zTranDate, the
// audit date and time from the workstation clock, zDTOUser "SYSTEM",
// zDTOMacID "0000000000".
//
// After Prepare zPreviousPost and zForceZeroPost are "N"; every other field
// is empty or zero. zAmount is always positive, zDrCr gives its side;
// zGLTrace carries the trace number of the matching ledger journal
// (TGlgPosting::zGLTrace). Column names keep the ERP's letter case
// ([DCurr], [Previouspost], [Gltrace], [TargetdocType], [Notepad]) while the
// fields are zDCURR, zPreviousPost, zGLTrace, zTargetDocType, zNotePad.
// The statement has no terminator; sfg_AddSQL adds " ;".
#pragma once

#include <string>
#include <vector>

#include "erp/posting/TRecordWriter.h"

namespace tobrix {

// The 57 DEBTxan columns in insert order: X(type, field, column, cut).
#define TOBRIX_DEBTXAN_COLUMNS(X)               \
    X(Text, CO, CO, 0)                          \
    X(Text, Branch, Branch, 0)                  \
    X(Text, DebtorType, DebtorType, 0)          \
    X(Text, Account, Account, 0)                \
    X(Text, SubAccount, SubAccount, 0)          \
    X(Text, SourceBranch, SourceBranch, 0)      \
    X(Integer, TxNo, TxNo, 0)                   \
    X(Text, TranDate, TranDate, 0)              \
    X(Integer, AP, AP, 0)                       \
    X(Text, DocType, DocType, 0)                \
    X(Text, DocNo, DocNo, 0)                    \
    X(Text, Reference, Reference, 0)            \
    X(Text, TxTp, TxTp, 0)                      \
    X(Text, Details, Details, 0)                \
    X(Decimal, Amount, Amount, 0)               \
    X(Text, DrCr, DrCr, 0)                      \
    X(Decimal, VATAmount, VATAmount, 0)         \
    X(Decimal, VATRate, VATRate, 0)             \
    X(Text, VATCode, VATCode, 0)                \
    X(Decimal, Balance, Balance, 0)             \
    X(Decimal, DCURR, DCurr, 0)                 \
    X(Decimal, D030, D030, 0)                   \
    X(Decimal, D060, D060, 0)                   \
    X(Decimal, D090, D090, 0)                   \
    X(Decimal, D120, D120, 0)                   \
    X(Decimal, D150, D150, 0)                   \
    X(Decimal, D180, D180, 0)                   \
    X(Decimal, DOver, DOver, 0)                 \
    X(Text, DTODate, DTODate, 0)                \
    X(Text, DTOTime, DTOTime, 0)                \
    X(Text, DTOUser, DTOUser, 0)                \
    X(Text, DTOMacID, DTOMacID, 0)              \
    X(Text, BaseDocType, BaseDocType, 0)        \
    X(Text, BaseDocNo, BaseDocNo, 0)            \
    X(Text, BaseDocDate, BaseDocDate, 0)        \
    X(Decimal, Discount, Discount, 0)           \
    X(Decimal, DiscVATRate, DiscVATRate, 0)     \
    X(Decimal, DiscVATAmount, DiscVATAmount, 0) \
    X(Text, TermCode, TermCode, 0)              \
    X(Text, PaymentDue, PaymentDue, 0)          \
    X(Text, PaymentMethod, PaymentMethod, 0)    \
    X(Text, PaymentRef, PaymentRef, 0)          \
    X(Decimal, PaidAmount, PaidAmount, 0)       \
    X(Text, PaymentStatus, PaymentStatus, 0)    \
    X(Text, PreviousPost, Previouspost, 0)      \
    X(Integer, GLTrace, Gltrace, 0)             \
    X(Text, TargetDocType, TargetdocType, 0)    \
    X(Text, TargetDocNo, TargetDocNo, 0)        \
    X(Text, PaymentDate, PaymentDate, 0)        \
    X(Text, NotePad, Notepad, 0)                \
    X(Text, PaymentBank, PaymentBank, 0)        \
    X(Integer, GLAccNo, GLAccNo, 0)             \
    X(Text, PostingDate, PostingDate, 0)        \
    X(Text, ProductionDate, ProductionDate, 0)  \
    X(Text, ReasonCode, ReasonCode, 0)          \
    X(Integer, DealRangeDays, DealRangeDays, 0) \
    X(Integer, GLSubAccNo, GLSubAccNo, 0)

struct TDebTxanFields {
    TOBRIX_DEBTXAN_COLUMNS(TOBRIX_WRITER_FIELD)
};

class TDebTxan : public TRecordWriter, public TDebTxanFields {
public:
    TDebTxan();

    std::string zForceZeroPost = "N";  // "N": a zero amount is refused

    void Prepare();
    void InitVars();
    bool GenerateSQL(std::string& Result) override;
    bool ValidateData();
    void Build_Insert_SQL(std::string& xSQL) const;

    static const std::vector<TColumn<TDebTxanFields>>& Columns();
};

}  // namespace tobrix
