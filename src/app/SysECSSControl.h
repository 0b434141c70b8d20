// The synchronisation dispatcher: the inbound pass (shop orders and
// customers into the ERP) and the outbound pass over the store's trigger
// queue OnlineSvrTrig, which hands each waiting row to the publishing
// routine of its transaction type and writes the outcome back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/ServiceGlobals.h"  // the service row: secss_CO, secss_Branch, gStoreURL ...
#include "base/SysECommUtils.h"

namespace tobrix {

class TWooCommerceAPI;

// ---- The trigger being dispatched ---------------------------------------------------------
// The columns of the row being dispatched; the dispatcher writes sysb_Status
// and sysb_ReturnMsg (the routine's outcome, taken from the TTrigger it
// handed the routine) back to the row.
extern long long sysb_RecID;
extern std::string sysb_Status, sysb_CO, sysb_Branch, sysb_TxTp, sysb_StockCode, sysb_LinkCode, sysb_Description1,
    sysb_PriceCode, sysb_Account, sysb_SubAccount, sysb_DocNo, sysb_Text1, sysb_Text2, sysb_Text3, sysb_ReturnMsg;

// ---- Report fields of the inbound work ----------------------------------------------------
extern std::string syse_Status, syse_CO, syse_Branch, syse_TxTp, syse_StockCode, syse_LinkCode, syse_Description1,
    syse_PriceCode, syse_Account, syse_SubAccount, syse_DocNo, syse_Text1, syse_Text2, syse_Text3, syse_ReturnMsg;

// ---- Queue status codes and the dispatcher's own messages -----------------------------------
inline constexpr const char* kTrigWaiting = "0";
inline constexpr const char* kTrigRejected = "1";
inline constexpr const char* kTrigFailed = "2";
inline constexpr const char* kTrigNotCatered = "5";
inline constexpr const char* kTrigDone = "9";
inline constexpr const char* kMsgTxTpEmpty = "ERROR - The Transaction Type field is empty.";
inline constexpr const char* kMsgHeadOffice = "ERROR - Stock balance updates are handled at head office level.";
inline constexpr const char* kMsgNotCatered = "ERROR - Transaction Type NOT catered for in Service";
// ReturnMsg holds at most this many characters.
inline constexpr size_t kReturnMsgMax = 200;
// The rows an outbound pass takes come from the setting TriggersPerPass
// (gSettings.triggersPerPass, default 1000). The statuses of the triggers
// published together are written this many to a transaction.
inline constexpr size_t kStatusesPerTransaction = 100;

// ---- A waiting row handed to a publishing routine -----------------------------------------
// Its columns as read from the queue, and its outcome, which the routine
// fills in: Status "9" on success, its message in ReturnMsg (which starts as
// the row's stored message, so a routine that sets none writes the old text
// back). Done, Ok and Log serve the batch routines.
struct TTrigger {
    long long RecID = 0;
    std::string Status, CO, Branch, TxTp, StockCode, LinkCode, Description1, PriceCode, Account, SubAccount, DocNo,
        Text1, Text2, Text3, ReturnMsg;
    bool Done = false;            // the routine worked on the trigger (false: it stays waiting)
    bool Ok = false;              // what the one-by-one routine would have returned
    std::vector<TMemoEntry> Log;  // the lines it would have logged, written when the trigger's outcome is
};
// The current trigger as a TTrigger, and back: sysb_ globals from a TTrigger.
TTrigger secss_CurrentTrigger();
void secss_LoadTrigger(const TTrigger& xTrigger);

// ---- The routines the dispatcher calls --------------------------------------------------------
// Filled by the units that provide them (at start-up); an empty entry means
// the routine is not part of this build: an outbound row of its type stays
// waiting (the pass logs how many), the inbound pass reports the missing import.
//
// An inbound import reads the shop and writes the ERP on its own.
using TProcessRoutine = std::function<bool()>;
// A publishing routine works on the trigger it is given and talks to the
// shop through the pass's client (made once per pass from the service row's
// gStoreURL, gOAuthConsumerKey and gOAuthConsumerSecret). It reports in the
// trigger: Status "9" and true on success; false with the reason in
// ReturnMsg (the dispatcher then stores status "2").
using TPublishRoutine = std::function<bool(TTrigger&, TWooCommerceAPI&)>;
// Publishes triggers together (in the order of the pass). Every trigger it
// marks Done must end with the status and message the one-by-one routine
// would give it; the dispatcher then writes them in that order, as it
// would have one by one. A trigger it leaves not Done (the service is
// closing) stays waiting.
using TBatchRoutine = std::function<void(std::vector<TTrigger>&, TWooCommerceAPI&)>;
struct TDispatchRoutines {
    TPublishRoutine ProcessStockItem;        // "STKMS..." triggers
    TPublishRoutine ProcessStockPrices;      // "STKSP..." triggers
    TPublishRoutine ProcessStockQuantity;    // "STKBAL" triggers
    TPublishRoutine ProcessSalesOrders;      // "POSCSH", "POSASL", "POSCSR", "POSART" triggers
    TPublishRoutine ProcessCustomerLoyalty;  // "POSVIP" triggers
    TProcessRoutine ProcessOrders;           // inbound: shop orders
    TProcessRoutine ProcessCustomers;        // inbound: shop customers
    // The triggers of a pass published together, when this is installed, the
    // setting BatchPublishing is on and a pass has two or more of them:
    // "STKSP...", "STKBAL" (SYS/165 not "Y") and, when the shop gets short
    // updates (SYS/167 "Y"), "STKMSA" and "STKMSU".
    TBatchRoutine PublishTogether;
};
TDispatchRoutines& secss_Routines();

// Inbound pass: orders, then customers when SYS/164 is "Y".
bool secss_EC_Process_Records();
// Outbound pass: reads up to TriggersPerPass waiting rows of this company
// and branch and dispatches them; false when there were none, reading failed
// or the pass stopped.
bool secss_LOCAL_Triggers();
// Dispatches the rows read into vQryTrig; false when a status update failed
// or the pass stopped early. `waiting`: how many rows waited in all (the log
// says "N of M waiting"); fewer than were read counts as just those.
bool secss_LOCAL_Process_Records(long long waiting = 0);
// Writes sysb_Status and sysb_ReturnMsg (cut to 200 characters) and the
// processing stamps into row xRecID in its own transaction.
bool secss_LOCAL_Update_Trig(long long xRecID);
// Writes the Status and ReturnMsg of each trigger the same way, all in one
// transaction (in the order given); false (logged, nothing written) when it fails.
bool secss_LOCAL_Update_Trigs(const std::vector<TTrigger>& xTriggers);

// Resets the sysb_, syse_ and secss_ globals (tests); secss_ResetRoutines empties the table.
void secss_ResetGlobals();
void secss_ResetRoutines();

}  // namespace tobrix
