/*
 * Publishes a loyalty member's card number and points to the linked shop customer. GetSourceData
 * reads the member row into FMember. UpdateLoyaltyPoints then reads the points, finds the online
 * customer through GetCustomerInformation (filling FCustomerID and FName), sends LoyaltyBody and
 * checks that the answer shows both values stored. ProcessCustomerLoyalty chains these steps
 * through pub_RunRoutine, passing closeQuery. The unit state these calls share is reset at the
 * start of each look-up and by scl_ResetGlobals.
 */
#include "publish/SysCustomerLoyalty.h"

#include <optional>

#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"
#include "publish/SysPublishFrame.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace SysCustomerLoyalty {

long long FCustomerID = 0;
std::string FName;
TMemberRow FMember;

namespace {

void closeQuery() {
    // Skipped when no data module exists.
    if (gData) gData->vQuery1.Close();
}

// A whole number written as digits only (blanks around allowed); empty otherwise.
std::optional<long long> wholeNumber(const std::string& text) {
    // At most 18 digits keeps the value within long long, so stoll cannot overflow. For example, "
    // 12345 " gives 12345, while "12a" and "-5" give nothing.
    const std::string t = sfg_Trim(text);
    if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoll(t);
}

// True when the customer the shop answered with holds `key` = `value` in its meta data.
bool storedMeta(const nlohmann::json& customer, const std::string& key, const std::string& value) {
    const nlohmann::json* meta = wooj::ArrayMember(customer, "meta_data");
    if (!meta) return false;
    // Only the first entry with the key counts: if it holds another value, the result is false
    // even when a later entry matches.
    for (const nlohmann::json& m : *meta)
        if (wooj::Text(m, "key") == key) return wooj::Text(m, "value") == value;
    return false;
}

}  // namespace

bool GetSourceData(TTrigger& xTrigger) {
    // Cleared first, so a failed look-up does not leave an earlier trigger's member behind.
    FMember = TMemberRow{};
    const std::string vipNo = xTrigger.StockCode;
    TTriggerLookUp look;
    look.Lines = {"SELECT [VIPNo], [VIPCardNo] FROM POSVIPMembers WITH (NOLOCK)",
                  " WHERE [CO] = " + quote(xTrigger.CO),
                  "   AND [SourceBranch] = " + quote(gBranch),
                  "   AND [VIPNo] = " + quote(vipNo)};
    look.Failed = "Error getting VIP member:" + vipNo + ". Reason: ";
    look.NotFound = look.Failed + "VIP member not found.";
    // The callback copies the row's VIP number and card number into FMember.
    return pub_LookUp(xTrigger, look, [](TQuery& q) {
        FMember.VIPNo = q.FieldByName("VIPNo").AsInteger();
        FMember.VIPCardNo = q.FieldByName("VIPCardNo").AsString();
    });
}

std::string LoyaltyBody(const std::string& xCardNo, long long xPoints) {
    // Points are sent as text, the same to_string text that the answer check later compares with.
    const std::string points = std::to_string(xPoints);
    nlohmann::ordered_json body;
    body["metadata"] = nlohmann::ordered_json::array(
        {nlohmann::ordered_json{{"vip_card_number", xCardNo}, {"loyalty_points", points}}});
    // The same two values again, this time as key/value pairs.
    body["meta_data"] = nlohmann::ordered_json::array({nlohmann::ordered_json{{"key", "vip_card_number"}, {"value", xCardNo}},
                                                       nlohmann::ordered_json{{"key", "loyalty_points"}, {"value", points}}});
    return wooj::AsciiJson(body);
}

}  // namespace SysCustomerLoyalty

using namespace SysCustomerLoyalty;

bool GetCustomerInformation(TTrigger& xTrigger) {
    // Cleared first, so a failed look-up leaves no earlier customer's id or name.
    FCustomerID = 0;
    FName.clear();
    TTriggerLookUp look;
    look.Lines = {"SELECT [Account], [Name] FROM DEBOnlineCustMst WITH (NOLOCK)",
                  " WHERE [CO] = " + quote(xTrigger.CO),
                  "   AND [Branch] = " + quote(gDebBranch),
                  "   AND [VIPNo] = " + quote(xTrigger.StockCode),
                  "   AND [Telephone] = " + quote(xTrigger.LinkCode)};
    look.Failed = "Error getting customer information with VIP No:" + xTrigger.StockCode + ". Reason: ";
    look.NotFound = look.Failed + "Customer not found.";
    return pub_LookUp(xTrigger, look, [](TQuery& q) {
        // An account that is not a plain whole number becomes 0, which UpdateLoyaltyPoints reports
        // as a customer not found online.
        FCustomerID = wholeNumber(q.FieldByName("Account").AsString()).value_or(0);
        FName = q.FieldByName("Name").AsString();
    });
}

bool UpdateLoyaltyPoints(TTrigger& xTrigger, TWooCommerceAPI& xShop) {
    const long long points = sld_GetVIPPoints(FMember.VIPNo, "");
    // A failed look-up must not wipe the customer's points in the shop.
    if (gErrorCode == 1)
        return pub_Fail(xTrigger,
                        "Error getting loyalty points of VIP member:" + xTrigger.StockCode + ". Reason: " + gErrorMsg,
                        lmtError);
    // The customer is looked up only after the points were read without error.
    if (!GetCustomerInformation(xTrigger)) return false;
    if (FCustomerID == 0)
        return pub_Fail(xTrigger,
                        "Error getting VIP member:" + xTrigger.StockCode + ". Reason: Customer not found online.",
                        lmtWarning);

    const std::string failed = "Error updating loyalty points for " + FName + ". Reason: ";
    // A request the shop refuses fails the trigger with the shop's error text at information
    // level.
    if (!xShop.UpdateCustomer(FCustomerID, LoyaltyBody(FMember.VIPCardNo, points)))
        return pub_Fail(xTrigger, failed + xShop.LastErrorMessage(), lmtInformation);
    // A shop that drops the values still answers 200.
    const std::optional<nlohmann::json> answer = wooj::Parse(xShop.LastResponse());
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"vip_card_number", FMember.VIPCardNo},
          std::pair<std::string, std::string>{"loyalty_points", std::to_string(points)}}) {
        // The card number is checked first; the first value missing from the answer fails the
        // trigger and names that key and value.
        if (!answer || !storedMeta(*answer, key, value))
            return pub_Fail(xTrigger,
                            failed + "The shop's answer does not show the meta data \"" + key + "\" stored as \"" +
                                value + "\".",
                            lmtInformation);
    }
    // On success the message names the customer and the new points, for example "updated to 250.".
    xTrigger.ReturnMsg = "Success! Loyalty points for " + FName + " updated to " + std::to_string(points) + ".";
    syss_WriteMemo(xTrigger.ReturnMsg, lmtInformation, ldNone);
    return true;
}

bool ProcessCustomerLoyalty(TTrigger& xTrigger, TWooCommerceAPI& xShop) {
    return pub_RunRoutine(
        xTrigger,
        [&] { return SysCustomerLoyalty::GetSourceData(xTrigger) && UpdateLoyaltyPoints(xTrigger, xShop); },
        closeQuery);
}

void scl_ResetGlobals() {
    SysCustomerLoyalty::FCustomerID = 0;
    SysCustomerLoyalty::FName.clear();
    SysCustomerLoyalty::FMember = TMemberRow{};
}

}  // namespace tobrix
