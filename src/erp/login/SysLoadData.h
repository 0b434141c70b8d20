// Look-ups into the store database shared by the login, the imports and
// the publishing routines. Each first sets gErrorCode to 0 and clears
// gErrorMsg; a database error sets gErrorCode to 1 and leaves its text in
// gErrorMsg. None writes, none throws.
#pragma once

#include <string>

namespace tobrix {

// The next number of a document series ("0" on failure).
std::string sld_GenerateDocNo(const std::string& xCO, const std::string& xBranch, const std::string& xModCode,
                              const std::string& xTxTp);
// The accounting period containing xDate ("yyyy/mm/dd"); 0 when none.
// gSParam1..4 := FromDate, ToDate, APActive, APOpen.
int sld_GetPeriod(const std::string& xDate);
// The period xAPCnt steps back from xAP (0 = xAP itself); 0 when none.
// gIParam1 := AP, gSParam1..3 := FromDate, ToDate, "From - To".
int sld_GetPrevAP(int xAP, int xAPCnt);
// The first period after xAP; 0 when none. Registers as sld_GetPrevAP.
int sld_GetNextAP(int xAP);
// A loyalty member's points from the ERP's procedure; 0 on failure.
int sld_GetVIPPoints(long long xVIPNo, const std::string& xModule);
// The rate of the newest rate date of a currency; 0 when none.
// gSParam1..3 := code, name, rate date.
double sld_GetCCYRate(const std::string& xCCYCode);
// True when the caller's complete SELECT returns a row; on a database error
// false with gErrorCode 1 (xTable names the table in the message).
bool sld_CheckDuplicates(const std::string& xSQL, const std::string& xTable);
// The shop's term id of an attribute term staged for an application; 0 when none.
long long sld_GetWooAttributeTermID(long long xAppId, long long xAttributeId, const std::string& xName);

}  // namespace tobrix
