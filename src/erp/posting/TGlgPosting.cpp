/*
 * Turns the filled posting fields into the INSERT statements of a balanced ledger journal.
 * GenerateSQL runs a fixed chain: validation, the period look-up, the link rows read into links_,
 * a debit/credit check that also records the rounding variance, the line builders that fill
 * lines_, and last the trace number. Verify_DRCR_Values must run before PostGL, because PostGL
 * reads varianceCents_ and zPostVariance to pick and adjust the absorbing line. BaseLine copies
 * the shared values into each line, and AddLine sets the line's side and keeps zPostDR and zPostCR
 * as running totals. Each query is closed before every return, including after a database error.
 */
#include "erp/posting/TGlgPosting.h"

#include <cmath>
#include <cstdlib>

#include "db/SysFuncGlobal.h"

namespace tobrix {

namespace {

// Only the exact text "D" counts as debit, so "d", " D" or "" all post as credit.
bool isDebit(const std::string& drCr) { return drCr == "D"; }

// An amount as whole cents, rounded as sfg_RoundTo rounds to two decimals.
long long cents(double amount) { return std::llround(sfg_RoundTo(amount, 2) * 100.0); }

// Turns whole cents back into money text for the error message, so 1049 is shown as 10.49.
std::string money(long long c) { return sfg_FloatToStr(static_cast<double>(c) / 100.0); }

}  // namespace

TGlgPosting::TGlgPosting(std::unique_ptr<Database>& xDatabase)
    : zDatabase(&xDatabase),
      zQuery1("TGlgPosting.zQuery1", &xDatabase),
      zQuery2("TGlgPosting.zQuery2", &xDatabase),
      zQuery3("TGlgPosting.zQuery3", &xDatabase),
      zQuery4("TGlgPosting.zQuery4", &xDatabase) {
    // Prepare runs here so a freshly built writer already holds its defaults.
    Prepare();
}

void TGlgPosting::Prepare() { InitVars(); }

void TGlgPosting::InitVars() {
    // Assigning through the base-class reference resets every posting field to its declared
    // default, which includes "N" for zAllowPrevPost, zReversal and zRecon. The connection slot
    // and the queries are not touched.
    static_cast<TGlgPostingFields&>(*this) = TGlgPostingFields{};
    ResetControl();
    links_.clear();
    lines_.clear();
    varianceCents_ = 0;
}

const std::vector<TColumn<TGlgLine>>& TGlgPosting::LinkedLineColumns() {
    using Fields = TGlgLine;
    // Built once from the X-macro list, so the 32 columns and the TGlgLine fields come from the
    // same source.
    static const std::vector<TColumn<Fields>> columns = {TOBRIX_GLG_LINE_COLUMNS(TOBRIX_WRITER_COLUMN)};
    return columns;
}

const std::vector<TColumn<TGlgLine>>& TGlgPosting::ContraLineColumns() {
    // Built once on first use: a copy of the linked list without VATAmount and ReconNo, which
    // leaves 30 columns. Every cut is set to 0, so DTODate and DTOTime are written in full on
    // these lines.
    static const std::vector<TColumn<TGlgLine>> columns = [] {
        std::vector<TColumn<TGlgLine>> out;
        for (TColumn<TGlgLine> c : LinkedLineColumns()) {
            const std::string name = c.name;
            if (name == "VATAmount" || name == "ReconNo") continue;
            c.cut = 0;
            out.push_back(c);
        }
        return out;
    }();
    return columns;
}

bool TGlgPosting::GenerateSQL(std::string& Result) {
    BeginGeneration(Result);
    // Clearing here keeps links and lines from an earlier call out of this journal when a step
    // fails early.
    links_.clear();
    lines_.clear();
    if (!ValidateData()) return FailGeneration(Result);
    if (zSplitPost && zContraAccNo == 0) {
        SetError("91",
                 "Split postings are not supported: they need the till database, which this service does not "
                 "connect. TxTp : " +
                     zTxTp + " - DocNo: " + zDocNo);
        return FailGeneration(Result);
    }
    if (!GetAP() || !ReadLinkedAccounts() || !Verify_DRCR_Values()) return FailGeneration(Result);
    PostGL();
    if (zContraAccNo != 0) PostContraAccount();
    // The trace number is drawn last, so a refused posting never uses a number. A failure here
    // still discards the lines that were built.
    zGLTrace = Generate_TraceNo();
    if (zGLTrace == 0) return FailGeneration(Result);
    std::string sql;
    for (Line& line : lines_) {
        // Every line gets the same trace number, which is only known at this point. Linked lines
        // are written with the 32-column list and the others with the 30-column list.
        line.values.zGLTrace = zGLTrace;
        sql += wr_InsertSQL("GLGAccTxans", line.linked ? LinkedLineColumns() : ContraLineColumns(), line.values,
                            InsertStyle::Spaced);
        sql += ";";
    }
    zReturnSQL = sql;
    return true;
}

bool TGlgPosting::ValidateData() {
    if (!FirstFailure({
            {wr_Blank(zCO), "1", "Company Code is Blank"},
            {wr_Blank(zTxTp), "2", "Transaction Type is Blank"},
            {wr_Blank(zTranDate), "3", "Transaction DATE is Blank"},
            {wr_Blank(zSourceBranch), "4", "Source Branch is Blank"},
            {zAmntIncl == 0 && zAmntExcl == 0 && zAmntTax == 0 && zAmntCost == 0, "5",
             "Exclusive/Inclusive/Tax/Cost Amounts are both Blank"},
        }))
        return false;
    // The audit fields are filled before the contra rules are checked. That way zDTODate is
    // already set when it becomes the default posting date below, even if the contra check fails.
    FillBlankAudit(zDTODate, zDTOTime, zDTOUser, zDTOMacID, "SYSTEM", "00-00-00-00");
    bool ok = true;
    if (zContraAccNo != 0)
        ok = LastFailure({
            {!(zContraAmount > 0), "99", "Contra Account has no Amount"},
            {wr_Blank(zContraDrCr), "99", "Contra Account Debit/Credit Indicator Not entered"},
        });
    FillBlank(zPostingDate, zDTODate);
    return ok;
}

bool TGlgPosting::GetAP() {
    try {
        zQuery2.Close();
        zQuery2.SQL.Clear();
        zQuery2.SQL.Add("SELECT * FROM SYSAP WITH (NOLOCK)");
        zQuery2.SQL.Add(" WHERE [CO] = " + quote(zCO));
        zQuery2.SQL.Add(" AND [FromDate] <= " + quote(zTranDate));
        zQuery2.SQL.Add(" AND [ToDate] >= " + quote(zTranDate));
        zQuery2.Open();
        if (zQuery2.Eof()) {
            zQuery2.Close();
            return SetError("99", "Accounting Period NOT FOUND for : " + zTranDate);
        }
        zAP = static_cast<int>(zQuery2.FieldByName("AP").AsInteger());
        const std::string active = sfg_Trim(zQuery2.FieldByName("APACTIVE").AsString());
        const std::string open = sfg_Trim(zQuery2.FieldByName("APOPEN").AsString());
        zQuery2.Close();
        // When zAllowPrevPost is not "N", any period that exists is accepted. Otherwise "closed"
        // is checked before "inactive", so a period that is both is reported as CLOSED. Flag
        // values other than "Y" or "N" pass both checks.
        if ((active == "Y" && open == "Y") || zAllowPrevPost != "N") return true;
        if (open == "N") return SetError("99", "Account Period : " + std::to_string(zAP) + " IS CLOSED");
        if (active == "N") return SetError("99", "Account Period : " + std::to_string(zAP) + " IS INACTIVE");
        return true;
    } catch (const DbError& e) {
        zQuery2.Close();
        return SetError("99", std::string("SQL Error Reading SYSAP - ") + e.what());
    }
}

bool TGlgPosting::ReadLinkedAccounts() {
    links_.clear();
    const std::string notFound = "Linked Transaction Types NOT FOUND for : [" + zCO + "] - " + zTxTp;
    try {
        zQuery1.Close();
        zQuery1.SQL.Clear();
        // The inner join drops links whose account is missing from GLGAccMaster. ORDER BY GLAccNo
        // fixes the order of the lines and decides which "T" link counts as the first.
        zQuery1.SQL.Add("SELECT * FROM GLGTxTpLinks T0 WITH (NOLOCK)  INNER JOIN GLGAccMaster T1 WITH (NOLOCK)  ON "
                        "T0.[CO] = T1.[CO]  AND T0.[GLAccNo] = T1.[GLAccNo]  WHERE T0.[CO] = " +
                        quote(zCO) + " AND T0.[TxTp] = " + quote(zTxTp) + " ORDER BY T0.[GLAccNo] ");
        zQuery1.Open();
        for (; !zQuery1.Eof(); zQuery1.Next())
            links_.push_back({static_cast<int>(zQuery1.FieldByName("GLAccNo").AsInteger()),
                              sfg_Trim(zQuery1.FieldByName("AmountType").AsString()),
                              sfg_Trim(zQuery1.FieldByName("DrCr").AsString())});
        zQuery1.Close();
    } catch (const DbError& e) {
        zQuery1.Close();
        // The list is emptied after an error so no partly read links remain for the later steps.
        links_.clear();
        return SetError("80", notFound + kCR + "Error Details: " + e.what());
    }
    if (links_.empty()) return SetError("80", notFound);
    return true;
}

double TGlgPosting::LinkAmount(const Link& link) const {
    if (link.amountType == "I") return zAmntIncl;
    if (link.amountType == "E") return zAmntExcl;
    if (link.amountType == "T") return zAmntTax;
    if (link.amountType == "C") return zAmntCost;
    if (link.amountType == "X") return zAmntExempt;
    return 0;
}

std::string TGlgPosting::DiscountSide() const {
    std::string side;
    for (const Link& link : links_)
        if (link.amountType == "I") side = link.drCr;
    return side;
}

int TGlgPosting::AbsorbingLink() const {
    for (size_t i = 0; i < links_.size(); ++i)
        if (links_[i].amountType == "T" && LinkAmount(links_[i]) != 0) return static_cast<int>(i);
    return -1;
}

void TGlgPosting::Verify_PostGL() {
    for (const Link& link : links_) {
        const double amount = LinkAmount(link);
        if (amount == 0) continue;
        (isDebit(link.drCr) ? zPostDR : zPostCR) += amount;
    }
}

bool TGlgPosting::Verify_ContraAccount() {
    if (!Validate_ContraAccount(zContraAccNo)) return false;
    (isDebit(zContraDrCr) ? zPostDR : zPostCR) += zContraAmount;
    return true;
}

bool TGlgPosting::Verify_DRCR_Values() {
    zPostDR = 0;
    zPostCR = 0;
    Verify_PostGL();
    if (zContraAccNo != 0 && !Verify_ContraAccount()) return false;
    // The discount lines as they will be posted: the discount on the side
    // of the "I" link, the tax in it on the other side.
    if (zDocDiscount != 0) {
        const bool debit = isDebit(DiscountSide());
        (debit ? zPostDR : zPostCR) += zDocDiscount;
        (debit ? zPostCR : zPostDR) += zDocDiscVAT;
    }
    // Document charges are added to the debit side of this check only. Example: debits 100.04 and
    // credits 100.00 give a variance of 4 cents. That is within 10, so it passes as long as a "T"
    // link with tax exists; otherwise it fails with "999".
    const long long dr = cents(zPostDR + zDocChgExcl);
    const long long cr = cents(zPostCR);
    varianceCents_ = dr - cr;
    zPostVariance = static_cast<double>(varianceCents_) / 100.0;
    const bool tooLarge = std::llabs(varianceCents_) > 10;
    const bool unabsorbed = varianceCents_ != 0 && AbsorbingLink() < 0;
    if (tooLarge || unabsorbed)
        return SetError("999", "TxTp : " + zTxTp + " - Account: " + zAccount + " - DocNo: " + zDocNo + kCR +
                                   "Dr/Cr Posting Mismatch. DR = " + money(dr) + " - CR = " + money(cr));
    return true;
}

TGlgLine TGlgPosting::BaseLine() const {
    TGlgLine l;
    l.zCO = zCO;
    l.zAP = zAP;
    l.zTranDate = zTranDate;
    l.zTxTp = zTxTp;
    l.zDetails = zDetails;
    l.zSourceBranch = zSourceBranch;
    l.zRemarks = zRemarks;
    l.zAccount = zAccount;
    l.zDocNo = zDocNo;
    l.zDocTxTp = zDocTxTp;
    l.zRef1 = zRef1;
    l.zRef2 = zRef2;
    l.zRef3 = zRef3;
    l.zVATCode = zVATCode;
    l.zCostCenter = zCostCenter;
    l.zReversal = zReversal;
    l.zRecon = zRecon;
    l.zReconDate = zReconDate;
    l.zPostingDate = zPostingDate;
    l.zDTODate = zDTODate;
    l.zDTOTime = zDTOTime;
    l.zDTOUser = zDTOUser;
    l.zDTOMacID = zDTOMacID;
    return l;
}

void TGlgPosting::AddLine(TGlgLine line, bool linked, const std::string& xDrCr, double amount) {
    const bool debit = isDebit(xDrCr);
    line.zDrCr = xDrCr;
    line.zAmount = amount;
    line.zDebit = debit ? amount : 0;
    line.zCredit = debit ? 0 : amount;
    (debit ? zPostDR : zPostCR) += amount;
    lines_.push_back({std::move(line), linked});
}

void TGlgPosting::PostGL() {
    lines_.clear();
    zPostDR = 0;
    zPostCR = 0;
    // The absorbing line is looked up only when there is a variance. With a variance of 0 no line
    // is adjusted.
    const int absorbing = varianceCents_ != 0 ? AbsorbingLink() : -1;
    for (size_t i = 0; i < links_.size(); ++i) {
        const Link& link = links_[i];
        double amount = LinkAmount(link);
        if (amount == 0) continue;
        TGlgLine line = BaseLine();
        line.zGLAccNo = link.glAccNo;
        line.zGLSubAccNo = zGLSubAccNo;
        // Only an "E" line keeps the VAT code, and it carries zAmntTax as its VATAmount. Every
        // other linked line has no VAT code.
        line.zVATCode.clear();
        if (link.amountType == "E") {
            line.zVATAmount = zAmntTax;
            line.zVATCode = zVATCode;
        }
        // The rounding difference, once, on the side that removes it.
        if (static_cast<int>(i) == absorbing) amount += (isDebit(link.drCr) ? -zPostVariance : zPostVariance);
        AddLine(std::move(line), true, link.drCr, amount);
    }
    if (zDocDiscount != 0) Post_DocumentDiscount(DiscountSide());
}

void TGlgPosting::Post_DocumentDiscount(const std::string& xSide) {
    TGlgLine discount = BaseLine();
    discount.zGLAccNo = zDiscAccNo;
    discount.zRemarks = sfg_Trim(zRemarks) + " Document Discount";
    AddLine(std::move(discount), false, xSide, zDocDiscount);
    if (zDocDiscVAT == 0) return;
    TGlgLine tax = BaseLine();
    tax.zGLAccNo = zDiscVATAccNo;
    tax.zRemarks = sfg_Trim(zRemarks) + " VAT on Document Discount";
    // The tax on the discount goes on the side opposite the discount, which matches the check in
    // Verify_DRCR_Values.
    AddLine(std::move(tax), false, isDebit(xSide) ? "C" : "D", zDocDiscVAT);
}

void TGlgPosting::PostContraAccount() {
    TGlgLine contra = BaseLine();
    contra.zGLAccNo = zContraAccNo;
    // This is added after PostGL has reset and rebuilt the totals, so zPostDR and zPostCR end up
    // covering every line.
    AddLine(std::move(contra), false, zContraDrCr, zContraAmount);
}

bool TGlgPosting::Validate_ContraAccount(int xAccNo) {
    try {
        zQuery4.Close();
        zQuery4.SQL.Clear();
        zQuery4.SQL.Add("SELECT RecID FROM GLGAccMaster WHERE CO = " + quote(zCO) +
                        " AND GLAccNo = " + quote(std::to_string(xAccNo)));
        zQuery4.Open();
        const bool found = !zQuery4.Eof();
        zQuery4.Close();
        if (!found)
            return SetError("80", "Contra GL Account NOT FOUND for : [" + zCO + "] - " + std::to_string(xAccNo));
    } catch (const DbError& e) {
        zQuery4.Close();
        return SetError("90", std::string("SQL Error Reading Contra Account SQL : ") + e.what());
    }
    return true;
}

int TGlgPosting::Generate_TraceNo() {
    // Needs all three: a slot pointer, a connection in that slot, and an open connection.
    // Otherwise db stays null.
    Database* db = zDatabase && *zDatabase && (*zDatabase)->isOpen() ? zDatabase->get() : nullptr;
    if (!db) {
        SetError("99", "SQL Error Updating SYSNUMBERS - Connection not open");
        return 0;
    }
    // The counter must be committed on its own, so starting inside someone else's transaction is
    // refused.
    if (db->inTransaction()) {
        SetError("99", "SQL Error Updating SYSNUMBERS - the store connection is inside another transaction, "
                       "so the trace number could not be committed on its own");
        return 0;
    }
    // The UPDATE raises the counter and holds the row's write lock until the
    // commit, so the number read back in the same transaction is this
    // writer's alone, however many programs draw at the same moment.
    const std::string where = " WHERE [CO] = " + quote(zCO) + " AND [MODCODE] = " + quote("GLG") +
                              " AND [TXTP] = " + quote("GLGTRC");
    try {
        db->begin();
        zQuery3.Close();
        zQuery3.SQL.Clear();
        zQuery3.SQL.Add("UPDATE SYSNUMBERS SET [NUMBER] = [NUMBER] + 1" + where);
        zQuery3.ExecSQL();
        zQuery3.SQL.Clear();
        zQuery3.SQL.Add("SELECT [NUMBER] FROM SYSNUMBERS" + where);
        zQuery3.Open();
        const int rows = zQuery3.RecordCount();
        const long long number = rows == 1 ? zQuery3.FieldByName("NUMBER").AsInteger() : 0;
        zQuery3.Close();
        // Zero rows means there is no counter for the company, and more than one means the number
        // is ambiguous. In both cases the rollback undoes the increment.
        if (rows != 1) {
            db->rollback();
            SetError("99", rows == 0 ? "NO Trace Numbering Record Found for Company : " + zCO
                                     : "SQL Error Updating SYSNUMBERS - " + std::to_string(rows) +
                                           " trace numbering records found for company : " + zCO);
            return 0;
        }
        db->commit();
        return static_cast<int>(number);
    } catch (const DbError& e) {
        zQuery3.Close();
        // A rollback after any error leaves the counter unchanged.
        db->rollback();
        SetError("99", std::string("SQL Error Updating SYSNUMBERS - ") + e.what());
        return 0;
    }
}

}  // namespace tobrix
