// What every step of the imports shares: the store data module, a failed
// step's report, and the quoting of names and numbers in log lines.
#pragma once

#include <string>

#include "base/SysECommUtils.h"

namespace tobrix {

class TgData;

// The store data module; DbError when the row has none (the step fails).
TgData& imp_Store();

// A failed step: its text becomes the inbound report (syse_ReturnMsg) and
// a log line of the given type and direction. Always false.
bool imp_Fail(const std::string& text, TLogMessageType type, TLogDirection dir);

// "text", in double quotes, as the log lines name orders and codes.
std::string imp_DQ(const std::string& text);

}  // namespace tobrix
