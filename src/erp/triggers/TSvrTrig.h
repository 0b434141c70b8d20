// TSvrTrig: a row of the ERP's branch replication queue SvrTrig, telling
// the server of a branch to pick up a change (a posted payment, a new stock
// link, a debtor balance change). For one branch or for every trading
// branch (TTriggerWriter.h). The writer never reads or updates SvrTrig rows:
// processing them belongs to the ERP's branch servers.
//
// Validation checks every rule and reports the LAST one that fails:
// "1" blank company, "2" blank branch (single-row mode only), "3" blank
// transaction type; "9" is a failed branch look-up. Blank creation fields
// are then filled: workstation date and time, user "GSMUSER", machine
// "00-00-00-00". After Prepare zStatus is "0" and zAllBranches "N".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "erp/triggers/TTriggerWriter.h"

namespace tobrix {

// The 25 SvrTrig columns in insert order: X(type, field, column, cut).
#define TOBRIX_SVRTRIG_COLUMNS(X)          \
    X(Text, Status, Status, 0)             \
    X(Text, CO, CO, 0)                     \
    X(Text, Branch, Branch, 0)             \
    X(Text, TxTp, TxTp, 0)                 \
    X(Text, StockCode, StockCode, 0)       \
    X(Text, LinkCode, LinkCode, 0)         \
    X(Text, Description1, Description1, 0) \
    X(Text, PriceCode, PriceCode, 0)       \
    X(Text, Account, Account, 0)           \
    X(Text, SubAccount, SubAccount, 0)     \
    X(Text, DocNo, DocNo, 0)               \
    X(Text, TillNo, TillNo, 0)             \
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
    X(Text, ReturnMsg, ReturnMSG, 0)       \
    X(Integer, RetryCnt, RetryCnt, 0)

struct TSvrTrigFields {
    TOBRIX_SVRTRIG_COLUMNS(TOBRIX_WRITER_FIELD)
};

class TSvrTrig : public TTriggerWriterOf<TSvrTrigFields> {
public:
    // The store connection slot (gData->Corvale) the branch query runs on.
    explicit TSvrTrig(std::unique_ptr<Database>& xDatabase);

    void Prepare();
    void InitVars();
    bool ValidateData() override;
    // "INSERT INTO SvrTrig ( [Status],... ) VALUES ( '0',...)" for one branch.
    std::string Build_Insert_SQL(const std::string& xBranch) const override;

    static const std::vector<TColumn<TSvrTrigFields>>& Columns();
};

}  // namespace tobrix
