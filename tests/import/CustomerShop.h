// The fixture of the customer resolution and customer import tests: the demo
// ERP logged in, loyalty registration on (SYS/163 "Y"), the member number
// series at 2000000, and the shop simulator in-process with helpers that
// build shop customers, orders, debtors and members.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ImportFixture.h"
#include "WooSim.h"
#include "app/ServiceGlobals.h"
#include "woo/orders/TWooOrder.h"

namespace tobrix::test {

class CustomerShopTest : public ImportTest {
protected:
    using Json = woosim::Json;

    void SetUp() override {
        ImportTest::SetUp();
        sim = std::make_unique<woosim::WooSim>();
        ASSERT_TRUE(sim->start()) << sim->error();
        gStoreURL = sim->baseUrl();
        gOAuthConsumerKey = "ck_test_key";
        gOAuthConsumerSecret = "cs_test_secret";
        setParam("SYS", 163, "Y");
        store("DELETE FROM CorvaleNumberSeries WHERE ModCode = 'POS' AND TxTp = 'POSVPM';"
              "INSERT INTO CorvaleNumberSeries (CO, Branch, ModCode, TxTp, LastNumber) "
              "VALUES ('01', '001', 'POS', 'POSVPM', 2000000);");
        store("DELETE FROM POSVIPMembers; DELETE FROM DEBOnlineCustMst; DELETE FROM OnlineSvrTrig; "
              "DELETE FROM DEBArea; DELETE FROM SysTxanSMS;");
    }
    void TearDown() override {
        if (sim) sim->stop();
        ImportTest::TearDown();
    }

    // A shop customer: account e-mail, names, billing phone and e-mail; the
    // rest of the addresses fixed. `extra` members replace the defaults.
    Json customer(long long id, const std::string& email, const std::string& phone,
                  const std::string& billingEmail = "", Json extra = Json::object()) const {
        const std::string first = "First" + std::to_string(id), last = "Last" + std::to_string(id);
        Json c{{"id", id},
               {"email", email},
               {"first_name", first},
               {"last_name", last},
               {"username", "user" + std::to_string(id)},
               {"date_created", "2024-05-06T07:08:09"},
               {"date_created_gmt", "2024-05-06T05:08:09"},
               {"date_modified", "2024-06-01T10:00:00"},
               {"date_modified_gmt", "2024-06-01T08:00:00"},
               {"billing",
                {{"first_name", "Bill" + std::to_string(id)}, {"last_name", "Payer"}, {"company", ""},
                 {"address_1", "1 Billing Road"}, {"address_2", "Unit 2"}, {"city", "Cape Town"},
                 {"state", "WC"}, {"postcode", "8001"}, {"country", "ZA"},
                 {"email", billingEmail.empty() ? email : billingEmail}, {"phone", phone}}},
               {"shipping",
                {{"first_name", "Ship"}, {"last_name", "To"}, {"company", ""}, {"address_1", "9 Delivery Street"},
                 {"address_2", "Block B"}, {"city", "Johannesburg"}, {"state", "GP"}, {"postcode", "2001"},
                 {"country", "ZA"}}},
               {"meta_data", Json::array()}};
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        return c;
    }
    long long addCustomer(const Json& c) { return sim->add("customers", c); }

    // An order of a customer with the customer's billing and shipping (the
    // billing e-mail and phone may differ from the account's).
    TWooOrder order(long long orderId, const Json& c, Json meta = Json::array()) const {
        Json o{{"id", orderId},        {"number", std::to_string(orderId)}, {"status", "processing"},
               {"customer_id", c.value("id", 0LL)}, {"billing", c["billing"]},        {"shipping", c["shipping"]},
               {"meta_data", meta},    {"line_items", Json::array()}};
        TWooOrder order;
        EXPECT_TRUE(order.LoadFromJSON(o.dump()));
        return order;
    }

    void addDebtor(const std::string& account, const std::string& name, const std::string& email,
                   const std::string& cell = "", const std::string& salesRep = "") {
        store("INSERT INTO DEBMaster (CO, Branch, Account, Name, TradeName, Email, Cellphone, VATNumber, BPNumber, VIP, "
              "SalesRep) VALUES ('01', '001', '" + account + "', '" + name + "', 'T " + name + "', '" + email + "', '" +
              cell + "', 'VAT" + account + "', 'BP" + account + "', 'V', '" + salesRep + "');");
    }
    void addMember(long long vipNo, const std::string& cell, const std::string& co = "01",
                   const std::string& name = "POS Member") {
        store("INSERT INTO POSVIPMembers (CO, VIPNo, SourceBranch, VIPCardNo, Name, CellNo, EMail, Status) VALUES ('" +
              co + "', " + std::to_string(vipNo) + ", '001', 'CARD" + std::to_string(vipNo) + "', '" + name + "', '" +
              cell + "', 'pos@example.com', 'A');");
    }
    // A value of the online customer of a shop customer ("" when none).
    std::string online(long long id, const std::string& column) const {
        return storeValue("SELECT " + column + " FROM DEBOnlineCustMst WHERE CO = '01' AND Branch = '001' AND Account = '" +
                          std::to_string(id) + "'");
    }
    std::string seriesNumber() const {
        return storeValue("SELECT LastNumber FROM CorvaleNumberSeries WHERE ModCode = 'POS' AND TxTp = 'POSVPM'");
    }
    int triggers(const std::string& where = "") const {
        return count("OnlineSvrTrig", "TxTp = 'POSVIP'" + (where.empty() ? "" : " AND " + where));
    }
    // The store file's change counter: it moves with every committed write.
    unsigned storeChangeCounter() const {
        unsigned char b[4] = {0, 0, 0, 0};
        if (FILE* f = std::fopen(storeDb.c_str(), "rb")) {
            if (std::fseek(f, 24, SEEK_SET) != 0 || std::fread(b, 1, 4, f) != 4) b[0] = b[1] = b[2] = b[3] = 0;
            std::fclose(f);
        }
        return (unsigned{b[0]} << 24) | (unsigned{b[1]} << 16) | (unsigned{b[2]} << 8) | unsigned{b[3]};
    }

    std::unique_ptr<woosim::WooSim> sim;
};

}  // namespace tobrix::test
