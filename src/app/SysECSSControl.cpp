#include "app/SysECSSControl.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "base/AbortFlag.h"
#include "base/RowFaults.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {


long long sysb_RecID = 0;
std::string sysb_Status, sysb_CO, sysb_Branch, sysb_TxTp, sysb_StockCode, sysb_LinkCode, sysb_Description1,
    sysb_PriceCode, sysb_Account, sysb_SubAccount, sysb_DocNo, sysb_Text1, sysb_Text2, sysb_Text3, sysb_ReturnMsg;

std::string syse_Status, syse_CO, syse_Branch, syse_TxTp, syse_StockCode, syse_LinkCode, syse_Description1,
    syse_PriceCode, syse_Account, syse_SubAccount, syse_DocNo, syse_Text1, syse_Text2, syse_Text3, syse_ReturnMsg;

TDispatchRoutines& secss_Routines() {
    static TDispatchRoutines routines;
    return routines;
}

TTrigger secss_CurrentTrigger() {
    TTrigger t;
    t.RecID = sysb_RecID;
    t.Status = sysb_Status;
    t.CO = sysb_CO;
    t.Branch = sysb_Branch;
    t.TxTp = sysb_TxTp;
    t.StockCode = sysb_StockCode;
    t.LinkCode = sysb_LinkCode;
    t.Description1 = sysb_Description1;
    t.PriceCode = sysb_PriceCode;
    t.Account = sysb_Account;
    t.SubAccount = sysb_SubAccount;
    t.DocNo = sysb_DocNo;
    t.Text1 = sysb_Text1;
    t.Text2 = sysb_Text2;
    t.Text3 = sysb_Text3;
    t.ReturnMsg = sysb_ReturnMsg;
    return t;
}

void secss_LoadTrigger(const TTrigger& t) {
    sysb_RecID = t.RecID;
    sysb_Status = t.Status;
    sysb_CO = t.CO;
    sysb_Branch = t.Branch;
    sysb_TxTp = t.TxTp;
    sysb_StockCode = t.StockCode;
    sysb_LinkCode = t.LinkCode;
    sysb_Description1 = t.Description1;
    sysb_PriceCode = t.PriceCode;
    sysb_Account = t.Account;
    sysb_SubAccount = t.SubAccount;
    sysb_DocNo = t.DocNo;
    sysb_Text1 = t.Text1;
    sysb_Text2 = t.Text2;
    sysb_Text3 = t.Text3;
    sysb_ReturnMsg = t.ReturnMsg;
}

namespace {

void separator() { syss_WriteMemo(" ", lmtInformation, ldNone); }

// A column of a fetched row by name; DbError when the queue table lacks it.
class RowReader {
public:
    RowReader(const ResultSet& rs, size_t row) : rs_(rs), row_(row) {}
    std::string text(const char* name) const {
        const int c = rs_.columnIndex(name);
        if (c < 0) throw DbError(std::string("Field '") + name + "' not found in OnlineSvrTrig");
        const auto& v = rs_.rows[row_][static_cast<size_t>(c)];
        return v ? *v : std::string();
    }
    long long integer(const char* name) const {
        const std::string t = sfg_Trim(text(name));
        if (t.empty()) return 0;
        try {
            size_t used = 0;
            const long long v = std::stoll(t, &used);
            if (used == t.size()) return v;
        } catch (const std::exception&) {
        }
        throw DbError("'" + t + "' is not a valid integer value for field '" + name + "'");
    }

private:
    const ResultSet& rs_;
    size_t row_;
};

TTrigger readRow(const RowReader& r) {
    TTrigger t;
    t.RecID = r.integer("RecID");
    t.Status = r.text("Status");
    t.CO = r.text("CO");
    t.Branch = r.text("Branch");
    t.TxTp = r.text("TxTp");
    t.StockCode = r.text("StockCode");
    t.LinkCode = r.text("LinkCode");
    t.Description1 = r.text("Description1");
    t.PriceCode = r.text("PriceCode");
    t.Account = r.text("Account");
    t.SubAccount = r.text("SubAccount");
    t.DocNo = r.text("DocNo");
    t.Text1 = r.text("Text1");
    t.Text2 = r.text("Text2");
    t.Text3 = r.text("Text3");
    t.ReturnMsg = r.text("ReturnMsg");
    return t;
}

// The rows of a pass whose transaction type the service knows but whose
// routine this build lacks, by routine name.
struct AbsentRoutines {
    std::vector<std::pair<std::string, int>> counts;
    int total = 0;
    void add(const char* routine) {
        ++total;
        for (auto& [name, n] : counts)
            if (name == routine) {
                ++n;
                return;
            }
        counts.emplace_back(routine, 1);
    }
    // One line per pass: the rows are left waiting, untouched, for a build
    // that has the routine (marking them "5" would drop them for good).
    void report() const {
        if (total == 0) return;
        std::string which;
        for (const auto& [name, n] : counts)
            which += (which.empty() ? "" : ", ") + name + " (" + std::to_string(n) + ")";
        syss_WriteMemo(std::to_string(total) +
                           (total == 1 ? " trigger stays waiting because this build lacks the routine for its"
                                       : " triggers stay waiting because this build lacks the routine for their") +
                           " transaction type: " + which + ".",
                       lmtWarning, ldNone);
    }
};

// Calls a publishing routine with the current trigger and takes its outcome
// into sysb_Status and sysb_ReturnMsg. A routine that fails, or that throws,
// marks the row "2". `called` tells whether a routine ran; an absent routine
// is counted in `absent` and leaves the row as it is.
void callRoutine(const TPublishRoutine& routine, const char* name, TWooCommerceAPI& shop, AbsentRoutines& absent,
                 bool& called) {
    if (!routine) {
        absent.add(name);
        return;
    }
    called = true;
    TTrigger t = secss_CurrentTrigger();
    bool ok = false;
    try {
        ok = routine(t, shop);
    } catch (const std::exception& e) {
        t.ReturnMsg = std::string("ERROR - Unexpected error while processing the trigger: ") + e.what();
        syss_WriteMemo(t.ReturnMsg, lmtError, ldNone);
        ok = false;
    }
    if (!ok) t.Status = kTrigFailed;
    sysb_Status = t.Status;
    sysb_ReturnMsg = t.ReturnMsg;
}

bool isSalesOrderType(const std::string& txTp) {
    for (const char* t : {"POSCSH", "POSASL", "POSCSR", "POSART"})
        if (sfg_SameText(txTp, t)) return true;
    return false;
}

// Runs one inbound import; an absent or throwing import counts as failed.
bool runImport(const TProcessRoutine& routine, const char* name) {
    if (!routine) {
        syse_ReturnMsg = std::string("[secss_EC_Process_Records] ") + name + " is not available in this build.";
        syss_WriteMemo(syse_ReturnMsg, lmtWarning, ldNone);
        return false;
    }
    try {
        return routine();
    } catch (const std::exception& e) {
        syse_ReturnMsg = std::string("[secss_EC_Process_Records] ") + name + " stopped with an unexpected error: " +
                         e.what();
        syss_WriteMemo(syse_ReturnMsg, lmtError, ldNone);
        return false;
    }
}


bool readError(const DbError& e) {
    gErrorMsg = "SQL Error reading Online Server Triggers on [" + secss_LocalHost + "] " + secss_LocalDB + kCR +
                e.what();
    syss_WriteMemo(gErrorMsg, lmtError, ldIn);
    return false;
}

// Row i of the pass into the sysb_ globals; false (logged) when a column cannot be read.
bool readTrigger(const ResultSet& rows, size_t i) {
    try {
        secss_LoadTrigger(readRow(RowReader(rows, i)));
    } catch (const DbError& e) {
        return readError(e);
    }
    return true;
}

// Row j as a TTrigger, leaving the globals alone; false when it cannot be
// read (it then fails, logged, when the walk reaches it).
bool peekTrigger(const ResultSet& rows, size_t j, TTrigger& out) {
    try {
        out = readRow(RowReader(rows, j));
    } catch (const DbError&) {
        return false;
    }
    return true;
}

void logProcessing(size_t i, size_t count) {
    syss_WriteMemo("Processing LOCAL Trigger: " + std::to_string(i + 1) + " out of " + std::to_string(count) +
                       " records - Transaction Type: [" + sysb_TxTp + "]",
                   lmtInformation, ldOut);
}

// True for a trigger the pass publishes together with others (when it has
// the routine for that and batching is on).
bool publishedTogether(const std::string& txTp) {
    if (txTp.starts_with("STKSP")) return true;
    const std::string type = sfg_Trim(txTp);
    if (type == "STKBAL") return sfcor_GetParam("SYS", 165) != "Y";
    if (type == "STKMSA" || type == "STKMSU") return sfcor_GetParam("SYS", 167) == "Y";
    return false;
}

// The end of one trigger, after its routine (if any, `called`) ran: a
// routine cut short by a closing service leaves it waiting (false, the pass
// stops); otherwise its status is settled and written. False when the
// status could not be written.
bool finishTrigger(bool called, const std::string& notCateredWhy) {
    // A routine that failed while the service was closing was most likely
    // cut short by the close (its shop transfer aborted): the row stays
    // waiting, as after a failed status update, and is dispatched again.
    if (called && app_AbortRequested() && sysb_Status != kTrigDone) {
        syss_WriteMemo("Closing: trigger " + std::to_string(sysb_RecID) +
                           " was cut short and stays waiting for the next run.",
                       lmtWarning, ldNone);
        return false;
    }
    const std::string st = sfg_Upper(sysb_Status);
    if (st != kTrigRejected && st != kTrigFailed && st != kTrigNotCatered && st != kTrigDone) {
        sysb_Status = kTrigNotCatered;
        sysb_ReturnMsg = kMsgNotCatered;
        // The row's message is the fixed text; the log says why.
        syss_WriteMemo("Trigger " + std::to_string(sysb_RecID) + " [" + sysb_TxTp + "] is not catered for: " +
                           (notCateredWhy.empty() ? std::string("its routine reported neither success nor failure")
                                                  : notCateredWhy) +
                           ".",
                       lmtWarning, ldNone);
    }
    if (!secss_LOCAL_Update_Trig(sysb_RecID)) return false;
    separator();
    return true;
}

// The triggers of a pass published together: their outcomes are known
// before the walk over the pass reaches them, and their statuses are
// written up to kStatusesPerTransaction to a transaction, in pass order.
class TTogetherPass {
public:
    // Picks the pass's triggers that go together; none when fewer than two
    // (one goes one by one: the requests are the same).
    TTogetherPass(const ResultSet& rows, const TDispatchRoutines& routines) : at_(rows.rows.size(), -1) {
        if (!routines.PublishTogether || !gSettings.batchPublishing) return;
        for (size_t j = 0; j < rows.rows.size(); ++j) {
            TTrigger t;
            if (!peekTrigger(rows, j, t) || !publishedTogether(t.TxTp)) continue;
            at_[j] = static_cast<long>(triggers_.size());
            triggers_.push_back(std::move(t));
        }
        if (triggers_.size() < 2) {
            triggers_.clear();
            at_.assign(at_.size(), -1);
        }
    }
    bool Has(size_t row) const { return at_[row] >= 0; }
    bool Published() const { return published_; }

    // Runs the routine over all of them, once, when the walk meets the first.
    void Publish(const TBatchRoutine& routine, TWooCommerceAPI& shop, size_t count) {
        if (published_) return;
        published_ = true;
        std::string types;
        for (const TTrigger& t : triggers_)
            if (types.find("[" + t.TxTp + "]") == std::string::npos) types += "[" + t.TxTp + "]";
        syss_WriteMemo("Publishing LOCAL Triggers together: " + std::to_string(triggers_.size()) + " of " +
                           std::to_string(count) + " records - Transaction Types: " + types,
                       lmtInformation, ldOut);
        for (TTrigger& t : triggers_) {
            t.Status.clear();
            t.Done = t.Ok = false;
            t.Log.clear();
        }
        try {
            routine(triggers_, shop);
        } catch (const std::exception& e) {
            // Whatever the routine had not finished fails as one by one would.
            for (TTrigger& t : triggers_) {
                if (t.Done) continue;
                t.Done = true;
                t.Ok = false;
                t.ReturnMsg = std::string("ERROR - Unexpected error while processing the trigger: ") + e.what();
                t.Log.push_back(TMemoEntry{t.ReturnMsg, lmtError, ldNone});
            }
        }
        syss_HoldMemo(nullptr);
    }

    // Row i of the pass, published: logged as one by one and its outcome
    // kept for the next transaction. False when the pass must stop (the
    // trigger was not finished, or a transaction failed).
    bool Settle(size_t i, size_t count) {
        TTrigger& t = triggers_[static_cast<size_t>(at_[i])];
        if (!t.Done) return Stop(count - i);
        const bool ok = t.Ok;
        const std::vector<TMemoEntry> log = std::move(t.Log);
        t.Log.clear();
        secss_LoadTrigger(t);
        logProcessing(i, count);
        syss_WriteHeld(log);
        if (!ok) sysb_Status = kTrigFailed;
        // A failure while the service was closing was most likely the close
        // cutting the work short: the trigger stays waiting (see finishTrigger).
        if (app_AbortRequested() && sysb_Status != kTrigDone) {
            syss_WriteMemo("Closing: trigger " + std::to_string(sysb_RecID) +
                               " was cut short and stays waiting for the next run.",
                           lmtWarning, ldNone);
            return Stop(0);
        }
        const std::string st = sfg_Upper(sysb_Status);
        if (st != kTrigRejected && st != kTrigFailed && st != kTrigNotCatered && st != kTrigDone) {
            sysb_Status = kTrigNotCatered;
            sysb_ReturnMsg = kMsgNotCatered;
            syss_WriteMemo("Trigger " + std::to_string(sysb_RecID) + " [" + sysb_TxTp +
                               "] is not catered for: its routine reported neither success nor failure.",
                           lmtWarning, ldNone);
        }
        pending_.push_back(secss_CurrentTrigger());
        separator();
        return pending_.size() < kStatusesPerTransaction || Flush();
    }

    // Writes the statuses kept so far in one transaction.
    bool Flush() {
        if (pending_.empty()) return true;
        const bool ok = secss_LOCAL_Update_Trigs(pending_);
        pending_.clear();
        return ok;
    }

private:
    // Writes what is settled, and leaves the rest of the pass waiting.
    bool Stop(size_t remaining) {
        Flush();
        if (remaining > 0)
            syss_WriteMemo("Closing: the remaining " + std::to_string(remaining) +
                               " triggers stay waiting for the next run.",
                           lmtWarning, ldNone);
        return false;
    }

    std::vector<long> at_;  // row of the pass -> index in triggers_ (-1: not published together)
    std::vector<TTrigger> triggers_;
    std::vector<TTrigger> pending_;
    bool published_ = false;
};

}  // namespace

bool secss_EC_Process_Records() {
    syss_WriteMemo("Reading WooCommerce endpoints from \"" + gStoreURL + "\"...", lmtInformation, ldOut);
    TDispatchRoutines& r = secss_Routines();
    if (!runImport(r.ProcessOrders, "ProcessOrders")) return false;
    if (sfcor_GetParam("SYS", 164) == "Y" && !runImport(r.ProcessCustomers, "ProcessCustomers")) return false;
    separator();
    return true;
}

bool secss_LOCAL_Triggers() {
    syss_WriteMemo("Reading Online Server Triggers on [" + secss_LocalHost + "] " + secss_LocalDB + "...",
                   lmtInformation, ldOut);
    int count = 0;
    try {
        if (!gData) throw DbError("The store data module is not available.");
        TQuery& q = gData->vQryTrig;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT TOP(" + std::to_string(std::max(1L, gSettings.triggersPerPass)) + ") * FROM OnlineSvrTrig");
        q.SQL.Add(" WHERE [CO] = " + quote(secss_CO));
        q.SQL.Add("   AND [Branch] = " + quote(secss_Branch));
        q.SQL.Add("   AND [Status] = " + quote(kTrigWaiting));
        q.SQL.Add(" ORDER BY CASE WHEN [TxTp] = " + quote("STKBAL") + " THEN 1 ELSE 0 END, [RecID]");
        q.Open();
        count = q.RecordCount();
    } catch (const DbError& e) {
        if (gData) gData->vQryTrig.Close();
        gErrorMsg = "SQL Error reading Online Server Triggers on [" + secss_LocalHost + "] " + secss_LocalDB + kCR +
                    e.what();
        syss_WriteMemo(gErrorMsg, lmtError, ldIn);
        separator();
        return false;
    }
    if (count == 0) {
        gData->vQryTrig.Close();
        syss_WriteMemo("No local triggers found to process.", lmtInformation, ldIn);
        separator();
        return false;
    }
    // How many wait in all: a pass takes at most TriggersPerPass of them.
    long long waiting = count;
    if (count >= std::max(1L, gSettings.triggersPerPass)) {
        try {
            const ResultSet all = gData->Corvale->query("SELECT COUNT(*) AS N FROM OnlineSvrTrig WITH (NOLOCK) WHERE [CO] = " +
                                                        quote(secss_CO) + " AND [Branch] = " + quote(secss_Branch) +
                                                        " AND [Status] = " + quote(kTrigWaiting));
            if (!all.rows.empty() && all.rows[0][0]) waiting = std::max<long long>(count, std::stoll(*all.rows[0][0]));
        } catch (const std::exception&) {
            // Only the count of the log line is missing: the pass goes on.
        }
    }
    const bool complete = secss_LOCAL_Process_Records(waiting);
    gData->vQryTrig.Close();
    if (!complete) return false;
    syss_WriteMemo(std::to_string(count) + " records processed.", lmtInformation, ldIn);
    separator();
    return true;
}

bool secss_LOCAL_Process_Records(long long waiting) {
    if (!gData) return false;
    // A copy of the rows read, so that a routine borrowing the trigger query
    // cannot disturb the walk.
    const ResultSet rows = gData->vQryTrig.Result();
    const size_t count = rows.rows.size();
    syss_WriteMemo("Local triggers found to process: " + std::to_string(count) + " of " +
                       std::to_string(std::max<long long>(waiting, static_cast<long long>(count))) + " waiting",
                   lmtInformation, ldOut);
    separator();

    TDispatchRoutines& routines = secss_Routines();
    // The shop of the service row, one client for the whole pass.
    TWooCommerceAPI shop(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    AbsentRoutines absent;
    TTogetherPass together(rows, routines);
    for (size_t i = 0; i < count;) {
        // The triggers published together: all of them when the walk meets
        // the first, then each settled in its place.
        if (together.Has(i)) {
            // Closing, or the window's Stop, before they went out: they wait
            // with the rest. Once sent, each is settled in its place.
            if (!together.Published() && (app_AbortRequested() || app_StopRequested())) {
                const bool closing = app_AbortRequested();
                const bool written = together.Flush();
                absent.report();
                if (written && closing)
                    syss_WriteMemo("Closing: the remaining " + std::to_string(count - i) +
                                       " triggers stay waiting for the next run.",
                                   lmtWarning, ldNone);
                else if (written)
                    syss_WriteMemo("Stopping: the remaining " + std::to_string(count - i) +
                                       (count - i == 1 ? " trigger stays" : " triggers stay") +
                                       " waiting for the next run.",
                                   lmtInformation, ldNone);
                return false;
            }
            together.Publish(routines.PublishTogether, shop, count);
            if (!together.Settle(i, count)) {
                absent.report();
                return false;
            }
            ++i;
            continue;
        }
        // The statuses settled so far are written before the next routine runs.
        if (!together.Flush()) {
            absent.report();
            return false;
        }
        // The service is closing: every shop call would now fail at once and
        // mark its row "2", which is never retried. The rows not yet
        // dispatched stay waiting for the next run instead.
        if (app_AbortRequested()) {
            absent.report();
            syss_WriteMemo("Closing: the remaining " + std::to_string(count - i) +
                               " triggers stay waiting for the next run.",
                           lmtWarning, ldNone);
            return false;
        }
        // The window's Stop: the trigger in progress has ended, the rest wait.
        if (app_StopRequested()) {
            absent.report();
            syss_WriteMemo("Stopping: the remaining " + std::to_string(count - i) +
                               (count - i == 1 ? " trigger stays" : " triggers stay") + " waiting for the next run.",
                           lmtInformation, ldNone);
            return false;
        }
        if (!readTrigger(rows, i)) {
            absent.report();
            return false;
        }

        logProcessing(i, count);
        sysb_Status.clear();
        bool called = false;
        std::string notCateredWhy;
        const int absentBefore = absent.total;
        const std::string& tp = sysb_TxTp;
        if (sfg_Trim(tp).empty()) {
            sysb_Status = kTrigRejected;
            sysb_ReturnMsg = kMsgTxTpEmpty;
        } else if (tp.starts_with("STKMS")) {
            callRoutine(routines.ProcessStockItem, "ProcessStockItem", shop, absent, called);
        } else if (tp.starts_with("STKSP")) {
            callRoutine(routines.ProcessStockPrices, "ProcessStockPrices", shop, absent, called);
        } else if (sfg_Trim(tp) == "STKBAL") {
            if (sfcor_GetParam("SYS", 165) == "Y") {
                sysb_Status = kTrigFailed;
                sysb_ReturnMsg = kMsgHeadOffice;
            } else {
                callRoutine(routines.ProcessStockQuantity, "ProcessStockQuantity", shop, absent, called);
            }
        } else if (isSalesOrderType(tp)) {
            callRoutine(routines.ProcessSalesOrders, "ProcessSalesOrders", shop, absent, called);
        } else if (tp == "POSVIP") {
            const std::string loyalty = sfcor_GetParam("SYS", 164);
            if (loyalty == "Y")
                callRoutine(routines.ProcessCustomerLoyalty, "ProcessCustomerLoyalty", shop, absent, called);
            else
                notCateredWhy = "loyalty points are published only when parameter SYS/164 is \"Y\", and it is \"" +
                                loyalty + "\"";
        } else {
            notCateredWhy = "the service has no routine for this transaction type";
        }
        // Only a type the service does not know at all is "not catered for".
        if (absent.total != absentBefore) {
            separator();
            ++i;
            continue;
        }
        if (!finishTrigger(called, notCateredWhy)) {
            absent.report();
            return false;
        }
        ++i;
    }
    const bool written = together.Flush();
    absent.report();
    return written;
}

bool secss_LOCAL_Update_Trig(long long xRecID) {
    TTrigger t = secss_CurrentTrigger();
    t.RecID = xRecID;
    return secss_LOCAL_Update_Trigs({t});
}

bool secss_LOCAL_Update_Trigs(const std::vector<TTrigger>& xTriggers) {
    if (xTriggers.empty()) return true;
    Database* db = gData && gData->Connected() ? gData->Corvale.get() : nullptr;
    try {
        if (!db) throw DbError("The store database is not connected.");
        const std::string processDate = sfg_Date(0);
        if (processDate.empty()) throw DbError("The server date could not be read.");
        const std::string processTime = sfg_Time();
        db->begin();
        TQuery& q = gData->vUpdSQL;
        for (const TTrigger& t : xTriggers) {
            q.Close();
            q.SQL.Clear();
            q.SQL.Add("UPDATE OnlineSvrTrig SET");
            q.SQL.Add(" [Status] = " + quote(t.Status) + ",");
            q.SQL.Add(" [ReturnMsg] = " + quote(sfg_CutText(t.ReturnMsg, kReturnMsgMax)) + ",");
            q.SQL.Add(" [ProcessDate] = " + quote(processDate) + ",");
            q.SQL.Add(" [ProcessTime] = " + quote(processTime) + ",");
            q.SQL.Add(" [ProcessUser] = " + quote("WCSVR") + ",");
            q.SQL.Add(" [ProcessMacID] = " + quote(gPCName));
            q.SQL.Add(" WHERE [RecID] = " + quote(std::to_string(t.RecID)));
            q.ExecSQL();
        }
        db->commit();
        base_NoteWork();  // a trigger dispatched: the tick was not idle
    } catch (const std::exception& e) {
        // A database error, or the server date (common database) unreadable.
        if (db) db->rollback();
        syss_WriteMemo("SQL Error updating processed transtion status." + kCR + "Error details: " + e.what(), lmtError,
                       ldIn);
        return false;
    }
    return true;
}

void secss_ResetGlobals() {
    for (std::string* s : {&secss_CO, &secss_Branch, &secss_LocalHost, &secss_LocalDB, &gStoreURL})
        s->clear();
    sysb_RecID = 0;
    for (std::string* s : {&sysb_Status, &sysb_CO, &sysb_Branch, &sysb_TxTp, &sysb_StockCode, &sysb_LinkCode,
                           &sysb_Description1, &sysb_PriceCode, &sysb_Account, &sysb_SubAccount, &sysb_DocNo,
                           &sysb_Text1, &sysb_Text2, &sysb_Text3, &sysb_ReturnMsg, &syse_Status, &syse_CO,
                           &syse_Branch, &syse_TxTp, &syse_StockCode, &syse_LinkCode, &syse_Description1,
                           &syse_PriceCode, &syse_Account, &syse_SubAccount, &syse_DocNo, &syse_Text1, &syse_Text2,
                           &syse_Text3, &syse_ReturnMsg})
        s->clear();
}

void secss_ResetRoutines() { secss_Routines() = TDispatchRoutines{}; }

}  // namespace tobrix
