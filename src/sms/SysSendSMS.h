// Text messages for ERP events: an event (type, message type, the customer
// or member it concerns and the values to fill in) is turned into messages
// from the templates of SysTxanSMS for the company and branch, sent to the
// subscribed users (SysUserSMS), the debtor's contacts (DEBContacts) or the
// loyalty member (POSVIPMembers), through sysc_SendSMS.
//
// Message types of a template row: "U" to subscribed users, "C" to the
// customer or member, "N" one-time password to the customer or member, "O"
// one-time password to subscribed users. A one-time password message is
// recorded in SysTxanOTP (status "0") before it goes out.
//
// A database error makes the event fail: it is logged and left in
// syssms_ReturnMsg; nothing waits for an operator. Gateway failures do not
// change the event's outcome (sysc_SendSMS logs them).
#pragma once

#include <string>

namespace tobrix {

// ---- Event fields (syssms_Init clears them; the caller then sets its values) ----
extern std::string syssms_TxTp;      // event type, e.g. "VIPREG", "DEBPMT"
extern std::string syssms_MsgType;   // the caller's message type ("C"; "O" asks for user one-time passwords)
extern std::string syssms_Account;   // recipient key: debtor account, or the member's card or cell number
extern std::string syssms_AccName, syssms_TranDate, syssms_RefNo, syssms_Details, syssms_DocNo, syssms_TxTpKey;
extern std::string syssms_User;      // gUserCode after syssms_Init
extern double syssms_Amount, syssms_Balance;
extern int syssms_OTP;
// ---- Results ----
extern std::string syssms_TxtHeader, syssms_TxtTrailer, syssms_Message, syssms_ReturnMsg;

void syssms_Init();

// Sends every message of the event. True when templates were found and
// processed (whether or not the gateway took the messages); false with
// syssms_ReturnMsg for a blank event type ("No Transaction Type"), an event
// without templates, or a failed look-up.
bool syssms_SendSMS();

// Fills the placeholders of one template text in a single pass from left to
// right; a value is never searched for placeholders again. Each placeholder
// becomes its value with one blank before and after.
std::string syssms_Make_Message(const std::string& xMessage);

// Records a one-time-password request for xCellNo with the current message,
// at once and in a transaction of its own (statement list 2: whatever the
// caller holds in statement list 1 is neither run nor lost).
bool syssms_Create_OTP_Request(const std::string& xCellNo);

// Clears every event and result field, the user included (tests).
void syssms_ResetGlobals();

}  // namespace tobrix
