/*
 * Sends one text message through an HTTP gateway, taking its input from the sysc_ fields and
 * leaving its outcome in sysc_ReturnMsg. sysc_SendSMS checks the number against a PCRE2 pattern
 * compiled once, fills a blank sender name from SYS/99, reads the gateway address and account,
 * registers the password as a secret, posts the request and reads the JSON "status" with
 * sj_Parse_Tag. Every refusal goes through fail, which sets sysc_ReturnMsg and logs a warning.
 * Callers clear the fields with sysc_InitCommsFelds and then set the number, the text and, if they
 * want, the sender.
 */
#include "sms/SysComms.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/SysECommUtils.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "net/HttpTransport.h"
#include "sms/SysJSONParser.h"

namespace tobrix {

std::string sysc_CellNo, sysc_BodyHeader, sysc_Name, sysc_ReturnMsg;

namespace {

// Ten digits: three (optionally in parentheses), three, four; "-", "." or
// U+25CF between the groups. "$" matches only at the very end.
const char* const kPhonePattern = "^\\(?([0-9]{3})\\)?[-.\\x{25CF}]?([0-9]{3})[-.\\x{25CF}]?([0-9]{4})$";

// Owns one compiled pattern, and copying is deleted so that code_ is freed only once. If
// compilation fails, code_ stays null and every match is false.
class PhonePattern {
public:
    PhonePattern() {
        int err = 0;
        PCRE2_SIZE offset = 0;
        // PCRE2_UTF is required here: without it a code point above 255 in \x{...}, such as
        // U+25CF, is a compile error.
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPhonePattern), PCRE2_ZERO_TERMINATED,
                              PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &err, &offset, nullptr);
    }
    ~PhonePattern() { pcre2_code_free(code_); }
    PhonePattern(const PhonePattern&) = delete;
    PhonePattern& operator=(const PhonePattern&) = delete;

    bool matches(const std::string& text) const {
        if (!code_) return false;
        // Match data is created and freed on each call, so no match state is kept between calls.
        pcre2_match_data* md = pcre2_match_data_create_from_pattern(code_, nullptr);
        if (!md) return false;
        // Text that is not valid UTF-8 is refused by pcre2_match (a negative result).
        const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, md, nullptr);
        pcre2_match_data_free(md);
        // pcre2_match returns a positive count on a match and a negative code otherwise, so only a
        // match gives true.
        return rc > 0;
    }

private:
    pcre2_code* code_ = nullptr;
};

// The address the query is appended to: SYS/104 as configured, with the "?"
// or "&" it needs when the operator left it off.
std::string gatewayAddress(const std::string& configured) {
    // Examples: "gw/send" becomes "gw/send?", "gw/send?key=1" becomes "gw/send?key=1&", and
    // "gw/send?" stays as it is. a.back() is safe because a contains "?", so it is not empty.
    const std::string a = sfg_Trim(configured);
    if (a.find('?') == std::string::npos) return a + "?";
    if (a.back() == '?' || a.back() == '&') return a;
    return a + "&";
}

// Always returns false, so each caller can write "return fail(...)".
bool fail(const std::string& text) {
    sysc_ReturnMsg = text;
    syss_WriteMemo("[sysc_SendSMS] Text message to " + sysc_CellNo + " not sent: " + text, lmtWarning, ldOut);
    return false;
}

}  // namespace

void sysc_InitCommsFelds() {
    sysc_CellNo.clear();
    sysc_BodyHeader.clear();
    sysc_Name.clear();
    sysc_ReturnMsg.clear();
}

void sysc_ResetGlobals() { sysc_InitCommsFelds(); }

bool sysc_ValidatePhoneNumber(const std::string& xPhoneNumber) {
    // A function-local static, compiled on the first call and reused by every later one.
    static const PhonePattern pattern;
    return pattern.matches(xPhoneNumber);
}

bool sysc_SendSMS() {
    sysc_ReturnMsg.clear();
    // The number is checked before any parameter is read, so an invalid number never leads to a
    // request.
    if (!sysc_ValidatePhoneNumber(sysc_CellNo))
        return fail("CANNOT SEND SMS" + kCR + "Invalid Cellphone Number Format");

    const std::string senderParam = sfcor_GetParam("SYS", 99);
    // A sender name set by the caller wins. SYS/99 is used only when the name is blank and the
    // parameter is not.
    if (sfg_Trim(sysc_Name).empty() && !sfg_Trim(senderParam).empty()) sysc_Name = senderParam;
    syss_ProcessMessages();

    const std::string address = sfcor_GetParam("SYS", 104);
    const std::string user = sfcor_GetParam("SYS", 105);
    const std::string password = sfcor_GetParam("SYS", 106);
    // Registered before anything is sent, so that the password is masked in
    // whatever form the gateway's answer or an error echoes it.
    syss_AddSecret(password);
    if (sfg_Trim(address).empty())
        return fail("Error Sending Text Message" + kCR + "The SMS gateway address (parameter SYS/104) is not set.");

    HttpRequest request;
    request.method = "POST";
    // Every value is percent-encoded, so an "&" or "=" in the text or the password cannot end its
    // field early.
    request.url = gatewayAddress(address) + "action=message_send&username=" + http_Escape(user) +
                  "&password=" + http_Escape(password) + "&to=" + http_Escape(sysc_CellNo) +
                  "&text=" + http_Escape(sysc_BodyHeader) + "&from=" + http_Escape(sysc_Name);
    request.headers = {"Accept: application/json"};

    HttpTransfer transfer;
    HttpResponse response;
    std::string error;
    // A transport failure and a non-2xx status are both reported, but the body is read only after
    // a 2xx answer.
    if (!transfer.Perform(request, response, error))
        return fail(syss_MaskSecrets("Error Sending Text Message" + kCR + error));
    if (response.status < 200 || response.status > 299)
        return fail(syss_MaskSecrets("Error Sending Text Message" + kCR + http_StatusError(response.status, response.statusText)));

    const std::string status = sj_Parse_Tag(response.body, "status");
    // The status is compared as text: a string "1" and a number 1 both give "1", while a Boolean
    // true gives "True" and counts as a refusal.
    if (status != "1") {
        const std::string message = sj_Parse_Tag(response.body, "message");
        const std::string details = sj_Parse_Tag(response.body, "details");
        return fail(syss_MaskSecrets("SMS Not Sent" + kCR + kCR + "Response Status = " + status + kCR + "Message = " + message +
                              kCR + "Detail = " + details));
    }
    syss_WriteMemo("[sysc_SendSMS] Text message sent to " + sysc_CellNo + ".", lmtInformation, ldOut);
    return true;
}

}  // namespace tobrix
