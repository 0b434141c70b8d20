#include "db/MachineConfig.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/SysFuncGlobal.h"

namespace tobrix {

std::string gCmnHost, gCmnUser, gCmnPswd, gCmnDBName;
std::string gLocHost, gLocUser, gLocPswd, gLocDBName;
ServiceSettings gSettings;
std::string gSysRegPath;

namespace {

// A whole number from [Tobrix] (seconds, tries, milliseconds: `unit`): the
// default when the key is missing or blank; false with gErrorMsg set when the
// value is not a number or outside least..most.
bool readWhole(const IniFile& ini, const char* key, long least, long most, const char* unit, long& out) {
    const std::string text = sfg_Trim(ini.read("Tobrix", key, ""));
    if (text.empty()) return true;
    long v = 0;
    size_t used = 0;
    bool ok = text.find_first_not_of("0123456789+-") == std::string::npos;
    if (ok) {
        try {
            v = std::stol(text, &used);
        } catch (...) {
            ok = false;
        }
    }
    if (!ok || used != text.size() || v < least || v > most) {
        gErrorMsg = "[Tobrix] " + std::string(key) + "=" + text + " is not valid: give a whole number of " + unit +
                    " from " + std::to_string(least) + " to " + std::to_string(most) + " (or leave it out for " +
                    std::to_string(out) + ").";
        return false;
    }
    out = v;
    return true;
}

bool readSeconds(const IniFile& ini, const char* key, long least, long& out) {
    return readWhole(ini, key, least, 86400, "seconds", out);
}

bool readPort(const IniFile& ini, std::string& out) {
    out = sfg_Trim(ini.read("Tobrix", "SqlServerPort", ""));
    if (out.empty()) return true;
    const bool digits = out.size() <= 5 && out.find_first_not_of("0123456789") == std::string::npos;
    if (digits && std::stol(out) >= 1 && std::stol(out) <= 65535) return true;
    gErrorMsg = "[Tobrix] SqlServerPort=" + out + " is not valid: give a TCP port from 1 to 65535 (or leave it empty).";
    return false;
}

}  // namespace

bool IniFile::load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    parse(ss.str());
    return true;
}

void IniFile::parse(std::string_view text) {
    sections_.clear();
    std::string current;
    bool inSection = false;
    size_t pos = 0;
    // A UTF-8 byte-order mark at the start is not part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        std::string line = sfg_Trim(raw);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            current = sfg_Lower(sfg_Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            inSection = true;
            sections_[current];
            continue;
        }
        if (!inSection) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = sfg_Lower(sfg_Trim(line.substr(0, eq)));
        std::string value = sfg_Trim(line.substr(eq + 1));
        if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                  (value.front() == '\'' && value.back() == '\'')))
            value = value.substr(1, value.size() - 2);
        auto& sec = sections_[current];
        if (!key.empty() && sec.find(key) == sec.end()) sec.emplace(key, value);
    }
}

std::string IniFile::read(std::string_view section, std::string_view key, const std::string& def) const {
    auto s = sections_.find(sfg_Lower(section));
    if (s == sections_.end()) return def;
    auto k = s->second.find(sfg_Lower(key));
    return k == s->second.end() ? def : k->second;
}

bool IniFile::has(std::string_view section, std::string_view key) const {
    auto s = sections_.find(sfg_Lower(section));
    return s != sections_.end() && s->second.count(sfg_Lower(key)) > 0;
}

void sfg_ResetSysReg() {
    gCmnHost = gCmnUser = gCmnPswd = gCmnDBName = "";
    gLocHost = gLocUser = gLocPswd = gLocDBName = "";
    gSettings = ServiceSettings{};
    gSysRegPath.clear();
}

bool sfg_ReadSysReg(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        gErrorMsg = "Machine configuration file not found: \"" + path + "\".";
        return false;
    }
    if (std::filesystem::is_directory(path, ec)) {
        gErrorMsg = "The machine configuration \"" + path + "\" is a folder, not a file.";
        return false;
    }
    IniFile ini;
    errno = 0;
    if (!ini.load(path)) {
        gErrorMsg = "The machine configuration file \"" + path + "\" cannot be read: " +
                    (errno ? std::strerror(errno) : "unknown error") + ".";
        return false;
    }
    gCmnConnector = ini.read("Common", "Connector", "SQLOLEDB.1");
    gCmnHost = ini.read("Common", "Host", "");
    gCmnUser = ini.read("Common", "User", "");
    gCmnPswd = ini.read("Common", "Pswd", "");
    gCmnDBName = ini.read("Common", "DBName", "");
    gLocConnector = ini.read("Local", "Connector", "SQLOLEDB.1");
    gLocHost = ini.read("Local", "Host", "");
    gLocUser = ini.read("Local", "User", "");
    gLocPswd = ini.read("Local", "Pswd", "");
    gLocDBName = ini.read("Local", "DBName", "");
    if (sfg_Trim(gLocConnector).empty()) gLocConnector = gDBConnector.empty() ? "SQLOLEDB.1" : gDBConnector;
    if (sfg_Trim(gCmnConnector).empty()) gCmnConnector = gDBConnector.empty() ? "SQLOLEDB.1" : gDBConnector;

    // A setting that is not valid stops start-up with the reason: silently
    // taking the default would hide the mistake.
    ServiceSettings s;
    s.home = ini.read("Tobrix", "Home", s.home);
    s.servicePassword = ini.read("Tobrix", "ServicePassword", s.servicePassword);
    s.sqlServerDriver = ini.read("Tobrix", "SqlServerDriver", s.sqlServerDriver);
    s.caFile = ini.read("Tobrix", "CAFile", s.caFile);
    s.sqlTrace = ini.read("Tobrix", "SQLTrace", s.sqlTrace);
    if (!readPort(ini, s.sqlServerPort) || !readSeconds(ini, "HttpConnectTimeout", 1, s.httpConnectTimeout) ||
        !readSeconds(ini, "HttpTimeout", 1, s.httpTimeout) ||
        !readSeconds(ini, "SqlLoginTimeout", 1, s.sqlLoginTimeout) ||
        !readSeconds(ini, "SqlQueryTimeout", 0, s.sqlQueryTimeout) ||
        !readWhole(ini, "HttpRetries", 0, 10, "tries", s.httpRetries) ||
        !readWhole(ini, "HttpRetryWaitMs", 1, 60000, "milliseconds", s.httpRetryWaitMs) ||
        !readSeconds(ini, "HttpRetryAfterMax", 0, s.httpRetryAfterMax) ||
        !readSeconds(ini, "HttpCallDeadline", 1, s.httpCallDeadline) ||
        !readWhole(ini, "TriggersPerPass", 1, 100000, "rows", s.triggersPerPass)) {
        gErrorMsg = "The machine configuration \"" + path + "\" holds a setting that is not valid." + kCR + gErrorMsg;
        return false;
    }
    const std::string batch = sfg_Upper(sfg_Trim(ini.read("Tobrix", "BatchPublishing", "")));
    s.batchPublishing = !(batch == "N" || batch == "NO" || batch == "0" || batch == "FALSE" || batch == "OFF");
    gSettings = s;
    gSysRegPath = path;
    return true;
}

}  // namespace tobrix
