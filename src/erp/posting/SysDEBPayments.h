// Debtor payments: posting a payment document into the ERP's ledgers.
//
// A payment document (DOCHeader, transaction type "DEBPMX", with optional
// allocation lines in DOCDetails) is posted as one batch on the store
// database that holds
//   - the payment's general-ledger journal (bank debited with the amount,
//     the accounts linked to the type credited) and, with a settlement
//     discount, the discount journal ("DEBDIS"), when the branch category is
//     "H" or "T" and company parameter 20 is "Y";
//   - the debtor's receipt row in DEBTxan and, with a discount, the discount
//     row;
//   - for an open-item account ("OI"), one allocation (two DebTxanDetail
//     rows) per document line and the open-item update of the settled
//     document; lines whose BaseRef starts with "UA/" (the unallocated
//     remainder) and lines that allocate nothing are skipped;
//   - the branch replication trigger (SvrTrig) at a branch of type "S" or
//     "H" (one row per trading branch when the branch category or type is
//     "H").
// After the batch the debtor's aged balances are recalculated from the
// payment's period (deb_ReCalc_Aged_Balances) and, at a branch of type "H",
// a "DEBBAL" trigger is queued. Their failure is logged as a warning and
// leaves the payment posted.
//
// The receipt row's Balance is the part of the payment that is not
// allocated: the amount paid for an unallocated payment, 0 once the lines
// allocate all of it.
//
// A payment is posted once: a document whose receipt row is already in
// DEBTxan is not posted again (spm_WriteServerPayment then only refreshes
// the balances and reports success).
//
// Both entry points return false with the reason in gErrorMsg and
// gErrorCode 1, or true with gErrorCode 0. Statement list 1 is cleared
// first and is empty afterwards. One payment is posted at a time; the unit
// state below is valid for one call.
#pragma once

#include <string>

namespace tobrix {

class TDocHeader;

// ---- Unit state (one call) ----------------------------------------------------------
extern std::string spm_TxTp, spm_DocNo;  // set by the caller of spm_WriteServerPayment
extern std::string spm_Branch, spm_SourceBranch, spm_Account, spm_Name, spm_TranDate, spm_Reference;
extern double spm_Discount;   // the document's DocDiscount (tax inclusive)
extern double spm_PayAmount;  // the document's TotalExcl: the amount paid
extern std::string spm_DrCr, spm_Unalloc;
extern int spm_AP;
extern std::string spm_BankCode, spm_BankName;
extern int spm_BankGLAccNo;  // 0: no bank, the journal has no bank line
extern long long spm_DebRecID;
extern std::string spm_AccType;
extern int spm_GLTrace, spm_GLDISTrace;

// ---- Entry point for the order import ---------------------------------------------------
// Posts a NEW payment document together with its header. xHeader is the
// payment header filled by the caller (table "DOC", zTxTp "DEBPMX", a fresh
// zDocNo from the number series, zAccount, zTranDate, zAP, zTotalExcl and
// zTotalIncl, zBaseType "BANK" with the bank code in zBaseRef, zDrCr "C",
// zUnAllocated "Y", zSourceBranch, the audit fields ...) but neither
// generated nor executed: this routine generates its INSERT (with the
// header writer's duplicate-number check) and executes it in the same batch
// as the journals, debtor rows and trigger. So a failure at any step leaves
// no header behind, and the caller's duplicate test (a "DEBPMX" header with
// the order's reference) is true exactly when the payment is posted: a
// retry after any single failure posts the payment once. A new document has
// no allocation lines.
bool spm_PostNewPayment(TDocHeader& xHeader);

// ---- Posting a document already in DOCHeader -------------------------------------------
// Set spm_TxTp and spm_DocNo to the document (company gCO, branch
// gDebBranch) and call; the service must be logged into the company.
bool spm_WriteServerPayment();

// The steps; each adds its statements to statement list 1 without clearing
// it and sets gErrorMsg on failure.
bool spm_Read_Payment();
bool spm_Read_DebMaster();
bool spm_PostGL();
bool spm_Write_DebTxan();
bool spm_Write_DebTxanDetail();
bool spm_Write_Trigger();

// Resets the unit state (tests).
void spm_ResetGlobals();

}  // namespace tobrix
