// Installs the units that provide the steps of a service row (login,
// dispatcher, publishing routines, imports) into the cycle's tables, and
// the reconcile command into the command line.
#pragma once

namespace tobrix {

void app_InstallServiceUnits();

}  // namespace tobrix
