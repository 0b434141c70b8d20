// TDebTxanDetail: one allocation of the debtors ledger (which payment
// settles which document) as a pair of INSERTs into DebTxanDetail. It never
// reads the database.
//
//   main row     seen from the settling document: SourceTxTp/SourceDocNo =
//                zSourceTxTp/zSourceDocNo, TxTp/DocNo = zTxTp/zDocNo,
//                DrCr = zDrCr, Details = zSourceDetails (zDetails when blank)
//   reverse row  seen from the settled document: source and target swapped,
//                DrCr "D" when zDrCr is "C" and "C" otherwise, Details =
//                zDetails; amounts keep their sign and value
//
// Validation checks every rule and reports the LAST one that fails:
// "1" blank company, "2" blank branch, "3" blank account, "4" blank source
// document number, "5" blank source type, "6" blank document number,
// "7" blank transaction type, "8" amount 0 (always refused). It then fills
// the blank audit fields: workstation date and time, "SYSTEM", "00000000".
//
// On success zReturnSQL holds both statements, each followed by ";" and a
// line break; the caller adds the whole text to the batch as one entry.
#pragma once

#include <string>
#include <vector>

#include "db/TQuery.h"
#include "erp/posting/TRecordWriter.h"

namespace tobrix {

// The 23 DebTxanDetail columns in insert order: X(type, field, column, cut).
#define TOBRIX_DEBTXANDETAIL_COLUMNS(X)         \
    X(Text, CO, CO, 0)                          \
    X(Text, Branch, Branch, 0)                  \
    X(Text, Account, Account, 0)                \
    X(Text, SourceBranch, SourceBranch, 0)      \
    X(Text, TranDate, TranDate, 0)              \
    X(Text, SourceTxTp, SourceTxTp, 0)          \
    X(Text, SourceDocNo, SourceDocNo, 0)        \
    X(Text, TxTp, TxTp, 0)                      \
    X(Text, DocNo, DocNo, 0)                    \
    X(Text, Reference, Reference, 0)            \
    X(Text, Details, Details, 0)                \
    X(Decimal, Amount, Amount, 0)               \
    X(Decimal, VATAmount, VATAmount, 0)         \
    X(Decimal, Discount, Discount, 0)           \
    X(Decimal, DiscVATAmount, DiscVATAmount, 0) \
    X(Text, DrCr, DrCr, 0)                      \
    X(Text, Status, Status, 0)                  \
    X(Integer, GLTrace, GLTrace, 0)             \
    X(Text, DocDate, DocDate, 0)                \
    X(Text, DTODate, DTODate, 0)                \
    X(Text, DTOTime, DTOTime, 0)                \
    X(Text, DTOUser, DTOUser, 0)                \
    X(Text, DTOMacID, DTOMacID, 0)

struct TDebTxanDetailFields {
    TOBRIX_DEBTXANDETAIL_COLUMNS(TOBRIX_WRITER_FIELD)
};

class TDebTxanDetail : public TRecordWriter, public TDebTxanDetailFields {
public:
    TDebTxanDetail();

    std::string zSourceDetails;  // the main row's description when not blank
    TStrings zBulkSQL;           // the two statements of the last generation

    void Prepare();
    void InitVars();
    bool GenerateSQL(std::string& Result) override;
    bool ValidateData();
    bool WriteSQL();
    void Build_Main_SQL();
    void Build_Reverse_SQL();

    static const std::vector<TColumn<TDebTxanDetailFields>>& Columns();
};

}  // namespace tobrix
