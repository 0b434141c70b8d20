// Hands the outbound publishing routines to the dispatcher's routine table
// (app/SysECSSControl.h). Called once at start-up.
#pragma once

namespace tobrix {

void publish_InstallRoutines();

}  // namespace tobrix
