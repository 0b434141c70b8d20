// The one check between a shop order and the ERP: before anything of an
// order is booked (no customer, no staging row, no document number), its
// JSON must hold what the import books, of the kinds it books:
//  - the order and every line an id that is a positive whole number, the
//    buyer's customer id a whole number not below 0;
//  - the status the import asked for;
//  - "line_items" a non-empty list of line objects, no longer than the
//    longest order the service takes (MaxOrderLines);
//  - every amount an exact decimal in the range the ERP's amount columns
//    book exactly, and not below 0 where the shop never sends a negative
//    one (fees and refunds have a sign); every quantity above 0;
//  - every list ("fee_lines", "refunds", ...) a list of objects.
// A refused order is named with the member that failed, so that whoever
// looks at the shop knows what to mend; the order stays waiting.
//
// Amounts are read here from the shop's text as exact decimals in units of
// 1/10 000 (the four decimals of the ERP's amount columns), never through a
// double: 0.1 + 0.2 is 0.3 to the unit.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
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

// An amount text of a validated order in units of 1/10 000; 0 for a text
// that is empty or not such an amount (which validation has refused).
long long imp_AmountUnits(std::string_view text);
// Units as the double the record writers take (exact to the unit).
double imp_UnitsValue(long long units);
// Units rounded to whole cents (half away from zero), still in units.
long long imp_RoundUnitsToCents(long long units);

// Why an order is refused: the member (a path such as
// "line_items[2].quantity") and what is wrong with it.
struct TOrderRefusal {
    std::string field;
    std::string reason;
};

// Checks one order as the shop sent it. `status` is the status the import
// asked for (SYS/166; blank, "any" or a comma list as the shop takes it).
// False with the first problem found in `why`.
bool imp_ValidateShopOrder(const nlohmann::json& order, const std::string& status, long maxLines, TOrderRefusal& why);

}  // namespace tobrix
