/*
 * Defines the shop-access globals and a reset that returns each of them to empty text or zero.
 */
#include "woo/api/WooGlobals.h"

namespace tobrix {

std::string gStoreURL;
std::string gOAuthConsumerKey;
std::string gOAuthConsumerSecret;
int gAppID = 0;
std::string gAppName;

void woo_ResetGlobals() {
    gStoreURL.clear();
    gOAuthConsumerKey.clear();
    gOAuthConsumerSecret.clear();
    gAppID = 0;
    gAppName.clear();
}

}  // namespace tobrix
