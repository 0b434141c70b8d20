/*
 * Tests the text-message path in two layers: first phone-number validation and JSON tag reading as
 * plain functions, then whole events run against the database and a local gateway fixture.
 * SmsEventTest points the configured gateway address at that fixture and empties SysTxanSMS and
 * POSVIPMembers, so each test adds only the templates and members it needs. An event is staged by
 * calling syssms_Init and then setting the syssms_ globals, and syssms_SendSMS runs it. Outcomes
 * are read from the gateway's recorded requests, syssms_ReturnMsg and sysc_ReturnMsg, the log, and
 * the SysTxanOTP table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ImportFixture.h"
#include "SmsGateway.h"
#include "base/SysECommUtils.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "sms/SysComms.h"
#include "sms/SysJSONParser.h"
#include "sms/SysSendSMS.h"

namespace tobrix {
namespace {

using test::SmsGateway;

// ---- The small pieces -----------------------------------------------------------------------

TEST(SmsPhoneNumber, TenDigitsInThreeGroups) {
    // One phone number and whether it should pass validation.
    struct Case {
        std::string number;
        bool valid;
    };
    // Accepted are ten bare digits, or 3-3-4 groups joined by '-', '.' or U+25CF, or with the
    // first group in parentheses; mixed separators are allowed. Rejected are spaces, '/', a
    // country prefix, nine or eleven digits, letters, a trailing newline and groups of other
    // sizes.
    const std::vector<Case> cases = {
        {"0821234567", true},     {"082-123-4567", true},    {"082.123.4567", true},
        {"(082)1234567", true},   {"(082)-123.4567", true},  {"082\u25CF123\u25CF4567", true},
        {"+27821234567", false},  {"082 123 4567", false},   {"", false},
        {"08212345678", false},   {"082123456", false},      {"0821234567\n", false},
        {"082-1234-567", false},  {"082/123/4567", false},   {"08212345ab", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sysc_ValidatePhoneNumber(c.number), c.valid) << c.number;
}

TEST(SmsJsonTag, ReadsTopLevelMembers) {
    struct Case {
        std::string json, tag, value;
    };
    const std::vector<Case> cases = {
        {R"({"status":"1","message":"ok"})", "status", "1"},
        {R"({"status":1})", "status", "1"},
        {R"({"status":true})", "status", "True"},
        {R"({"status":false})", "status", "False"},
        {R"({"status":null})", "status", ""},
        {R"({"Status":"1"})", "status", ""},
        {R"({"data":{"status":"1"}})", "status", ""},
        {R"({"message":"Caf\u00e9 ok"})", "message", "Caf\u00e9 ok"},
        {"{\"message\":\"Caf\xC3\xA9\"}", "message", "Caf?"},
        {R"([{"status":"1"}])", "status", ""},
        {"<html><body>Bad gateway</body></html>", "status", ""},
        {"", "status", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(sj_Parse_Tag(c.json, c.tag), c.value) << c.json;
}

// ---- Events against the database and a gateway ---------------------------------------------------

class SmsEventTest : public test::ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        gateway = std::make_unique<SmsGateway>();
        useGateway(gateway->address());
        // The fixture database's own templates and members are removed so only the rows each test
        // adds exist.
        store("DELETE FROM SysTxanSMS; DELETE FROM POSVIPMembers;");
    }

    void addTemplate(const std::string& txTp, const std::string& msgType, const std::string& header,
                     const std::string& trailer = "") {
        // Adds one SysTxanSMS row for company 01, branch 001. Its trailer follows its header
        // directly in the message.
        store("INSERT INTO SysTxanSMS (CO, Branch, TxTp, MsgType, TxtHeader, TxtTrailer) VALUES ('01', '001', '" +
              txTp + "', '" + msgType + "', '" + header + "', '" + trailer + "');");
    }
    void addMember(int vipNo, const std::string& cell, const std::string& co = "01") {
        // The member's card number and cell number are both set to cell, so an event's account can
        // name the member by cell.
        store("INSERT INTO POSVIPMembers (CO, VIPNo, SourceBranch, VIPCardNo, Name, CellNo) VALUES ('" + co + "', " +
              std::to_string(vipNo) + ", '001', '" + cell + "', 'Member " + std::to_string(vipNo) + "', '" + cell +
              "');");
    }
    static void event(const std::string& txTp, const std::string& msgType, const std::string& account,
                      const std::string& name = "Ann") {
        // syssms_Init clears the staged values first. Values such as RefNo, DocNo or OTP are set
        // by the caller after this.
        syssms_Init();
        syssms_TxTp = txTp;
        syssms_MsgType = msgType;
        syssms_Account = account;
        syssms_AccName = name;
    }

    std::unique_ptr<SmsGateway> gateway;
};

TEST_F(SmsEventTest, EveryValueTravelsEncodedAndPlaceholdersFillOnce) {
    addTemplate("VIPREG", "C", "Hi @AccName#, welcome! Card @Account#", "Ref @RefNo# (@Details#)");
    addMember(1000007, "0821234567");
    // The name holds '&', '#', '+', raw UTF-8, a second "to=" and text that looks like
    // placeholders, so it tests both URL encoding and single-pass filling.
    const std::string name = "Ann & Bob #1 +27 Zo\xC3\xAB &to=0990000000 @AccName# @Amount#";
    event("VIPREG", "C", "0821234567", name);
    // The spaces around RefNo are kept: they appear as "Ref  R-1  (".
    syssms_RefNo = "  R-1  ";
    syssms_Details = "JHB";

    ASSERT_TRUE(syssms_SendSMS()) << syssms_ReturnMsg;

    const auto reqs = gateway->requests();
    ASSERT_EQ(reqs.size(), 1u);
    const SmsGateway::Request& r = reqs[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/sms.php");
    EXPECT_EQ(r.param("action"), "message_send");
    EXPECT_EQ(r.param("username"), "shopuser");
    EXPECT_EQ(r.param("password"), "s3cret-Gateway!");
    EXPECT_EQ(r.param("from"), "DemoShop");
    // One recipient only, whatever the name holds.
    EXPECT_EQ(r.count("to"), 1u);
    EXPECT_EQ(r.param("to"), "0821234567");
    // The name arrives as written: its "@AccName#" and "@Amount#" are text, not placeholders.
    EXPECT_EQ(r.param("text"), "Hi  " + name + " , welcome! Card  0821234567 Ref  R-1  ( JHB )");
    EXPECT_EQ(syssms_Message, r.param("text"));
    // Nothing of the values is raw in the address.
    for (const char* raw : {"&to=0990000000", "#", "+", " ", "\xC3"}) EXPECT_EQ(r.query.find(raw), std::string::npos) << raw;
    // A customer message records no one-time password.
    EXPECT_EQ(count("SysTxanOTP"), 0);
}

TEST_F(SmsEventTest, PlaceholderValuesAndBlankTemplates) {
    syssms_Init();
    syssms_Account = "ACC1";
    syssms_Amount = 1234.5;
    syssms_Balance = -2.5;
    syssms_DocNo = " INV9 ";
    syssms_OTP = 42;
    syssms_User = "SYSTEM";
    // Amounts and balances get two decimals, OTP is an integer and DocNo keeps its spaces. An
    // unknown tag and a lone '@' are left as written.
    EXPECT_EQ(syssms_Make_Message("@Account#,@Amount#|@Balance#|@DocNo#|@OTP#|@User#|@Unknown#|@"),
              " ACC1 , 1234.50 | -2.50 | INV9 | 42 | SYSTEM |@Unknown#|@");
    // @CurrDate# is filled from sfg_GetServerDate.
    EXPECT_EQ(syssms_Make_Message("@CurrDate#"), " " + sfg_GetServerDate() + " ");

    // A row whose header and trailer are blank sends nothing; the event still succeeds.
    addTemplate("VIPREG", "C", "  ", "");
    addMember(1000007, "0821234567");
    event("VIPREG", "C", "0821234567");
    EXPECT_TRUE(syssms_SendSMS());
    // A blank template makes no gateway request at all.
    EXPECT_TRUE(gateway->requests().empty());
}

TEST_F(SmsEventTest, GatewayAnswers) {
    addTemplate("VIPREG", "C", "Welcome @AccName#");
    addMember(1000007, "0821234567");
    // A short HTTP timeout keeps the Hang case from stalling the loop.
    gSettings.httpTimeout = 1;
    struct Case {
        SmsGateway::Answer answer;
        bool sent;
        std::string reason;  // the start of sysc_ReturnMsg when not sent
    };
    // Each reason is a prefix of sysc_ReturnMsg. Refuse and EchoEncoded show their detail with the
    // credential masked as *****. Html leaves status, message and detail empty because the tag
    // reader finds nothing in it. ServerError gives the HTTP status line.
    const std::vector<Case> cases = {
        {SmsGateway::Answer::Accept, true, ""},
        {SmsGateway::Answer::Refuse, false,
         "SMS Not Sent\n\nResponse Status = 0\nMessage = Insufficient credit\nDetail = account shopuser / *****"},
        {SmsGateway::Answer::EchoEncoded, false, "SMS Not Sent\n\nResponse Status = 0\nMessage = bad login *****"},
        {SmsGateway::Answer::Html, false, "SMS Not Sent\n\nResponse Status = \nMessage = \nDetail = "},
        {SmsGateway::Answer::ServerError, false, "Error Sending Text Message\nHTTP Error: 500 - Internal Server Error"},
        {SmsGateway::Answer::Hang, false, "Error Sending Text Message\n"},
    };
    for (const Case& c : cases) {
        syss_Reset();
        gateway->answer(c.answer);
        event("VIPREG", "C", "0821234567");
        // The event's outcome does not depend on the gateway.
        EXPECT_TRUE(syssms_SendSMS());
        const std::string log = logText();
        if (c.sent) {
            EXPECT_TRUE(sysc_ReturnMsg.empty()) << sysc_ReturnMsg;
            EXPECT_NE(log.find("Text message sent to 0821234567."), std::string::npos) << log;
        } else {
            // rfind with position 0 makes this a prefix test.
            EXPECT_EQ(sysc_ReturnMsg.rfind(c.reason, 0), 0u) << sysc_ReturnMsg;
            // A warning naming the number, never an error dialog.
            EXPECT_NE(log.find("Text message to 0821234567 not sent"), std::string::npos) << log;
            // A message that was not sent also leaves memo lines behind.
            ASSERT_FALSE(syss_MemoLines().empty());
        }
        // The password is in no log line and no message.
        EXPECT_EQ(log.find("s3cret-Gateway!"), std::string::npos) << log;
        EXPECT_EQ(sysc_ReturnMsg.find("s3cret-Gateway!"), std::string::npos);
        EXPECT_EQ(log.find("s3cret-Gateway%21"), std::string::npos) << log;
        // Nor in any form the gateway may echo it in.
        const std::vector<std::string> forms = {"s3cret-gateway!", "s3cret-gateway%21", "czNjcmV0LUdhdGV3YXkh",
                                                sfg_Base64("shopuser:s3cret-Gateway!").substr(12, 16)};
        for (const std::string& form : forms) {
            EXPECT_EQ(log.find(form), std::string::npos) << form << "\n" << log;
            EXPECT_EQ(sysc_ReturnMsg.find(form), std::string::npos) << form << "\n" << sysc_ReturnMsg;
        }
    }
    // The last case, Hang, leaves a time-out message behind; "imed out" matches it whatever case
    // its first letter has.
    EXPECT_NE(sysc_ReturnMsg.find("imed out"), std::string::npos) << sysc_ReturnMsg;
    // The gateway sees one request per case, including refused and failed ones.
    EXPECT_EQ(gateway->requests().size(), cases.size());
}

TEST_F(SmsEventTest, HttpsGatewayNeedsTheConfiguredTrust) {
    // true makes this an HTTPS gateway with its own CA file.
    SmsGateway tls(true);
    useGateway(tls.address());
    addTemplate("VIPREG", "C", "Welcome");
    addMember(1000007, "0821234567");

    event("VIPREG", "C", "0821234567");
    EXPECT_TRUE(syssms_SendSMS());
    EXPECT_EQ(sysc_ReturnMsg.rfind("Error Sending Text Message\n", 0), 0u) << sysc_ReturnMsg;
    // Without the configured CA file the connection fails before the gateway records any request,
    // yet the event still succeeds.
    EXPECT_TRUE(tls.requests().empty());

    gSettings.caFile = tls.caFile();
    event("VIPREG", "C", "0821234567");
    EXPECT_TRUE(syssms_SendSMS());
    EXPECT_TRUE(sysc_ReturnMsg.empty()) << sysc_ReturnMsg;
    EXPECT_EQ(tls.requests().size(), 1u);
}

TEST_F(SmsEventTest, RecipientsAndOneTimePasswords) {
    // User SYSTEM gets a cell number and subscribes below to DEBPMT "U" and "O" messages.
    store("UPDATE SysUser SET CellNo = '0831112222' WHERE UserCode = 'SYSTEM';");
    store("INSERT INTO SysUserSMS (CO, Branch, TxTp, MsgType, UserCode) VALUES "
          "('01', '001', 'DEBPMT', 'U', 'SYSTEM'), ('01', '001', 'DEBPMT', 'O', 'SYSTEM');");
    // For account D100: First wants texts and passwords, Second wants texts only, the third wants
    // neither, and the fourth has an invalid number. D999 is another account.
    store("INSERT INTO DEBContacts (CO, Branch, Account, Name, CellPhone, SMSTxans, SMSOTP, PrtySeq) VALUES "
          "('01', '001', 'D100', 'Second', '0842222222', 'Y', 'N', 2),"
          "('01', '001', 'D100', 'First', '0841111111', 'Y', 'Y', 1),"
          "('01', '001', 'D100', 'No texts', '0843333333', 'N', 'N', 3),"
          "('01', '001', 'D100', 'Bad number', '+27 84 444', 'Y', 'N', 4),"
          "('01', '001', 'D999', 'Other', '0845555555', 'Y', 'Y', 1);");
    addTemplate("DEBPMT", "U", "Payment @DocNo# by @Account#");
    addTemplate("DEBPMT", "C", "Thank you for your payment");
    addTemplate("DEBPMT", "N", "Your code @OTP#");
    addTemplate("DEBPMT", "O", "Approve @DocNo#");
    addTemplate("VIPPTS", "C", "Points");
    addTemplate("VIPPTS", "N", "Member code @OTP#");
    addMember(1000007, "0821234567");
    addMember(1000008, "0829999999", "02");  // a member of another company
    store("UPDATE POSVIPMembers SET VIPCardNo = 'CARD77' WHERE CO = '02';");

    auto sentTo = [this](size_t from) {
        std::vector<std::string> to;
        const auto reqs = gateway->requests();
        for (size_t i = from; i < reqs.size(); ++i) to.push_back(reqs[i].param("to"));
        return to;
    };

    // A customer event: users ("U"), contacts wanting texts ("C") in priority
    // order, contacts wanting one-time passwords ("N"); no password recorded.
    event("DEBPMT", "C", "D100");
    syssms_DocNo = "PMT1";
    ASSERT_TRUE(syssms_SendSMS()) << syssms_ReturnMsg;
    std::vector<std::string> all = sentTo(0);
    std::sort(all.begin(), all.end());
    // The expected recipients are the user ("U"), First and Second ("C"), and First again ("N",
    // because SMSOTP is 'Y'); the list is sorted.
    EXPECT_EQ(all, (std::vector<std::string>{"0831112222", "0841111111", "0841111111", "0842222222"}));
    // The invalid number is skipped with a warning rather than sent.
    EXPECT_TRUE(logged("Text message to +27 84 444 not sent"));
    EXPECT_EQ(count("SysTxanOTP"), 0);

    // The users' one-time password event ("O" asks for "O" and "N" rows):
    // the user's password is recorded first, with the message.
    const size_t before = gateway->requests().size();
    sfg_ClearSQL();
    // A statement already waiting in gSQL checks that recording the password leaves the caller's
    // batch alone.
    sfg_AddSQL("UPDATE SysUser SET UserName = 'pending' WHERE 1 = 0");  // the caller's unfinished batch
    event("DEBPMT", "O", "D100");
    syssms_DocNo = "PMT2";
    ASSERT_TRUE(syssms_SendSMS()) << syssms_ReturnMsg;
    all = sentTo(before);
    std::sort(all.begin(), all.end());
    // The "O" row reaches the user, and the "N" row reaches First.
    EXPECT_EQ(all, (std::vector<std::string>{"0831112222", "0841111111"}));
    EXPECT_EQ(count("SysTxanOTP"), 1);
    // OTP is 0 because the event never set it after syssms_Init.
    EXPECT_EQ(storeValue("SELECT CellNo || '|' || Status || '|' || TxTp || '|' || OTP || '|' || SMSMessage FROM SysTxanOTP"),
              "0831112222|0|DEBPMT|0|Approve  PMT2");
    // The caller's statements are still waiting, untouched.
    ASSERT_EQ(gSQL.Count(), 1u);
    // The statement is stored with " ;" appended.
    EXPECT_EQ(gSQL[0], "UPDATE SysUser SET UserName = 'pending' WHERE 1 = 0 ;");

    // A member event: "C" goes to the member of this company without a
    // password row, "N" records one first.
    const size_t before2 = gateway->requests().size();
    event("VIPPTS", "C", "0821234567");
    ASSERT_TRUE(syssms_SendSMS()) << syssms_ReturnMsg;
    // The member receives both the "C" and the "N" template.
    EXPECT_EQ(sentTo(before2), (std::vector<std::string>{"0821234567", "0821234567"}));
    EXPECT_EQ(count("SysTxanOTP"), 2);
    // "Member code  0" is the "N" template filled with the unset OTP.
    EXPECT_EQ(count("SysTxanOTP", "CellNo = '0821234567' AND SMSMessage = 'Member code  0'"), 1);

    // A blank account reaches no member and no contact; another company's member is nobody.
    const size_t before3 = gateway->requests().size();
    // CARD77 belongs to a member of company 02, so a company 01 event finds nobody.
    event("VIPPTS", "C", "CARD77");
    EXPECT_TRUE(syssms_SendSMS());
    event("VIPPTS", "C", "  ");
    EXPECT_TRUE(syssms_SendSMS());
    event("DEBPMT", "C", "");
    EXPECT_TRUE(syssms_SendSMS());
    // Of the three events, only DEBPMT reaches anyone: its subscribed user, who does not depend on
    // the account.
    EXPECT_EQ(sentTo(before3), (std::vector<std::string>{"0831112222"}));  // only the subscribed user
}

TEST_F(SmsEventTest, EventsThatFail) {
    // No event type, no template: false, nothing sent.
    event("", "C", "0821234567");
    EXPECT_FALSE(syssms_SendSMS());
    EXPECT_EQ(syssms_ReturnMsg, "No Transaction Type");
    event("NOSUCH", "C", "0821234567");
    EXPECT_FALSE(syssms_SendSMS());
    EXPECT_NE(syssms_ReturnMsg.find("NOSUCH"), std::string::npos);

    // A look-up that fails: logged as an error, the event fails, no dialog waits.
    struct Dialog : ErrorDialog {
        int shown = 0;
        void show(const ErrorDialogFields&) override { ++shown; }
    } dialog;
    syss_SetErrorDialog(&dialog);
    addTemplate("DEBPMT", "C", "Thanks");
    // Dropping DEBContacts makes the recipient look-up fail after the template has been found.
    store("DROP TABLE DEBContacts;");
    event("DEBPMT", "C", "D100");
    EXPECT_FALSE(syssms_SendSMS());
    // The return message starts with the failing function and table.
    EXPECT_EQ(syssms_ReturnMsg.rfind("[sysc_SendSMS_By_TxTp] SQL Error on Table: DEBContacts :-\n", 0), 0u)
        << syssms_ReturnMsg;
    EXPECT_TRUE(logged("SQL Error on Table: DEBContacts"));
    EXPECT_EQ(dialog.shown, 0);
    // No new event is staged, so the call reuses the DEBPMT values from before and now fails at
    // the template look-up.
    store("DROP TABLE SysTxanSMS;");
    EXPECT_FALSE(syssms_SendSMS());
    EXPECT_EQ(syssms_ReturnMsg.rfind("[syssms_GetTxTp] SQL Error on Table: SysTxanSMS :-\n", 0), 0u);
    EXPECT_EQ(dialog.shown, 0);
    // None of the failing events reached the gateway.
    EXPECT_TRUE(gateway->requests().empty());
    syss_SetErrorDialog(nullptr);
}

TEST_F(SmsEventTest, GatewayAddressTakesTheQuery) {
    // As configured ("...?"), without "?", and with a query of its own.
    addTemplate("VIPREG", "C", "Hi");
    addMember(1000007, "0821234567");
    // The fixture's address ends in "?", so removing one character gives the base.
    const std::string base = gateway->address().substr(0, gateway->address().size() - 1);  // without "?"
    for (const std::string& address : {base + "?", base, base + "?key=K1", base + "?key=K1&"}) {
        // Parameter SYS 104 holds the gateway address the sender uses.
        setParam("SYS", 104, address);
        event("VIPREG", "C", "0821234567");
        EXPECT_TRUE(syssms_SendSMS());
        EXPECT_TRUE(sysc_ReturnMsg.empty()) << address << ": " << sysc_ReturnMsg;
        const auto r = gateway->requests().back();
        EXPECT_EQ(r.param("action"), "message_send") << address;
        EXPECT_EQ(r.param("to"), "0821234567") << address;
        if (address.find("key=") != std::string::npos) {
            // A query configured in the address is kept alongside the parameters the sender adds.
            EXPECT_EQ(r.param("key"), "K1");
        }
    }
}

}  // namespace
}  // namespace tobrix
