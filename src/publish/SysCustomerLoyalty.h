// Loyalty points ("POSVIP" trigger: a loyalty member's points changed). The
// member's card number and current points are written to the shop customer
// linked to the member (DEBOnlineCustMst: the online customer's account is
// the shop's customer id). The trigger's stock code carries the member's
// VIP number, its link code the member's telephone number.
//
// The values go to the customer both under "metadata" (what the shop's
// loyalty extension reads) and as "meta_data" key/value pairs, which a plain
// WooCommerce stores; the shop's answer must show them stored.
#pragma once

#include <string>

#include "app/SysECSSControl.h"

namespace tobrix {

namespace SysCustomerLoyalty {

// ---- Unit state ------------------------------------------------------------------------------
extern long long FCustomerID;  // the shop's customer id (0: none found)
extern std::string FName;      // the customer's name

// The member row (POSVIPMembers) GetSourceData opened.
struct TMemberRow {
    long long VIPNo = 0;
    std::string VIPCardNo;
};
extern TMemberRow FMember;

// Opens the member of the trigger on vQuery1. False when there is none or on
// a database error (message in the trigger, logged).
bool GetSourceData(TTrigger& xTrigger);

// The body sent to the customer.
std::string LoyaltyBody(const std::string& xCardNo, long long xPoints);

}  // namespace SysCustomerLoyalty

// The dispatcher's routine for "POSVIP" triggers: GetSourceData, then
// UpdateLoyaltyPoints; true with the trigger's status "9" when both succeed.
bool ProcessCustomerLoyalty(TTrigger& xTrigger, TWooCommerceAPI& xShop);
// Reads the member's points and writes them to the linked shop customer.
bool UpdateLoyaltyPoints(TTrigger& xTrigger, TWooCommerceAPI& xShop);
// Finds the online customer of the member (VIP number and telephone) and
// sets FCustomerID (0 when its account is not a number) and FName.
bool GetCustomerInformation(TTrigger& xTrigger);

// Resets the unit state (tests).
void scl_ResetGlobals();

}  // namespace tobrix
