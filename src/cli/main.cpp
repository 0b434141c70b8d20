#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/ShopCheck.h"
#include "db/SysFuncGlobal.h"

int main(int argc, char** argv) {
    CLI::App app{"Tobrix: synchronisation between the Corvale ERP and a WooCommerce shop"};
    app.set_version_flag("--version", tobrix::sm_Version());

    tobrix::ShopCheckOptions check;
    CLI::App* shopCheck = app.add_subcommand(
        "shop-check",
        "Prove the shop connection: probe the orders in a status and look up a SKU. The shop's address and keys "
        "come from the service row of APP CO BRANCH (with --config) or from TOBRIX_SHOP_URL, TOBRIX_SHOP_KEY and "
        "TOBRIX_SHOP_SECRET.");
    shopCheck->add_option("--config", check.configPath, "machine configuration file");
    shopCheck->add_option("app", check.app, "application name of the service row");
    shopCheck->add_option("co", check.co, "company of the service row");
    shopCheck->add_option("branch", check.branch, "branch of the service row");
    shopCheck->add_option("--status", check.status, "order status to probe")->capture_default_str();
    shopCheck->add_option("--sku", check.sku, "SKU to look up")->capture_default_str();

    CLI11_PARSE(app, argc, argv);
    if (shopCheck->parsed()) return tobrix::runShopCheck(check, std::cout, std::cerr);
    std::cout << "tobrix " << tobrix::sm_Version() << "\n";
    return 0;
}
