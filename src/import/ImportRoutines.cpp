/*
 * Points the dispatcher's ProcessOrders and ProcessCustomers slots at the order and customer
 * imports.
 */
#include "import/ImportRoutines.h"

#include "app/SysECSSControl.h"
#include "import/SysCustomers.h"
#include "import/SysOrders.h"

namespace tobrix {

void imp_InstallRoutines() {
    secss_Routines().ProcessOrders = ProcessOrders;
    secss_Routines().ProcessCustomers = ProcessCustomers;
}

}  // namespace tobrix
