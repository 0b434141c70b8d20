// Fixture for the service host tests: a fresh embedded common database with
// the demo's version rows, an embedded store database, a machine
// configuration naming them, a driven clock, and a recording error dialog.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/AbortFlag.h"
#include "app/ServiceClock.h"
#include "app/ServiceEngine.h"
#include "app/ServiceGlobals.h"
#include "app/ServiceSeams.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"

namespace tobrix::test {

// Keeps each error dialog's fields in call order instead of showing anything; SetUp clears it and
// installs it, so a test can count dialogs and read their fields.
class RecordingDialog : public ErrorDialog {
public:
    void show(const ErrorDialogFields& f) override { shown.push_back(f); }
    std::vector<ErrorDialogFields> shown;
};

// Values for one vcServices row (Suite and SvrName are fixed by addRow); the defaults match
// args(), so a default row is the one the command line selects.
struct RowSetup {
    long long appId = 1;
    std::string appName = "WEB", co = "01", branch = "001";
    std::string connector = "SQLite", host = "localhost", database;  // database: the store file by default
    std::string user, pswd;
    std::string start = "00:00:00", end = "23:59:59";
    long long interval = 60;
    std::string url = "https://shop.example/", key = "ck_1", secret = "cs_secret_value";
};

// The message part of a log line (after the stamp).
inline std::string messageOf(const std::string& line) {
    // Splits at the first "]  " (a bracket and two spaces): "x]  Connected" gives "Connected", and
    // a line without it comes back whole.
    size_t p = line.find("]  ");
    return p == std::string::npos ? line : line.substr(p + 3);
}
// The marks before the stamp (severity and direction).
inline std::string marksOf(const std::string& line) { return line.substr(0, line.find('[')); }

class ServiceFixture : public TobrixTest {
protected:
    // Seams, globals and both flags are reset before the files are built, so nothing from an
    // earlier test or loop pass leaks in; both databases are created fresh, and the configuration
    // names only the common database, so tests append their own [Tobrix] section.
    void SetUp() override {
        TobrixTest::SetUp();
        app_ResetSeams();
        app_ResetServiceGlobals();
        app_AbortFlag().store(false);
        app_StopFlag().store(false);
        common = tmp.file("common.db");
        store = tmp.file("store.db");
        config = tmp.file("tobrix.ini");
        schema_CreateDatabase(common, SchemaKind::Common, true);
        schema_CreateDatabase(store, SchemaKind::Store, true);
        writeFile(config, "[Common]\nConnector=SQLite\nDBName=" + common + "\n");
        dialog.shown.clear();
        syss_SetErrorDialog(&dialog);
        clock.SetLocalTime(2024, 12, 11, 12, 0, 0);
    }
    // Resets the same state as SetUp, which lets a test call TearDown then SetUp to begin each
    // case of a loop clean.
    void TearDown() override {
        app_ResetSeams();
        app_ResetServiceGlobals();
        app_AbortFlag().store(false);
        app_StopFlag().store(false);
        TobrixTest::TearDown();
    }

public:
    using TobrixTest::tmp;

    // Builds the INSERT by concatenation: text fields go through quote and numbers through
    // std::to_string; an empty database falls back to the fixture's store file.
    void addRow(RowSetup r) {
        if (r.database.empty()) r.database = store;
        runSqliteScript(common,
                        "INSERT INTO vcServices (Suite, SvrName, AppID, AppName, DefCO, DefBranch, LocDBConnector, "
                        "LocDBHost, LocDBDBase, LocDBUser, LocDBPswd, StartTime, EndTime, RunInterval0, StoreURL, "
                        "OAuthConsumerKey, OAuthConsumerSecret) VALUES ('CORVALE', 'WCSVR', " +
                            std::to_string(r.appId) + ", " + quote(r.appName) + ", " + quote(r.co) + ", " +
                            quote(r.branch) + ", " + quote(r.connector) + ", " + quote(r.host) + ", " +
                            quote(r.database) + ", " + quote(r.user) + ", " + quote(r.pswd) + ", " + quote(r.start) +
                            ", " + quote(r.end) + ", " + std::to_string(r.interval) + ", " + quote(r.url) + ", " +
                            quote(r.key) + ", " + quote(r.secret) + ");");
    }

    // The engine reads the fixture's configuration, uses the temporary folder as home (the status
    // file lands there) and runs on the driven clock.
    ServiceOptions options() {
        ServiceOptions o;
        o.configPath = config;
        o.homePath = tmp.path();
        o.clock = &clock;
        return o;
    }

    // Same application, company and branch as RowSetup's defaults; autoStart is empty unless
    // given.
    static ServiceArgs args(const std::string& autoStart = "") { return ServiceArgs{"WEB", "01", "001", autoStart}; }

    // Every log line's message, in order.
    static std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& l : syss_MemoLines()) out.push_back(messageOf(l));
        return out;
    }
    // rfind(prefix, 0) == 0 is a starts-with test, applied to the message part only, so the stamp
    // and marks never match.
    static int countMessages(const std::string& prefix) {
        int n = 0;
        for (const auto& l : syss_MemoLines())
            if (messageOf(l).rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // Returns the first matching line whole, marks and stamp included, so callers can pass it to
    // marksOf; "" when none matches.
    static std::string findLine(const std::string& prefix) {
        for (const auto& l : syss_MemoLines())
            if (messageOf(l).rfind(prefix, 0) == 0) return l;
        return "";
    }
    // Unlike the prefix helpers, searches the whole line anywhere, stamp and marks included.
    static bool logContains(const std::string& text) {
        for (const auto& l : syss_MemoLines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // Seams that record what the cycle asked for and succeed.
    struct Calls {
        int verify = 0, login = 0, inbound = 0, outbound = 0;
        std::string co, user, password;
    };
    // Every lambda captures calls by reference, so calls must outlive every tick the engine runs;
    // verifyUser keeps only the last arguments, and loginToCompany also sets gBRName.
    void installSeams(Calls& calls) {
        auto& s = app_Seams();
        s.verifyUser = [&calls](const std::string& co, const std::string& user, const std::string& pw) {
            ++calls.verify;
            calls.co = co;
            calls.user = user;
            calls.password = pw;
            return true;
        };
        s.loginToCompany = [&calls](const std::string&, const std::string&) {
            ++calls.login;
            gBRName = "Main Branch";
            return true;
        };
        s.inboundPass = [&calls] { ++calls.inbound; };
        s.outboundPass = [&calls] { ++calls.outbound; };
    }

    // Paths inside the temporary folder, set anew by each SetUp.
    std::string common, store, config;
    RecordingDialog dialog;
    ManualServiceClock clock;
};

}  // namespace tobrix::test
