/*
 * Reads the machine configuration, an INI file shared with other programs, into a MachineConfig
 * and, on success, into process-wide globals. sfg_LoadSysReg loads and parses the file through
 * IniFile, then lets Checker report its shape: junk lines, unknown or misspelt sections and keys,
 * repeats, and remark signs inside values. It then reads each [Tobrix] setting with a
 * range-checked helper, which leaves the default in place and adds an Error note on bad text. Any
 * Error makes the load fail with a message listing them. sfg_ReadSysReg joins loading with
 * sfg_ApplySysReg, and sfg_CurrentSysReg rebuilds a MachineConfig from the globals.
 */
#include "db/MachineConfig.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/NumberText.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

// Last applied configuration, written by sfg_ApplySysReg and read back by sfg_CurrentSysReg.
std::string gCmnHost, gCmnUser, gCmnPswd, gCmnDBName;
std::string gLocHost, gLocUser, gLocPswd, gLocDBName;
ServiceSettings gSettings;
std::string gSysRegPath;
// After a successful read, all notes (which then hold no errors). After a failed read, only the
// Warning and Note entries.
std::vector<ConfigNote> gSysRegNotes;

namespace {

// The sections and keys this service reads. [Common] and [Local] are shared
// with the suite's other programs, which keep keys and sections of their own
// in the same file; [Tobrix] is this service's alone.
struct KnownSection {
    const char* name;
    std::vector<const char*> keys;
    // True only for [Tobrix]. An unknown key there is a Warning, while in a shared section it is
    // only a Note.
    bool ours;
};
const std::vector<KnownSection>& knownSections() {
    // A function-local static built on first use. findSection and unknownKey hand out pointers
    // into it, which stay valid for the rest of the program.
    static const std::vector<KnownSection> known = {
        {"Common", {"Connector", "Host", "User", "Pswd", "DBName"}, false},
        {"Local", {"Connector", "Host", "User", "Pswd", "DBName"}, false},
        {"Tobrix",
         {"Home", "ServicePassword", "SqlServerDriver", "SqlServerPort", "CAFile", "HttpConnectTimeout", "HttpTimeout",
          "HttpRetries", "HttpRetryWaitMs", "HttpRetryAfterMax", "HttpCallDeadline", "SqlLoginTimeout",
          "SqlQueryTimeout", "SQLTrace", "BatchPublishing", "StartupRetryTime", "FoldIdleTicks", "FeeItem",
          "MaxOrderLines", "OrderImportDeadline", "PublishPriceMin", "PublishPriceMax", "PublishStockMax",
          "ReconcileOrderDays", "TriggersPerPass"},
         true},
    };
    return known;
}

// Values never repeated in a message.
bool isSecretKey(std::string_view key) { return sfg_SameText(key, "Pswd") || sfg_SameText(key, "ServicePassword"); }

const KnownSection* findSection(std::string_view name) {
    for (const KnownSection& s : knownSections())
        if (sfg_SameText(s.name, name)) return &s;
    return nullptr;
}

const char* findKey(const KnownSection& s, std::string_view key) {
    for (const char* k : s.keys)
        if (sfg_SameText(k, key)) return k;
    return nullptr;
}

// Close enough to be a misspelling of `known`.
bool near(std::string_view written, std::string_view known) {
    const size_t d = sfg_EditDistance(written, known);
    // The allowed distance grows with the known name: 2 edits for names of 5 or more characters, 1
    // for shorter ones. Examples: "Comon" vs "Common" is 1 and counts; "Hoxx" vs "Host" is 2
    // against a limit of 1 and does not.
    return d <= (known.size() >= 5 ? 2u : 1u);
}

std::string lineText(int line) { return line > 0 ? "line " + std::to_string(line) + ": " : ""; }

class Checker {
public:
    Checker(const IniFile& ini, std::vector<ConfigNote>& notes) : ini_(ini), notes_(notes) {}

    void add(ConfigNote::Level level, int line, const std::string& text) {
        notes_.push_back(ConfigNote{level, line, lineText(line) + text});
        // Only Error notes are counted; sfg_LoadSysReg fails when this count is above zero.
        if (level == ConfigNote::Error) ++errors_;
    }
    int errors() const { return errors_; }

    // The file's shape: junk, keys outside sections, unknown sections and
    // keys, keys given twice, values that look as if they carry a remark.
    void checkShape() {
        for (int line : ini_.junkLines())
            add(ConfigNote::Warning, line,
                "this line is neither a [section], a key=value setting nor a remark (a line starting with ; or #); "
                "it is ignored.");
        for (const IniFile::Section& s : ini_.sections()) {
            if (findSection(s.name)) continue;
            const KnownSection* close = nullptr;
            for (const KnownSection& k : knownSections())
                if (near(s.name, k.name)) close = &k;
            if (close)
                add(ConfigNote::Warning, s.line,
                    "section [" + s.name + "] is not read by this service; did you mean [" + close->name +
                        "]? Its settings are ignored.");
            else
                add(ConfigNote::Note, s.line,
                    "section [" + s.name + "] is not read by this service (other programs of the suite may use it).");
        }
        // Section and key are already lower-case from IniFile::parse. They are joined by a
        // newline, which cannot occur inside a parsed line, so two different pairs never share a
        // map key.
        std::map<std::string, int> first;  // "section\nkey" -> line
        for (const IniFile::Entry& e : ini_.entries()) {
            // An empty section means the entry came before any [section]. IniFile::read never
            // returns such keys, so the Warning tells the user why.
            if (e.section.empty()) {
                add(ConfigNote::Warning, e.line,
                    e.name + "= comes before the first [section]; it is ignored.");
                continue;
            }
            const KnownSection* sec = findSection(e.section);
            // Unknown sections were already reported once in the loop above, so their keys stay
            // silent.
            if (!sec) continue;  // reported with its section
            const std::string where = "[" + std::string(sec->name) + "] ";
            const char* key = findKey(*sec, e.key);
            if (!key) {
                unknownKey(*sec, e);
                continue;
            }
            // Only known keys reach the repeat check. IniFile keeps the first value, so a second
            // one is an Error instead of being silently ignored.
            const auto [it, fresh] = first.emplace(e.section + "\n" + e.key, e.line);
            if (!fresh) {
                add(ConfigNote::Error, e.line,
                    where + key + " is given a second time (first on line " + std::to_string(it->second) +
                        "); give each setting once.");
                continue;
            }
            // Secret keys get the remark check without having their value echoed.
            remarkCheck(where + key, e, isSecretKey(key));
        }
    }

private:
    void unknownKey(const KnownSection& sec, const IniFile::Entry& e) {
        const std::string where = "[" + std::string(sec.name) + "] " + e.name;
        // A near key in the same section is tried first, then a near key of another known section.
        // Example: "Home" under [Common] is 2 edits from Host (limit 1) but exactly matches
        // [Tobrix] Home.
        for (const char* k : sec.keys)
            if (near(e.key, k)) {
                add(ConfigNote::Warning, e.line,
                    where + " is not a setting of this service; did you mean " + k + "? It is ignored.");
                return;
            }
        for (const KnownSection& other : knownSections()) {
            if (&other == &sec) continue;
            for (const char* k : other.keys)
                if (near(e.key, k)) {
                    add(ConfigNote::Warning, e.line,
                        where + " is not a setting of this section; did you mean [" + other.name + "] " + k +
                            "? It is ignored.");
                    return;
                }
        }
        if (sec.ours)
            add(ConfigNote::Warning, e.line, where + " is not a setting of this service; it is ignored.");
        else
            add(ConfigNote::Note, e.line,
                where + " is not read by this service (other programs of the suite may use it).");
    }

    void remarkCheck(const std::string& where, const IniFile::Entry& e, bool secret) {
        // IniFile::parse sets quoted when it strips matching quotes, so the user has said exactly
        // where the value ends.
        if (e.quoted) return;  // a quoted value says exactly what it holds
        const std::string& v = e.value;
        const bool starts = !v.empty() && (v[0] == ';' || v[0] == '#');
        // Only a ; or # after a blank or tab counts, so a value such as "a#b" passes without a
        // warning.
        const bool holds = v.find(" ;") != std::string::npos || v.find("\t;") != std::string::npos ||
                           v.find(" #") != std::string::npos || v.find("\t#") != std::string::npos;
        if (!starts && !holds) return;
        add(ConfigNote::Warning, e.line,
            "the value of " + where + (secret ? "" : " (\"" + v + "\")") +
                (starts ? " starts with a remark sign" : " holds a remark sign after a blank") +
                ": remarks go on a line of their own, starting with ; or #. The whole text is taken as the value.");
    }

    const IniFile& ini_;
    std::vector<ConfigNote>& notes_;
    int errors_ = 0;
};

// A whole number from [Tobrix] (seconds, tries, milliseconds: `unit`): the
// default when the key is missing or blank; an error note when the value is
// not a number or outside least..most.
void readWhole(const IniFile& ini, Checker& c, const char* key, long least, long most, const char* unit, long& out) {
    // A missing or blank key leaves out untouched, so it keeps the default from ServiceSettings.
    const std::string text = sfg_Trim(ini.read("Tobrix", key, ""));
    if (text.empty()) return;
    long v = 0;
    size_t used = 0;
    // stol stops at the first character it cannot use, so "12abc" would read as 12. The character
    // check and the used == size test reject such text. The catch turns text such as "+", "-" or
    // "+-5", or a value beyond long, into a failure.
    bool ok = text.find_first_not_of("0123456789+-") == std::string::npos;
    if (ok) {
        try {
            v = std::stol(text, &used);
        } catch (...) {
            ok = false;
        }
    }
    if (!ok || used != text.size() || v < least || v > most) {
        c.add(ConfigNote::Error, ini.lineOf("Tobrix", key),
              "[Tobrix] " + std::string(key) + "=" + text + " is not valid: give a whole number of " + unit + " from " +
                  std::to_string(least) + " to " + std::to_string(most) + " (or leave it out for " +
                  std::to_string(out) + ").");
        return;
    }
    out = v;
}

void readSeconds(const IniFile& ini, Checker& c, const char* key, long least, long& out) {
    // Every seconds setting is capped at 86400, which is one day.
    readWhole(ini, c, key, least, 86400, "seconds", out);
}

void readPort(const IniFile& ini, Checker& c, std::string& out) {
    const std::string text = sfg_Trim(ini.read("Tobrix", "SqlServerPort", ""));
    if (text.empty()) return;
    // At most five digits keeps stol within range and rules out signs. "0" and "70000" then fail
    // the 1..65535 test and get the error.
    const bool digits = text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    if (digits && std::stol(text) >= 1 && std::stol(text) <= 65535) {
        out = text;
        return;
    }
    c.add(ConfigNote::Error, ini.lineOf("Tobrix", "SqlServerPort"),
          "[Tobrix] SqlServerPort=" + text + " is not valid: give a TCP port from 1 to 65535 (or leave it empty).");
}

// A switch: Y, YES, TRUE, 1, ON or N, NO, FALSE, 0, OFF in any case; blank
// keeps the default. -1 when blank or not valid (an error note then).
int readSwitch(const IniFile& ini, Checker& c, const char* key) {
    const std::string text = sfg_Trim(ini.read("Tobrix", key, ""));
    // A return of -1 covers both blank and invalid text. Callers tell them apart only through the
    // Error note counted in Checker.
    if (text.empty()) return -1;
    const std::string up = sfg_Upper(text);
    for (const char* on : {"Y", "YES", "TRUE", "1", "ON"})
        if (up == on) return 1;
    for (const char* off : {"N", "NO", "FALSE", "0", "OFF"})
        if (up == off) return 0;
    c.add(ConfigNote::Error, ini.lineOf("Tobrix", key),
          "[Tobrix] " + std::string(key) + "=" + text + " is not a switch: write Y or N (also YES/NO, TRUE/FALSE, "
          "1/0, ON/OFF).");
    return -1;
}

void readConnector(const IniFile& ini, Checker& c, const char* section, bool used, std::string& out) {
    // A missing or blank Connector becomes "SQLOLEDB.1", which sfg_KnownConnector accepts through
    // its SQLOLEDB prefix.
    out = ini.read(section, "Connector", "SQLOLEDB.1");
    if (sfg_Trim(out).empty()) out = "SQLOLEDB.1";
    if (sfg_KnownConnector(out)) return;
    // [Common] is used by this service, so a bad connector there stops start-up. A bad one in
    // [Local] only gives a Warning.
    c.add(used ? ConfigNote::Error : ConfigNote::Warning, ini.lineOf(section, "Connector"),
          "[" + std::string(section) + "] Connector=" + out +
              " is not a connector this service knows: use SQLite, a SQL Server provider (SQLOLEDB.1, SQLNCLI11, "
              "MSOLEDBSQL, SQL Server ...) or ODBC:<driver>." +
              (used ? "" : " This service does not use it."));
}

std::string firstErrors(const std::vector<ConfigNote>& notes) {
    std::string text;
    for (const ConfigNote& n : notes)
        if (n.level == ConfigNote::Error) text += kCR + n.text;
    return text;
}

// A decimal from [Tobrix] with at most 4 decimals, like readWhole.
void readDecimal(const IniFile& ini, Checker& c, const char* key, double least, double most, double& out) {
    const std::string text = sfg_Trim(ini.read("Tobrix", key, ""));
    if (text.empty()) return;
    long long units = 0;
    // The text becomes a whole count of units where 10000 units are 1, so v is units divided by
    // 10000. Example: 125000 units give 12.5. v is used only when ok is true.
    const bool ok = number_DecimalUnits(text, 4, 11, units) == TDecimalError::None;
    const double v = static_cast<double>(units) / 10000;
    if (!ok || v < least || v > most) {
        c.add(ConfigNote::Error, ini.lineOf("Tobrix", key),
              "[Tobrix] " + std::string(key) + "=" + text + " is not valid: give a number from " +
                  sfg_FloatToStr(least) + " to " + sfg_FloatToStr(most) + " (or leave it out for " +
                  sfg_FloatToStr(out) + ").");
        return;
    }
    out = v;
}

}  // namespace

// ---- IniFile --------------------------------------------------------------------------------

bool IniFile::load(const std::string& path) {
    // Binary mode reads the bytes unchanged. The function returns false only when the file cannot
    // be opened.
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    parse(ss.str());
    return true;
}

void IniFile::parse(std::string_view text) {
    // Clears every collection first, so parsing again replaces the earlier result instead of
    // adding to it.
    sections_.clear();
    entries_.clear();
    sectionList_.clear();
    junk_.clear();
    std::string current;
    size_t pos = 0;
    int lineNo = 0;
    // A UTF-8 byte-order mark at the start is not part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    // The <= makes the loop run once for text without a final newline, and for empty text. Setting
    // pos past the end stops the loop after the last line.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        std::string line = sfg_Trim(raw);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // A missing ] takes the rest of the line as the name. Example: "[Tobrix" names Tobrix.
            const std::string name = sfg_Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            current = sfg_Lower(name);
            // Creates an empty map, so has() and read() find a section even when it holds no keys.
            sections_[current];
            sectionList_.push_back(Section{name, lineNo});
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            junk_.push_back(lineNo);
            continue;
        }
        Entry e;
        e.section = current;
        e.name = sfg_Trim(line.substr(0, eq));
        e.key = sfg_Lower(e.name);
        e.value = sfg_Trim(line.substr(eq + 1));
        e.line = lineNo;
        // Quotes are stripped only as a matching pair at both ends. Example: 'x' becomes x, while
        // "x' stays as written.
        if (e.value.size() >= 2 && ((e.value.front() == '"' && e.value.back() == '"') ||
                                    (e.value.front() == '\'' && e.value.back() == '\''))) {
            e.value = e.value.substr(1, e.value.size() - 2);
            e.quoted = true;
        }
        // A line such as "=value" has no key and counts as junk.
        if (e.key.empty()) {
            junk_.push_back(lineNo);
            continue;
        }
        entries_.push_back(e);
        // Keys before the first section belong to no section anyone reads.
        if (sectionList_.empty()) continue;
        auto& sec = sections_[current];
        // The first value of a repeated key wins, which matches the repeat Error that Checker
        // gives for the later line.
        if (sec.find(e.key) == sec.end()) sec.emplace(e.key, e.value);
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

int IniFile::lineOf(std::string_view section, std::string_view key) const {
    const std::string s = sfg_Lower(section), k = sfg_Lower(key);
    // Returns the line of the first matching entry, or 0 when the key was never written.
    for (const Entry& e : entries_)
        if (e.section == s && e.key == k) return e.line;
    return 0;
}

// ---- Helpers ------------------------------------------------------------------------------------

size_t sfg_EditDistance(std::string_view a, std::string_view b) {
    const std::string x = sfg_Lower(a), y = sfg_Lower(b);
    // Levenshtein distance without regard to case, using two rows of the table. Example: "Comon"
    // vs "Common" gives 1, one insertion.
    std::vector<size_t> prev(y.size() + 1), cur(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= y.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
        // After the swap, prev holds row i, so the last row ends up in prev.
        std::swap(prev, cur);
    }
    return prev[y.size()];
}

bool sfg_KnownConnector(std::string_view connector) {
    const std::string c = sfg_Upper(sfg_Trim(connector));
    // An empty connector counts as known, because readConnector has already replaced a blank one
    // with its default.
    if (c.empty() || c == "SQLITE") return true;
    // "ODBC:" must be followed by a driver name; a bare "ODBC:" is rejected.
    if (c.rfind("ODBC:", 0) == 0) return !sfg_Trim(c.substr(5)).empty();
    // The ERP's names for SQL Server: OLE DB providers and ODBC drivers.
    for (const char* prefix : {"SQLOLEDB", "SQLNCLI", "MSOLEDBSQL", "SQL SERVER"})
        if (c.rfind(prefix, 0) == 0) return true;
    // The size > 15 test keeps the suffix compare inside the string. Example: "ODBC DRIVER N FOR
    // SQL SERVER" starts with "ODBC DRIVER " and ends with " FOR SQL SERVER", so it is accepted.
    return c.rfind("ODBC DRIVER ", 0) == 0 && c.size() > 15 && c.compare(c.size() - 15, 15, " FOR SQL SERVER") == 0;
}

bool MachineConfig::SameCommonDatabase(const MachineConfig& o) const {
    // Fields are trimmed and then compared exactly; only the connector ignores case. A change in
    // driver, port or login time-out also counts as a different common database.
    const auto same = [](const std::string& a, const std::string& b) { return sfg_Trim(a) == sfg_Trim(b); };
    return sfg_SameText(sfg_Trim(cmnConnector), sfg_Trim(o.cmnConnector)) && same(cmnHost, o.cmnHost) &&
           same(cmnDBName, o.cmnDBName) && same(cmnUser, o.cmnUser) && same(cmnPswd, o.cmnPswd) &&
           same(settings.sqlServerDriver, o.settings.sqlServerDriver) &&
           same(settings.sqlServerPort, o.settings.sqlServerPort) &&
           settings.sqlLoginTimeout == o.settings.sqlLoginTimeout;
}

// ---- Reading ------------------------------------------------------------------------------------

bool sfg_LoadSysReg(const std::string& path, MachineConfig& out, std::vector<ConfigNote>& notes, std::string& error) {
    // Notes are cleared even when loading fails early, so callers never see notes from an earlier
    // call.
    notes.clear();
    std::error_code ec;
    // An error while checking the path lands in ec and is reported as "not found".
    if (!std::filesystem::exists(path, ec)) {
        error = "Machine configuration file not found: \"" + path + "\".";
        return false;
    }
    if (std::filesystem::is_directory(path, ec)) {
        error = "The machine configuration \"" + path + "\" is a folder, not a file.";
        return false;
    }
    IniFile ini;
    // errno is reset so an old value is not blamed; when it stays 0, the message says "unknown
    // error".
    errno = 0;
    if (!ini.load(path)) {
        error = "The machine configuration file \"" + path + "\" cannot be read: " +
                (errno ? std::strerror(errno) : "unknown error") + ".";
        return false;
    }
    Checker c(ini, notes);
    c.checkShape();

    // Settings are read into a local value, and out is assigned only at the end, so a failed load
    // leaves out untouched.
    MachineConfig m;
    m.path = path;
    readConnector(ini, c, "Common", true, m.cmnConnector);
    m.cmnHost = ini.read("Common", "Host", "");
    m.cmnUser = ini.read("Common", "User", "");
    m.cmnPswd = ini.read("Common", "Pswd", "");
    m.cmnDBName = ini.read("Common", "DBName", "");
    readConnector(ini, c, "Local", false, m.locConnector);
    m.locHost = ini.read("Local", "Host", "");
    m.locUser = ini.read("Local", "User", "");
    m.locPswd = ini.read("Local", "Pswd", "");
    m.locDBName = ini.read("Local", "DBName", "");

    // A setting that is not valid stops start-up with the reason: silently
    // taking the default would hide the mistake.
    ServiceSettings& s = m.settings;
    // Each read passes the current default as its fallback, so a missing key keeps it.
    s.home = ini.read("Tobrix", "Home", s.home);
    s.servicePassword = ini.read("Tobrix", "ServicePassword", s.servicePassword);
    s.sqlServerDriver = ini.read("Tobrix", "SqlServerDriver", s.sqlServerDriver);
    s.caFile = ini.read("Tobrix", "CAFile", s.caFile);
    s.sqlTrace = ini.read("Tobrix", "SQLTrace", s.sqlTrace);
    readPort(ini, c, s.sqlServerPort);
    readSeconds(ini, c, "HttpConnectTimeout", 1, s.httpConnectTimeout);
    readSeconds(ini, c, "HttpTimeout", 1, s.httpTimeout);
    readSeconds(ini, c, "SqlLoginTimeout", 1, s.sqlLoginTimeout);
    readSeconds(ini, c, "SqlQueryTimeout", 0, s.sqlQueryTimeout);
    readWhole(ini, c, "HttpRetries", 0, 10, "tries", s.httpRetries);
    readWhole(ini, c, "HttpRetryWaitMs", 1, 60000, "milliseconds", s.httpRetryWaitMs);
    readSeconds(ini, c, "HttpRetryAfterMax", 0, s.httpRetryAfterMax);
    readSeconds(ini, c, "HttpCallDeadline", 1, s.httpCallDeadline);
    readSeconds(ini, c, "StartupRetryTime", 0, s.startupRetryTime);
    // The default changes only when the switch is valid; blank or invalid text returns -1 and is
    // skipped.
    if (const int batch = readSwitch(ini, c, "BatchPublishing"); batch >= 0) s.batchPublishing = batch == 1;
    // Stores -1, 0 or 1 as read, so -1 keeps the meaning "not given".
    s.foldIdleTicks = readSwitch(ini, c, "FoldIdleTicks");
    s.feeItem = sfg_Trim(ini.read("Tobrix", "FeeItem", s.feeItem));
    readWhole(ini, c, "MaxOrderLines", 1, 100000, "lines", s.maxOrderLines);
    readSeconds(ini, c, "OrderImportDeadline", 1, s.orderImportDeadline);
    readDecimal(ini, c, "PublishPriceMin", 0.0001, 1e10, s.publishPriceMin);
    readDecimal(ini, c, "PublishPriceMax", 0.0001, 1e10, s.publishPriceMax);
    readWhole(ini, c, "PublishStockMax", 0, 1000000000, "units", s.publishStockMax);
    readWhole(ini, c, "ReconcileOrderDays", 1, 3650, "days", s.reconcileOrderDays);
    readWhole(ini, c, "TriggersPerPass", 1, 100000, "rows", s.triggersPerPass);
    // Checked after both values are read, so a default on one side takes part. An Error is added
    // here, but neither value is changed.
    if (s.publishPriceMin > s.publishPriceMax)
        c.add(ConfigNote::Error, ini.lineOf("Tobrix", "PublishPriceMin"),
              "[Tobrix] PublishPriceMin=" + sfg_FloatToStr(s.publishPriceMin) + " is above PublishPriceMax=" +
                  sfg_FloatToStr(s.publishPriceMax) + ".");

    // Notes without a line (0) sort after all numbered ones. Stable sorting keeps notes on the
    // same line in the order they were added.
    std::stable_sort(notes.begin(), notes.end(), [](const ConfigNote& a, const ConfigNote& b) {
        return (a.line == 0 ? 1 << 30 : a.line) < (b.line == 0 ? 1 << 30 : b.line);
    });
    if (c.errors() > 0) {
        error = "The machine configuration \"" + path + "\" holds " +
                (c.errors() == 1 ? std::string("a setting that is not valid.") : "settings that are not valid.") +
                firstErrors(notes);
        return false;
    }
    out = m;
    return true;
}

void sfg_ApplySysReg(const MachineConfig& m) {
    // Overwrites every configuration global; gSysRegNotes is set by sfg_ReadSysReg instead.
    gCmnConnector = m.cmnConnector;
    gCmnHost = m.cmnHost;
    gCmnUser = m.cmnUser;
    gCmnPswd = m.cmnPswd;
    gCmnDBName = m.cmnDBName;
    gLocConnector = m.locConnector;
    gLocHost = m.locHost;
    gLocUser = m.locUser;
    gLocPswd = m.locPswd;
    gLocDBName = m.locDBName;
    gSettings = m.settings;
    gSysRegPath = m.path;
}

MachineConfig sfg_CurrentSysReg() {
    MachineConfig m;
    m.cmnConnector = gCmnConnector;
    m.cmnHost = gCmnHost;
    m.cmnUser = gCmnUser;
    m.cmnPswd = gCmnPswd;
    m.cmnDBName = gCmnDBName;
    m.locConnector = gLocConnector;
    m.locHost = gLocHost;
    m.locUser = gLocUser;
    m.locPswd = gLocPswd;
    m.locDBName = gLocDBName;
    m.settings = gSettings;
    m.path = gSysRegPath;
    return m;
}

void sfg_ResetSysReg() {
    // Empties the host, user, password and database names and restores default settings. The
    // connector globals are not assigned here.
    gCmnHost = gCmnUser = gCmnPswd = gCmnDBName = "";
    gLocHost = gLocUser = gLocPswd = gLocDBName = "";
    gSettings = ServiceSettings{};
    gSysRegPath.clear();
    gSysRegNotes.clear();
}

bool sfg_ReadSysReg(const std::string& path) {
    MachineConfig m;
    std::vector<ConfigNote> notes;
    std::string error;
    if (!sfg_LoadSysReg(path, m, notes, error)) {
        // On failure the globals keep the configuration applied before, and gErrorMsg gets the
        // reason.
        gErrorMsg = error;
        gSysRegNotes.clear();
        for (const ConfigNote& n : notes)
            if (n.level != ConfigNote::Error) gSysRegNotes.push_back(n);
        return false;
    }
    sfg_ApplySysReg(m);
    gSysRegNotes = notes;
    return true;
}

}  // namespace tobrix
