// The service host: start-up, the Start/Stop/Close state machine and the
// timer-driven cycle over the service rows. Front ends drive it: the headless
// service from the command line, the service window from its buttons. All of
// its event handlers run on one thread (the engine thread); other threads and
// signal handlers talk to it only through the Request* calls, which the
// engine applies at its pump points (every log entry) and between ticks.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/QueueLock.h"
#include "app/ServiceClock.h"
#include "app/ServiceStatusFile.h"

namespace tobrix {

// The command line: application name, company, branch, optional "AUTO".
struct ServiceArgs {
    std::string appName, co, branch, autoStart;
};

// One row of vcServices as read at start-up.
struct ServiceRow {
    long long AppID = 0;
    std::string AppName, DefCO, DefBranch;
    std::string LocDBConnector, LocDBHost, LocDBDBase, LocDBUser, LocDBPswd;
    std::string StartTime, EndTime;
    long long RunInterval0 = 0;
    std::string StoreURL, OAuthConsumerKey, OAuthConsumerSecret;
};

enum class ServiceState {
    NotStarted,      // before FormShow
    Stopped,         // after start-up: Start and Close available
    RunningWaiting,  // timer enabled, waiting for the next tick
    RunningInTick,   // a tick is walking the service rows
    Closed           // start-up failed or the service was closed
};
const char* app_ServiceStateName(ServiceState state);

// What the service window shows; the headless service ignores it.
struct ServiceView {
    std::string caption = "CORVALE : WooCommerce Interface";
    std::string title;           // the application's title (gEXETitle)
    std::string lblCO;           // the application being served
    std::string lblCOName;       // the store being processed
    std::string lblReconcile;    // the time and result of the last `tobrix reconcile` ("" before start-up)
    std::string panel0 = "MAIN000", panel1, panel2;
    bool startVisible = true, stopVisible = false, closeVisible = true;
};

// How one service row fared in a tick.
enum class RowResult { Ok, Failed, Paused, Skipped };
const char* app_RowResultName(RowResult result);  // "ok", "failed", "paused", "skipped"

struct RowTick {
    long long appId = 0;
    std::string storeDatabase;
    RowResult result = RowResult::Ok;
    std::string error;  // why the row failed
    std::chrono::system_clock::time_point started, ended;  // the row's part of the tick
};

// What a tick did, for the front end (the folding of idle ticks) and the status file.
struct TickReport {
    int number = 0;
    std::chrono::system_clock::time_point started, ended;
    bool failed = false;  // a row failed, or an unexpected error ended the tick
    bool idle = false;    // nothing failed and no work was done
    bool paused = false;  // every row examined was outside its time window
    std::vector<RowTick> rows;
};

// How start-up ended.
enum class StartupEnd {
    NotYet,
    Ok,
    Failed,   // an error a restart cannot mend (configuration, version, no service row): dialog shown
    Outage,   // the common database stayed unreachable, or the home folder could not be written
    Stopped   // a stop signal came while start-up waited for the common database
};

struct ServiceOptions {
    std::string configPath;    // the machine configuration file ("" when none was found)
    // Where the configuration was looked for, for the message when none was found.
    std::string configSearched;
    std::string homePath;      // writable home folder; empty: [Tobrix] Home, else the default
    std::string sqlTracePath;  // SQL trace file; empty: [Tobrix] SQLTrace
    ServiceClock* clock = nullptr;  // not owned; nullptr: the real clock
    // Checks the TLS layer; empty: app_CheckTLS.
    std::function<bool(std::string& reason)> tlsCheck;
    // Called at every pump point and while waiting, on the engine thread: a
    // front end turns outside events (signals, window clicks) into requests here.
    std::function<void()> poll;
    // The window's "Press [START SERVER] to Begin..." after start-up; without
    // a window (false) there is no button to press.
    bool windowTexts = true;
    // Stop during a tick ends the row's work after the trigger (or shop
    // order) in progress, and the rest waits for the next run ("Stopping
    // after the current trigger..."); without it the row in progress is
    // completed first. Either way "Service stopped" comes once the service
    // has stopped, and a Stop between ticks stops it at once.
    bool stopAfterTrigger = false;
    // A tick begins (showInFull: the first after start-up or a reload) and
    // ends; on the engine thread.
    std::function<void(bool showInFull)> onTickBegin;
    std::function<void(const TickReport&)> onTickEnd;
    // The service stops or closes (the folded idle ticks are written out).
    std::function<void()> onStopping;
};

// True when libcurl has a TLS backend and OpenSSL can make a TLS client
// context; otherwise false with the reason.
bool app_CheckTLS(std::string& reason);

// The program title from vcMainMenu for the program name up to its first ".";
// "" when there is none. A database error shows dialog "SLC-004".
std::string slc_GetEXETitle(const std::string& xEXEName);

// The service's own server name in vcServices and in the processed-trigger stamp.
constexpr const char* kServerName = "WCSVR";

class ServiceEngine {
public:
    explicit ServiceEngine(ServiceOptions options = {});
    ~ServiceEngine();
    ServiceEngine(const ServiceEngine&) = delete;
    ServiceEngine& operator=(const ServiceEngine&) = delete;

    // ---- Event handlers (engine thread) ---------------------------------------
    // Start-up; false when a step failed (its dialog was shown and the engine is Closed).
    bool FormShow(const ServiceArgs& args);
    void btnStartClick();
    void btnStopClick();
    void btnCloseClick();
    void FormClose();
    void MainTimerTimer();

    // ---- Steps ------------------------------------------------------------------
    bool Check_EXE_Version();
    // Checks that the TLS layer is available (the program no longer writes
    // TLS libraries next to itself); dialog "000-008" when it is not.
    bool Extract_SSL_Libraries();
    bool Read_Services();
    bool Process_Company();
    bool Login_to_Company();

    // ---- Requests (any thread; Stop and Close also from a signal handler) ------
    void RequestStart();
    void RequestStop();
    // Read the configuration again between ticks (SIGHUP).
    void RequestReload();
    // Close as soon as no tick runs. With abortWork the work in progress is
    // cut short at its next safe point and a shop transfer in flight is aborted.
    void RequestClose(bool abortWork);
    bool HasPendingRequests();
    bool ReloadPending() const { return reloadReq_.load(); }
    // Applies pending requests; installed as the log's pump hook.
    void PumpRequests();

    // Runs the timer until the engine is closed. maxTicks > 0 stops and closes
    // after that many ticks; closeWhenStopped closes once the service is
    // stopped (the headless service has no Start button to wait for);
    // firstTickAtOnce runs the first tick without waiting for the timer
    // (a run of one tick has no reason to idle first).
    struct RunLimits {
        int maxTicks = 0;
        bool closeWhenStopped = true;
        bool firstTickAtOnce = false;
    };
    void Run(const RunLimits& limits);

    // ---- State ------------------------------------------------------------------
    ServiceState State() const { return state_; }
    const ServiceView& View() const { return view_; }
    const ServiceTimer& Timer() const { return timer_; }
    const std::vector<ServiceRow>& Services() const { return services_; }
    ServiceClock& Clock() { return *clock_; }
    int TickCount() const { return ticks_; }
    // True when the last tick met a row that failed or an unexpected error.
    bool LastTickFailed() const { return lastTickFailed_; }
    const TickReport& LastTick() const { return lastTick_; }
    StartupEnd StartupResult() const { return startupEnd_; }
    // Reads the machine configuration and the service rows again; a
    // configuration that does not check, a common database it names that
    // cannot be reached, or service rows that cannot be read are refused
    // with an error and the running configuration is kept. Only between
    // ticks. The SQL trace file is reopened either way.
    bool Reload();
    const std::string& StatusFilePath() const { return statusPath_; }
    // Called whenever the view changes (engine thread).
    std::function<void(const ServiceView&)> onViewChanged;

    // ---- Window fields ----------------------------------------------------------
    std::string sSvrAppName, sSvrAuto;
    std::string sCorStartTime, sCorEndTime;
    long long sInterval = 0;
    bool lStopProcesses = false;
    std::string sCorDBConnector, sCorHost, sCorDBase, sCorUser, sCorPswd;

private:
    enum class Attempt { Ok, Failed, Outage };
    bool FailStartup(StartupEnd end = StartupEnd::Failed);
    bool ApplyConfiguration();
    void ApplyTrace();
    void LogConfigNotes();
    bool StartCommonDatabase();
    Attempt StartupAttempt(std::string& reason);
    bool ReadServiceRows(std::vector<ServiceRow>& rows, std::string& errorNo, std::string& message);
    void RunRow(const ServiceRow& row);
    void RecordRow(const ServiceRow& row, RowResult result, const std::string& error);
    void BeginTickReport();
    void EndTickReport();
    void WriteStatus(const std::string& state);
    void EnterStopped();
    void LoadRow(const ServiceRow& row);
    bool LoginAndRunRow();
    bool WorkAborted();
    void CloseStore();
    void CloseNow();
    void EndTick();
    void SetState(ServiceState s);
    void ViewChanged();
    std::string TimeOfDay();

    ServiceOptions options_;
    SystemServiceClock systemClock_;
    ServiceClock* clock_;
    ServiceTimer timer_;
    ServiceState state_ = ServiceState::NotStarted;
    ServiceView view_;
    std::vector<ServiceRow> services_;
    bool ownsModules_ = false;
    bool inPump_ = false;
    bool closePending_ = false;
    bool abortLogged_ = false;
    bool lastTickFailed_ = false;
    bool rowSkipped_ = false;     // the row in progress found its queue held elsewhere
    std::string rowError_;        // why the row in progress failed
    bool showNextTickInFull_ = true;
    long long workAtTickStart_ = 0;
    TickReport tick_, lastTick_;
    StartupEnd startupEnd_ = StartupEnd::NotYet;
    ServiceStatus status_;
    std::string statusPath_;
    bool statusWarned_ = false;
    int ticks_ = 0;
    std::chrono::system_clock::time_point rowStarted_;  // when the row in progress began
    TQueueLock queueLock_;  // held while a row's work runs
    std::atomic<bool> startReq_{false}, stopReq_{false}, closeReq_{false}, closeHardReq_{false}, reloadReq_{false};
};

}  // namespace tobrix
