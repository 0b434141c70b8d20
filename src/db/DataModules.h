// The data modules: the common database (TcData), the store database
// (TgData) and the till database (TtData), each owning its connection and
// its named query objects.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/Database.h"
#include "db/TQuery.h"

namespace tobrix {

// OLE DB form: "Provider=..;Persist Security Info=True;User ID=..;Password=..;Initial Catalog=..;Data Source=..;"
std::string sfg_BuildConnectionStr(const std::string& xDBConnector, const std::string& xHost,
                                   const std::string& xDBase, const std::string& xUser, const std::string& xPswd);
// Store form: "Provider Name=..;Data Source=..;Initial Catalog=..;User ID=..;Password=..;Persist Security Info=True;Login Prompt=False"
std::string sfg_BuildUniConnectionStr(const std::string& xProviderName, const std::string& xServer,
                                      const std::string& xDBase, const std::string& xUser, const std::string& xPswd);

// Runs a statement list as one transaction on a connection. Shared by the
// three modules; the error file and the preparing-error text differ.
bool db_ExecStatementList(std::unique_ptr<Database>& conn, int xMemoNo, const std::string& errorFile,
                          bool clearLogMsg, bool storeDatabase);

// ---- Test hook: a batch that fails on purpose ------------------------------------
// Fault-injection tests make a chosen batch fail as if the database had
// refused it. While a hook is set, every non-empty statement list executed by
// cor_ExecSQL, cmn_ExecSQL or til_ExecSQL is first run inside its
// transaction as usual; then the hook is asked with the batch's number
// (1 for the first batch after the hook was set) and its text. When it
// answers true the batch takes the ordinary failure path: rollback, error
// file, and gErrorMsg "Failed to execute SQL command n ... Error Details: "
// + kInjectedBatchFailure. The service never sets a hook.
//
//     db_SetBatchFault([](int n, const std::string&) { return n == 2; });  // the second batch fails
//     db_SetBatchFault([](int, const std::string& sql) { return sql.find("DEBBalance") != std::string::npos; });
using BatchFaultHook = std::function<bool(int batchNo, const std::string& batchText)>;
inline constexpr const char* kInjectedBatchFailure = "Injected batch failure (test hook)";
void db_SetBatchFault(BatchFaultHook hook);  // an empty hook turns it off and restarts the count
int db_BatchCount();                         // batches run since the hook was last set or cleared

class TcData {
public:
    TcData();
    std::unique_ptr<Database> CorvaleCommon;
    TQuery vcQuery1, vcQuery2, vcQuery3, vcLoadQuery1, qryServices, vcUpdSQL, vcUpdTemplate, vcImages;

    bool ConnectDB_Common();
    void Close_Query_Common();
    void CloseDB_Common();
    bool cmn_ExecSQL(int xMemoNo);
    bool Connected() const { return CorvaleCommon && CorvaleCommon->isOpen(); }
};

class TgData {
public:
    TgData();
    std::unique_ptr<Database> Corvale;
    std::unique_ptr<Database> RemoteDB;  // head office: never configured by this service
    TQuery vLoadQuery1, vLoadQuery2;
    TQuery vQuery1, vQuery2, vQuery3, vQuery4, vQuery5, vQuery6, vQuery7, vQuery8, vQuery9, vQuery10, vQuery11,
        vQuery12, vQuery13, vQuery14, vQuery15;
    TQuery vUpdSQL, vQryTrig, vDebMstQuery, vDebBalQuery, vMstQuery1, vMstQuery2, qryCO, qryBranch, qryPostGL,
        qryImages, qryBulk, qryPreAudit, qryPostAudit;
    TQuery remLoadQuery1, remUpdSQL, remQryTrig, remQueryImages;

    bool ConnectDB_COR(const std::string& xDBConnector, const std::string& xHost, const std::string& xDBase,
                       const std::string& xUser, const std::string& xPswd);
    bool Disconnect_COR();
    void Close_Query_COR();
    void CloseDB_COR();
    bool cor_ExecSQL(int xMemoNo);
    bool Connected() const { return Corvale && Corvale->isOpen(); }
};

class TtData {
public:
    TtData();
    std::unique_ptr<Database> CorvaleTILL;
    TQuery tLoadQuery1, tUpdSQL;

    bool ConnectDB_TIL();
    bool Disconnect_TIL();
    void Close_Query_TIL();
    void CloseDB_TIL();
    bool til_ExecSQL(int xMemoNo);
    bool Connected() const { return CorvaleTILL && CorvaleTILL->isOpen(); }
};

extern TcData* cData;
extern TgData* gData;
extern TtData* tData;

// Creates the three modules (start-up) and destroys them (close, tests).
void db_CreateDataModules();
void db_DestroyDataModules();

}  // namespace tobrix
