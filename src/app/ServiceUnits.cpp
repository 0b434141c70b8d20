#include "app/ServiceUnits.h"

#include "erp/login/ErpSeams.h"
#include "publish/PublishUnits.h"

namespace tobrix {

void app_InstallServiceUnits() {
    erp_InstallSeams();
    publish_InstallRoutines();
}

}  // namespace tobrix
