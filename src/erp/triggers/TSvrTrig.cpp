/*
 * Gives the shared trigger writer what is specific to SvrTrig: its branch query, the reset of its
 * 25 fields, three validation rules and a per-branch INSERT in spaced style.
 */
#include "erp/triggers/TSvrTrig.h"

namespace tobrix {

TSvrTrig::TSvrTrig(std::unique_ptr<Database>& xDatabase)
    : TTriggerWriterOf(xDatabase, "TSvrTrig.zQryBranch", "SELECT [Branch] FROM SYSBranch WITH (NOLOCK) ",
                     "SQL Error on Table: SYSBranch:-") {
    Prepare();
}

void TSvrTrig::Prepare() { InitVars(); }

void TSvrTrig::InitVars() {
    // Value-initialising the record clears every column field, RetryCnt included, before the
    // writer's own state is reset.
    static_cast<TSvrTrigFields&>(*this) = TSvrTrigFields{};
    ResetTrigger();
    zStatus.assign(1, '0');  // not = "0": g++ 12 misreads that assignment as an overlapping copy (-Wrestrict)
}

const std::vector<TColumn<TSvrTrigFields>>& TSvrTrig::Columns() {
    using Fields = TSvrTrigFields;
    static const std::vector<TColumn<Fields>> columns = {TOBRIX_SVRTRIG_COLUMNS(TOBRIX_WRITER_COLUMN)};
    return columns;
}

bool TSvrTrig::ValidateData() {
    const bool ok = LastFailure({
        {wr_Blank(zCO), "1", "Company Code is Blank"},
        {zAllBranches == "N" && wr_Blank(zBranch), "2", "Branch Code is Blank"},
        {wr_Blank(zTxTp), "3", "Transaction Type is Blank"},
    });
    ClearExcludeInSingleMode();
    FillBlankAudit(zCreateDate, zCreateTime, zCreateUser, zCreateMacID, "GSMUSER", "00-00-00-00");
    return ok;
}

std::string TSvrTrig::Build_Insert_SQL(const std::string& xBranch) const {
    // Unlike TOnlineSvrTrig, the copy keeps zStatus as the caller left it; only the branch is
    // replaced.
    TSvrTrigFields row = *this;
    row.zBranch = xBranch;
    return wr_InsertSQL("SvrTrig", Columns(), row, InsertStyle::Spaced);
}

}  // namespace tobrix
