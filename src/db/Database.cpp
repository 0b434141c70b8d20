#include "db/Database.h"

#include "db/SysFuncGlobal.h"

#include <algorithm>
#include <cctype>

namespace tobrix {

namespace {


// ODBC connection-string values that contain ; { } or blanks at the ends go
// inside braces, with } doubled.
std::string odbcValue(const std::string& v) {
    bool needsBraces = v.find_first_of(";{}") != std::string::npos ||
                       (!v.empty() && (std::isspace(static_cast<unsigned char>(v.front())) ||
                                       std::isspace(static_cast<unsigned char>(v.back()))));
    if (!needsBraces) return v;
    std::string out = "{";
    for (char c : v) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

std::string odbcDriverOf(const DbLocation& where) {
    std::string c = sfg_Trim(where.connector);
    if (c.size() > 5 && sfg_SameText(std::string_view(c).substr(0, 5), "ODBC:")) return sfg_Trim(c.substr(5));
    return sfg_Trim(where.odbcDriver);
}

bool isSqliteDriver(const std::string& driver) {
    return sfg_Lower(driver).find("sqlite") != std::string::npos;
}
}  // namespace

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
        if (eq == std::string::npos) break;
        const std::string key = sfg_Lower(sfg_Trim(cs.substr(i, eq - i)));
        std::string value;
        size_t j = eq + 1;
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
            size_t semi = cs.find(';', j);
            value = cs.substr(j, semi == std::string::npos ? std::string::npos : semi - j);
            j = semi == std::string::npos ? cs.size() : semi + 1;
        }
        keys.emplace_back(key, value);
        i = j;
    }
    return keys;
}

bool isEmbeddedConnector(std::string_view connector) { return sfg_SameText(sfg_Trim(connector), "SQLite"); }

std::string odbcConnectionString(const DbLocation& where) {
    const std::string driver = odbcDriverOf(where);
    std::string s = "Driver=" + odbcValue(driver) + ";";
    if (isSqliteDriver(driver)) {
        s += "Database=" + odbcValue(sfg_Trim(where.database)) + ";";
        return s;
    }
    s += "Server=" + odbcValue(sfg_Trim(where.host)) + ";";
    if (!sfg_Trim(where.odbcPort).empty()) s += "Port=" + odbcValue(sfg_Trim(where.odbcPort)) + ";";
    s += "Database=" + odbcValue(sfg_Trim(where.database)) + ";";
    s += "UID=" + odbcValue(sfg_Trim(where.user)) + ";";
    s += "PWD=" + odbcValue(sfg_Trim(where.password)) + ";";
    return s;
}

std::unique_ptr<Database> makeDatabase(const DbLocation& where) {
    if (isEmbeddedConnector(where.connector)) return makeSqliteDatabase(sfg_Trim(where.database));
    const std::string driver = odbcDriverOf(where);
    const SqlDialect dialect = isSqliteDriver(driver) ? SqlDialect::Sqlite : SqlDialect::SqlServer;
    std::string description = "ODBC driver \"" + driver + "\", server \"" + sfg_Trim(where.host) + "\", database \"" +
                              sfg_Trim(where.database) + "\"";
    return makeOdbcDatabase(odbcConnectionString(where), dialect, description);
}

}  // namespace tobrix
