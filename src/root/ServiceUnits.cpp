/*
 * Installs the ERP seams, the imports, the publishing routines and the reconcile command, in that
 * order.
 */
#include "root/ServiceUnits.h"

#include "root/ErpSeams.h"
#include "import/ImportRoutines.h"
#include "publish/PublishUnits.h"
#include "reconcile/Reconcile.h"

namespace tobrix {

void app_InstallServiceUnits() {
    erp_InstallSeams();
    imp_InstallRoutines();
    publish_InstallRoutines();
    rec_Install();
}

}  // namespace tobrix
