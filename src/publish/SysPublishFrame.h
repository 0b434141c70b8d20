// The frame every publishing routine shares: a failure reported in the
// trigger, the look-up of the trigger's ERP rows it starts with, the run of
// its steps (queries closed, the trigger marked done), and the change of a
// shop product found by its SKU.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"

namespace tobrix {

class TWooCommerceAPI;
class TWooProduct;

// A failure of the trigger: the text becomes its message and goes to the
// log. Always false, so that a step can end with `return pub_Fail(...)`.
bool pub_Fail(TTrigger& xTrigger, const std::string& xText, TLogMessageType xType, TLogDirection xDirection = ldNone);

// A look-up of the rows a trigger is about, on one of the store queries.
struct TTriggerLookUp {
    TQuery TgData::*Query = &TgData::vQuery1;  // the query it runs on
    std::vector<std::string> Lines;            // the statement, line by line
    bool FirstRowOnly = true;                  // hand over the first row only (else every row)
    std::string NotFound;                      // the trigger's message when there is no row
    TLogMessageType NotFoundType = lmtWarning;
    std::string Failed;                        // the start of the message when the read fails
};

// Runs the look-up and hands its first row (or each row) to xRow, then
// closes the query. False with the trigger's message set and logged: the
// NotFound text when there is no row; Failed + the error text, as an error,
// when the store is not connected, the read fails or xRow throws DbError
// (the query is closed then too).
bool pub_LookUp(TTrigger& xTrigger, const TTriggerLookUp& xLookUp, const std::function<void(TQuery&)>& xRow);

// Runs a routine's steps and then xClose (closing the queries it used),
// also when a step throws (the exception passes on). When the steps
// succeed the trigger's status becomes "9". Returns the steps' result.
bool pub_RunRoutine(TTrigger& xTrigger, const std::function<bool()>& xSteps, const std::function<void()>& xClose);

// Loads a shop answer into a product; false when it is no product object.
bool pub_LoadProduct(TWooProduct& xProduct, const std::string& xJson);

// The members of a shop product that a look-up by SKU is read for before
// a change is sent to it (its id, SKU, type and variable product): the
// look-up asks for these alone ("_fields"), a far smaller answer.
inline constexpr const char* kLookUpFields = "id,sku,type,parent_id";

// One change of a shop product or variation.
struct TShopUpdate {
    bool Variation = false;
    long long ParentID = 0;  // the variable product of a variation
    long long ID = 0;
    nlohmann::ordered_json Body = nlohmann::ordered_json::object();  // the members to set
    bool Ok = false;         // set when sent
    std::string Error;       // the text a single update's LastErrorMessage would hold
    bool Answered = false;   // the shop answered about this item (Error is its own, not the transport's)
    nlohmann::json Answer;   // Ok: the product as the shop answered with it
};

// The change of xProduct (as the shop answered with it) to xBody.
TShopUpdate pub_ProductUpdate(const TWooProduct& xProduct, const nlohmann::ordered_json& xBody);

// Sends one update on its own: PUT products/<id>, or
// products/<parent>/variations/<id> for a variation.
void pub_SendUpdate(TWooCommerceAPI& xShop, TShopUpdate& xUpdate);

// What became of a change sent to the shop product with a SKU.
struct TSkuUpdate {
    enum TState {
        LookupFailed,  // the look-up failed (Error)
        NotInShop,     // the shop holds no such SKU: nothing sent
        Invalid,       // the product the shop answered with could not be loaded: nothing sent
        Sent           // the update went out: Ok, Error
    };
    TState State = LookupFailed;
    std::string ShopSku;  // Sent: the SKU as the shop holds it
    bool Ok = false;
    std::string Error;
};

// Looks xSku up (FindProductBySku, kLookUpFields only) and, when the shop
// holds it, sends xBody to that product or variation.
TSkuUpdate pub_UpdateBySku(TWooCommerceAPI& xShop, const std::string& xSku, const nlohmann::ordered_json& xBody);

}  // namespace tobrix
