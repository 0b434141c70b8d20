// Debtor routines of the posting engine.
#pragma once

#include <string>

namespace tobrix {

// Recalculates the aged balances (DEBBalance) of xAccount for period xAP and
// every later SysAP period up to the current period gAP. The row of xAP is
// replaced (deleted and written again in one batch); rows of later periods
// are updated in place or inserted, each in its own batch, and a failure
// there does not stop the periods after it nor change the result.
// False with the reason in gErrorMsg when xAP's row could not be rebuilt or
// the later periods could not be read.
bool deb_ReCalc_Aged_Balances(const std::string& xAccount, int xAP);

}  // namespace tobrix
