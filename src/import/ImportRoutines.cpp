#include "import/ImportRoutines.h"

#include "app/SysECSSControl.h"
#include "import/SysCustomers.h"

namespace tobrix {

void imp_InstallRoutines() { secss_Routines().ProcessCustomers = ProcessCustomers; }

}  // namespace tobrix
