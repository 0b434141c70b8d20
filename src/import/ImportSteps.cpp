/*
 * Shared helpers of the import steps. imp_Store returns the store data module and throws DbError
 * when it is absent. A file-level order id, set by TOrderInProgress, makes imp_Log and imp_Fail
 * prefix warnings and errors with the order; imp_Fail also stores the text in syse_ReturnMsg.
 */
#include "import/ImportSteps.h"

#include "app/SysECSSControl.h"
#include "db/DataModules.h"

namespace tobrix {

TgData& imp_Store() {
    if (!gData) throw DbError("The store data module is not available.");
    return *gData;
}

namespace {
long long gOrderInProgress = 0;
}

void imp_SetOrderInProgress(long long orderId) { gOrderInProgress = orderId; }
long long imp_OrderInProgress() { return gOrderInProgress; }

std::string imp_NameOrder(const std::string& text, TLogMessageType type) {
    // Informational lines, and any line logged while no order is set (id 0), pass unchanged.
    if (gOrderInProgress == 0 || type == lmtInformation) return text;
    const std::string id = std::to_string(gOrderInProgress);
    // Text that already names the order, e.g. "42" or (42) for id 42, gets no second prefix.
    if (text.find(imp_DQ(id)) != std::string::npos || text.find("(" + id + ")") != std::string::npos) return text;
    return "Order " + imp_DQ(id) + ": " + text;
}

void imp_Log(const std::string& text, TLogMessageType type, TLogDirection dir) {
    syss_WriteMemo(imp_NameOrder(text, type), type, dir);
}

bool imp_Fail(const std::string& text, TLogMessageType type, TLogDirection dir) {
    syse_ReturnMsg = imp_NameOrder(text, type);
    syss_WriteMemo(syse_ReturnMsg, type, dir);
    return false;
}

std::string imp_DQ(const std::string& text) { return "\"" + text + "\""; }

}  // namespace tobrix
