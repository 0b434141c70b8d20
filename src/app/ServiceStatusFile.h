// What the running service tells `tobrix status`: one small JSON file per
// service (application, company and branch) in its home folder, rewritten
// whole (write and rename) at start-up, after every tick, on a reload and
// when the service stops. The service never creates tables in the ERP's
// databases, so this file is where the service's own state lives.
//
// The document has a format number; readers ignore members they do not
// know, so that later versions can add sections (the queue lock's holder,
// counts) without breaking older readers.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tobrix {

// The last `tobrix reconcile` of a service row (written by that command, kept
// by the service when it rewrites the file).
struct ReconcileRecord {
    std::string at;          // ISO 8601 with the UTC offset; "" when none was recorded
    std::string result;      // "in sync", "drift" or "not compared"
    std::string summary;     // the differences per kind ("prices 2, stock 1"), or why it could not compare
    long long differences = 0;
    long long repairsQueued = 0;  // trigger rows --fix wrote
    bool fix = false;             // run with --fix
};

// A service row's last tick.
struct RowStatus {
    long long appId = 0;
    std::string storeDatabase;
    std::string lastTickAt;  // when the row's part of the last tick ended (ISO 8601 with the UTC offset)
    std::string result;      // "ok", "failed", "paused" (outside its window), "skipped" (queue held elsewhere)
    std::string error;       // why this tick failed ("" unless result is "failed")
    std::string lastError, lastErrorAt;  // the most recent failure, kept after later successes
    std::string lastOkAt;
    int failedTicksInARow = 0;
    std::string lastTickStartedAt;  // when the row's part of the last tick began
    ReconcileRecord reconcile;  // the last reconcile (at "" when none)
};

struct ServiceStatus {
    static constexpr int kFormat = 1;
    std::string application, company, branch;
    // The process that writes the file.
    long long pid = 0;
    std::string host;
    std::string state;  // "starting", "running", "stopped", "closed"
    std::string startedAt, updatedAt, configPath;
    // The last tick ("" and 0 before the first one).
    long long tickNumber = 0;
    std::string tickStartedAt, tickEndedAt;
    std::string tickResult;  // "ok" or "failed"
    bool tickIdle = false;   // nothing was waiting and nothing failed
    // The last reload (SIGHUP).
    std::string reloadAt, reloadResult, reloadMessage;  // result: "applied" or "refused"
    std::vector<RowStatus> rows;

    // The row of that application id and store database; nullptr when absent.
    RowStatus* Row(long long appId, const std::string& storeDatabase);
    const RowStatus* Row(long long appId, const std::string& storeDatabase) const;
};

// A moment as ISO 8601 local time with its UTC offset ("2024-12-11T12:00:00+01:00").
std::string app_IsoTime(std::chrono::system_clock::time_point t);

// "<home>/tobrix-status-<APP>-<CO>-<BRANCH>.json", the three names with
// every character outside letters, digits, "-", "_" and "." written as
// "%xx" so that any name makes one file name.
std::string app_StatusFilePath(const std::string& homeFolder, const std::string& app, const std::string& co,
                               const std::string& branch);

std::string app_StatusToJson(const ServiceStatus& status);
bool app_StatusFromJson(const std::string& text, ServiceStatus& status, std::string& why);
// Writes the file whole: a temporary file beside it, then a rename. False with the reason.
// The reconcile records are another process's: those in the file (newer
// than the status's own) are kept, and copied into `status` when it is
// given as `merged`. An advisory lock on the file's folder keeps the service and
// `tobrix reconcile` from writing at the same time.
bool app_WriteStatusFile(const std::string& path, const ServiceStatus& status, std::string& why,
                         ServiceStatus* merged = nullptr);
// One line on the last reconcile of the service's rows, for the window:
// "Last reconcile: 2026-12-14 07:05, drift: prices 2 (2 repairs queued)";
// "Last reconcile: none recorded" when there is none. With several rows the
// newest record, named by its application id.
std::string app_ReconcileText(const ServiceStatus& status);
// The same for one record, without the "Last reconcile: " ("" when none).
std::string app_ReconcileRecordText(const ReconcileRecord& record);
// Records the reconcile of one service row in the status file (made when
// missing, with only the service's names and that row), under the same lock.
bool app_RecordReconcile(const std::string& path, const std::string& app, const std::string& co,
                         const std::string& branch, long long appId, const std::string& storeDatabase,
                         const ReconcileRecord& record, std::string& why);
// False with the reason when the file is missing or not a status document.
bool app_ReadStatusFile(const std::string& path, ServiceStatus& status, std::string& why);

}  // namespace tobrix
