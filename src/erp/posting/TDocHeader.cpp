/*
 * Builds one INSERT for a document header and can refuse duplicates by reading DOCHeader first.
 * GenerateSQL resets control state, validates the company, branch and table code, and runs
 * FindRecord when zCheckDups is "Y". Only after those steps does it write the statement into
 * zReturnSQL. The query is bound to the caller's connection slot, so that slot must hold a usable
 * database whenever a "DOC" duplicate check runs.
 */
#include "erp/posting/TDocHeader.h"

#include "db/SysFuncGlobal.h"

namespace tobrix {

// Only the slot's address is kept, so the slot must outlive this writer; its connection may be
// replaced between uses.
TDocHeader::TDocHeader(std::unique_ptr<Database>& xDatabase)
    : zDatabase(&xDatabase), zQuery("TDocHeader.zQuery", &xDatabase) {
    Prepare();
}

void TDocHeader::Prepare() { InitVars(); }

void TDocHeader::InitVars() {
    static_cast<TDocHeaderFields&>(*this) = TDocHeaderFields{};
    ResetControl();
    // These members lie outside the fields base, so they are restored here; otherwise a reused
    // writer would keep a caller's earlier "N" or table code.
    zCheckDups = "Y";
    zDocTable = "DOC";
    zVersion = "0.0.0.0";
    zExportDoc = "N";
}

std::string TDocHeader::HeaderTable(const std::string& xDocTable) {
    if (xDocTable == "DOC") return "DOCHeader";
    if (xDocTable == "ORD") return "ORDHeader";
    if (xDocTable == "TMP") return "TempHeader";
    if (xDocTable == "PRK") return "POSParkHeader";
    return "";
}

const std::vector<TColumn<TDocHeaderFields>>& TDocHeader::Columns() {
    using Fields = TDocHeaderFields;
    static const std::vector<TColumn<Fields>> columns = {TOBRIX_DOC_HEADER_COLUMNS(TOBRIX_WRITER_COLUMN)};
    return columns;
}

bool TDocHeader::GenerateSQL(std::string& Result) {
    BeginGeneration(Result);
    if (!ValidateData()) return FailGeneration(Result);
    // Only an exact "Y" enables the check; any other value, blank included, skips it.
    if (zCheckDups == "Y" && !FindRecord()) return FailGeneration(Result);
    Create_Insert_SQL(zReturnSQL);
    return true;
}

bool TDocHeader::ValidateData() {
    return FirstFailure({
        {wr_Blank(zCO), "1", "Company Code is Blank"},
        {wr_Blank(zBranch), "2", "Branch Code is Blank"},
        {wr_Blank(zDocTable), "3", "Document Table Code is Blank"},
        {HeaderTable(zDocTable).empty(), "4", "Document Table Code is Invalid"},
    });
}

bool TDocHeader::FindRecord() {
    // Other tables skip the read and pass even when zCheckDups is "Y".
    if (zDocTable != "DOC") return true;
    try {
        // Closing and clearing first discards any statement left from an earlier check.
        zQuery.Close();
        zQuery.SQL.Clear();
        // Only existence matters; RECID is selected just to get a row back.
        zQuery.SQL.Add("SELECT RECID FROM DOCHeader WITH (NOLOCK)  WHERE CO = " + quote(zCO) +
                       " AND Branch = " + quote(zBranch) + " AND TxTp = " + quote(zTxTp) +
                       " AND DocNo = " + quote(zDocNo));
        zQuery.Open();
        const bool found = !zQuery.Eof();
        zQuery.Close();
        if (found) return SetError("98", "Duplicate Document Found. Doc.No : " + zDocNo + "  [" + zTxTp + "]");
    } catch (const DbError& e) {
        // Closed again here because the error may arise after the query was opened.
        zQuery.Close();
        return SetError("99", std::string("SQL Error Reading DOCHEADER. - ") + e.what());
    }
    return true;
}

void TDocHeader::Create_Insert_SQL(std::string& xSQL) const {
    xSQL = wr_InsertSQL(HeaderTable(zDocTable), Columns(), static_cast<const TDocHeaderFields&>(*this),
                        InsertStyle::Spaced);
}

}  // namespace tobrix
