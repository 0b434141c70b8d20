#include "erp/posting/TDebTxan.h"

namespace tobrix {

TDebTxan::TDebTxan() { Prepare(); }

void TDebTxan::Prepare() { InitVars(); }

void TDebTxan::InitVars() {
    // Resets every DEBTxan column field by assigning a fresh field struct. zForceZeroPost is not a
    // column, so it is set on its own below.
    static_cast<TDebTxanFields&>(*this) = TDebTxanFields{};
    ResetControl();
    zPreviousPost = "N";
    zForceZeroPost = "N";
}

const std::vector<TColumn<TDebTxanFields>>& TDebTxan::Columns() {
    using Fields = TDebTxanFields;
    // Built once from the column macro; the list order is the INSERT column order.
    static const std::vector<TColumn<Fields>> columns = {TOBRIX_DEBTXAN_COLUMNS(TOBRIX_WRITER_COLUMN)};
    return columns;
}

bool TDebTxan::GenerateSQL(std::string& Result) {
    BeginGeneration(Result);
    if (!ValidateData()) return FailGeneration(Result);
    // Runs only after validation passes.
    Build_Insert_SQL(zReturnSQL);
    return true;
}

bool TDebTxan::ValidateData() {
    const bool ok = LastFailure({
        {wr_Blank(zCO), "1", "Company Code is Blank"},
        {wr_Blank(zBranch), "2", "Branch Code is Blank"},
        {wr_Blank(zAccount), "3", "Debtor Account Code is Blank"},
        {wr_Blank(zTranDate), "4", "Transaction Date is Blank"},
        {zAP == 0, "5", "Accounting Period is Blank"},
        {wr_Blank(zTxTp), "6", "Transaction Type is Blank"},
        {zAmount == 0 && zForceZeroPost == "N", "7", "The Transaction Amount is Zero"},
        {wr_Blank(zDrCr), "8", "Debit/Credit Indicator is Blank"},
    });
    // Runs after the rules are checked, so a blank PostingDate never fails validation and is
    // filled from the transaction date.
    FillBlank(zPostingDate, zTranDate);
    FillBlankAudit(zDTODate, zDTOTime, zDTOUser, zDTOMacID, "SYSTEM", "0000000000");
    return ok;
}

void TDebTxan::Build_Insert_SQL(std::string& xSQL) const {
    // The column values come from the field base alone, so zForceZeroPost never reaches the
    // statement.
    xSQL = wr_InsertSQL("DEBTxan", Columns(), static_cast<const TDebTxanFields&>(*this), InsertStyle::Spaced);
}

}  // namespace tobrix
