/*
 * Builds one INSERT for a document detail line. GenerateSQL resets control state, validates, then
 * writes the statement into zReturnSQL for the table that DetailTable maps from zDocTable. Every
 * column comes from the fields base, so any column the caller did not set is written with the
 * value InitVars reset it to.
 */
#include "erp/posting/TDocDetails.h"

namespace tobrix {

TDocDetails::TDocDetails() { Prepare(); }

void TDocDetails::Prepare() { InitVars(); }

void TDocDetails::InitVars() {
    // The column reset must come first, or it would wipe the two defaults set after it.
    static_cast<TDocDetailsFields&>(*this) = TDocDetailsFields{};
    ResetControl();
    zDocTable = "DOC";
    zDispatchItem = "N";
}

// Exact, case-sensitive match: "doc" or " DOC" returns "", which validation rule "6" then rejects.
std::string TDocDetails::DetailTable(const std::string& xDocTable) {
    if (xDocTable == "DOC") return "DOCDetails";
    if (xDocTable == "ORD") return "ORDDetails";
    if (xDocTable == "TMP") return "TempDetails";
    if (xDocTable == "PRK") return "POSParkDetails";
    if (xDocTable == "PLB") return "POSLBDetail";
    return "";
}

const std::vector<TColumn<TDocDetailsFields>>& TDocDetails::Columns() {
    using Fields = TDocDetailsFields;
    static const std::vector<TColumn<Fields>> columns = {TOBRIX_DOC_DETAIL_COLUMNS(TOBRIX_WRITER_COLUMN)};
    return columns;
}

bool TDocDetails::GenerateSQL(std::string& Result) {
    BeginGeneration(Result);
    if (!ValidateData()) return FailGeneration(Result);
    Create_Insert_SQL(zReturnSQL);
    return true;
}

bool TDocDetails::ValidateData() {
    const std::string p = "[vtDocDetails]-";
    // Order matters: a blank table code reports "3" before the company is checked, and rule "6" is
    // reached only when every field rule passed.
    return FirstFailure({
        {wr_Blank(zDocTable), "3", p + "Document Table Code is Blank"},
        {wr_Blank(zCO), "1", p + "Company Code is Blank"},
        {wr_Blank(zBranch), "2", p + "Branch Code is Blank"},
        {wr_Blank(zTxTp), "3", p + "TxTp is Blank"},
        {wr_Blank(zDocNo), "4", p + "Document Number is Blank"},
        {wr_Blank(zAccount), "5", p + "Account is Blank"},
        {DetailTable(zDocTable).empty(), "6", p + "Document Table Code is Invalid"},
    });
}

void TDocDetails::Create_Insert_SQL(std::string& xSQL) const {
    // Relies on ValidateData having passed, since only then is the table name known to be
    // non-empty.
    xSQL = wr_InsertSQL(DetailTable(zDocTable), Columns(), static_cast<const TDocDetailsFields&>(*this),
                        InsertStyle::Spaced);
}

}  // namespace tobrix
