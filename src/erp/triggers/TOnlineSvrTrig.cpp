/*
 * Gives the shared trigger writer what is specific to OnlineSvrTrig: the reset of its fields, four
 * validation rules and the per-branch INSERT in compact style. The column fields live in
 * TOnlineSvrTrigFields, while the branch fan-out and SQL assembly come from TTriggerWriterOf.
 */
#include "erp/triggers/TOnlineSvrTrig.h"

namespace tobrix {

TOnlineSvrTrig::TOnlineSvrTrig(std::unique_ptr<Database>& xDatabase)
    : TTriggerWriterOf(xDatabase, "TOnlineSvrTrig.zQuery1", "SELECT * FROM SysBranch WITH (NOLOCK) ",
                     "[vTOnlineSvrTrig]-SQL Error on Table: SYSBRANCH:-") {
    Prepare();
}

void TOnlineSvrTrig::Prepare() { InitVars(); }

void TOnlineSvrTrig::InitVars() {
    // Assigning a value-initialised record resets every column field at once, so a column added to
    // the macro list needs no change here.
    static_cast<TOnlineSvrTrigFields&>(*this) = TOnlineSvrTrigFields{};
    ResetTrigger();
    zStatus = "0";
}

const std::vector<TColumn<TOnlineSvrTrigFields>>& TOnlineSvrTrig::Columns() {
    using Fields = TOnlineSvrTrigFields;
    static const std::vector<TColumn<Fields>> columns = {TOBRIX_ONLINESVRTRIG_COLUMNS(TOBRIX_WRITER_COLUMN)};
    return columns;
}

bool TOnlineSvrTrig::ValidateData() {
    const std::string p = "[vTOnlineSvrTrig]-";
    const bool ok = LastFailure({
        {wr_Blank(zCO), "1", p + "Company Code is Blank"},
        {wr_Blank(zBranch), "2", p + "Branch Code is Blank"},
        {zAppID == 0, "3", p + "Application ID is not setup"},
        {wr_Blank(zTxTp), "4", p + "Transaction Type is Blank"},
    });
    ClearExcludeInSingleMode();
    // Runs after the rule checks, so a blank creation field never fails validation.
    FillBlankAudit(zCreateDate, zCreateTime, zCreateUser, zCreateMacID, "vsHQInSvr", "00-00-00-00");
    return ok;
}

std::string TOnlineSvrTrig::Build_Insert_SQL(const std::string& xBranch) const {
    // Works on a copy, so rendering one row per branch leaves the writer's own zBranch unchanged.
    TOnlineSvrTrigFields row = *this;
    row.zBranch = xBranch;
    // Status is forced to "0" even if a caller changed zStatus after Prepare.
    row.zStatus = "0";
    return wr_InsertSQL("OnlineSvrTrig", Columns(), row, InsertStyle::Compact);
}

}  // namespace tobrix
