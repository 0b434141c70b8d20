// The aged balances of a debtor account per accounting period (DEBBalance).
//
// A row holds two ageings of the account as at the end of period dbal_AP:
//   D buckets: the debits of each period by age (DCurr the period itself,
//     D030 one period back ... D180 six back, Dover seven and more back, ages
//     counted in SysAP rows from the account's first period), with all the
//     account's credits applied to the oldest debits first; credit left over
//     shows as a negative DCurr.
//   B buckets: the signed sum of the transactions' open balances (debit side
//     positive) of one period each: BCurr of dbal_AP, B030 of the period
//     before it (sld_GetPrevAP) ... B180 six back, BOver of every period
//     before that.
// Amounts are rounded to cents with sfg_RoundTo.
#pragma once

#include <string>

namespace tobrix {

// ---- State of the recalculation (one computed period) --------------------------
extern std::string dbal_Account;  // the debtor account
extern int dbal_MinAP;            // the account's first period with transactions (0: none)
extern int dbal_AP;               // the period whose row is computed
extern double dbal_Credits;       // the account's credits up to dbal_AP (negative)
// When set, the row of dbal_AP is deleted in the same batch that writes it
// again, so a failure leaves the previous row in place (never no row).
extern bool dbal_ReplaceRow;

// Builds the working table of dbal_Account, dbal_MinAP and dbal_AP and
// computes and writes that period's row. False with gErrorMsg on failure.
bool dbal_Calculate_Balance();
// The ageing of the working table and the write of the row (one batch).
bool dbal_Calc_Period_Balances();
// One B balance: the open balances of period xAP (xLastPeriod "N") or of all
// periods before xAP ("Y"). A database error sets gErrorCode 1 and returns 0.
double dbal_Calc_Balance_By_Period(int xAP, const std::string& xLastPeriod);

// Resets the unit's state (tests).
void dbal_ResetGlobals();

}  // namespace tobrix
