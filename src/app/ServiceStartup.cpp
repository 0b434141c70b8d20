// The service host's start-up (the configuration, the common database with
// its retries, the version check, the TLS layer and the service rows) and
// the reload that reads the configuration and the service rows again.
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>

#include "app/ServiceEngine.h"
#include "app/ServiceGlobals.h"
#include "app/ServiceRowCheck.h"
#include "base/AbortFlag.h"
#include "base/RowFaults.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "db/TQuery.h"
#include "erp/login/SysFuncCorvale.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace {

// Passed as the program name with every start-up dialog.
constexpr const char* kPrgName = "MAIN000";

// The program key: the name up to its first ".".
std::string programKey(const std::string& name) { return name.substr(0, name.find('.')); }

// A dotted version as the integer of its digits; false when it is not one.
bool versionNumber(const std::string& version, long long& out) {
    // Dots are dropped and the rest read as one integer: "2.1.5" gives 215.
    std::string digits;
    for (char c : version)
        if (c != '.') digits += c;
    // More than 18 digits could overflow long long in std::stoll, so such a version is refused
    // rather than converted.
    if (digits.empty() || digits.size() > 18) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    out = std::stoll(digits);
    return true;
}

}  // namespace

bool app_CheckTLS(std::string& reason) {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // TLS counts as present only when libcurl reports the SSL feature bit and names a non-empty
    // TLS library.
    if (!info || !(info->features & CURL_VERSION_SSL) || !info->ssl_version || !*info->ssl_version) {
        reason = "the transfer library (libcurl " + std::string(info && info->version ? info->version : "?") +
                 ") has no TLS support";
        return false;
    }
    // The context is only a probe: it is freed at once, and creating it proves OpenSSL can set up
    // a client.
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        char buf[256] = {0};
        // The buffer starts zeroed, so an empty queue of OpenSSL errors gives "unknown error"
        // below.
        ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
        reason = std::string("OpenSSL cannot create a TLS client context: ") + (buf[0] ? buf : "unknown error");
        return false;
    }
    SSL_CTX_free(ctx);
    return true;
}

std::string slc_GetEXETitle(const std::string& xEXEName) {
    const std::string key = programKey(xEXEName);
    // Without the data module there is nothing to query: "" is returned and no dialog is shown.
    if (!cData) return "";
    TQuery& q = cData->vcQuery1;
    std::string title;
    try {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM vcMainMenu WITH (NOLOCK)");
        q.SQL.Add(" WHERE [PgmName] = " + quote(key));
        q.Open();
        // Only the first matching row counts; no row leaves the title "", which Check_EXE_Version
        // later fills from vcVersions.
        if (!q.Eof()) title = q.FieldByName("DisplayName").AsString();
        q.Close();
    } catch (const DbError&) {
        // The query is closed before the dialog so the shared vcQuery1 is left closed for the next
        // caller.
        q.Close();
        sfg_ErrorDlg("SLC-004", "SQL Error on : vcMainMenu", "SysLoadCommon", "slc_GetEXETitle");
        return "";
    }
    return title;
}

// ---- Start-up ---------------------------------------------------------------------

bool ServiceEngine::FailStartup(StartupEnd end) {
    // Records how start-up ended before closing, and returns false so callers can return its
    // result directly.
    startupEnd_ = end;
    FormClose();
    return false;
}

// The home folder (chosen once, now that the configuration is known), the
// status file and the SQL trace. False when the home folder cannot be used
// (dialog shown).
bool ServiceEngine::ApplyConfiguration() {
    // The home folder comes from the command-line option, else the configuration's [Tobrix] Home,
    // else the default folder.
    std::string home = sfg_Trim(options_.homePath);
    if (home.empty()) home = sfg_Trim(gSettings.home);
    if (home.empty()) {
        std::string note;
        home = sfg_DefaultHomeFolder(&note);
        if (!note.empty()) syss_WriteMemo(note, lmtInformation, ldNone);
    }
    // A failure leaves its text in gErrorMsg; only an out-of-space or quota error text marks the
    // end as an outage.
    if (!sfg_UseHomeFolder(home)) {
        // A full disk mends itself once space is freed; a folder that is
        // not there, not ours or read-only needs an administrator.
        if (gErrorMsg.find(std::strerror(ENOSPC)) != std::string::npos ||
            gErrorMsg.find(std::strerror(EDQUOT)) != std::string::npos)
            startupEnd_ = StartupEnd::Outage;
        // The dialog is shown for every failure; when the end is not Outage, startupEnd_ stays
        // NotYet and FormShow reports Failed.
        sfg_ErrorDlg("000-012",
                     gErrorMsg + kCR +
                         "It holds the SQL error files: name a writable folder with --home or [Tobrix] Home.",
                     kPrgName, "FormShow");
        return false;
    }
    // Built only now, because it depends on gHomePath set by the home folder just taken into use,
    // plus the application, company and branch.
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
    // The command-line path wins over [Tobrix] SQLTrace; an empty path that succeeds logs nothing.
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
    // Notes of level Note go in as information, every other level as a warning.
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
    // Saves the dialog in use and installs itself; the destructor puts the saved one back, so the
    // scope of an instance decides which dialogs are held.
    HeldDialogs() : shown_(syss_ErrorDialogInUse()) { syss_SetErrorDialog(this); }
    ~HeldDialogs() override { syss_SetErrorDialog(shown_); }
    HeldDialogs(const HeldDialogs&) = delete;
    HeldDialogs& operator=(const HeldDialogs&) = delete;
    // Dialogs are collected in order instead of shown.
    void show(const ErrorDialogFields& f) override { held_.push_back(f); }
    // Forwards the held dialogs in order to the dialog that was in use; with none, they are
    // dropped.
    void Show() {
        for (const ErrorDialogFields& f : held_)
            if (shown_) shown_->show(f);
        held_.clear();
    }
    // The first held message, on one line.
    std::string FirstMessage() const {
        // Used as the retry reason when the attempt itself left none.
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
    // Faults left by an earlier attempt must not make this attempt look like an outage.
    base_ClearFaults();
    // 6. The common database.
    if (!cData->ConnectDB_Common()) {
        // The connection failure is always treated as an outage and retried.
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
    // Takes (and so empties) the recorded faults; only a common-database fault makes the attempt
    // an outage, with its text as the reason.
    const auto lost = [&reason] {
        std::vector<FaultNote> faults = base_TakeFaults();
        for (const FaultNote& f : faults)
            if (f.area == FaultArea::CommonDatabase) {
                reason = "the connection to the common database was lost: " + f.text;
                return true;
            }
        return false;
    };
    // A lost connection during the title or version read is checked before going on to the version
    // check.
    if (base_HasFault(FaultArea::CommonDatabase) && lost()) return Attempt::Outage;
    // 10.
    if (!Check_EXE_Version()) return lost() ? Attempt::Outage : Attempt::Failed;
    view_.title = gEXETitle;
    // A missing TLS layer is never retried: a restart cannot supply it.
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
    // Time is measured on the monotonic clock so that a change of wall-clock time does not stretch
    // or cut the retry period.
    const auto started = clock_->Monotonic();
    // A negative setting counts as 0, which gives up after the first failed try since 0 + 1000 >
    // 0.
    const long long limit = std::max(0L, gSettings.startupRetryTime);
    long long waitMs = 1000;
    // Polls the front end first so a stop or close that came in as a signal or click becomes
    // visible here.
    const auto closing = [this] {
        if (options_.poll) options_.poll();
        return closeReq_.load() || closePending_;
    };
    for (int attempt = 1;; ++attempt) {
        std::string reason;
        Attempt result;
        {
            // The block ends before the retry lines and the 000-002 dialog, so those reach the
            // dialog that was in use, not the held list.
            HeldDialogs dialogs;
            result = StartupAttempt(reason);
            if (result != Attempt::Outage) {
                // Ok or Failed ends start-up: its held dialogs are shown, Failed's error dialog
                // among them.
                dialogs.Show();
                return result == Attempt::Ok;
            }
            // A connection failure without gErrorMsg still gets a reason from the first held
            // dialog.
            if (reason.empty()) reason = dialogs.FirstMessage();
        }
        // The reason is flattened to one line with runs of spaces collapsed, for the log lines.
        std::string oneLine = reason;
        for (char& c : oneLine)
            if (c == '\r' || c == '\n') c = ' ';
        while (oneLine.find("  ") != std::string::npos) oneLine.replace(oneLine.find("  "), 2, " ");
        // Both the query and the connection are closed so the next attempt connects afresh.
        cData->Close_Query_Common();
        cData->CloseDB_Common();
        const long long spent =
            std::chrono::duration_cast<std::chrono::seconds>(clock_->Monotonic() - started).count();
        // A stop or close request ends start-up as Stopped, checked before the give-up test so a
        // requested stop is not logged as an outage.
        if (closing()) {
            syss_WriteMemo("Start-up stopped by a stop signal while the common database could not be reached: " +
                               oneLine,
                           lmtWarning, ldNone);
            startupEnd_ = StartupEnd::Stopped;
            return false;
        }
        // Gives up when the next wait would pass the limit. With 60 s and instant tries: tries at
        // 0, 1, 3, 7, 15 and 31 s; at 31 s the wait is 30 s and 31000 + 30000 > 60000, so 6 tries
        // in 31 seconds.
        if (spent * 1000 + waitMs > limit * 1000) {
            const std::string tries = std::to_string(attempt) + (attempt == 1 ? " try" : " tries");
            syss_WriteMemo("The common database could not be reached (" + tries + " in " + secondsText(spent) +
                               "): " + oneLine + ". Start-up gives up; the process ends with a status that its "
                               "supervisor restarts.",
                           lmtError, ldNone);
            // The dialog carries the full reason, unlike the flattened log line.
            sfg_ErrorDlg("000-002",
                         reason + kCR + "Tried " + tries + " in " + secondsText(spent) +
                             " ([Tobrix] StartupRetryTime=" + std::to_string(limit) + ").",
                         kPrgName, "FormShow");
            startupEnd_ = StartupEnd::Outage;
            return false;
        }
        // The wait is shown in whole seconds from waitMs.
        syss_WriteMemo("The common database could not be reached (try " + std::to_string(attempt) + "): " + oneLine +
                           ". Trying again in " + secondsText(waitMs / 1000) + ".",
                       lmtWarning, ldNone);
        // The closing check is handed to the wait so a request can be seen while waiting.
        clock_->WaitUntil(clock_->Monotonic() + std::chrono::milliseconds(waitMs), closing);
        // Waits double from 1 s: 1, 2, 4, 8, 16, then stay at 30 s.
        waitMs = std::min<long long>(waitMs * 2, 30000);
    }
}

bool ServiceEngine::FormShow(const ServiceArgs& args) {
    // A second call does not start up again: it only reports whether the engine is still open.
    if (state_ != ServiceState::NotStarted) return state_ != ServiceState::Closed;
    // 1. Dates are always year/month/day with slashes and times hh:mm:ss: the
    // helpers format them explicitly. Numbers use the full stop everywhere.
    std::setlocale(LC_NUMERIC, "C");
    // 2. Shared globals and statement lists (the folders follow the configuration).
    sfg_InitGlobalVars();
    // Runs before the configuration is read; the folders are settled later in ApplyConfiguration.
    sfcor_InitSystem();
    // 3. Fixed identities.
    gSuite = "CORVALE";
    gUserCode = "SYSTEM";
    gEXEName = "Tobrix";
    lStopProcesses = false;
    // Cleared so an abort flag already set in the process does not cut the first tick short.
    app_AbortFlag().store(false);
    // 4. The command line.
    sSvrAppName = args.appName;
    secss_CO = args.co;
    secss_Branch = args.branch;
    sSvrAuto = args.autoStart;
    // 5. The machine configuration.
    if (options_.configPath.empty()) {
        // Without a configuration path nothing can name the common database, so start-up ends with
        // 000-001 naming where it looked.
        sfg_ErrorDlg("000-001",
                     "No machine configuration found: looked for " +
                         (options_.configSearched.empty() ? std::string("tobrix.ini") : options_.configSearched) +
                         "." + kCR + "Name it with --config FILE or the environment variable TOBRIX_CONFIG.",
                     kPrgName, "FormShow");
        return FailStartup();
    }
    // The hint about the [Common] section is added only when the file does not exist; the
    // error_code overload keeps exists from throwing.
    if (!sfg_ReadSysReg(options_.configPath)) {
        std::string message = gErrorMsg;
        std::error_code ec;
        if (!std::filesystem::exists(options_.configPath, ec))
            message += kCR +
                       "It names the common database: section [Common] with Connector, Host, DBName, User and Pswd.";
        // The notes are logged even on failure, so warnings about the file reach the log next to
        // the error.
        LogConfigNotes();
        sfg_ErrorDlg("000-001", message, kPrgName, "FormShow");
        return FailStartup();
    }
    LogConfigNotes();
    // ApplyConfiguration marks a full disk as Outage; every other failure there ends as Failed.
    if (!ApplyConfiguration())
        return FailStartup(startupEnd_ == StartupEnd::Outage ? StartupEnd::Outage : StartupEnd::Failed);
    // The status starts afresh with this process's identity.
    status_ = ServiceStatus{};
    status_.application = sSvrAppName;
    status_.company = secss_CO;
    status_.branch = secss_Branch;
    status_.pid = static_cast<long long>(getpid());
    status_.host = gPCName;
    status_.configPath = gSysRegPath;
    status_.startedAt = app_IsoTime(clock_->Now());
    // Written before the database tries, which can last up to StartupRetryTime seconds.
    WriteStatus("starting");
    // 6 to 10, trying a common database that cannot be reached again.
    if (!StartCommonDatabase()) {
        // StartCommonDatabase sets Outage or Stopped itself; a plain attempt failure leaves
        // NotYet, reported as Failed.
        const StartupEnd end = startupEnd_ == StartupEnd::NotYet ? StartupEnd::Failed : startupEnd_;
        WriteStatus("closed");
        return FailStartup(end);
    }
    // 11.
    timer_.SetEnabled(false);
    // The timer takes milliseconds: sInterval 60 gives 60000.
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
    // Set before the auto-start below, so start-up counts as Ok whatever the first start does.
    startupEnd_ = StartupEnd::Ok;
    WriteStatus("stopped");
    // 13.
    if (sSvrAuto == "AUTO" && state_ == ServiceState::Stopped) btnStartClick();
    return true;
}

bool ServiceEngine::Check_EXE_Version() {
    // Cleared so a 000-007 dialog below shows only an error from this check.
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
        // No vcVersions row for the program key is a plain failure (000-004).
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
    // The description serves as the title only when vcMainMenu gave none.
    if (sfg_Trim(gEXETitle).empty()) gEXETitle = description;

    long long mine = 0, system = 0;
    // Both versions must reduce to digit strings; otherwise they cannot be ordered and start-up
    // fails with 000-005.
    if (!versionNumber(gVersion, mine) || !versionNumber(gSystemVersion, system)) {
        sfg_ErrorDlg("000-005",
                     "Error accessing version information from the database. Please contact support." + kCRLF +
                         "Error Details: the versions \"" + gVersion + "\" (this program) and \"" + gSystemVersion +
                         "\" (system) cannot be compared as numbers.",
                     kPrgName, "Check_EXE_Version");
        return false;
    }
    // Only an older program is refused; an equal or newer one goes on and records its own version.
    if (mine < system) {
        sfg_ErrorDlg("000-006",
                     "This program is older than the system version." + kCRLF + "System Version: " + gSystemVersion +
                         kCRLF + "This Program: " + gVersion,
                     kPrgName, "Check_EXE_Version");
        return false;
    }
    std::string serverDate;
    try {
        // The server date stamps the vcVersions update; if it throws, its message becomes the
        // 000-007 text unless gErrorMsg already has one.
        serverDate = sfg_Date(0);
    } catch (const std::exception& e) {
        if (gErrorMsg.empty()) gErrorMsg = std::string("Failed to read the server date: ") + e.what();
        sfg_ErrorDlg("000-007", gErrorMsg, kPrgName, "Check_EXE_Version");
        return false;
    }
    // The update is queued with sfg_AddSQL and run by cmn_ExecSQL; it writes this program's
    // version, so a newer program raises the system version.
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
    // A tlsCheck set in the options replaces app_CheckTLS.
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
    // Only rows of this suite, this server name and the command line's company, branch and
    // application match.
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
        // No matching row is 000-010; rows were already cleared, so the caller gets an empty list.
        if (q.Eof()) {
            q.Close();
            errorNo = "000-010";
            message = "NO Company/Branch Settings found : " + secss_CO + "/" + secss_Branch;
            return false;
        }
        // Every matching row is kept, in the order the query returns them.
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
        // Rows read before the error are dropped, so a failure never yields a partial list.
        rows.clear();
        errorNo = "000-011";
        message = "SQL Error on Table: vcServices: " + kCR + e.what();
        return false;
    }
    return true;
}

bool ServiceEngine::Read_Services() {
    std::string errorNo, message;
    // Reads straight into services_, which is left empty when the read fails.
    if (!ReadServiceRows(services_, errorNo, message)) {
        sfg_ErrorDlg(errorNo, message, kPrgName, "Read_Services");
        return false;
    }
    // The rows are kept as read: changes to vcServices take effect at the
    // next start, or when a reload (SIGHUP) reads them again.
    for (const ServiceRow& r : services_) {
        // Each row's database password and shop secret are kept out of the log from here on.
        syss_AddSecret(r.LocDBPswd);
        syss_AddSecret(r.OAuthConsumerSecret);
    }
    syss_WriteMemo("Service rows read for " + sSvrAppName + " " + secss_CO + "/" + secss_Branch + ": " +
                       std::to_string(services_.size()),
                   lmtInformation, ldIn);
    for (const ServiceRow& r : services_) {
        // These checks only warn: the row stays in services_, and the cycle is what skips a row
        // with an unusable address.
        if (woo_IsPlainHttp(r.StoreURL)) syss_WriteMemo(woo_PlainHttpWarning(r.StoreURL), lmtWarning, ldNone);
        if (const std::string problem = app_ShopAddressProblem(r.StoreURL); !problem.empty())
            syss_WriteMemo("The shop address of service row AppID " + std::to_string(r.AppID) + " (\"" + r.StoreURL +
                               "\") " + problem + ": the row is skipped in every tick until it is corrected.",
                           lmtWarning, ldNone);
    }
    return true;
}

// ---- Reload -------------------------------------------------------------------------------

bool ServiceEngine::Reload() {
    // Reload works only while Stopped or waiting between ticks; during a tick, before start-up or
    // after closing it returns false.
    if (state_ == ServiceState::RunningInTick || state_ == ServiceState::NotStarted ||
        state_ == ServiceState::Closed)
        return false;
    // The path the configuration was loaded from is preferred over the command-line path.
    const std::string path = gSysRegPath.empty() ? options_.configPath : gSysRegPath;
    syss_WriteMemo("Reloading: reading the machine configuration \"" + path + "\" and the service rows again...",
                   lmtInformation, ldIn);
    // Every refusal logs one line, stamps the status "refused", still reopens the SQL trace and
    // rewrites the status file, then returns false.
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
    // Loaded into a separate MachineConfig, so a file that does not load leaves the running
    // configuration untouched.
    const bool loaded = sfg_LoadSysReg(path, next, notes, error);
    // Error-level notes are not logged one by one; the error text reaches the log through the
    // refusal.
    for (const ConfigNote& n : notes)
        if (n.level != ConfigNote::Error)
            syss_WriteMemo("Configuration \"" + path + "\", " + n.text,
                           n.level == ConfigNote::Note ? lmtInformation : lmtWarning, ldNone);
    if (!loaded) return refuse(error);
    // The running configuration is kept so that a later failure can put it back.
    const MachineConfig before = sfg_CurrentSysReg();
    // The new settings are applied first because the reconnect and the service-row read below work
    // on the applied configuration.
    sfg_ApplySysReg(next);
    gSysRegNotes = notes;
    // The common connection is kept when the new configuration names the same common database.
    const bool newCommon = !next.SameCommonDatabase(before);
    const auto restore = [&] {
        sfg_ApplySysReg(before);
        // Restoring reconnects to the old common database only when it was replaced; the result of
        // that reconnect is not checked.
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
    // Read into a local list so a failed read leaves the served rows as they were.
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
    // Passwords of the new configuration join the secrets kept out of the log.
    syss_AddSecret(gSettings.servicePassword);
    syss_AddSecret(gCmnPswd);
    syss_AddSecret(gLocPswd);
    // The home folder is never switched by a reload; a changed [Tobrix] Home only warns, and only
    // when no --home option overrides it.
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
    // Status rows are kept for rows still served, matched by AppID and store database; rows no
    // longer served disappear from the status.
    for (const ServiceRow& r : services_)
        if (const RowStatus* old = status_.Row(r.AppID, r.LocDBDBase)) kept.push_back(*old);
    status_.rows = kept;
    WriteStatus(state_ == ServiceState::Stopped ? "stopped" : "running");
    // The first tick after a reload is shown in full, as after start-up.
    showNextTickInFull_ = true;
    return true;
}

}  // namespace tobrix
