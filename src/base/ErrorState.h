// The shared error state: what the last failing operation left for its
// caller. An operation that fails returns false (or a neutral value) and
// puts the reason into gErrorMsg; the caller copies it into the log.
#pragma once

#include <string>

namespace tobrix {

extern std::string gErrorMsg;     // text of the last failure
extern int gErrorCode;            // 0 or 1, set by some look-ups
extern std::string gErrorLogMsg;  // extra line for the next error dialog

// Clears the three (tests, and a fresh start).
void base_ResetErrorState();

}  // namespace tobrix
