/*
 * Reads staged copies of shop customers and compares them with the shop's own records.
 * imp_ReadStagedCustomers loads a batch of ids from four staging tables in turn on the data
 * module's one shared query, attaching billing, shipping and meta rows to the customer rows read
 * first; imp_ReadOnlineCustomers maps shop ids to the VIP numbers of the ERP's online-customer
 * rows; imp_SameAsStaged compares a shop customer with its staged copy field by field. Each reader
 * closes the shared query again whether it finishes or throws.
 */
#include "import/StagedCustomers.h"

#include <set>

#include "app/ServiceGlobals.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLogIn.h"

namespace tobrix {

namespace {

// "(1,2,3)" of the ids, as numbers.
std::string idList(const std::vector<long long>& ids) {
    std::string list = "(";
    // Ids 1, 2, 3 give "(1,2,3)"; no ids give "()".
    for (size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + std::to_string(ids[i]);
    return list + ")";
}

TQuery& stagingQuery() {
    // Throws DbError when the data module is absent; every reader here shares gData's vQuery4.
    if (!gData) throw DbError("The store data module is not available.");
    return gData->vQuery4;
}

// Opens one staging table's rows of the customers and calls `row` for each.
template <class Row>
void readRows(const std::string& table, long long appID, const std::vector<long long>& ids, Row row) {
    TQuery& q = stagingQuery();
    // Closed and cleared first because the query object is shared; AppID and ids enter the SQL
    // text as numbers.
    q.Close();
    q.SQL.Clear();
    q.SQL.Add("SELECT * FROM " + table + " WITH (NOLOCK)");
    q.SQL.Add(" WHERE [AppID] = " + std::to_string(appID));
    q.SQL.Add("   AND [CustomerId] IN " + idList(ids));
    try {
        q.Open();
        for (; !q.Eof(); q.Next()) row(q);
        q.Close();
    } catch (...) {
        q.Close();
        throw;
    }
}

std::string text(const TQuery& q, const char* field) { return q.FieldByName(field).AsString(); }

template <class Address>
bool sameNames(const Address& shop, const Address& staged, const TWooCustomer& customer) {
    // Names match when the staged address repeats either the shop address's names or the
    // customer's own first and last name.
    return (staged.FirstName == shop.FirstName && staged.LastName == shop.LastName) ||
           (staged.FirstName == customer.FirstName && staged.LastName == customer.LastName);
}

}  // namespace

std::map<long long, TWooCustomer> imp_ReadStagedCustomers(long long xAppID, const std::vector<long long>& xIDs) {
    std::map<long long, TWooCustomer> staged;
    // No ids: no query is run and the map is empty.
    if (xIDs.empty()) return staged;
    // Address and meta rows count only for a customer whose own row is staged.
    std::set<long long> withAddress, withShipping;
    // Must run first: the three later readers look customers up in this map.
    readRows("WooCustomers", xAppID, xIDs, [&](const TQuery& q) {
        TWooCustomer c;
        // The id column is read as an integer and narrowed to int before it keys the map.
        c.CustomerID = static_cast<int>(q.FieldByName("CustomerId").AsInteger());
        c.DateCreated = text(q, "DateCreated");
        c.DateCreatedGMT = text(q, "DateCreatedGmt");
        c.DateModified = text(q, "DateModified");
        c.DateModifiedGMT = text(q, "DateModifiedGmt");
        c.Email = text(q, "Email");
        c.FirstName = text(q, "FirstName");
        c.LastName = text(q, "LastName");
        c.Role = text(q, "Role");
        c.Username = text(q, "Username");
        c.Password = text(q, "Password");
        c.IsPayingCustomer = q.FieldByName("IsPayingCustomer").AsInteger() != 0;
        c.AvatarURL = text(q, "AvatarUrl");
        staged[c.CustomerID] = std::move(c);
    });
    readRows("WooBillingAddress", xAppID, xIDs, [&](const TQuery& q) {
        const auto it = staged.find(q.FieldByName("CustomerId").AsInteger());
        if (it == staged.end()) return;
        TBillingDetails& b = it->second.BillingDetails;
        b.FirstName = text(q, "FirstName");
        b.LastName = text(q, "LastName");
        b.Company = text(q, "Company");
        b.Address1 = text(q, "Address1");
        b.Address2 = text(q, "Address2");
        b.City = text(q, "City");
        b.State = text(q, "State");
        b.Postcode = text(q, "PostCode");
        b.Country = text(q, "Country");
        b.Email = text(q, "Email");
        b.Phone = text(q, "Phone");
        // Recorded so the final pass can drop customers without a billing row.
        withAddress.insert(it->first);
    });
    readRows("WooShippingAddress", xAppID, xIDs, [&](const TQuery& q) {
        const auto it = staged.find(q.FieldByName("CustomerId").AsInteger());
        if (it == staged.end()) return;
        TShippingDetails& s = it->second.ShippingDetails;
        s.FirstName = text(q, "FirstName");
        s.LastName = text(q, "LastName");
        s.Company = text(q, "Company");
        s.Address1 = text(q, "Address1");
        s.Address2 = text(q, "Address2");
        s.City = text(q, "City");
        s.State = text(q, "State");
        s.Postcode = text(q, "PostCode");
        s.Country = text(q, "Country");
        withShipping.insert(it->first);
    });
    readRows("WooCustomerMetaData", xAppID, xIDs, [&](const TQuery& q) {
        const auto it = staged.find(q.FieldByName("CustomerId").AsInteger());
        if (it == staged.end()) return;
        TMetaData m;
        m.MetaID = static_cast<int>(q.FieldByName("MetaID").AsInteger());
        m.MetaKey = text(q, "MetaKey");
        m.MetaValue = text(q, "MetaValue");
        // Meta rows are appended in query order; rows sharing a MetaID are all kept.
        it->second.MetaData.push_back(std::move(m));
    });
    // A copy without both address rows is incomplete: it never matches.
    for (auto it = staged.begin(); it != staged.end();)
        it = withAddress.count(it->first) && withShipping.count(it->first) ? std::next(it) : staged.erase(it);
    return staged;
}

std::map<long long, long long> imp_ReadOnlineCustomers(const std::vector<long long>& xIDs) {
    std::map<long long, long long> found;
    if (xIDs.empty()) return found;
    std::string accounts;
    // Account holds the id as quoted text, so each id is converted to text and quoted.
    for (size_t i = 0; i < xIDs.size(); ++i) accounts += (i ? "," : "") + quote(std::to_string(xIDs[i]));
    TQuery& q = stagingQuery();
    q.Close();
    q.SQL.Clear();
    q.SQL.Add("SELECT [Account], [VIPNo] FROM DEBOnlineCustMst WITH (NOLOCK)");
    // Limited to the company and debtor branch held in the program's globals.
    q.SQL.Add(" WHERE [CO] = " + quote(gCO));
    q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
    q.SQL.Add("   AND [Account] IN (" + accounts + ")");
    try {
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const std::string account = sfg_Trim(q.FieldByName("Account").AsString());
            // Each row's trimmed account is compared as text with every asked id: account "42"
            // matches id 42, "042" matches none; a later row for the same account overwrites the
            // VIP number.
            for (long long id : xIDs)
                if (account == std::to_string(id)) found[id] = q.FieldByName("VIPNo").AsInteger();
        }
        q.Close();
    } catch (...) {
        q.Close();
        throw;
    }
    return found;
}

bool imp_SameAsStaged(const TWooCustomer& xShop, const TWooCustomer& xStaged) {
    const TWooCustomer& a = xShop;
    const TWooCustomer& b = xStaged;
    // Each customer field, the password included, must match exactly; the first mismatch ends the
    // comparison.
    if (a.CustomerID != b.CustomerID || a.DateCreated != b.DateCreated || a.DateCreatedGMT != b.DateCreatedGMT ||
        a.DateModified != b.DateModified || a.DateModifiedGMT != b.DateModifiedGMT || a.Email != b.Email ||
        a.FirstName != b.FirstName || a.LastName != b.LastName || a.Role != b.Role || a.Username != b.Username ||
        a.Password != b.Password || a.IsPayingCustomer != b.IsPayingCustomer || a.AvatarURL != b.AvatarURL)
        return false;

    const TBillingDetails& ab = a.BillingDetails;
    const TBillingDetails& bb = b.BillingDetails;
    // Billing compares email and phone as well; the shipping comparison below has neither.
    if (!sameNames(ab, bb, a) || ab.Company != bb.Company || ab.Address1 != bb.Address1 ||
        ab.Address2 != bb.Address2 || ab.City != bb.City || ab.State != bb.State || ab.Postcode != bb.Postcode ||
        ab.Country != bb.Country || ab.Email != bb.Email || ab.Phone != bb.Phone)
        return false;

    const TShippingDetails& as = a.ShippingDetails;
    const TShippingDetails& bs = b.ShippingDetails;
    if (!sameNames(as, bs, a) || as.Company != bs.Company || as.Address1 != bs.Address1 ||
        as.Address2 != bs.Address2 || as.City != bs.City || as.State != bs.State || as.Postcode != bs.Postcode ||
        as.Country != bs.Country)
        return false;

    // Staging never removes an entry, so the copy may hold more than the shop.
    for (const TMetaData& m : a.MetaData) {
        // For each shop entry, the last staged entry with the same MetaID decides whether key and
        // value match; a shop entry without any staged counterpart fails the comparison.
        bool same = false;
        for (const TMetaData& s : b.MetaData)
            if (s.MetaID == m.MetaID) same = s.MetaKey == m.MetaKey && s.MetaValue == m.MetaValue;
        if (!same) return false;
    }
    return true;
}

}  // namespace tobrix
