#include "app/ServiceUnits.h"

#include "erp/login/ErpSeams.h"

namespace tobrix {

void app_InstallServiceUnits() { erp_InstallSeams(); }

}  // namespace tobrix
