/*
 * Defines the shared error globals and a reset that empties all three.
 */
#include "base/ErrorState.h"

namespace tobrix {

std::string gErrorMsg;
int gErrorCode = 0;
std::string gErrorLogMsg;

void base_ResetErrorState() {
    gErrorMsg.clear();
    gErrorCode = 0;
    gErrorLogMsg.clear();
}

}  // namespace tobrix
