/*
 * Turns shop amount texts into exact 1/10 000 units and checks a shop order's JSON before anything
 * is booked. imp_ValidateShopOrder walks the order top down: id, status, customer id and totals,
 * then each line item, then the other lists through a table of list names and amounts. Each helper
 * writes the failing member's path and reason into the refusal and returns false, so the walk
 * stops at the first problem and reports only that one.
 */
#include "import/OrderValidation.h"

#include <vector>

#include "base/NumberText.h"
#include "db/SysFuncGlobal.h"
#include "woo/WooRecordJson.h"

namespace tobrix {

using json = nlohmann::json;

// Any decimal error, too many decimals or out of range included, yields 0, so the result alone
// cannot tell a refused text from a real zero.
long long imp_AmountUnits(std::string_view text) {
    long long units = 0;
    if (number_DecimalUnits(text, kAmountDecimals, kAmountDigits, units) != TDecimalError::None) return 0;
    return units;
}

double imp_UnitsValue(long long units) { return static_cast<double>(units) / static_cast<double>(kAmountUnit); }

// With kAmountUnit 10 000, cent is 100 units and half 50: 12 350 units (1.235) gives (12 350 + 50)
// / 100 * 100 = 12 400, and -12 350 rounds its magnitude the same way to -12 400.
long long imp_RoundUnitsToCents(long long units) {
    const long long cent = kAmountUnit / 100;
    const long long half = cent / 2;
    return units >= 0 ? (units + half) / cent * cent : -((-units + half) / cent * cent);
}

namespace {

enum class Sign { Any, NotNegative, Positive };

// A value as the refusal shows it: its JSON text, ASCII only, cut short.
std::string shown(const json& v) {
    // Dumped compactly with non-ASCII escaped and invalid UTF-8 replaced instead of throwing; a
    // text over 40 characters keeps its first 37 plus "...", 40 in all.
    std::string s = wooj::UnicodeEscapes(v.dump(-1, ' ', true, json::error_handler_t::replace));
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

// A top-level key stands alone; otherwise the parent path, a dot and the key, as in
// line_items[2].quantity.
std::string at(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }

// Always returns false, so callers can write return refuse(...) or chain it after ||.
bool refuse(TOrderRefusal& why, const std::string& field, const std::string& reason) {
    why = {field, reason};
    return false;
}

// An amount or quantity member: absent is fine unless `required`; present,
// a string or number that is an exact decimal in range, of the sign asked.
bool checkDecimal(const json& obj, const char* key, const std::string& path, bool required, Sign sign,
                  TOrderRefusal& why) {
    const json* v = wooj::Member(obj, key);
    const std::string field = at(path, key);
    if (!v) return !required || refuse(why, field, "is missing");
    std::string text;
    // A JSON number is parsed from its dumped text by the same exact decimal parse a string gets.
    if (v->is_string())
        text = v->get<std::string>();
    else if (v->is_number())
        text = v->dump();
    else
        return refuse(why, field, "is " + shown(*v) + ", not a decimal number");
    long long units = 0;
    // None falls through to the sign checks; each listed error refuses with its own reason.
    switch (number_DecimalUnits(text, kAmountDecimals, kAmountDigits, units)) {
        case TDecimalError::None: break;
        case TDecimalError::NotANumber: return refuse(why, field, "is " + shown(*v) + ", not a decimal number");
        case TDecimalError::TooManyDecimals:
            return refuse(why, field,
                          "is " + shown(*v) + ", with more than the " + std::to_string(kAmountDecimals) +
                              " decimals the ERP keeps");
        case TDecimalError::OutOfRange:
            return refuse(why, field,
                          "is " + shown(*v) + ", beyond the " + std::to_string(kAmountDigits) +
                              " digits before the decimal point the ERP books exactly");
    }
    // Positive refuses 0 too (quantities); NotNegative accepts 0; Any skips both.
    if (sign == Sign::Positive && units <= 0) return refuse(why, field, "is " + shown(*v) + ", not above 0");
    if (sign == Sign::NotNegative && units < 0) return refuse(why, field, "is " + shown(*v) + ", below 0");
    return true;
}

// An id member: a whole number (JSON number or digits) in the 32-bit range
// the records keep, at least 1 (or 0 when `zeroAllowed`).
bool checkId(const json& obj, const char* key, const std::string& path, bool required, bool zeroAllowed,
             TOrderRefusal& why) {
    const json* v = wooj::Member(obj, key);
    const std::string field = at(path, key);
    if (!v) return !required || refuse(why, field, "is missing");
    // Booleans are refused before ValueInt sees them; an empty result from ValueInt is refused as
    // well, and zeroAllowed lowers the minimum from 1 to 0.
    const std::optional<int> id = v->is_boolean() ? std::nullopt : wooj::ValueInt(*v);
    if (!id || *id < (zeroAllowed ? 0 : 1))
        return refuse(why, field,
                      "is " + shown(*v) + ", not a " + (zeroAllowed ? "whole number from 0" : "positive whole number"));
    return true;
}

// A list member: absent is fine unless `required`; present, an array whose
// elements are all objects.
const json* checkList(const json& obj, const char* key, bool required, TOrderRefusal& why, bool& ok) {
    // ok carries failure separately because a null result also means an absent optional list,
    // which passes.
    ok = true;
    const json* v = wooj::Member(obj, key);
    if (!v) {
        if (required) ok = refuse(why, key, "is missing");
        return nullptr;
    }
    if (!v->is_array()) {
        ok = refuse(why, key, "is " + shown(*v) + ", not a list");
        return nullptr;
    }
    // Stops at the first element that is not an object and names it by index, such as refunds[1].
    for (size_t k = 0; k < v->size(); ++k)
        if (!(*v)[k].is_object()) {
            ok = refuse(why, std::string(key) + "[" + std::to_string(k) + "]", "is " + shown((*v)[k]) + ", not an object");
            return nullptr;
        }
    return v;
}

std::string element(const char* list, size_t k) { return std::string(list) + "[" + std::to_string(k) + "]"; }

// The status the import asked for: blank and "any" take every status; a
// comma list any of its statuses.
bool statusAsked(const std::string& asked, const std::string& status) {
    // Example: asked " processing , on-hold " is split at commas and each piece trimmed, so status
    // "on-hold" matches exactly; the comparison is case-sensitive.
    const std::string a = sfg_Trim(asked);
    if (a.empty() || a == "any") return true;
    size_t start = 0;
    while (start <= a.size()) {
        const size_t comma = a.find(',', start);
        if (sfg_Trim(a.substr(start, comma == std::string::npos ? std::string::npos : comma - start)) == status) return true;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return false;
}

}  // namespace

bool imp_ValidateShopOrder(const json& o, const std::string& status, long maxLines, TOrderRefusal& why) {
    // The order of the checks decides which problem is reported when several exist.
    if (!o.is_object()) return refuse(why, "order", "is " + shown(o) + ", not an object");
    if (!checkId(o, "id", "", true, false, why)) return false;

    const json* st = wooj::Member(o, "status");
    if (!st || !st->is_string() || !statusAsked(status, st->get<std::string>()))
        return refuse(why, "status",
                      (st ? "is " + shown(*st) : std::string("is missing")) + ", not the status \"" + status +
                          "\" the import asked the shop for");
    if (!checkId(o, "customer_id", "", false, true, why)) return false;

    if (!checkDecimal(o, "total", "", true, Sign::NotNegative, why)) return false;
    for (const char* key : {"shipping_total", "shipping_tax", "discount_total", "discount_tax", "cart_tax", "total_tax"})
        if (!checkDecimal(o, key, "", false, Sign::NotNegative, why)) return false;

    bool ok = true;
    // line_items is required, so when ok stays true the returned pointer is non-null.
    const json* lines = checkList(o, "line_items", true, why, ok);
    if (!ok) return false;
    if (lines->empty()) return refuse(why, "line_items", "is an empty list: the order has nothing to book");
    // A maxLines of 0 or below turns the length limit off.
    if (maxLines > 0 && static_cast<long>(lines->size()) > maxLines)
        return refuse(why, "line_items",
                      "has " + std::to_string(lines->size()) + " lines, more than the " + std::to_string(maxLines) +
                          " an order may have (MaxOrderLines)");
    for (size_t k = 0; k < lines->size(); ++k) {
        const json& l = (*lines)[k];
        const std::string path = element("line_items", k);
        // The || chain stops at the line's first failing member, leaving its refusal in why.
        if (!checkId(l, "id", path, true, false, why) || !checkId(l, "product_id", path, false, true, why) ||
            !checkId(l, "variation_id", path, false, true, why) ||
            !checkDecimal(l, "quantity", path, true, Sign::Positive, why) ||
            !checkDecimal(l, "subtotal", path, true, Sign::NotNegative, why) ||
            !checkDecimal(l, "total", path, true, Sign::NotNegative, why) ||
            !checkDecimal(l, "subtotal_tax", path, false, Sign::NotNegative, why) ||
            !checkDecimal(l, "total_tax", path, false, Sign::NotNegative, why))
            return false;
    }

    struct ListAmounts {
        const char* list;
        std::vector<const char*> amounts;
        bool required;  // the first amount must be there
        Sign sign;
    };
    // required applies only to each list's first amount, so fee and refund totals must be present
    // while the second amounts may be absent; fees, refunds and tax lines accept negative amounts.
    const ListAmounts others[] = {
        {"shipping_lines", {"total", "total_tax"}, false, Sign::NotNegative},
        {"fee_lines", {"total", "total_tax"}, true, Sign::Any},
        {"coupon_lines", {"discount", "discount_tax"}, false, Sign::NotNegative},
        {"refunds", {"total"}, true, Sign::Any},
        {"tax_lines", {"tax_total", "shipping_tax_total"}, false, Sign::Any},
    };
    for (const ListAmounts& l : others) {
        const json* list = checkList(o, l.list, false, why, ok);
        if (!ok) return false;
        // An absent list is skipped, and an empty one passes with nothing to check.
        if (!list) continue;
        for (size_t k = 0; k < list->size(); ++k) {
            const std::string path = element(l.list, k);
            for (size_t a = 0; a < l.amounts.size(); ++a)
                if (!checkDecimal((*list)[k], l.amounts[a], path, l.required && a == 0, l.sign, why)) return false;
        }
    }
    return true;
}

}  // namespace tobrix
