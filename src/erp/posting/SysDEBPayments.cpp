/*
 * Posts a debtor payment document. spm_WriteServerPayment reads the document from DOCHeader and
 * DOCDetails, while spm_PostNewPayment takes it from a TDocHeader. Both queue one SQL batch: the
 * general-ledger journal, the debtors-ledger receipt and discount rows, the allocation rows with
 * updates of the settled documents, and a server trigger. The spm_ globals and the file-local gDoc
 * and gLines carry state between the steps. spm_PostGL must run before spm_Write_DebTxan, because
 * it sets the traces the ledger rows carry. After the batch executes, the debtor's aged balances
 * are recalculated, and a failure there is only logged.
 */
#include "erp/posting/SysDEBPayments.h"

#include <charconv>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysDeb.h"
#include "erp/posting/SysGLG.h"
#include "erp/posting/TDebTxan.h"
#include "erp/posting/TDebTxanDetail.h"
#include "erp/posting/TDocHeader.h"
#include "erp/posting/TGlgPosting.h"
#include "erp/triggers/SysWriteTrigger.h"
#include "erp/triggers/TSvrTrig.h"

namespace tobrix {

// spm_TxTp and spm_DocNo are the document's keys: spm_WriteServerPayment reads them as the caller
// left them, and spm_PostNewPayment copies them from the header.
std::string spm_TxTp, spm_DocNo;
std::string spm_Branch, spm_SourceBranch, spm_Account, spm_Name, spm_TranDate, spm_Reference;
double spm_Discount = 0;
double spm_PayAmount = 0;
std::string spm_DrCr, spm_Unalloc;
int spm_AP = 0;
std::string spm_BankCode, spm_BankName;
int spm_BankGLAccNo = 0;
// The RecID of the debtor's DEBMaster row, read by spm_Read_DebMaster.
long long spm_DebRecID = 0;
std::string spm_AccType;
// Set by spm_PostGL from the writer's zGLTrace after each journal; they stay 0 when no journal is
// queued, and the ledger rows then carry 0.
int spm_GLTrace = 0, spm_GLDISTrace = 0;

namespace {

// The payment document's header columns the posting uses.
struct PaymentDocument {
    std::string account, name, tranDate, reference, txTp, docNo, details, unAllocated, baseType, baseRef, drCr,
        sourceBranch;
    // totalExcl is the amount posted to the journal and the receipt row; totalIncl becomes the
    // receipt's PaidAmount.
    double docDiscount = 0, totalExcl = 0, totalIncl = 0;
    // The aged figures of the document, copied unchanged into the receipt row's D columns.
    double dCurr = 0, d030 = 0, d060 = 0, d090 = 0, d120 = 0, d150 = 0, d180 = 0, dOver = 0;
    int ap = 0;
};

// One allocation line of the document (DOCDetails): the settled document
// (BaseType/BaseRef), the amount allocated to it and its discount.
struct PaymentLine {
    // baseType and baseRef key the settled DEBTxan row; text1 becomes the allocation's DocDate.
    std::string baseRef, baseType, description2, text1, drCr;
    double lineTotalIncl = 0, lineDiscount = 0;
};

PaymentDocument gDoc;
std::vector<PaymentLine> gLines;
std::string gDate, gTime;  // the audit date and time of the call

// The writers of one call, freed on every path by CallScope.
std::unique_ptr<TDebTxan> oDebTxan;
std::unique_ptr<TDebTxanDetail> oDebTxanDetail;
std::unique_ptr<TSvrTrig> oSvrTrig;
std::unique_ptr<TGlgPosting> oPostGL;

// Must be built only after gData is checked, since the constructor reads gData->Corvale. The
// destructor also closes the four queries this file uses and empties gLines, but leaves gDoc
// readable after the call.
struct CallScope {
    CallScope() {
        oDebTxan = std::make_unique<TDebTxan>();
        oDebTxanDetail = std::make_unique<TDebTxanDetail>();
        oSvrTrig = std::make_unique<TSvrTrig>(gData->Corvale);
        oPostGL = std::make_unique<TGlgPosting>(gData->Corvale);
    }
    ~CallScope() {
        oDebTxan.reset();
        oDebTxanDetail.reset();
        oSvrTrig.reset();
        oPostGL.reset();
        gLines.clear();
        for (TQuery* q : {&gData->vQuery1, &gData->vQuery2, &gData->vQuery3, &gData->vLoadQuery1}) q->Close();
    }
};

// Sets both error globals and returns false, so a bool function can end with return fail(...).
bool fail(const std::string& message) {
    gErrorMsg = message;
    gErrorCode = 1;
    return false;
}

// A parameter that must hold a number; "" counts as `blank`.
std::optional<double> numberParam(const std::string& text, double blank) {
    const std::string t = sfg_Trim(text);
    if (t.empty()) return blank;
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// rfind from position 0 can only match at the start of s.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A line that settles a document: not the unallocated remainder ("UA/")
// and not an empty line (the allocation writer refuses an amount of 0, and
// such a line settles nothing).
bool allocates(const PaymentLine& line) { return !startsWith(line.baseRef, "UA/") && line.lineTotalIncl != 0; }

// The part of the payment the document's lines allocate (only an open-item
// account gets allocations).
double allocatedAmount() {
    if (spm_AccType != "OI") return 0;
    double sum = 0;
    for (const PaymentLine& line : gLines)
        if (allocates(line)) sum += line.lineTotalIncl;
    return sum;
}

// The unit state from the document's header.
void takeDocument() {
    // Both branch globals take the document's SourceBranch, and the pay amount is the exclusive
    // total.
    spm_Branch = spm_SourceBranch = gDoc.sourceBranch;
    spm_Account = gDoc.account;
    spm_Name = gDoc.name;
    spm_TranDate = gDoc.tranDate;
    spm_Reference = gDoc.reference;
    spm_Discount = gDoc.docDiscount;
    spm_PayAmount = gDoc.totalExcl;
    spm_DrCr = gDoc.drCr;
    spm_AP = gDoc.ap;
    spm_Unalloc = gDoc.unAllocated;
}

// The bank of a "BANK" payment. A missing bank leaves the account 0 (the
// journal has no bank line); a failed look-up fails the payment.
bool readBank() {
    // A non-bank payment keeps the empty bank code and the GL account 0 that startCall set.
    if (gDoc.baseType != "BANK") return true;
    spm_BankCode = gDoc.baseRef;
    // The bank's name comes back in gSParam1 and its GL account in gIParam1.
    if (glg_GetBank(spm_BankCode)) {
        spm_BankName = gSParam1;
        spm_BankGLAccNo = static_cast<int>(gIParam1);
        return true;
    }
    // A false result with gErrorCode other than 1 is taken as "no such bank" and does not stop the
    // payment.
    if (gErrorCode == 1) return fail("[spm_ReadPayment] Error fetching bank record: " + gErrorMsg);
    return true;
}

// Empties the SQL batch as well, so nothing queued by an earlier failed call runs with this one.
void startCall() {
    spm_BankCode.clear();
    spm_BankName.clear();
    spm_BankGLAccNo = 0;
    spm_GLTrace = 0;
    spm_GLDISTrace = 0;
    spm_DebRecID = 0;
    spm_AccType.clear();
    gDoc = PaymentDocument{};
    gLines.clear();
    gErrorCode = 0;
    gErrorMsg.clear();
    sfg_ClearSQL();
}

// True when the document's receipt row is in the debtors ledger already;
// nullopt (with gErrorMsg) when that cannot be read.
std::optional<bool> alreadyPosted() {
    // Matches the receipt row spm_Write_DebTxan writes. The discount row has TxTp "DEBDIS", so for
    // a document whose TxTp differs it is not what this finds.
    try {
        TQuery& q = gData->vLoadQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [RecID] FROM DEBTxan WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
        q.SQL.Add("   AND [Account] = " + quote(spm_Account));
        q.SQL.Add("   AND [TxTp] = " + quote(spm_TxTp));
        q.SQL.Add("   AND [DocNo] = " + quote(spm_DocNo));
        q.Open();
        const bool found = !q.Eof();
        q.Close();
        return found;
    } catch (const DbError& e) {
        gData->vLoadQuery1.Close();
        fail("[spm_WriteServerPayment] Error checking for an earlier posting of the payment: " + std::string(e.what()));
        return std::nullopt;
    }
}

// After the batch: the debtor's balances and, at a head-office branch, the
// balance trigger. Neither changes the result; a failure is logged.
void afterPosting(bool queueTrigger) {
    // A failed recalculation also skips the trigger, since the trigger announces the new balances.
    if (!deb_ReCalc_Aged_Balances(spm_Account, spm_AP)) {
        syss_WriteMemo("[spm_WriteServerPayment] The balances of debtor " + spm_Account +
                           " were not recalculated. Reason: " + gErrorMsg,
                       lmtWarning, ldNone);
        return;
    }
    // The trigger's DocNo is the period number as text; for example, AP 202 gives "202".
    if (!queueTrigger || gBRType != "H") return;
    svrt_InitTriggerFields();
    svrt_Account = spm_Account;
    svrt_TxTp = "DEBBAL";
    svrt_DocNo = std::to_string(spm_AP);
    if (!svrt_WriteTrigger())
        syss_WriteMemo("[spm_WriteServerPayment] The balance trigger of debtor " + spm_Account +
                           " was not written. Reason: " + gErrorMsg,
                       lmtWarning, ldNone);
}

// Steps 4 to 11: the batch (after `headerSQL`, when given) and what follows.
bool postPayment(const std::string& headerSQL) {
    // The header SQL goes first, so the header row and the ledger rows are written in the same
    // batch.
    sfg_ClearSQL();
    if (!headerSQL.empty()) sfg_AddSQL(headerSQL);
    // The lambda stops at the first writer that fails. The journal is queued only on "H" or "T"
    // branch categories when company parameter 20 is "Y".
    const bool ok = [] {
        if ((gBRCategory == "H" || gBRCategory == "T") && sfcor_GetParam("CO", 20) == "Y" && !spm_PostGL())
            return false;
        if (!spm_Write_DebTxan()) return false;
        // Allocation rows are written only for open-item accounts, matching allocatedAmount.
        if (spm_AccType == "OI" && !spm_Write_DebTxanDetail()) return false;
        if ((gBRType == "S" || gBRType == "H") && !spm_Write_Trigger()) return false;
        return true;
    }();
    // The partly built batch is discarded, so nothing of this payment is written.
    if (!ok) {
        sfg_ClearSQL();
        gErrorCode = 1;
        return false;
    }
    // cor_ExecSQL(1) runs the whole queued batch. Its message is passed to fail, which also sets
    // gErrorCode.
    if (!gData->cor_ExecSQL(1)) return fail(gErrorMsg);
    // Balances are recalculated only after the batch has run.
    afterPosting(true);
    gErrorCode = 0;
    return true;
}

// The audit date from the common database and the workstation time.
bool stampCall() {
    // Every row of the call shares gDate and gTime. When sfg_Date throws, a message it left in
    // gErrorMsg is preferred over the exception's text.
    try {
        gDate = sfg_Date(0);
    } catch (const std::runtime_error& e) {
        return fail("[spm_WriteServerPayment] " + (gErrorMsg.empty() ? std::string(e.what()) : gErrorMsg));
    }
    gTime = sfg_Time();
    return true;
}

}  // namespace

bool spm_Read_Payment() {
    // The same key clause is reused for the DOCDetails and DOCPayments queries.
    const std::string keys = " WHERE [CO] = " + quote(gCO) + "   AND [Branch] = " + quote(gDebBranch) +
                             "   AND [TxTp] = " + quote(spm_TxTp) + "   AND [DocNo] = " + quote(spm_DocNo);
    try {
        TQuery& q = gData->vQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM DOCHeader WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
        q.SQL.Add("   AND [TxTp] = " + quote(spm_TxTp));
        q.SQL.Add("   AND [DocNo] = " + quote(spm_DocNo));
        q.Open();
        if (q.Eof()) {
            q.Close();
            return fail("[spm_ReadPayment] Payment record not found");
        }
        auto text = [&](const char* f) { return q.FieldByName(f).AsString(); };
        auto number = [&](const char* f) { return q.FieldByName(f).AsFloat(); };
        PaymentDocument d;
        d.sourceBranch = text("SourceBranch");
        d.account = text("Account");
        d.name = text("Name");
        d.tranDate = text("TranDate");
        d.reference = text("Reference");
        d.docDiscount = number("DocDiscount");
        d.totalExcl = number("TotalExcl");
        d.totalIncl = number("TotalIncl");
        d.dCurr = number("DCurr");
        d.d030 = number("D030");
        d.d060 = number("D060");
        d.d090 = number("D090");
        d.d120 = number("D120");
        d.d150 = number("D150");
        d.d180 = number("D180");
        d.dOver = number("DOver");
        d.drCr = text("DrCr");
        d.ap = static_cast<int>(q.FieldByName("AP").AsInteger());
        d.docNo = text("DocNo");
        d.txTp = text("TxTp");
        d.details = text("Details");
        d.unAllocated = text("UnAllocated");
        d.baseType = text("BaseType");
        d.baseRef = text("BaseRef");
        q.Close();
        // gDoc is assigned only after every field has been read, so a failed read leaves it as
        // startCall cleared it.
        gDoc = d;
    } catch (const DbError& e) {
        gData->vQuery1.Close();
        return fail("[spm_ReadPayment] Error fetching payment record record: " + std::string(e.what()));
    }
    // takeDocument runs first because spm_Read_DebMaster needs spm_Account and the posting needs
    // the copied fields.
    takeDocument();
    if (!readBank()) return false;

    try {
        TQuery& q = gData->vQuery2;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM DOCDetails WITH (NOLOCK) ");
        q.SQL.Add(keys);
        // LineNo order makes the allocation rows queue in the document's line order.
        q.SQL.Add(" ORDER BY [LineNo]");
        q.Open();
        gLines.clear();
        for (; !q.Eof(); q.Next()) {
            PaymentLine line;
            line.baseRef = q.FieldByName("BaseRef").AsString();
            line.baseType = q.FieldByName("BaseType").AsString();
            line.description2 = q.FieldByName("Description2").AsString();
            line.text1 = q.FieldByName("Text1").AsString();
            line.drCr = q.FieldByName("DrCr").AsString();
            line.lineTotalIncl = q.FieldByName("LineTotalIncl").AsFloat();
            line.lineDiscount = q.FieldByName("LineDiscount").AsFloat();
            gLines.push_back(line);
        }
        q.Close();
    } catch (const DbError& e) {
        gData->vQuery2.Close();
        // Lines read before the error are dropped, so a partial allocation can never be posted.
        gLines.clear();
        return fail("[spm_ReadPayment] Error fetching open item allocations records: " + std::string(e.what()));
    }

    try {
        TQuery& q = gData->vQuery3;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM DOCPayments WITH (NOLOCK)");
        q.SQL.Add(keys);
        q.Open();
        q.Close();  // the tender lines are not used further
    } catch (const DbError& e) {
        gData->vQuery3.Close();
        return fail("[spm_ReadPayment] Error fetching payment type records: " + std::string(e.what()));
    }
    return true;
}

bool spm_Read_DebMaster() {
    try {
        TQuery& q = gData->vLoadQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [RecID], [AccountType]");
        q.SQL.Add("  FROM DEBMaster WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
        q.SQL.Add("   AND [Account] = " + quote(spm_Account));
        q.Open();
        if (q.Eof()) {
            q.Close();
            return fail("[spm_Read_DebMaster] Debtor NOT FOUND : " + spm_Account);
        }
        spm_DebRecID = q.FieldByName("RecID").AsInteger();
        // AccountType "OI" turns on the open-item handling in allocatedAmount and postPayment.
        spm_AccType = q.FieldByName("AccountType").AsString();
        q.Close();
        return true;
    } catch (const DbError& e) {
        gData->vLoadQuery1.Close();
        return fail("[spm_Read_DebMaster] Error fetching debtor record: " + std::string(e.what()));
    }
}

bool spm_PostGL() {
    // The settlement discount's parts: tax inclusive, exclusive and tax.
    double discIncl = 0, discExcl = 0, discTax = 0;
    // The discount is split at the standard rate. For example, 11.50 at rate 15 gives 10.00
    // exclusive (11.50 / 1.15, rounded to cents) and 1.50 tax.
    if (spm_Discount != 0) {
        const std::string rateText = sfcor_GetParam("CO", 1);
        const std::optional<double> rate = numberParam(rateText, 0);
        // numberParam turns a blank text into 0, so blank is refused here explicitly rather than
        // posting at a 0% rate.
        if (!rate || sfg_Trim(rateText).empty())
            return fail("[spm_PostGL] The standard tax rate (company parameter 1) is not a number: \"" + rateText +
                        "\"");
        discIncl = spm_Discount;
        discExcl = sfg_RoundTo(spm_Discount / (*rate / 100 + 1), 2);
        discTax = discIncl - discExcl;
    }
    // The contra account is read on every call but checked only when there is a discount; 0 means
    // no contra line.
    const std::string contraText = sfcor_GetParam("GLG", 7);
    const std::optional<double> contra = numberParam(contraText, 0);
    // The account must be a whole number: "4100" passes, while "4100.5" and "abc" fail.
    if (spm_Discount != 0 && (!contra || *contra != static_cast<int>(*contra)))
        return fail("[spm_PostGL] The discount contra account (ledger parameter 7) is not a number: \"" + contraText +
                    "\"");

    const std::string name = sfg_Trim(spm_Name);
    auto common = [&](TGlgPosting& w) {
        w.zCO = gCO;
        w.zTranDate = spm_TranDate;
        w.zSourceBranch = spm_SourceBranch;
        w.zAccount = spm_Account;
        w.zDocNo = spm_DocNo;
        w.zDocTxTp = spm_TxTp;
        w.zRemarks = spm_Reference;
        w.zDTODate = gDate;
        w.zDTOTime = gTime;
        w.zDTOUser = gUserCode;
        w.zDTOMacID = gPCName;
    };

    TGlgPosting& w = *oPostGL;
    w.Prepare();
    common(w);
    w.zTxTp = spm_TxTp;
    w.zDetails = wr_Cut("ACCOUNT PAYMENT: [" + spm_Account + "] " + name, 100);
    // The payment line has equal inclusive and exclusive amounts with no tax, and its contra is a
    // debit to the bank's GL account.
    w.zAmntIncl = w.zAmntExcl = spm_PayAmount;
    w.zContraAccNo = spm_BankGLAccNo;
    w.zContraAmount = spm_PayAmount;
    w.zContraDrCr = "D";
    std::string result;
    if (!w.GenerateSQL(result)) return fail("[spm_PostGL] Error Posting GL payment transaction record: " + result);
    // The trace is kept for the receipt row of spm_Write_DebTxan.
    spm_GLTrace = w.zGLTrace;
    sfg_AddSQL(w.zReturnSQL);

    // Without a discount, the journal has only the payment entry.
    if (spm_Discount == 0) return true;

    w.Prepare();
    common(w);
    w.zTxTp = "DEBDIS";
    w.zDetails = wr_Cut("Discount Allowed: [" + spm_Account + "] " + name, 100);
    w.zAmntIncl = discIncl;
    w.zAmntExcl = discExcl;
    w.zAmntTax = discTax;
    // The contra fields are set only for a nonzero account; otherwise they keep what Prepare left.
    if (*contra != 0) {
        w.zContraAccNo = static_cast<int>(*contra);
        w.zContraAmount = discExcl;
        w.zContraDrCr = "D";
    }
    if (!w.GenerateSQL(result))
        return fail("[spm_PostGL] Error Posting GL payment discount transaction record: " + result);
    spm_GLDISTrace = w.zGLTrace;
    sfg_AddSQL(w.zReturnSQL);
    return true;
}

bool spm_Write_DebTxan() {
    TDebTxan& w = *oDebTxan;
    // Each row is started with Prepare and the same header fields; only TxTp, Details, Amount,
    // GLTrace and the receipt-only fields differ between the two rows.
    auto common = [&] {
        w.Prepare();
        w.zCO = gCO;
        w.zBranch = gDebBranch;
        w.zDebtorType = "D";
        w.zAccount = gDoc.account;
        w.zSourceBranch = spm_SourceBranch;
        w.zTranDate = gDoc.tranDate;
        w.zAP = gDoc.ap;
        w.zDocType = "R";
        w.zDocNo = gDoc.docNo;
        w.zReference = gDoc.reference;
        w.zDrCr = spm_DrCr;
        w.zVATCode = "Z";
        w.zDTODate = gDate;
        w.zDTOTime = gTime;
        w.zDTOUser = gUserCode;
        w.zDTOMacID = gPCName;
        w.zDiscount = gDoc.docDiscount;
        w.zPaymentDue = gDoc.tranDate;
        w.zPaymentStatus = gDoc.unAllocated;
        w.zGLAccNo = spm_BankGLAccNo;
        w.zPaymentBank = spm_BankCode;
    };

    // The receipt: its open balance is what the lines do not allocate.
    common();
    w.zTxTp = gDoc.txTp;
    w.zDetails = gDoc.details;
    w.zAmount = gDoc.totalExcl;
    // The open balance is kept within 0 and totalExcl. For example, with totalExcl 100, allocating
    // 120 gives 0 and allocating -10 gives 100. Rounding to four places removes binary residue
    // before the comparisons.
    double open = sfg_RoundTo(gDoc.totalExcl - allocatedAmount(), 4);
    if (open < 0) open = 0;
    if (open > gDoc.totalExcl) open = gDoc.totalExcl;
    w.zBalance = open;
    w.zDCURR = gDoc.dCurr;
    w.zD030 = gDoc.d030;
    w.zD060 = gDoc.d060;
    w.zD090 = gDoc.d090;
    w.zD120 = gDoc.d120;
    w.zD150 = gDoc.d150;
    w.zD180 = gDoc.d180;
    w.zDOver = gDoc.dOver;
    w.zPaidAmount = gDoc.totalIncl;
    w.zGLTrace = spm_GLTrace;
    std::string result;
    if (!w.GenerateSQL(result))
        return fail("[spm_Write_DebTxan] Error writng debtor payment transaction record: " + result);
    sfg_AddSQL(w.zReturnSQL);

    // Only a positive discount gets a "DEBDIS" row; zero, negative or NaN discounts are skipped.
    if (!(gDoc.docDiscount > 0)) return true;
    common();
    w.zTxTp = "DEBDIS";
    w.zDetails = "DISCOUNT ON : " + gDoc.docNo;
    w.zAmount = gDoc.docDiscount;
    // The discount row carries the discount journal's trace, not the payment's.
    w.zGLTrace = spm_GLDISTrace;
    if (!w.GenerateSQL(result))
        return fail("[spm_Write_DebTxan] Error writng debtor payment transaction record: " + result);
    sfg_AddSQL(w.zReturnSQL);
    return true;
}

// For each allocating line, an allocation row is queued together with an update of the settled
// DEBTxan row. For example, a line of 60 raises that row's PaidAmount by 60 and lowers its Balance
// by 60.
bool spm_Write_DebTxanDetail() {
    TDebTxanDetail& w = *oDebTxanDetail;
    for (const PaymentLine& line : gLines) {
        if (!allocates(line)) continue;
        w.Prepare();
        w.zCO = gCO;
        w.zBranch = gDebBranch;
        w.zAccount = spm_Account;
        w.zTranDate = spm_TranDate;
        w.zReference = spm_Reference;
        w.zDetails = line.description2;
        w.zSourceDocNo = spm_DocNo;
        w.zSourceTxTp = spm_TxTp;
        w.zTxTp = line.baseType;
        w.zDocNo = line.baseRef;
        w.zDocDate = line.text1;
        w.zDrCr = line.drCr;
        w.zAmount = line.lineTotalIncl;
        w.zDiscount = line.lineDiscount;
        w.zDTODate = gDate;
        w.zDTOTime = gTime;
        w.zDTOUser = gUserCode;
        w.zDTOMacID = gPCName;
        std::string result;
        if (!w.GenerateSQL(result))
            return fail("[spm_Write_DebTxanDetail] Error writng payment allocations transaction record: " + result);
        sfg_AddSQL(w.zReturnSQL);
        // The amount text comes straight from sfg_FloatToStr, without rounding.
        const std::string amount = sfg_FloatToStr(line.lineTotalIncl);
        sfg_AddSQL("UPDATE DEBTxan SET [PaidAmount] = [PaidAmount] + " + amount + ", [Balance] = [Balance] - " +
                   amount + " WHERE [CO] = " + quote(gCO) + "   AND [Branch] = " + quote(gDebBranch) +
                   "   AND [Account] = " + quote(spm_Account) + "   AND [TxTp] = " + quote(line.baseType) +
                   "   AND [DocNo] = " + quote(line.baseRef));
    }
    return true;
}

// The trigger row is keyed by gBranch, the payment's TxTp and DocNo, and the account.
bool spm_Write_Trigger() {
    TSvrTrig& w = *oSvrTrig;
    w.Prepare();
    w.zCO = gCO;
    w.zBranch = gBranch;
    w.zTxTp = spm_TxTp;
    w.zDocNo = spm_DocNo;
    w.zAccount = spm_Account;
    w.zCreateDate = gDate;
    w.zCreateTime = gTime;
    w.zCreateUser = gUserCode;
    w.zCreateMacID = gPCName;
    // A head-office branch, by category or by type, marks the trigger for all branches.
    if (gBRCategory == "H" || gBRType == "H") w.zAllBranches = "Y";
    std::string result;
    if (!w.GenerateSQL(result)) return fail("[spm_Write_Trigger] Error writng payment trigger record: " + result);
    sfg_AddSQL(w.zReturnSQL);
    return true;
}

// The call runs in this order: reset, gData check, writers, audit stamp, reads, duplicate check,
// and then the batch.
bool spm_WriteServerPayment() {
    startCall();
    if (!gData) return fail("[spm_WriteServerPayment] The store data module is not available.");
    // CallScope comes after the gData check because its constructor dereferences gData.
    CallScope scope;
    if (!stampCall()) return false;
    if (!spm_Read_Payment() || !spm_Read_DebMaster()) return false;

    const std::optional<bool> posted = alreadyPosted();
    if (!posted) return false;
    if (*posted) {
        // Posted by an earlier call whose balance step may not have run.
        afterPosting(false);
        gErrorCode = 0;
        gErrorMsg.clear();
        return true;
    }
    return postPayment("");
}

// The header's own SQL is generated first and leads the batch. No DOCDetails are read, so gLines
// stays empty: no allocation rows are written, and the receipt's open balance is the whole
// totalExcl.
bool spm_PostNewPayment(TDocHeader& xHeader) {
    startCall();
    if (!gData) return fail("[spm_PostNewPayment] The store data module is not available.");
    CallScope scope;
    if (!stampCall()) return false;

    spm_TxTp = xHeader.zTxTp;
    spm_DocNo = xHeader.zDocNo;
    std::string result;
    if (!xHeader.GenerateSQL(result))
        return fail("[spm_PostNewPayment] Error writing the payment header: " + result);

    PaymentDocument& d = gDoc;
    d.sourceBranch = xHeader.zSourceBranch;
    d.account = xHeader.zAccount;
    d.name = xHeader.zName;
    d.tranDate = xHeader.zTranDate;
    d.reference = xHeader.zReference;
    d.docDiscount = xHeader.zDocDiscount;
    d.totalExcl = xHeader.zTotalExcl;
    d.totalIncl = xHeader.zTotalIncl;
    d.dCurr = xHeader.zDCurr;
    d.d030 = xHeader.zD030;
    d.d060 = xHeader.zD060;
    d.d090 = xHeader.zD090;
    d.d120 = xHeader.zD120;
    d.d150 = xHeader.zD150;
    d.d180 = xHeader.zD180;
    d.dOver = xHeader.zDOver;
    d.drCr = xHeader.zDrCr;
    d.ap = xHeader.zAP;
    d.docNo = xHeader.zDocNo;
    d.txTp = xHeader.zTxTp;
    // The header's details are cut to 250 characters for the ledger row.
    d.details = wr_Cut(xHeader.zDetails, 250);
    d.unAllocated = xHeader.zUnAllocated;
    d.baseType = xHeader.zBaseType;
    d.baseRef = xHeader.zBaseRef;
    takeDocument();
    // Unlike spm_WriteServerPayment, this path does not check for an earlier posting.
    if (!readBank() || !spm_Read_DebMaster()) return false;
    return postPayment(xHeader.zReturnSQL);
}

// Clears the unit state, including the document keys; gDate, gTime and the writers are left as
// they are.
void spm_ResetGlobals() {
    spm_TxTp.clear();
    spm_DocNo.clear();
    spm_Branch.clear();
    spm_SourceBranch.clear();
    spm_Account.clear();
    spm_Name.clear();
    spm_TranDate.clear();
    spm_Reference.clear();
    spm_Discount = 0;
    spm_PayAmount = 0;
    spm_DrCr.clear();
    spm_Unalloc.clear();
    spm_AP = 0;
    spm_BankCode.clear();
    spm_BankName.clear();
    spm_BankGLAccNo = 0;
    spm_DebRecID = 0;
    spm_AccType.clear();
    spm_GLTrace = 0;
    spm_GLDISTrace = 0;
    gDoc = PaymentDocument{};
    gLines.clear();
}

}  // namespace tobrix
