#include "publish/PublishUnits.h"

#include "app/SysECSSControl.h"
#include "publish/SysProducts.h"

namespace tobrix {

void publish_InstallRoutines() { secss_Routines().ProcessStockItem = [] { return ProcessStockItem(); }; }

}  // namespace tobrix
