// Installs the units that provide the steps of a service row (login,
// dispatcher, publishing routines, imports) into the cycle's tables.
#pragma once

namespace tobrix {

void app_InstallServiceUnits();

}  // namespace tobrix
