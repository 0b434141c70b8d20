#include "db/Database.h"

#include <algorithm>
#include <cctype>

namespace tobrix {

namespace {
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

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
    std::string c = trimmed(where.connector);
    if (c.size() > 5 && iequals(std::string_view(c).substr(0, 5), "ODBC:")) return trimmed(c.substr(5));
    return trimmed(where.odbcDriver);
}

bool isSqliteDriver(const std::string& driver) {
    std::string lower(driver);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return lower.find("sqlite") != std::string::npos;
}
}  // namespace

int ResultSet::columnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (iequals(columns[i], name)) return static_cast<int>(i);
    return -1;
}

bool isEmbeddedConnector(std::string_view connector) { return iequals(trimmed(connector), "SQLite"); }

std::string odbcConnectionString(const DbLocation& where) {
    const std::string driver = odbcDriverOf(where);
    std::string s = "Driver=" + odbcValue(driver) + ";";
    if (isSqliteDriver(driver)) {
        s += "Database=" + odbcValue(trimmed(where.database)) + ";";
        return s;
    }
    s += "Server=" + odbcValue(trimmed(where.host)) + ";";
    if (!trimmed(where.odbcPort).empty()) s += "Port=" + odbcValue(trimmed(where.odbcPort)) + ";";
    s += "Database=" + odbcValue(trimmed(where.database)) + ";";
    s += "UID=" + odbcValue(trimmed(where.user)) + ";";
    s += "PWD=" + odbcValue(trimmed(where.password)) + ";";
    return s;
}

std::unique_ptr<Database> makeDatabase(const DbLocation& where) {
    if (isEmbeddedConnector(where.connector)) return makeSqliteDatabase(trimmed(where.database));
    const std::string driver = odbcDriverOf(where);
    const SqlDialect dialect = isSqliteDriver(driver) ? SqlDialect::Sqlite : SqlDialect::SqlServer;
    std::string description = "ODBC driver \"" + driver + "\", server \"" + trimmed(where.host) + "\", database \"" +
                              trimmed(where.database) + "\"";
    return makeOdbcDatabase(odbcConnectionString(where), dialect, description);
}

}  // namespace tobrix
