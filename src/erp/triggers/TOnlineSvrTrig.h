// TOnlineSvrTrig: a row of the shop queue OnlineSvrTrig (read by the
// dispatcher) for one branch or for every trading branch
// (TTriggerWriter.h). Its Status is always written as "0" (waiting).
//
// Validation checks every rule and reports the LAST one that fails; every
// message starts with "[vTOnlineSvrTrig]-": "1" blank company, "2" blank
// branch (in both modes), "3" application id 0, "4" blank transaction type;
// "9" is a failed branch look-up. Blank creation fields are then filled:
// workstation date and time, user "vsHQInSvr", machine "00-00-00-00".
// After Prepare zStatus is "0", zAppID 0 and zAllBranches "N".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "erp/triggers/TTriggerWriter.h"

namespace tobrix {

// The 24 OnlineSvrTrig columns in insert order: X(type, field, column, cut).
#define TOBRIX_ONLINESVRTRIG_COLUMNS(X)    \
    X(Text, Status, Status, 0)             \
    X(Text, CO, CO, 0)                     \
    X(Text, Branch, Branch, 0)             \
    X(BigInteger, AppID, AppID, 0)         \
    X(Text, TxTp, TxTp, 0)                 \
    X(Text, StockCode, StockCode, 0)       \
    X(Text, LinkCode, LinkCode, 0)         \
    X(Text, Description1, Description1, 0) \
    X(Text, PriceCode, PriceCode, 0)       \
    X(Text, Account, Account, 0)           \
    X(Text, SubAccount, SubAccount, 0)     \
    X(Text, DocNo, DocNo, 0)               \
    X(Text, Text1, Text1, 0)               \
    X(Text, Text2, Text2, 0)               \
    X(Text, Text3, Text3, 0)               \
    X(Text, CreateDate, CreateDate, 0)     \
    X(Text, CreateTime, CreateTime, 0)     \
    X(Text, CreateUser, CreateUser, 0)     \
    X(Text, CreateMacID, CreateMacID, 0)   \
    X(Text, ProcessDate, ProcessDate, 0)   \
    X(Text, ProcessTime, ProcessTime, 0)   \
    X(Text, ProcessUser, ProcessUser, 0)   \
    X(Text, ProcessMacID, ProcessMacID, 0) \
    X(Text, ReturnMsg, ReturnMsg, 0)

struct TOnlineSvrTrigFields {
    TOBRIX_ONLINESVRTRIG_COLUMNS(TOBRIX_WRITER_FIELD)
};

class TOnlineSvrTrig : public TTriggerWriterOf<TOnlineSvrTrigFields> {
public:
    // The store connection slot (gData->Corvale) the branch query runs on.
    explicit TOnlineSvrTrig(std::unique_ptr<Database>& xDatabase);

    void Prepare();
    void InitVars();
    bool ValidateData() override;
    // "INSERT INTO OnlineSvrTrig ([Status],...) VALUES ('0',...)" for one branch.
    std::string Build_Insert_SQL(const std::string& xBranch) const override;

    static const std::vector<TColumn<TOnlineSvrTrigFields>>& Columns();
};

}  // namespace tobrix
