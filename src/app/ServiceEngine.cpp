#include "app/ServiceEngine.h"

#include "app/QueueLock.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "app/ServiceRowCheck.h"
#include "base/AbortFlag.h"
#include "base/RowFaults.h"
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

const char* app_RowResultName(RowResult result) {
    switch (result) {
        case RowResult::Ok: return "ok";
        case RowResult::Failed: return "failed";
        case RowResult::Paused: return "paused";
        case RowResult::Skipped: return "skipped";
    }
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

bool ServiceEngine::FailStartup(StartupEnd end) {
    startupEnd_ = end;
    FormClose();
    return false;
}

// The home folder (chosen once, now that the configuration is known), the
// status file and the SQL trace. False when the home folder cannot be used
// (dialog shown).
bool ServiceEngine::ApplyConfiguration() {
    std::string home = sfg_Trim(options_.homePath);
    if (home.empty()) home = sfg_Trim(gSettings.home);
    if (home.empty()) {
        std::string note;
        home = sfg_DefaultHomeFolder(&note);
        if (!note.empty()) syss_WriteMemo(note, lmtInformation, ldNone);
    }
    if (!sfg_UseHomeFolder(home)) {
        // A full disk mends itself once space is freed; a folder that is
        // not there, not ours or read-only needs an administrator.
        if (gErrorMsg.find(std::strerror(ENOSPC)) != std::string::npos ||
            gErrorMsg.find(std::strerror(EDQUOT)) != std::string::npos)
            startupEnd_ = StartupEnd::Outage;
        sfg_ErrorDlg("000-012",
                     gErrorMsg + kCR +
                         "It holds the SQL error files: name a writable folder with --home or [Tobrix] Home.",
                     kPrgName, "FormShow");
        return false;
    }
    statusPath_ = app_StatusFilePath(gHomePath, sSvrAppName, secss_CO, secss_Branch);
    ApplyTrace();
    // Whatever a driver or a routine echoes, these never reach the log.
    syss_AddSecret(gSettings.servicePassword);
    syss_AddSecret(gCmnPswd);
    syss_AddSecret(gLocPswd);
    return true;
}

// Opens the SQL trace file afresh (at start-up and on every reload, so that
// a rotated file is replaced by a new one). The trace is a support aid:
// without it the service still runs.
void ServiceEngine::ApplyTrace() {
    const std::string trace = sfg_Trim(!options_.sqlTracePath.empty() ? options_.sqlTracePath : gSettings.sqlTrace);
    std::string why;
    if (!db_SetSQLTraceFile(trace, &why))
        syss_WriteMemo("The SQL trace file \"" + trace + "\" cannot be written (" + why +
                           "); the service runs without a SQL trace.",
                       lmtWarning, ldNone);
    else if (!trace.empty())
        syss_WriteMemo("SQL trace: every SQL text sent to the databases is appended to \"" + trace + "\".",
                       lmtInformation, ldNone);
}

// The configuration's warnings and notes go to the log.
void ServiceEngine::LogConfigNotes() {
    for (const ConfigNote& n : gSysRegNotes)
        syss_WriteMemo("Configuration \"" + gSysRegPath + "\", " + n.text,
                       n.level == ConfigNote::Note ? lmtInformation : lmtWarning, ldNone);
}

namespace {

// Holds back the error dialogs of a start-up attempt: an attempt that meets
// an outage is tried again, and its dialog would only say what the retry
// line says; the dialogs of an attempt that ends start-up are shown.
class HeldDialogs : public ErrorDialog {
public:
    HeldDialogs() : shown_(syss_ErrorDialogInUse()) { syss_SetErrorDialog(this); }
    ~HeldDialogs() override { syss_SetErrorDialog(shown_); }
    HeldDialogs(const HeldDialogs&) = delete;
    HeldDialogs& operator=(const HeldDialogs&) = delete;
    void show(const ErrorDialogFields& f) override { held_.push_back(f); }
    void Show() {
        for (const ErrorDialogFields& f : held_)
            if (shown_) shown_->show(f);
        held_.clear();
    }
    // The first held message, on one line.
    std::string FirstMessage() const {
        if (held_.empty()) return "";
        std::string m = sfg_Trim(held_.front().message);
        for (char& c : m)
            if (c == '\r' || c == '\n') c = ' ';
        return m;
    }

private:
    ErrorDialog* shown_;
    std::vector<ErrorDialogFields> held_;
};

std::string secondsText(long long s) { return std::to_string(s) + (s == 1 ? " second" : " seconds"); }

}  // namespace

// Steps 6 to 10 once: the common database, the title, the version, the
// TLS layer and the service rows. Outage when the common database could not
// be reached or was lost on the way (a restart of the attempt may mend it).
ServiceEngine::Attempt ServiceEngine::StartupAttempt(std::string& reason) {
    base_ClearFaults();
    // 6. The common database.
    if (!cData->ConnectDB_Common()) {
        reason = gErrorMsg;
        return Attempt::Outage;
    }
    // 7.
    syss_WriteMemo("Connected to Common DB", lmtInformation, ldIn);
    // 8. The program title.
    gEXETitle = slc_GetEXETitle(gEXEName);
    view_.title = gEXETitle;
    // 9.
    gVersion = sm_Version();
    const auto lost = [&reason] {
        std::vector<FaultNote> faults = base_TakeFaults();
        for (const FaultNote& f : faults)
            if (f.area == FaultArea::CommonDatabase) {
                reason = "the connection to the common database was lost: " + f.text;
                return true;
            }
        return false;
    };
    if (base_HasFault(FaultArea::CommonDatabase) && lost()) return Attempt::Outage;
    // 10.
    if (!Check_EXE_Version()) return lost() ? Attempt::Outage : Attempt::Failed;
    view_.title = gEXETitle;
    if (!Extract_SSL_Libraries()) return Attempt::Failed;
    if (!Read_Services()) return lost() ? Attempt::Outage : Attempt::Failed;
    return Attempt::Ok;
}

// A common database that cannot be reached at start-up (a server still
// booting after a power cut) is tried again, waiting 1 s, 2 s, 4 s ... up to
// 30 s between tries, for StartupRetryTime seconds; each try that fails is a
// warning, giving up an error (dialog 000-002) and StartupEnd::Outage, which
// the headless service turns into an exit status its supervisor restarts.
bool ServiceEngine::StartCommonDatabase() {
    const auto started = clock_->Monotonic();
    const long long limit = std::max(0L, gSettings.startupRetryTime);
    long long waitMs = 1000;
    const auto closing = [this] {
        if (options_.poll) options_.poll();
        return closeReq_.load() || closePending_;
    };
    for (int attempt = 1;; ++attempt) {
        std::string reason;
        Attempt result;
        {
            HeldDialogs dialogs;
            result = StartupAttempt(reason);
            if (result != Attempt::Outage) {
                dialogs.Show();
                return result == Attempt::Ok;
            }
            if (reason.empty()) reason = dialogs.FirstMessage();
        }
        std::string oneLine = reason;
        for (char& c : oneLine)
            if (c == '\r' || c == '\n') c = ' ';
        while (oneLine.find("  ") != std::string::npos) oneLine.replace(oneLine.find("  "), 2, " ");
        cData->Close_Query_Common();
        cData->CloseDB_Common();
        const long long spent =
            std::chrono::duration_cast<std::chrono::seconds>(clock_->Monotonic() - started).count();
        if (closing()) {
            syss_WriteMemo("Start-up stopped by a stop signal while the common database could not be reached: " +
                               oneLine,
                           lmtWarning, ldNone);
            startupEnd_ = StartupEnd::Stopped;
            return false;
        }
        if (spent * 1000 + waitMs > limit * 1000) {
            const std::string tries = std::to_string(attempt) + (attempt == 1 ? " try" : " tries");
            syss_WriteMemo("The common database could not be reached (" + tries + " in " + secondsText(spent) +
                               "): " + oneLine + ". Start-up gives up; the process ends with a status that its "
                               "supervisor restarts.",
                           lmtError, ldNone);
            sfg_ErrorDlg("000-002",
                         reason + kCR + "Tried " + tries + " in " + secondsText(spent) +
                             " ([Tobrix] StartupRetryTime=" + std::to_string(limit) + ").",
                         kPrgName, "FormShow");
            startupEnd_ = StartupEnd::Outage;
            return false;
        }
        syss_WriteMemo("The common database could not be reached (try " + std::to_string(attempt) + "): " + oneLine +
                           ". Trying again in " + secondsText(waitMs / 1000) + ".",
                       lmtWarning, ldNone);
        clock_->WaitUntil(clock_->Monotonic() + std::chrono::milliseconds(waitMs), closing);
        waitMs = std::min<long long>(waitMs * 2, 30000);
    }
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
    if (options_.configPath.empty()) {
        sfg_ErrorDlg("000-001",
                     "No machine configuration found: looked for " +
                         (options_.configSearched.empty() ? std::string("tobrix.ini") : options_.configSearched) +
                         "." + kCR + "Name it with --config FILE or the environment variable TOBRIX_CONFIG.",
                     kPrgName, "FormShow");
        return FailStartup();
    }
    if (!sfg_ReadSysReg(options_.configPath)) {
        std::string message = gErrorMsg;
        std::error_code ec;
        if (!std::filesystem::exists(options_.configPath, ec))
            message += kCR +
                       "It names the common database: section [Common] with Connector, Host, DBName, User and Pswd.";
        LogConfigNotes();
        sfg_ErrorDlg("000-001", message, kPrgName, "FormShow");
        return FailStartup();
    }
    LogConfigNotes();
    if (!ApplyConfiguration())
        return FailStartup(startupEnd_ == StartupEnd::Outage ? StartupEnd::Outage : StartupEnd::Failed);
    status_ = ServiceStatus{};
    status_.application = sSvrAppName;
    status_.company = secss_CO;
    status_.branch = secss_Branch;
    status_.pid = static_cast<long long>(getpid());
    status_.host = gPCName;
    status_.configPath = gSysRegPath;
    status_.startedAt = app_IsoTime(clock_->Now());
    WriteStatus("starting");
    // 6 to 10, trying a common database that cannot be reached again.
    if (!StartCommonDatabase()) {
        const StartupEnd end = startupEnd_ == StartupEnd::NotYet ? StartupEnd::Failed : startupEnd_;
        WriteStatus("closed");
        return FailStartup(end);
    }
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
    startupEnd_ = StartupEnd::Ok;
    WriteStatus("stopped");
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

// The service rows of the command line; false with the error number and
// message of the failure ("000-010" no row, "000-011" the table unreadable).
bool ServiceEngine::ReadServiceRows(std::vector<ServiceRow>& rows, std::string& errorNo, std::string& message) {
    TQuery& q = cData->qryServices;
    rows.clear();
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
            errorNo = "000-010";
            message = "NO Company/Branch Settings found : " + secss_CO + "/" + secss_Branch;
            return false;
        }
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
            rows.push_back(std::move(r));
        }
        q.Close();
    } catch (const DbError& e) {
        q.Close();
        rows.clear();
        errorNo = "000-011";
        message = "SQL Error on Table: vcServices: " + kCR + e.what();
        return false;
    }
    return true;
}

bool ServiceEngine::Read_Services() {
    std::string errorNo, message;
    if (!ReadServiceRows(services_, errorNo, message)) {
        sfg_ErrorDlg(errorNo, message, kPrgName, "Read_Services");
        return false;
    }
    // The rows are kept as read: changes to vcServices take effect at the
    // next start, or when a reload (SIGHUP) reads them again.
    for (const ServiceRow& r : services_) {
        syss_AddSecret(r.LocDBPswd);
        syss_AddSecret(r.OAuthConsumerSecret);
    }
    syss_WriteMemo("Service rows read for " + sSvrAppName + " " + secss_CO + "/" + secss_Branch + ": " +
                       std::to_string(services_.size()),
                   lmtInformation, ldIn);
    for (const ServiceRow& r : services_) {
        if (woo_IsPlainHttp(r.StoreURL)) syss_WriteMemo(woo_PlainHttpWarning(r.StoreURL), lmtWarning, ldNone);
        if (const std::string problem = app_ShopAddressProblem(r.StoreURL); !problem.empty())
            syss_WriteMemo("The shop address of service row AppID " + std::to_string(r.AppID) + " (\"" + r.StoreURL +
                               "\") " + problem + ": the row is skipped in every tick until it is corrected.",
                           lmtWarning, ldNone);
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
    if (options_.onStopping) options_.onStopping();
    if (!options_.windowTexts) syss_WriteMemo("Service stopped", lmtInformation, ldIn);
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
    const bool started = state_ != ServiceState::NotStarted;
    SetState(ServiceState::Closed);
    ViewChanged();
    if (started) WriteStatus("closed");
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
void ServiceEngine::RequestReload() { reloadReq_.store(true); }

void ServiceEngine::RequestClose(bool abortWork) {
    if (abortWork) {
        closeHardReq_.store(true);
        app_AbortFlag().store(true);
    }
    closeReq_.store(true);
}

bool ServiceEngine::HasPendingRequests() {
    if (options_.poll) options_.poll();
    return startReq_.load() || stopReq_.load() || closeReq_.load() || closePending_ || reloadReq_.load();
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
        // Between ticks: a reload asked for during a tick is applied now.
        if (reloadReq_.exchange(false)) {
            Reload();
            continue;
        }
        if (state_ == ServiceState::RunningWaiting && timer_.Enabled()) {
            if (!clock_->WaitUntil(timer_.Due(), [this] { return HasPendingRequests(); })) continue;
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

// ---- Reload -------------------------------------------------------------------------------

bool ServiceEngine::Reload() {
    if (state_ == ServiceState::RunningInTick || state_ == ServiceState::NotStarted ||
        state_ == ServiceState::Closed)
        return false;
    const std::string path = gSysRegPath.empty() ? options_.configPath : gSysRegPath;
    syss_WriteMemo("Reloading: reading the machine configuration \"" + path + "\" and the service rows again...",
                   lmtInformation, ldIn);
    const auto refuse = [&](const std::string& why) {
        std::string oneLine = why;
        for (char& c : oneLine)
            if (c == '\r' || c == '\n') c = ' ';
        syss_WriteMemo("The reloaded configuration is refused: " + oneLine +
                           " The service goes on with the configuration it had.",
                       lmtError, ldNone);
        status_.reloadAt = app_IsoTime(clock_->Now());
        status_.reloadResult = "refused";
        status_.reloadMessage = oneLine;
        ApplyTrace();
        WriteStatus(state_ == ServiceState::Stopped ? "stopped" : "running");
        return false;
    };
    MachineConfig next;
    std::vector<ConfigNote> notes;
    std::string error;
    const bool loaded = sfg_LoadSysReg(path, next, notes, error);
    for (const ConfigNote& n : notes)
        if (n.level != ConfigNote::Error)
            syss_WriteMemo("Configuration \"" + path + "\", " + n.text,
                           n.level == ConfigNote::Note ? lmtInformation : lmtWarning, ldNone);
    if (!loaded) return refuse(error);
    const MachineConfig before = sfg_CurrentSysReg();
    sfg_ApplySysReg(next);
    gSysRegNotes = notes;
    const bool newCommon = !next.SameCommonDatabase(before);
    const auto restore = [&] {
        sfg_ApplySysReg(before);
        if (newCommon) cData->ConnectDB_Common();
    };
    if (newCommon) {
        cData->Close_Query_Common();
        if (!cData->ConnectDB_Common()) {
            const std::string why = "the common database it names cannot be reached: " + gErrorMsg;
            restore();
            return refuse(why);
        }
        syss_WriteMemo("Connected to Common DB", lmtInformation, ldIn);
    }
    std::vector<ServiceRow> rows;
    std::string errorNo, message;
    if (!ReadServiceRows(rows, errorNo, message)) {
        restore();
        return refuse(message + " (" + errorNo + ")");
    }
    services_ = std::move(rows);
    for (const ServiceRow& r : services_) {
        syss_AddSecret(r.LocDBPswd);
        syss_AddSecret(r.OAuthConsumerSecret);
        if (woo_IsPlainHttp(r.StoreURL)) syss_WriteMemo(woo_PlainHttpWarning(r.StoreURL), lmtWarning, ldNone);
    }
    syss_AddSecret(gSettings.servicePassword);
    syss_AddSecret(gCmnPswd);
    syss_AddSecret(gLocPswd);
    if (sfg_Trim(options_.homePath).empty() && sfg_Trim(next.settings.home) != sfg_Trim(before.settings.home))
        syss_WriteMemo("[Tobrix] Home changed: the home folder \"" + gHomePath +
                           "\" stays in use until the next start.",
                       lmtWarning, ldNone);
    ApplyTrace();
    const std::string done = "Configuration reloaded from \"" + path + "\": " + std::to_string(services_.size()) +
                             (services_.size() == 1 ? " service row." : " service rows.");
    syss_WriteMemo(done, lmtInformation, ldIn);
    status_.configPath = path;
    status_.reloadAt = app_IsoTime(clock_->Now());
    status_.reloadResult = "applied";
    status_.reloadMessage = done;
    // Rows that are no longer served leave the status.
    std::vector<RowStatus> kept;
    for (const ServiceRow& r : services_)
        if (const RowStatus* old = status_.Row(r.AppID, r.LocDBDBase)) kept.push_back(*old);
    status_.rows = kept;
    WriteStatus(state_ == ServiceState::Stopped ? "stopped" : "running");
    showNextTickInFull_ = true;
    return true;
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
    BeginTickReport();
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
                RecordRow(row, RowResult::Paused, "");
                if (services_.size() == 1) {
                    // A single row: the tick ends here, as it always has.
                    syss_WriteMemo("Service synchronization paused until: " + sCorStartTime, lmtInformation, ldNone);
                    timer_.SetEnabled(true);
                    SetState(ServiceState::RunningWaiting);
                    ViewChanged();
                    syss_ProcessMessages();
                    EndTickReport();
                    return;
                }
                // Several rows: each runs in its own window, so a row that
                // waits for the night does not hold back a daytime row after it.
                syss_WriteMemo("Service synchronization paused until: " + sCorStartTime + " (service row AppID " +
                                   std::to_string(row.AppID) + ", store database \"" + row.LocDBDBase +
                                   "\"); the other rows run in their own windows.",
                               lmtInformation, ldNone);
                continue;
            }
            RunRow(row);
            if (!app_AbortRequested()) clock_->Sleep(std::chrono::milliseconds(100));
            // A Stop or Close that came in while the row's last step ran is seen here.
            syss_ProcessMessages();
            if (lStopProcesses) break;
        }
    } catch (const std::exception& e) {
        lastTickFailed_ = true;
        CloseStore();
        const std::string text = "[MainTimerTimer] Unexpected error on service row \"" +
                                 (current ? current->AppName : "") + "\" (company " + (current ? current->DefCO : "") +
                                 ", branch " + (current ? current->DefBranch : "") + "): " + e.what() +
                                 ". The tick ends here; the next tick comes as scheduled.";
        syss_WriteMemo(text, lmtError, ldNone);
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
    EndTickReport();
    EndTick();
}

namespace {

// One sentence per kind of fault, with the first words the driver or the
// shop gave for it.
std::string faultSummary(const std::vector<FaultNote>& faults, int dropped) {
    std::string text;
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
        for (char& c : first)
            if (c == '\r' || c == '\n') c = ' ';
        text += (text.empty() ? "" : "; ") + what + " (" + first + ")" +
                (n > 1 ? " and " + std::to_string(n - 1) + " more like it" : "");
    }
    if (dropped > 0) text += "; " + std::to_string(dropped) + " further faults";
    return text;
}

}  // namespace

// One row with the outcome the tick needs: the routines report their own
// failures as they always have; a row whose shop or databases could not be
// reached, or that could not write, fails whatever the routines returned.
void ServiceEngine::RunRow(const ServiceRow& row) {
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
    if (ok && !faults.empty() && !app_AbortRequested()) {
        ok = false;
        rowError_ = "[Process_Company] Service row AppID " + std::to_string(row.AppID) + " (store database \"" +
                    row.LocDBDBase + "\") could not do its work in this tick: " + faultSummary(faults, dropped) + ".";
        syss_WriteMemo(rowError_, lmtError, ldNone);
    }
    if (!ok) {
        lastTickFailed_ = true;
        if (rowError_.empty()) rowError_ = gErrorMsg.empty() ? "the row could not be processed" : gErrorMsg;
    }
    RecordRow(row, !ok ? RowResult::Failed : rowSkipped_ ? RowResult::Skipped : RowResult::Ok, ok ? "" : rowError_);
}

void ServiceEngine::RecordRow(const ServiceRow& row, RowResult result, const std::string& error) {
    tick_.rows.push_back(RowTick{row.AppID, row.LocDBDBase, result, error});
}

void ServiceEngine::BeginTickReport() {
    tick_ = TickReport{};
    tick_.number = ticks_;
    tick_.started = clock_->Now();
    workAtTickStart_ = base_WorkCount();
    const bool full = showNextTickInFull_;
    showNextTickInFull_ = false;
    if (options_.onTickBegin) options_.onTickBegin(full);
}

void ServiceEngine::EndTickReport() {
    tick_.ended = clock_->Now();
    tick_.failed = lastTickFailed_;
    bool allPaused = !tick_.rows.empty();
    bool quiet = true;
    for (const RowTick& r : tick_.rows) {
        if (r.result != RowResult::Paused) allPaused = false;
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
    for (const RowTick& r : tick_.rows) {
        RowStatus* s = status_.Row(r.appId, r.storeDatabase);
        if (!s) {
            status_.rows.push_back(RowStatus{});
            s = &status_.rows.back();
            s->appId = r.appId;
            s->storeDatabase = r.storeDatabase;
        }
        s->lastTickAt = at;
        s->result = app_RowResultName(r.result);
        s->error = r.error;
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
    if (statusPath_.empty()) return;
    status_.state = state;
    status_.updatedAt = app_IsoTime(clock_->Now());
    std::string why;
    if (app_WriteStatusFile(statusPath_, status_, why)) {
        statusWarned_ = false;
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
    // A shop the inbound pass could not reach would fail every trigger of
    // the queue one by one ("2", never tried again): they wait for the next tick.
    if (base_HasFault(FaultArea::Shop)) {
        syss_WriteMemo("The shop could not be reached or would not serve the service in the inbound pass: the trigger "
                       "queue is left waiting for the next tick.",
                       lmtWarning, ldNone);
        return true;
    }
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
    rowError_ = gErrorMsg;
    syss_WriteMemo(gErrorMsg, lmtError, ldNone);
    return false;
}

}  // namespace tobrix
