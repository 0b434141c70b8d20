// The frame shared by the two trigger writers (TSvrTrig, TOnlineSvrTrig):
// one trigger row for zBranch, or one per trading branch of the company.
//
//   zAllBranches  "N" (default): one row for zBranch (zExcludeBranch is then
//                 cleared by validation); anything else: one row for each
//                 branch of SYSBranch with TradingBranch "Y" and a
//                 BranchCategory other than "H", in branch order, leaving out
//                 zExcludeBranch when it is not blank.
//
// zReturnSQL holds the single row's INSERT without a terminator, or every
// per-branch INSERT followed by " ;". A company without trading branches
// gives Result "0" and no statement. A failed branch look-up fails the
// generation with "9".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/TQuery.h"
#include "erp/posting/TRecordWriter.h"

namespace tobrix {

class TTriggerWriter : public TRecordWriter {
public:
    std::unique_ptr<Database>* zDatabase;
    TQuery zQryBranch;
    std::string zAllBranches = "N";
    std::string zExcludeBranch;

    bool GenerateSQL(std::string& Result) override;
    virtual bool ValidateData() = 0;
    // Reads the trading branches of the company; false with "9" on a database error.
    bool GetBranches();
    // One statement per trading branch into zReturnSQL.
    bool Process_Branches();
    // One INSERT for the given branch.
    virtual std::string Build_Insert_SQL(const std::string& xBranch) const = 0;

    // The trading branches read by the last GetBranches.
    const std::vector<std::string>& Branches() const { return branches_; }

protected:
    // `branchSelect` is the first line of the branch query, `branchError` the
    // text before the driver's error.
    TTriggerWriter(std::unique_ptr<Database>& xDatabase, const char* queryName, std::string branchSelect,
                   std::string branchError);
    void ResetTrigger();  // zAllBranches "N", zExcludeBranch and the result cleared
    void ClearExcludeInSingleMode();
    virtual const std::string& TriggerCO() const = 0;
    virtual const std::string& TriggerBranch() const = 0;

private:
    std::string branchSelect_, branchError_;
    std::vector<std::string> branches_;
};

// A trigger writer over its record of fields F (zCO, zBranch, ...).
template <class F>
class TTriggerWriterOf : public TTriggerWriter, public F {
protected:
    using TTriggerWriter::TTriggerWriter;
    const std::string& TriggerCO() const override { return this->zCO; }
    const std::string& TriggerBranch() const override { return this->zBranch; }
};

}  // namespace tobrix
