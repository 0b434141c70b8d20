/*
 * Tests an order record end to end. LoadFromJSON fills the header fields, the billing and shipping
 * records, and nested lists: items with taxes and meta data, tax, shipping, fee and coupon lines,
 * and refunds. InsertSQL and DeleteSQL append upsert or delete text to the global gSQL, keyed by
 * company, branch, app id and order id. The staging fixture runs that text against a store
 * database through execList. The tests pin value conversions, what a reload keeps, false returns
 * for malformed text, and EWooJSONTypeError messages for wrong element kinds. They also pin
 * statement order and the round trip of quoted and hostile text.
 */
#include "woo/orders/TWooOrder.h"

#include <gtest/gtest.h>

#include <functional>

#include "WooFixtures.h"
#include "WooStoreDb.h"
#include "app/ServiceGlobals.h"
#include "db/SysFuncGlobal.h"
#include "woo/WooRecordJson.h"

namespace tobrix {
namespace {

using test::kGuestOrderJson;
using test::kOrderJson;

TEST(TWooOrderLoad, FullOrderFillsHeaderAddressesAndEveryList) {
    TWooOrder o;
    // kOrderJson is a complete order shared with the SQL and staging tests, so the counts and ids
    // below recur there.
    ASSERT_TRUE(o.LoadFromJSON(kOrderJson));
    EXPECT_EQ(o.OrderId, 727);
    EXPECT_EQ(o.Number, "727");
    EXPECT_EQ(o.OrderKey, "wc_order_58d2d042d1d");
    EXPECT_EQ(o.CreatedVia, "checkout");
    EXPECT_EQ(o.Version, "8.7.0");
    EXPECT_EQ(o.Status, "processing");
    EXPECT_EQ(o.DateCreatedGMT, "2024-05-14T12:30:11");
    EXPECT_EQ(o.DiscountTotal, "10.00");
    EXPECT_EQ(o.Total, "177.50");
    EXPECT_FALSE(o.PricesIncludeTax);
    EXPECT_EQ(o.CustomerID, 26);
    EXPECT_EQ(o.CustomerNote, "Leave at the neighbour's gate; ring twice");
    EXPECT_EQ(o.BillingDetails.FirstName, "Siobhán");
    EXPECT_EQ(o.BillingDetails.LastName, "O'Reilly");
    EXPECT_EQ(o.BillingDetails.Address2, "Unit 4");
    EXPECT_EQ(o.BillingDetails.Email, "siobhan@example.com");
    EXPECT_EQ(o.BillingDetails.Phone, "+27 82 555 0101");
    EXPECT_EQ(o.ShippingDetails.Postcode, "8001");
    EXPECT_EQ(o.PaymentMethodTitle, "PayFast");
    EXPECT_EQ(o.DatePaid, "2024-05-14T14:31:02");
    EXPECT_EQ(o.DateCompleted, "");
    EXPECT_EQ(o.CartHash, "9b8f2b7e0c");
    EXPECT_FALSE(o.SetPaid);

    ASSERT_EQ(o.MetaData.size(), 4u);
    EXPECT_EQ(o.MetaData[0].Value, "4123456789");
    EXPECT_EQ(o.MetaData[1].Value, R"(["Mo 08\u201312","Di 12\u201316"])");
    EXPECT_EQ(o.MetaData[2].Value, "");
    EXPECT_EQ(o.MetaData[3].Value, "5");

    ASSERT_EQ(o.OrderItems.size(), 2u);
    const TWooOrderItem& i0 = o.OrderItems[0];
    EXPECT_EQ(i0.ItemId, 315);
    EXPECT_EQ(i0.ProductID, 794);
    EXPECT_EQ(i0.VariationID, 797);
    EXPECT_EQ(i0.Quantity, 2);
    EXPECT_EQ(i0.SubTotal, "79.80");
    EXPECT_EQ(i0.Price, "35.91");
    EXPECT_EQ(i0.Sku, "HOOD-001-GRN");
    ASSERT_EQ(i0.ItemTaxes.size(), 1u);
    EXPECT_EQ(i0.ItemTaxes[0].TaxID, 1);
    ASSERT_EQ(i0.ItemMetaData.size(), 2u);
    EXPECT_EQ(i0.ItemMetaData[0].Value, "green");
    EXPECT_EQ(i0.ItemMetaData[1].Value, R"(["F\u00fcr Zo\u00eb"])");
    EXPECT_EQ(o.OrderItems[1].Quantity, 1) << "quantity sent as a string";
    EXPECT_EQ(o.OrderItems[1].TaxClass, "reduced-rate");

    ASSERT_EQ(o.TaxLines.size(), 2u);
    EXPECT_EQ(o.TaxLines[0].RateCode, "ZA-VAT-1");
    EXPECT_EQ(o.TaxLines[0].RateID, "1") << "a number into a text field";
    EXPECT_EQ(o.TaxLines[0].ShippingTaxTotal, "9.00");
    EXPECT_FALSE(o.TaxLines[0].Compound);
    EXPECT_TRUE(o.TaxLines[1].Compound);
    ASSERT_EQ(o.TaxLines[0].TaxesMetaData.size(), 2u);
    EXPECT_EQ(o.TaxLines[0].TaxesMetaData[0].Value, "") << "tax meta data keeps no arrays";
    EXPECT_EQ(o.TaxLines[0].TaxesMetaData[1].Value, "std");

    ASSERT_EQ(o.ShippingLines.size(), 1u);
    EXPECT_EQ(o.ShippingLines[0].MethodID, "flat_rate");
    EXPECT_EQ(o.ShippingLines[0].ShippingTaxes.size(), 1u);
    ASSERT_EQ(o.ShippingLines[0].ShippingMetaData.size(), 2u);
    // A string value keeps its non-ASCII characters unescaped, while the array [1,2] is kept as
    // compact text.
    EXPECT_EQ(o.ShippingLines[0].ShippingMetaData[0].Value, "Hoodie - Green × 2, Beanie × 1");
    EXPECT_EQ(o.ShippingLines[0].ShippingMetaData[1].Value, "[1,2]");

    ASSERT_EQ(o.FeeLines.size(), 1u);
    EXPECT_EQ(o.FeeLines[0].TaxStatus, "taxable");
    EXPECT_EQ(o.FeeLines[0].FeeTaxes.size(), 1u);
    // The fee line has its own taxes and meta lists, shaped like a line item's.
    EXPECT_EQ(o.FeeLines[0].FeeMetaData[0].Value, "red");

    ASSERT_EQ(o.CouponLines.size(), 1u);
    EXPECT_EQ(o.CouponLines[0].Code, "winter10");
    ASSERT_EQ(o.CouponLines[0].CouponMetaData.size(), 3u);
    EXPECT_EQ(o.CouponLines[0].CouponMetaData[0].Value, "");
    EXPECT_EQ(o.CouponLines[0].CouponMetaData[1].Value, "") << "coupon meta data keeps no arrays";
    EXPECT_EQ(o.CouponLines[0].CouponMetaData[2].Value, "newsletter");

    ASSERT_EQ(o.Refunds.size(), 1u);
    EXPECT_EQ(o.Refunds[0].RefundID, 730);
    // Refund totals stay as the sent text, negative sign included.
    EXPECT_EQ(o.Refunds[0].Total, "-18.63");
}

TEST(TWooOrderLoad, GuestOrder) {
    TWooOrder o;
    ASSERT_TRUE(o.LoadFromJSON(kGuestOrderJson));
    // In the guest order the customer id loads as 0, DatePaid is empty and the shipping names are
    // blank. It has no coupon or tax lines.
    EXPECT_EQ(o.CustomerID, 0);
    EXPECT_EQ(o.Total, "12.5");
    EXPECT_EQ(o.DatePaid, "");
    EXPECT_EQ(o.BillingDetails.Email, "guest@example.com");
    EXPECT_EQ(o.BillingDetails.Phone, "");
    EXPECT_EQ(o.ShippingDetails.FirstName, "");
    EXPECT_EQ(o.OrderItems.size(), 1u);
    EXPECT_TRUE(o.CouponLines.empty());
    EXPECT_TRUE(o.TaxLines.empty());
}

// One member at a time: how each kind of value lands in the order.
TEST(TWooOrderLoad, MemberConversions) {
    // Each case loads one small object into a fresh order and runs its own check, so every
    // conversion is seen in isolation.
    struct Case {
        const char* json;
        std::function<void(const TWooOrder&)> check;
    };
    // Integer members accept an integral number, a string holding a whole integer or true (giving
    // 1). Fractions, trailing text, null and the too-large 99999999999 and 1e300 give 0. Text
    // members take strings, numbers in their JSON spelling, and true as "true", while an array
    // gives "". Boolean members accept true, "TRUE" and 1 but not 2 or "yes", and stay false when
    // absent.
    const Case cases[] = {
        {R"({"customer_id": "42"})", [](const TWooOrder& o) { EXPECT_EQ(o.CustomerID, 42); }},
        {R"({"customer_id": "-7"})", [](const TWooOrder& o) { EXPECT_EQ(o.CustomerID, -7); }},
        {R"({"customer_id": "4.2"})", [](const TWooOrder& o) { EXPECT_EQ(o.CustomerID, 0); }},
        {R"({"customer_id": "42abc"})", [](const TWooOrder& o) { EXPECT_EQ(o.CustomerID, 0); }},
        {R"({"customer_id": 12.0})", [](const TWooOrder& o) { EXPECT_EQ(o.CustomerID, 12); }},
        {R"({"customer_id": 12.5})", [](const TWooOrder& o) { EXPECT_EQ(o.CustomerID, 0); }},
        {R"({"customer_id": true})", [](const TWooOrder& o) { EXPECT_EQ(o.CustomerID, 1); }},
        {R"({"customer_id": null})", [](const TWooOrder& o) { EXPECT_EQ(o.CustomerID, 0); }},
        {R"({"customer_id": 99999999999})", [](const TWooOrder& o) { EXPECT_EQ(o.CustomerID, 0); }},
        {R"({"customer_id": 1e300})", [](const TWooOrder& o) { EXPECT_EQ(o.CustomerID, 0); }},
        {R"({"total": 12.5})", [](const TWooOrder& o) { EXPECT_EQ(o.Total, "12.5"); }},
        {R"({"total": 100})", [](const TWooOrder& o) { EXPECT_EQ(o.Total, "100"); }},
        {R"({"total": true})", [](const TWooOrder& o) { EXPECT_EQ(o.Total, "true"); }},
        {R"({"total": ["1"]})", [](const TWooOrder& o) { EXPECT_EQ(o.Total, ""); }},
        {R"({"date_paid": null})", [](const TWooOrder& o) { EXPECT_EQ(o.DatePaid, ""); }},
        {R"({"prices_include_tax": true})", [](const TWooOrder& o) { EXPECT_TRUE(o.PricesIncludeTax); }},
        {R"({"prices_include_tax": "TRUE"})", [](const TWooOrder& o) { EXPECT_TRUE(o.PricesIncludeTax); }},
        {R"({"prices_include_tax": 1})", [](const TWooOrder& o) { EXPECT_TRUE(o.PricesIncludeTax); }},
        {R"({"prices_include_tax": 2})", [](const TWooOrder& o) { EXPECT_FALSE(o.PricesIncludeTax); }},
        {R"({"prices_include_tax": "yes"})", [](const TWooOrder& o) { EXPECT_FALSE(o.PricesIncludeTax); }},
        {R"({})", [](const TWooOrder& o) { EXPECT_FALSE(o.PricesIncludeTax); }},
        {R"({"billing": "none", "line_items": {"id": 1}, "meta_data": "x"})",
         [](const TWooOrder& o) {
             // A whole member of the wrong kind is skipped without error: here a string for
             // billing, an object for line_items and a string for meta_data. This differs from a
             // wrong-kind element inside a list, which throws.
             EXPECT_EQ(o.BillingDetails.FirstName, "");
             EXPECT_TRUE(o.OrderItems.empty());
             EXPECT_TRUE(o.MetaData.empty());
         }},
        {R"({"coupon_lines": []})", [](const TWooOrder& o) { EXPECT_TRUE(o.CouponLines.empty()); }},
        {R"({"fee_lines": [{"id": 5, "name": "Pack"}]})",
         [](const TWooOrder& o) {
             ASSERT_EQ(o.FeeLines.size(), 1u);
             // A fee line without tax_status gets an empty string.
             EXPECT_EQ(o.FeeLines[0].TaxStatus, "");
         }},
        {R"({"meta_data": [{"id": 1, "key": "n", "value": 5}, {"id": 2, "key": "o", "value": {"a": 1}},
                           {"id": 3, "key": "b", "value": false}, {"id": 4, "key": "z", "value": null},
                           {"id": 5, "key": "nested", "value": [["é"], {"k": "ü\n"}]}]})",
         [](const TWooOrder& o) {
             ASSERT_EQ(o.MetaData.size(), 5u);
             EXPECT_EQ(o.MetaData[0].Value, "5");
             EXPECT_EQ(o.MetaData[1].Value, "");
             EXPECT_EQ(o.MetaData[2].Value, "");
             EXPECT_EQ(o.MetaData[3].Value, "");
             EXPECT_EQ(o.MetaData[4].Value, R"([["\u00e9"],{"k":"\u00fc\u000a"}])");
         }},
        {R"({"line_items": [{"id": 1, "meta_data": [{"id": 9, "key": "emoji", "value": ["😀"]}]}]})",
         [](const TWooOrder& o) { EXPECT_EQ(o.OrderItems.at(0).ItemMetaData.at(0).Value, R"(["\ud83d\ude00"])"); }},
        {R"({"coupon_lines": [{"id": 1, "code": "c", "meta_data": [{"id": 2, "key": "k", "value": 7}]}]})",
         [](const TWooOrder& o) { EXPECT_EQ(o.CouponLines.at(0).CouponMetaData.at(0).Value, "7"); }},
    };
    // The following cases show that a character outside the basic plane is escaped as a surrogate
    // pair, and that coupon meta still turns a number into text. Each case first asserts that the
    // load succeeded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TWooOrder o;
        ASSERT_TRUE(o.LoadFromJSON(c.json));
        c.check(o);
    }
}

TEST(TWooOrderLoad, ReloadOverwritesTextsAndReplacesOnlyListsItCarries) {
    TWooOrder o;
    ASSERT_TRUE(o.LoadFromJSON(kOrderJson));
    // The partial answer is loaded over the full order. Only the lists it carries are replaced:
    // line_items with nothing and refunds with one entry. Every other list keeps its contents.
    ASSERT_TRUE(o.LoadFromJSON(R"({"id": 727, "status": "on-hold", "shipping": {"first_name": "Liam"},
                                   "line_items": [], "refunds": [{"id": 1, "total": "1"}]})"));
    EXPECT_EQ(o.Status, "on-hold");
    EXPECT_EQ(o.Number, "") << "absent texts are cleared";
    EXPECT_EQ(o.CustomerID, 26) << "absent integers keep their value";
    EXPECT_EQ(o.ShippingDetails.FirstName, "Liam");
    EXPECT_EQ(o.ShippingDetails.City, "") << "the record is filled field by field";
    EXPECT_EQ(o.BillingDetails.LastName, "O'Reilly") << "billing untouched by a shipping-only answer";
    EXPECT_TRUE(o.OrderItems.empty());
    EXPECT_EQ(o.Refunds.size(), 1u);
    EXPECT_EQ(o.TaxLines.size(), 2u) << "absent lists keep their contents";
    EXPECT_EQ(o.CouponLines.size(), 1u);
}

TEST(TWooOrderLoad, InvalidTextReturnsFalseAndChangesNothing) {
    TWooOrder o;
    ASSERT_TRUE(o.LoadFromJSON(kOrderJson));
    const std::string full = kOrderJson;
    // The bad texts are: empty, an unclosed brace, the full order cut short, trailing text, raw
    // escaped bytes, and 5000 nested braces. The length argument of 16 keeps the embedded NUL in
    // its string.
    for (const std::string& bad : {std::string(""), std::string("{"), full.substr(0, full.size() - 2),
                                   std::string("{\"id\": 1} trailing"), std::string("{\"id\": 1\0, \"x\": 2}", 16),
                                   std::string("{\"note\": \"\xC3\x28\"}"), std::string(5000, '{')}) {
        SCOPED_TRACE(bad.substr(0, 30));
        EXPECT_FALSE(o.LoadFromJSON(bad));
        // Each rejected text leaves the earlier load intact, with the id and both items unchanged.
        EXPECT_EQ(o.OrderId, 727);
        EXPECT_EQ(o.OrderItems.size(), 2u);
    }
}

TEST(TWooOrderLoad, WrongKindsRaiseNamingTheMemberAndLeaveTheOrderAlone) {
    struct Case {
        const char* json;
        const char* expected;
    };
    // Messages name the element's zero-based index, its member path and its kind. Nested paths use
    // the parent's index, as in "line_items[0].taxes", and a string element is quoted in the
    // message.
    const Case cases[] = {
        {R"([{"id": 1}])", "the order is an array"},
        {R"(42)", "the order is a number"},
        {R"({"id": 9, "line_items": [{"id": 1}, "oops"]})", "element 1 of \"line_items\" is a string, not an object: \"oops\""},
        {R"({"id": 9, "line_items": [{"id": 1, "taxes": [{"id": 1}, {"id": 2}, 17]}]})",
         "element 2 of \"line_items[0].taxes\" is a number"},
        {R"({"id": 9, "shipping_lines": [{"id": 1, "meta_data": [null]}]})",
         "element 0 of \"shipping_lines[0].meta_data\" is null"},
        {R"({"id": 9, "tax_lines": [{"id": 1, "meta_data": [[1]]}]})", "element 0 of \"tax_lines[0].meta_data\" is an array"},
        {R"({"id": 9, "fee_lines": [{"taxes": [true]}]})", "element 0 of \"fee_lines[0].taxes\" is a Boolean"},
        {R"({"id": 9, "coupon_lines": [1]})", "element 0 of \"coupon_lines\""},
        {R"({"id": 9, "refunds": ["r"]})", "element 0 of \"refunds\""},
        {R"({"id": 9, "meta_data": ["m"]})", "element 0 of \"meta_data\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TWooOrder o;
        // Every case starts from a fully loaded order, so the checks after the catch show that
        // nothing was partly applied, even for failures deep in a nested list.
        ASSERT_TRUE(o.LoadFromJSON(kOrderJson));
        try {
            o.LoadFromJSON(c.json);
            ADD_FAILURE() << "no exception";
        } catch (const EWooJSONTypeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
        EXPECT_EQ(o.OrderId, 727);
        EXPECT_EQ(o.Status, "processing");
        EXPECT_EQ(o.OrderItems.size(), 2u);
    }
}

// ---- Staging text ------------------------------------------------------------------

class TWooOrderSql : public ::testing::Test {
protected:
    // gSQL accumulates across calls, so it is emptied around each test.
    void SetUp() override { sfg_ClearSQL(); }
    void TearDown() override { sfg_ClearSQL(); }
};

TEST_F(TWooOrderSql, UpsertFormAndValueFormats) {
    TWooOrder o;
    ASSERT_TRUE(o.LoadFromJSON(R"({"id": 88, "customer_note": "Ring O'Brien", "total": "10.00", "discount_total": "",
                                  "shipping_total": "abc", "cart_tax": "12.50", "prices_include_tax": true,
                                  "refunds": [{"id": 5, "reason": "x", "total": "-1.50"}]})"));
    // The company "C'1" appears with its quote doubled in every key clause.
    o.InsertSQL("C'1", "01", 3);
    // This order has no lists besides one refund, so only the header and refund upserts are
    // produced.
    ASSERT_EQ(gSQL.Count(), 2u);
    const std::string& head = gSQL[0];
    // The key clause quotes every value, app id and order id included.
    const std::string where = " WHERE [CO] = 'C''1'   AND [Branch] = '01'   AND [AppId] = '3'   AND [OrderId] = '88'";
    EXPECT_EQ(head.rfind("IF EXISTS ( SELECT [RecID] FROM WooOrders" + where + " ) UPDATE WooOrders SET [ParentID] = '0',", 0),
              0u)
        << head;
    EXPECT_NE(head.find("[CustomerNote] = 'Ring O''Brien'"), std::string::npos);
    // Amounts are reformatted: "10.00" gives '10' and "12.50" gives '12.5', while the empty
    // discount and the non-numeric "abc" give '0'. Absent amounts are written as '0' as well.
    EXPECT_NE(head.find("[DiscountTotal] = '0',[DiscountTax] = '0',[ShippingTotal] = '0',[ShippingTax] = '0',"
                        "[CartTax] = '12.5',[Total] = '10',"),
              std::string::npos)
        << head;
    EXPECT_NE(head.find("[PricesIncludeTax] = '1'"), std::string::npos);
    EXPECT_NE(head.find("[ShippingCountry] = ''" + where + " ELSE INSERT INTO WooOrders ( [CO], [Branch], [AppID], "
                        "[OrderId], [ParentID], [OrderNo],"),
              std::string::npos)
        << head;
    // The INSERT branch lists the key columns first, in the same order as the key clause.
    EXPECT_NE(head.find(" ) VALUES ( 'C''1','01','3','88','0','',"), std::string::npos) << head;
    EXPECT_EQ(head.substr(head.size() - 3), ") ;");
    // A refund row is keyed by the order key plus its own ID, and its total goes through the same
    // amount formatting, so "-1.50" gives '-1.5'.
    EXPECT_EQ(gSQL[1], "IF EXISTS ( SELECT [RecID] FROM WooOrderRefunds" + where + "   AND [ID] = '5' ) UPDATE "
                       "WooOrderRefunds SET [Reason] = 'x',[Total] = '-1.5'" + where + "   AND [ID] = '5' ELSE INSERT INTO "
                       "WooOrderRefunds ( [CO], [Branch], [AppID], [OrderId], [ID], [Reason], [Total] ) VALUES ( "
                       "'C''1','01','3','88','5','x','-1.5') ;");
}

TEST_F(TWooOrderSql, StatementOrderFollowsTheOrderTree) {
    TWooOrder o;
    ASSERT_TRUE(o.LoadFromJSON(kOrderJson));
    o.InsertSQL("CO1", "BR1", 3);
    std::vector<std::string> seq;
    // Takes the table name after the first "FROM " of each statement, so seq lists tables in
    // emission order.
    for (const std::string& l : gSQL.Lines()) {
        const size_t at = l.find("FROM ") + 5;
        seq.push_back(l.substr(at, l.find(' ', at) - at));
    }
    // The header comes first, then its four meta rows. Each line item follows with its taxes and
    // then its meta data; the second item has a tax but no meta. Tax lines, shipping lines with
    // their taxes and meta, and the fee line follow. The fee line's taxes and meta go to the
    // line-item tables. Coupons with their meta and then refunds come last.
    const std::vector<std::string> expected{
        "WooOrders",        "WooOrderMetaData",      "WooOrderMetaData",      "WooOrderMetaData",
        "WooOrderMetaData", "WooOrderLineItems",     "WooOrderLineTaxes",     "WooOrderLineMetaData",
        "WooOrderLineMetaData", "WooOrderLineItems", "WooOrderLineTaxes",     "WooOrderTaxLines",
        "WooOrderTaxLines", "WooOrderShippingLines", "WooOrderShippingTaxes", "WooOrderShippingMetaData",
        "WooOrderShippingMetaData", "WooOrderFeeLines", "WooOrderLineTaxes",  "WooOrderLineMetaData",
        "WooOrderCouponLines", "WooOrderCouponMetaData", "WooOrderCouponMetaData", "WooOrderCouponMetaData",
        "WooOrderRefunds"};
    EXPECT_EQ(seq, expected);
    // The fee's tax goes to the line taxes with the fee id as line id; the
    // compound flag is written unquoted.
    EXPECT_NE(gSQL[18].find("   AND [LineID] = '320'   AND [TaxID] = '1' )"), std::string::npos) << gSQL[18];
    EXPECT_NE(gSQL[11].find("[Compound] = 0,"), std::string::npos) << gSQL[11];
    EXPECT_NE(gSQL[12].find("[Compound] = -1,"), std::string::npos) << gSQL[12];
    // The levy line's VALUES hold the bare -1 flag followed by two zero amounts.
    EXPECT_NE(gSQL[12].find(",'ZA-LEVY-2','2','Levy',-1,'0','0')"), std::string::npos) << gSQL[12];
}

TEST_F(TWooOrderSql, DeleteCoversTheEightMainTables) {
    TWooOrder o;
    // Only OrderId needs to be set, because the delete keys on it plus the passed company, branch
    // and app id.
    o.OrderId = 727;
    o.DeleteSQL("CO1", "BR1", 3);
    // Only the eight main tables are cleared, with the header first and refunds last.
    ASSERT_EQ(gSQL.Count(), 8u);
    EXPECT_EQ(gSQL[0],
              "DELETE FROM WooOrders WHERE [CO] = 'CO1'   AND [Branch] = 'BR1'   AND [AppId] = '3'   AND [OrderId] = '727' ;");
    EXPECT_EQ(gSQL[7].rfind("DELETE FROM WooOrderRefunds WHERE", 0), 0u);
}

// ---- Staging on the embedded store database -------------------------------------------

class TWooOrderStaging : public test::WooStoreDbTest {
protected:
    // The default company is CO1, which is the company kOrderKey matches. Passing another company
    // stages a separate copy.
    void stage(const TWooOrder& o, const std::string& co = "CO1") {
        sfg_ClearSQL();
        o.InsertSQL(co, "BR1", 3);
        execList();
    }
    // The AppID and OrderId comparisons here are numeric, while the staged statements write these
    // values quoted.
    static constexpr const char* kOrderKey = "[CO] = 'CO1' AND [Branch] = 'BR1' AND [AppID] = 3 AND [OrderId] = 727";
};

TEST_F(TWooOrderStaging, FullOrderLandsInTheThirteenTables) {
    TWooOrder o;
    ASSERT_TRUE(o.LoadFromJSON(kOrderJson));
    stage(o);
    // Line taxes are 3: one per item plus the fee's. Line meta is 3: two from the first item plus
    // the fee's.
    const std::pair<const char*, long long> counts[] = {
        {"WooOrders", 1},          {"WooOrderMetaData", 4},         {"WooOrderLineItems", 2},
        {"WooOrderLineTaxes", 3},  {"WooOrderLineMetaData", 3},     {"WooOrderTaxLines", 2},
        {"WooOrderShippingLines", 1}, {"WooOrderShippingTaxes", 1}, {"WooOrderShippingMetaData", 2},
        {"WooOrderFeeLines", 1},   {"WooOrderCouponLines", 1},      {"WooOrderCouponMetaData", 3},
        {"WooOrderRefunds", 1}};
    for (const auto& [table, n] : counts) EXPECT_EQ(count(table, kOrderKey), n) << table;

    EXPECT_EQ(value("WooOrders", "BillingFirstName", kOrderKey), "Siobhán");
    EXPECT_EQ(value("WooOrders", "BillingLastName", kOrderKey), "O'Reilly");
    EXPECT_EQ(value("WooOrders", "CustomerNote", kOrderKey), "Leave at the neighbour's gate; ring twice");
    EXPECT_DOUBLE_EQ(std::stod(value("WooOrders", "Total", kOrderKey)), 177.5);
    EXPECT_EQ(value("WooOrders", "CustomerID", kOrderKey), "26");
    EXPECT_EQ(value("WooOrderLineTaxes", "LineID", "[LineID] = 320"), "320");
    EXPECT_EQ(value("WooOrderLineMetaData", "MetaValue", "[LineID] = 320"), "red");
    EXPECT_EQ(value("WooOrderLineMetaData", "MetaValue", "[MetaId] = 2871"), R"(["F\u00fcr Zo\u00eb"])");
    // The compound flag is stored as -1 for true.
    EXPECT_EQ(value("WooOrderTaxLines", "Compound", "[ID] = 319"), "-1");
    // Coupon meta rows carry the coupon's code alongside the meta value.
    EXPECT_EQ(value("WooOrderCouponMetaData", "CouponCode", "[MetaId] = 2897"), "winter10");
    EXPECT_EQ(value("WooOrderShippingMetaData", "MetaValue", "[MetaId] = 2880"), "Hoodie - Green × 2, Beanie × 1");
}

// A line's tax entry carries "total" and "subtotal", not the members of an
// order tax line; the amounts reach the staging rows.
TEST_F(TWooOrderStaging, LineTaxesAndFractionalQuantitiesAreStagedAsSent) {
    TWooOrder o;
    ASSERT_TRUE(o.LoadFromJSON(kOrderJson));
    ASSERT_EQ(o.OrderItems[0].ItemTaxes.size(), 1u);
    EXPECT_EQ(o.OrderItems[0].ItemTaxes[0].Total, "10.77");
    EXPECT_EQ(o.OrderItems[0].ItemTaxes[0].SubTotal, "11.97");
    EXPECT_EQ(o.ShippingLines[0].ShippingTaxes[0].SubTotal, "");
    o.OrderItems[1].Quantity = 0;
    // The reload replaces line_items wholesale, so the quantity zeroed just before is gone. A
    // numeric 1.5 and a string "2.25" both load as fractions.
    ASSERT_TRUE(o.LoadFromJSON(R"({"line_items": [{"id": 316, "quantity": 1.5, "taxes": [{"id": 1, "total": "0.4053", "subtotal": "0.45"}]},
                                                 {"id": 330, "quantity": "2.25"}]})"));
    EXPECT_DOUBLE_EQ(o.OrderItems[0].Quantity, 1.5);
    EXPECT_DOUBLE_EQ(o.OrderItems[1].Quantity, 2.25);
    stage(o);
    auto amount = [&](const char* table, const char* column, const std::string& where) {
        return std::stod(value(table, column, std::string(kOrderKey) + " AND " + where));
    };
    EXPECT_DOUBLE_EQ(amount("WooOrderLineItems", "Quantity", "[ID] = 316"), 1.5);
    // A line's tax "total" lands in TaxTotal, and ShippingTaxTotal stays 0.
    EXPECT_DOUBLE_EQ(amount("WooOrderLineTaxes", "TaxTotal", "[LineID] = 316"), 0.4053);
    EXPECT_DOUBLE_EQ(amount("WooOrderLineTaxes", "ShippingTaxTotal", "[LineID] = 316"), 0);
    EXPECT_DOUBLE_EQ(amount("WooOrderLineTaxes", "TaxTotal", "[LineID] = 320"), 2.25);  // the fee's tax
    // A shipping line's tax is shipping tax, as in the order's tax lines.
    EXPECT_DOUBLE_EQ(amount("WooOrderShippingTaxes", "TaxTotal", "[LineID] = 317"), 0);
    // The shipping line's tax amount lands in ShippingTaxTotal, and TaxTotal stays 0.
    EXPECT_DOUBLE_EQ(amount("WooOrderShippingTaxes", "ShippingTaxTotal", "[LineID] = 317"), 9);
}

TEST_F(TWooOrderStaging, StagingAgainRefreshesRowsInPlace) {
    TWooOrder first;
    ASSERT_TRUE(first.LoadFromJSON(kOrderJson));
    stage(first);
    stage(first, "CO2");  // another company's copy of the same shop order stays separate

    // The copy changes header fields, an address name, nested quantities, tax and meta values, and
    // a meta key containing a quote.
    TWooOrder second = first;
    second.Status = "on-hold";
    second.Total = "180.00";
    second.OrderItems[0].Quantity = 3;
    second.OrderItems[0].ItemTaxes[0].Total = "16.16";
    second.MetaData[0].Value = "4999999999";
    second.CouponLines[0].CouponMetaData[2].Value = "instagram";
    second.ShippingLines[0].ShippingMetaData[0].Key = "Items'";
    second.BillingDetails.FirstName = "Siobhan";
    stage(second);

    for (const char* table : {"WooOrders", "WooOrderMetaData", "WooOrderLineItems", "WooOrderLineTaxes",
                              "WooOrderLineMetaData", "WooOrderTaxLines", "WooOrderShippingLines",
                              "WooOrderShippingTaxes", "WooOrderShippingMetaData", "WooOrderFeeLines",
                              "WooOrderCouponLines", "WooOrderCouponMetaData", "WooOrderRefunds"})
        EXPECT_EQ(count(table, kOrderKey), count(table, "[CO] = 'CO2'")) << table;
    EXPECT_EQ(value("WooOrders", "Status", kOrderKey), "on-hold");
    EXPECT_DOUBLE_EQ(std::stod(value("WooOrders", "Total", kOrderKey)), 180.0);
    EXPECT_EQ(value("WooOrders", "BillingFirstName", kOrderKey), "Siobhan");
    EXPECT_DOUBLE_EQ(std::stod(value("WooOrderLineItems", "Quantity", std::string(kOrderKey) + " AND [ID] = 315")), 3);
    EXPECT_DOUBLE_EQ(std::stod(value("WooOrderLineTaxes", "TaxTotal", std::string(kOrderKey) + " AND [LineID] = 315")),
                     16.16);
    EXPECT_EQ(value("WooOrderMetaData", "MetaValue", std::string(kOrderKey) + " AND [ID] = 13106"), "4999999999");
    EXPECT_EQ(value("WooOrderCouponMetaData", "MetaValue", std::string(kOrderKey) + " AND [MetaId] = 2897"),
              "instagram");
    EXPECT_EQ(value("WooOrderShippingMetaData", "MetaKey", std::string(kOrderKey) + " AND [MetaId] = 2880"), "Items'");
    // The CO2 copy keeps the first status, so a restage touches only its own company's rows.
    EXPECT_EQ(value("WooOrders", "Status", "[CO] = 'CO2'"), "processing");
}

TEST_F(TWooOrderStaging, HostileTextsArriveUnchanged) {
    const std::string nasty[] = {
        "O'Brien",
        "''",
        "'; DROP TABLE WooOrders; --",
        "x' ;\nDELETE FROM WooOrders ;\n'",
        "end ;",
        "Zoë Ünal – 東京 😀",
        "[RecID]) ELSE INSERT INTO WooOrders ( [CO] ) VALUES ( 'X')",
        "IF EXISTS ( SELECT 1 ) UPDATE",
        "back\\slash \"double\" /* not a comment */ -- nor this",
        "a' + 'b",
    };
    // Each string gets its own order id, with item and coupon ids derived from it, so rows from
    // different strings never share a key.
    int id = 1;
    for (const std::string& s : nasty) {
        SCOPED_TRACE(s);
        TWooOrder o;
        o.OrderId = id;
        o.CustomerNote = s;
        o.BillingDetails.LastName = s;
        o.Total = s;
        o.MetaData.push_back({id, s, s});
        TWooOrderItem item;
        item.ItemId = 10 * id;
        item.Name = s;
        item.Sku = s;
        o.OrderItems.push_back(item);
        TWooCouponLines coupon;
        coupon.CouponID = 20 * id;
        coupon.Code = s;
        coupon.CouponMetaData.push_back({7, s, s});
        o.CouponLines.push_back(coupon);
        stage(o);
        // Staging twice runs each text through the insert branch and then the update branch.
        stage(o);
        const std::string key = "[OrderId] = " + std::to_string(id);
        EXPECT_EQ(value("WooOrders", "CustomerNote", key), s);
        EXPECT_EQ(value("WooOrders", "BillingLastName", key), s);
        // A non-numeric total is staged as zero and reads back as "0.000000".
        EXPECT_EQ(value("WooOrders", "Total", key), "0.000000");
        EXPECT_EQ(value("WooOrderMetaData", "MetaKey", key), s);
        EXPECT_EQ(value("WooOrderLineItems", "Name", key), s);
        EXPECT_EQ(value("WooOrderCouponLines", "Code", key), s);
        EXPECT_EQ(value("WooOrderCouponMetaData", "MetaValue", key), s);
        ++id;
    }
    // Exactly one header row per string shows that no text ended a statement early or created
    // extra rows.
    EXPECT_EQ(count("WooOrders"), static_cast<long long>(std::size(nasty)));
}

TEST_F(TWooOrderStaging, NulCharactersAreDroppedNotTruncating) {
    TWooOrder o;
    ASSERT_TRUE(o.LoadFromJSON(R"({"id": 5, "customer_note": "a\u0000b'c", "billing": {"city": "\u0000"}})"));
    EXPECT_EQ(o.CustomerNote, std::string("a\0b'c", 5));
    stage(o);
    // Staging drops the NUL rather than cutting the text at it, so "a", NUL, "b'c" is stored as
    // "ab'c", and a lone NUL city becomes empty.
    EXPECT_EQ(value("WooOrders", "CustomerNote", "[OrderId] = 5"), "ab'c");
    EXPECT_EQ(value("WooOrders", "BillingCity", "[OrderId] = 5"), "");
}

TEST_F(TWooOrderStaging, DeleteRemovesTheOrdersMainRows) {
    TWooOrder o;
    ASSERT_TRUE(o.LoadFromJSON(kOrderJson));
    stage(o);
    // A CO2 copy is staged too, to show that the delete stays within its company.
    stage(o, "CO2");
    sfg_ClearSQL();
    o.DeleteSQL("CO1", "BR1", 3);
    execList();
    for (const char* table : {"WooOrders", "WooOrderMetaData", "WooOrderLineItems", "WooOrderTaxLines",
                              "WooOrderShippingLines", "WooOrderFeeLines", "WooOrderCouponLines", "WooOrderRefunds"})
        EXPECT_EQ(count(table, kOrderKey), 0) << table;
    EXPECT_EQ(count("WooOrderLineTaxes", kOrderKey), 3) << "line child tables are not part of the delete";
    // The CO2 header survives because every DELETE is keyed by company.
    EXPECT_EQ(count("WooOrders", "[CO] = 'CO2'"), 1);
}

}  // namespace
}  // namespace tobrix

namespace tobrix {
namespace {

TEST_F(TWooOrderStaging, ServiceRowFormKeysByTheLoggedInCompanyBranchAndApplication) {
    gCO = "CO1";
    gBranch = "BR1";
    gAppID = 3;
    TWooOrder o;
    ASSERT_TRUE(o.LoadFromJSON(kOrderJson));
    sfg_ClearSQL();
    o.InsertSQL(gCO, gBranch, gAppID);
    const std::vector<std::string> viaGlobals = gSQL.Lines();
    sfg_ClearSQL();
    o.InsertSQL("CO1", "BR1", 3);
    // Passing the globals produces the same statement text as passing equal literals.
    EXPECT_EQ(viaGlobals, gSQL.Lines());
    execList();
    EXPECT_EQ(count("WooOrders", kOrderKey), 1);
    sfg_ClearSQL();
    o.DeleteSQL(gCO, gBranch, gAppID);
    execList();
    EXPECT_EQ(count("WooOrders"), 0);
}

}  // namespace
}  // namespace tobrix
