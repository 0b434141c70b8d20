// The staged copies of shop customers (WooCustomers, WooBillingAddress,
// WooShippingAddress, WooCustomerMetaData) read back, so that the customer
// import can tell an unchanged customer from a changed one without writing.
#pragma once

#include <map>
#include <vector>

#include "woo/orders/TWooCustomer.h"

namespace tobrix {

// The staged copies of these shop customers of application xAppID, by id,
// read in one query per table. Throws DbError.
std::map<long long, TWooCustomer> imp_ReadStagedCustomers(long long xAppID, const std::vector<long long>& xIDs);

// Which of these shop customers have an online customer (DEBOnlineCustMst)
// in the company and debtor branch, with the member number each holds (0:
// none). Throws DbError.
std::map<long long, long long> imp_ReadOnlineCustomers(const std::vector<long long>& xIDs);

// True when the shop's customer holds exactly the staged values: every
// staged column of the customer and its addresses, and every meta-data
// entry. The names of an address row may be the account's own names (the
// first staging writes those) or the address's.
bool imp_SameAsStaged(const TWooCustomer& xShop, const TWooCustomer& xStaged);

}  // namespace tobrix
