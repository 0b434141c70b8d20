/*
 * Runs a command-line check of a WooCommerce shop's credentials and prints a report. Credentials
 * come either from the vcServices row named by app, company and branch, which needs the machine
 * configuration, or from three TOBRIX_SHOP_* environment variables. Three checks then run in turn,
 * each with its own API object: paging headers for orders in one status, a product lookup by SKU,
 * and an empty product batch to test write access. A failing check sets the result to 1 while the
 * others still run; setup failures return 2.
 */
#include "app/ShopCheck.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {

namespace {

struct ShopAccess {
    std::string url, key, secret;
};

// An unset variable and one set to empty both yield "", and both count as missing below.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Returns def when j is not an object or the member is absent or not a string, so a product
// lacking "type" prints as "product".
std::string text(const nlohmann::json& j, const char* member, const char* def) {
    if (!j.is_object()) return def;
    auto it = j.find(member);
    return it != j.end() && it->is_string() ? it->get<std::string>() : def;
}

long long number(const nlohmann::json& j, const char* member) {
    if (!j.is_object()) return 0;
    auto it = j.find(member);
    return it != j.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// The start of the key only: enough to tell keys apart, not to use one.
std::string maskedKey(const std::string& key) {
    // Up to eight characters gives all stars of the same length; a longer key shows its first
    // seven plus "...", so "abcdefghij" prints as "abcdefg...".
    if (key.size() <= 8) return std::string(key.size(), '*');
    return key.substr(0, 7) + "...";
}

bool fromEnvironment(ShopAccess& a, std::ostream& err) {
    a.url = env("TOBRIX_SHOP_URL");
    a.key = env("TOBRIX_SHOP_KEY");
    a.secret = env("TOBRIX_SHOP_SECRET");
    std::string missing;
    // Checks all three before failing, so one message lists every missing name, such as
    // "TOBRIX_SHOP_KEY, TOBRIX_SHOP_SECRET".
    for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"TOBRIX_SHOP_URL", &a.url},
                                      {"TOBRIX_SHOP_KEY", &a.key},
                                      {"TOBRIX_SHOP_SECRET", &a.secret}})
        if (value->empty()) missing += (missing.empty() ? "" : ", ") + std::string(name);
    if (!missing.empty()) {
        err << "shop-check: no service row named (APP CO BRANCH) and the environment lacks " << missing << ".\n";
        return false;
    }
    return true;
}

bool fromServiceRow(const ShopCheckOptions& o, ShopAccess& a, std::ostream& err) {
    // Data modules are created on first use; a failed connection to the common database is
    // reported through gErrorMsg.
    if (!cData) db_CreateDataModules();
    if (!cData->ConnectDB_Common()) {
        err << "shop-check: " << gErrorMsg << "\n";
        return false;
    }
    TQuery& q = cData->qryServices;
    try {
        q.Close();
        q.SQL.Clear();
        // Only rows of suite CORVALE and server WCSVR match, and if several match, the first row
        // the query returns is used.
        q.SQL.Add("SELECT [StoreURL], [OAuthConsumerKey], [OAuthConsumerSecret] FROM vcServices WITH (NOLOCK)");
        q.SQL.Add(" WHERE [Suite] = " + quote("CORVALE"));
        q.SQL.Add("   AND [SvrName] = " + quote("WCSVR"));
        q.SQL.Add("   AND [DefCO] = " + quote(o.co));
        q.SQL.Add("   AND [DefBranch] = " + quote(o.branch));
        q.SQL.Add("   AND [AppName] = " + quote(o.app));
        q.Open();
        if (q.Eof()) {
            err << "shop-check: no service row in vcServices for " << o.app << " " << o.co << "/" << o.branch << ".\n";
            q.Close();
            return false;
        }
        a.url = q.FieldByName("StoreURL").AsString();
        a.key = q.FieldByName("OAuthConsumerKey").AsString();
        a.secret = q.FieldByName("OAuthConsumerSecret").AsString();
        q.Close();
    } catch (const DbError& e) {
        err << "shop-check: SQL Error on Table: vcServices: " << e.what() << "\n";
        q.Close();
        return false;
    }
    // Only the URL is trimmed; a key or secret made of spaces passes this check.
    if (sfg_Trim(a.url).empty() || a.key.empty() || a.secret.empty()) {
        err << "shop-check: the service row of " << o.app << " " << o.co << "/" << o.branch
            << " lacks StoreURL, OAuthConsumerKey or OAuthConsumerSecret.\n";
        return false;
    }
    return true;
}

}  // namespace

int runShopCheck(const ShopCheckOptions& o, std::ostream& out, std::ostream& err) {
    // Naming any one of app, company or branch selects the service-row path; the others are then
    // matched as given, even when empty.
    const bool namedRow = !o.app.empty() || !o.co.empty() || !o.branch.empty();
    // The configuration is read whenever it is given, even on the environment path; a read failure
    // is a setup error with code 2.
    if (!o.configPath.empty() && !sfg_ReadSysReg(o.configPath)) {
        err << "shop-check: " << gErrorMsg << "\n";
        return 2;
    }
    if (namedRow && o.configPath.empty()) {
        err << "shop-check: a service row needs the machine configuration (--config FILE).\n";
        return 2;
    }
    ShopAccess access;
    if (namedRow ? !fromServiceRow(o, access, err) : !fromEnvironment(access, err)) return 2;

    out << "Shop: " << access.url << " (consumer key " << maskedKey(access.key) << ")\n";
    // A plain-http URL gets a warning but is still checked.
    if (woo_IsPlainHttp(access.url)) out << "WARNING: " << woo_PlainHttpWarning(access.url) << "\n";
    if (!gSettings.caFile.empty()) out << "Extra CA file: " << gSettings.caFile << "\n";
    int rc = 0;
    {
        TWooCommerceAPI api(access.url, access.key, access.secret);
        // Asks for orders in o.status at 20 per page; success means the shop answered, not that
        // the paging headers came back.
        if (api.RetrieveTotalPages(o.status, "orders", "", 20)) {
            // The headers as they came: a proxy that drops them leaves the
            // service guessing (1 order, 10 pages), which is worth knowing.
            bool haveTotal = false, havePages = false;
            const std::string total = api.LastHeader("X-WP-Total", &haveTotal);
            const std::string pages = api.LastHeader("X-WP-TotalPages", &havePages);
            out << "Orders in status \"" << o.status << "\": X-WP-Total " << (haveTotal ? total : "missing")
                << ", X-WP-TotalPages " << (havePages ? pages : "missing") << " (pages of 20)\n";
            // Either header missing triggers the warning, which shows the fallback values the API
            // object assumed.
            if (!haveTotal || !havePages)
                out << "WARNING: the shop's answer lacks paging headers; the order import would assume "
                    << api.XWPTotal() << " order(s) in " << api.XWPTotalPages() << " page(s).\n";
        } else {
            err << "Orders in status \"" << o.status << "\": " << api.LastErrorMessage() << "\n";
            // rfind at position 0 is a prefix test: the hint about an unknown status is printed
            // only when the message starts with that code.
            if (api.LastErrorMessage().rfind("Code: rest_invalid_param,", 0) == 0)
                err << "The shop does not know the order status \"" << o.status << "\".\n";
            rc = 1;
        }
    }
    {
        TWooCommerceAPI api(access.url, access.key, access.secret);
        std::string product;
        if (api.FindProductBySku(o.sku, product)) {
            // Success with an empty body means the lookup ran and found no product with that SKU.
            if (product.empty()) {
                out << "SKU \"" << o.sku << "\": not in the shop\n";
            } else {
                const auto p = nlohmann::json::parse(product);
                out << "SKU \"" << o.sku << "\": " << text(p, "type", "product") << " " << number(p, "id") << " \""
                    << wooj::HtmlUnescape(text(p, "name", "")) << "\"";
                // A non-zero parent_id marks a variation, printed with its parent's id.
                if (number(p, "parent_id") != 0) out << " of product " << number(p, "parent_id");
                out << "\n";
            }
        } else {
            err << "SKU \"" << o.sku << "\": " << api.LastErrorMessage() << "\n";
            rc = 1;
        }
    }
    {
        // Publishing needs a key that may write. An empty batch is a write
        // the shop checks the key for, and it changes nothing.
        TWooCommerceAPI api(access.url, access.key, access.secret);
        if (api.BatchProducts("{}")) {
            out << "Key may write: yes\n";
        } else {
            err << "Key may write: NO: " << api.LastErrorMessage() << "\n";
            rc = 1;
        }
    }
    out << (rc == 0 ? "Shop check passed.\n" : "Shop check FAILED.\n");
    return rc;
}

}  // namespace tobrix
