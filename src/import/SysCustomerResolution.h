// Customer resolution: the buyer of a shop order (ProcessCustomer) or a shop
// customer read by the customer import becomes an ERP online customer
// (DEBOnlineCustMst, keyed by the shop's customer id), matched to an ERP
// debtor by the shop account's own e-mail and, when SYS/163 is "Y", linked
// to a loyalty member found by cell number or newly registered (with a
// "POSVIP" queue row so that the shop learns the card).
//
// Identity rules: a debtor is matched only on the e-mail of the shop account
// (never on what a buyer typed into an order); a member already linked to
// another shop account is never attached; a blank cell number matches no
// member; members are looked up within the company. The member row, its
// queue row and the online customer are written in one batch (statement
// list 1); the welcome message goes out once that batch has committed.
//
// The two importers share these steps; their log texts and SQL layout
// differ in a few literals (TResolver).
#pragma once

#include <string>

#include "import/OrderImportState.h"

namespace tobrix {

class TWooOrder;
class TWooCustomer;

enum class TResolver { Order, CustomerImport };

// Widths of the ERP columns the buyer's values are cut to.
inline constexpr size_t kCellPhoneWidth = 20;  // DEBOnlineCustMst.CellPhone, POSVIPMembers.CellNo

// Order import step: reads the order's buyer from the shop, stages it
// (WooCustomers ...), fills the buyer fields of gOrderImport, and writes the
// online customer (and member). A guest order (customer id 0) is put on hold
// in the shop and skipped. False when the order cannot go on (the reason is
// logged and left in syse_ReturnMsg).
bool ProcessCustomer(const TWooOrder& order);

// Fills the buyer fields that come from the shop customer record: names
// (billing, else the account's), billing address and contact, the shipping
// address as delivery address, the registration date and time. The state is
// cleared first.
void imp_LoadBuyer(TBuyerState& s, const TWooCustomer& customer);

// Applies one address meta-data entry of an order or customer:
// "_billing_complex_address", "_billing_complex_name" and
// "_billing_complex_address_inside" set delivery lines 1 to 3;
// "_billing_suburb" sets the area code, its suburb (GetDebtorArea) and
// delivery line 4. Blank values and other keys change nothing.
void imp_ApplyAddressMeta(TBuyerState& s, const std::string& xKey, const std::string& xValue, TResolver who);
// Only the area code and suburb of a "_billing_suburb" entry.
void imp_ApplyAreaMeta(TBuyerState& s, const std::string& xKey, const std::string& xValue, TResolver who);

// The debtor whose e-mail is the shop account's e-mail (first by account
// number): account, name, trade name, VAT and BP numbers, VIP, sales
// representative (gDefSalesRep when none). Without a match the billing name
// stays. False on a database error (logged).
bool GetLocalCustomer(TBuyerState& s, const std::string& xAccountEmail, TResolver who);

// The company's member with number xVIPNo (when not 0) or cell number
// xCellNo: sets FMemberExists, and for a member FVIPNo, FVIPCardNo and
// FLoyaltyPoints. A blank cell number finds nobody. False on a database error.
bool GetVIPMember(TBuyerState& s, long long xVIPNo, const std::string& xCellNo, TResolver who);

// Draws the next member number (POS/POSVPM series) into FVIPNo.
bool GenerateVIPNo(TBuyerState& s, TResolver who);

// Finds the buyer's member by cell number or registers a new one, adding
// its rows to statement list 1. xCreated tells whether a member was
// registered. A member linked to another shop account is not attached
// (FVIPNo 0, a warning); a member newly linked to this account gets a
// "POSVIP" queue row, one already linked gets none. A buyer without a cell
// number gets no member.
bool CreateVIPMember(TBuyerState& s, long long xShopCustomerID, TResolver who, bool& xCreated);

// Appends the DEBOnlineCustMst upsert for shop customer xShopCustomerID to
// statement list 1. xLoyaltyRan: the member step ran, so the row's VIPNo is
// the state's (otherwise an existing row keeps its VIPNo).
void imp_AddOnlineCustomerSQL(const TBuyerState& s, long long xShopCustomerID, const std::string& xUserName,
                              bool xLoyaltyRan, TResolver who);

// The steps after the buyer fields are filled: debtor match on the shop
// account's e-mail, member (SYS/163 "Y"), the online customer and - with
// xStage - the customer's staged copy, in one batch; then the welcome
// message of a newly registered member. False when a step failed (logged
// there) or the batch failed (xBatchFailed, the reason in gErrorMsg, not
// logged). Throws DbError when the store is not available.
bool imp_WriteOnlineCustomer(TBuyerState& s, const TWooCustomer& customer, TResolver who, bool xStage,
                             bool& xBatchFailed);

// The suburb of a delivery area code (looked up in upper case); "" when none
// or on a database error (logged).
std::string GetDebtorArea(const std::string& Area, TResolver who = TResolver::Order);

// Hands one message to the SMS component (syssms_); false with its reason in
// syse_ReturnMsg when the event failed.
bool SendSMS(const std::string& TxTp, const std::string& MsgType, const std::string& Account,
             const std::string& AccName, const std::string& TranDate, const std::string& RefNo,
             const std::string& Details);

// The welcome message of a newly registered member, when SYS/102 and VIP/12
// are "Y"; sent after the member's batch has committed.
void imp_SendWelcomeSMS(const TBuyerState& s);

}  // namespace tobrix
