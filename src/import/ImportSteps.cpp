#include "import/ImportSteps.h"

#include "app/SysECSSControl.h"
#include "db/DataModules.h"

namespace tobrix {

TgData& imp_Store() {
    if (!gData) throw DbError("The store data module is not available.");
    return *gData;
}

bool imp_Fail(const std::string& text, TLogMessageType type, TLogDirection dir) {
    syse_ReturnMsg = text;
    syss_WriteMemo(text, type, dir);
    return false;
}

std::string imp_DQ(const std::string& text) { return "\"" + text + "\""; }

}  // namespace tobrix
