// Shop access of the service row being processed, set by the service host
// for each row and read by every task that talks to the shop.
#pragma once

#include <string>

namespace tobrix {

extern std::string gStoreURL;             // base address of the shop
extern std::string gOAuthConsumerKey;     // REST API consumer key
extern std::string gOAuthConsumerSecret;  // REST API consumer secret (never logged)
extern int gAppID;                        // application number keying staging and queue rows
extern std::string gAppName;

// Clears the globals above (tests).
void woo_ResetGlobals();

}  // namespace tobrix
