// Posting one text message to the HTTP SMS gateway whose address, account
// and sender name come from parameters SYS/104, SYS/105 and SYS/106, SYS/99.
//
// The request is a POST whose query carries action=message_send, the
// account, the destination, the text and the sender, every value
// percent-encoded; the gateway answers JSON with "status" ("1" = accepted),
// "message" and "details". The transfer follows the service's HTTP rules
// (net/HttpTransport.h: time-outs, TLS verification and CA file, abort).
// A refused or failed message is logged as a warning; the gateway password
// never appears in a log line or in sysc_ReturnMsg.
#pragma once

#include <string>

namespace tobrix {

// ---- Sending fields (cleared by sysc_InitCommsFelds before each message) --------
extern std::string sysc_CellNo;      // destination
extern std::string sysc_BodyHeader;  // the message text
extern std::string sysc_Name;        // sender name; SYS/99 when blank
extern std::string sysc_ReturnMsg;   // outcome text of the last message

void sysc_InitCommsFelds();

// True for ten digits in groups of three, three and four, the first group
// optionally in parentheses, the groups optionally separated by "-", "." or
// U+25CF: "0821234567", "082-123-4567" and "(082)123.4567" are valid,
// "+27821234567" and "082 123 4567" are not.
bool sysc_ValidatePhoneNumber(const std::string& xPhoneNumber);

// Posts sysc_BodyHeader to sysc_CellNo. True when the gateway accepted it
// (status "1"); false with the reason in sysc_ReturnMsg for an invalid
// number, a transport error, an HTTP error status or a refusal.
bool sysc_SendSMS();

// Clears the sending fields (tests).
void sysc_ResetGlobals();

}  // namespace tobrix
