/*
 * Owns the three global data modules and the shared path that runs a buffered SQL statement list
 * as one transaction on one of their connections. Each module's connect method closes its old
 * connection, traces a connection string with the password masked, and opens a new one through
 * reopen. The common and store connections are wrapped in WatchedDatabase, so reachability and
 * write errors are noted with base_NoteFault as they pass through. The ExecSQL methods hand their
 * connection to db_ExecStatementList, which reads gSQL or gSQL2 and reports failures in gErrorMsg
 * and an error file. It also consults the optional batch fault hook before committing.
 */
#include "db/DataModules.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/RowFaults.h"
#include "base/SysECommUtils.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

// Null outside the span between db_CreateDataModules and db_DestroyDataModules.
TcData* cData = nullptr;
TgData* gData = nullptr;
TtData* tData = nullptr;

std::string sfg_BuildConnectionStr(const std::string& xDBConnector, const std::string& xHost,
                                   const std::string& xDBase, const std::string& xUser, const std::string& xPswd) {
    // Every value is trimmed, including the password, which the trace calls here pass as kMasked.
    return "Provider=" + sfg_Trim(xDBConnector) + ";" + "Persist Security Info=True" + ";" + "User ID=" +
           sfg_Trim(xUser) + ";" + "Password=" + sfg_Trim(xPswd) + ";" + "Initial Catalog=" + sfg_Trim(xDBase) +
           ";" + "Data Source=" + sfg_Trim(xHost) + ";";
}

std::string sfg_BuildUniConnectionStr(const std::string& xProviderName, const std::string& xServer,
                                      const std::string& xDBase, const std::string& xUser, const std::string& xPswd) {
    return "Provider Name=" + sfg_Trim(xProviderName) + ";" + "Data Source=" + sfg_Trim(xServer) + ";" +
           "Initial Catalog=" + sfg_Trim(xDBase) + ";" + "User ID=" + sfg_Trim(xUser) + ";" + "Password=" +
           sfg_Trim(xPswd) + ";" + "Persist Security Info=True" + ";" + "Login Prompt=False";
}

namespace {

// Keeps the text of a failed batch; a file that cannot be written is said
// in the log, so that the missing file does not look like a missing failure.
void writeErrorFile(const std::string& errorFile, const std::string& text) {
    const std::string path = gSQLPath + errorFile;
    std::error_code ec;
    std::filesystem::create_directories(gSQLPath, ec);
    // errno is reset so that an error left by earlier code is not reported as the cause of this
    // write's failure.
    errno = 0;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f << text;
    if (f) f.close();
    if (!f) {
        // The cause is chosen in order: the errno of the open or write, then the
        // directory-creation error, then a generic text.
        const std::string why = errno ? std::strerror(errno) : (ec ? ec.message() : "write failed");
        syss_WriteMemo("The text of the failed SQL batch could not be saved to \"" + path + "\": " + why + ".",
                       lmtWarning, ldNone);
        base_NoteFault(FaultArea::Storage, "\"" + path + "\" could not be written: " + why);
    }
}

// A connection that notes, for the service cycle, every error that says the
// database itself could not be reached or could not write (db_FaultOf); the
// error still goes to the caller as before.
class WatchedDatabase final : public Database {
public:
    // area_ is charged with unreachable-database errors; write failures always go to
    // FaultArea::Storage.
    WatchedDatabase(std::unique_ptr<Database> inner, FaultArea area) : inner_(std::move(inner)), area_(area) {}

    void open() override { watch([&] { inner_->open(); }); }
    // close, rollback and the const members pass straight through unwatched; close and rollback
    // are noexcept and so never carry a DbError.
    void close() noexcept override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void begin() override { watch([&] { inner_->begin(); }); }
    void commit() override { watch([&] { inner_->commit(); }); }
    void rollback() noexcept override { inner_->rollback(); }
    bool inTransaction() const override { return inner_->inTransaction(); }
    void execute(const std::string& sql, const SqlParams& params) override {
        watch([&] { inner_->execute(sql, params); });
    }
    ResultSet query(const std::string& sql, const SqlParams& params) override {
        ResultSet rs;
        // The result is assigned inside the lambda so that query can be watched like the void
        // calls.
        watch([&] { rs = inner_->query(sql, params); });
        return rs;
    }
    SqlDialect dialect() const override { return inner_->dialect(); }
    std::string describe() const override { return inner_->describe(); }

private:
    template <class F>
    void watch(F&& f) {
        try {
            f();
        } catch (const DbError& e) {
            switch (db_FaultOf(e.what())) {
                case DbFault::Unreachable: base_NoteFault(area_, e.what()); break;
                case DbFault::CannotWrite: base_NoteFault(FaultArea::Storage, e.what()); break;
                case DbFault::None: break;
            }
            // Rethrows the same exception object, so the caller still sees the DbError unchanged.
            throw;
        }
    }

    std::unique_ptr<Database> inner_;
    FaultArea area_;
};

// The SQL trace shows which database each connection goes to, in the ERP's
// connection-string layout; the password is never put into that text.
const std::string kMasked = "*****";
void traceConnection(const char* connection, const std::string& connectionString) {
    db_TraceSQL(connection, "-- connect: " + connectionString);
}

// Opens `slot` for a location; the previous connection is closed first.
// The common and store connections note their outages (WatchedDatabase).
void reopen(std::unique_ptr<Database>& slot, const DbLocation& where, const FaultArea* area = nullptr) {
    // The old connection is closed and released before the new one is made. If makeDatabase or
    // open throws, the slot stays empty and the module's Connected() reports false.
    if (slot) slot->close();
    slot.reset();
    std::unique_ptr<Database> db = makeDatabase(where);
    // Wrapping happens before open, so a failed open is already noted as an outage.
    if (area) db = std::make_unique<WatchedDatabase>(std::move(db), *area);
    db->open();
    slot = std::move(db);
}

constexpr FaultArea kCommonArea = FaultArea::CommonDatabase;
constexpr FaultArea kStoreArea = FaultArea::StoreDatabase;

// The hook and the running batch number are shared by every connection; db_SetBatchFault resets
// the number.
BatchFaultHook gBatchFault;
int gBatchCount = 0;

}  // namespace

void db_SetBatchFault(BatchFaultHook hook) {
    gBatchFault = std::move(hook);
    gBatchCount = 0;
}

int db_BatchCount() { return gBatchCount; }

bool db_ExecStatementList(std::unique_ptr<Database>& conn, int xMemoNo, const std::string& errorFile,
                          bool clearLogMsg, bool storeDatabase) {
    gErrorMsg.clear();
    // xMemoNo 1 selects gSQL; any other number selects gSQL2.
    TStrings& list = xMemoNo == 1 ? gSQL : gSQL2;
    // An empty list succeeds without touching the connection or gErrorLogMsg.
    if (list.Empty()) return true;
    const std::string text = list.Text();
    // The list is emptied before running, so a failed batch is not run again by the next call. Its
    // text survives only in the error file.
    list.Clear();
    db_TraceSQL(storeDatabase ? "vUpdSQL" : "vcUpdSQL", text);
    if (!conn || !conn->isOpen()) {
        writeErrorFile(errorFile, text);
        gErrorMsg = storeDatabase ? "Transaction error: Connection not open"
                                  : "Failed to execute SQL command " + std::to_string(xMemoNo) +
                                        kCR + kCR + "Error Details: Connection not open";
        // Only the store database notes a fault here, because a closed connection raises no
        // DbError for WatchedDatabase to see.
        if (storeDatabase) base_NoteFault(FaultArea::StoreDatabase, "a batch met a connection that is not open");
        return false;
    }
    try {
        conn->begin();
    } catch (const DbError& e) {
        // No rollback is done on this path, since no transaction was begun, and the batch number
        // has not moved.
        writeErrorFile(errorFile, text);
        gErrorMsg = storeDatabase ? "Transaction error: " + std::string(e.what())
                                  : "Failed to execute SQL command " + std::to_string(xMemoNo) +
                                        kCR + kCR + "Error Details: " + e.what();
        return false;
    }
    // The number counts only batches whose transaction began. After db_SetBatchFault, the first
    // such batch is 1, even if earlier calls failed at begin or met a closed connection.
    const int batchNo = ++gBatchCount;
    try {
        // The whole list goes to the database as one text in one execute call.
        conn->execute(text);
        // The hook is asked after the real statements ran but before commit, so an injected
        // failure rolls back genuine work exactly as a refused batch would.
        if (gBatchFault && gBatchFault(batchNo, text)) throw DbError(kInjectedBatchFailure);
        conn->commit();
        base_NoteWork();
    } catch (const DbError& e) {
        // rollback is noexcept, so the error file and message always follow it.
        conn->rollback();
        writeErrorFile(errorFile, text);
        // Here every database gets the same layout. xMemoNo 2 gives "Failed to execute SQL command
        // 2", two kCR breaks, then "Error Details: " and the driver text.
        gErrorMsg = "Failed to execute SQL command " + std::to_string(xMemoNo) + kCR + kCR + "Error Details: " + e.what();
        return false;
    }
    // Only the store module asks for gErrorLogMsg to be cleared, and only after a commit.
    if (clearLogMsg) gErrorLogMsg.clear();
    return true;
}

// ---- TcData -------------------------------------------------------------------

TcData::TcData()
    : vcQuery1("vcQuery1", &CorvaleCommon),
      vcQuery2("vcQuery2", &CorvaleCommon),
      vcQuery3("vcQuery3", &CorvaleCommon),
      vcLoadQuery1("vcLoadQuery1", &CorvaleCommon),
      qryServices("qryServices", &CorvaleCommon),
      vcUpdSQL("vcUpdSQL", &CorvaleCommon),
      vcUpdTemplate("vcUpdTemplate", &CorvaleCommon),
      vcImages("vcImages", &CorvaleCommon) {}

bool TcData::ConnectDB_Common() {
    gErrorMsg.clear();
    CloseDB_Common();
    // The trace shows the OLE DB form with kMasked in place of gCmnPswd; the real password goes
    // only into DbLocation.
    traceConnection("CorvaleCommon", sfg_BuildConnectionStr(gCmnConnector, gCmnHost, gCmnDBName, gCmnUser, kMasked));
    try {
        reopen(CorvaleCommon,
               DbLocation{gCmnConnector, gCmnHost, gCmnDBName, gCmnUser, gCmnPswd, gSettings.sqlServerDriver,
                          gSettings.sqlServerPort},
               &kCommonArea);
    } catch (const DbError& e) {
        gErrorMsg = std::string("Error connecting to common database") + kCR + kCR + "Error Details: " + e.what();
        return false;
    }
    // Covers an open that returned without raising yet left the connection closed.
    if (!Connected()) {
        gErrorMsg = gCmnDBName + " database connection failed";
        return false;
    }
    return true;
}

void TcData::Close_Query_Common() {
    for (TQuery* q : {&vcUpdSQL, &vcLoadQuery1, &vcUpdTemplate, &qryServices, &vcQuery1, &vcQuery2, &vcQuery3,
                      &vcImages})
        q->Close();
}

void TcData::CloseDB_Common() {
    if (CorvaleCommon) CorvaleCommon->close();
}

bool TcData::cmn_ExecSQL(int xMemoNo) {
    vcUpdSQL.Close();
    return db_ExecStatementList(CorvaleCommon, xMemoNo, "SQLError-Common.txt", false, false);
}

// ---- TgData -------------------------------------------------------------------

TgData::TgData()
    : vLoadQuery1("vLoadQuery1", &Corvale),
      vLoadQuery2("vLoadQuery2", &Corvale),
      vQuery1("vQuery1", &Corvale),
      vQuery2("vQuery2", &Corvale),
      vQuery3("vQuery3", &Corvale),
      vQuery4("vQuery4", &Corvale),
      vQuery5("vQuery5", &Corvale),
      vQuery6("vQuery6", &Corvale),
      vQuery7("vQuery7", &Corvale),
      vQuery8("vQuery8", &Corvale),
      vQuery9("vQuery9", &Corvale),
      vQuery10("vQuery10", &Corvale),
      vQuery11("vQuery11", &Corvale),
      vQuery12("vQuery12", &Corvale),
      vQuery13("vQuery13", &Corvale),
      vQuery14("vQuery14", &Corvale),
      vQuery15("vQuery15", &Corvale),
      vUpdSQL("vUpdSQL", &Corvale),
      vQryTrig("vQryTrig", &Corvale),
      vDebMstQuery("vDebMstQuery", &Corvale),
      vDebBalQuery("vDebBalQuery", &Corvale),
      vMstQuery1("vMstQuery1", &Corvale),
      vMstQuery2("vMstQuery2", &Corvale),
      qryCO("qryCO", &Corvale),
      qryBranch("qryBranch", &Corvale),
      qryPostGL("qryPostGL", &Corvale),
      qryImages("qryImages", &Corvale),
      qryBulk("qryBulk", &Corvale),
      qryPreAudit("qryPreAudit", &Corvale),
      qryPostAudit("qryPostAudit", &Corvale),
      remLoadQuery1("remLoadQuery1", &RemoteDB),
      remUpdSQL("remUpdSQL", &RemoteDB),
      remQryTrig("remQryTrig", &RemoteDB),
      remQueryImages("remQueryImages", &RemoteDB) {}

bool TgData::ConnectDB_COR(const std::string& xDBConnector, const std::string& xHost, const std::string& xDBase,
                           const std::string& xUser, const std::string& xPswd) {
    gErrorMsg.clear();
    // Queries are closed before the connection here, while ConnectDB_Common and ConnectDB_TIL
    // close only the connection.
    Close_Query_COR();
    CloseDB_COR();
    // The store is always SQL Server; the row's connector only selects the
    // embedded database ("SQLite") or an ODBC driver named as "ODBC:<driver>".
    DbLocation where{isEmbeddedConnector(xDBConnector) || sfg_Upper(sfg_Trim(xDBConnector)).rfind("ODBC:", 0) == 0
                         ? xDBConnector
                         : std::string("SQL Server"),
                     xHost, xDBase, xUser, xPswd, gSettings.sqlServerDriver, gSettings.sqlServerPort};
    // The trace always names SQL Server, even when the connector kept above is embedded or ODBC.
    // For example, " odbc:FreeTDS" passes the prefix test after trimming and upper-casing and is
    // kept as written, while any other non-embedded connector becomes "SQL Server".
    traceConnection("Corvale", sfg_BuildUniConnectionStr("SQL Server", xHost, xDBase, xUser, kMasked));
    try {
        // kStoreArea makes store outages noted under FaultArea::StoreDatabase.
        reopen(Corvale, where, &kStoreArea);
    } catch (const DbError& e) {
        // Unlike the other modules, this path keeps the driver text bare, with no heading.
        gErrorMsg = e.what();
        return false;
    }
    if (!Connected()) {
        gErrorMsg = "Lost connection to database \"" + gLocDBName + "\".";
        return false;
    }
    return true;
}

// Closes the connection but keeps the object, so a later ConnectDB_COR replaces it; it returns
// true in every case.
bool TgData::Disconnect_COR() {
    gErrorMsg.clear();
    if (Corvale) Corvale->close();
    return true;
}

void TgData::Close_Query_COR() {
    // Only the queries bound to Corvale are closed; the four rem queries on RemoteDB are left as
    // they are.
    for (TQuery* q : {&vLoadQuery1, &vLoadQuery2, &vQuery1, &vQuery2, &vQuery3, &vQuery4, &vQuery5, &vQuery6,
                      &vQuery7, &vQuery8, &vQuery9, &vQuery10, &vQuery11, &vQuery12, &vQuery13, &vQuery14,
                      &vQuery15, &vUpdSQL, &vQryTrig, &vDebMstQuery, &vDebBalQuery, &vMstQuery1, &vMstQuery2, &qryCO,
                      &qryBranch, &qryPostGL, &qryImages, &qryBulk, &qryPreAudit, &qryPostAudit})
        q->Close();
}

void TgData::CloseDB_COR() {
    if (Corvale) Corvale->close();
}

bool TgData::cor_ExecSQL(int xMemoNo) {
    vUpdSQL.Close();
    // The store batch clears gErrorLogMsg on success and uses the store wording for connection and
    // begin errors.
    return db_ExecStatementList(Corvale, xMemoNo, "SQLError-Corvale.txt", true, true);
}

// ---- TtData -------------------------------------------------------------------

TtData::TtData() : tLoadQuery1("tLoadQuery1", &CorvaleTILL), tUpdSQL("tUpdSQL", &CorvaleTILL) {}

bool TtData::ConnectDB_TIL() {
    gErrorMsg.clear();
    CloseDB_TIL();
    traceConnection("CorvaleTILL", sfg_BuildConnectionStr(gLocConnector, gLocHost, gLocDBName, gLocUser, kMasked));
    try {
        // No fault area is passed, so till database outages reach the caller but are not noted
        // with base_NoteFault.
        reopen(CorvaleTILL, DbLocation{gLocConnector, gLocHost, gLocDBName, gLocUser, gLocPswd,
                                       gSettings.sqlServerDriver, gSettings.sqlServerPort});
    } catch (const DbError& e) {
        gErrorMsg = std::string("Error connecting to local database") + kCR + kCR + "Error Details: " + e.what();
        return false;
    }
    if (!Connected()) {
        gErrorMsg = gLocDBName + " local database connection failed";
        return false;
    }
    return true;
}

bool TtData::Disconnect_TIL() {
    gErrorMsg.clear();
    if (CorvaleTILL) CorvaleTILL->close();
    return true;
}

void TtData::Close_Query_TIL() {
    tLoadQuery1.Close();
    tUpdSQL.Close();
}

void TtData::CloseDB_TIL() {
    if (CorvaleTILL) CorvaleTILL->close();
}

bool TtData::til_ExecSQL(int xMemoNo) {
    tUpdSQL.Close();
    return db_ExecStatementList(CorvaleTILL, xMemoNo, "SQLError-Local.txt", false, false);
}

void db_CreateDataModules() {
    // Any existing modules are destroyed first, so a second call replaces them rather than leaking
    // them.
    db_DestroyDataModules();
    cData = new TcData();
    gData = new TgData();
    tData = new TtData();
}

void db_DestroyDataModules() {
    // Modules are deleted in reverse order of creation; deleting null pointers does nothing, so
    // this also works before any creation.
    delete tData;
    delete gData;
    delete cData;
    tData = nullptr;
    gData = nullptr;
    cData = nullptr;
}

}  // namespace tobrix
