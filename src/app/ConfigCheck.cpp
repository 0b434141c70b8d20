/*
 * Produces the check-config report. app_RunCheckConfig loads the machine configuration, reports
 * each note the loader gave and applies the configuration. It then connects to the common
 * database, selects the matching vcServices rows and passes each to checkRow, which reports the
 * row and its problems and, with stores set, tries the row's store database. Every line goes
 * through Report, which masks registered secrets, flattens line breaks, adds a syslog priority
 * prefix when writing to the journal, and counts errors and warnings. Secrets are registered
 * before any line that could carry them, and the error count alone decides the exit status: 2 with
 * any error, else 0.
 */
#include "app/ConfigCheck.h"

#include <vector>

#include "app/ServiceRowCheck.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/Database.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace {

// One per run. The counters only grow, and the final verdict reads them.
class Report {
public:
    Report(std::ostream& out, bool journal) : out_(out), journal_(journal) {}

    // Priority 6 is the syslog info level; finding passes 3 for errors and 4 for warnings. Line
    // breaks become spaces, so each report line stays one journal record.
    void line(const std::string& text, int priority = 6) {
        // A driver's text may echo what it was given: no password is shown.
        std::string shown = syss_MaskSecrets(text);
        for (char& c : shown)
            if (c == '\r' || c == '\n') c = ' ';
        if (journal_) out_ << "<" << priority << ">";
        out_ << shown << "\n";
    }
    void finding(const char* indent, ConfigNote::Level level, const std::string& text) {
        switch (level) {
            case ConfigNote::Error:
                ++errors_;
                line(std::string(indent) + "error: " + text, 3);
                break;
            case ConfigNote::Warning:
                ++warnings_;
                line(std::string(indent) + "warning: " + text, 4);
                break;
            case ConfigNote::Note:
                line(std::string(indent) + "note: " + text, 6);
                break;
        }
    }
    int errors() const { return errors_; }
    int warnings() const { return warnings_; }

private:
    std::ostream& out_;
    bool journal_;
    int errors_ = 0, warnings_ = 0;
};

// Returns "" for a column the result lacks, for a row out of range and for a NULL cell, so callers
// need not tell these cases apart.
std::string cell(const ResultSet& rs, size_t row, const char* column) {
    const int c = rs.columnIndex(column);
    if (c < 0 || row >= rs.rows.size() || !rs.rows[row][static_cast<size_t>(c)]) return "";
    return *rs.rows[row][static_cast<size_t>(c)];
}

// A connector of "odbc:MyDriver" passes the upper-cased prefix test and names the driver
// "MyDriver". Any other non-embedded connector is described through the configured driver, with
// the port shown only when one is set.
std::string describeCommon(const MachineConfig& m) {
    if (isEmbeddedConnector(m.cmnConnector)) return "embedded database \"" + sfg_Trim(m.cmnDBName) + "\"";
    std::string via = sfg_Upper(sfg_Trim(m.cmnConnector)).rfind("ODBC:", 0) == 0
                          ? "ODBC driver \"" + sfg_Trim(m.cmnConnector.substr(5)) + "\""
                          : "SQL Server through ODBC driver \"" + m.settings.sqlServerDriver + "\"" +
                                (m.settings.sqlServerPort.empty() ? "" : ", port " + m.settings.sqlServerPort);
    return via + ", server \"" + sfg_Trim(m.cmnHost) + "\", database \"" + sfg_Trim(m.cmnDBName) + "\"";
}

// The row's secrets are registered before its summary line, so a password echoed in a later driver
// error is masked.
void checkRow(Report& r, const ResultSet& rs, size_t i, bool stores) {
    const std::string appId = cell(rs, i, "AppID");
    const std::string url = cell(rs, i, "StoreURL");
    const std::string start = cell(rs, i, "StartTime"), end = cell(rs, i, "EndTime");
    const std::string interval = sfg_Trim(cell(rs, i, "RunInterval0"));
    syss_AddSecret(cell(rs, i, "LocDBPswd"));
    syss_AddSecret(cell(rs, i, "OAuthConsumerSecret"));
    r.line("  AppID " + appId + " (" + cell(rs, i, "AppName") + " " + cell(rs, i, "DefCO") + "/" +
           cell(rs, i, "DefBranch") + "): store database \"" + cell(rs, i, "LocDBDBase") + "\" on \"" +
           cell(rs, i, "LocDBHost") + "\", window " + start + " to " + end + ", every " + interval + " s, shop " +
           (sfg_Trim(url).empty() ? "(none)" : url));
    // A malformed shop address takes precedence; the plain-HTTP warning is given only for an
    // address with no other problem.
    if (const std::string p = app_ShopAddressProblem(url); !p.empty())
        r.finding("    ", ConfigNote::Warning,
                  "the shop address " + p + ": the service skips this row in every tick until it is corrected.");
    else if (woo_IsPlainHttp(url))
        r.finding("    ", ConfigNote::Warning, woo_PlainHttpWarning(url));
    if (const std::string p = app_TimeOfDayProblem(start); !p.empty())
        r.finding("    ", ConfigNote::Warning, "StartTime \"" + start + "\" " + p + ".");
    if (const std::string p = app_TimeOfDayProblem(end); !p.empty())
        r.finding("    ", ConfigNote::Warning, "EndTime \"" + end + "\" " + p + ".");
    // A value that does not parse counts as 0: "abc" or "" gives 0 and the note, while "30" gives
    // 30 and no note.
    long long seconds = 0;
    try {
        seconds = std::stoll(interval);
    } catch (const std::exception&) {
        seconds = 0;
    }
    if (seconds < 1) r.finding("    ", ConfigNote::Note, "RunInterval0 " + interval + " is taken as 1 second.");
    if (!stores) return;
    // Connects on the shared gData module. The query and the connection are closed whether or not
    // the connect worked, so the next row starts from a closed module.
    if (gData->ConnectDB_COR(cell(rs, i, "LocDBConnector"), cell(rs, i, "LocDBHost"), cell(rs, i, "LocDBDBase"),
                             cell(rs, i, "LocDBUser"), cell(rs, i, "LocDBPswd"))) {
        r.line("    store database: connected.");
    } else {
        r.finding("    ", ConfigNote::Warning,
                  "the store database cannot be reached: " + gErrorMsg +
                      " (the service tries it again at every tick and fails the row until it can).");
    }
    gData->Close_Query_COR();
    gData->CloseDB_COR();
}

}  // namespace

int app_RunCheckConfig(const ConfigCheckOptions& o, std::ostream& out, std::ostream& err) {
    Report r(out, o.journal);
    if (o.configPath.empty()) {
        r.finding("", ConfigNote::Error,
                  "no machine configuration found: looked for " + o.configSearched +
                      ". Name it with --config FILE or the environment variable TOBRIX_CONFIG.");
        // Also written to err, so a caller reading only standard error sees why the check failed.
        err << "tobrix check-config: no machine configuration found\n";
        return 2;
    }
    r.line("Checking the machine configuration \"" + o.configPath + "\"");
    MachineConfig m;
    std::vector<ConfigNote> notes;
    std::string error;
    const bool loaded = sfg_LoadSysReg(o.configPath, m, notes, error);
    for (const ConfigNote& n : notes) r.finding("  ", n.level, n.text);
    // A load that failed without any error note still reports the loader's message, so the verdict
    // below counts at least one error.
    if (!loaded && r.errors() == 0) r.finding("  ", ConfigNote::Error, error);
    if (!loaded) {
        r.line("The configuration is NOT valid: " + std::to_string(r.errors()) +
                   (r.errors() == 1 ? " error" : " errors") + ". The service would not start with it.",
               3);
        return 2;
    }
    // Applied before the common database is opened below.
    sfg_ApplySysReg(m);
    syss_AddSecret(m.cmnPswd);
    syss_AddSecret(m.locPswd);
    syss_AddSecret(m.settings.servicePassword);

    // The data modules are created on first use and reused by any later run in the same process.
    if (!cData) db_CreateDataModules();
    r.line("Common database: " + describeCommon(m));
    // An unreachable common database is only a warning, since the service waits for it. The rows
    // then go unchecked, and the result can still be valid.
    if (!cData->ConnectDB_Common()) {
        r.finding("  ", ConfigNote::Warning,
                  "it cannot be reached now: " + gErrorMsg + " (the service waits for it at start-up for " +
                      std::to_string(m.settings.startupRetryTime) + " s). The service rows were not checked.");
    } else {
        r.line("  connected.");
        std::string where = " WHERE [Suite] = " + quote("CORVALE") + " AND [SvrName] = " + quote("WCSVR");
        // The command line lets through only all three names or none, so a non-empty app implies
        // that co and branch are set too.
        const bool named = !o.app.empty();
        if (named)
            where += " AND [DefCO] = " + quote(o.co) + " AND [DefBranch] = " + quote(o.branch) +
                     " AND [AppName] = " + quote(o.app);
        try {
            const ResultSet rs = cData->CorvaleCommon->query("SELECT * FROM vcServices WITH (NOLOCK)" + where +
                                                             " ORDER BY [AppName], [DefCO], [DefBranch], [AppID]");
            const std::string which = named ? o.app + " " + o.co + "/" + o.branch : "this service (any APP CO BRANCH)";
            // No rows is an error only for a named row. For the whole service it is a warning, and
            // the exit status stays 0 unless another error exists.
            if (rs.rows.empty()) {
                r.finding("", named ? ConfigNote::Error : ConfigNote::Warning,
                          "no service row for " + which +
                              " in vcServices (Suite \"CORVALE\", SvrName \"WCSVR\"): the service would not start "
                              "(000-010).");
            } else {
                r.line("Service rows for " + which + ": " + std::to_string(rs.rows.size()));
                // checkRow uses gData for the store connections, so gData must exist before the
                // loop.
                if (!gData) db_CreateDataModules();
                for (size_t i = 0; i < rs.rows.size(); ++i) checkRow(r, rs, i, o.stores);
            }
        } catch (const DbError& e) {
            r.finding("", ConfigNote::Error,
                      std::string("SQL Error on Table: vcServices: ") + e.what() + " (the service would not start, 000-011).");
        }
        // Reached after a DbError too, so the common query and connection are closed on every path
        // through the connected branch.
        cData->Close_Query_Common();
        cData->CloseDB_Common();
    }
    if (r.errors() > 0) {
        r.line("The configuration is NOT valid: " + std::to_string(r.errors()) +
                   (r.errors() == 1 ? " error" : " errors") + ". The service would not start with it.",
               3);
        return 2;
    }
    r.line("The configuration is valid" +
           (r.warnings() > 0 ? " (" + std::to_string(r.warnings()) + (r.warnings() == 1 ? " warning)." : " warnings).")
                             : std::string(".")));
    return 0;
}

}  // namespace tobrix
