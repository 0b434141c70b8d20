// One set of rules turns the shop's scalars into the records' fields,
// whichever record reads them.
#include "woo/WooRecordJson.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/NumberText.h"
#include "woo/catalogue/TWooProduct.h"
#include "woo/catalogue/WooPAttributes.h"
#include "woo/catalogue/WooPTags.h"
#include "woo/orders/TWooCustomer.h"
#include "woo/orders/TWooOrder.h"

namespace tobrix {
namespace {

// The same odd value read as a count or id by a tag, a product, an order
// and a customer, and as a flag by an attribute, a product, an order and a
// customer.
TEST(WooRecordJson, EveryRecordReadsTheSameValueAlike) {
    struct Case {
        const char* value;
        long long integer;  // 77 = left as it was
        int flag;           // -1 = left as it was
    };
    const Case cases[] = {
        {"12", 12, -1},      {"12.0", 12, -1},   {"2.7", 77, -1},     {"\"12\"", 12, -1},  {"\" 12\"", 77, -1},
        {"\"2.7\"", 77, -1}, {"true", 1, 1},     {"false", 0, 0},     {"\"true\"", 77, 1}, {"\"FALSE\"", 77, 0},
        {"1", 1, 1},         {"0", 0, 0},        {"2", 2, -1},        {"\"yes\"", 77, -1}, {"null", 77, -1},
        {"[1]", 77, -1},     {"1e300", 77, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string v = c.value;
        TWooPTag tag;
        tag.FCount = 77;
        ASSERT_TRUE(tag.LoadFromJSON(R"({"count": )" + v + "}"));
        TWooProduct product;
        product.TotalSales = 77;
        ASSERT_TRUE(product.LoadFromJSON(R"({"total_sales": )" + v + R"(, "featured": )" + v + "}"));
        TWooOrder order;
        order.CustomerID = 77;
        ASSERT_TRUE(order.LoadFromJSON(R"({"customer_id": )" + v + R"(, "prices_include_tax": )" + v + "}"));
        TWooCustomer customer;
        customer.CustomerID = 77;
        ASSERT_TRUE(customer.LoadFromJSON(R"({"id": )" + v + R"(, "is_paying_customer": )" + v + "}"));
        TWooPAttribute attribute;
        ASSERT_TRUE(attribute.LoadFromJSON(R"({"has_archives": )" + v + "}"));

        EXPECT_EQ(tag.Count(), c.integer);
        EXPECT_EQ(product.TotalSales, c.integer);
        EXPECT_EQ(order.CustomerID, c.integer);
        EXPECT_EQ(customer.CustomerID, c.integer);
        const bool flag = c.flag == 1;  // a fresh record's flags are false
        EXPECT_EQ(attribute.HasArchives(), flag);
        EXPECT_EQ(product.Featured, flag);
        EXPECT_EQ(order.PricesIncludeTax, flag);
        EXPECT_EQ(customer.IsPayingCustomer, flag);
    }
}

TEST(WooRecordJson, HtmlUnescapeGivesBackWhatTheShopEscaped) {
    const std::pair<const char*, const char*> cases[] = {
        {"Tea &amp; Coffee", "Tea & Coffee"},
        {"x &lt; y &gt; z", "x < y > z"},
        {"O&#039;Neil &quot;Best&quot;", "O'Neil \"Best\""},
        {"Caf&#233; &#x2013; &ndash; &hellip;&nbsp;", "Caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x93 \xE2\x80\xA6\xC2\xA0"},
        {"&amp;lt; stays one level", "&lt; stays one level"},
        {"AT&T &bogus; &#0; &#xD800; & ;", "AT&T &bogus; &#0; &#xD800; & ;"},
        {"<b>tags stay</b>", "<b>tags stay</b>"},
    };
    for (const auto& [escaped, plain] : cases) EXPECT_EQ(wooj::HtmlUnescape(escaped), plain) << escaped;
}

// A list whose single elements cannot be parsed still splits into its
// elements; what cannot be split (no array, brackets or strings that do not
// close) is refused whole. An unparsable element still names its id and number.
TEST(WooRecordJson, AListSplitsIntoElementsThatAreReadAlone) {
    struct Case {
        std::string text;
        bool splits;
        std::vector<std::string> elements;
    };
    const std::vector<Case> cases = {
        {"[]", true, {}},
        {" [ {\"id\":1} , {\"id\":2,\"a\":[1,{\"b\":\"],}\"}]} ] ", true, {"{\"id\":1}", "{\"id\":2,\"a\":[1,{\"b\":\"],}\"}]}"}},
        {"[{\"name\":\"Bi\xff\xfell\"},{\"id\":3}]", true, {"{\"name\":\"Bi\xff\xfell\"}", "{\"id\":3}"}},
        {"[" + std::string(300, '[') + std::string(300, ']') + "]", true,
         {std::string(300, '[') + std::string(300, ']')}},
        {"[{\"s\":\"a \\\" quote\"}]", true, {"{\"s\":\"a \\\" quote\"}"}},
        {"{\"id\":1}", false, {}},
        {"[{\"id\":1}", false, {}},
        {"[{\"id\":1},]", false, {}},
        {"[,{\"id\":1}]", false, {}},
        {"[{\"id\":\"open]", false, {}},
        {"[{\"id\":1}}]", false, {}},
        {"[1] 2", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> got;
        EXPECT_EQ(wooj::SplitArray(c.text, &got), c.splits) << c.text.substr(0, 60);
        if (!c.splits) continue;
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.elements) << c.text.substr(0, 60);
    }
    const std::string deep = "{\"meta\":{\"id\":99},\"id\": 4711 ,\"number\":\"R-4711\",\"x\":" + std::string(300, '[') +
                             std::string(300, ']') + "}";
    const wooj::TElementIdentity who = wooj::ElementIdentity(deep);
    EXPECT_EQ(who.id, 4711);
    EXPECT_EQ(who.number, "R-4711");
    EXPECT_EQ(wooj::ElementIdentity("{\"name\":\"\xff\"}").id, 0);
}

// Decimals read exactly from text: units of the decimals asked for, no
// exponent, a limit on the digits before the point.
TEST(WooRecordJson, DecimalsAreReadExactly) {
    struct Case {
        const char* text;
        TDecimalError error;
        long long units;
    };
    const Case cases[] = {
        {"12.50", TDecimalError::None, 125000},
        {" 0.1 ", TDecimalError::None, 1000},
        {"-3", TDecimalError::None, -30000},
        {"-0", TDecimalError::None, 0},
        {"1.500000", TDecimalError::None, 15000},
        {"00099999999999.9999", TDecimalError::None, 999999999999999},
        {"1.00001", TDecimalError::TooManyDecimals, 0},
        {"100000000000", TDecimalError::OutOfRange, 0},
        {"1e3", TDecimalError::NotANumber, 0},
        {"NaN", TDecimalError::NotANumber, 0},
        {"", TDecimalError::NotANumber, 0},
        {".5", TDecimalError::NotANumber, 0},
        {"5.", TDecimalError::NotANumber, 0},
        {"+5", TDecimalError::NotANumber, 0},
        {"1,5", TDecimalError::NotANumber, 0},
        {"--1", TDecimalError::NotANumber, 0},
    };
    for (const Case& c : cases) {
        long long units = -1;
        EXPECT_EQ(number_DecimalUnits(c.text, 4, 11, units), c.error) << c.text;
        if (c.error == TDecimalError::None) {
            EXPECT_EQ(units, c.units) << c.text;
        }
    }
}

}  // namespace
}  // namespace tobrix
