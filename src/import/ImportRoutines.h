// Installs the inbound imports into the dispatcher's routine table.
#pragma once

namespace tobrix {

void imp_InstallRoutines();

}  // namespace tobrix
