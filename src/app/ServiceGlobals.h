// Globals of the service host: the fixed identities set at start-up and the
// values of the service row being processed (read by the dispatcher, the
// imports and publishing). The login context (gCO, gBranch, gBRName, gSuite)
// is the company login's, in erp/login/SysLogIn.h.
#pragma once

#include <string>

#include "erp/login/SysLogIn.h"

namespace tobrix {

// ---- Fixed identities and start-up results ------------------------------------
extern std::string gEXETitle;       // program title (vcMainMenu / vcVersions)
extern std::string gSystemVersion;  // highest version recorded in vcVersions

// ---- The service row being processed ------------------------------------------
extern std::string gStoreURL;             // the shop's base address
extern std::string gOAuthConsumerKey;     // the shop's REST API key
extern std::string gOAuthConsumerSecret;  // the shop's REST API secret: never logged
extern long long gAppID;                  // vcServices.AppID: keys staging and queue rows
extern std::string gAppName;              // vcServices.AppName
extern std::string secss_CO, secss_Branch;         // company and branch of the row
extern std::string secss_LocalHost, secss_LocalDB;  // the store database, for log lines

// Clears every global above (tests).
void app_ResetServiceGlobals();

}  // namespace tobrix
