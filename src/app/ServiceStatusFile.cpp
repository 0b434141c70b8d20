/*
 * Converts a ServiceStatus to an indented JSON document and back, and moves it to and from disk.
 * Writing goes from the status through app_StatusToJson to a temporary file named with the process
 * id, which is then renamed over the target. Reading goes from the file through
 * app_StatusFromJson, which fills the caller's status only after the whole document has been
 * accepted. Sections that are empty in memory (no tick yet, no reload) are written as null and
 * read back as defaults, so a round trip keeps them empty.
 */
#include "app/ServiceStatusFile.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace tobrix {

using Json = nlohmann::ordered_json;

namespace {

// Keeps letters, digits, '-', '_' and '.' and writes every other byte as '%' plus two upper-case
// hex digits, so "A/B c" becomes "A%2FB%20c" and no name can add a path separator. Each char is
// read as unsigned so bytes above 127 give two hex digits and isalnum gets a valid argument;
// hex[4] holds "%XX" plus its terminator.
std::string fileSafe(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Empty strings become JSON null rather than "", and text() reads null back as "", so both forms
// load as the same empty value.
Json orNull(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

// Missing members and members of another type both read as "", so a file lacking a member still
// loads.
std::string text(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only integral JSON numbers count; a float or a string such as "12" reads as 0.
long long whole(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

}  // namespace

// Converts through time_t, so fractions of a second are dropped, and uses localtime_r for the
// local zone. strftime's %z gives "+HHMM", and the colon goes in before its last two characters.
std::string app_IsoTime(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
    std::string s = buf;
    // "+0100" -> "+01:00"
    if (s.size() >= 5 && (s[s.size() - 5] == '+' || s[s.size() - 5] == '-')) s.insert(s.size() - 2, ":");
    return s;
}

// Linear search returning the first match; the pointer points into rows, so it is invalid once
// rows grows or is reassigned.
RowStatus* ServiceStatus::Row(long long appId, const std::string& storeDatabase) {
    for (RowStatus& r : rows)
        if (r.appId == appId && r.storeDatabase == storeDatabase) return &r;
    return nullptr;
}

const RowStatus* ServiceStatus::Row(long long appId, const std::string& storeDatabase) const {
    for (const RowStatus& r : rows)
        if (r.appId == appId && r.storeDatabase == storeDatabase) return &r;
    return nullptr;
}

std::string app_StatusFilePath(const std::string& homeFolder, const std::string& app, const std::string& co,
                               const std::string& branch) {
    // A slash is added only when home is non-empty and lacks one; an empty home gives a bare file
    // name, relative to the working directory.
    std::string home = homeFolder;
    if (!home.empty() && home.back() != '/') home += '/';
    return home + "tobrix-status-" + fileSafe(app) + "-" + fileSafe(co) + "-" + fileSafe(branch) + ".json";
}

std::string app_StatusToJson(const ServiceStatus& s) {
    Json j;
    j["format"] = ServiceStatus::kFormat;
    j["service"] = {{"application", s.application}, {"company", s.company}, {"branch", s.branch}};
    j["process"] = {{"pid", s.pid},
                    {"host", s.host},
                    {"state", s.state},
                    {"started", orNull(s.startedAt)},
                    {"updated", orNull(s.updatedAt)},
                    {"config", s.configPath}};
    // A tickNumber of 0 means no tick has run, so the whole section becomes null instead of an
    // object of empty times.
    if (s.tickNumber > 0)
        j["lastTick"] = {{"number", s.tickNumber},
                         {"started", s.tickStartedAt},
                         {"ended", s.tickEndedAt},
                         {"result", s.tickResult},
                         {"idle", s.tickIdle}};
    else
        j["lastTick"] = nullptr;
    // A non-empty reloadAt alone marks that a reload happened; result and message are written as
    // they are.
    if (!s.reloadAt.empty())
        j["lastReload"] = {{"at", s.reloadAt}, {"result", s.reloadResult}, {"message", s.reloadMessage}};
    else
        j["lastReload"] = nullptr;
    j["rows"] = Json::array();
    for (const RowStatus& r : s.rows)
        j["rows"].push_back({{"appId", r.appId},
                             {"storeDatabase", r.storeDatabase},
                             {"lastTick", orNull(r.lastTickAt)},
                             {"result", orNull(r.result)},
                             {"error", orNull(r.error)},
                             {"lastError", orNull(r.lastError)},
                             {"lastErrorAt", orNull(r.lastErrorAt)},
                             {"lastOk", orNull(r.lastOkAt)},
                             {"failedTicksInARow", r.failedTicksInARow}});
    // Two-space indent and a trailing newline; ordered_json keeps members in insertion order, so
    // the file reads in the order built here.
    return j.dump(2) + "\n";
}

// Parses into a local ServiceStatus and moves it into s only at the end, so on any false return s
// is unchanged and why names the check that failed.
bool app_StatusFromJson(const std::string& textIn, ServiceStatus& s, std::string& why) {
    Json j;
    try {
        j = Json::parse(textIn);
    } catch (const std::exception& e) {
        why = std::string("not JSON: ") + e.what();
        return false;
    }
    if (!j.is_object() || !j.contains("format") || !j["format"].is_number_integer()) {
        why = "not a status document (no format number)";
        return false;
    }
    // Formats up to kFormat are accepted; a newer number is refused rather than read partly.
    // Members not read below are ignored.
    if (j["format"].get<long long>() > ServiceStatus::kFormat) {
        why = "written by a newer version (format " + std::to_string(j["format"].get<long long>()) + ")";
        return false;
    }
    ServiceStatus out;
    if (auto it = j.find("service"); it != j.end() && it->is_object()) {
        out.application = text(*it, "application");
        out.company = text(*it, "company");
        out.branch = text(*it, "branch");
    }
    if (auto it = j.find("process"); it != j.end() && it->is_object()) {
        out.pid = whole(*it, "pid");
        out.host = text(*it, "host");
        out.state = text(*it, "state");
        out.startedAt = text(*it, "started");
        out.updatedAt = text(*it, "updated");
        out.configPath = text(*it, "config");
    }
    if (auto it = j.find("lastTick"); it != j.end() && it->is_object()) {
        out.tickNumber = whole(*it, "number");
        out.tickStartedAt = text(*it, "started");
        out.tickEndedAt = text(*it, "ended");
        out.tickResult = text(*it, "result");
        out.tickIdle = it->value("idle", false);
    }
    if (auto it = j.find("lastReload"); it != j.end() && it->is_object()) {
        out.reloadAt = text(*it, "at");
        out.reloadResult = text(*it, "result");
        out.reloadMessage = text(*it, "message");
    }
    if (auto it = j.find("rows"); it != j.end() && it->is_array()) {
        for (const Json& r : *it) {
            // Entries that are not objects are skipped, so one bad row drops only itself.
            if (!r.is_object()) continue;
            RowStatus row;
            row.appId = whole(r, "appId");
            row.storeDatabase = text(r, "storeDatabase");
            row.lastTickAt = text(r, "lastTick");
            row.result = text(r, "result");
            row.error = text(r, "error");
            row.lastError = text(r, "lastError");
            row.lastErrorAt = text(r, "lastErrorAt");
            row.lastOkAt = text(r, "lastOk");
            row.failedTicksInARow = static_cast<int>(whole(r, "failedTicksInARow"));
            out.rows.push_back(row);
        }
    }
    s = std::move(out);
    return true;
}

bool app_WriteStatusFile(const std::string& path, const ServiceStatus& status, std::string& why) {
    // The temporary name carries the pid, so two processes writing the same status never share a
    // temporary file, and it sits beside the target so the rename stays within one directory.
    const std::string tmp = path + ".tmp-" + std::to_string(getpid());
    const std::string body = app_StatusToJson(status);
    // errno is cleared so a stale value is not reported; if the stream fails without setting it,
    // the generic reason is used.
    errno = 0;
    {
        // The inner scope closes the stream before the rename, so every byte has been handed to
        // the OS first.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (f) f << body;
        if (f) f.flush();
        if (!f) {
            why = errno ? std::strerror(errno) : "cannot be written";
            // The partial temporary file is removed on each failure path, so none are left beside
            // the status file.
            std::remove(tmp.c_str());
            return false;
        }
    }
    // rename replaces the target in one step, so a reader sees either the old whole file or the
    // new one, never a half-written one.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        why = std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool app_ReadStatusFile(const std::string& path, ServiceStatus& status, std::string& why) {
    std::ifstream f(path, std::ios::binary);
    // Any open failure, including a lack of permission, is reported as "no such file".
    if (!f) {
        why = "no such file";
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return app_StatusFromJson(ss.str(), status, why);
}

}  // namespace tobrix
