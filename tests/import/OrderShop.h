// The fixture of the order import tests: the demo ERP logged in, the shop
// simulator with one registered buyer (customer 7), and helpers that build
// waiting shop orders and read back the documents and payments written.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CustomerShop.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "import/OrderImportState.h"
#include "import/SysOrders.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix::test {

// Shared base of the order import tests. SetUp registers shop customer 7 as the buyer, and the
// helpers build waiting orders and count what the import wrote for an order, keyed on
// ORDHeader.Reference holding the shop order id as text.
class OrderImportTest : public CustomerShopTest {
protected:
    void SetUp() override {
        CustomerShopTest::SetUp();
        // The base fixture must be set up first, because the customer helpers below use it.
        setParam("SYS", 163, "N");
        buyer = customer(7, "buyer@example.com", "0825550107");
        addCustomer(buyer);
        today = sfg_Date(0);
        // Each slash of the ERP date becomes a dash, so that shopOrder and paidByCard can append
        // "T10:11:12" as a shop timestamp.
        for (char& c : today)
            if (c == '/') c = '-';
    }

    // Increments the mutable lineId on every call, so line ids stay unique across all orders of a
    // test. The total equals the subtotal and the tax fills both tax members.
    Json line(const std::string& sku, double qty, const std::string& subtotal, const std::string& tax = "0.00") const {
        return Json{{"id", ++lineId},      {"name", "Item " + sku}, {"product_id", 1}, {"variation_id", 0},
                    {"quantity", qty},     {"sku", sku},           {"price", 1},      {"subtotal", subtotal},
                    {"subtotal_tax", tax}, {"total", subtotal},    {"total_tax", tax}};
    }
    // A waiting order of the buyer; `extra` members replace the defaults.
    Json shopOrder(long long id, Json lines, Json extra = Json::object()) const {
        // Defaults: waiting ("processing"), cash on delivery, unpaid, with the buyer's addresses.
        Json o{{"id", id},
               {"number", std::to_string(id)},
               {"order_key", "wc_order_" + std::to_string(id)},
               {"status", "processing"},
               {"currency", "ZAR"},
               {"created_via", "checkout"},
               {"date_created", today + "T10:11:12"},
               {"customer_id", 7},
               {"billing", buyer["billing"]},
               {"shipping", buyer["shipping"]},
               {"payment_method", "cod"},
               {"date_paid", nullptr},
               {"total", "0.00"},
               {"shipping_total", "0.00"},
               {"shipping_tax", "0.00"},
               {"discount_total", "0.00"},
               {"discount_tax", "0.00"},
               {"meta_data", Json::array()},
               {"line_items", lines}};
        // Top-level members are replaced whole, not merged; paidByCard's three members overwrite
        // the method, date paid and total.
        for (auto it = extra.begin(); it != extra.end(); ++it) o[it.key()] = it.value();
        return o;
    }
    Json paidByCard(const std::string& total) const {
        return Json{{"payment_method", "card"}, {"date_paid", today + "T10:12:00"}, {"total", total}};
    }
    // Returns the id under which the simulator stores the order.
    long long addOrder(const Json& o) { return sim->add("orders", o); }

    std::string header(long long id, const std::string& column) const {
        return storeValue("SELECT " + column + " FROM ORDHeader WHERE Reference = '" + std::to_string(id) + "'");
    }
    // The header join uses both DocNo and TxTp, because DocNo alone can repeat across transaction
    // types.
    std::string detail(long long id, int lineNo, const std::string& column) const {
        return storeValue("SELECT d." + column +
                          " FROM ORDDetails d JOIN ORDHeader h ON h.DocNo = d.DocNo AND h.TxTp = d.TxTp "
                          "WHERE h.Reference = '" + std::to_string(id) + "' AND d.LineNo = " +
                          std::to_string(lineNo));
    }
    int documents(long long id) const { return count("ORDHeader", "Reference = '" + std::to_string(id) + "'"); }
    // Payments are DEBPMX documents carrying the order id as Reference.
    int payments(long long id) const {
        return count("DOCHeader", "TxTp = 'DEBPMX' AND Reference = '" + std::to_string(id) + "'");
    }
    // Returns an empty string when the shop order has no status.
    std::string shopStatus(long long id) const { return sim->object("orders", id).value("status", ""); }
    // An empty text gives -1; non-numeric text makes std::stod throw.
    double number(const std::string& text) const { return text.empty() ? -1 : std::stod(text); }
    void expectBalancedJournals() const {
        // Counts the journals whose debits and credits differ after rounding to cents, or whose
        // debits sum to zero; none may exist.
        EXPECT_EQ(count("(SELECT GLTrace FROM GLGAccTxans GROUP BY GLTrace "
                        "HAVING ROUND(SUM(Debit), 2) <> ROUND(SUM(Credit), 2) OR SUM(Debit) = 0)"),
                  0);
    }
    void useIndicator(const std::string& indicator) {
        store("UPDATE DEBMaster SET VATIndicator = '" + indicator + "' WHERE Account = 'WEB001'");
    }

    Json buyer;
    std::string today;
    // Mutable so that the const line() can number its lines.
    mutable long long lineId = 0;
};

}  // namespace tobrix::test
