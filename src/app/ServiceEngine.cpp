#include "app/ServiceEngine.h"

#include "app/QueueLock.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <clocale>
#include <ctime>
#include <filesystem>

#include "base/AbortFlag.h"
#include "app/ServiceGlobals.h"
#include "app/ServiceSeams.h"
#include "erp/login/SysFuncCorvale.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "db/TQuery.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace {

constexpr const char* kPrgName = "MAIN000";

// The program key: the name up to its first ".".
std::string programKey(const std::string& name) { return name.substr(0, name.find('.')); }

// A dotted version as the integer of its digits; false when it is not one.
bool versionNumber(const std::string& version, long long& out) {
    std::string digits;
    for (char c : version)
        if (c != '.') digits += c;
    if (digits.empty() || digits.size() > 18) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    out = std::stoll(digits);
    return true;
}

long long intervalMs(long long seconds) {
    // A timer with a zero interval never fires, which would leave the service
    // "running" without ever ticking; one second is the shortest interval.
    return (seconds < 1 ? 1 : seconds) * 1000;
}

}  // namespace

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

bool app_CheckTLS(std::string& reason) {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info || !(info->features & CURL_VERSION_SSL) || !info->ssl_version || !*info->ssl_version) {
        reason = "the transfer library (libcurl " + std::string(info && info->version ? info->version : "?") +
                 ") has no TLS support";
        return false;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        char buf[256] = {0};
        ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
        reason = std::string("OpenSSL cannot create a TLS client context: ") + (buf[0] ? buf : "unknown error");
        return false;
    }
    SSL_CTX_free(ctx);
    return true;
}

std::string slc_GetEXETitle(const std::string& xEXEName) {
    const std::string key = programKey(xEXEName);
    if (!cData) return "";
    TQuery& q = cData->vcQuery1;
    std::string title;
    try {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM vcMainMenu WITH (NOLOCK)");
        q.SQL.Add(" WHERE [PgmName] = " + quote(key));
        q.Open();
        if (!q.Eof()) title = q.FieldByName("DisplayName").AsString();
        q.Close();
    } catch (const DbError&) {
        q.Close();
        sfg_ErrorDlg("SLC-004", "SQL Error on : vcMainMenu", "SysLoadCommon", "slc_GetEXETitle");
        return "";
    }
    return title;
}

// ---- Engine ----------------------------------------------------------------------

ServiceEngine::ServiceEngine(ServiceOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &systemClock_),
      timer_(*clock_) {
    if (!cData) {
        db_CreateDataModules();
        ownsModules_ = true;
    }
    syss_SetClock([c = clock_] { return c->Now(); });
    syss_SetPumpHook([this] { PumpRequests(); });
}

ServiceEngine::~ServiceEngine() {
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
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// ---- Start-up ---------------------------------------------------------------------

bool ServiceEngine::FailStartup() {
    FormClose();
    return false;
}

// The home folder (chosen once, now that the configuration is known) and the
// SQL trace. False when the home folder cannot be used (dialog shown).
bool ServiceEngine::ApplyConfiguration() {
    std::string home = sfg_Trim(options_.homePath);
    if (home.empty()) home = sfg_Trim(gSettings.home);
    if (home.empty()) {
        std::string note;
        home = sfg_DefaultHomeFolder(&note);
        if (!note.empty()) syss_WriteMemo(note, lmtInformation, ldNone);
    }
    if (!sfg_UseHomeFolder(home)) {
        sfg_ErrorDlg("000-012",
                     gErrorMsg + kCR +
                         "It holds the SQL error files: name a writable folder with --home or [Tobrix] Home.",
                     kPrgName, "FormShow");
        return false;
    }
    // The trace is a support aid: without it the service still runs.
    const std::string trace = sfg_Trim(!options_.sqlTracePath.empty() ? options_.sqlTracePath : gSettings.sqlTrace);
    std::string why;
    if (!db_SetSQLTraceFile(trace, &why))
        syss_WriteMemo("The SQL trace file \"" + trace + "\" cannot be written (" + why +
                           "); the service runs without a SQL trace.",
                       lmtWarning, ldNone);
    // Whatever a driver or a routine echoes, these never reach the log.
    syss_AddSecret(gSettings.servicePassword);
    syss_AddSecret(gCmnPswd);
    syss_AddSecret(gLocPswd);
    return true;
}

bool ServiceEngine::FormShow(const ServiceArgs& args) {
    if (state_ != ServiceState::NotStarted) return state_ != ServiceState::Closed;
    // 1. Dates are always year/month/day with slashes and times hh:mm:ss: the
    // helpers format them explicitly. Numbers use the full stop everywhere.
    std::setlocale(LC_NUMERIC, "C");
    // 2. Shared globals and statement lists (the folders follow the configuration).
    sfg_InitGlobalVars();
    sfcor_InitSystem();
    // 3. Fixed identities.
    gSuite = "CORVALE";
    gUserCode = "SYSTEM";
    gEXEName = "Tobrix";
    lStopProcesses = false;
    app_AbortFlag().store(false);
    // 4. The command line.
    sSvrAppName = args.appName;
    secss_CO = args.co;
    secss_Branch = args.branch;
    sSvrAuto = args.autoStart;
    // 5. The machine configuration.
    if (!sfg_ReadSysReg(options_.configPath)) {
        std::string message = gErrorMsg;
        std::error_code ec;
        if (!std::filesystem::exists(options_.configPath, ec))
            message += kCR +
                       "It names the common database: section [Common] with Connector, Host, DBName, User and Pswd.";
        sfg_ErrorDlg("000-001", message, kPrgName, "FormShow");
        return FailStartup();
    }
    if (!ApplyConfiguration()) return FailStartup();
    // 6. The common database.
    if (!cData->ConnectDB_Common()) {
        sfg_ErrorDlg("000-002", gErrorMsg, kPrgName, "FormShow");
        return FailStartup();
    }
    // 7.
    syss_WriteMemo("Connected to Common DB", lmtInformation, ldIn);
    // 8. The program title.
    gEXETitle = slc_GetEXETitle(gEXEName);
    view_.title = gEXETitle;
    // 9.
    gVersion = sm_Version();
    // 10.
    if (!Check_EXE_Version()) return FailStartup();
    view_.title = gEXETitle;
    if (!Extract_SSL_Libraries()) return FailStartup();
    if (!Read_Services()) return FailStartup();
    // 11.
    timer_.SetEnabled(false);
    timer_.SetInterval(sInterval * 1000);
    view_.panel1 = "Interval: " + std::to_string(sInterval) + " Secs";
    view_.panel2 = "Version : " + gVersion;
    view_.startVisible = true;
    view_.stopVisible = false;
    view_.closeVisible = true;
    SetState(ServiceState::Stopped);
    ViewChanged();
    // 12. (Only a window has the button.)
    if (options_.windowTexts) syss_WriteMemo("Press [START SERVER] to Begin...", lmtInformation, ldOut);
    // 13.
    if (sSvrAuto == "AUTO" && state_ == ServiceState::Stopped) btnStartClick();
    return true;
}

bool ServiceEngine::Check_EXE_Version() {
    gErrorMsg.clear();
    const std::string key = programKey(gEXEName);
    TQuery& q = cData->vcQuery1;
    std::string recorded, description;
    try {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [Version], [Description] FROM vcVersions");
        q.SQL.Add(" WHERE [PgmName] = " + quote(key));
        q.Open();
        if (q.Eof()) {
            q.Close();
            sfg_ErrorDlg("000-004", "No VERSION Data Found for Program : " + key, kPrgName, "Check_EXE_Version");
            return false;
        }
        recorded = q.FieldByName("Version").AsString();
        description = q.FieldByName("Description").AsString();
        q.Close();
    } catch (const DbError& e) {
        q.Close();
        sfg_ErrorDlg("000-005",
                     "Error accessing version information from the database. Please contact support." + kCRLF +
                         "Error Details: " + e.what(),
                     kPrgName, "Check_EXE_Version");
        return false;
    }
    gSystemVersion = recorded;
    if (sfg_Trim(gEXETitle).empty()) gEXETitle = description;

    long long mine = 0, system = 0;
    if (!versionNumber(gVersion, mine) || !versionNumber(gSystemVersion, system)) {
        sfg_ErrorDlg("000-005",
                     "Error accessing version information from the database. Please contact support." + kCRLF +
                         "Error Details: the versions \"" + gVersion + "\" (this program) and \"" + gSystemVersion +
                         "\" (system) cannot be compared as numbers.",
                     kPrgName, "Check_EXE_Version");
        return false;
    }
    if (mine < system) {
        sfg_ErrorDlg("000-006",
                     "This program is older than the system version." + kCRLF + "System Version: " + gSystemVersion +
                         kCRLF + "This Program: " + gVersion,
                     kPrgName, "Check_EXE_Version");
        return false;
    }
    std::string serverDate;
    try {
        serverDate = sfg_Date(0);
    } catch (const std::exception& e) {
        if (gErrorMsg.empty()) gErrorMsg = std::string("Failed to read the server date: ") + e.what();
        sfg_ErrorDlg("000-007", gErrorMsg, kPrgName, "Check_EXE_Version");
        return false;
    }
    sfg_AddSQL("UPDATE vcVersions SET [Version] = " + quote(gVersion) + ", [LastPCName] = " + quote(gPCName) +
                   ", [Lastupd] = " + quote(serverDate) + " WHERE [PgmName] = " + quote(key),
               "NEW");
    if (!cData->cmn_ExecSQL(1)) {
        sfg_ErrorDlg("000-007", gErrorMsg, kPrgName, "Check_EXE_Version");
        return false;
    }
    syss_WriteMemo("Version check: this program " + gVersion + ", system version " + gSystemVersion +
                       "; recorded " + gVersion + " as the system version",
                   lmtInformation, ldIn);
    return true;
}

bool ServiceEngine::Extract_SSL_Libraries() {
    std::string reason;
    const bool ok = options_.tlsCheck ? options_.tlsCheck(reason) : app_CheckTLS(reason);
    if (ok) return true;
    sfg_ErrorDlg("000-008",
                 "The TLS layer is not available." + kCR + "Error details: " + reason + kCR +
                     "The shop connection and the image upload need libcurl built with TLS and OpenSSL 3.",
                 kPrgName, "Extract_SSL_Libraries");
    return false;
}

bool ServiceEngine::Read_Services() {
    TQuery& q = cData->qryServices;
    services_.clear();
    try {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM vcServices WITH (NOLOCK)");
        q.SQL.Add(" WHERE [Suite] = " + quote(gSuite));
        q.SQL.Add("   AND [SvrName] = " + quote(kServerName));
        q.SQL.Add("   AND [DefCO] = " + quote(secss_CO));
        q.SQL.Add("   AND [DefBranch] = " + quote(secss_Branch));
        q.SQL.Add("   AND [AppName] = " + quote(sSvrAppName));
        q.Open();
        if (q.Eof()) {
            q.Close();
            sfg_ErrorDlg("000-010", "NO Company/Branch Settings found : " + secss_CO + "/" + secss_Branch, kPrgName,
                         "Read_Services");
            return false;
        }
        // The rows are kept as read: changes to vcServices take effect at the next start.
        for (q.First(); !q.Eof(); q.Next()) {
            ServiceRow r;
            r.AppID = q.FieldByName("AppID").AsInteger();
            r.AppName = q.FieldByName("AppName").AsString();
            r.DefCO = q.FieldByName("DefCO").AsString();
            r.DefBranch = q.FieldByName("DefBranch").AsString();
            r.LocDBConnector = q.FieldByName("LocDBConnector").AsString();
            r.LocDBHost = q.FieldByName("LocDBHost").AsString();
            r.LocDBDBase = q.FieldByName("LocDBDBase").AsString();
            r.LocDBUser = q.FieldByName("LocDBUser").AsString();
            r.LocDBPswd = q.FieldByName("LocDBPswd").AsString();
            r.StartTime = q.FieldByName("StartTime").AsString();
            r.EndTime = q.FieldByName("EndTime").AsString();
            r.RunInterval0 = q.FieldByName("RunInterval0").AsInteger();
            r.StoreURL = q.FieldByName("StoreURL").AsString();
            r.OAuthConsumerKey = q.FieldByName("OAuthConsumerKey").AsString();
            r.OAuthConsumerSecret = q.FieldByName("OAuthConsumerSecret").AsString();
            syss_AddSecret(r.LocDBPswd);
            syss_AddSecret(r.OAuthConsumerSecret);
            services_.push_back(std::move(r));
        }
        q.Close();
        syss_WriteMemo("Service rows read for " + sSvrAppName + " " + secss_CO + "/" + secss_Branch + ": " +
                           std::to_string(services_.size()),
                       lmtInformation, ldIn);
        for (const ServiceRow& r : services_)
            if (woo_IsPlainHttp(r.StoreURL)) syss_WriteMemo(woo_PlainHttpWarning(r.StoreURL), lmtWarning, ldNone);
    } catch (const DbError& e) {
        q.Close();
        services_.clear();
        sfg_ErrorDlg("000-011", "SQL Error on Table: vcServices: " + kCR + e.what(), kPrgName, "Read_Services");
        return false;
    }
    return true;
}

// ---- Start, Stop, Close ------------------------------------------------------------

void ServiceEngine::btnStartClick() {
    if (state_ != ServiceState::Stopped) return;
    syss_WriteMemo("Starting Server....", lmtInformation, ldOut);
    view_.startVisible = false;
    view_.closeVisible = false;
    view_.stopVisible = true;
    lStopProcesses = false;
    timer_.SetInterval(1000);
    timer_.SetEnabled(true);
    SetState(ServiceState::RunningWaiting);
    ViewChanged();
}

void ServiceEngine::btnStopClick() {
    if (state_ != ServiceState::RunningWaiting && state_ != ServiceState::RunningInTick) return;
    syss_WriteMemo("Stopping service....", lmtInformation, ldOut);
    lStopProcesses = true;
    // The window says both at the click; without one, "Service stopped"
    // comes when the row in progress has ended (EnterStopped).
    if (options_.windowTexts) syss_WriteMemo("Service stopped", lmtInformation, ldIn);
}

void ServiceEngine::EnterStopped() {
    timer_.SetEnabled(false);
    view_.startVisible = view_.closeVisible = true;
    view_.stopVisible = false;
    SetState(ServiceState::Stopped);
    ViewChanged();
    if (!options_.windowTexts) syss_WriteMemo("Service stopped", lmtInformation, ldIn);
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
    SetState(ServiceState::Closed);
    ViewChanged();
}

// Closes from wherever the service stands between ticks.
void ServiceEngine::CloseNow() {
    if (state_ == ServiceState::Closed || state_ == ServiceState::RunningInTick) return;
    if (state_ != ServiceState::Stopped) {
        // Running and waiting: nothing is in progress, so the timer simply stops.
        lStopProcesses = true;
        EnterStopped();
    }
    closePending_ = false;
    btnCloseClick();
    if (state_ != ServiceState::Closed) FormClose();
}

// ---- Requests ----------------------------------------------------------------------

void ServiceEngine::RequestStart() { startReq_.store(true); }
void ServiceEngine::RequestStop() { stopReq_.store(true); }

void ServiceEngine::RequestClose(bool abortWork) {
    if (abortWork) {
        closeHardReq_.store(true);
        app_AbortFlag().store(true);
    }
    closeReq_.store(true);
}

bool ServiceEngine::HasPendingRequests() {
    if (options_.poll) options_.poll();
    return startReq_.load() || stopReq_.load() || closeReq_.load() || closePending_;
}

void ServiceEngine::PumpRequests() {
    if (inPump_) return;  // a log line written while applying a request
    inPump_ = true;
    if (options_.poll) options_.poll();
    if (startReq_.exchange(false) && state_ == ServiceState::Stopped && !closePending_) btnStartClick();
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
        if (state_ == ServiceState::Closed || state_ == ServiceState::NotStarted) return;
        if (closePending_) {
            CloseNow();
            return;
        }
        if (state_ == ServiceState::RunningWaiting && timer_.Enabled()) {
            const bool atOnce = limits.firstTickAtOnce && ticksRun == 0;
            if (!atOnce && !clock_->WaitUntil(timer_.Due(), [this] { return HasPendingRequests(); })) continue;
            MainTimerTimer();
            ++ticksRun;
            if (limits.maxTicks > 0 && ticksRun >= limits.maxTicks && state_ != ServiceState::Closed) {
                if (!lStopProcesses && state_ != ServiceState::Stopped) btnStopClick();
                closePending_ = true;
            }
            continue;
        }
        if (limits.closeWhenStopped) {
            CloseNow();
            return;
        }
        clock_->WaitUntil(clock_->Monotonic() + std::chrono::milliseconds(200), [this] { return HasPendingRequests(); });
    }
}

// ---- The cycle ------------------------------------------------------------------------

void ServiceEngine::LoadRow(const ServiceRow& row) {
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
    if (state_ != ServiceState::RunningWaiting) return;
    SetState(ServiceState::RunningInTick);
    ++ticks_;
    lastTickFailed_ = false;
    abortLogged_ = false;
    timer_.SetEnabled(false);
    syss_ProcessMessages();

    const ServiceRow* current = nullptr;
    try {
        for (const ServiceRow& row : services_) {
            current = &row;
            LoadRow(row);
            timer_.SetInterval(intervalMs(sInterval));
            const std::string now = TimeOfDay();
            // The window is compared as text, hh:mm:ss against hh:mm:ss.
            if (now < sCorStartTime || now > sCorEndTime) {
                syss_WriteMemo("Service synchronization paused until: " + sCorStartTime, lmtInformation, ldNone);
                timer_.SetEnabled(true);
                SetState(ServiceState::RunningWaiting);
                ViewChanged();
                syss_ProcessMessages();
                return;
            }
            if (!Process_Company()) lastTickFailed_ = true;
            if (!app_AbortRequested()) clock_->Sleep(std::chrono::milliseconds(100));
            // A Stop or Close that came in while the row's last step ran is seen here.
            syss_ProcessMessages();
            if (lStopProcesses) break;
        }
    } catch (const std::exception& e) {
        lastTickFailed_ = true;
        CloseStore();
        syss_WriteMemo("[MainTimerTimer] Unexpected error on service row \"" + (current ? current->AppName : "") +
                           "\" (company " + (current ? current->DefCO : "") + ", branch " +
                           (current ? current->DefBranch : "") + "): " + e.what() +
                           ". The tick ends here; the next tick comes as scheduled.",
                       lmtError, ldNone);
    } catch (...) {
        lastTickFailed_ = true;
        CloseStore();
        syss_WriteMemo("[MainTimerTimer] Unexpected error of unknown kind on service row \"" +
                           (current ? current->AppName : "") + "\" (company " + (current ? current->DefCO : "") +
                           ", branch " + (current ? current->DefBranch : "") +
                           "). The tick ends here; the next tick comes as scheduled.",
                       lmtError, ldNone);
    }
    EndTick();
}

void ServiceEngine::CloseStore() {
    // The queue lock goes first: on SQL Server it lives on the store connection.
    queueLock_.Release();
    if (!gData) return;
    gData->Close_Query_COR();
    gData->CloseDB_COR();
}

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
    if (!gData->ConnectDB_COR(sCorDBConnector, sCorHost, sCorDBase, sCorUser, sCorPswd)) {
        syss_WriteMemo("Failed to connect to the store database. " + gErrorMsg, lmtError, ldNone);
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
            CloseStore();
            return true;
        case TQueueLock::Result::Failed:
            syss_WriteMemo("The queue lock could not be taken, so the row is skipped in this tick: " + queueLock_.Error(),
                           lmtError, ldNone);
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
    if (!seams.verifyUser) {
        syss_WriteMemo("Connected to the store database. The service user verification and the company login are "
                       "not part of this build, so this row ends here.",
                       lmtWarning, ldNone);
        return false;
    }
    if (!seams.verifyUser(secss_CO, gUserCode, gSettings.servicePassword)) {
        syss_WriteMemo(gErrorMsg, lmtError, ldNone);
        return false;
    }
    syss_WriteMemo("Successfully connected to the store database.", lmtInformation, ldIn);
    syss_WriteMemo(" ", lmtInformation, ldNone);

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
    if (seams.inboundPass)
        seams.inboundPass();
    else
        syss_WriteMemo("The inbound pass (shop orders and customers) is not part of this build.", lmtWarning, ldNone);
    if (WorkAborted()) return false;
    if (seams.outboundPass)
        seams.outboundPass();
    else
        syss_WriteMemo("The outbound pass (trigger queue) is not part of this build.", lmtWarning, ldNone);
    return true;
}

bool ServiceEngine::Login_to_Company() {
    const ServiceSeams& seams = app_Seams();
    if (!seams.loginToCompany) {
        gErrorMsg = "[Login_to_Company] The company login is not part of this build, so this row ends here.";
        syss_WriteMemo(gErrorMsg, lmtWarning, ldNone);
        return false;
    }
    if (seams.loginToCompany(secss_CO, secss_Branch)) return true;
    syss_WriteMemo(gErrorMsg, lmtError, ldNone);
    return false;
}

}  // namespace tobrix
