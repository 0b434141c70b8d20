// The machine configuration file: classic INI, read the way the Windows
// profile functions read it.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tobrix {

class IniFile {
public:
    // False when the file cannot be read.
    bool load(const std::string& path);
    void parse(std::string_view text);
    // Sections and keys ignore case; the first occurrence wins; values are
    // trimmed and one pair of enclosing quotes is removed. A ";" inside a value
    // is part of the value (no inline comments); lines starting with ";" or "#"
    // are comments.
    std::string read(std::string_view section, std::string_view key, const std::string& def) const;
    bool has(std::string_view section, std::string_view key) const;

private:
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

// [Common] and [Local] globals, filled by sfg_ReadSysReg.
extern std::string gCmnHost, gCmnUser, gCmnPswd, gCmnDBName;
extern std::string gLocHost, gLocUser, gLocPswd, gLocDBName;

// Settings of this service ([Tobrix] section), with their defaults.
struct ServiceSettings {
    std::string home;                         // Home: writable folder (SQL error files, TEMP ...)
    std::string servicePassword = "QUOBAT";   // ServicePassword: the service user's password
    std::string sqlServerDriver = "FreeTDS";  // SqlServerDriver: ODBC driver for SQL Server
    std::string sqlServerPort;                // SqlServerPort: optional port for that driver
    std::string caFile;                       // CAFile: extra CA certificates for the shop
    long httpConnectTimeout = 15;             // HttpConnectTimeout: seconds
    long httpTimeout = 120;                   // HttpTimeout: seconds for a whole request
    // Shop calls that meet a passing fault (connection refused or cut, time-out,
    // 429, 502/503/504, a host's 500 page) are tried again, waiting
    // HttpRetryWaitMs, then twice that, and so on (with jitter), or what the
    // shop's Retry-After asks up to HttpRetryAfterMax seconds, all within
    // HttpCallDeadline seconds from the first try.
    long httpRetries = 3;                     // HttpRetries: tries after the first (0: none)
    long httpRetryWaitMs = 1000;              // HttpRetryWaitMs: first wait between tries
    long httpRetryAfterMax = 60;              // HttpRetryAfterMax: longest Retry-After honoured
    long httpCallDeadline = 300;              // HttpCallDeadline: seconds for one call with its retries
    long sqlLoginTimeout = 15;                // SqlLoginTimeout: seconds to connect and log in to SQL Server
    long sqlQueryTimeout = 300;               // SqlQueryTimeout: seconds for one SQL batch; 0: no limit
    std::string sqlTrace;                     // SQLTrace: file that receives every SQL text sent
    bool batchPublishing = true;              // BatchPublishing: price and stock triggers published together ("N": one by one)
    long triggersPerPass = 1000;              // TriggersPerPass: waiting queue rows one outbound pass takes
};
extern ServiceSettings gSettings;

// The configuration file in use (set by sfg_ReadSysReg).
extern std::string gSysRegPath;

// Reads the machine configuration. False, with the reason in gErrorMsg, when
// the file does not exist, cannot be read (a folder, no permission) or holds
// a setting of this service that is not valid (a time-out that is not a
// whole number of seconds, a port out of range).
bool sfg_ReadSysReg(const std::string& path);
// Resets the configuration globals to their defaults (tests).
void sfg_ResetSysReg();

}  // namespace tobrix
