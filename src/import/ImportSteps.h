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
// a log line of the given type and direction (imp_Log). Always false.
bool imp_Fail(const std::string& text, TLogMessageType type, TLogDirection dir);

// The shop order being imported, so that every warning and error about it
// names it: while an order id is set, imp_Log puts `Order "ID": ` before a
// warning or error that does not already name it (as "ID" or (ID)). Set
// for the steps of one order by TOrderInProgress; 0 when none.
void imp_SetOrderInProgress(long long orderId);
long long imp_OrderInProgress();
// The text as imp_Log writes it.
std::string imp_NameOrder(const std::string& text, TLogMessageType type);
// syss_WriteMemo of imp_NameOrder(text).
void imp_Log(const std::string& text, TLogMessageType type, TLogDirection dir);

class TOrderInProgress {
public:
    explicit TOrderInProgress(long long orderId) { imp_SetOrderInProgress(orderId); }
    ~TOrderInProgress() { imp_SetOrderInProgress(0); }
    TOrderInProgress(const TOrderInProgress&) = delete;
    TOrderInProgress& operator=(const TOrderInProgress&) = delete;
};

// "text", in double quotes, as the log lines name orders and codes.
std::string imp_DQ(const std::string& text);

}  // namespace tobrix
