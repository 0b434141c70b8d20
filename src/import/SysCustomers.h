// The customer import: every customer of the shop, read page by page, becomes
// an ERP online customer (and, with SYS/163 "Y", a linked loyalty member),
// independently of orders. The dispatcher runs it after the order import in
// every cycle in which SYS/164 is "Y".
//
// A customer whose shop record equals its staged copy, and who already has
// an online customer, costs no write: a second run over an unchanged shop
// only reads. Each written customer is staged in the same batch as its
// online customer, so the staged copy always stands for what the ERP holds.
#pragma once

#include "import/OrderImportState.h"

namespace tobrix {

class TWooCustomer;

// The customer import's own buyer record (filled afresh for every customer);
// it shares nothing with the order import.
extern TBuyerState gCustomerImport;

// Clears it (tests).
void imp_ResetCustomerImportState();

// True when every page was read and every customer loaded; false when the
// shop could not be read, has no customers, or a customer did not load. A
// customer that fails to be written is logged and the run goes on.
bool ProcessCustomers();

// One shop customer: buyer fields from the record and its address meta data,
// debtor match, member (SYS/163), online customer and staged copy in one batch.
bool ProcessCustomerInformation(const TWooCustomer& customer);

}  // namespace tobrix
