/*
 * Drives the service cycle as a state machine: Start, Stop and Close move it through NotStarted,
 * Stopped, RunningWaiting, RunningInTick and Closed, and each change goes to a view callback.
 * Requests from other threads or signal handlers only set atomic flags. PumpRequests applies them,
 * both from Run's loop and through the hook in the log writer, so a Stop or Close reaches a busy
 * tick. A tick loads each service row into shared globals, checks its time window, then connects
 * to the store, takes the queue lock, logs in and runs the passes. Row outcomes feed a tick report
 * and the status file.
 */
#include "app/ServiceEngine.h"

#include <ctime>

#include "app/QueueLock.h"
#include "app/ServiceGlobals.h"
#include "app/ServiceRowCheck.h"
#include "app/ServiceSeams.h"
#include "base/AbortFlag.h"
#include "base/RowFaults.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"

namespace tobrix {

namespace {

// Converts a row's interval in seconds to timer milliseconds; e.g. 0 or -5 gives 1000, and 30
// gives 30000.
long long intervalMs(long long seconds) {
    // A timer with a zero interval never fires, which would leave the service
    // "running" without ever ticking; one second is the shortest interval.
    return (seconds < 1 ? 1 : seconds) * 1000;
}

}  // namespace

const char* app_RowResultName(RowResult result) {
    switch (result) {
        case RowResult::Ok: return "ok";
        case RowResult::Failed: return "failed";
        case RowResult::Paused: return "paused";
        case RowResult::Skipped: return "skipped";
    }
    // Reached only for a value that is none of the named results.
    return "?";
}

const char* app_ServiceStateName(ServiceState state) {
    switch (state) {
        case ServiceState::NotStarted: return "NotStarted";
        case ServiceState::Stopped: return "Stopped";
        case ServiceState::RunningWaiting: return "RunningWaiting";
        case ServiceState::RunningInTick: return "RunningInTick";
        case ServiceState::Closed: return "Closed";
    }
    return "?";
}

// ---- Engine ----------------------------------------------------------------------

ServiceEngine::ServiceEngine(ServiceOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &systemClock_),
      timer_(*clock_) {
    // The common data modules are created only when none exist yet, and this is recorded so that
    // the destructor destroys only what the engine made.
    if (!cData) {
        db_CreateDataModules();
        ownsModules_ = true;
    }
    // Log stamps follow this engine's clock, so a manual clock also sets the log's times; the
    // lambda captures the clock pointer.
    syss_SetClock([c = clock_] { return c->Now(); });
    // Every pump of the log writer now applies pending requests; this is how a Stop or Close
    // reaches a tick that is busy inside a routine.
    syss_SetPumpHook([this] { PumpRequests(); });
}

ServiceEngine::~ServiceEngine() {
    // A started engine that was never closed is closed here, before the hooks that point at this
    // engine are removed and before the modules are destroyed.
    if (state_ != ServiceState::Closed && state_ != ServiceState::NotStarted) FormClose();
    syss_SetPumpHook(nullptr);
    syss_SetClock(nullptr);
    if (ownsModules_) db_DestroyDataModules();
}

void ServiceEngine::SetState(ServiceState s) { state_ = s; }

void ServiceEngine::ViewChanged() {
    if (onViewChanged) onViewChanged(view_);
}

std::string ServiceEngine::TimeOfDay() {
    const std::time_t t = std::chrono::system_clock::to_time_t(clock_->Now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    // Zero-padded hh:mm:ss, so comparing the text against the row's window times follows the order
    // of the times.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// ---- Start, Stop, Close ------------------------------------------------------------

void ServiceEngine::btnStartClick() {
    // Start is honoured only from Stopped; a new engine in NotStarted, or a running one, ignores
    // it.
    if (state_ != ServiceState::Stopped) return;
    // Clears a stop-after-trigger flag left by an earlier Stop, so the routines do not stop at
    // once.
    app_StopFlag().store(false);
    syss_WriteMemo("Starting Server....", lmtInformation, ldOut);
    view_.startVisible = false;
    view_.closeVisible = false;
    view_.stopVisible = true;
    lStopProcesses = false;
    // The first tick is due one second after Start; each row then sets its own interval.
    timer_.SetInterval(1000);
    timer_.SetEnabled(true);
    SetState(ServiceState::RunningWaiting);
    ViewChanged();
}

void ServiceEngine::btnStopClick() {
    if (state_ != ServiceState::RunningWaiting && state_ != ServiceState::RunningInTick) return;
    syss_WriteMemo("Stopping service....", lmtInformation, ldOut);
    lStopProcesses = true;
    if (state_ == ServiceState::RunningWaiting) {
        // Between ticks nothing is in progress: the service stops now rather
        // than after one more tick.
        EnterStopped();
        return;
    }
    // In a tick, lStopProcesses ends the tick after the current row; with stopAfterTrigger the
    // stop flag also asks the routines to stop after their current trigger.
    if (options_.stopAfterTrigger) {
        app_StopFlag().store(true);
        syss_WriteMemo("Stopping after the current trigger...", lmtInformation, ldOut);
    }
    // "Service stopped" follows when the tick has ended (EnterStopped).
}

void ServiceEngine::EnterStopped() {
    // Cleared so that the next Start does not inherit the request to stop after a trigger.
    app_StopFlag().store(false);
    timer_.SetEnabled(false);
    view_.startVisible = view_.closeVisible = true;
    view_.stopVisible = false;
    SetState(ServiceState::Stopped);
    ViewChanged();
    if (options_.onStopping) options_.onStopping();
    syss_WriteMemo("Service stopped", lmtInformation, ldIn);
    WriteStatus("stopped");
}

void ServiceEngine::btnCloseClick() {
    if (state_ != ServiceState::Stopped) return;
    syss_ProcessMessages();
    if (gData) gData->CloseDB_COR();
    FormClose();
}

void ServiceEngine::FormClose() {
    if (state_ == ServiceState::Closed) return;
    timer_.SetEnabled(false);
    gWinProcs.clear();
    gVisProgs.clear();
    gOnlineLog.clear();
    sfcor_DestroyGlobalGrids();
    if (gData) {
        gData->Close_Query_COR();
        gData->CloseDB_COR();
    }
    if (cData) {
        cData->Close_Query_Common();
        cData->CloseDB_Common();
    }
    view_.startVisible = view_.stopVisible = view_.closeVisible = false;
    // Read before the state changes: an engine that was never started writes no "closed" status.
    const bool started = state_ != ServiceState::NotStarted;
    SetState(ServiceState::Closed);
    ViewChanged();
    if (started) WriteStatus("closed");
}

// Closes from wherever the service stands between ticks.
void ServiceEngine::CloseNow() {
    // A tick in progress is not closed here; closePending_ stays set, so Run calls this again once
    // the tick has ended.
    if (state_ == ServiceState::Closed || state_ == ServiceState::RunningInTick) return;
    if (state_ != ServiceState::Stopped) {
        // Running and waiting: nothing is in progress, so the timer simply stops.
        lStopProcesses = true;
        EnterStopped();
    }
    // The close is carried out now, so the pending mark is dropped before btnCloseClick processes
    // messages.
    closePending_ = false;
    btnCloseClick();
    // FormClose is called directly when btnCloseClick did not reach Closed.
    if (state_ != ServiceState::Closed) FormClose();
}

// ---- Requests ----------------------------------------------------------------------

void ServiceEngine::RequestStart() { startReq_.store(true); }
void ServiceEngine::RequestStop() { stopReq_.store(true); }
void ServiceEngine::RequestReload() { reloadReq_.store(true); }

void ServiceEngine::RequestClose(bool abortWork) {
    // A hard close sets the abort flag at once, so routines that check it can stop without waiting
    // for the next pump.
    if (abortWork) {
        closeHardReq_.store(true);
        app_AbortFlag().store(true);
    }
    closeReq_.store(true);
}

bool ServiceEngine::HasPendingRequests() {
    // Serves as the interrupt for the waits: polling lets an outside source raise requests, and
    // any pending one cuts the wait short so Run applies it.
    if (options_.poll) options_.poll();
    return startReq_.load() || stopReq_.load() || closeReq_.load() || closePending_ || reloadReq_.load();
}

void ServiceEngine::PumpRequests() {
    if (inPump_) return;  // a log line written while applying a request
    inPump_ = true;
    if (options_.poll) options_.poll();
    // Each exchange consumes its request even when it is ignored; a Start counts only from Stopped
    // and not while a close waits.
    if (startReq_.exchange(false) && state_ == ServiceState::Stopped && !closePending_) btnStartClick();
    // A Stop already in effect is not repeated.
    if (stopReq_.exchange(false) && !lStopProcesses) btnStopClick();
    if (closeReq_.exchange(false)) {
        // The close itself waits for the end of the tick (Run); until then the
        // tick stops after its current row, or at once with a hard close.
        closePending_ = true;
        lStopProcesses = true;
    }
    if (closeHardReq_.exchange(false)) app_AbortFlag().store(true);
    inPump_ = false;
}

void ServiceEngine::Run(const RunLimits& limits) {
    int ticksRun = 0;
    while (true) {
        PumpRequests();
        // Run returns at once for an engine that was never started, and after a close.
        if (state_ == ServiceState::Closed || state_ == ServiceState::NotStarted) return;
        if (closePending_) {
            CloseNow();
            return;
        }
        // Between ticks: a reload asked for during a tick is applied now.
        if (reloadReq_.exchange(false)) {
            Reload();
            continue;
        }
        if (state_ == ServiceState::RunningWaiting && timer_.Enabled()) {
            const bool atOnce = limits.firstTickAtOnce && ticksRun == 0;
            // The first tick can run without waiting when asked; otherwise a pending request cuts
            // the wait short and the loop goes round to apply it before any tick.
            if (!atOnce && !clock_->WaitUntil(timer_.Due(), [this] { return HasPendingRequests(); })) continue;
            MainTimerTimer();
            ++ticksRun;
            // After maxTicks ticks the engine stops and marks a close, which the next pass of the
            // loop carries out; e.g. maxTicks 1 runs one tick and then closes.
            if (limits.maxTicks > 0 && ticksRun >= limits.maxTicks && state_ != ServiceState::Closed) {
                if (!lStopProcesses && state_ != ServiceState::Stopped) btnStopClick();
                closePending_ = true;
            }
            continue;
        }
        // Stopped, or the timer off: either close, when told to close once stopped, or wait 200 ms
        // at a time for a request.
        if (limits.closeWhenStopped) {
            CloseNow();
            return;
        }
        clock_->WaitUntil(clock_->Monotonic() + std::chrono::milliseconds(200), [this] { return HasPendingRequests(); });
    }
}

// ---- The cycle ------------------------------------------------------------------------

void ServiceEngine::LoadRow(const ServiceRow& row) {
    // Copies the row into the globals that the routines read; the window check, the connection and
    // the login all use these copies, not the row.
    sCorDBConnector = row.LocDBConnector;
    sCorHost = row.LocDBHost;
    sCorDBase = row.LocDBDBase;
    sCorUser = row.LocDBUser;
    sCorPswd = row.LocDBPswd;
    sCorStartTime = row.StartTime;
    sCorEndTime = row.EndTime;
    sInterval = row.RunInterval0;
    secss_CO = row.DefCO;
    secss_Branch = row.DefBranch;
    gAppID = row.AppID;
    gAppName = row.AppName;
    gStoreURL = row.StoreURL;
    gOAuthConsumerKey = row.OAuthConsumerKey;
    gOAuthConsumerSecret = row.OAuthConsumerSecret;
    view_.panel1 = "Interval: " + std::to_string(sInterval) + " Secs";
}

void ServiceEngine::EndTick() {
    // A Stop or Close seen during the tick stops the engine; otherwise enabling the timer (it was
    // switched off for the tick) restarts its count, so the next tick is due one interval after
    // this one ended.
    if (lStopProcesses) {
        EnterStopped();
    } else {
        timer_.SetEnabled(true);
        SetState(ServiceState::RunningWaiting);
        ViewChanged();
        syss_ProcessMessages();
    }
}

void ServiceEngine::MainTimerTimer() {
    // A tick begins only from RunningWaiting, so a tick is never nested inside another and a timer
    // firing after Stop does nothing.
    if (state_ != ServiceState::RunningWaiting) return;
    SetState(ServiceState::RunningInTick);
    ++ticks_;
    lastTickFailed_ = false;
    abortLogged_ = false;
    // The timer stays off for the whole tick.
    timer_.SetEnabled(false);
    BeginTickReport();
    syss_ProcessMessages();

    // Points at the row being worked on, so the handlers below can name the row that failed.
    const ServiceRow* current = nullptr;
    try {
        for (const ServiceRow& row : services_) {
            // A Stop seen before this row (while the tick began, or while a
            // paused row was logged) ends the tick here.
            if (lStopProcesses) break;
            current = &row;
            rowStarted_ = clock_->Now();
            LoadRow(row);
            // The interval follows each row as it is reached, paused rows included, so the last
            // row reached sets the wait before the next tick.
            timer_.SetInterval(intervalMs(sInterval));
            const std::string now = TimeOfDay();
            // The window is compared as text, hh:mm:ss against hh:mm:ss.
            if (now < sCorStartTime || now > sCorEndTime) {
                RecordRow(row, RowResult::Paused, "");
                const std::string which = " (service row AppID " + std::to_string(row.AppID) + ", store database \"" +
                                          row.LocDBDBase + "\")";
                if (services_.size() == 1) {
                    // A single row: the tick ends here, as it always has.
                    syss_WriteMemo("Service synchronization paused until: " + sCorStartTime + which + ".",
                                   lmtInformation, ldNone);
                    break;
                }
                // Several rows: each runs in its own window, so a row that
                // waits for the night does not hold back a daytime row after it.
                syss_WriteMemo("Service synchronization paused until: " + sCorStartTime + which +
                                   "; the other rows run in their own windows.",
                               lmtInformation, ldNone);
                continue;
            }
            RunRow(row);
            // The 100 ms pause after a row is skipped when an abort has been asked for.
            if (!app_AbortRequested()) clock_->Sleep(std::chrono::milliseconds(100));
            // A Stop or Close that came in while the row's last step ran is seen here.
            syss_ProcessMessages();
            if (lStopProcesses) break;
        }
    } catch (const std::exception& e) {
        // An exception ends the tick: the store is closed and the queue lock released, so the next
        // tick starts on a fresh connection, and the row is recorded as failed.
        lastTickFailed_ = true;
        CloseStore();
        const std::string text = "[MainTimerTimer] Unexpected error on service row \"" +
                                 (current ? current->AppName : "") + "\" (company " + (current ? current->DefCO : "") +
                                 ", branch " + (current ? current->DefBranch : "") + "): " + e.what() +
                                 ". The tick ends here; the next tick comes as scheduled.";
        syss_WriteMemo(text, lmtError, ldNone);
        // No row is recorded when the error came before the first row was reached.
        if (current) RecordRow(*current, RowResult::Failed, text);
    } catch (...) {
        lastTickFailed_ = true;
        CloseStore();
        const std::string text = "[MainTimerTimer] Unexpected error of unknown kind on service row \"" +
                                 (current ? current->AppName : "") + "\" (company " + (current ? current->DefCO : "") +
                                 ", branch " + (current ? current->DefBranch : "") +
                                 "). The tick ends here; the next tick comes as scheduled.";
        syss_WriteMemo(text, lmtError, ldNone);
        if (current) RecordRow(*current, RowResult::Failed, text);
    }
    // The report and EndTick run after a caught failure too, so the status file is written and the
    // timer is re-armed or the engine stopped.
    EndTickReport();
    EndTick();
}

namespace {

// One sentence per kind of fault, with the first words the driver or the
// shop gave for it.
std::string faultSummary(const std::vector<FaultNote>& faults, int dropped) {
    std::string text;
    // Areas are reported in this fixed order; for each area, n counts its faults and first keeps
    // the text of the first one.
    for (FaultArea area : {FaultArea::Shop, FaultArea::StoreDatabase, FaultArea::CommonDatabase, FaultArea::Storage}) {
        int n = 0;
        std::string first;
        for (const FaultNote& f : faults)
            if (f.area == area && n++ == 0) first = f.text;
        if (n == 0) continue;
        std::string what;
        switch (area) {
            case FaultArea::Shop: what = "the shop could not be reached or would not serve the service"; break;
            case FaultArea::StoreDatabase: what = "the store database could not be reached or was lost"; break;
            case FaultArea::CommonDatabase: what = "the common database could not be reached or was lost"; break;
            case FaultArea::Storage: what = "a write failed for want of space or permission"; break;
        }
        // Line breaks in the driver's or the shop's text are turned into spaces, so the summary
        // stays on one log line.
        for (char& c : first)
            if (c == '\r' || c == '\n') c = ' ';
        // e.g. two shop faults and nothing else give "the shop could not be reached or would not
        // serve the service (first text) and 1 more like it".
        text += (text.empty() ? "" : "; ") + what + " (" + first + ")" +
                (n > 1 ? " and " + std::to_string(n - 1) + " more like it" : "");
    }
    // The faults counted by base_FaultsDropped carry no text, so only their number is reported.
    if (dropped > 0) text += "; " + std::to_string(dropped) + " further faults";
    return text;
}

}  // namespace

// One row with the outcome the tick needs: the routines report their own
// failures as they always have; a row whose shop or databases could not be
// reached, or that could not write, fails whatever the routines returned.
void ServiceEngine::RunRow(const ServiceRow& row) {
    // Clears the fault list first, so that only faults raised during this row can fail it.
    base_ClearFaults();
    rowError_.clear();
    rowSkipped_ = false;
    bool ok = false;
    if (const std::string problem = app_ShopAddressProblem(row.StoreURL); !problem.empty()) {
        // Every call would fail, and each trigger with it: the row waits
        // for a usable address instead.
        rowError_ = "[Process_Company] The shop address of service row AppID " + std::to_string(row.AppID) + " (\"" +
                    row.StoreURL + "\") " + problem +
                    ": the row is skipped in this tick and its triggers stay waiting. Correct vcServices.StoreURL; "
                    "a reload (SIGHUP) or a restart reads it again.";
        syss_WriteMemo(rowError_, lmtError, ldNone);
    } else {
        ok = Process_Company();
    }
    const int dropped = base_FaultsDropped();
    const std::vector<FaultNote> faults = base_TakeFaults();
    // Faults overrule a true result from the routines, except when an abort was asked for.
    if (ok && !faults.empty() && !app_AbortRequested()) {
        ok = false;
        rowError_ = "[Process_Company] Service row AppID " + std::to_string(row.AppID) + " (store database \"" +
                    row.LocDBDBase + "\") could not do its work in this tick: " + faultSummary(faults, dropped) + ".";
        syss_WriteMemo(rowError_, lmtError, ldNone);
    }
    if (!ok) {
        lastTickFailed_ = true;
        // A failed row always carries some text: its own error, else the global error message,
        // else a generic one.
        if (rowError_.empty()) rowError_ = gErrorMsg.empty() ? "the row could not be processed" : gErrorMsg;
    }
    // Failed outranks Skipped; Skipped is a row that returned true after finding its queue held.
    RecordRow(row, !ok ? RowResult::Failed : rowSkipped_ ? RowResult::Skipped : RowResult::Ok, ok ? "" : rowError_);
}

void ServiceEngine::RecordRow(const ServiceRow& row, RowResult result, const std::string& error) {
    // rowStarted_ is the time set when the row began; for a failure caught by the tick it is the
    // failing row's start.
    tick_.rows.push_back(RowTick{row.AppID, row.LocDBDBase, result, error, rowStarted_, clock_->Now()});
}

void ServiceEngine::BeginTickReport() {
    tick_ = TickReport{};
    tick_.number = ticks_;
    tick_.started = clock_->Now();
    // The work counter at tick start lets EndTickReport tell whether the tick did any work.
    workAtTickStart_ = base_WorkCount();
    const bool full = showNextTickInFull_;
    // The request to show a tick in full applies to one tick only and is used up here.
    showNextTickInFull_ = false;
    if (options_.onTickBegin) options_.onTickBegin(full);
}

void ServiceEngine::EndTickReport() {
    tick_.ended = clock_->Now();
    tick_.failed = lastTickFailed_;
    // A tick with no rows is not paused; it is paused only when every recorded row waited for its
    // window.
    bool allPaused = !tick_.rows.empty();
    bool quiet = true;
    for (const RowTick& r : tick_.rows) {
        if (r.result != RowResult::Paused) allPaused = false;
        // Paused rows keep the tick quiet; a failed or skipped row does not.
        if (r.result == RowResult::Failed || r.result == RowResult::Skipped) quiet = false;
    }
    tick_.paused = allPaused;
    // A reload asked for during the tick is news worth its lines.
    tick_.idle = !tick_.failed && quiet && base_WorkCount() == workAtTickStart_ && !reloadReq_.load();
    lastTick_ = tick_;

    const std::string at = app_IsoTime(tick_.ended);
    status_.tickNumber = tick_.number;
    status_.tickStartedAt = app_IsoTime(tick_.started);
    status_.tickEndedAt = at;
    status_.tickResult = tick_.failed ? "failed" : "ok";
    status_.tickIdle = tick_.idle;
    // Rows are matched by AppID and store database; a new pair gets a new entry, and entries from
    // earlier ticks stay listed.
    for (const RowTick& r : tick_.rows) {
        RowStatus* s = status_.Row(r.appId, r.storeDatabase);
        if (!s) {
            status_.rows.push_back(RowStatus{});
            s = &status_.rows.back();
            s->appId = r.appId;
            s->storeDatabase = r.storeDatabase;
        }
        s->lastTickStartedAt = app_IsoTime(r.started);
        s->lastTickAt = app_IsoTime(r.ended);
        s->result = app_RowResultName(r.result);
        s->error = r.error;
        // Failed rows add to the run of consecutive failures until an Ok resets it; Paused and
        // Skipped rows leave the count as it is, e.g. Failed, Paused, Failed gives 2.
        if (r.result == RowResult::Failed) {
            s->lastError = r.error;
            s->lastErrorAt = at;
            ++s->failedTicksInARow;
        } else if (r.result == RowResult::Ok) {
            s->lastOkAt = at;
            s->failedTicksInARow = 0;
        }
    }
    WriteStatus("running");
    if (options_.onTickEnd) options_.onTickEnd(lastTick_);
}

void ServiceEngine::WriteStatus(const std::string& state) {
    // Without a status path the engine writes no status file.
    if (statusPath_.empty()) return;
    status_.state = state;
    status_.updatedAt = app_IsoTime(clock_->Now());
    std::string why;
    if (app_WriteStatusFile(statusPath_, status_, why, &status_)) {
        // A success re-arms the warning, so a later failure is reported again.
        statusWarned_ = false;
        // A reconcile run by the command line shows in the window from here.
        const std::string reconcile = app_ReconcileText(status_);
        if (reconcile != view_.lblReconcile) {
            view_.lblReconcile = reconcile;
            ViewChanged();
        }
        return;
    }
    // Once per spell: a full disk would otherwise add a line to every tick.
    if (statusWarned_) return;
    statusWarned_ = true;
    syss_WriteMemo("The status file \"" + statusPath_ + "\" cannot be written (" + why +
                       "); `tobrix status` does not show the last ticks until it can.",
                   lmtWarning, ldNone);
}

void ServiceEngine::CloseStore() {
    // The queue lock goes first: on SQL Server it lives on the store connection.
    queueLock_.Release();
    // The queue lock is released even when no data module exists.
    if (!gData) return;
    gData->Close_Query_COR();
    gData->CloseDB_COR();
}

// The abort is logged once per tick (abortLogged_ is reset when a tick begins), however many
// checks see it.
bool ServiceEngine::WorkAborted() {
    if (!app_AbortRequested()) return false;
    if (!abortLogged_) {
        abortLogged_ = true;
        syss_WriteMemo("Closing: the rest of this service row's work is skipped.", lmtWarning, ldNone);
    }
    return true;
}

bool ServiceEngine::Process_Company() {
    view_.lblCO = "Application Name: \"" + std::to_string(gAppID) + "\" " + gAppName;
    ViewChanged();
    timer_.SetEnabled(false);
    syss_ProcessMessages();

    syss_WriteMemo("Connecting to Store Database...", lmtInformation, ldOut);
    syss_WriteMemo(" Local Host: \"" + sCorHost + "\"", lmtInformation, ldOut);
    syss_WriteMemo(" Local Database: \"" + sCorDBase + "\"", lmtInformation, ldOut);
    // A failed connection fails the row; the store is closed, as on every exit of this method.
    if (!gData->ConnectDB_COR(sCorDBConnector, sCorHost, sCorDBase, sCorUser, sCorPswd)) {
        rowError_ = "Failed to connect to the store database. " + gErrorMsg;
        syss_WriteMemo(rowError_, lmtError, ldNone);
        CloseStore();
        return false;
    }
    // One worker per queue: a row whose queue another service is working on is skipped.
    switch (queueLock_.Acquire(*gData->Corvale, sCorDBase, gAppName, secss_CO, secss_Branch)) {
        case TQueueLock::Result::Taken: break;
        case TQueueLock::Result::Held:
            syss_WriteMemo("Another service is processing this queue (store database \"" + sCorDBase +
                               "\", application \"" + gAppName + "\", company \"" + secss_CO + "\", branch \"" +
                               secss_Branch + "\")" +
                               (queueLock_.Holder().empty() ? "" : ": " + queueLock_.Holder()) +
                               ". The row is skipped in this tick.",
                           lmtWarning, ldNone);
            // A held queue counts as success with rowSkipped_ set, so RunRow records Skipped
            // rather than Failed and the tick is not marked failed.
            rowSkipped_ = true;
            CloseStore();
            return true;
        case TQueueLock::Result::Failed:
            rowError_ = "The queue lock could not be taken, so the row is skipped in this tick: " + queueLock_.Error();
            syss_WriteMemo(rowError_, lmtError, ldNone);
            CloseStore();
            return false;
    }
    bool ok = false;
    try {
        ok = LoginAndRunRow();
    } catch (...) {
        CloseStore();
        throw;
    }
    // The store connection lives for one row only.
    CloseStore();
    return ok;
}

bool ServiceEngine::LoginAndRunRow() {
    const ServiceSeams& seams = app_Seams();
    if (WorkAborted()) return false;
    // Without the verification seam, the row fails here after the store has been connected.
    if (!seams.verifyUser) {
        syss_WriteMemo("Connected to the store database. The service user verification and the company login are "
                       "not part of this build, so this row ends here.",
                       lmtWarning, ldNone);
        return false;
    }
    if (!seams.verifyUser(secss_CO, gUserCode, gSettings.servicePassword)) {
        rowError_ = gErrorMsg;
        syss_WriteMemo(gErrorMsg, lmtError, ldNone);
        return false;
    }
    syss_WriteMemo("Successfully connected to the store database.", lmtInformation, ldIn);
    syss_WriteMemo(" ", lmtInformation, ldNone);

    // The globals for the login and the passes are set only after the user has been verified.
    secss_LocalHost = sCorHost;
    secss_LocalDB = sCorDBase;
    gCO = secss_CO;
    gBranch = secss_Branch;
    syss_ProcessMessages();
    if (WorkAborted()) return false;

    syss_WriteMemo("Logging into Company: \"" + gCO + "\"...", lmtInformation, ldOut);
    if (!Login_to_Company()) return false;
    syss_WriteMemo("Successfully logged into company: \"" + gBRName + "\"... DONE", lmtInformation, ldIn);
    syss_WriteMemo(" ", lmtInformation, ldNone);
    view_.lblCOName = "Processing Store: \"" + gBranch + "\" " + gBRName;
    ViewChanged();
    syss_ProcessMessages();

    // The passes' own results do not change the row's outcome.
    if (WorkAborted()) return false;
    // A Stop asked for before the passes ends the row with success and leaves the work for the
    // next run.
    if (app_StopRequested()) {
        syss_WriteMemo("Stopping: the shop's orders and the trigger queue are left waiting for the next run.",
                       lmtInformation, ldNone);
        return true;
    }
    if (seams.inboundPass)
        seams.inboundPass();
    else
        syss_WriteMemo("The inbound pass (shop orders and customers) is not part of this build.", lmtWarning, ldNone);
    if (WorkAborted()) return false;
    // A shop the inbound pass could not reach would fail every trigger of
    // the queue one by one ("2", never tried again): they wait for the next tick.
    if (base_HasFault(FaultArea::Shop)) {
        syss_WriteMemo("The shop could not be reached or would not serve the service in the inbound pass: the trigger "
                       "queue is left waiting for the next tick.",
                       lmtWarning, ldNone);
        return true;
    }
    if (app_StopRequested()) {
        syss_WriteMemo("Stopping: the trigger queue is left waiting for the next run.", lmtInformation, ldNone);
        return true;
    }
    if (seams.outboundPass)
        seams.outboundPass();
    else
        syss_WriteMemo("The outbound pass (trigger queue) is not part of this build.", lmtWarning, ldNone);
    // A row that gets this far returns true whatever the passes did; faults they raised can still
    // fail it in RunRow.
    return true;
}

bool ServiceEngine::Login_to_Company() {
    const ServiceSeams& seams = app_Seams();
    if (!seams.loginToCompany) {
        // rowError_ is not set here, so RunRow takes gErrorMsg as the row's error.
        gErrorMsg = "[Login_to_Company] The company login is not part of this build, so this row ends here.";
        syss_WriteMemo(gErrorMsg, lmtWarning, ldNone);
        return false;
    }
    if (seams.loginToCompany(secss_CO, secss_Branch)) return true;
    // A failed login hands its message on through rowError_ as well as the log.
    rowError_ = gErrorMsg;
    syss_WriteMemo(gErrorMsg, lmtError, ldNone);
    return false;
}

}  // namespace tobrix
