/*
 * Turns a shop buyer into ERP rows. A TBuyerState is filled from billing and shipping records and
 * from meta-data entries. It is then matched to a debtor by the account's e-mail, given a loyalty
 * member found or registered by cell number, and written as an upsert of DEBOnlineCustMst. The
 * order import (ProcessCustomer) fetches the customer from a run cache or the shop API and stages
 * it in a batch of its own before calling imp_WriteOnlineCustomer. The customer import calls the
 * same function with staging in the same batch. Reads use shared queries of imp_Store(), which are
 * closed after use and again through gData on a DbError. Writes collect in statement list 1 and
 * run through cor_ExecSQL(1). TResolver only picks log texts and the spacing of some SQL lines.
 */
#include "import/SysCustomerResolution.h"

#include <exception>

#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"
#include "erp/triggers/SysWriteTrigger.h"
#include "import/ImportSteps.h"
#include "import/OrderBatches.h"
#include "sms/SysSendSMS.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/orders/TWooCustomer.h"
#include "woo/orders/TWooOrder.h"

namespace tobrix {

namespace {

// How often a new member number is drawn before giving up (every number
// taken means the series is behind the members table).
constexpr int kMaxVIPNoDraws = 100;

// Turns a number into its decimal text before quoting, so a member number such as 1042 goes into
// the SQL as the quoted text of "1042".
std::string quoted(long long n) { return quote(std::to_string(n)); }

// A failure of a step: the reason for the dispatcher, and the log line.

bool memberQueryFailed(const std::string& error, TResolver who) {
    // The order importer logs the raw SQL error, and the customer importer logs a member-creation
    // message. Either way the result of imp_Fail becomes the failing step's result.
    if (who == TResolver::Order) return imp_Fail("SQL Error on : POSVIPMembers" + kCR + error, lmtError, ldIn);
    return imp_Fail("Failed to create VIP loyalty member! Failed to retrieve VIP member details." + kCR +
                    "Error details: " + error,
                lmtError, ldIn);
}

// Fills the buyer from billing and shipping records, the account's own
// names (used when the billing name is blank) and the registration date.
void fillBuyer(TBuyerState& s, const TBillingDetails& b, const TShippingDetails& d, const std::string& accountFirst,
               const std::string& accountLast, const std::string& dateCreated) {
    // The state is reset first, so fields not set below keep the reset values and nothing is
    // carried over from the previous buyer.
    s.ResetBuyer();
    s.FTranDate = imp_ErpDate(dateCreated);
    s.FTranTime = imp_ErpTime(dateCreated);
    // Trimming the joined names makes a blank billing name come out empty rather than a single
    // space. For example, "" and "" give "", and the account's "Ann" and "Lee" are then used to
    // give "Ann Lee".
    s.FName = sfg_Trim(b.FirstName + " " + b.LastName);
    if (s.FName.empty()) s.FName = sfg_Trim(accountFirst + " " + accountLast);
    // The same phone is kept whole as the telephone but cut to the cell column width for the cell
    // number, because that value is later written to width-limited columns and used as the member
    // lookup key.
    s.FCellPhone = sfg_CutText(sfg_Trim(b.Phone), kCellPhoneWidth);
    s.FTelephone = b.Phone;
    s.FEmail = b.Email;
    s.FAddress1 = b.Address1;
    s.FAddress2 = b.Address2;
    s.FAddress3 = b.City;
    s.FAddress4 = b.State;
    s.FPostCode = b.Postcode;
    s.FDeliveryAddress1 = d.Address1;
    s.FDeliveryAddress2 = d.Address2;
    s.FDeliveryAddress3 = d.City;
    s.FDeliveryAddress4 = d.State;
    s.FDelPostCode = d.Postcode;
}

// Links of a member to online customers: whether another shop account holds
// it, and whether this one does already.
bool memberLinks(long long vipNo, long long shopCustomerID, TResolver who, bool& elsewhere, bool& here,
                 std::string& otherAccount) {
    // Both flags start false, so a member with no DEBOnlineCustMst rows comes back as neither here
    // nor elsewhere. otherAccount is only written when a foreign row is found.
    elsewhere = here = false;
    try {
        TQuery& q = imp_Store().vQuery2;
        q.Close();
        q.SQL.Clear();
        // Every online customer row in the company that holds this member number is read, across
        // all branches.
        q.SQL.Add("SELECT [Branch], [Account] FROM DEBOnlineCustMst WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [VIPNo] = " + quoted(vipNo));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const std::string branch = q.FieldByName("Branch").AsString();
            const std::string account = q.FieldByName("Account").AsString();
            // A row counts as this account only when it is in the debtor branch and its trimmed
            // account equals the shop id in decimal. For example, id 57 matches the account " 57".
            // The same account in another branch counts as elsewhere.
            if (sfg_SameText(branch, gDebBranch) && sfg_Trim(account) == std::to_string(shopCustomerID)) {
                here = true;
            } else {
                // When several foreign rows exist, otherAccount ends up holding the last one read.
                // It is only used for the warning text.
                elsewhere = true;
                otherAccount = account;
            }
        }
        q.Close();
    } catch (const DbError& e) {
        // On a database error the query is closed through gData, when that exists, before the
        // failure is reported.
        if (gData) gData->vQuery2.Close();
        return memberQueryFailed(e.what(), who);
    }
    return true;
}

}  // namespace

// ---- The buyer ----------------------------------------------------------------------------------

void imp_LoadBuyer(TBuyerState& s, const TWooCustomer& customer) {
    fillBuyer(s, customer.BillingDetails, customer.ShippingDetails, customer.FirstName, customer.LastName,
              customer.DateCreated);
}

void imp_ApplyAreaMeta(TBuyerState& s, const std::string& xKey, const std::string& xValue, TResolver who) {
    // Only a non-blank "_billing_suburb" entry changes anything. When several occur, the last one
    // wins, because each overwrites the area code and suburb.
    if (xKey != "_billing_suburb" || sfg_Trim(xValue).empty()) return;
    s.FAreaCode = xValue;
    s.FSuburb = GetDebtorArea(s.FAreaCode, who);
}

void imp_ApplyAddressMeta(TBuyerState& s, const std::string& xKey, const std::string& xValue, TResolver who) {
    // A blank value leaves the delivery lines as fillBuyer or an earlier entry set them.
    if (sfg_Trim(xValue).empty()) return;
    if (xKey == "_billing_complex_address")
        s.FDeliveryAddress1 = xValue;
    else if (xKey == "_billing_complex_name")
        s.FDeliveryAddress2 = xValue;
    else if (xKey == "_billing_complex_address_inside")
        s.FDeliveryAddress3 = xValue;
    else if (xKey == "_billing_suburb") {
        imp_ApplyAreaMeta(s, xKey, xValue, who);
        s.FDeliveryAddress4 = s.FSuburb;
    }
}

// The code is upper-cased before matching. Only the Suburb of the first row returned is used, even
// though all columns are selected.
std::string GetDebtorArea(const std::string& Area, TResolver who) {
    std::string suburb;
    try {
        TQuery& q = imp_Store().vQuery3;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM DEBARea WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        // The two resolvers differ only in the leading spaces of this line, and the query is the
        // same.
        q.SQL.Add((who == TResolver::Order ? "   AND [Area] = " : " AND [Area] = ") + quote(sfg_Upper(Area)));
        q.Open();
        if (!q.Eof()) suburb = q.FieldByName("Suburb").AsString();
        q.Close();
    } catch (const DbError& e) {
        if (gData) gData->vQuery3.Close();
        syss_WriteMemo("[GetDebtorAread] SQL Error Reading DEBArea :" + kCR + e.what(), lmtError, ldIn);
        // A lookup failure is logged but not propagated. Callers cannot tell it from an unknown
        // area.
        return "";
    }
    return suburb;
}

// ---- Debtor and member -------------------------------------------------------------------------

bool GetLocalCustomer(TBuyerState& s, const std::string& xAccountEmail, TResolver who) {
    // The debtor fields are cleared and the default sales rep is set before any lookup. A blank
    // e-mail, or no matching debtor, therefore leaves the buyer with no account and gDefSalesRep.
    s.FAccount.clear();
    s.FTradeName.clear();
    s.FVATNumber.clear();
    s.FBPNumber.clear();
    s.FVIP.clear();
    s.FSalesRep = gDefSalesRep;
    const std::string email = sfg_Trim(xAccountEmail);
    // An account without an e-mail matches no debtor.
    if (email.empty()) return true;
    try {
        TQuery& q = imp_Store().vDebMstQuery;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM DEBMaster WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add((who == TResolver::Order ? "   AND [Branch] = " : " AND [Branch] = ") + quote(gDebBranch));
        q.SQL.Add("   AND [Email] = " + quote(email));
        // When several debtors share the e-mail, the lowest account sorts first and wins. For
        // example, "A100" is taken before "A200".
        q.SQL.Add(" ORDER BY [Account]");
        q.Open();
        if (!q.Eof()) {
            s.FAccount = q.FieldByName("Account").AsString();
            const std::string name = q.FieldByName("Name").AsString();
            // The billing name set by fillBuyer is only replaced when the debtor has a non-blank
            // name.
            if (!sfg_Trim(name).empty()) s.FName = name;
            s.FTradeName = q.FieldByName("TradeName").AsString();
            s.FVATNumber = q.FieldByName("VATNumber").AsString();
            s.FBPNumber = q.FieldByName("BPNumber").AsString();
            s.FVIP = q.FieldByName("VIP").AsString();
            s.FSalesRep = q.FieldByName("SalesRep").AsString();
            // A debtor with a blank sales rep falls back to the default, the same as having no
            // debtor.
            if (sfg_Trim(s.FSalesRep).empty()) s.FSalesRep = gDefSalesRep;
        }
        q.Close();
    } catch (const DbError& e) {
        if (gData) gData->vDebMstQuery.Close();
        return imp_Fail(std::string("SQL Error on DEBMaster. [") +
                        (who == TResolver::Order ? "GetLocalCustomer" : "GetLocalCustomerInformation") + "] " +
                        e.what(),
                    lmtError, ldIn);
    }
    return true;
}

bool GetVIPMember(TBuyerState& s, long long xVIPNo, const std::string& xCellNo, TResolver who) {
    s.FMemberExists = false;
    const std::string cellNo = sfg_Trim(xCellNo);
    // With neither a number nor a cell number there is nothing to look up, and FMemberExists stays
    // false.
    if (xVIPNo == 0 && cellNo.empty()) return true;
    try {
        TQuery& q = imp_Store().vQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM POSVIPMembers WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        // A non-zero number takes precedence, and the cell number is then ignored. This is how the
        // draw loop below tests whether a drawn number is taken.
        q.SQL.Add(xVIPNo != 0 ? "   AND [VIPNo] = " + quoted(xVIPNo) : "   AND [CellNo] = " + quote(cellNo));
        q.SQL.Add(" ORDER BY [VIPNo]");
        q.Open();
        if (!q.Eof()) {
            s.FMemberExists = true;
            s.FVIPCardNo = q.FieldByName("VIPCardNo").AsString();
            // FVIPNo and FVIPCardNo are only written when a row is found. On a miss FVIPNo keeps
            // its previous value, which the draw loop relies on to keep the drawn number.
            s.FVIPNo = q.FieldByName("VIPNo").AsInteger();
        }
        q.Close();
    } catch (const DbError& e) {
        if (gData) gData->vQuery1.Close();
        return memberQueryFailed(e.what(), who);
    }
    // Points are only fetched for a found member, and after the query is closed. A miss leaves
    // FLoyaltyPoints as it was.
    if (s.FMemberExists) s.FLoyaltyPoints = sld_GetVIPPoints(s.FVIPNo, "");
    return true;
}

bool GenerateVIPNo(TBuyerState& s, TResolver who) {
    // The number is drawn from the POS/POSVPM document series of the company and branch.
    const std::string number = sld_GenerateDocNo(gCO, gBranch, "POS", "POSVPM");
    s.FVIPNo = 0;
    try {
        size_t used = 0;
        // The whole trimmed text must parse. For example, "1042 " gives 1042 because all 4
        // characters are used. "10A" uses only 2 of 3 characters, and text that does not parse
        // throws, so both leave FVIPNo at 0.
        const long long n = std::stoll(sfg_Trim(number), &used);
        if (used == sfg_Trim(number).size()) s.FVIPNo = n;
    } catch (const std::exception&) {
    }
    // Zero doubles as the failure marker, so a series that yields 0 is treated as a failed draw.
    if (s.FVIPNo != 0) return true;
    if (who == TResolver::Order) return imp_Fail("[GenerateVIPNo] - Error Generating VIP Number", lmtError, ldIn);
    return imp_Fail("Failed to create VIP loyalty member! " + gErrorMsg, lmtError, ldNone);
}

bool CreateVIPMember(TBuyerState& s, long long xShopCustomerID, TResolver who, bool& xCreated) {
    xCreated = false;
    // The member is keyed on the cell number as fillBuyer cut it, so the lookup and the new member
    // row use the same value.
    const std::string cellNo = s.FCellPhone;
    if (sfg_Trim(cellNo).empty()) {
        syss_WriteMemo("Customer #" + std::to_string(xShopCustomerID) +
                           " has no cell number: no loyalty member is linked.",
                       lmtInformation, ldNone);
        return true;
    }
    // The lookup is by cell number only (number 0), within the company.
    if (!GetVIPMember(s, 0, cellNo, who)) return false;

    if (s.FMemberExists) {
        bool elsewhere = false, here = false;
        std::string other;
        // An existing member is only linked after checking which online customers already hold its
        // number.
        if (!memberLinks(s.FVIPNo, xShopCustomerID, who, elsewhere, here, other)) return false;
        if (elsewhere) {
            syss_WriteMemo("Loyalty member " + std::to_string(s.FVIPNo) + " with cell number " + cellNo +
                               " belongs to shop customer #" + other + ": it is not linked to shop customer #" +
                               std::to_string(xShopCustomerID) + ".",
                           lmtWarning, ldNone);
            // The member fields are cleared so that the online customer upsert writes VIPNo 0 for
            // this account instead of sharing the other account's member. The step still succeeds.
            s.FVIPNo = 0;
            s.FVIPCardNo.clear();
            s.FLoyaltyPoints = 0;
            s.FMemberExists = false;
            return true;
        }
        // Already linked to this account: no new trigger row is written, so re-importing the same
        // customer does not queue the card again.
        if (here) return true;
        // Linked to this shop account now: the shop learns the card once.
        if (!sfcor_ECommTrigger(gCO, gBranch, gAppID, "POSVIP", std::to_string(s.FVIPNo), cellNo, ""))
            return imp_Fail("Failed to create VIP loyalty member! Writing trigger failed." + kCR + "Error details:" +
                            gErrorMsg,
                        lmtError, ldIn);
        return true;
    }

    // A new member: draw numbers until one is free.
    bool free = false;
    // Each round draws a number and checks it against POSVIPMembers. The loop ends at the first
    // free number or after kMaxVIPNoDraws draws.
    for (int draw = 0; draw < kMaxVIPNoDraws && !free; ++draw) {
        if (!GenerateVIPNo(s, who)) return false;
        if (!GetVIPMember(s, s.FVIPNo, cellNo, who)) return false;
        // GetVIPMember found no row with the drawn number, and FVIPNo still holds it, so that
        // number is used for the new member.
        free = !s.FMemberExists;
    }
    // Reached only when all kMaxVIPNoDraws drawn numbers already had a member row. gErrorMsg is
    // set so that both log texts carry the reason.
    if (!free) {
        gErrorMsg = "The member numbers drawn (series POS/POSVPM) are all taken already.";
        if (who == TResolver::Order) return imp_Fail("[GenerateVIPNo] - Error Generating VIP Number. " + gErrorMsg, lmtError, ldIn);
        return imp_Fail("Failed to create VIP loyalty member! " + gErrorMsg, lmtError, ldNone);
    }
    // The card number of a new member is its cell number, cut to 30 characters.
    s.FVIPCardNo = sfg_CutText(cellNo, 30);
    s.FLoyaltyPoints = 0;

    const std::vector<std::pair<const char*, std::string>> cols = {
        {"CO", gCO},
        {"VIPNo", std::to_string(s.FVIPNo)},
        {"SourceBranch", gBranch},
        {"VIPCardNo", s.FVIPCardNo},
        {"Name", sfg_CutText(s.FName, 100)},
        {"Title", ""},
        {"Address1", sfg_CutText(s.FAddress1, 50)},
        {"Address2", sfg_CutText(s.FAddress2, 50)},
        {"Address3", sfg_CutText(s.FAddress3, 50)},
        {"Address4", sfg_CutText(s.FAddress4, 50)},
        {"PostCode", sfg_CutText(s.FPostCode, 10)},
        {"CellNo", sfg_CutText(cellNo, kCellPhoneWidth)},
        {"Telephone", sfg_CutText(s.FTelephone, 40)},
        {"EMail", sfg_CutText(s.FEmail, 70)},
        {"DateJoined", sfg_Date(0)},
        {"BirthDate", ""},
        {"IDNo", ""},
        {"Gender", ""},
        {"Status", "A"},
        {"VIPPackCode", ""},
        {"VIPGradeCode", ""},
        {"DEBAccount", sfg_CutText(s.FAccount, 20)},
        {"Area", sfg_CutText(s.FAreaCode, 50)},
        {"Suburb", sfg_CutText(s.FSuburb, 50)}};
    std::string names, values;
    // Column names and quoted values are built in the same order from one list, so each value
    // lines up with its column.
    for (const auto& [col, val] : cols) {
        names += std::string("[") + col + "], ";
        values += quote(val) + ",";
    }
    // The trailing comma of the values leaves room for sfg_AddDTO, which follows the four DTO
    // column names. The statement is only added to the batch here, not run.
    sfg_AddSQL("INSERT INTO POSVIPMembers ( " + names + "[DTODate], [DTOTime], [DTOUser], [DTOMacID] ) VALUES ( " +
               values + sfg_AddDTO());
    // Failure reports differ by importer. In both cases xCreated stays false, so no welcome
    // message is sent.
    if (!sfcor_ECommTrigger(gCO, gBranch, gAppID, "POSVIP", std::to_string(s.FVIPNo), cellNo, "")) {
        const std::string first = who == TResolver::Order ? "Failed to create order!" : "Failed to create VIP loyalty member!";
        return imp_Fail(first + " Writing loyalty points trigger failed." + kCR + "Error details:" + gErrorMsg, lmtError,
                    ldIn);
    }
    // xCreated is only set after both the member row and its trigger succeeded.
    // imp_WriteOnlineCustomer uses it to send the welcome message after the batch commits.
    xCreated = true;
    return true;
}

// ---- The online customer -------------------------------------------------------------------------

void imp_AddOnlineCustomerSQL(const TBuyerState& s, long long xShopCustomerID, const std::string& xUserName,
                              bool xLoyaltyRan, TResolver who) {
    const std::string account = std::to_string(xShopCustomerID);
    // The VAT indicator is the first character of company parameter 5, and both the insert and the
    // update write it.
    const std::string vatIndicator = sfg_CutText(sfcor_GetParam("CO", 5), 1);
    const std::string where =
        " WHERE [CO] = " + quote(gCO) + "   AND [Branch] = " + quote(gDebBranch) + "   AND [Account] = " + quote(account);

    // The columns both the insert and the update write, in the update's order.
    std::vector<std::pair<const char*, std::string>> common = {
        {"Type", "E"},
        {"Name", sfg_CutText(s.FName, 50)},
        {"DelAddress1", sfg_CutText(s.FDeliveryAddress1, 50)},
        {"DelAddress2", sfg_CutText(s.FDeliveryAddress2, 50)},
        {"DelAddress3", sfg_CutText(s.FDeliveryAddress3, 50)},
        {"DelAddress4", sfg_CutText(s.FDeliveryAddress4, 50)},
        {"DelPostCode", sfg_CutText(s.FDelPostCode, 6)},
        {"Suburb", sfg_CutText(s.FSuburb, 50)},
        {"Telephone", sfg_CutText(s.FTelephone, 40)},
        {"Email", sfg_CutText(s.FEmail, 70)},
        {"CellPhone", sfg_CutText(s.FCellPhone, kCellPhoneWidth)},
        {"DateJoined", s.FTranDate},
        {"VIPNo", std::to_string(s.FVIPNo)},
        {"SalesRep", sfg_CutText(s.FSalesRep, 10)},
        {"VATNumber", sfg_CutText(s.FVATNumber, 20)},
        {"VATIndicator", vatIndicator},
        {"Version", gVersion}};
    // Gives the insert the same cut values as the update, looked up by column name. A name missing
    // from common yields "".
    auto value = [&common](const char* col) {
        for (const auto& [c, v] : common)
            if (std::string_view(c) == col) return v;
        return std::string();
    };

    // The two resolvers differ only in the space after SET, and each column below is written with
    // its own leading space.
    std::string set = who == TResolver::Order ? "UPDATE DEBOnlineCustMst SET " : "UPDATE DEBOnlineCustMst SET";
    for (const auto& [col, val] : common) {
        // Without the member step the row keeps the member it has.
        if (!xLoyaltyRan && std::string_view(col) == "VIPNo") continue;
        // Each assignment ends in a comma, and sfg_UpdateDTO is appended right after the last one.
        set += std::string(" [") + col + "] = " + quote(val) + ",";
    }
    set += sfg_UpdateDTO();

    // Area holds the suburb and Region holds the area code. Fax, Title, Status and the Create
    // columns are only written by the insert, so an existing row keeps them.
    const std::vector<std::pair<const char*, std::string>> insert = {
        {"CO", gCO},
        {"Branch", gDebBranch},
        {"Type", "E"},
        {"Account", account},
        {"Title", ""},
        {"Name", value("Name")},
        {"DelAddress1", value("DelAddress1")},
        {"DelAddress2", value("DelAddress2")},
        {"DelAddress3", value("DelAddress3")},
        {"DelAddress4", value("DelAddress4")},
        {"DelPostCode", value("DelPostCode")},
        {"Telephone", value("Telephone")},
        {"Fax", s.FFax},
        {"Email", value("Email")},
        {"CellPhone", value("CellPhone")},
        {"IDNo", ""},
        {"DateJoined", s.FTranDate},
        {"BirthDate", ""},
        {"Gender", ""},
        {"Status", "A"},
        {"Area", sfg_CutText(s.FSuburb, 50)},
        {"Region", sfg_CutText(s.FAreaCode, 50)},
        {"Route", ""},
        {"Suburb", value("Suburb")},
        {"MemberPswd", ""},
        {"CorvaleAccount", sfg_CutText(s.FAccount, 20)},
        {"VIPNo", std::to_string(s.FVIPNo)},
        {"SalesRep", value("SalesRep")},
        {"VATNumber", value("VATNumber")},
        {"VATIndicator", vatIndicator},
        {"CreateDate", s.FTranDate},
        {"CreateTime", s.FTranTime},
        {"CreateUser", sfg_CutText(xUserName, 20)},
        {"CreateMacID", sfg_CutText(gPCName, 20)},
        {"Version", gVersion}};
    std::string names, values;
    for (const auto& [col, val] : insert) {
        names += std::string("[") + col + "], ";
        values += quote(val) + ",";
    }
    // The existence check and the upsert form one statement keyed on company, debtor branch and
    // shop id. Running it twice updates rather than duplicates the row.
    sfg_AddSQL("IF EXISTS ( SELECT [RecID] FROM DEBOnlineCustMst" + where + " ) " + set + where +
               " ELSE INSERT INTO DEBOnlineCustMst ( " + names + "[DTODate], [DTOTime], [DTOUser], [DTOMacID] ) VALUES ( " +
               values + sfg_AddDTO());
}

bool imp_WriteOnlineCustomer(TBuyerState& s, const TWooCustomer& customer, TResolver who, bool xStage,
                             bool& xBatchFailed) {
    // Cleared first, so a failure before the batch runs always reports false with xBatchFailed
    // false, meaning it was logged by the failing step.
    xBatchFailed = false;
    // The debtor lookup runs before the statement list is cleared, because it only reads. It also
    // uses the account's e-mail, not the billing e-mail filled in by fillBuyer.
    if (!GetLocalCustomer(s, customer.Email, who)) return false;
    // The list is cleared here so that the batch holds only this customer's member, online
    // customer and staging statements.
    sfg_ClearSQL();
    // The parameter is read once and passed on as xLoyaltyRan. When it is off, the member step is
    // skipped and the upsert leaves an existing row's VIPNo untouched.
    const bool loyalty = sfcor_GetParam("SYS", 163) == "Y";
    bool created = false;
    if (loyalty && !CreateVIPMember(s, customer.CustomerID, who, created)) return false;
    imp_AddOnlineCustomerSQL(s, customer.CustomerID, customer.Username, loyalty, who);
    // The staged copy is written in the same batch as the online customer, so it is only stored
    // when that batch succeeds.
    if (xStage) customer.InsertSQL(gAppID);
    // A failed batch is flagged and not logged here. The callers log gErrorMsg.
    if (!imp_Store().cor_ExecSQL(1)) {
        xBatchFailed = true;
        return false;
    }
    // The welcome message goes out only for a member registered in this call, and only after its
    // batch has run.
    if (created) imp_SendWelcomeSMS(s);
    return true;
}

// ---- Text messages ---------------------------------------------------------------------------------

bool SendSMS(const std::string& TxTp, const std::string& MsgType, const std::string& Account,
             const std::string& AccName, const std::string& TranDate, const std::string& RefNo,
             const std::string& Details) {
    // The component is initialised before its fields are set, and syssms_SendSMS sends what those
    // fields hold.
    syssms_Init();
    syssms_TxTp = TxTp;
    syssms_MsgType = MsgType;
    syssms_Account = Account;
    syssms_AccName = AccName;
    syssms_TranDate = TranDate;
    syssms_RefNo = RefNo;
    syssms_Details = Details;
    if (syssms_SendSMS()) return true;
    syse_ReturnMsg = syssms_ReturnMsg;
    return false;
}

void imp_SendWelcomeSMS(const TBuyerState& s) {
    // Both parameters must be "Y".
    if (sfcor_GetParam("SYS", 102) != "Y" || sfcor_GetParam("VIP", 12) != "Y") return;
    // The cell phone goes in as the account, the suburb as the reference and the area code as the
    // details.
    SendSMS("VIPREG", "C", s.FCellPhone, s.FName, sfg_GetServerDate(), s.FSuburb, s.FAreaCode);
}

// ---- The order's buyer -------------------------------------------------------------------------------

bool ProcessCustomer(const TWooOrder& order) {
    // The order import shares one state, gOrderImport, which is reset for each order.
    TOrderImportState& s = gOrderImport;
    s.ResetBuyer();
    const std::string id = std::to_string(order.CustomerID);
    syss_WriteMemo("START: Fetching customer payload. Customer #ID\"" + id + "\"", lmtInformation, ldOut);

    // A guest order has no shop customer to read: it is put on hold and
    // skipped (in the run's batch: its outcome is logged when that is sent).
    if (order.CustomerID == 0) {
        const long long orderId = order.OrderId;
        // The id is captured by value because the callback can run after this function has
        // returned, when the batch is sent. Its outcome is only logged there.
        imp_PutOnHold(orderId, [orderId](bool ok, const std::string& error) {
            if (!ok)
                imp_Fail("[ProcessCustomer] An error occured while updating the order status. Reason: " + error,
                         lmtError, ldNone);
            else
                imp_Fail("[ProcessCustomer] Order \"" + std::to_string(orderId) +
                             "\" is a guest order (no customer account): it was set to on-hold and is not imported.",
                         lmtWarning, ldNone);
        });
        // A guest order returns false at once without waiting for the on-hold result.
        return false;
    }

    // The buyer, read once per run when a run is in progress.
    std::string buyer, error;
    bool read = false;
    // While a run is in progress the cache supplies the customer, so several orders of the same
    // buyer read it once. Otherwise the shop API is called directly.
    if (TBuyerCache* cache = imp_BuyerCache()) {
        read = cache->Get(order.CustomerID, buyer, error);
    } else {
        TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
        read = api.RetrieveCustomer(order.CustomerID);
        buyer = api.LastResponse();
        error = api.LastErrorMessage();
    }
    // A failed read ends the step with the cache's or the API's error text.
    if (!read) return imp_Fail(error, lmtError, ldIn);
    syss_WriteMemo("DONE: Fetching customer payload. Customer #ID\"" + id + "\"", lmtInformation, ldOut);
    syss_WriteMemo("START: loading customer payload. Customer #ID\"" + id + "\"", lmtInformation, ldOut);

    TWooCustomer customer;
    bool loaded = false;
    try {
        // An exception while loading, such as a wrong value type, is treated like invalid JSON.
        loaded = customer.LoadFromJSON(buyer);
    } catch (const std::exception&) {
        loaded = false;  // not a customer object: as unreadable as bad JSON
    }
    if (!loaded)
        return imp_Fail("[ProcessCustomer] An error occurred while processing customer: " + order.BillingDetails.Email +
                        ". Reason: The provided JSON string is invalid and could not be loaded.",
                    lmtWarning, ldNone);

    try {
        sfg_ClearSQL();
        // The staged copy is written and committed in its own batch before the online customer is
        // resolved. That is why imp_WriteOnlineCustomer is called below with xStage false.
        customer.InsertSQL(gAppID);
        if (!imp_Store().cor_ExecSQL(1))
            return imp_Fail("[ProcessCustomer] An error occurred while inserting customer record. Reason: " + gErrorMsg,
                        lmtWarning, ldNone);
        syss_WriteMemo("DONE: loading customer payload. Customer #ID\"" + id + "\"", lmtInformation, ldOut);

        // The buyer as the order names it; the registration date is the account's.
        fillBuyer(s, order.BillingDetails, order.ShippingDetails, customer.FirstName, customer.LastName,
                  customer.DateCreated);
        // The delivery area: the order's, else the one saved with the account.
        for (const TWooMetaData& m : order.MetaData) imp_ApplyAreaMeta(s, m.Key, m.Value, TResolver::Order);
        // Only area keys are taken here, not the delivery-line keys. The account's meta-data is
        // only consulted when no order entry gave a non-blank "_billing_suburb".
        if (s.FAreaCode.empty())
            for (const TMetaData& m : customer.MetaData)
                imp_ApplyAreaMeta(s, m.MetaKey, m.MetaValue, TResolver::Order);

        bool batchFailed = false;
        if (!imp_WriteOnlineCustomer(s, customer, TResolver::Order, false, batchFailed)) {
            // Without a batch failure the failing step has already logged its reason.
            if (!batchFailed) return false;
            return imp_Fail("[ProcessCustomer] An error occurred while writing online customer #" + id +
                            ". Reason: " + gErrorMsg,
                        lmtError, ldNone);
        }
    } catch (const std::exception& e) {
        // Any std::exception thrown in the steps above, including one from a store that is not
        // available, ends here as a logged failure.
        return imp_Fail("[ProcessCustomer] An error occurred while processing customer #" + id + ". Reason: " + e.what(),
                    lmtError, ldNone);
    }
    return true;
}

}  // namespace tobrix
