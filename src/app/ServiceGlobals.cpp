/*
 * Defines the service host's globals and puts them back to their start values: strings empty,
 * gAppID zero, and the company login's context cleared with its suite set back to CORVALE.
 */
#include "app/ServiceGlobals.h"

namespace tobrix {

std::string gEXETitle, gSystemVersion;
std::string gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret;
long long gAppID = 0;
std::string gAppName;
std::string secss_CO, secss_Branch, secss_LocalHost, secss_LocalDB;

void app_ResetServiceGlobals() {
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
    // The login context the cycle hands to the company login.
    gSuite = "CORVALE";
    gCO.clear();
    gBranch.clear();
    gBRName.clear();
}

}  // namespace tobrix
