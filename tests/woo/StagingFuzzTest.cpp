// Random shop answers through the three records and their staging: no input
// may crash the loader, raise anything but the wrong-kind error, produce SQL
// that does not run (other than SQL Server's refusal of a value its column
// cannot hold), or make the SQL do anything but stage the record's own
// values.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <set>

#include "WooFixtures.h"
#include "WooStoreDb.h"
#include "db/SysFuncGlobal.h"
#include "woo/WooRecordJson.h"
#include "woo/catalogue/TWooProduct.h"
#include "woo/orders/TWooCustomer.h"
#include "woo/orders/TWooOrder.h"

namespace tobrix {
namespace {

using json = nlohmann::json;

// Seeded random source for the fuzz rounds. It builds texts, scalars and nested values, disturbs a
// realistic document and renders it, sometimes damaged; on one standard library the same seed
// repeats the same rounds.
class Gen {
public:
    explicit Gen(unsigned seed) : rng_(seed) {}

    // Returns a number from 0 to n - 1, so n must be at least 1; pick(1) is always 0.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // True in about percent of the calls: chance(10) is pick(100) < 10.
    bool chance(int percent) { return pick(100) < percent; }

    std::string text() {
        static const char* const pieces[] = {
            "'",  "''", "\"", "\\", ";", " ;\n", "\n", "\r\n", "\t", "--", "/*", "*/", "[", "]", "(", ")", ",",
            "é",  "ß",  "東京", "😀", "–", "\x7f", "N'", "IF EXISTS (", " ELSE ", "DROP TABLE WooOrders", "%",
            "{",  "}",  "0",  "12.50", "-1", "1e308", "abc", " ", "\x01", "null", "true"};
        std::string s;
        // pick(8) gives 0 to 7 pieces, so the text may be empty; each piece is a NUL byte one time
        // in ten and a random fragment otherwise.
        const int n = pick(8);
        for (int i = 0; i < n; ++i) {
            if (chance(10)) s += '\0';
            else s += pieces[pick(static_cast<int>(std::size(pieces)))];
        }
        return s;
    }

    json scalar() {
        // Nine outcomes; cases 7 and 8 both fall to the default, so text comes out two times in
        // nine, while 4000000000 and 1e300 test the limits of INT and DECIMAL columns.
        switch (pick(9)) {
            case 0: return nullptr;
            case 1: return chance(50);
            case 2: return pick(2000) - 1000;
            case 3: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
            case 4: return 4000000000LL;
            case 5: return 1e300;
            case 6: return std::to_string(pick(100000));
            default: return text();
        }
    }

    json value(int depth) {
        // At depth 0, or 60% of the time, a scalar; otherwise an array or object with up to three
        // entries, where repeated random keys overwrite each other.
        if (depth <= 0 || chance(60)) return scalar();
        json v = chance(50) ? json::array() : json::object();
        const int n = pick(4);
        for (int i = 0; i < n; ++i) {
            if (v.is_array()) v.push_back(value(depth - 1));
            else v[text()] = value(depth - 1);
        }
        return v;
    }

    // Walks a realistic document and disturbs it: leaves replaced by other
    // kinds, members dropped or added, list elements replaced.
    void disturb(json& v, int depth = 0) {
        if (v.is_object()) {
            std::vector<std::string> keys;
            // The keys are copied first, because erasing while iterating the object would
            // invalidate the iterator.
            for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
            for (const std::string& k : keys) {
                // 4% of the members are dropped, 8% are replaced by a random value, and the rest
                // are disturbed in turn.
                if (chance(4)) v.erase(k);
                else if (chance(8)) v[k] = value(3);
                else disturb(v[k], depth + 1);
            }
            if (chance(5)) v[text()] = value(2);
        } else if (v.is_array()) {
            for (auto& e : v) {
                // Wrong-kind elements are rare, so that most documents load.
                if (chance(2)) e = scalar();
                else disturb(e, depth + 1);
            }
            // Repeating the first element gives lists with repeated ids, the case the order checks
            // resolve as "last one wins".
            if (chance(10) && !v.empty()) v.push_back(v.front());
        } else if (chance(15)) {
            // 15% of the leaves are replaced: 70% of those by text, the rest by a random scalar.
            v = chance(70) ? json(text()) : scalar();
        }
    }

    // The document as text, sometimes damaged as text.
    std::string render(const json& doc) {
        // Compact output with ASCII escaping chosen at random; the replace handler puts U+FFFD in
        // place of invalid UTF-8 instead of throwing.
        std::string s = doc.dump(-1, ' ', chance(50), json::error_handler_t::replace);
        // Of twelve outcomes, one cuts the text at a random length, one overwrites a random byte,
        // one prefixes up to 599 '['; the rest leave it whole.
        switch (pick(12)) {
            case 0: s = s.substr(0, static_cast<size_t>(pick(static_cast<int>(s.size()) + 1))); break;
            case 1:
                if (!s.empty()) s[static_cast<size_t>(pick(static_cast<int>(s.size())))] = static_cast<char>(pick(256));
                break;
            case 2: s = std::string(static_cast<size_t>(pick(600)), '[') + s; break;
            default: break;
        }
        return s;
    }

private:
    std::mt19937 rng_;
};

// The checks compare staged text with NUL bytes removed from the record's values.
std::string withoutNul(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
    return s;
}

// Fixture that adds a canary table; its 'alive' row must survive every round, so no staged text
// ran as SQL against another table.
class StagingFuzzTest : public test::WooStoreDbTest {
protected:
    void SetUp() override {
        WooStoreDbTest::SetUp();
        test::runSqliteScript(dbFile, "CREATE TABLE FuzzCanary (V TEXT); INSERT INTO FuzzCanary VALUES ('alive');");
    }

    // Loads one text; true when the record holds a loaded document.
    template <typename Record>
    bool load(Record& r, const std::string& text, int& typeErrors) {
        // Any exception other than the type error escapes and fails the test.
        try {
            return r.LoadFromJSON(text);
        } catch (const EWooJSONTypeError& e) {
            // The type error must carry its "Invalid JSON type: " text; it is counted, and the
            // round counts as not loaded.
            EXPECT_NE(std::string(e.what()).find("Invalid JSON type: "), std::string::npos) << e.what();
            ++typeErrors;
            return false;
        }
    }

    void expectCanary() { EXPECT_EQ(value("FuzzCanary", "V", "1 = 1"), "alive"); }

    // Executes the staging batch. A value its column cannot hold (a price of
    // 1e300 in a DECIMAL(18,6), an id of 4000000000 in an INT, a text that is
    // no number in a number column) fails the whole batch, as on SQL Server:
    // false, and nothing of the round is staged. Any other failure fails the
    // test.
    bool stagedOrRefused() {
        // Captured before executing, so a failure report can show the whole batch.
        const std::string batch = gSQL.Text();
        if (gData->cor_ExecSQL(1)) return true;
        // Only these three messages count as a column refusing a value; any other error is
        // reported with the batch.
        const bool notHeld = gErrorMsg.find("overflow") != std::string::npos ||
                             gErrorMsg.find("Error converting data type") != std::string::npos ||
                             gErrorMsg.find("Conversion failed when converting") != std::string::npos;
        EXPECT_TRUE(notHeld) << gErrorMsg << "\n--- batch ---\n" << batch;
        return false;
    }

    // Rounds per record kind; each load test expects more than a third of them to load.
    static constexpr int kRounds = 200;
};

TEST_F(StagingFuzzTest, Orders) {
    // A fixed seed, so a failure can be replayed.
    Gen g(20240517);
    const json base = json::parse(test::kOrderJson);
    std::set<int> staged;
    int loaded = 0, typeErrors = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        json doc = base;
        g.disturb(doc);
        const std::string text = g.render(doc);
        TWooOrder o;
        if (!load(o, text, typeErrors)) continue;
        ++loaded;
        // Repeats of ids exercise refresh: rounds 3 and 43 both stage order 3, and the later stage
        // must replace the earlier one.
        o.OrderId = round % 40;  // repeats exercise the refresh path
        sfg_ClearSQL();
        // One round in five stages a delete ahead of the insert in the same batch.
        if (g.chance(20)) o.DeleteSQL("CO1", "BR1", 3);
        o.InsertSQL("CO1", "BR1", 3);
        if (!stagedOrRefused()) {
            // A refusal counts as acceptable; a recorded failure ends the test instead of piling
            // up later errors.
            if (HasFailure()) return;
            continue;
        }
        // Only orders whose batch ran are tracked; the count at the end shows refused batches
        // staged nothing.
        staged.insert(o.OrderId);
        // Identifies the one staged order row by company, AppID and order id.
        const std::string key = "[CO] = 'CO1' AND [AppID] = 3 AND [OrderId] = " + std::to_string(o.OrderId);
        EXPECT_EQ(value("WooOrders", "CustomerNote", key), withoutNul(o.CustomerNote));
        EXPECT_EQ(value("WooOrders", "BillingLastName", key), withoutNul(o.BillingDetails.LastName));
        EXPECT_EQ(value("WooOrders", "Status", key), withoutNul(o.Status));
        for (const auto& it : o.OrderItems) {
            // Repeated ids in one order: the last line with the id wins.
            std::string name;
            for (const auto& other : o.OrderItems)
                if (other.ItemId == it.ItemId) name = other.Name;
            EXPECT_EQ(value("WooOrderLineItems", "Name", key + " AND [ID] = " + std::to_string(it.ItemId)),
                      withoutNul(name));
        }
        for (const auto& m : o.MetaData)
            EXPECT_EQ(value("WooOrderMetaData", "MetaValue", key + " AND [ID] = " + std::to_string(m.ID)),
                      withoutNul([&] {
                          // The last entry with this id wins.
                          std::string v;
                          for (const auto& n : o.MetaData)
                              if (n.ID == m.ID) v = n.Value;
                          return v;
                      }()));
    }
    // One WooOrders row for each distinct staged id: repeats must replace rows, not add them.
    EXPECT_EQ(count("WooOrders"), static_cast<long long>(staged.size()));
    expectCanary();
    // The random rounds must exercise both paths.
    EXPECT_GT(loaded, kRounds / 3);
    // At least one round must have hit the wrong-kind error, so that path is exercised too.
    EXPECT_GT(typeErrors, 0);
}

TEST_F(StagingFuzzTest, Products) {
    Gen g(7341);
    // Even rounds disturb the variable product and odd rounds the variation.
    const json bases[] = {json::parse(test::kVariableProductJson), json::parse(test::kVariationJson)};
    std::set<std::string> staged;
    int loaded = 0, typeErrors = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        json doc = bases[round % 2];
        g.disturb(doc);
        const std::string text = g.render(doc);
        TWooProduct p;
        if (!load(p, text, typeErrors)) continue;
        ++loaded;
        // The quote in the stock code tests quoting in keys; there are 30 codes, so they repeat
        // across rounds.
        p.StockCode = "S'" + std::to_string(round % 30);
        // Odd rounds use a random link code, which may hold quotes or NULs; even rounds use an
        // empty one.
        p.LinkCode = round % 2 ? g.text() : "";
        sfg_ClearSQL();
        // The callback returns the length of the name it gets.
        p.InsertSQL(3, [&](int, int, const std::string& name) { return static_cast<int>(name.size()); });
        if (!stagedOrRefused()) {
            if (HasFailure()) return;
            continue;
        }
        // A new stage of the stock code's parent row removes the categories
        // of its other link codes; track what is left.
        staged.insert(p.StockCode + "|" + withoutNul(p.LinkCode));
        const std::string key =
            "[AppId] = 3 AND [StockCode] = " + quote(p.StockCode) + " AND [LinkCode] = " + quote(withoutNul(p.LinkCode));
        EXPECT_EQ(value("WooProducts", "Name", key), withoutNul(p.Name));
        EXPECT_EQ(value("WooProducts", "Sku", key), withoutNul(p.Sku));
        // Child rows must match the record's lists one for one, so a restage leaves no stale rows.
        EXPECT_EQ(count("WooProductImages", key), static_cast<long long>(p.Images.size()));
        EXPECT_EQ(count("WooProductMetaData", key), static_cast<long long>(p.MetaData.size()));
        EXPECT_EQ(count("WooRelatedProducts", key), static_cast<long long>(p.RelatedIDs.size()));
    }
    // One product row for each distinct stock and link code pair staged.
    EXPECT_EQ(count("WooProducts"), static_cast<long long>(staged.size()));
    expectCanary();
    EXPECT_GT(loaded, kRounds / 3);
    EXPECT_GT(typeErrors, 0);
}

TEST_F(StagingFuzzTest, Customers) {
    // The customers run on a seed of their own.
    Gen g(99);
    const json base = json::parse(test::kCustomerJson);
    std::set<int> staged;
    int loaded = 0, typeErrors = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        json doc = base;
        g.disturb(doc);
        const std::string text = g.render(doc);
        TWooCustomer c;
        if (!load(c, text, typeErrors)) continue;
        ++loaded;
        sfg_ClearSQL();
        c.InsertSQL(3);
        if (!stagedOrRefused()) {
            if (HasFailure()) return;
            continue;
        }
        // A customer id staged twice must still leave one row, as the final count requires.
        staged.insert(c.CustomerID);
        const std::string key = "[AppID] = 3 AND [CustomerId] = " + std::to_string(c.CustomerID);
        EXPECT_EQ(value("WooCustomers", "Email", key), withoutNul(c.Email));
        EXPECT_EQ(value("WooCustomers", "AvatarUrl", key), withoutNul(c.AvatarURL));
        EXPECT_EQ(value("WooShippingAddress", "City", key), withoutNul(c.ShippingDetails.City));
    }
    EXPECT_EQ(count("WooCustomers"), static_cast<long long>(staged.size()));
    expectCanary();
    EXPECT_GT(loaded, kRounds / 3);
    EXPECT_GT(typeErrors, 0);
}

// Inputs no generator is likely to hit: extremes of size and nesting.
TEST_F(StagingFuzzTest, ExtremeInputs) {
    // 200000 nested arrays must fail to load, without a crash, for every record kind.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // A meta value nested 250 deep must load and be kept as its text.
    const std::string deepMeta = R"({"id": 1, "meta_data": [{"id": 1, "key": "k", "value": )" + std::string(250, '[') +
                                 std::string(250, ']') + "}]}";
    // A 2 MiB name ending in a single quote tests size and quote escaping together.
    const std::string huge = R"({"id": 2, "name": ")" + std::string(2 * 1024 * 1024, 'x') + "'\"}";
    // Escaped NULs in a key and in values must load, and the checks expect them dropped from the
    // staged text.
    const std::string nulEscapes = R"({"id": 3, "na\u0000me": "x", "name": "\u0000", "customer_note": "a\u0000'"})";
    // A raw NUL byte inside a string is a control character JSON does not allow, so this text must
    // not load.
    const std::string rawNul = std::string("{\"id\": 3, \"name\": \"a") + '\0' + "b\"}";
    // 100000 single quotes; in SQL text each quote doubles.
    const std::string manyQuotes = R"({"id": 4, "name": ")" + std::string(100000, '\'') + R"(", "customer_note": ")" +
                                   std::string(5000, '\'') + "\"}";
    // Each input is paired with whether it must load into all three record kinds.
    const std::pair<const std::string*, bool> inputs[] = {
        {&deep, false}, {&rawNul, false}, {&deepMeta, true}, {&huge, true}, {&nulEscapes, true}, {&manyQuotes, true}};

    // The three records are reused from one input to the next, so each load must leave them fit to
    // stage.
    TWooOrder o;
    TWooProduct p;
    TWooCustomer c;
    for (const auto& [text, loads] : inputs) {
        SCOPED_TRACE(text->substr(0, 40));
        // Each text is loaded as an order, a product and a customer, and must load into all three
        // or none.
        EXPECT_EQ(o.LoadFromJSON(*text), loads);
        EXPECT_EQ(p.LoadFromJSON(*text), loads);
        EXPECT_EQ(c.LoadFromJSON(*text), loads);
        if (!loads) continue;
        // The product is staged under StockCode X so the check below can find its row.
        p.StockCode = "X";
        sfg_ClearSQL();
        o.InsertSQL("CO1", "BR1", 3);
        p.InsertSQL(3, nullptr);
        c.InsertSQL(3);
        execList();
        // Stops when executing the batch failed fatally, before the checks read rows that may not
        // exist.
        if (HasFatalFailure()) return;
        EXPECT_EQ(value("WooOrders", "CustomerNote", "[OrderId] = " + std::to_string(o.OrderId)),
                  withoutNul(o.CustomerNote));
        EXPECT_EQ(value("WooProducts", "Name", "[StockCode] = 'X'"), withoutNul(p.Name));
    }
    ASSERT_TRUE(o.LoadFromJSON(deepMeta));
    // The nested meta value comes back as the text of its 250 opening and 250 closing brackets.
    EXPECT_EQ(o.MetaData.at(0).Value, std::string(250, '[') + std::string(250, ']'));
    expectCanary();
}

}  // namespace
}  // namespace tobrix
