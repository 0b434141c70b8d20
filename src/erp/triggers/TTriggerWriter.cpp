/*
 * Runs the generation that both trigger writers share. GenerateSQL validates through the subclass,
 * then either renders one INSERT for the writer's branch or reads the company's trading branches
 * and renders one for each. The subclass supplies ValidateData, Build_Insert_SQL and the company
 * and branch accessors. This code owns the branch query and the list it fills.
 */
#include "erp/triggers/TTriggerWriter.h"

#include "db/SysFuncGlobal.h"

namespace tobrix {

// Keeps the address of the caller's connection slot rather than the connection, so the slot must
// outlive the writer.
TTriggerWriter::TTriggerWriter(std::unique_ptr<Database>& xDatabase, const char* queryName, std::string branchSelect,
                               std::string branchError)
    : zDatabase(&xDatabase),
      zQryBranch(queryName, &xDatabase),
      branchSelect_(std::move(branchSelect)),
      branchError_(std::move(branchError)) {}

void TTriggerWriter::ResetTrigger() {
    ResetControl();
    zAllBranches = "N";
    zExcludeBranch.clear();
    branches_.clear();
}

void TTriggerWriter::ClearExcludeInSingleMode() {
    if (zAllBranches == "N") zExcludeBranch.clear();
}

bool TTriggerWriter::GenerateSQL(std::string& Result) {
    BeginGeneration(Result);
    // A failed validation stops before any branch query runs.
    if (!ValidateData()) return FailGeneration(Result);
    if (zAllBranches == "N") {
        zReturnSQL = Build_Insert_SQL(TriggerBranch());
        return true;
    }
    if (!Process_Branches()) return FailGeneration(Result);
    return true;
}

bool TTriggerWriter::GetBranches() {
    branches_.clear();
    try {
        zQryBranch.Close();
        zQryBranch.SQL.Clear();
        zQryBranch.SQL.Add(branchSelect_);
        // Only the company comes from the record; the other conditions are fixed.
        zQryBranch.SQL.Add(" WHERE [CO] = " + quote(TriggerCO()));
        zQryBranch.SQL.Add(" AND [TradingBranch] = " + quote("Y"));
        zQryBranch.SQL.Add(" AND [BranchCategory] <> " + quote("H"));
        zQryBranch.SQL.Add(" ORDER BY [Branch] ");
        zQryBranch.Open();
        for (; !zQryBranch.Eof(); zQryBranch.Next()) branches_.push_back(zQryBranch.FieldByName("Branch").AsString());
        zQryBranch.Close();
    } catch (const DbError& e) {
        zQryBranch.Close();
        branches_.clear();
        return SetError("9", branchError_ + kCR + e.what());
    }
    return true;
}

bool TTriggerWriter::Process_Branches() {
    // Cleared first because each branch's statement is appended to it.
    zReturnSQL.clear();
    if (!GetBranches()) return false;
    // Both sides are trimmed, so an exclude of "02 " leaves out a branch stored as "02"; a blank
    // exclude keeps every branch.
    const std::string exclude = sfg_Trim(zExcludeBranch);
    for (const std::string& branch : branches_)
        if (exclude.empty() || sfg_Trim(branch) != exclude) {
            zReturnSQL += Build_Insert_SQL(branch);
            zReturnSQL += " ;";
        }
    return true;
}

}  // namespace tobrix
