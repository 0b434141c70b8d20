#include "import/OrderValidation.h"

#include "base/NumberText.h"

namespace tobrix {

long long imp_AmountUnits(std::string_view text) {
    long long units = 0;
    if (number_DecimalUnits(text, kAmountDecimals, kAmountDigits, units) != TDecimalError::None) return 0;
    return units;
}

double imp_UnitsValue(long long units) { return static_cast<double>(units) / static_cast<double>(kAmountUnit); }

long long imp_RoundUnitsToCents(long long units) {
    const long long cent = kAmountUnit / 100;
    const long long half = cent / 2;
    return units >= 0 ? (units + half) / cent * cent : -((-units + half) / cent * cent);
}

}  // namespace tobrix
