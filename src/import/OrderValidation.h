// The shop's amounts as the import books them: exact decimals in units of
// 1/10 000 (the four decimals of the ERP's amount columns), read from the
// shop's text, never through a double: 0.1 + 0.2 is 0.3 to the unit.
#pragma once

#include <string>
#include <string_view>

namespace tobrix {

// The decimals the ERP keeps of an amount or quantity, and how many digits
// before the decimal point an amount may have. The columns are
// DECIMAL(18,4), but an amount travels to them, and is summed, as a double:
// 11 digits before and 4 after the point are the most a double carries
// exactly (15 significant digits), so that is the range booked.
inline constexpr int kAmountDecimals = 4;
inline constexpr int kAmountDigits = 11;
inline constexpr long long kAmountUnit = 10000;

// An amount text of the shop in units of 1/10 000; 0 for a text that is
// empty or not such an amount (as amount text that does not parse always
// counts as 0).
long long imp_AmountUnits(std::string_view text);
// Units as the double the record writers take (exact to the unit).
double imp_UnitsValue(long long units);
// Units rounded to whole cents (half away from zero), still in units.
long long imp_RoundUnitsToCents(long long units);

}  // namespace tobrix
