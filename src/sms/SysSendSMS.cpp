/*
 * Builds and sends the text messages of one event. Callers fill the syssms_ fields after
 * syssms_Init; syssms_SendSMS then reads the event's templates from SysTxanSMS, expands their
 * placeholders with syssms_Make_Message, and sends each template's message according to its
 * MsgType: to subscribed users, the debtor's contacts or a loyalty member. Each single message
 * goes through sysc_SendSMS in sendTo, and one-time password messages are first recorded in
 * SysTxanOTP. A lookup error stops the event with its reason in syssms_ReturnMsg; a message the
 * gateway refuses does not, since sendTo ignores the result.
 */
#include "sms/SysSendSMS.h"

#include <cstdio>
#include <exception>
#include <functional>

#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLogIn.h"
#include "sms/SysComms.h"

namespace tobrix {

std::string syssms_TxTp, syssms_MsgType, syssms_Account, syssms_AccName, syssms_TranDate, syssms_RefNo,
    syssms_Details, syssms_DocNo, syssms_TxTpKey, syssms_User;
double syssms_Amount = 0, syssms_Balance = 0;
int syssms_OTP = 0;
std::string syssms_TxtHeader, syssms_TxtTrailer, syssms_Message, syssms_ReturnMsg;

namespace {

// Widths of the SysTxanOTP columns the values are cut to.
constexpr size_t kOtpKeyWidth = 50, kOtpCellWidth = 20, kOtpUserWidth = 50, kOtpMessageWidth = 1000;

std::string money(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return sfg_Trim(buf);
}

// The value getter runs at expansion time, so it reads the globals as they stand when the message
// is built.
struct Placeholder {
    const char* tag;
    std::function<std::string()> value;
};

const std::vector<Placeholder>& placeholders() {
    // Built once on the first call. Every tag ends in "#", so none is a prefix of another:
    // "@CurrDateTime#" is never taken for "@CurrDate#".
    static const std::vector<Placeholder> list = {
        {"@Account#", [] { return syssms_Account; }},
        {"@AccName#", [] { return syssms_AccName; }},
        {"@Amount#", [] { return money(syssms_Amount); }},
        {"@TranDate#", [] { return syssms_TranDate; }},
        {"@CurrDate#", [] { return sfg_GetServerDate(); }},
        {"@CurrDateTime#", [] { return sfg_GetServerDate() + " " + sfg_Time(); }},
        {"@User#", [] { return syssms_User; }},
        {"@RefNo#", [] { return sfg_Trim(syssms_RefNo); }},
        {"@DocNo#", [] { return sfg_Trim(syssms_DocNo); }},
        {"@Details#", [] { return sfg_Trim(syssms_Details); }},
        {"@Balance#", [] { return money(syssms_Balance); }},
        {"@OTP#", [] { return std::to_string(syssms_OTP); }},
    };
    return list;
}

// A database error of a look-up: logged, kept for the caller, the event fails.
bool lookupFailed(const std::string& routine, const std::string& table, const std::string& error) {
    syssms_ReturnMsg = "[" + routine + "] SQL Error on Table: " + table + " :-" + kCR + error;
    syss_WriteMemo(syssms_ReturnMsg, lmtError, ldIn);
    return false;
}

// Runs a query on a store query object and hands back its rows.
ResultSet fetch(TQuery& q, const std::vector<std::string>& lines) {
    // The shared query object is closed before it is reused and again after its rows are taken, so
    // it is always left closed.
    q.Close();
    q.SQL.Clear();
    for (const std::string& l : lines) q.SQL.Add(l);
    q.Open();
    ResultSet rows = q.Result();
    q.Close();
    return rows;
}

std::string cell(const ResultSet& rs, size_t row, const char* name) {
    const int c = rs.columnIndex(name);
    // A missing column throws DbError, which the callers' handlers report as a lookup failure. A
    // null value comes back as an empty string.
    if (c < 0) throw DbError(std::string("Field '") + name + "' not found");
    const auto& v = rs.rows[row][static_cast<size_t>(c)];
    return v ? *v : std::string();
}

TgData& store() {
    // A missing data module becomes a DbError, so callers handle it the same way as a failed
    // query.
    if (!gData) throw DbError("The store data module is not available.");
    return *gData;
}

// One message of the current event to one number.
void sendTo(const std::string& cellNo) {
    // Each message starts from cleared sending fields, so the previous message's sender name or
    // outcome is not carried over.
    sysc_InitCommsFelds();
    sysc_CellNo = sfg_Trim(cellNo);
    sysc_BodyHeader = syssms_Message;
    sysc_SendSMS();
}

// A one-time password is sent only once it is on record.
void sendOtpTo(const std::string& cellNo) {
    // If the request cannot be recorded, nothing is sent. The reason is left in syssms_ReturnMsg,
    // but the event goes on.
    if (syssms_Create_OTP_Request(sfg_Trim(cellNo))) sendTo(cellNo);
}

// Users subscribed to the event and message type, with a cell number.
bool sendToUsers(const std::string& msgType) {
    ResultSet rows;
    try {
        // Selects the users of this company, branch, event type and message type whose SysUser
        // cell number is not empty. Numbers that are only blanks are skipped in the loop below.
        rows = fetch(store().vQuery11,
                     {"SELECT T0.*, T1.CellNo  FROM SysUserSMS T0 WITH (NOLOCK)  INNER JOIN SysUser T1 WITH (NOLOCK) "
                      " ON T0.UserCode = T1.UserCode  WHERE T0.CO = " +
                      quote(gCO) + " AND T0.Branch = " + quote(gBranch) + " AND T0.TxTp = " + quote(syssms_TxTp) +
                      " AND T0.MsgType = " + quote(msgType) + " AND T1.CellNo <> " + quote("")});
        for (size_t r = 0; r < rows.rows.size(); ++r) {
            const std::string cellNo = cell(rows, r, "CellNo");
            if (sfg_Trim(cellNo).empty()) continue;
            // Users of type "O" get the one-time password path: the password is recorded first and
            // then sent.
            if (msgType == "O")
                sendOtpTo(cellNo);
            else
                sendTo(cellNo);
        }
    } catch (const DbError& e) {
        return lookupFailed("syssms_GetUsers", "SysUserSMS", e.what());
    }
    return true;
}

// The debtor's contacts that want transaction messages (or one-time passwords).
bool sendToContacts(bool otp) {
    // A blank account is no debtor: nobody's contacts.
    if (sfg_Trim(syssms_Account).empty()) return true;
    try {
        // Contacts are filtered by gDebBranch, not gBranch, and by SMSOTP or SMSTxans depending on
        // otp. Every contact with a phone is sent the message, in PrtySeq order.
        const ResultSet rows = fetch(
            store().vQuery12,
            {"SELECT Account, Title, Name, Surname, CellPhone, Status  FROM DEBContacts WITH (NOLOCK)  WHERE CO = " +
             quote(gCO) + " AND Branch = " + quote(gDebBranch) + " AND Account = " + quote(syssms_Account) +
             (otp ? " AND SMSOTP = " : " AND SMSTxans = ") + quote("Y") + " ORDER BY PrtySeq "});
        for (size_t r = 0; r < rows.rows.size(); ++r) {
            const std::string cellNo = cell(rows, r, "CellPhone");
            // Each contact is sent the message through sendTo, so no SysTxanOTP record is made,
            // even when otp is set.
            if (!sfg_Trim(cellNo).empty()) sendTo(cellNo);
        }
    } catch (const DbError& e) {
        return lookupFailed("sysc_SendSMS_By_TxTp", "DEBContacts", e.what());
    }
    return true;
}

// The company's loyalty member whose card or cell number is the event's
// account (the first one found). A one-time password is recorded first.
bool sendToMember(bool otp) {
    const std::string key = sfg_Trim(syssms_Account);
    // A blank key would match every member without a card or phone.
    if (key.empty()) return true;
    const std::string columns = otp ? "[Name], [CellNo]" : "Name, CellNo";
    try {
        const ResultSet rows =
            fetch(store().vQuery12, {"SELECT " + columns + "  FROM POSVIPMembers WITH (NOLOCK)  WHERE [CO] = " +
                                     quote(gCO) + " AND (VIPCardNo = " + quote(key) + " OR CellNo = " + quote(key) + ")"});
        // No matching member is not a failure. Only the first row found is used.
        if (rows.rows.empty()) return true;
        const std::string cellNo = cell(rows, 0, "CellNo");
        if (sfg_Trim(cellNo).empty()) return true;
        if (otp)
            sendOtpTo(cellNo);
        else
            sendTo(cellNo);
    } catch (const DbError& e) {
        return lookupFailed(otp ? "syssms_Process_VIPMember_OTP" : "syssms_Process_VIPMember_SMS", "POSVIPMembers",
                            e.what());
    }
    return true;
}

}  // namespace

void syssms_Init() {
    // Every text field is cleared except syssms_User, which is set to the logged-in gUserCode.
    for (std::string* s : {&syssms_TxTp, &syssms_MsgType, &syssms_Account, &syssms_AccName, &syssms_TranDate,
                           &syssms_RefNo, &syssms_Details, &syssms_DocNo, &syssms_TxTpKey, &syssms_TxtHeader,
                           &syssms_TxtTrailer, &syssms_Message, &syssms_ReturnMsg})
        s->clear();
    syssms_Amount = 0;
    syssms_Balance = 0;
    syssms_OTP = 0;
    syssms_User = gUserCode;
}

void syssms_ResetGlobals() {
    syssms_Init();
    // Unlike syssms_Init, this also clears syssms_User.
    syssms_User.clear();
}

// Each tag is replaced by its value with one space on each side; an "@" that starts no tag is
// copied as it is. Example: "Paid @Amount# ok" with an amount of 12.5 gives "Paid  12.50  ok".
// Callers trim only the ends, so the inner double spaces stay.
std::string syssms_Make_Message(const std::string& xMessage) {
    std::string out;
    out.reserve(xMessage.size() + 32);
    size_t i = 0;
    while (i < xMessage.size()) {
        bool replaced = false;
        if (xMessage[i] == '@') {
            for (const Placeholder& p : placeholders()) {
                const std::string_view tag(p.tag);
                // compare clamps the length at the end of the text, so a tag cut off near the end
                // simply does not match.
                if (xMessage.compare(i, tag.size(), tag) == 0) {
                    out += " " + p.value() + " ";
                    i += tag.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += xMessage[i++];
    }
    return out;
}

bool syssms_Create_OTP_Request(const std::string& xCellNo) {
    try {
        if (!gData) throw DbError("The store data module is not available.");
        // The record gets status "0", the current date and time and the requesting user and PC.
        // UpdDate, UpdTime and DocNo are left blank, and each value is cut to its column width.
        const std::string values =
            quote(gCO) + "," + quote(gBranch) + "," + quote(syssms_TxTp) + "," +
            quote(sfg_CutText(syssms_TxTpKey, kOtpKeyWidth)) + "," + quote("0") + "," +
            quote(std::to_string(syssms_OTP)) + "," + quote(sfg_CutText(xCellNo, kOtpCellWidth)) + "," +
            quote(sfg_Date(0)) + "," + quote(sfg_Time()) + "," + quote(sfg_CutText(gUserCode, kOtpUserWidth)) + "," +
            quote(sfg_CutText(gPCName, kOtpUserWidth)) + "," + quote("") + "," + quote("") + "," + quote("") + "," +
            quote(sfg_CutText(syssms_Message, kOtpMessageWidth));
        sfg_AddSQL2("INSERT INTO SysTxanOTP ( [CO], [Branch], [TxTp], [TxTpKey], [Status], [OTP], [CellNo], [ReqDate], "
                    "[ReqTime],  [ReqUser], [ReqMacID], [UpdDate], [UpdTime], [DocNo], [SMSMessage]    ) VALUES ( " +
                        values + ")",
                    "NEW");
        // Returns true only when gData->cor_ExecSQL(2) reports success; any other outcome falls
        // through to the logged error.
        if (gData->cor_ExecSQL(2)) return true;
    } catch (const std::exception& e) {
        // The text of a thrown exception is kept in gErrorMsg, which goes into the reason below.
        gErrorMsg = e.what();
    }
    syssms_ReturnMsg = "[syssms_Create_OTP_Request] The one-time password request for " + xCellNo +
                       " could not be recorded. Reason: " + gErrorMsg;
    syss_WriteMemo(syssms_ReturnMsg, lmtError, ldIn);
    return false;
}

bool syssms_SendSMS() {
    syssms_ReturnMsg.clear();
    // A blank event type fails before any query is run.
    if (sfg_Trim(syssms_TxTp).empty()) {
        syssms_ReturnMsg = "No Transaction Type";
        return false;
    }
    // A MsgType of "O" selects the "O" and "N" templates; any other value selects every template
    // except "O". User one-time password templates are therefore used only on request.
    const bool userOtp = sfg_Upper(sfg_Trim(syssms_MsgType)) == "O";
    ResultSet templates;
    try {
        templates = fetch(store().vQuery10,
                          {"SELECT * FROM SysTxanSMS WITH (NOLOCK) ", " WHERE [CO] = " + quote(gCO),
                           " AND [Branch] = " + quote(gBranch), " AND [TxTp] = " + quote(syssms_TxTp),
                           userOtp ? " AND [MsgType] IN (" + quote("O") + "," + quote("N") + ")"
                                   : " AND [MsgType] <> " + quote("O")});
    } catch (const DbError& e) {
        return lookupFailed("syssms_GetTxTp", "SysTxanSMS", e.what());
    }
    if (templates.rows.empty()) {
        syssms_ReturnMsg = "[syssms_SendSMS] No text message template for event type \"" + syssms_TxTp + "\".";
        return false;
    }

    // For event types starting with "VIP" (case-sensitive), "C" and "N" templates go to the
    // loyalty member instead of the debtor's contacts.
    const bool member = syssms_TxTp.starts_with("VIP");
    try {
        for (size_t r = 0; r < templates.rows.size(); ++r) {
            syssms_TxtHeader = cell(templates, r, "TxtHeader");
            syssms_TxtTrailer = cell(templates, r, "TxtTrailer");
            const std::string type = sfg_Upper(sfg_Trim(cell(templates, r, "MsgType")));
            // The header and the trailer are expanded separately and joined by one space. A
            // template whose result is blank is skipped.
            std::string message = sfg_Trim(syssms_Make_Message(syssms_TxtHeader));
            if (!sfg_Trim(syssms_TxtTrailer).empty())
                message = sfg_Trim(message + " " + sfg_Trim(syssms_Make_Message(syssms_TxtTrailer)));
            if (message.empty()) continue;
            // Read by sendTo and by the one-time password insert, so it must be set before either
            // is called for this template.
            syssms_Message = message;

            bool ok = true;
            // A template type other than O, U, C or N leaves ok true and sends nothing.
            if (type == "O" || type == "U")
                ok = sendToUsers(type);
            else if (type == "C")
                ok = member ? sendToMember(false) : sendToContacts(false);
            else if (type == "N")
                ok = member ? sendToMember(true) : sendToContacts(true);
            // The first failed lookup stops the templates that remain.
            if (!ok) return false;
        }
    } catch (const DbError& e) {
        // Reached, for example, when cell cannot find a template column.
        return lookupFailed("syssms_GetTxTp", "SysTxanSMS", e.what());
    }
    return true;
}

}  // namespace tobrix
