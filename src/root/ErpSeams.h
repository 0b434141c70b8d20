// Hands the login steps and the two synchronisation passes to the service
// cycle (app/ServiceSeams.h). Called once at start-up.
#pragma once

namespace tobrix {

void erp_InstallSeams();

}  // namespace tobrix
