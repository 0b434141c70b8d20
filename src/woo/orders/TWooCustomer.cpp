/*
 * Turns a shop customer's JSON into a TWooCustomer and queues the statements that stage it in the
 * local tables or remove it from them. LoadFromJSON parses the text and fills a copy of the
 * customer, handing the billing, shipping and meta_data members to the Set methods, then replaces
 * the whole customer in one assignment. InsertSQL queues upserts for the customer row, its billing
 * and shipping address rows, and one row per metadata entry, all keyed by application and customer
 * id. DeleteSQL queues deletes of that key in the same four tables. InsertSQL stages the fields as
 * they stand, so they must be loaded or set first.
 */
#include "woo/orders/TWooCustomer.h"

#include <utility>

#include "db/SysFuncGlobal.h"
#include "woo/WooRecordJson.h"
#include "woo/WooStaging.h"

namespace tobrix {

using json = nlohmann::json;
using wooj::Q;

void TWooCustomer::SetBillingDetails(const json& ABilling) { LoadBillingDetails(BillingDetails, ABilling); }

void TWooCustomer::SetShippingDetails(const json& AShipping) { LoadShippingDetails(ShippingDetails, AShipping); }

// The list is built aside and moved in at the end, so if reading an element throws, MetaData keeps
// its old entries. A non-array clears it. Each entry takes id, key and the value as
// wooj::MetaValue renders it.
void TWooCustomer::SetMetaData(const json& AMetaData) {
    std::vector<TMetaData> list;
    if (AMetaData.is_array())
        for (size_t i = 0; i < AMetaData.size(); ++i) {
            const json& e = wooj::ObjectElement(AMetaData, i, "meta_data");
            TMetaData m;
            wooj::ReadInt(e, "id", m.MetaID);
            m.MetaKey = wooj::Text(e, "key");
            m.MetaValue = wooj::MetaValue(e);
            list.push_back(std::move(m));
        }
    MetaData = std::move(list);
}

bool TWooCustomer::LoadFromJSON(std::string_view AJson) {
    std::optional<json> parsed = wooj::Parse(AJson);
    if (!parsed) return false;
    const json& o = *parsed;
    // A parse failure returns false; a parsed value that is not an object is left to RequireObject
    // instead.
    wooj::RequireObject(o, "customer");

    // Filled on a copy, so that an error half-way leaves this customer as it was.
    TWooCustomer c = *this;
    wooj::ReadInt(o, "id", c.CustomerID);
    c.DateCreated = wooj::Text(o, "date_created");
    c.DateCreatedGMT = wooj::Text(o, "date_created_gmt");
    c.DateModified = wooj::Text(o, "date_modified");
    c.DateModifiedGMT = wooj::Text(o, "date_modified_gmt");
    c.Email = wooj::Text(o, "email");
    c.FirstName = wooj::Text(o, "first_name");
    c.LastName = wooj::Text(o, "last_name");
    c.Role = wooj::Text(o, "role");
    c.Username = wooj::Text(o, "username");
    // billing, shipping and meta_data are applied only when they have the right kind. When one is
    // absent or of another kind, the copy keeps this customer's previous addresses or metadata.
    if (const json* b = wooj::ObjectMember(o, "billing")) c.SetBillingDetails(*b);
    if (const json* s = wooj::ObjectMember(o, "shipping")) c.SetShippingDetails(*s);
    wooj::ReadBool(o, "is_paying_customer", c.IsPayingCustomer);
    c.AvatarURL = wooj::Text(o, "avatar_url");
    if (const json* a = wooj::ArrayMember(o, "meta_data")) c.SetMetaData(*a);

    *this = std::move(c);
    return true;
}

void TWooCustomer::InsertSQL(long long xAppID) const {
    const TStagingValues key{{"AppId", std::to_string(xAppID)}, {"CustomerId", std::to_string(CustomerID)}};
    const std::string where = woo_KeyWhere(key);
    // Key values are bare digits in the WHERE text built from key, and quoted in value lists as
    // qApp and qId.
    const std::string qApp = Q(std::to_string(xAppID)), qId = Q(CustomerID);
    const TBillingDetails& b = BillingDetails;
    const TShippingDetails& s = ShippingDetails;

    const TStagingValues customer = {{"AppID", qApp},
                                     {"CustomerId", qId},
                                     {"DateCreated", Q(DateCreated)},
                                     {"DateCreatedGmt", Q(DateCreatedGMT)},
                                     {"DateModified", Q(DateModified)},
                                     {"DateModifiedGmt", Q(DateModifiedGMT)},
                                     {"Email", Q(Email)},
                                     {"FirstName", Q(FirstName)},
                                     {"LastName", Q(LastName)},
                                     {"Role", Q(Role)},
                                     {"Username", Q(Username)},
                                     {"Password", Q(Password)},
                                     {"IsPayingCustomer", Q(IsPayingCustomer ? "1" : "0")},
                                     {"AvatarUrl", Q(AvatarURL)}};
    // The same list serves as update and insert, so an update rewrites the key columns as well.
    // Password is staged although LoadFromJSON never reads it.
    woo_AddUpsert("WooCustomers", where, customer, customer, kSetIndented);

    // The insert of a new address row takes the customer's own names; the
    // update takes the address record's names.
    const TStagingValues billingSet = {
        {"FirstName", Q(b.FirstName)}, {"LastName", Q(b.LastName)}, {"Company", Q(b.Company)},
        {"Address1", Q(b.Address1)},   {"Address2", Q(b.Address2)}, {"City", Q(b.City)},
        {"State", Q(b.State)},         {"PostCode", Q(b.Postcode)}, {"Country", Q(b.Country)},
        {"Email", Q(b.Email)},         {"Phone", Q(b.Phone)}};
    TStagingValues billingIns = {{"AppID", qApp}, {"CustomerId", qId}};
    billingIns.insert(billingIns.end(), billingSet.begin(), billingSet.end());
    // Indices 2 and 3 are FirstName and LastName because the two key columns come first;
    // reordering billingSet would overwrite other columns.
    billingIns[2].Value = Q(FirstName);
    billingIns[3].Value = Q(LastName);
    woo_AddUpsert("WooBillingAddress", where, billingSet, billingIns, kSetSpaced);

    const TStagingValues shippingSet = {
        {"FirstName", Q(s.FirstName)}, {"LastName", Q(s.LastName)}, {"Company", Q(s.Company)},
        {"Address1", Q(s.Address1)},   {"Address2", Q(s.Address2)}, {"City", Q(s.City)},
        {"State", Q(s.State)},         {"PostCode", Q(s.Postcode)}, {"Country", Q(s.Country)}};
    TStagingValues shippingIns = {{"AppID", qApp}, {"CustomerId", qId}};
    shippingIns.insert(shippingIns.end(), shippingSet.begin(), shippingSet.end());
    shippingIns[2].Value = Q(FirstName);
    shippingIns[3].Value = Q(LastName);
    woo_AddUpsert("WooShippingAddress", where, shippingSet, shippingIns, kSetSpaced);

    // One upsert per entry, keyed by application, customer and MetaID; the update sets only the
    // key and value.
    for (const TMetaData& m : MetaData) {
        TStagingValues metaKey = key;
        metaKey.push_back({"MetaID", std::to_string(m.MetaID)});
        woo_AddUpsert("WooCustomerMetaData", woo_KeyWhere(metaKey),
                      {{"MetaKey", Q(m.MetaKey)}, {"MetaValue", Q(m.MetaValue)}},
                      {{"AppId", qApp},
                       {"CustomerId", qId},
                       {"MetaID", Q(m.MetaID)},
                       {"MetaKey", Q(m.MetaKey)},
                       {"MetaValue", Q(m.MetaValue)}});
    }
}

void TWooCustomer::DeleteSQL(long long xAppID) const {
    // Each of the four deletes uses the same application-and-customer condition, with the customer
    // row first.
    const std::string where =
        " WHERE [AppId] = " + std::to_string(xAppID) + "   AND [CustomerId] = " + std::to_string(CustomerID);
    for (const char* table : {"WooCustomers", "WooBillingAddress", "WooShippingAddress", "WooCustomerMetaData"})
        sfg_AddSQL(std::string("DELETE FROM ") + table + where);
}

}  // namespace tobrix
