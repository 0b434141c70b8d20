// What the parts of the simulated shop share: the schemas of the bodies it
// accepts, its error answers and the names WooCommerce uses in messages.
#pragma once

#include <string>
#include <vector>

#include "WooShop.h"

namespace woosim::detail {

extern const std::string kPrefix;

// The time as WooCommerce writes it ("2025-06-01T10:30:00", UTC).
std::string now();

// The statuses an order may be given.
extern const std::vector<std::string> kOrderStatuses;

// A body member's expected type: s string, i integer, b boolean, a array,
// o object (or null), e e-mail address.
struct Field {
    const char* name;
    char type;
    std::vector<std::string> oneOf;
};
const std::vector<Field>& schemaOf(WooShop::Kind kind);
std::vector<std::string> requiredOf(WooShop::Kind kind);

ShopReply invalidId(WooShop::Kind kind);
bool trashable(WooShop::Kind kind);
bool isTerm(WooShop::Kind kind);
// The post type WooCommerce names in its messages.
std::string postType(WooShop::Kind kind);

// WordPress's answer to parameters that fail their schema: "params" with a
// message per name, "details" with a code and message per name.
ShopReply invalidParams(const Json& params, const Json& details);
void badParam(Json& params, Json& details, const std::string& name, const std::string& message, bool enumeration);
void outOfBounds(Json& params, Json& details, const std::string& name, const std::string& message);

}  // namespace woosim::detail
