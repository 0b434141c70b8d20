// The machine configuration file: classic INI, read the way the Windows
// profile functions read it, and checked line by line so that a mistake is
// named instead of taken in silence.
//
// Remarks go on a line of their own (the first character ";" or "#"). Text
// after a value is part of the value, as the profile functions and the
// suite's other programs read it; a value that looks as if it carries a
// remark (it starts with ";" or "#", or holds " ;" or " #") gets a warning.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tobrix {

// What the check of a configuration found, with the line it is on (0: the
// file as a whole). Errors make the configuration unusable; warnings and
// notes are logged and the service runs.
struct ConfigNote {
    enum Level { Note, Warning, Error };
    Level level = Warning;
    int line = 0;
    std::string text;  // starts with "line N: " when it names a line
};

class IniFile {
public:
    // One "key=value" line as written.
    struct Entry {
        std::string section;  // lower case; "" before the first section
        std::string key;      // lower case
        std::string name;     // the key as written
        std::string value;    // trimmed, one pair of enclosing quotes removed
        int line = 0;
        bool quoted = false;
    };
    struct Section {
        std::string name;  // as written
        int line = 0;
    };

    // False when the file cannot be read.
    bool load(const std::string& path);
    void parse(std::string_view text);
    // Sections and keys ignore case; the first occurrence wins; values are
    // trimmed and one pair of enclosing quotes is removed. A ";" inside a value
    // is part of the value (no inline comments); lines starting with ";" or "#"
    // are comments.
    std::string read(std::string_view section, std::string_view key, const std::string& def) const;
    bool has(std::string_view section, std::string_view key) const;
    // The line of the first occurrence of a key, 0 when absent.
    int lineOf(std::string_view section, std::string_view key) const;

    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<Section>& sections() const { return sectionList_; }
    // Lines that are neither a section, a key=value line nor a remark.
    const std::vector<int>& junkLines() const { return junk_; }

private:
    std::map<std::string, std::map<std::string, std::string>> sections_;
    std::vector<Entry> entries_;
    std::vector<Section> sectionList_;
    std::vector<int> junk_;
};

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
    // StartupRetryTime: seconds during which start-up keeps trying a common
    // database it cannot reach (0: one try), before the process ends with a
    // status its supervisor restarts.
    long startupRetryTime = 300;
    // FoldIdleTicks: ticks that find nothing to do are folded into one log
    // line per hour. -1 (not set): the front end's default (on without a
    // window); 0 off; 1 on.
    int foldIdleTicks = -1;
    // The order import: the longest order it takes, the time one import pass
    // may run, and the stock item that books the shop's fee lines.
    long maxOrderLines = 500;                 // MaxOrderLines: lines of one order (a longer one is refused)
    long orderImportDeadline = 900;           // OrderImportDeadline: seconds for one import pass (the rest waits)
    std::string feeItem;                      // FeeItem: stock code of fee lines ("": fee lines are not booked)
    // What publishing may send: a price or stock figure outside these is
    // refused with the item named (a mistyped price, an overflowed balance).
    double publishPriceMin = 0.01;            // PublishPriceMin: lowest price sent to the shop
    double publishPriceMax = 1000000;         // PublishPriceMax: highest price sent to the shop
    long publishStockMax = 1000000;           // PublishStockMax: stock figures sent lie within -max..max
    long reconcileOrderDays = 30;             // ReconcileOrderDays: shop orders `tobrix reconcile` compares (last N days)
    long triggersPerPass = 1000;              // TriggersPerPass: waiting queue rows one outbound pass takes
};

// Everything the file sets, as one value: read without touching the
// globals (a reload checks it first), then applied.
struct MachineConfig {
    std::string cmnConnector = "SQLOLEDB.1", cmnHost, cmnUser, cmnPswd, cmnDBName;
    std::string locConnector = "SQLOLEDB.1", locHost, locUser, locPswd, locDBName;
    ServiceSettings settings;
    std::string path;

    // True when the common database is reached the same way in both.
    bool SameCommonDatabase(const MachineConfig& other) const;
};

// [Common] and [Local] globals, filled by sfg_ReadSysReg.
extern std::string gCmnHost, gCmnUser, gCmnPswd, gCmnDBName;
extern std::string gLocHost, gLocUser, gLocPswd, gLocDBName;
extern ServiceSettings gSettings;

// The configuration file in use (set by sfg_ReadSysReg).
extern std::string gSysRegPath;
// The warnings and notes of the last sfg_ReadSysReg (its errors are in gErrorMsg).
extern std::vector<ConfigNote> gSysRegNotes;

// Reads and checks a configuration file without touching the globals. False,
// with the reason in `error`, when the file does not exist, cannot be read
// (a folder, no permission) or holds an error: a setting of this service
// that is not valid (a time-out that is not a whole number of seconds, a port
// out of range, a switch that is neither Y nor N, a connector the service
// does not know) or a key of this service given twice. `notes` receives
// every finding, errors included, in line order.
bool sfg_LoadSysReg(const std::string& path, MachineConfig& out, std::vector<ConfigNote>& notes, std::string& error);
// Sets the globals from a configuration.
void sfg_ApplySysReg(const MachineConfig& config);
// The configuration the globals hold.
MachineConfig sfg_CurrentSysReg();

// sfg_LoadSysReg, then sfg_ApplySysReg; false with the reason in gErrorMsg
// (the globals are left as they were). The warnings and notes go to gSysRegNotes.
bool sfg_ReadSysReg(const std::string& path);
// Resets the configuration globals to their defaults (tests).
void sfg_ResetSysReg();

// True when `connector` names a connector the service knows: SQLite, a SQL
// Server provider or driver name, or "ODBC:<driver>" (blank: the default).
bool sfg_KnownConnector(std::string_view connector);

// The number of single-character edits between two texts, without regard
// to case (the nearest known name for a misspelt one).
size_t sfg_EditDistance(std::string_view a, std::string_view b);

}  // namespace tobrix
