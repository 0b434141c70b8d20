// Globals of the service host: the fixed identities set at start-up, the
// values of the service row being processed (read by the shop client, the
// dispatcher and the imports), and the login context the cycle hands to the
// company login.
#pragma once

#include <string>

namespace tobrix {

// ---- Fixed identities and start-up results ------------------------------------
extern std::string gSuite;          // "CORVALE": suite key in the common database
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

// ---- Login context (filled further by the company login) ----------------------
extern std::string gCO, gBranch;  // company and branch logged into
extern std::string gBRName;       // branch name, shown once logged in

// Clears every global above (tests).
void app_ResetServiceGlobals();

}  // namespace tobrix
