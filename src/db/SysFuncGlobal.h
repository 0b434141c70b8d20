// Shared state and the SQL text helpers: statement lists, literals, dates and
// times, audit columns, result registers, machine identity and folders.
// (The error state and the text helpers are on the ground floor, base/.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/ErrorState.h"
#include "base/TextHelpers.h"
#include "db/TGrid.h"
#include "db/TQuery.h"

namespace tobrix {

// ---- Statement lists ----------------------------------------------------
extern TStrings gSQL;   // list 1
extern TStrings gSQL2;  // list 2
void sfg_ClearSQL();
bool sfg_AddSQL(const std::string& xSQL, const std::string& xFunction = "");
bool sfg_AddSQL2(const std::string& xSQL, const std::string& xFunction = "");

// ---- Literals ---------------------------------------------------------------
// 'text' with every single quote doubled; nothing else is changed, except
// that NUL characters are dropped (a NUL would end the SQL text early).
std::string quote(std::string_view text);
// A number for SQL text: fixed-point with a full stop, never an exponent
// (SQL Server refuses exponent text for a DECIMAL column), rounded to 15
// significant digits and at most 15 decimals (number_FixedText).
std::string sfg_FloatToStr(double value);
std::string quote(double value) = delete;  // say sfg_FloatToStr or quote(std::to_string(n))
// Bytes as upper-case hex digits, two a byte: the body of a binary literal
// (X'...' on the embedded engine, 0x... on SQL Server).
std::string sfg_HexText(std::string_view bytes);

// ---- Dates and times ------------------------------------------------------
std::string sfg_GetServerDate();           // "yyyy/mm/dd" from the common database, or "Not Found"
std::string sfg_Date(int xAddDays);        // server date + days; throws std::runtime_error when unreadable
std::string sfg_Time();                    // workstation time "hh:mm:ss"
std::string sfg_DTOS(const std::string& xDate);
std::string sfg_AddDTO();
std::string sfg_UpdateDTO();
// "yyyy/mm/dd" + days, for a date text already known (no database call).
std::string sfg_AddDays(const std::string& yyyymmdd, int days);

// ---- Result registers ---------------------------------------------------------
extern std::string gSParam1, gSParam2, gSParam3, gSParam4, gSParam5, gSParam6, gSParam7, gSParam8, gSParam9,
    gSParam10, gSParam11, gSParam12, gSParam13, gSParam14, gSParam15;
extern long long gIParam1, gIParam2, gIParam3, gIParam4, gIParam5, gIParam6, gIParam7, gIParam8, gIParam9,
    gIParam10, gIParam11, gIParam12;
extern double gDParam1, gDParam2, gDParam3, gDParam4, gDParam5, gDParam6, gDParam7, gDParam8, gDParam9, gDParam10,
    gDParam11, gDParam12;
extern bool gBParam1, gBParam2, gBParam3, gBParam4, gBParam5, gBParam6;
void sfg_ResetParamFields(const std::string& xType = "");

// ---- Machine identity and folders ---------------------------------------------
extern std::string gEXEPath;     // program folder, ends in "/"
extern std::string gEXEName;
extern std::string gHomePath;    // writable home folder, ends in "/"
extern std::string gPCName;      // computer name, at most 20 characters
extern std::string gMACAddress;  // "AA-BB-CC-DD-EE-FF"
extern std::string gSQLPath;     // home + "SQL/"
extern std::string gLogPath;     // home + "LOGS/"
extern std::string gTempPath;    // home + "TEMP/"
extern std::string gDBConnector, gCmnConnector, gLocConnector, gTilConnector;
extern std::string gUserCode;    // the logged-in user, "SYSTEM" for the service
extern std::vector<std::string> gWinProcs, gVisProgs, gOnlineLog;

std::string sm_ComputerName();
std::string sm_MACAddress();
std::string sm_Version();        // from the build's version; "0.0.0" and dialog 900001 when unknown
// Program folder of the running binary, ending in "/".
std::string sm_ProgramFolder();
// The home folder when neither the command line nor the configuration
// names one: the program folder when it is writable and not a system folder
// (nothing is ever written beside a program installed under /usr, /bin,
// /sbin or /lib), else ~/.tobrix. Ends in "/". `note` (when given)
// receives a line for the log in the second case.
std::string sfg_DefaultHomeFolder(std::string* note = nullptr);
// The same choice for a given program folder and $HOME (tests).
std::string sfg_HomeFolderFor(const std::string& programFolder, const std::string& userHome, std::string* note);
// True when a program in this folder is installed as part of the system.
bool sfg_IsSystemFolder(const std::string& folder);
// The requested folder (trimmed, ending in "/"), else the default one.
std::string sfg_ChooseHomeFolder(const std::string& requested);
// Makes `home` the home folder: sets gHomePath, gSQLPath, gLogPath and
// gTempPath, creates the folders TEMP, SQL, LOGS, PDF, Upgrades and Session
// in it and proves that SQL error files can be written there. False, with
// the reason in gErrorMsg, when the folder cannot be used.
bool sfg_UseHomeFolder(const std::string& home);

// ---- Utilities ------------------------------------------------------------------
double sfg_RoundTo(double xValue, int xDecimal);  // std::invalid_argument beyond 20 decimals
void sfg_ClearGrid(TGrid& xGrid, bool xTotalsRow, bool xFooter);
void sfg_InitGlobalVars();

// Resets every global of this unit (tests).
void sfg_ResetGlobals();

}  // namespace tobrix
