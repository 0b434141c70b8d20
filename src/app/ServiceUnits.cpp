/*
 * Installs the ERP seams first, then the import routines.
 */
#include "app/ServiceUnits.h"

#include "erp/login/ErpSeams.h"
#include "import/ImportRoutines.h"

namespace tobrix {

void app_InstallServiceUnits() {
    erp_InstallSeams();
    imp_InstallRoutines();
}

}  // namespace tobrix
