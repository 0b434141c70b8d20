// `tobrix shop-check`: proves the connection to the shop for an installer.
// Reads the shop's address and keys from the service row of APP CO BRANCH in
// the common database named by the machine configuration, or from the
// environment (TOBRIX_SHOP_URL, TOBRIX_SHOP_KEY, TOBRIX_SHOP_SECRET) when no
// service row is named; never from the command line, where other users of the
// machine could read them.
#pragma once

#include <ostream>
#include <string>

namespace tobrix {

struct ShopCheckOptions {
    std::string configPath;                 // machine configuration; "" = none (environment only)
    std::string app, co, branch;            // the service row; all empty = environment
    std::string status = "processing";      // order status to probe
    std::string sku = "TOBRIX-SHOP-CHECK";  // SKU to look up (not finding it is a working call)
};

// Three calls: the paging probe of the orders in the status (the paging
// headers reported as they came), the look-up of the SKU, and an empty
// products batch that proves the key may write without changing anything.
// Exit codes: 0 all three worked; 1 one failed (or the shop refused the
// status or the SKU); 2 the shop's address or keys could not be found.
int runShopCheck(const ShopCheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tobrix
