// General-ledger look-ups of the posting engine: the bank of a payment.
#pragma once

#include <string>

namespace tobrix {

// Looks a bank of the company (gCO) up in GLGBankMaster. The result registers
// are cleared first (sfg_ResetParamFields); a row sets gSParam1 := BankName,
// gIParam1 := GLAccNo (its general-ledger account), gIParam2 := LastCheqNo
// and returns true with gErrorCode 0. No row returns false with gErrorCode 0.
// A database error returns false with gErrorCode 1 and the reason in
// gErrorMsg ("SQL Error on Table: GLGBankMaster :-" + line break + the
// driver's text), also written to the activity log as an error line; callers
// test gErrorCode so that a failed look-up never reads as "no such bank".
bool glg_GetBank(const std::string& xBankCode);

}  // namespace tobrix
