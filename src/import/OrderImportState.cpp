/*
 * Defines the program's one order import record, clears it per order or entirely, and cuts shop
 * date texts into ERP date and time forms.
 */
#include "import/OrderImportState.h"

#include "db/SysFuncGlobal.h"

namespace tobrix {

TOrderImportState gOrderImport;

void TOrderImportState::ResetOrder() {
    // Starting from a default record clears buyer, line and document alike; only the three run
    // settings are copied across.
    TOrderImportState fresh;
    fresh.FTxTp = FTxTp;
    fresh.FWH = FWH;
    fresh.FVATIndicator = FVATIndicator;
    *this = fresh;
}

void imp_ResetOrderImportState() { gOrderImport = TOrderImportState{}; }

std::string imp_ErpDate(const std::string& xShopDate) {
    std::string date = xShopDate.substr(0, 10);
    for (char& c : date)
        if (c == '-') c = '/';
    return sfg_Trim(date);
}

std::string imp_ErpTime(const std::string& xShopDate) {
    return xShopDate.size() <= 8 ? xShopDate : xShopDate.substr(xShopDate.size() - 8);
}

}  // namespace tobrix
