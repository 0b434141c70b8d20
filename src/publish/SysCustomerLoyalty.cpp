#include "publish/SysCustomerLoyalty.h"

#include <optional>

#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace SysCustomerLoyalty {

long long FCustomerID = 0;
std::string FName;
TMemberRow FMember;

namespace {

bool fail(const std::string& text, TLogMessageType type) {
    sysb_ReturnMsg = text;
    syss_WriteMemo(text, type, ldNone);
    return false;
}

void closeQuery() {
    if (gData) gData->vQuery1.Close();
}

// A whole number written as digits only (blanks around allowed); empty otherwise.
std::optional<long long> wholeNumber(const std::string& text) {
    const std::string t = sfg_Trim(text);
    if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoll(t);
}

// True when the customer the shop answered with holds `key` = `value` in its meta data.
bool storedMeta(const nlohmann::json& customer, const std::string& key, const std::string& value) {
    const nlohmann::json* meta = wooj::ArrayMember(customer, "meta_data");
    if (!meta) return false;
    for (const nlohmann::json& m : *meta)
        if (wooj::Text(m, "key") == key) return wooj::Text(m, "value") == value;
    return false;
}

}  // namespace

bool GetSourceData() {
    FMember = TMemberRow{};
    const std::string vipNo = sysb_StockCode;
    try {
        if (!gData) throw DbError("The store data module is not available.");
        TQuery& q = gData->vQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [VIPNo], [VIPCardNo] FROM POSVIPMembers WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(sysb_CO));
        q.SQL.Add("   AND [SourceBranch] = " + quote(gBranch));
        q.SQL.Add("   AND [VIPNo] = " + quote(vipNo));
        q.Open();
        if (q.Eof()) {
            q.Close();
            return fail("Error getting VIP member:" + vipNo + ". Reason: VIP member not found.", lmtWarning);
        }
        FMember.VIPNo = q.FieldByName("VIPNo").AsInteger();
        FMember.VIPCardNo = q.FieldByName("VIPCardNo").AsString();
        q.Close();
    } catch (const DbError& e) {
        closeQuery();
        return fail("Error getting VIP member:" + vipNo + ". Reason: " + e.what(), lmtError);
    }
    return true;
}

std::string LoyaltyBody(const std::string& xCardNo, long long xPoints) {
    const std::string points = std::to_string(xPoints);
    nlohmann::ordered_json body;
    body["metadata"] = nlohmann::ordered_json::array(
        {nlohmann::ordered_json{{"vip_card_number", xCardNo}, {"loyalty_points", points}}});
    body["meta_data"] = nlohmann::ordered_json::array({nlohmann::ordered_json{{"key", "vip_card_number"}, {"value", xCardNo}},
                                                       nlohmann::ordered_json{{"key", "loyalty_points"}, {"value", points}}});
    return wooj::AsciiJson(body);
}

}  // namespace SysCustomerLoyalty

using namespace SysCustomerLoyalty;

bool GetCustomerInformation() {
    FCustomerID = 0;
    FName.clear();
    const std::string what = "Error getting customer information with VIP No:" + sysb_StockCode + ". Reason: ";
    try {
        if (!gData) throw DbError("The store data module is not available.");
        TQuery& q = gData->vQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [Account], [Name] FROM DEBOnlineCustMst WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(sysb_CO));
        q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
        q.SQL.Add("   AND [VIPNo] = " + quote(sysb_StockCode));
        q.SQL.Add("   AND [Telephone] = " + quote(sysb_LinkCode));
        q.Open();
        if (q.Eof()) {
            q.Close();
            return fail(what + "Customer not found.", lmtWarning);
        }
        FCustomerID = wholeNumber(q.FieldByName("Account").AsString()).value_or(0);
        FName = q.FieldByName("Name").AsString();
        q.Close();
    } catch (const DbError& e) {
        closeQuery();
        return fail(what + e.what(), lmtError);
    }
    return true;
}

bool UpdateLoyaltyPoints() {
    const long long points = sld_GetVIPPoints(FMember.VIPNo, "");
    // A failed look-up must not wipe the customer's points in the shop.
    if (gErrorCode == 1)
        return fail("Error getting loyalty points of VIP member:" + sysb_StockCode + ". Reason: " + gErrorMsg,
                    lmtError);
    if (!GetCustomerInformation()) return false;
    if (FCustomerID == 0)
        return fail("Error getting VIP member:" + sysb_StockCode + ". Reason: Customer not found online.", lmtWarning);

    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    const std::string failed = "Error updating loyalty points for " + FName + ". Reason: ";
    if (!api.UpdateCustomer(FCustomerID, LoyaltyBody(FMember.VIPCardNo, points)))
        return fail(failed + api.LastErrorMessage(), lmtInformation);
    // A shop that drops the values still answers 200.
    const std::optional<nlohmann::json> answer = wooj::Parse(api.LastResponse());
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"vip_card_number", FMember.VIPCardNo},
          std::pair<std::string, std::string>{"loyalty_points", std::to_string(points)}}) {
        if (!answer || !storedMeta(*answer, key, value))
            return fail(failed + "The shop's answer does not show the meta data \"" + key + "\" stored as \"" +
                            value + "\".",
                        lmtInformation);
    }
    sysb_ReturnMsg = "Success! Loyalty points for " + FName + " updated to " + std::to_string(points) + ".";
    syss_WriteMemo(sysb_ReturnMsg, lmtInformation, ldNone);
    return true;
}

bool ProcessCustomerLoyalty() {
    bool ok = false;
    try {
        ok = SysCustomerLoyalty::GetSourceData() && UpdateLoyaltyPoints();
    } catch (...) {
        closeQuery();
        throw;
    }
    closeQuery();
    if (ok) sysb_Status = kTrigDone;
    return ok;
}

void scl_ResetGlobals() {
    SysCustomerLoyalty::FCustomerID = 0;
    SysCustomerLoyalty::FName.clear();
    SysCustomerLoyalty::FMember = TMemberRow{};
}

}  // namespace tobrix
