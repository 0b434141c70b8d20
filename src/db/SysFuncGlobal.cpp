/*
 * Holds the process-wide state shared by the program's SQL code: two statement lists, numbered
 * string, integer, float and boolean registers, folder paths, connector names and user details. It
 * builds SQL literal text, and it builds the "yyyy/mm/dd" dates taken from the database server's
 * clock. Machine identity comes from the host: name, first hardware address, version and program
 * folder. sfg_InitGlobalVars fills that identity first. sfg_UseHomeFolder is called later, once
 * the configuration is known, and sets the home, SQL, log and temp paths. sfg_ResetGlobals clears
 * the per-session state but leaves paths and identity untouched.
 */
#include "db/SysFuncGlobal.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/NumberText.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"

namespace tobrix {

// Each entry ends in " ;" because it is added through addTo.
TStrings gSQL;
TStrings gSQL2;

// Cleared by sfg_ResetParamFields("S") or with an empty type; the integer, float and boolean
// registers below use "I", "D" and "B".
std::string gSParam1, gSParam2, gSParam3, gSParam4, gSParam5, gSParam6, gSParam7, gSParam8, gSParam9, gSParam10,
    gSParam11, gSParam12, gSParam13, gSParam14, gSParam15;
long long gIParam1, gIParam2, gIParam3, gIParam4, gIParam5, gIParam6, gIParam7, gIParam8, gIParam9, gIParam10,
    gIParam11, gIParam12;
double gDParam1, gDParam2, gDParam3, gDParam4, gDParam5, gDParam6, gDParam7, gDParam8, gDParam9, gDParam10,
    gDParam11, gDParam12;
bool gBParam1, gBParam2, gBParam3, gBParam4, gBParam5, gBParam6;

// gHomePath, gSQLPath, gLogPath and gTempPath are set by sfg_UseHomeFolder and always end in '/'.
std::string gEXEPath, gEXEName, gHomePath, gPCName, gMACAddress, gSQLPath, gLogPath, gTempPath;
// These defaults are restored by both sfg_InitGlobalVars and sfg_ResetGlobals.
std::string gDBConnector = "SQLOLEDB.1", gCmnConnector = "SQLOLEDB.1", gLocConnector = "SQLOLEDB.1",
            gTilConnector = "SQLOLEDB.1";
std::string gUserCode;
std::vector<std::string> gWinProcs, gVisProgs, gOnlineLog;

// ---- Statement lists --------------------------------------------------------------

void sfg_ClearSQL() { gSQL.Clear(); }

// "NEW", in any case, empties the list before the statement is added; every other option appends.
// The result is always true.
static bool addTo(TStrings& list, const std::string& sql, const std::string& option) {
    if (sfg_Upper(option) == "NEW") list.Clear();
    list.Add(sql + " ;");
    return true;
}

bool sfg_AddSQL(const std::string& xSQL, const std::string& xFunction) { return addTo(gSQL, xSQL, xFunction); }
bool sfg_AddSQL2(const std::string& xSQL, const std::string& xFunction) { return addTo(gSQL2, xSQL, xFunction); }

// ---- Literals ---------------------------------------------------------------------

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        if (c == '\0') continue;  // drivers end the SQL text at a NUL: it would cut the statement
        out += c;
        // A quote is doubled, so O'Brien becomes 'O''Brien'.
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

std::string sfg_FloatToStr(double value) { return number_FixedText(value); }

std::string sfg_HexText(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Taking each byte as unsigned keeps bytes above 127 from giving negative indexes; 0x0A, 0xFF
    // gives "0AFF".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// ---- Dates and times ----------------------------------------------------------------

std::string sfg_GetServerDate() {
    // "Not Found" is returned without a data module, without a row, or after a database error, and
    // sfg_AddDays then throws on it.
    std::string result = "Not Found";
    if (!cData) return result;
    TQuery& q = cData->vcLoadQuery1;
    try {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT current_timestamp AS SDate");
        q.Open();
        if (!q.Eof()) {
            std::string raw = q.FieldByName("SDate").AsString();
            // The date part ends at the first blank or 'T', so "yyyy-mm-dd hh:mm:ss" becomes
            // "yyyy/mm/dd".
            std::string date = sfg_StripCodeSpace(raw.substr(0, raw.find_first_of(" T")));
            for (auto& c : date)
                if (c == '-') c = '/';
            result = date;
        }
        q.Close();
    } catch (const DbError& e) {
        // The error is only recorded in gErrorMsg; the caller sees "Not Found".
        gErrorMsg = "Failed to retrieve server date. Please try again later." + kCR + kCR + "Error Details: " + e.what();
    }
    return result;
}

namespace {
bool parseDate(const std::string& s, std::chrono::year_month_day& out) {
    int y = 0, m = 0, d = 0;
    char s1 = 0, s2 = 0;
    // Only '/' separators are accepted, with a year of at most 4 digits and month and day of at
    // most 2; ok() then refuses a month of 13 or day 31 of a 30-day month.
    if (std::sscanf(s.c_str(), "%4d%c%2d%c%2d", &y, &s1, &m, &s2, &d) != 5 || s1 != '/' || s2 != '/') return false;
    out = std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                      std::chrono::day{static_cast<unsigned>(d)}};
    return out.ok();
}

std::string formatDate(const std::chrono::year_month_day& ymd) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}
}  // namespace

std::string sfg_AddDays(const std::string& date, int days) {
    std::chrono::year_month_day ymd;
    if (!parseDate(date, ymd)) throw std::runtime_error("'" + date + "' is not a valid date");
    // Counting in sys_days carries across month and year ends, and negative days go back.
    return formatDate(std::chrono::year_month_day{std::chrono::sys_days{ymd} + std::chrono::days{days}});
}

// The date is the server's, not the local clock's, so it fails whenever sfg_GetServerDate does.
std::string sfg_Date(int xAddDays) { return sfg_AddDays(sfg_GetServerDate(), xAddDays); }

// Local time from syss_Now, in 24-hour form.
std::string sfg_Time() {
    std::time_t t = std::chrono::system_clock::to_time_t(syss_Now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

// Takes characters 0-3, 5-6 and the last two, turning "yyyy/mm/dd" into "yyyymmdd"; text shorter
// than 7 is returned as it is.
std::string sfg_DTOS(const std::string& xDate) {
    if (xDate.size() < 7) return xDate;
    return xDate.substr(0, 4) + xDate.substr(5, 2) + xDate.substr(xDate.size() - 2);
}

std::string sfg_AddDTO() {
    // Date, time, user and PC name, each quoted, then ")": this closes a VALUES list that the
    // caller has opened.
    return quote(sfg_Date(0)) + "," + quote(sfg_Time()) + "," + quote(gUserCode) + "," + quote(gPCName) + ")";
}

std::string sfg_UpdateDTO() {
    // The [DTOMacID] column receives the PC name, not gMACAddress.
    return "[DTODate]  = " + quote(sfg_Date(0)) + "," + "[DTOTime]  = " + quote(sfg_Time()) + "," +
           "[DTOUser]  = " + quote(gUserCode) + "," + "[DTOMacID] = " + quote(gPCName);
}

// ---- Registers -------------------------------------------------------------------

void sfg_ResetParamFields(const std::string& xType) {
    const std::string t = sfg_Upper(sfg_Trim(xType));
    // An empty type clears all four groups; a letter other than S, I, D or B clears nothing.
    if (t.empty() || t == "S")
        for (auto* p : {&gSParam1, &gSParam2, &gSParam3, &gSParam4, &gSParam5, &gSParam6, &gSParam7, &gSParam8,
                        &gSParam9, &gSParam10, &gSParam11, &gSParam12, &gSParam13, &gSParam14, &gSParam15})
            p->clear();
    if (t.empty() || t == "I")
        for (auto* p : {&gIParam1, &gIParam2, &gIParam3, &gIParam4, &gIParam5, &gIParam6, &gIParam7, &gIParam8,
                        &gIParam9, &gIParam10, &gIParam11, &gIParam12})
            *p = 0;
    if (t.empty() || t == "D")
        for (auto* p : {&gDParam1, &gDParam2, &gDParam3, &gDParam4, &gDParam5, &gDParam6, &gDParam7, &gDParam8,
                        &gDParam9, &gDParam10, &gDParam11, &gDParam12})
            *p = 0.0;
    if (t.empty() || t == "B")
        for (auto* p : {&gBParam1, &gBParam2, &gBParam3, &gBParam4, &gBParam5, &gBParam6}) *p = false;
}

// ---- Machine identity --------------------------------------------------------------

std::string sm_ComputerName() {
    char buf[256] = {0};
    // Reading one byte less into a zeroed buffer keeps the name terminated; the domain part is cut
    // and the name capped at 20 characters.
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    std::string name(buf);
    size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    if (name.size() > 20) name.resize(20);
    return name;
}

std::string sm_MACAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "Mac NOT Found";
    std::string result = "MACAddress Not Found";
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // Takes the first non-loopback interface with a 6-byte hardware address, in the order
        // getifaddrs lists them.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen != 6) continue;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02X-%02X-%02X-%02X-%02X-%02X", ll->sll_addr[0], ll->sll_addr[1],
                      ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
        result = buf;
        break;
    }
    freeifaddrs(list);
    return result;
}

std::string sm_Version() {
#if defined(TOBRIX_VERSION_MAJOR) && defined(TOBRIX_VERSION_MINOR) && defined(TOBRIX_VERSION_PATCH)
    char buf[32];
    // Major 1, minor 2, patch 3 gives "1.02.03".
    std::snprintf(buf, sizeof buf, "%d.%02d.%02d", TOBRIX_VERSION_MAJOR, TOBRIX_VERSION_MINOR, TOBRIX_VERSION_PATCH);
    return buf;
#else
    sfg_ErrorDlg("900001", "Get Program Version FAILED", "SysMachine", "sm_Version");
    return "0.0.0";
#endif
}

std::string sm_ProgramFolder() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without the /proc link the current folder "./" is used.
    if (ec) return "./";
    std::string dir = p.parent_path().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

namespace {
std::string withSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}
}  // namespace

std::string sfg_DefaultHomeFolder(std::string* note) {
    const char* home = std::getenv("HOME");
    return sfg_HomeFolderFor(sm_ProgramFolder(), home ? home : "", note);
}

bool sfg_IsSystemFolder(const std::string& folder) {
    const std::string f = withSlash(folder);
    // The folder is compared with a trailing slash, so "/usr" counts as system and "/usrx/" does
    // not.
    for (const char* system : {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/"})
        if (f.rfind(system, 0) == 0) return true;
    return false;
}

std::string sfg_HomeFolderFor(const std::string& programFolder, const std::string& userHome, std::string* note) {
    const std::string prog = withSlash(programFolder);
    const bool system = sfg_IsSystemFolder(prog);
    // The program folder is kept only when it is outside the system folders and writable;
    // otherwise HOME, or /tmp when HOME is empty, gets ".tobrix/".
    if (!system && access(prog.c_str(), W_OK) == 0) return prog;
    const std::string fallback = withSlash((userHome.empty() ? std::string("/tmp") : userHome) + "/.tobrix");
    if (note)
        *note = "The program folder " + prog + (system ? " belongs to the system" : " is not writable") +
                "; the home folder is " + fallback;
    return fallback;
}

std::string sfg_ChooseHomeFolder(const std::string& requested) {
    return sfg_Trim(requested).empty() ? sfg_DefaultHomeFolder() : withSlash(sfg_Trim(requested));
}

bool sfg_UseHomeFolder(const std::string& home) {
    // The paths are set before the checks, so after a failure they still name the unusable folder.
    gHomePath = withSlash(sfg_Trim(home));
    gSQLPath = gHomePath + "SQL/";
    gLogPath = gHomePath + "LOGS/";
    gTempPath = gHomePath + "TEMP/";
    const std::string why = "The home folder \"" + gHomePath + "\" cannot be used: ";
    // Stops at the first folder that cannot be created, naming it in gErrorMsg.
    for (const char* dir : {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"}) {
        std::error_code ec;
        std::filesystem::create_directories(gHomePath + dir, ec);
        if (ec) {
            gErrorMsg = why + "the folder " + dir + " cannot be created (" + ec.message() + ").";
            return false;
        }
    }
    // The SQL error files go here: prove that a file can be written.
    const std::string probe = gSQLPath + ".write-test-" + std::to_string(getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        gErrorMsg = why + "no file can be written in " + gSQLPath + " (" + std::strerror(errno) + ").";
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// ---- Utilities ---------------------------------------------------------------------

double sfg_RoundTo(double xValue, int xDecimal) {
    const int digits = xDecimal < 0 ? -xDecimal : xDecimal;
    if (digits > 20) throw std::invalid_argument("Invalid argument: at most 20 decimals can be rounded to");
    // FE_TONEAREST rounds half to even: 2.5 with 0 decimals gives 2. The previous rounding mode is
    // restored afterwards.
    const long double factor = std::pow(10.0L, digits);
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double r = std::nearbyintl(static_cast<long double>(xValue) * factor);
    std::fesetround(saved);
    return static_cast<double>(r / factor);
}

void sfg_ClearGrid(TGrid& xGrid, bool xTotalsRow, bool xFooter) {
    // Row 0 is kept; with a totals row the last row is left out of the loop, then the grid shrinks
    // to 2 or 3 rows and row 2 is cleared as the totals row.
    const int last = xTotalsRow ? xGrid.RowCount() - 1 : xGrid.RowCount();
    for (int r = 1; r < last; ++r) xGrid.ClearRow(r);
    (void)xFooter;  // the cut is the same with or without a footer
    xGrid.SetRowCount(xTotalsRow ? 3 : 2);
    if (xTotalsRow) xGrid.ClearRow(2);
}

void sfg_InitGlobalVars() {
    // The home folder and its sub-folders are chosen once the machine
    // configuration has been read (sfg_UseHomeFolder), so that nothing is
    // created in the program folder when the configuration names a home.
    gEXEPath = sm_ProgramFolder();
    gEXEName = "tobrix";
    gPCName = sm_ComputerName();
    gMACAddress = sm_MACAddress();
    gVersion = sm_Version();
    // The user code and the numbered registers are not touched here; sfg_ResetGlobals clears them.
    gDBConnector = gCmnConnector = gLocConnector = gTilConnector = "SQLOLEDB.1";
    gErrorLogMsg.clear();
    gSQL.Clear();
    gSQL2.Clear();
    gWinProcs.clear();
    gVisProgs.clear();
    gOnlineLog.clear();
}

// Paths, machine identity and the version are left as they are, so it can run without another
// sfg_UseHomeFolder.
void sfg_ResetGlobals() {
    base_ResetErrorState();
    gSQL.Clear();
    gSQL2.Clear();
    sfg_ResetParamFields("");
    gDBConnector = gCmnConnector = gLocConnector = gTilConnector = "SQLOLEDB.1";
    gUserCode.clear();
    gWinProcs.clear();
    gVisProgs.clear();
    gOnlineLog.clear();
}

}  // namespace tobrix
