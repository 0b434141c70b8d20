/*
 * Builds the two allocation INSERTs for DebTxanDetail from the fields the caller set. GenerateSQL
 * resets control state and zBulkSQL, then validates. WriteSQL then adds the main row and the
 * mirrored reverse row to zBulkSQL and copies its text into zReturnSQL. Both rows are built from
 * copies, so generating leaves the writer's own fields as they were, apart from audit fills.
 */
#include "erp/posting/TDebTxanDetail.h"

#include <utility>

namespace tobrix {

namespace {
// Each statement gets its own ';' so that both can be carried in one text entry.
std::string allocationInsert(const TDebTxanDetailFields& row) {
    std::string sql = wr_InsertSQL("DebTxanDetail", TDebTxanDetail::Columns(), row, InsertStyle::Spaced);
    sql += ';';
    return sql;
}
}  // namespace

TDebTxanDetail::TDebTxanDetail() { Prepare(); }

void TDebTxanDetail::Prepare() { InitVars(); }

void TDebTxanDetail::InitVars() {
    // Assigning through the fields base resets only the column values; control state,
    // zSourceDetails and zBulkSQL are reset separately below.
    static_cast<TDebTxanDetailFields&>(*this) = TDebTxanDetailFields{};
    ResetControl();
    zSourceDetails.clear();
    zBulkSQL.Clear();
}

const std::vector<TColumn<TDebTxanDetailFields>>& TDebTxanDetail::Columns() {
    using Fields = TDebTxanDetailFields;
    static const std::vector<TColumn<Fields>> columns = {TOBRIX_DEBTXANDETAIL_COLUMNS(TOBRIX_WRITER_COLUMN)};
    return columns;
}

bool TDebTxanDetail::GenerateSQL(std::string& Result) {
    BeginGeneration(Result);
    // Cleared before validation so that a failed generation keeps no statements from an earlier
    // run.
    zBulkSQL.Clear();
    if (!ValidateData()) return FailGeneration(Result);
    WriteSQL();
    return true;
}

bool TDebTxanDetail::ValidateData() {
    const bool ok = LastFailure({
        {wr_Blank(zCO), "1", "Company Code is Blank"},
        {wr_Blank(zBranch), "2", "Branch Code is Blank"},
        {wr_Blank(zAccount), "3", "Debtor Account Code is Blank"},
        {wr_Blank(zSourceDocNo), "4", "Source Document Number is Blank"},
        {wr_Blank(zSourceTxTp), "5", "Source Txan Type is Blank"},
        {wr_Blank(zDocNo), "6", "Document Number is Blank"},
        {wr_Blank(zTxTp), "7", "Transaction Type is Blank"},
        {zAmount == 0, "8", "Allocation Amount is Zero"},
    });
    // Runs even when a rule failed, so the audit fields are filled either way.
    FillBlankAudit(zDTODate, zDTOTime, zDTOUser, zDTOMacID, "SYSTEM", "00000000");
    return ok;
}

bool TDebTxanDetail::WriteSQL() {
    Build_Main_SQL();
    Build_Reverse_SQL();
    zReturnSQL = zBulkSQL.Text();
    return true;
}

void TDebTxanDetail::Build_Main_SQL() {
    // A copy, so the Details override reaches only the main row; the reverse row keeps zDetails.
    TDebTxanDetailFields row = *this;
    if (!wr_Blank(zSourceDetails)) row.zDetails = zSourceDetails;
    zBulkSQL.Add(allocationInsert(row));
}

void TDebTxanDetail::Build_Reverse_SQL() {
    TDebTxanDetailFields row = *this;
    // Example: source P1 (payment) with target I7 (invoice) becomes source I7 with target P1.
    std::swap(row.zSourceTxTp, row.zTxTp);
    std::swap(row.zSourceDocNo, row.zDocNo);
    static const std::string debit = "D", credit = "C";
    // Only an exact "C" gives "D"; blank or lowercase "c" gives "C".
    row.zDrCr = zDrCr == credit ? debit : credit;
    zBulkSQL.Add(allocationInsert(row));
}

}  // namespace tobrix
