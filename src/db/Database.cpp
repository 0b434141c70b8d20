/*
 * Turns a DbLocation into a database backend. makeDatabase picks the embedded SQLite backend when
 * the connector says so. Otherwise it builds an ODBC connection string from quoted values and
 * hands it to the ODBC backend, together with a dialect and a description that holds no password.
 * odbcConnectionKeys reads such a string back into lower-case keys and plain values, undoing the
 * brace quoting. db_FaultOf sorts driver error text by substring matching, and
 * sqlite_ExtensionPath probes fixed places for the extension file.
 */
#include "db/Database.h"

#include "db/SysFuncGlobal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace tobrix {

namespace {


// ODBC connection-string values that contain ; { } or blanks at the ends go
// inside braces, with } doubled.
std::string odbcValue(const std::string& v) {
    // Braces are added for a ; { or } anywhere, or for white space at either end. An "=" inside a
    // value needs none, because odbcConnectionKeys splits each pair at its first "=" only.
    // Example: "a;b" becomes "{a;b}", "x}y" becomes "{x}}y}", and "sa" comes back unchanged.
    bool needsBraces = v.find_first_of(";{}") != std::string::npos ||
                       (!v.empty() && (std::isspace(static_cast<unsigned char>(v.front())) ||
                                       std::isspace(static_cast<unsigned char>(v.back()))));
    if (!needsBraces) return v;
    std::string out = "{";
    for (char c : v) {
        out += c;
        // Doubling lets a reader tell a literal } from the closing brace; odbcConnectionKeys turns
        // "}}" back into "}".
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

std::string odbcDriverOf(const DbLocation& where) {
    std::string c = sfg_Trim(where.connector);
    // An "ODBC:<driver>" connector names the driver itself and overrides odbcDriver. Example: "
    // odbc: SQLite3 " gives "SQLite3". The size > 5 test sends a bare "ODBC:" on to odbcDriver.
    if (c.size() > 5 && sfg_SameText(std::string_view(c).substr(0, 5), "ODBC:")) return sfg_Trim(c.substr(5));
    return sfg_Trim(where.odbcDriver);
}

bool isSqliteDriver(const std::string& driver) {
    // Case-insensitive substring test, so any driver name containing "sqlite" gets SQLite
    // treatment.
    return sfg_Lower(driver).find("sqlite") != std::string::npos;
}
}  // namespace

const SqlParam* findParam(const SqlParams& params, std::string_view name) {
    for (const SqlParam& p : params)
        if (sfg_SameText(p.name, name)) return &p;
    return nullptr;
}

std::string sqlite_ExtensionPath() {
    // A non-empty variable is returned as written, without checking that the file exists and
    // without normalising the path.
    if (const char* chosen = std::getenv("TOBRIX_SQLITE_EXTENSION"); chosen && *chosen) return chosen;
    const std::string name = "tobrix_sqlext.so";
    const std::string program = sm_ProgramFolder();
    std::vector<std::string> candidates = {program + name, program + "../lib/tobrix/" + name};
#ifdef TOBRIX_SQLEXT_BUILD_PATH
    candidates.emplace_back(TOBRIX_SQLEXT_BUILD_PATH);
#endif
    // The first candidate that is a regular file wins. Filesystem errors land in ec and count as
    // "not there" instead of throwing.
    for (const std::string& c : candidates) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(c, ec)) return std::filesystem::absolute(c, ec).lexically_normal().string();
    }
    return "";
}

int ResultSet::columnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (sfg_SameText(columns[i], name)) return static_cast<int>(i);
    return -1;
}

std::vector<std::pair<std::string, std::string>> odbcConnectionKeys(const std::string& cs) {
    std::vector<std::pair<std::string, std::string>> keys;
    size_t i = 0;
    while (i < cs.size()) {
        size_t eq = cs.find('=', i);
        // Trailing text with no "=" yields no entry, so a final ";" or a stray word is dropped.
        if (eq == std::string::npos) break;
        // Keys are trimmed and lower-cased, so " UID " and "uid" compare equal for callers.
        const std::string key = sfg_Lower(sfg_Trim(cs.substr(i, eq - i)));
        std::string value;
        size_t j = eq + 1;
        // A braced value runs to the first single }, with "}}" read as one }. Anything between
        // that brace and the next ; is skipped. Example: "PWD={a}}b};UID=x" gives ("pwd","a}b")
        // then ("uid","x").
        if (j < cs.size() && cs[j] == '{') {
            ++j;
            while (j < cs.size()) {
                if (cs[j] == '}') {
                    if (j + 1 < cs.size() && cs[j + 1] == '}') {
                        value += '}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += cs[j++];
            }
            size_t semi = cs.find(';', j);
            j = semi == std::string::npos ? cs.size() : semi + 1;
        } else {
            // An unbraced value is kept untrimmed up to the next ; or the end of the text.
            size_t semi = cs.find(';', j);
            value = cs.substr(j, semi == std::string::npos ? std::string::npos : semi - j);
            j = semi == std::string::npos ? cs.size() : semi + 1;
        }
        // Repeated keys are all kept, in order; nothing is merged.
        keys.emplace_back(key, value);
        i = j;
    }
    return keys;
}

bool isEmbeddedConnector(std::string_view connector) { return sfg_SameText(sfg_Trim(connector), "SQLite"); }

DbFault db_FaultOf(std::string_view driverText) {
    // Lower-casing once lets every pattern below be written in lower case.
    const std::string text = sfg_Lower(driverText);
    auto has = [&text](const char* part) { return text.find(part) != std::string::npos; };
    // SQLite, SQL Server (through FreeTDS or Microsoft's driver) and the
    // PostgreSQL under a T-SQL engine each say it their own way.
    for (const char* part : {"database or disk is full", "no space left on device", "disk i/o error", "disk full",
                             "readonly database", "read-only", "could not allocate space",
                             "could not allocate a new page", "database disk image is malformed",
                             "file is not a database", "could not extend file", "could not write to file"})
        if (has(part)) return DbFault::CannotWrite;
    // Both parts must appear, in either order. CannotWrite is tested before Unreachable, so text
    // that matches both kinds counts as CannotWrite.
    if (has("transaction log for database") && has("is full")) return DbFault::CannotWrite;
    // "[08001]", "[08S01]" ...: the ODBC diagnostics put the SQLSTATE in brackets.
    for (size_t p = text.find("[08"); p != std::string::npos; p = text.find("[08", p + 1))
        if (p + 6 < text.size() && text[p + 6] == ']') return DbFault::Unreachable;
    // The loop above accepts "[08" only when a "]" sits at p+6, which closes a five-character
    // class-08 SQLSTATE such as "[08s01]". HYT00 and HYT01 are the ODBC time-out states.
    for (const char* part : {"[hyt00]", "[hyt01]", "unable to connect", "connection failed",
                             "communication link failure", "read from the server failed",
                             "write to the server failed", "server closed the connection", "connection reset",
                             "broken pipe", "adaptive server is unavailable", "timeout expired", "is not open",
                             "connection not open", "unable to open database file", "terminating connection",
                             "the database system is shutting down", "the database system is starting up"})
        if (has(part)) return DbFault::Unreachable;
    return DbFault::None;
}

std::string odbcConnectionString(const DbLocation& where) {
    const std::string driver = odbcDriverOf(where);
    std::string s = "Driver=" + odbcValue(driver) + ";";
    // An SQLite driver needs only the file path, so host, port and credentials are left out.
    if (isSqliteDriver(driver)) {
        s += "Database=" + odbcValue(sfg_Trim(where.database)) + ";";
        return s;
    }
    s += "Server=" + odbcValue(sfg_Trim(where.host)) + ";";
    // Port is written only when non-blank, so the driver's own default applies otherwise.
    if (!sfg_Trim(where.odbcPort).empty()) s += "Port=" + odbcValue(sfg_Trim(where.odbcPort)) + ";";
    s += "Database=" + odbcValue(sfg_Trim(where.database)) + ";";
    s += "UID=" + odbcValue(sfg_Trim(where.user)) + ";";
    s += "PWD=" + odbcValue(sfg_Trim(where.password)) + ";";
    return s;
}

std::unique_ptr<Database> makeDatabase(const DbLocation& where) {
    // The embedded path is trimmed; no ODBC string is built for it.
    if (isEmbeddedConnector(where.connector)) return makeSqliteDatabase(sfg_Trim(where.database));
    const std::string driver = odbcDriverOf(where);
    // Every ODBC driver that is not an SQLite one is given the SQL Server dialect.
    const SqlDialect dialect = isSqliteDriver(driver) ? SqlDialect::Sqlite : SqlDialect::SqlServer;
    // Holds the driver, host and database but never the user or password, so it can be logged.
    std::string description = "ODBC driver \"" + driver + "\", server \"" + sfg_Trim(where.host) + "\", database \"" +
                              sfg_Trim(where.database) + "\"";
    return makeOdbcDatabase(odbcConnectionString(where), dialect, description);
}

}  // namespace tobrix
