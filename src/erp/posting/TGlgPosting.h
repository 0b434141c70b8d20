// TGlgPosting: one business transaction (a payment, a discount, a document)
// as a balanced general-ledger journal in GLGAccTxans.
//
// The ERP's link table GLGTxTpLinks says, for the company and transaction
// type, which accounts take which amount (AmountType "I" zAmntIncl, "E"
// zAmntExcl with zAmntTax as its VATAmount and zVATCode, "T" zAmntTax, "C"
// zAmntCost, "X" zAmntExempt; any other type 0) on which side (DrCr "D"
// debit, anything else credit). A link whose amount is 0 gives no line.
// Optional extras: a contra line (zContraAccNo not 0: zContraAmount on side
// zContraDrCr, e.g. the bank of a payment) and the two document-discount
// lines (zDocDiscount not 0: zDocDiscount on the side of the "I" link to
// zDiscAccNo, and zDocDiscVAT on the other side to zDiscVATAccNo).
//
// GenerateSQL, stopping at the first failure:
//   1. ValidateData: "1" company, "2" type, "3" date, "4" source branch
//      blank; "5" inclusive, exclusive, tax and cost amounts all 0; then the
//      blank audit fields are filled (workstation date and time, "SYSTEM",
//      "00-00-00-00") and, with a contra account, "99" for a contra amount
//      not above 0 or a blank contra side (the later failure reported);
//      a blank zPostingDate becomes zDTODate.
//   2. Split postings (zSplitPost without a contra account) need the till
//      database, which this service does not connect: refused with "91".
//   3. GetAP: the period of zTranDate from SYSAP ("99" not found; unless
//      zAllowPrevPost is not "N", "99" ... " IS CLOSED" when APOPEN is "N",
//      else ... " IS INACTIVE" when APACTIVE is "N"). Sets zAP.
//   4. ReadLinkedAccounts: "80" when the type has no links to existing
//      accounts (or they cannot be read).
//   5. Verify_DRCR_Values: the debit and credit totals of every line the
//      journal will hold (contra and discount lines included, document
//      charges zDocChgExcl on the debit side), rounded to cents and compared
//      as whole cents. A difference of more than 10 cents fails with "999";
//      a smaller one is absorbed by the first "T" line with an amount, on
//      that line's side, and fails with "999" when there is no such line.
//      The contra account must exist ("80" missing, "90" read error).
//   6. PostGL, Post_DocumentDiscount, PostContraAccount: the lines.
//   7. Generate_TraceNo: only now, with every check passed, the journal's
//      trace number is drawn from SYSNUMBERS (MODCODE "GLG", TXTP "GLGTRC"):
//      in one short transaction of its own on the store connection, an
//      UPDATE raises the counter (holding the row's lock until the commit)
//      and the new value is read back, so concurrent writers never share a
//      number. The connection must not be inside another transaction. "99"
//      when the counter row is missing or the update fails; the counter is
//      then unchanged.
// On success zGLTrace and zAP are set, zPostDR/zPostCR hold the journal's
// totals, and zReturnSQL holds one INSERT per line, each followed by ";".
// The journal lines reach the ledger only with the caller's batch; a batch
// that fails after a successful generation leaves a gap in the trace numbers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/TQuery.h"
#include "erp/posting/TRecordWriter.h"

namespace tobrix {

// The 32 columns of a linked line: X(type, field, column, cut). Contra and
// discount lines leave out VATAmount and ReconNo and write the audit date
// and time whole.
#define TOBRIX_GLG_LINE_COLUMNS(X)               \
    X(Text, CO, CO, 0)                           \
    X(Integer, GLAccNo, GLAccNo, 0)              \
    X(Integer, GLSubAccNo, GLSubAccNo, 0)        \
    X(Integer, GLTrace, GLTrace, 0)              \
    X(Integer, AP, AP, 0)                        \
    X(Text, TranDate, TranDate, 0)               \
    X(Text, TxTp, TxTp, 0)                       \
    X(Text, Details, Details, 0)                 \
    X(Decimal, Debit, Debit, 0)                  \
    X(Decimal, Credit, Credit, 0)                \
    X(Decimal, Amount, Amount, 0)                \
    X(Text, DrCr, DrCr, 0)                       \
    X(Text, SourceBranch, SourceBranch, 0)       \
    X(Text, Remarks, Remarks, 0)                 \
    X(Text, Account, Account, 0)                 \
    X(Text, DocNo, DocNo, 0)                     \
    X(Text, DocTxTp, DocTxTp, 0)                 \
    X(Text, Ref1, Ref1, 0)                       \
    X(Text, Ref2, Ref2, 0)                       \
    X(Text, Ref3, Ref3, 0)                       \
    X(Text, VATCode, VATCode, 0)                 \
    X(Decimal, VATAmount, VATAmount, 0)          \
    X(Text, CostCenter, CostCenter, 0)           \
    X(Text, Reversal, Reversal, 0)               \
    X(Text, Recon, Recon, 0)                     \
    X(Text, ReconDate, ReconDate, 0)             \
    X(Integer, ReconNo, ReconNo, 0)              \
    X(Text, PostingDate, PostingDate, 0)         \
    X(Text, DTODate, DTODate, 10)                \
    X(Text, DTOTime, DTOTime, 8)                 \
    X(Text, DTOUser, DTOUser, 0)                 \
    X(Text, DTOMacID, DTOMacID, 0)

// One journal line as it is written.
struct TGlgLine {
    TOBRIX_GLG_LINE_COLUMNS(TOBRIX_WRITER_FIELD)
};

struct TGlgPostingFields {
    std::string zAllowPrevPost = "N";  // "N": only open and active periods
    std::string zCO, zTranDate, zTxTp, zDetails, zSourceBranch, zRemarks, zAccount, zDocNo, zDocTxTp;
    std::string zRef1, zRef2, zRef3, zVATCode;
    std::string zReversal = "N";
    std::string zRecon = "N";
    std::string zReconDate, zCostCenter, zPostingDate;
    std::string zDTODate, zDTOTime, zDTOUser, zDTOMacID;
    double zAmntIncl = 0, zAmntExcl = 0, zAmntExempt = 0, zAmntTax = 0, zAmntCost = 0;
    double zDocDiscount = 0, zDocDiscVAT = 0;  // document discount (tax inclusive) and its tax
    double zDocChgExcl = 0;                    // document charges: debit side of the check only
    int zAP = 0;                               // set by GetAP
    int zGLSubAccNo = 0;                       // sub-account of the linked lines
    int zGLTrace = 0;                          // set by Generate_TraceNo
    int zGLSplitNo = 0;
    int zDiscAccNo = 0, zDiscVATAccNo = 0;
    bool zSplitPost = false;                   // refused: see GenerateSQL step 2
    std::string zSplitDRCR;
    int zContraAccNo = 0;                      // 0: no contra line
    double zContraAmount = 0;
    std::string zContraDrCr;
    double zPostDR = 0, zPostCR = 0;           // debit and credit totals
    double zPostVariance = 0;                  // rounded debit total - rounded credit total
};

class TGlgPosting : public TRecordWriter, public TGlgPostingFields {
public:
    // The store connection slot (gData->Corvale): the look-ups and the
    // trace counter's own transaction run on it.
    explicit TGlgPosting(std::unique_ptr<Database>& xDatabase);

    std::unique_ptr<Database>* zDatabase;
    TQuery zQuery1;  // link rows
    TQuery zQuery2;  // period
    TQuery zQuery3;  // trace counter
    TQuery zQuery4;  // account checks

    void Prepare();
    void InitVars();
    bool GenerateSQL(std::string& Result) override;

    bool ValidateData();
    bool GetAP();
    bool ReadLinkedAccounts();
    bool Verify_DRCR_Values();
    bool Validate_ContraAccount(int xAccNo);
    // The next trace number, committed at once; 0 on failure (error set).
    int Generate_TraceNo();

    static const std::vector<TColumn<TGlgLine>>& LinkedLineColumns();
    static const std::vector<TColumn<TGlgLine>>& ContraLineColumns();

private:
    struct Link {
        int glAccNo;
        std::string amountType;
        std::string drCr;
    };
    struct Line {
        TGlgLine values;
        bool linked;  // a linked line (32 columns) or a contra/discount line (30)
    };

    double LinkAmount(const Link& link) const;
    std::string DiscountSide() const;  // DrCr of the last "I" link; "" = credit
    int AbsorbingLink() const;         // index of the first "T" link with an amount; -1 = none
    void Verify_PostGL();
    bool Verify_ContraAccount();
    void PostGL();
    void Post_DocumentDiscount(const std::string& xSide);
    void PostContraAccount();
    // A line with the journal's common values; AddLine sets its side and amount.
    TGlgLine BaseLine() const;
    void AddLine(TGlgLine line, bool linked, const std::string& xDrCr, double amount);

    std::vector<Link> links_;
    std::vector<Line> lines_;
    long long varianceCents_ = 0;
};

}  // namespace tobrix
