/*
 * Implements the store look-ups as one shared frame plus a reader for each look-up. Each public
 * function resets the error globals and builds its statement. runLookup then executes it on the
 * shared gData->vLoadQuery1, while a lambda copies fields into the result and into the
 * gSParam/gIParam registers. A reader that finds no row either keeps the default result or calls
 * failLookup itself; in both cases runLookup still reports success. Callers therefore tell "none"
 * from "error" through the result and gErrorCode. Each function returns its failure value whenever
 * runLookup gives false.
 */
#include "erp/login/SysLoadData.h"

#include <functional>
#include <vector>

#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLogIn.h"

namespace tobrix {

namespace {

void startLookup() {
    gErrorCode = 0;
    gErrorMsg.clear();
}

void failLookup(const std::string& text) {
    gErrorCode = 1;
    gErrorMsg = text;
}

// The frame of every look-up: runs the statement `lines` on the load query,
// hands the open result to `read` and closes it. A database error (or a
// DbError from `read`) closes the query, sets gErrorCode 1 and gErrorMsg to
// `failed` + the error text, and gives false.
bool runLookup(const std::vector<std::string>& lines, const std::function<void(TQuery&)>& read,
               const std::string& failed) {
    try {
        // Throwing here sends a missing data module down the same error path as a failed
        // statement.
        if (!gData) throw DbError("The store data module is not available.");
        TQuery& q = gData->vLoadQuery1;
        // Closing first discards any result left open by an earlier user of the shared query.
        q.Close();
        q.SQL.Clear();
        for (const std::string& line : lines) q.SQL.Add(line);
        q.Open();
        read(q);
        q.Close();
        return true;
    } catch (const DbError& e) {
        // The null check is needed because the throw above happens exactly when gData is null.
        if (gData) gData->vLoadQuery1.Close();
        failLookup(failed + e.what());
        return false;
    }
}

// Fills the registers from the current row; gSParam3 is FromDate, " - ", ToDate joined into one
// text.
void setPeriodRegisters(TQuery& q) {
    gIParam1 = q.FieldByName("AP").AsInteger();
    gSParam1 = q.FieldByName("FromDate").AsString();
    gSParam2 = q.FieldByName("ToDate").AsString();
    gSParam3 = gSParam1 + " - " + gSParam2;
}

}  // namespace

std::string sld_GenerateDocNo(const std::string& xCO, const std::string& xBranch, const std::string& xModCode,
                              const std::string& xTxTp) {
    startLookup();
    std::string result = "0";
    const bool ok = runLookup(
        {"EXEC CORVALE_GENERATE_NUMBER " + quote(xCO) + "," + quote(xBranch) + "," + quote(xModCode) + "," +
         quote(xTxTp)},
        [&](TQuery& q) {
            // An empty result and a procedure that returns 0 both yield "0"; the message is set in
            // that case, but gErrorCode stays 0.
            const long long number = q.Eof() ? 0 : q.FieldByName("Number").AsInteger();
            result = std::to_string(number);
            if (number == 0) gErrorMsg = "Failed to generate document number (" + xTxTp + ").";
        },
        "An error occurred while generating document number." + kCR + "Error Details: ");
    return ok ? result : "0";
}

int sld_GetPeriod(const std::string& xDate) {
    startLookup();
    sfg_ResetParamFields("");
    int result = 0;
    const bool ok = runLookup(
        {"SELECT * FROM SysAP WITH (NOLOCK)", " WHERE [CO] = " + quote(gCO), "   AND [FromDate] <= " + quote(xDate),
         "   AND [ToDate] >= " + quote(xDate)},
        [&](TQuery& q) {
            // When no period is found, gErrorCode becomes 1 with this text, yet the look-up counts
            // as run, so the function returns 0 through result.
            if (q.Eof()) return failLookup("Accounting period for : " + xDate + " was not found");
            const int ap = static_cast<int>(q.FieldByName("AP").AsInteger());
            gSParam1 = q.FieldByName("FromDate").AsString();
            gSParam2 = q.FieldByName("ToDate").AsString();
            gSParam3 = q.FieldByName("APActive").AsString();
            gSParam4 = q.FieldByName("APOpen").AsString();
            result = ap;
        },
        "An error occurred while accessing account period data" + kCR + "Error details: ");
    return ok ? result : 0;
}

int sld_GetPrevAP(int xAP, int xAPCnt) {
    startLookup();
    if (xAPCnt < 0) return 0;  // no period lies a negative number of steps back
    int result = 0;
    const bool ok = runLookup(
        // Widened so that a count near the integer limit cannot overflow.
        {"SELECT TOP(" + std::to_string(static_cast<long long>(xAPCnt) + 10) + ") [AP], [FromDate], [ToDate] ",
         "  FROM SysAP WITH (NOLOCK) ", " WHERE [CO] = " + quote(gCO),
         "   AND [AP] <= " + quote(std::to_string(xAP)), " ORDER BY [AP] DESC"},
        [&](TQuery& q) {
            // Unlike sld_GetNextAP, an empty result here also sets gErrorCode to 1.
            if (q.Eof())
                failLookup("Faild to get previous accounting period. Reason: No data not found for accounting period "
                           "<= \"" + std::to_string(xAP) + "\".");
            // The row position is the step count back. With xAP 5 and periods 5, 4, 3 listed in
            // that order, xAPCnt 2 stops at 3. If xAP itself is absent, step 0 is the nearest
            // earlier period. With fewer than xAPCnt + 1 rows, the result stays 0 and the
            // registers are untouched.
            for (int count = 0; !q.Eof(); q.Next(), ++count) {
                if (count == xAPCnt) {
                    setPeriodRegisters(q);
                    result = static_cast<int>(gIParam1);
                    break;
                }
            }
        },
        "[sld_GetPrevAP] Error accessing previous account period data. Reason: ");
    return ok ? result : 0;
}

int sld_GetNextAP(int xAP) {
    startLookup();
    int result = 0;
    const bool ok = runLookup(
        {"SELECT TOP(1) [AP], [FromDate], [ToDate]", "  FROM SysAP WITH (NOLOCK)", " WHERE [CO] = " + quote(gCO),
         "   AND [AP] > " + quote(std::to_string(xAP)), " ORDER BY [AP]"},
        [&](TQuery& q) {
            // Having no later period is not an error: the function returns 0 with gErrorCode 0 and
            // the registers unchanged.
            if (q.Eof()) return;
            setPeriodRegisters(q);
            result = static_cast<int>(gIParam1);
        },
        "Error has occured when getting next accunting period" + kCR + "Error details: ");
    return ok ? result : 0;
}

int sld_GetVIPPoints(long long xVIPNo, const std::string& xModule) {
    startLookup();
    int result = 0;
    // Any module other than GSM, after trimming, uses the POS procedure; the member number goes
    // into the EXEC unquoted.
    const std::string procedure = sfg_Trim(xModule) == "GSM" ? "GSM_GetVIPPoints " : "POS_GetVIPPoints ";
    const bool ok = runLookup(
        {"EXEC [dbo]." + procedure + std::to_string(xVIPNo)},
        [&](TQuery& q) {
            if (!q.Eof()) result = static_cast<int>(q.FieldByName("TotalPoints").AsInteger());
        },
        "Error has occured when getting VIP Points" + kCR + "Error details: ");
    return ok ? result : 0;
}

double sld_GetCCYRate(const std::string& xCCYCode) {
    startLookup();
    sfg_ResetParamFields("");
    double result = 0.0;
    const bool ok = runLookup(
        {"SELECT T0.[CCYCode], T0.[CCYRateDate], T0.[CCYRate], T1.[CCYName]", "  FROM SysCurrencyRates T0",
         " INNER JOIN SysCurrencyMst T1", "    ON T0.[CCYCode] = T1.[CCYCode]",
         " WHERE T0.[CCYCode] = " + quote(xCCYCode), " ORDER BY T0.[CCYRateDate] DESC"},
        [&](TQuery& q) {
            // Only the first row is read, and the descending date order makes it the newest rate.
            if (q.Eof()) return;
            const double rate = q.FieldByName("CCYRate").AsFloat();
            gSParam1 = xCCYCode;
            gSParam2 = q.FieldByName("CCYName").AsString();
            gSParam3 = q.FieldByName("CCYRateDate").AsString();
            result = rate;
        },
        "Error has occured when getting currency rate details" + kCR + "Error details: ");
    return ok ? result : 0.0;
}

bool sld_CheckDuplicates(const std::string& xSQL, const std::string& xTable) {
    startLookup();
    bool result = false;
    const bool ok = runLookup(
        {xSQL}, [&](TQuery& q) { result = !q.Eof(); },
        "Error has occured while checking duplicate records in table (" + xTable + ")" + kCR + "Error details: ");
    // A database error also gives false, so only gErrorCode tells it apart from "no duplicate".
    return ok && result;
}

long long sld_GetWooAttributeTermID(long long xAppId, long long xAttributeId, const std::string& xName) {
    startLookup();
    sfg_ResetParamFields("");
    long long result = 0;
    const bool ok = runLookup(
        {"SELECT [TermId] FROM WooAttributeTerms WITH (NOLOCK)", " WHERE [AppId] = " + quote(std::to_string(xAppId)),
         "   AND [AttributeId] = " + quote(std::to_string(xAttributeId)), "   AND [Name] = " + quote(xName)},
        [&](TQuery& q) {
            // Only the first matching row is read.
            if (!q.Eof()) result = q.FieldByName("TermId").AsInteger();
        },
        "Error has occured when getting attribute term ID" + kCR + "Error details: ");
    return ok ? result : 0;
}

}  // namespace tobrix
