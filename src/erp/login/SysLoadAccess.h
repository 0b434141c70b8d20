// Loading a user's access rights: the suite's list of rights from the
// common database, overlaid with the store's group rights and then the
// user's own rights at the branch.
#pragma once

#include <string>

namespace tobrix {

// Fills grdAccess; false with the reason in gErrorMsg.
bool acc_LoadAccess(const std::string& xCO, const std::string& xBranch, const std::string& xUserCode);

}  // namespace tobrix
