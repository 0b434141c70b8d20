/*
 * Imports all shop customers page by page and writes each changed one as an ERP online customer.
 * For each page it lists the customers from the shop API and reads their staged copies and online
 * customers in bulk. Each customer on the page is then loaded and skipped when unchanged, or else
 * passed to ProcessCustomerInformation. That function fills the shared gCustomerImport state and
 * calls imp_WriteOnlineCustomer with staging in the same batch. The run ends early on an abort or
 * stop request, on a customer that cannot be loaded, or on a failed page listing, and per-customer
 * write failures are only counted.
 */
#include "import/SysCustomers.h"

#include <exception>
#include <map>
#include <vector>

#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/AbortFlag.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "import/ImportSteps.h"
#include "import/StagedCustomers.h"
#include "import/SysCustomerResolution.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/orders/TWooCustomer.h"

namespace tobrix {

namespace {

// The same page size is used for the page-count probe and for the listing, so the probe's page
// numbers match the pages listed.
constexpr int kCustomersPerPage = 20;

// What the customers of one page already have in the ERP. When it cannot be
// read every customer of the page is written, as if changed.
struct PageKnowledge {
    std::map<long long, TWooCustomer> staged;
    std::map<long long, long long> online;  // shop customer id -> the online customer's member number

    // Unchanged: staged as the shop has it, with an online customer, and -
    // with loyalty registration on - a member already linked when the
    // customer has a cell number (registration switched on later reaches
    // the customers written before).
    bool unchanged(const TWooCustomer& c, bool loyalty) const {
        // A customer counts as changed when it is missing from either map or differs from its
        // staged copy.
        const auto it = staged.find(c.CustomerID);
        const auto oc = online.find(c.CustomerID);
        if (it == staged.end() || oc == online.end() || !imp_SameAsStaged(c, it->second)) return false;
        // With loyalty on, a customer with a cell number but member number 0 counts as changed.
        // For example, a phone value with member 0 is rewritten so that CreateVIPMember runs,
        // while a blank phone with member 0 is skipped.
        return !loyalty || oc->second != 0 || sfg_Trim(c.BillingDetails.Phone).empty();
    }
};

PageKnowledge readPageKnowledge(const nlohmann::json& page) {
    std::vector<long long> ids;
    for (const nlohmann::json& e : page) {
        int id = 0;
        // Entries that are not objects, or that have no positive "id", are left out of the bulk
        // reads and so count as changed.
        if (e.is_object()) wooj::ReadInt(e, "id", id);
        if (id > 0) ids.push_back(id);
    }
    PageKnowledge k;
    try {
        k.staged = imp_ReadStagedCustomers(gAppID, ids);
        k.online = imp_ReadOnlineCustomers(ids);
    } catch (const DbError& e) {
        // Both maps are emptied together, so a partly read page cannot mark customers as
        // unchanged.
        k = PageKnowledge{};
        syss_WriteMemo(std::string("[ProcessCustomers] The staged customers could not be read; every customer of "
                                   "this page is written. Reason: ") + e.what(),
                       lmtWarning, ldNone);
    }
    return k;
}

}  // namespace

// One state is shared by all customers of the customer import. imp_LoadBuyer resets it for each
// customer.
TBuyerState gCustomerImport;

void imp_ResetCustomerImportState() { gCustomerImport = TBuyerState{}; }

bool ProcessCustomerInformation(const TWooCustomer& customer) {
    TBuyerState& s = gCustomerImport;
    const std::string id = std::to_string(customer.CustomerID);
    try {
        // Unlike the order import, every address meta-data key is applied here, including the
        // delivery lines and the area.
        imp_LoadBuyer(s, customer);
        for (const TMetaData& m : customer.MetaData)
            imp_ApplyAddressMeta(s, m.MetaKey, m.MetaValue, TResolver::CustomerImport);

        bool batchFailed = false;
        if (!imp_WriteOnlineCustomer(s, customer, TResolver::CustomerImport, true, batchFailed)) {
            if (!batchFailed) return false;
            return imp_Fail("[ProcessCustomers] Customer #" + id + " could not be written. Reason: " + gErrorMsg, lmtError,
                        ldNone);
        }
    } catch (const std::exception& e) {
        return imp_Fail("[ProcessCustomers] Customer #" + id + " could not be written. Reason: " + e.what(), lmtError,
                    ldNone);
    }
    return true;
}

bool ProcessCustomers() {
    bool result = true;
    TWooCommerceAPI probe(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    syss_WriteMemo("Retriveing number of order pages...", lmtWarning, ldOut);
    if (!probe.RetrieveTotalPages("", "customers", "", kCustomersPerPage))
        return imp_Fail(probe.LastErrorMessage(), lmtWarning, ldIn);
    // An empty shop ends the import with false, after logging.
    if (probe.XWPTotal() == 0) {
        syss_WriteMemo("[ProcessCustomers] NO CUSTOMERS TO PROCESS", lmtWarning, ldIn);
        return false;
    }
    const int pages = probe.XWPTotalPages();
    syss_WriteMemo("Number of customers: " + std::to_string(probe.XWPTotal()), lmtWarning, ldIn);
    syss_WriteMemo("Total customer pages:" + std::to_string(pages), lmtWarning, ldIn);
    syss_WriteMemo("Retriveing number of customer pages...Complete!", lmtWarning, ldOut);

    int running = 0, written = 0, unchanged = 0, failed = 0;
    // The loop stops after a page whose listing failed, because result is then false.
    for (int page = 1; page <= pages && result; ++page) {
        syss_WriteMemo("Importing Customers: Reading Page " + std::to_string(page) + "/" + std::to_string(pages),
                       lmtWarning, ldOut);
        TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
        if (!api.ListCustomers(page, kCustomersPerPage)) {
            imp_Fail(api.LastErrorMessage(), lmtWarning, ldIn);
            result = false;
            break;
        }
        const std::optional<nlohmann::json> doc = wooj::Parse(api.LastResponse());
        // A page that does not parse as an array is skipped silently, and its customers are not
        // counted.
        if (!doc || !doc->is_array()) continue;
        const PageKnowledge known = readPageKnowledge(*doc);
        // The loyalty parameter is read once per page and used for the unchanged check of every
        // customer on that page.
        const bool loyalty = sfcor_GetParam("SYS", 163) == "Y";

        for (size_t i = 0; i < doc->size(); ++i) {
            // A closing service stops between customers; the rest come next time.
            if (app_AbortRequested()) {
                syss_WriteMemo("Closing: the customer import stops; the remaining customers follow on the next run.",
                               lmtWarning, ldNone);
                // An abort or stop returns before the summary line is logged.
                return false;
            }
            if (app_StopRequested()) {
                syss_WriteMemo("Stopping: the customer import stops; the remaining customers follow on the next run.",
                               lmtInformation, ldNone);
                return false;
            }
            TWooCustomer customer;
            bool loaded = false;
            try {
                loaded = customer.LoadFromJSON((*doc)[i].dump());
            } catch (const EWooJSONTypeError&) {
                loaded = false;
            }
            // A customer that cannot be loaded ends the whole import, and i is its index within
            // the page.
            if (!loaded)
                return imp_Fail("[ProcessCustomers] An error occurred while processing customer: # " + std::to_string(i) +
                                ". Reason: The provided JSON string is invalid and could not be loaded.",
                            lmtWarning, ldNone);
            ++running;
            syss_WriteMemo("Importing Customers: Processing Customer " + std::to_string(running) + "/" +
                               std::to_string(doc->size()),
                           lmtWarning, ldOut);
            if (known.unchanged(customer, loyalty)) {
                ++unchanged;
                continue;
            }
            // A failed customer is counted and the import goes on with the next one, because that
            // failure was already logged.
            if (ProcessCustomerInformation(customer)) {
                ++written;
                syss_WriteMemo("Processing customer [#" + std::to_string(customer.CustomerID) + "] successful!",
                               lmtInformation, ldNone);
            } else {
                ++failed;
            }
        }
    }
    syss_WriteMemo("[ProcessCustomers] Customers written: " + std::to_string(written) + ", unchanged: " +
                       std::to_string(unchanged) + ", failed: " + std::to_string(failed) + ".",
                   lmtInformation, ldNone);
    return result;
}

}  // namespace tobrix
