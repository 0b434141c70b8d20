#include "app/ServiceGlobals.h"

namespace tobrix {

std::string gSuite = "CORVALE";
std::string gEXETitle, gSystemVersion;
std::string gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret;
long long gAppID = 0;
std::string gAppName;
std::string secss_CO, secss_Branch, secss_LocalHost, secss_LocalDB;
std::string gCO, gBranch, gBRName;

void app_ResetServiceGlobals() {
    gSuite = "CORVALE";
    gEXETitle.clear();
    gSystemVersion.clear();
    gStoreURL.clear();
    gOAuthConsumerKey.clear();
    gOAuthConsumerSecret.clear();
    gAppID = 0;
    gAppName.clear();
    secss_CO.clear();
    secss_Branch.clear();
    secss_LocalHost.clear();
    secss_LocalDB.clear();
    gCO.clear();
    gBranch.clear();
    gBRName.clear();
}

}  // namespace tobrix
