/*
 * Tests a customer record's loading from JSON text and its staging into four tables. The load
 * tests check field values and what a second load keeps or clears. They also check that malformed
 * text returns false, while JSON of the wrong kind throws EWooJSONTypeError and leaves the record
 * unchanged. The SQL tests read the statement text that InsertSQL and DeleteSQL append to the
 * global gSQL list. The staging tests run that text against a store database through the fixture's
 * execList and read back row counts and column values.
 */
#include "woo/orders/TWooCustomer.h"

#include <gtest/gtest.h>

#include "WooFixtures.h"
#include "WooStoreDb.h"
#include "app/ServiceGlobals.h"
#include "db/SysFuncGlobal.h"
#include "woo/WooRecordJson.h"

namespace tobrix {
namespace {

using test::kCustomerJson;

TEST(TWooCustomerLoad, CustomerWithAddressesAndMetaData) {
    TWooCustomer c;
    ASSERT_TRUE(c.LoadFromJSON(kCustomerJson));
    EXPECT_EQ(c.CustomerID, 26);
    EXPECT_EQ(c.DateCreated, "2023-11-02T17:41:08");
    EXPECT_EQ(c.DateModifiedGMT, "2024-05-14T12:30:11");
    EXPECT_EQ(c.Email, "siobhan@example.com");
    EXPECT_EQ(c.FirstName, "Siobhán");
    EXPECT_EQ(c.LastName, "O'Reilly");
    EXPECT_EQ(c.Role, "customer");
    EXPECT_EQ(c.Username, "siobhan.oreilly");
    EXPECT_EQ(c.Password, "");
    EXPECT_TRUE(c.IsPayingCustomer);
    EXPECT_EQ(c.AvatarURL, "https://secure.gravatar.com/avatar/8eb1b522f60d11fa897de1dc6351b7e8?s=96&d=mm&r=g");
    EXPECT_EQ(c.BillingDetails.FirstName, "Siobhan");
    EXPECT_EQ(c.BillingDetails.Company, "Kloof Café");
    EXPECT_EQ(c.BillingDetails.Phone, "+27 21 555 0199");
    EXPECT_EQ(c.ShippingDetails.FirstName, "Liam");
    EXPECT_EQ(c.ShippingDetails.Postcode, "8000");
    ASSERT_EQ(c.MetaData.size(), 3u);
    EXPECT_EQ(c.MetaData[0].MetaID, 501);
    EXPECT_EQ(c.MetaData[0].MetaValue, "0825550101");
    EXPECT_EQ(c.MetaData[1].MetaValue, R"(["Mode","K\u00fcche"])");
    EXPECT_EQ(c.MetaData[2].MetaValue, "");
}

TEST(TWooCustomerLoad, ShippingOnlyLeavesBillingAndFlagsAlone) {
    TWooCustomer c;
    ASSERT_TRUE(c.LoadFromJSON(kCustomerJson));
    // A second load over a loaded record sends the id as a string, is_paying_customer as null and
    // a numeric meta value.
    ASSERT_TRUE(c.LoadFromJSON(R"({"id": "26", "shipping": {"city": "Durban"}, "is_paying_customer": null,
                                   "meta_data": [{"id": 1, "key": "n", "value": 3.5}]})"));
    EXPECT_EQ(c.CustomerID, 26);
    EXPECT_EQ(c.FirstName, "") << "texts are cleared";
    EXPECT_EQ(c.ShippingDetails.City, "Durban");
    EXPECT_EQ(c.ShippingDetails.FirstName, "");
    // Billing is absent from the second answer, so it keeps the first load's values. Shipping is
    // refilled field by field, so its FirstName becomes empty.
    EXPECT_EQ(c.BillingDetails.Company, "Kloof Café");
    EXPECT_TRUE(c.IsPayingCustomer) << "null keeps the flag";
    ASSERT_EQ(c.MetaData.size(), 1u);
    // The meta list is replaced, not merged, and a numeric value is stored as its text, so 3.5
    // gives "3.5".
    EXPECT_EQ(c.MetaData[0].MetaValue, "3.5");
}

TEST(TWooCustomerLoad, BadInput) {
    TWooCustomer c;
    ASSERT_TRUE(c.LoadFromJSON(kCustomerJson));
    // Truncated or empty text returns false, while a top-level array throws.
    EXPECT_FALSE(c.LoadFromJSON("{\"id\": 3"));
    EXPECT_FALSE(c.LoadFromJSON(""));
    EXPECT_THROW(c.LoadFromJSON("[]"), EWooJSONTypeError);
    try {
        // The third meta element is a string, and the message names its zero-based index and the
        // member it sits in.
        c.LoadFromJSON(R"({"id": 3, "meta_data": [{"id": 1}, {"id": 2}, "third"]})");
        ADD_FAILURE() << "no exception";
    } catch (const EWooJSONTypeError& e) {
        EXPECT_NE(std::string(e.what()).find("element 2 of \"meta_data\" is a string"), std::string::npos) << e.what();
    }
    // After every failed load the record still holds the first load's id and three meta entries.
    EXPECT_EQ(c.CustomerID, 26);
    EXPECT_EQ(c.MetaData.size(), 3u);
}

class TWooCustomerSql : public ::testing::Test {
protected:
    // gSQL is shared by all tests, so it is cleared before and after each one to keep foreign
    // statements out of the counts.
    void SetUp() override { sfg_ClearSQL(); }
    void TearDown() override { sfg_ClearSQL(); }
};

TEST_F(TWooCustomerSql, StatementForms) {
    TWooCustomer c;
    ASSERT_TRUE(c.LoadFromJSON(kCustomerJson));
    // InsertSQL appends one upsert each for the customer, billing and shipping tables, then one
    // per meta entry, giving 3 + 3 = 6 here.
    c.InsertSQL(3);
    ASSERT_EQ(gSQL.Count(), 6u) << "three tables, then one statement per meta-data entry";
    // Every statement keys its rows by the app id passed to InsertSQL together with CustomerID.
    const std::string where = " WHERE [AppId] = 3   AND [CustomerId] = 26";
    EXPECT_EQ(gSQL[0].rfind("IF EXISTS ( SELECT [RecID] FROM WooCustomers" + where +
                                " ) UPDATE WooCustomers SET  [AppID] = '3', [CustomerId] = '26', [DateCreated] = ",
                            0),
              0u)
        << gSQL[0];
    EXPECT_NE(gSQL[0].find(", [IsPayingCustomer] = '1', [AvatarUrl] = "), std::string::npos);
    EXPECT_NE(gSQL[0].find("ELSE INSERT INTO WooCustomers ( [AppID], [CustomerId], [DateCreated], [DateCreatedGmt], "
                           "[DateModified], [DateModifiedGmt], [Email], [FirstName], [LastName], [Role], [Username], "
                           "[Password], [IsPayingCustomer], [AvatarUrl] ) VALUES ( '3','26',"),
              std::string::npos)
        << gSQL[0];
    // The UPDATE branch writes the billing record's own names, while the INSERT branch's VALUES
    // begin with the customer's own names, with the apostrophe of O'Reilly doubled.
    EXPECT_EQ(gSQL[1].rfind("IF EXISTS ( SELECT [RecID] FROM WooBillingAddress" + where +
                                " ) UPDATE WooBillingAddress SET [FirstName] = 'Siobhan', [LastName] = 'Reilly-Smith',",
                            0),
              0u)
        << gSQL[1];
    EXPECT_NE(gSQL[1].find(" ) VALUES ( '3','26','Siobhán','O''Reilly','Kloof Café',"), std::string::npos) << gSQL[1];
    EXPECT_NE(gSQL[2].find("UPDATE WooShippingAddress SET [FirstName] = 'Liam',"), std::string::npos) << gSQL[2];
    // Meta rows are keyed by MetaID as well, and the UPDATE and INSERT branches carry the same key
    // and value.
    EXPECT_EQ(gSQL[3], "IF EXISTS ( SELECT [RecID] FROM WooCustomerMetaData" + where +
                           "   AND [MetaID] = 501 ) UPDATE WooCustomerMetaData SET [MetaKey] = '_cell',[MetaValue] = "
                           "'0825550101'" + where + "   AND [MetaID] = 501 ELSE INSERT INTO WooCustomerMetaData ( "
                           "[AppId], [CustomerId], [MetaID], [MetaKey], [MetaValue] ) VALUES ( "
                           "'3','26','501','_cell','0825550101') ;");

    sfg_ClearSQL();
    c.MetaData.clear();
    c.InsertSQL(3);
    // With no meta entries, only the three table upserts remain.
    EXPECT_EQ(gSQL.Count(), 3u);

    sfg_ClearSQL();
    // DeleteSQL emits one DELETE per table, four in all, with the meta table last.
    c.DeleteSQL(3);
    ASSERT_EQ(gSQL.Count(), 4u);
    EXPECT_EQ(gSQL[0], "DELETE FROM WooCustomers" + where + " ;");
    EXPECT_EQ(gSQL[3], "DELETE FROM WooCustomerMetaData" + where + " ;");
}

class TWooCustomerStaging : public test::WooStoreDbTest {
protected:
    // Each stage builds fresh upserts under app id 3 and runs them, so calling it twice exercises
    // first the insert branch and then the update branch.
    void stage(const TWooCustomer& c) {
        sfg_ClearSQL();
        c.InsertSQL(3);
        execList();
    }
};

TEST_F(TWooCustomerStaging, FirstStageTakesOwnNamesLaterStagesTheAddressNames) {
    TWooCustomer c;
    ASSERT_TRUE(c.LoadFromJSON(kCustomerJson));
    // On the first stage no rows exist, so the insert branches run and both addresses take the
    // customer's own names.
    stage(c);
    const std::string key = "[AppID] = 3 AND [CustomerId] = 26";
    EXPECT_EQ(count("WooCustomers"), 1);
    EXPECT_EQ(value("WooCustomers", "LastName", key), "O'Reilly");
    EXPECT_EQ(value("WooCustomers", "IsPayingCustomer", key), "1");
    EXPECT_EQ(value("WooBillingAddress", "FirstName", key), "Siobhán");
    EXPECT_EQ(value("WooBillingAddress", "LastName", key), "O'Reilly");
    EXPECT_EQ(value("WooBillingAddress", "Company", key), "Kloof Café");
    EXPECT_EQ(value("WooShippingAddress", "FirstName", key), "Siobhán");
    EXPECT_EQ(value("WooShippingAddress", "PostCode", key), "8000");
    EXPECT_EQ(count("WooCustomerMetaData"), 3);
    // The JSON array text is stored exactly as held in the record.
    EXPECT_EQ(value("WooCustomerMetaData", "MetaValue", key + " AND [MetaID] = 502"), R"(["Mode","K\u00fcche"])");

    c.Email = "new@example.com";
    c.IsPayingCustomer = false;
    c.MetaData[0].MetaValue = "0835550101";
    // The second stage finds the rows and takes the update branches. Counts stay the same, and the
    // address names switch to the address records' own values.
    stage(c);
    EXPECT_EQ(count("WooCustomers"), 1);
    EXPECT_EQ(count("WooBillingAddress"), 1);
    EXPECT_EQ(count("WooShippingAddress"), 1);
    EXPECT_EQ(count("WooCustomerMetaData"), 3);
    EXPECT_EQ(value("WooCustomers", "Email", key), "new@example.com");
    EXPECT_EQ(value("WooCustomers", "IsPayingCustomer", key), "0");
    EXPECT_EQ(value("WooBillingAddress", "FirstName", key), "Siobhan");
    EXPECT_EQ(value("WooBillingAddress", "LastName", key), "Reilly-Smith");
    EXPECT_EQ(value("WooShippingAddress", "FirstName", key), "Liam");
    EXPECT_EQ(value("WooCustomerMetaData", "MetaValue", key + " AND [MetaID] = 501"), "0835550101");

    sfg_ClearSQL();
    // One DeleteSQL call empties all four tables.
    c.DeleteSQL(3);
    execList();
    for (const char* t : {"WooCustomers", "WooBillingAddress", "WooShippingAddress", "WooCustomerMetaData"})
        EXPECT_EQ(count(t), 0) << t;
}

}  // namespace
}  // namespace tobrix

namespace tobrix {
namespace {

TEST_F(TWooCustomerStaging, ServiceRowFormKeysByTheApplication) {
    // gAppID is a global. Passing it to both InsertSQL and DeleteSQL must key the rows by 12.
    gAppID = 12;
    TWooCustomer c;
    ASSERT_TRUE(c.LoadFromJSON(kCustomerJson));
    sfg_ClearSQL();
    c.InsertSQL(gAppID);
    execList();
    EXPECT_EQ(count("WooCustomers", "[AppID] = 12 AND [CustomerId] = 26"), 1);
    EXPECT_EQ(count("WooCustomerMetaData", "[AppID] = 12"), 3);
    sfg_ClearSQL();
    c.DeleteSQL(gAppID);
    execList();
    EXPECT_EQ(count("WooCustomers"), 0);
    EXPECT_EQ(count("WooCustomerMetaData"), 0);
}

}  // namespace
}  // namespace tobrix
