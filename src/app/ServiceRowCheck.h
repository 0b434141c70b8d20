// Checks of a service row that need no connection: the shop's address and
// the daily time window. The cycle skips a row whose shop address cannot
// be used at all (its triggers stay waiting instead of failing one by one);
// `tobrix check-config` reports both.
#pragma once

#include <string>

namespace tobrix {

// "" when the address can be used: http:// or https:// and a host. Else
// what is wrong with it ("is empty", "is not an http:// or https:// address",
// "names no host").
std::string app_ShopAddressProblem(const std::string& url);

// "" when the text is a time of day "hh:mm:ss" (two digits each, 00:00:00
// to 23:59:59); else what is wrong with it.
std::string app_TimeOfDayProblem(const std::string& time);

}  // namespace tobrix
