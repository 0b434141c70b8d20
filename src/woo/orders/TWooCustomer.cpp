#include "woo/orders/TWooCustomer.h"

#include <utility>

#include "db/SysFuncGlobal.h"
#include "woo/WooRecordJson.h"

namespace tobrix {

using json = nlohmann::json;
using wooj::Q;

namespace {

// One customer staging upsert. `where` carries the key; `setEntries` are the
// update's entries, already formatted; `cols`/`values` the insert.
void addUpsert(const std::string& table, const std::string& where, const std::string& setWord,
               const std::vector<std::string>& setEntries, const std::vector<std::pair<std::string, std::string>>& cols) {
    std::string set, names, values;
    for (size_t i = 0; i < setEntries.size(); ++i) set += (i ? "," : "") + setEntries[i];
    for (size_t i = 0; i < cols.size(); ++i) {
        names += (i ? ", [" : "[") + cols[i].first + "]";
        values += (i ? "," : "") + cols[i].second;
    }
    sfg_AddSQL("IF EXISTS ( SELECT [RecID] FROM " + table + where + " ) UPDATE " + table + setWord + set + where +
               " ELSE INSERT INTO " + table + " ( " + names + " ) VALUES ( " + values + ")");
}

std::string entry(const std::string& column, const std::string& value) { return " [" + column + "] = " + value; }

}  // namespace

void TWooCustomer::SetBillingDetails(const json& ABilling) { LoadBillingDetails(BillingDetails, ABilling); }

void TWooCustomer::SetShippingDetails(const json& AShipping) { LoadShippingDetails(ShippingDetails, AShipping); }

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
    if (const json* b = wooj::ObjectMember(o, "billing")) c.SetBillingDetails(*b);
    if (const json* s = wooj::ObjectMember(o, "shipping")) c.SetShippingDetails(*s);
    wooj::ReadBool(o, "is_paying_customer", c.IsPayingCustomer);
    c.AvatarURL = wooj::Text(o, "avatar_url");
    if (const json* a = wooj::ArrayMember(o, "meta_data")) c.SetMetaData(*a);

    *this = std::move(c);
    return true;
}

void TWooCustomer::InsertSQL(long long xAppID) const {
    const std::string where =
        " WHERE [AppId] = " + std::to_string(xAppID) + "   AND [CustomerId] = " + std::to_string(CustomerID);
    const std::string qApp = Q(std::to_string(xAppID)), qId = Q(CustomerID);
    const TBillingDetails& b = BillingDetails;
    const TShippingDetails& s = ShippingDetails;

    const std::vector<std::pair<std::string, std::string>> customer = {
        {"AppID", qApp},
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
    std::vector<std::string> set;
    for (const auto& [col, val] : customer) set.push_back(entry(col, val));
    addUpsert("WooCustomers", where, " SET ", set, customer);

    // The insert of a new address row takes the customer's own names; the
    // update takes the address record's names.
    const std::vector<std::pair<std::string, std::string>> billingSet = {
        {"FirstName", Q(b.FirstName)}, {"LastName", Q(b.LastName)}, {"Company", Q(b.Company)},
        {"Address1", Q(b.Address1)},   {"Address2", Q(b.Address2)}, {"City", Q(b.City)},
        {"State", Q(b.State)},         {"PostCode", Q(b.Postcode)}, {"Country", Q(b.Country)},
        {"Email", Q(b.Email)},         {"Phone", Q(b.Phone)}};
    set.clear();
    for (const auto& [col, val] : billingSet) set.push_back(entry(col, val));
    std::vector<std::pair<std::string, std::string>> billingIns = {{"AppID", qApp}, {"CustomerId", qId}};
    billingIns.insert(billingIns.end(), billingSet.begin(), billingSet.end());
    billingIns[2].second = Q(FirstName);
    billingIns[3].second = Q(LastName);
    addUpsert("WooBillingAddress", where, " SET", set, billingIns);

    const std::vector<std::pair<std::string, std::string>> shippingSet = {
        {"FirstName", Q(s.FirstName)}, {"LastName", Q(s.LastName)}, {"Company", Q(s.Company)},
        {"Address1", Q(s.Address1)},   {"Address2", Q(s.Address2)}, {"City", Q(s.City)},
        {"State", Q(s.State)},         {"PostCode", Q(s.Postcode)}, {"Country", Q(s.Country)}};
    set.clear();
    for (const auto& [col, val] : shippingSet) set.push_back(entry(col, val));
    std::vector<std::pair<std::string, std::string>> shippingIns = {{"AppID", qApp}, {"CustomerId", qId}};
    shippingIns.insert(shippingIns.end(), shippingSet.begin(), shippingSet.end());
    shippingIns[2].second = Q(FirstName);
    shippingIns[3].second = Q(LastName);
    addUpsert("WooShippingAddress", where, " SET", set, shippingIns);

    for (const TMetaData& m : MetaData) {
        const std::string metaWhere = where + "   AND [MetaID] = " + std::to_string(m.MetaID);
        addUpsert("WooCustomerMetaData", metaWhere, " SET ",
                  {"[MetaKey] = " + Q(m.MetaKey), "[MetaValue] = " + Q(m.MetaValue)},
                  {{"AppId", qApp}, {"CustomerId", qId}, {"MetaID", Q(m.MetaID)}, {"MetaKey", Q(m.MetaKey)},
                   {"MetaValue", Q(m.MetaValue)}});
    }
}

void TWooCustomer::DeleteSQL(long long xAppID) const {
    const std::string where =
        " WHERE [AppId] = " + std::to_string(xAppID) + "   AND [CustomerId] = " + std::to_string(CustomerID);
    for (const char* table : {"WooCustomers", "WooBillingAddress", "WooShippingAddress", "WooCustomerMetaData"})
        sfg_AddSQL(std::string("DELETE FROM ") + table + where);
}

}  // namespace tobrix
