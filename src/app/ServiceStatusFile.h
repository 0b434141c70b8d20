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

// A service row's last tick.
struct RowStatus {
    long long appId = 0;
    std::string storeDatabase;
    std::string lastTickAt;  // ISO 8601 with the UTC offset
    std::string result;      // "ok", "failed", "paused" (outside its window), "skipped" (queue held elsewhere)
    std::string error;       // why this tick failed ("" unless result is "failed")
    std::string lastError, lastErrorAt;  // the most recent failure, kept after later successes
    std::string lastOkAt;
    int failedTicksInARow = 0;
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
bool app_WriteStatusFile(const std::string& path, const ServiceStatus& status, std::string& why);
// False with the reason when the file is missing or not a status document.
bool app_ReadStatusFile(const std::string& path, ServiceStatus& status, std::string& why);

}  // namespace tobrix
