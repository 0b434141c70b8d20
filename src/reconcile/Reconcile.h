// Reconcile: compares the shop with the ERP for the service row logged in
// (gCO, gBranch, gAppID, gStoreURL and the keys) and reports where they have
// drifted apart, per kind:
//   products  published in the ERP but missing in the shop (or only in its
//             trash); in the shop (by SKU) but unknown or not published in
//             the ERP; of another type (simple, variable, variation);
//   prices    the shop's regular price against the price publishing would
//             send now (pub_GetPublishedPrice);
//   stock     the shop's stock quantity against the figure publishing would
//             send now (pub_GetPublishedStock: pack sizes, warehouse, meta);
//   orders    shop orders of the last days past the import status without
//             their sales document (guests, which the import skips, aside);
//             documents whose shop order is gone or cancelled; documents
//             whose total differs from what the shop kept; orders paid online
//             without their payment.
// The shop's catalogue is read page by page (100 per page, only the members
// compared), so memory grows with the ERP's item list and the differences
// found, not with the shop's pages.
//
// With fix, trigger rows of the ERP's own kinds are queued for what the
// service owns: STKSPU for a price, STKBAL for a stock figure, STKMSA for a
// product missing in the shop. A repair already waiting in the queue is not
// queued again. Orders, documents and payments are only listed.
#pragma once

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "app/ReconcileCommand.h"

namespace tobrix {

struct ReconcileDifference {
    std::string kind;   // "products", "prices", "stock" or "orders"
    std::string what;   // "missing in the shop", "unknown in the ERP", "type", "price", "stock",
                        // "no document", "order cancelled", "order gone", "total", "no payment"
    std::string key;    // the SKU, or the shop order's id
    std::string erp, shop;  // both values ("" where one side has none)
    std::string stockCode, linkCode;  // the ERP item (repairs)
    std::string repair;               // "queued STKSPU", "already queued", "" (none, or a person's)
};

struct ReconcileReport {
    bool compared = true;   // false: could not compare (error says why)
    std::string error;
    std::vector<std::string> kinds;  // the kinds compared
    std::vector<ReconcileDifference> differences;
    std::vector<std::string> notCompared;  // items whose ERP figure could not be read (with the reason)
    long long shopProducts = 0, shopVariations = 0, shopOrders = 0, erpItems = 0, erpDocuments = 0;
    long long pagesRead = 0;
    unsigned long long requests = 0;
    long long repairsQueued = 0;
    bool fix = false;
    double seconds = 0;

    long long Count(const std::string& kind) const;
    // 0 in sync, 1 drift found, 2 could not compare (also: some items could not be read and nothing drifted).
    int ExitCode() const;
    // "in sync", "drift" or "not compared".
    std::string Result() const;
    // "prices 2, stock 1" (the kinds with differences), or why it could not compare.
    std::string Summary() const;
};

struct ReconcileRun {
    std::string only;          // "" for every kind
    bool fix = false;
    long orderDays = 30;       // shop orders and documents of the last N days
    std::ostream* progress = nullptr;  // "products: page 3 of 12" lines (standard error)
};

// Compares the logged-in service row's ERP with its shop.
ReconcileReport rec_Reconcile(const ReconcileRun& run);

// The summary table and the differences, for people.
void rec_PrintReport(const ReconcileReport& report, std::ostream& out);
nlohmann::ordered_json rec_ReportJson(const ReconcileReport& report);

// `tobrix reconcile`: reads the configuration and the service rows, logs
// each row in, compares, prints and records the result in the service's
// status file.
int rec_RunCommand(const ReconcileOptions& options, std::ostream& out, std::ostream& err);

// Installs rec_RunCommand as the command line's reconcile.
void rec_Install();

}  // namespace tobrix
