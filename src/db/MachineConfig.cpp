#include "db/MachineConfig.h"

#include <fstream>
#include <sstream>

#include "db/SysFuncGlobal.h"

namespace tobrix {

std::string gCmnHost, gCmnUser, gCmnPswd, gCmnDBName;
std::string gLocHost, gLocUser, gLocPswd, gLocDBName;
ServiceSettings gSettings;
std::string gSysRegPath;

namespace {
long toLong(const std::string& s, long def) {
    try {
        size_t used = 0;
        long v = std::stol(s, &used);
        return used == s.size() && v > 0 ? v : def;
    } catch (...) {
        return def;
    }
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
    IniFile ini;
    if (!ini.load(path)) return false;
    gSysRegPath = path;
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

    ServiceSettings d;
    gSettings.home = ini.read("Tobrix", "Home", d.home);
    gSettings.servicePassword = ini.read("Tobrix", "ServicePassword", d.servicePassword);
    gSettings.sqlServerDriver = ini.read("Tobrix", "SqlServerDriver", d.sqlServerDriver);
    gSettings.sqlServerPort = ini.read("Tobrix", "SqlServerPort", d.sqlServerPort);
    gSettings.caFile = ini.read("Tobrix", "CAFile", d.caFile);
    gSettings.httpConnectTimeout = toLong(ini.read("Tobrix", "HttpConnectTimeout", ""), d.httpConnectTimeout);
    gSettings.httpTimeout = toLong(ini.read("Tobrix", "HttpTimeout", ""), d.httpTimeout);
    gSettings.sqlTrace = ini.read("Tobrix", "SQLTrace", d.sqlTrace);
    const std::string batch = sfg_Upper(sfg_Trim(ini.read("Tobrix", "BatchPublishing", "")));
    gSettings.batchPublishing = !(batch == "N" || batch == "NO" || batch == "0" || batch == "FALSE" || batch == "OFF");
    return true;
}

}  // namespace tobrix
