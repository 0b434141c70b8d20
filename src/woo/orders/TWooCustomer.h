// One WooCommerce customer as the shop's REST API (v3) returns it from the
// customers endpoint, and its staging copy in the store database.
//
// Values are kept as the shop's text, unconverted; members are public and
// named as the importers use them.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "woo/orders/TWooOrder.h"  // TBillingDetails, TShippingDetails

namespace tobrix {

// One customer meta-data entry.
struct TMetaData {
    int MetaID = 0;         // "id"
    std::string MetaKey;    // "key"
    std::string MetaValue;  // "value": an array as escaped JSON text, a string or number as text, else empty
};

class TWooCustomer {
public:
    using json = nlohmann::json;

    int CustomerID = 0;  // "id"
    std::string DateCreated;
    std::string DateCreatedGMT;
    std::string DateModified;
    std::string DateModifiedGMT;
    std::string Email;
    std::string FirstName;
    std::string LastName;
    std::string Role;
    std::string Username;
    std::string Password;  // not read from JSON; stays empty
    TBillingDetails BillingDetails;
    TShippingDetails ShippingDetails;
    bool IsPayingCustomer = false;
    std::string AvatarURL;
    std::vector<TMetaData> MetaData;

    // Fills the customer from the JSON text of one customer object. False,
    // with the customer unchanged, when the text is not JSON. A JSON value
    // that is not an object, or a "meta_data" element that is not an object,
    // raises EWooJSONTypeError naming it; the customer is then unchanged.
    bool LoadFromJSON(std::string_view AJson);

    void SetBillingDetails(const json& ABilling);
    void SetShippingDetails(const json& AShipping);
    void SetMetaData(const json& AMetaData);

    // Appends the upserts of the customer, its billing and shipping address
    // and each meta-data entry to statement list 1, keyed by the service
    // row's application id and the shop's customer id.
    void InsertSQL(long long xAppID) const;
    // Appends the deletes of the customer's rows in the four tables.
    void DeleteSQL(long long xAppID) const;
};

}  // namespace tobrix
