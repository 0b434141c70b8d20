/*
 * Implements the status and requeue commands over the trigger queue (OnlineSvrTrig) of every
 * service row that readRows finds for APP CO BRANCH. Both commands read those rows first. Then,
 * row by row, they open the store database with connectStore, work on it and close it with
 * CloseDB_COR before the next row, so only one store connection is open at a time. status builds
 * one JSON object per row from queue counts, recent failures, today's imported orders and,
 * optionally, the shop's count of waiting orders. It adds the service's recorded status file and
 * prints the result as JSON or text. requeue selects matching triggers inside a transaction and
 * sets them back to "0", rolling back on a dry run or an SQL error.
 */
#include "app/QueueAdmin.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <iomanip>
#include <optional>
#include <sstream>
#include <vector>

#include "app/ServiceStatusFile.h"
#include "db/DataModules.h"
#include "db/Database.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace {

// One vcServices row: the store database's connection fields and the shop's URL and credentials,
// all kept as text except appId.
struct Row {
    long long appId = 0;
    std::string app, co, branch, connector, host, db, user, pswd, url, key, secret;
};

// Gives "" when the column is absent, the row index is past the end or the value is NULL, so
// callers cannot tell NULL from empty text.
std::string cell(const ResultSet& rs, size_t row, const char* column) {
    const int c = rs.columnIndex(column);
    if (c < 0 || row >= rs.rows.size() || !rs.rows[row][static_cast<size_t>(c)]) return "";
    return *rs.rows[row][static_cast<size_t>(c)];
}

// Gives 0 for any text stoll rejects or cannot hold, such as "", "abc" or an out-of-range number.
// Leading digits still count, so "12x" gives 12.
long long whole(const std::string& text) {
    try {
        return std::stoll(sfg_Trim(text));
    } catch (const std::exception&) {
        return 0;
    }
}

// Local time as "yyyy/mm/dd" and "hh:mm:ss", the queue's own formats.
void localStamp(std::time_t t, std::string& date, std::string& time) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // "yyyy/mm/dd" and "hh:mm:ss" need 11 and 9 bytes with the terminator, which fits in 16.
    char d[16], h[16];
    std::strftime(d, sizeof d, "%Y/%m/%d", &tm);
    std::strftime(h, sizeof h, "%H:%M:%S", &tm);
    date = d;
    time = h;
}

// Reverses localStamp; nullopt when the trimmed text does not match both formats.
std::optional<std::time_t> parseStamp(const std::string& date, const std::string& time) {
    std::tm tm{};
    std::istringstream in(sfg_Trim(date) + " " + sfg_Trim(time));
    in >> std::get_time(&tm, "%Y/%m/%d %H:%M:%S");
    if (in.fail()) return std::nullopt;
    // -1 lets mktime work out daylight saving for that date, so a summer stamp is not shifted by
    // an hour.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Rounds down to the two largest units, e.g. 45 gives "45 s", 3725 gives "1 h 2 min" and 90000
// gives "1 d 1 h".
std::string ageText(long long seconds) {
    if (seconds < 60) return std::to_string(seconds) + " s";
    if (seconds < 3600) return std::to_string(seconds / 60) + " min";
    if (seconds < 86400) return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
    return std::to_string(seconds / 86400) + " d " + std::to_string(seconds % 86400 / 3600) + " h";
}

// Reads the configuration and the service rows of APP CO BRANCH; false (with
// the complaint on err) when either fails.
bool readRows(const QueueAdminOptions& o, const char* command, std::vector<Row>& rows, std::ostream& err) {
    // The configuration must be read before the common database can be connected; both failures
    // report gErrorMsg, which callers turn into exit status 2.
    if (!sfg_ReadSysReg(o.configPath)) {
        err << command << ": " << gErrorMsg << "\n";
        return false;
    }
    if (!cData) db_CreateDataModules();
    if (!cData->ConnectDB_Common()) {
        err << command << ": " << gErrorMsg << "\n";
        return false;
    }
    try {
        // Several rows may match; callers handle each one separately against its own store
        // database.
        const ResultSet rs = cData->CorvaleCommon->query(
            "SELECT * FROM vcServices WITH (NOLOCK) WHERE [Suite] = " + quote("CORVALE") +
            " AND [SvrName] = " + quote("WCSVR") + " AND [DefCO] = " + quote(o.co) +
            " AND [DefBranch] = " + quote(o.branch) + " AND [AppName] = " + quote(o.app));
        for (size_t i = 0; i < rs.rows.size(); ++i) {
            Row r;
            r.appId = whole(cell(rs, i, "AppID"));
            r.app = cell(rs, i, "AppName");
            r.co = cell(rs, i, "DefCO");
            r.branch = cell(rs, i, "DefBranch");
            r.connector = cell(rs, i, "LocDBConnector");
            r.host = cell(rs, i, "LocDBHost");
            r.db = cell(rs, i, "LocDBDBase");
            r.user = cell(rs, i, "LocDBUser");
            r.pswd = cell(rs, i, "LocDBPswd");
            r.url = cell(rs, i, "StoreURL");
            r.key = cell(rs, i, "OAuthConsumerKey");
            r.secret = cell(rs, i, "OAuthConsumerSecret");
            rows.push_back(r);
        }
    } catch (const DbError& e) {
        err << command << ": SQL Error on Table: vcServices: " << e.what() << "\n";
        return false;
    }
    // An empty result counts as a configuration failure, the same as a failed connection.
    if (rows.empty()) {
        err << command << ": NO Company/Branch Settings found : " << o.co << "/" << o.branch << " (application "
            << o.app << ")\n";
        return false;
    }
    return true;
}

// The returned pointer belongs to gData and is only good until CloseDB_COR, which each caller runs
// after finishing a row.
Database* connectStore(const Row& r, const char* command, std::ostream& err) {
    if (!gData) db_CreateDataModules();
    if (!gData->ConnectDB_COR(r.connector, r.host, r.db, r.user, r.pswd)) {
        err << command << ": the store database \"" << r.db << "\" of application " << r.app
            << " cannot be opened: " << gErrorMsg << "\n";
        return nullptr;
    }
    return gData->Corvale.get();
}

// Starts with a space so it can follow a FROM clause directly; callers add further conditions with
// AND.
std::string queueWhere(const Row& r) { return " WHERE [CO] = " + quote(r.co) + " AND [Branch] = " + quote(r.branch); }

// ---- status -------------------------------------------------------------------------------------

nlohmann::ordered_json rowStatus(const QueueAdminOptions& o, const Row& r, Database& db) {
    // Keys are added in order, and printStatus relies on them being present whenever "error" is
    // absent.
    nlohmann::ordered_json j;
    j["application"] = r.app;
    j["appId"] = r.appId;
    j["company"] = r.co;
    j["branch"] = r.branch;
    j["storeDatabase"] = r.db;
    long long waiting = 0, rejected = 0, failed = 0, notCatered = 0, doneRecently = 0;
    // Done triggers ("9") are counted separately below. Statuses other than 0, 1, 2 and 5 are left
    // out of every count.
    const ResultSet counts = db.query("SELECT [Status], COUNT(*) AS N FROM OnlineSvrTrig WITH (NOLOCK)" + queueWhere(r) +
                                      " AND [Status] <> " + quote("9") + " GROUP BY [Status]");
    for (size_t i = 0; i < counts.rows.size(); ++i) {
        const std::string st = sfg_Trim(cell(counts, i, "Status"));
        const long long n = whole(cell(counts, i, "N"));
        if (st == "0") waiting += n;
        else if (st == "1") rejected += n;
        else if (st == "2") failed += n;
        else if (st == "5") notCatered += n;
    }
    const std::time_t now = std::time(nullptr);
    std::string dayAgoDate, dayAgoTime;
    // The cutoff is this moment one day ago, in the queue's text formats. These compare in time
    // order as text, so at 10:00:00 the count takes every later date plus the cutoff date from
    // 10:00:00 on.
    localStamp(now - 86400, dayAgoDate, dayAgoTime);
    doneRecently = whole(cell(db.query("SELECT COUNT(*) AS N FROM OnlineSvrTrig WITH (NOLOCK)" + queueWhere(r) +
                                       " AND [Status] = " + quote("9") + " AND ([ProcessDate] > " + quote(dayAgoDate) +
                                       " OR ([ProcessDate] = " + quote(dayAgoDate) + " AND [ProcessTime] >= " +
                                       quote(dayAgoTime) + "))"),
                              0, "N"));
    j["triggers"] = {{"waiting", waiting},
                     {"failed", failed},
                     {"rejected", rejected},
                     {"notCatered", notCatered},
                     {"doneLast24h", doneRecently}};
    // The waiting trigger with the lowest RecID is used as the oldest; its create stamp gives the
    // age.
    const ResultSet oldest = db.query("SELECT TOP(1) [CreateDate], [CreateTime] FROM OnlineSvrTrig WITH (NOLOCK)" +
                                      queueWhere(r) + " AND [Status] = " + quote("0") + " ORDER BY [RecID]");
    j["oldestWaitingSeconds"] = nullptr;
    if (!oldest.rows.empty()) {
        // An unreadable stamp leaves the age null. A stamp in the future gives 0 rather than a
        // negative age.
        if (auto t = parseStamp(cell(oldest, 0, "CreateDate"), cell(oldest, 0, "CreateTime")))
            j["oldestWaitingSeconds"] = static_cast<long long>(std::max<std::time_t>(0, now - *t));
    }
    // The five most recent rejected or failed triggers, newest first by RecID.
    const ResultSet fails = db.query(
        "SELECT TOP(5) [RecID], [Status], [TxTp], [StockCode], [ProcessDate], [ProcessTime], [ReturnMsg] FROM "
        "OnlineSvrTrig WITH (NOLOCK)" +
        queueWhere(r) + " AND [Status] IN (" + quote("1") + ", " + quote("2") + ") ORDER BY [RecID] DESC");
    j["lastFailures"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < fails.rows.size(); ++i)
        j["lastFailures"].push_back({{"recId", whole(cell(fails, i, "RecID"))},
                                     {"status", sfg_Trim(cell(fails, i, "Status"))},
                                     {"txtp", cell(fails, i, "TxTp")},
                                     {"stockCode", cell(fails, i, "StockCode")},
                                     {"processed", sfg_Trim(cell(fails, i, "ProcessDate") + " " +
                                                            cell(fails, i, "ProcessTime"))},
                                     {"message", cell(fails, i, "ReturnMsg")}});
    // Only today's date is needed, so the time is discarded.
    std::string today, unused;
    localStamp(now, today, unused);
    // The import writes its sales documents as the service user, with the
    // shop order's id as reference.
    j["ordersImportedToday"] = nullptr;
    // An ORDHeader error does not abort the row. It goes into ordersError and the count stays
    // null.
    try {
        j["ordersImportedToday"] = whole(cell(
            db.query("SELECT COUNT(*) AS N FROM ORDHeader WITH (NOLOCK) WHERE [CO] = " + quote(r.co) +
                     " AND [SourceBranch] = " + quote(r.branch) + " AND [DTODate] = " + quote(today) +
                     " AND [DTOUser] = " + quote("SYSTEM")),
            0, "N"));
    } catch (const DbError& e) {
        j["ordersError"] = std::string("SQL Error reading ORDHeader: ") + e.what();
    }
    j["ordersWaitingInShop"] = nullptr;
    // The waiting-order count comes from the X-WP-Total header of the shop's answer. A failed
    // request or a missing header sets shopError and leaves the count null.
    if (!o.noShop) {
        TWooCommerceAPI api(r.url, r.key, r.secret);
        if (api.RetrieveTotalPages(o.orderStatus, "orders", "", 1)) {
            bool found = false;
            const std::string total = api.LastHeader("X-WP-Total", &found);
            if (found) j["ordersWaitingInShop"] = whole(total);
            else j["shopError"] = "the shop's answer has no X-WP-Total header";
        } else {
            j["shopError"] = api.LastErrorMessage();
        }
    }
    return j;
}

// A row with "error" has only its identifying keys, so only the header line and the error are
// printed.
void printStatus(const nlohmann::ordered_json& j, const std::string& orderStatus, std::ostream& out) {
    out << "Application " << j["application"].get<std::string>() << " (AppID " << j["appId"].get<long long>()
        << "), company " << j["company"].get<std::string>() << ", branch " << j["branch"].get<std::string>()
        << ", store database \"" << j["storeDatabase"].get<std::string>() << "\"\n";
    if (j.contains("error")) {
        out << "  ERROR: " << j["error"].get<std::string>() << "\n";
        return;
    }
    const auto& t = j["triggers"];
    // The counts are JSON numbers and are streamed without quotes.
    out << "  Triggers: " << t["waiting"] << " waiting, " << t["failed"] << " failed, " << t["rejected"]
        << " rejected, " << t["notCatered"] << " not catered for, " << t["doneLast24h"]
        << " done in the last 24 hours\n";
    out << "  Oldest waiting trigger: "
        << (j["oldestWaitingSeconds"].is_null() ? std::string("none")
                                                : ageText(j["oldestWaitingSeconds"].get<long long>()) + " old")
        << "\n";
    if (!j["lastFailures"].empty()) {
        out << "  Last failures:\n";
        for (const auto& f : j["lastFailures"])
            out << "    #" << f["recId"] << " [" << f["txtp"].get<std::string>() << "] "
                << f["stockCode"].get<std::string>() << " status " << f["status"].get<std::string>() << " at "
                << f["processed"].get<std::string>() << ": " << f["message"].get<std::string>() << "\n";
    }
    out << "  Orders imported today: ";
    // If the order count is null without ordersError, the query was never reached, and "not read"
    // is shown.
    if (!j["ordersImportedToday"].is_null()) out << j["ordersImportedToday"] << "\n";
    else out << "unknown: " << j.value("ordersError", std::string("not read")) << "\n";
    out << "  Orders waiting in the shop (\"" << orderStatus << "\"): ";
    // There are three outcomes: a count, a shop error, or "not asked" when noShop skipped the
    // shop.
    if (!j["ordersWaitingInShop"].is_null()) out << j["ordersWaitingInShop"] << "\n";
    else if (j.contains("shopError")) out << "unknown: " << j["shopError"].get<std::string>() << "\n";
    else out << "not asked\n";
}

// What the service recorded: its process and last tick ("process"), and
// each row's last tick (into the row's JSON).
nlohmann::ordered_json processStatus(const std::string& path, const ServiceStatus* s, const std::string& why) {
    nlohmann::ordered_json j;
    j["statusFile"] = path;
    if (!s) {
        j["error"] = why;
        return j;
    }
    j["state"] = s->state;
    j["pid"] = s->pid;
    j["host"] = s->host;
    j["started"] = s->startedAt;
    j["updated"] = s->updatedAt;
    j["config"] = s->configPath;
    // A tick number of 0 means the service has recorded no tick yet.
    if (s->tickNumber > 0)
        j["lastTick"] = {{"number", s->tickNumber},
                         {"started", s->tickStartedAt},
                         {"ended", s->tickEndedAt},
                         {"result", s->tickResult},
                         {"idle", s->tickIdle}};
    else
        j["lastTick"] = nullptr;
    // An empty reload time means no reload was recorded.
    if (!s->reloadAt.empty())
        j["lastReload"] = {{"at", s->reloadAt}, {"result", s->reloadResult}, {"message", s->reloadMessage}};
    else
        j["lastReload"] = nullptr;
    return j;
}

// Null when the status file has no entry for this row. Empty strings become JSON null, so the JSON
// output separates unset fields from text.
nlohmann::ordered_json rowTick(const RowStatus* r) {
    if (!r) return nullptr;
    auto orNull = [](const std::string& v) { return v.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(v); };
    return {{"at", orNull(r->lastTickAt)},       {"result", orNull(r->result)},
            {"error", orNull(r->error)},         {"lastError", orNull(r->lastError)},
            {"lastErrorAt", orNull(r->lastErrorAt)}, {"lastOk", orNull(r->lastOkAt)},
            {"failedTicksInARow", r->failedTicksInARow}};
}

// The hint points to --home because the status file path depends on the home folder chosen in
// app_RunStatus.
void printProcess(const nlohmann::ordered_json& p, std::ostream& out) {
    if (p.contains("error")) {
        out << "Service: no status recorded in \"" << p["statusFile"].get<std::string>() << "\" ("
            << p["error"].get<std::string>() << "); give the service's home folder with --home\n";
        return;
    }
    out << "Service: " << p["state"].get<std::string>() << " (process " << p["pid"] << " on "
        << p["host"].get<std::string>() << "), status updated " << p["updated"].get<std::string>() << "\n";
    if (!p["lastTick"].is_null())
        out << "  Last tick: #" << p["lastTick"]["number"] << " ended " << p["lastTick"]["ended"].get<std::string>()
            << ", " << p["lastTick"]["result"].get<std::string>()
            << (p["lastTick"]["idle"].get<bool>() ? " (idle)" : "") << "\n";
    if (!p["lastReload"].is_null())
        out << "  Last reload: " << p["lastReload"]["at"].get<std::string>() << ", "
            << p["lastReload"]["result"].get<std::string>() << ": " << p["lastReload"]["message"].get<std::string>()
            << "\n";
}

void printRowTick(const nlohmann::ordered_json& t, std::ostream& out) {
    if (t.is_null()) {
        out << "  Last tick: none recorded\n";
        return;
    }
    // Converts nulls from rowTick back to empty text for printing.
    auto text = [&t](const char* k) { return t[k].is_null() ? std::string() : t[k].get<std::string>(); };
    out << "  Last tick: " << text("at") << ", " << text("result");
    if (!text("error").empty()) out << ": " << text("error");
    out << "\n";
    // The last error is shown only when the current tick has no error, so the same failure is not
    // printed twice.
    if (!text("lastError").empty() && text("error").empty())
        out << "  Last error: " << text("lastErrorAt") << ": " << text("lastError") << "\n";
}

}  // namespace

// Returns 2 when the rows cannot be read. Otherwise it goes through every row and returns 1 if any
// row had a store, SQL, order or shop error, or its last recorded tick failed.
int app_RunStatus(const QueueAdminOptions& o, std::ostream& out, std::ostream& err) {
    std::vector<Row> rows;
    if (!readRows(o, "status", rows, err)) return 2;
    int rc = 0;
    // The service's own record, in its home folder.
    std::string home = sfg_Trim(o.homePath);
    // The home folder comes from the option first, then the configured home, then the default
    // folder.
    if (home.empty()) home = sfg_Trim(gSettings.home);
    if (home.empty()) home = sfg_DefaultHomeFolder();
    const std::string statusPath = app_StatusFilePath(home, o.app, o.co, o.branch);
    ServiceStatus recorded;
    std::string why;
    // A missing or unreadable status file is not fatal; processStatus records why.
    const bool haveStatus = app_ReadStatusFile(statusPath, recorded, why);
    const nlohmann::ordered_json process = processStatus(statusPath, haveStatus ? &recorded : nullptr, why);
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const Row& r : rows) {
        nlohmann::ordered_json j;
        if (Database* db = connectStore(r, "status", err)) {
            try {
                j = rowStatus(o, r, *db);
                if (j.contains("shopError") || j.contains("ordersError")) rc = 1;
            } catch (const DbError& e) {
                // The fallback object carries the same identifying keys as rowStatus, so
                // printStatus can still print the row.
                j = {{"application", r.app}, {"appId", r.appId}, {"company", r.co}, {"branch", r.branch},
                     {"storeDatabase", r.db}, {"error", std::string("SQL Error reading the queue: ") + e.what()}};
                rc = 1;
            }
            // Closed for each row because the next connectStore call reuses the same shared
            // connection.
            gData->CloseDB_COR();
        } else {
            j = {{"application", r.app}, {"appId", r.appId}, {"company", r.co}, {"branch", r.branch},
                 {"storeDatabase", r.db}, {"error", gErrorMsg}};
            rc = 1;
        }
        // The recorded entry is matched by AppID and store database name.
        const RowStatus* last = haveStatus ? recorded.Row(r.appId, r.db) : nullptr;
        j["lastTick"] = rowTick(last);
        if (last && last->result == "failed") rc = 1;
        all.push_back(j);
    }
    if (o.json) {
        // The JSON output is a single object holding the process record and the array of per-row
        // objects.
        out << nlohmann::ordered_json{{"process", process}, {"services", all}}.dump(2) << "\n";
    } else {
        printProcess(process, out);
        for (const auto& j : all) {
            printStatus(j, o.orderStatus, out);
            printRowTick(j["lastTick"], out);
        }
    }
    return rc;
}

// ---- requeue ------------------------------------------------------------------------------------

int app_RunRequeue(const QueueAdminOptions& o, std::ostream& out, std::ostream& err) {
    // Dashes become slashes so both accepted forms compare as the queue's date text. Parsing with
    // midnight checks that the text is a real date.
    std::string since = sfg_Trim(o.since);
    if (!since.empty()) {
        for (char& c : since)
            if (c == '-') c = '/';
        if (!parseStamp(since, "00:00:00")) {
            err << "requeue: --since " << o.since << " is not a date (yyyy/mm/dd or yyyy-mm-dd)\n";
            return 2;
        }
    }
    // recid 0 means no RecID was given, so at least one real filter is needed before anything is
    // touched.
    if (o.status.empty() && o.txtp.empty() && since.empty() && o.recid == 0) {
        err << "requeue: name the triggers with at least one of --status, --txtp, --since and --recid\n";
        return 2;
    }
    // A status "0" filter would match nothing, because waiting triggers are always excluded below.
    if (sfg_Trim(o.status) == "0") {
        err << "requeue: triggers in status 0 are waiting already\n";
        return 2;
    }
    std::vector<Row> rows;
    if (!readRows(o, "requeue", rows, err)) return 2;
    int rc = 0;
    long long total = 0;
    for (const Row& r : rows) {
        Database* db = connectStore(r, "requeue", err);
        if (!db) {
            rc = 1;
            continue;
        }
        // Waiting triggers are never selected, whatever filters are given.
        std::string where = queueWhere(r) + " AND [Status] <> " + quote("0");
        if (!o.status.empty()) where += " AND [Status] = " + quote(sfg_Trim(o.status));
        // Text comparison on the queue's date format; the given date itself is included.
        if (!since.empty()) where += " AND [ProcessDate] >= " + quote(since);
        if (o.recid != 0) where += " AND [RecID] = " + std::to_string(o.recid);
        try {
            // One transaction per store database, so each store is either fully requeued or left
            // unchanged.
            db->begin();
            const ResultSet rs = db->query(
                "SELECT [RecID], [Status], [TxTp], [StockCode], [ProcessDate], [ProcessTime], [ReturnMsg] "
                "FROM OnlineSvrTrig" + where + " ORDER BY [RecID]");
            std::vector<size_t> chosen;
            // The type prefix is checked here rather than in SQL; --txtp AB matches ABC but not
            // abc or XAB.
            for (size_t i = 0; i < rs.rows.size(); ++i)
                // Like the dispatcher, a type matches by its start, in exact case.
                if (o.txtp.empty() || cell(rs, i, "TxTp").starts_with(o.txtp)) chosen.push_back(i);
            for (size_t i : chosen) {
                if (o.dryRun) {
                    out << "  #" << cell(rs, i, "RecID") << " [" << cell(rs, i, "TxTp") << "] " << cell(rs, i, "StockCode")
                        << " status " << sfg_Trim(cell(rs, i, "Status")) << " at "
                        << sfg_Trim(cell(rs, i, "ProcessDate") + " " + cell(rs, i, "ProcessTime")) << ": "
                        << cell(rs, i, "ReturnMsg") << "\n";
                } else {
                    // The update also requires the status that was selected, so a trigger whose
                    // status changed since then matches no row and is left alone.
                    db->execute("UPDATE OnlineSvrTrig SET [Status] = " + quote("0") +
                                " WHERE [RecID] = " + std::to_string(whole(cell(rs, i, "RecID"))) +
                                " AND [Status] = " + quote(cell(rs, i, "Status")));
                }
            }
            // A dry run only reads, but rolling back still ends the open transaction.
            if (o.dryRun) db->rollback();
            else db->commit();
            // The total counts selected triggers, not rows the UPDATE actually changed.
            total += static_cast<long long>(chosen.size());
            out << (o.dryRun ? "Would requeue " : "Requeued ") << chosen.size() << " trigger(s) of application "
                << r.app << " in store database \"" << r.db << "\".\n";
        } catch (const DbError& e) {
            // On an SQL error, this store's triggers stay as they were; the loop goes on with the
            // next row and the exit status becomes 1.
            db->rollback();
            err << "requeue: SQL Error on the queue of store database \"" << r.db << "\": " << e.what()
                << " (nothing was changed there)\n";
            rc = 1;
        }
        gData->CloseDB_COR();
    }
    // The overall total is printed only when more than one row was processed.
    if (rows.size() > 1) out << (o.dryRun ? "Would requeue " : "Requeued ") << total << " trigger(s) in all.\n";
    return rc;
}

}  // namespace tobrix
