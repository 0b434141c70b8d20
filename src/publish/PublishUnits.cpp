#include "publish/PublishUnits.h"

#include "app/SysECSSControl.h"
#include "publish/SysCustomerLoyalty.h"
#include "publish/SysProductPrices.h"
#include "publish/SysProductQuantities.h"
#include "publish/SysProducts.h"
#include "publish/SysSalesOrders.h"

namespace tobrix {

void publish_InstallRoutines() {
    TDispatchRoutines& r = secss_Routines();
    r.ProcessStockItem = [] { return ProcessStockItem(); };
    r.ProcessStockPrices = [] { return ProcessStockPrices(); };
    r.ProcessStockQuantity = [] { return ProcessStockQuantity(); };
    r.ProcessSalesOrders = [] { return ProcessSalesOrders(); };
    r.ProcessCustomerLoyalty = [] { return ProcessCustomerLoyalty(); };
    r.BatchStockPrices = [](std::vector<TTrigger>& run) { BatchStockPrices(run); };
    r.BatchStockQuantity = [](std::vector<TTrigger>& run) { BatchStockQuantity(run); };
}

}  // namespace tobrix
