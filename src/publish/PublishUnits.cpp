/*
 * Fills the dispatcher's routine table (secss_Routines) with lambdas that forward each trigger
 * kind to its publishing routine with the trigger and the shop client.
 */
#include "publish/PublishUnits.h"

#include "app/SysECSSControl.h"
#include "publish/SysCustomerLoyalty.h"
#include "publish/SysProductPrices.h"
#include "publish/SysProductQuantities.h"
#include "publish/SysProducts.h"
#include "publish/SysPublishTogether.h"
#include "publish/SysSalesOrders.h"

namespace tobrix {

void publish_InstallRoutines() {
    TDispatchRoutines& r = secss_Routines();
    r.ProcessStockItem = [](TTrigger& t, TWooCommerceAPI& shop) { return ProcessStockItem(t, shop); };
    r.ProcessStockPrices = [](TTrigger& t, TWooCommerceAPI& shop) { return ProcessStockPrices(t, shop); };
    r.ProcessStockQuantity = [](TTrigger& t, TWooCommerceAPI& shop) { return ProcessStockQuantity(t, shop); };
    r.ProcessSalesOrders = [](TTrigger& t, TWooCommerceAPI& shop) { return ProcessSalesOrders(t, shop); };
    r.ProcessCustomerLoyalty = [](TTrigger& t, TWooCommerceAPI& shop) { return ProcessCustomerLoyalty(t, shop); };
    // Unlike the other entries, this one takes the whole run of triggers to publish together and
    // returns no result.
    r.PublishTogether = [](std::vector<TTrigger>& run, TWooCommerceAPI& shop) { PublishTogether(run, shop); };
}

}  // namespace tobrix
