/*
 * Stock reads on the store module's shared load query: summed balances, the price row valid today
 * and the quantity outstanding on open sales orders. Every public routine clears gErrorCode and
 * gErrorMsg first and turns a DbError into gErrorCode 1 with a message. Price results land in the
 * registers defined here, and balance buckets land in the gDParam registers. Dates are compared as
 * text, so comparableDate and sk_Today both produce the zero-padded "yyyy/mm/dd" form, whose
 * string order is date order.
 */
#include "erp/posting/SysSTK.h"

#include <cctype>
#include <ctime>

#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLogIn.h"

namespace tobrix {

std::string gPFromDate, gPToDate;
double gPExcl = 0, gPIncl = 0, gPMUP = 0, gPGP = 0, gPDiscP = 0, gPDiscV = 0, gPMaxDiscP = 0, gPMaxDiscV = 0,
       gPDefaultMUP = 0, gPDefaultGP = 0;
std::string gPPriceRule, gPRounding;
long long gIRecID = 0;

namespace {

// A missing module is thrown as a DbError, so each caller's catch handles it the same way as a
// failed query.
TQuery& loadQuery() {
    if (!gData) throw DbError("The store data module is not available.");
    return gData->vLoadQuery1;
}

void closeLoadQuery() {
    if (gData) gData->vLoadQuery1.Close();
}

// A value of only spaces counts as blank, but a non-blank value is returned untrimmed.
std::string orDefault(const std::string& value, const std::string& fallback) {
    return sfg_Trim(value).empty() ? fallback : value;
}

// Also called from the sk_GetSellPrice error handler, because a row can fail partway through
// filling the registers.
void clearPriceRegisters() {
    for (double* d : {&gPExcl, &gPIncl, &gPMUP, &gPGP, &gPDiscP, &gPDiscV, &gPMaxDiscP, &gPMaxDiscV, &gPDefaultMUP,
                      &gPDefaultGP})
        *d = 0;
    gPFromDate.clear();
    gPToDate.clear();
    gPPriceRule.clear();
    gPRounding.clear();
    gIRecID = 0;
}

// A stored date as "yyyy/mm/dd" when it reads as year, month and day with
// "/" or "-" between them (a time after it is ignored); otherwise the
// trimmed text, compared as it stands.
std::string comparableDate(const std::string& stored) {
    const std::string t = sfg_Trim(stored);
    auto digits = [&](size_t from, size_t n) {
        if (from + n > t.size()) return false;
        for (size_t i = from; i < from + n; ++i)
            if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
        return true;
    };
    const bool sep1 = t.size() >= 10 && (t[4] == '/' || t[4] == '-');
    const bool sep2 = t.size() >= 10 && (t[7] == '/' || t[7] == '-');
    // The character after the day must not be a digit, so a longer digit run is not cut to a date.
    // For example, "yyyy-mm-dd hh:mm" becomes "yyyy/mm/dd", while a date written with single-digit
    // month or day fails the digit checks and is returned trimmed, as it stands.
    if (digits(0, 4) && sep1 && digits(5, 2) && sep2 && digits(8, 2) && (t.size() == 10 || !std::isdigit(static_cast<unsigned char>(t[10]))))
        return t.substr(0, 4) + "/" + t.substr(5, 2) + "/" + t.substr(8, 2);
    return t;
}

}  // namespace

std::string sk_Today() {
    const std::time_t now = std::chrono::system_clock::to_time_t(syss_Now());
    std::tm tm{};
    // localtime_r writes into the local tm instead of a shared static buffer.
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y/%m/%d", &tm);
    return buf;
}

double sk_GetOnhandStock(const std::string& xStockCode, const std::string& xWH, const std::string& xBranch,
                         const std::string& xCO) {
    double result = 0;
    gErrorCode = 0;
    gErrorMsg.clear();
    sfg_ResetParamFields("");
    try {
        TQuery& q = loadQuery();
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT  SUM(Onhand) AS [Onhand], ");
        q.SQL.Add(" SUM(PurOrder) AS [PurOrder], ");
        q.SQL.Add(" SUM(SalesOrder) AS [SalesOrder],");
        q.SQL.Add(" SUM(Dispatch) AS [Dispatch],");
        q.SQL.Add(" SUM(Laybye) AS [Laybye],");
        q.SQL.Add(" SUM(Consignment) AS [Consignment],");
        q.SQL.Add(" SUM(InTransit) AS [InTransit]");
        q.SQL.Add(" FROM STKBalance WITH (NOLOCK) ");
        q.SQL.Add(" WHERE [CO] = " + quote(orDefault(xCO, gCO)));
        // "*ALL*" drops the branch filter entirely, so the sums run over every branch of the
        // company.
        if (xBranch != "*ALL*") q.SQL.Add(" AND [Branch] = " + quote(orDefault(xBranch, gStkBranch)));
        q.SQL.Add(" AND [StockCode] = " + quote(xStockCode));
        if (!sfg_Trim(xWH).empty()) q.SQL.Add(" AND [WH] = " + quote(xWH));
        q.Open();
        // An aggregate without GROUP BY returns one row even when nothing matches, so this branch
        // normally runs.
        if (!q.Eof()) {
            // Sums over no rows are NULL, which read as 0.
            result = q.FieldByName("Onhand").AsFloat();
            gDParam1 = q.FieldByName("PurOrder").AsFloat();
            gDParam2 = q.FieldByName("SalesOrder").AsFloat();
            gDParam3 = q.FieldByName("Laybye").AsFloat();
            gDParam4 = q.FieldByName("Dispatch").AsFloat();
            gDParam5 = q.FieldByName("Consignment").AsFloat();
            gDParam6 = q.FieldByName("InTransit").AsFloat();
        }
        q.Close();
    } catch (const DbError& e) {
        closeLoadQuery();
        // On failure the registers are reset again, so none keeps a value from before the error.
        sfg_ResetParamFields("D");
        result = 0;
        gErrorCode = 1;
        gErrorMsg = "[sk_GetOnhandStock] SQL Error getting onhand for stock code: " + xStockCode +
                    ". Reason: " + e.what();
    }
    return result;
}

bool sk_GetSellPrice(const std::string& xStockCode, const std::string& xLinkCode, const std::string& xPriceCode,
                     const std::string& xCO, const std::string& xBranch) {
    gErrorCode = 0;
    gErrorMsg.clear();
    // Cleared first, so that every false return and the no-valid-row case leave zero prices and
    // gIRecID 0.
    clearPriceRegisters();
    // Used only in the not-found message.
    const std::string item = xLinkCode.empty() ? xStockCode : xLinkCode;
    try {
        TQuery& q = loadQuery();
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM STKPrice WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(orDefault(xCO, gCO)));
        q.SQL.Add(" AND [Branch] = " + quote(orDefault(xBranch, gStkBranch)));
        q.SQL.Add(" AND [StockCode] = " + quote(xStockCode));
        q.SQL.Add(" AND [LinkCode] = " + quote(xLinkCode));
        q.SQL.Add(" AND [PriceCode] = " + quote(xPriceCode));
        // The latest window first, then the latest row: the same rows always
        // give the same price.
        q.SQL.Add(" ORDER BY [FromDate] DESC, [RecID] DESC");
        q.Open();
        if (q.Eof()) {
            q.Close();
            gErrorMsg = "Failed to retrieve stock price. Reason: The price for item \"" + item + "\" with price code \"" +
                        xPriceCode + "\" was not found.";
            return false;
        }
        // Computed once, so every row in the call is tested against the same day.
        const std::string today = sk_Today();
        for (; !q.Eof(); q.Next()) {
            const std::string from = comparableDate(q.FieldByName("FromDate").AsString());
            const std::string toText = q.FieldByName("ToDate").AsString();
            const bool openEnded = sfg_Trim(toText).empty();
            // An empty FromDate becomes the empty string, which sorts before any date, so it
            // always passes this test.
            if (from > today) continue;
            // ToDate is inclusive: a row ending today is still used, and only an end earlier than
            // today skips it.
            if (!openEnded && comparableDate(toText) < today) continue;
            // The raw stored text is kept, not the normalised form used for the comparison.
            gPFromDate = q.FieldByName("FromDate").AsString();
            gPToDate = toText;
            gPExcl = q.FieldByName("Excl").AsFloat();
            gPIncl = q.FieldByName("Incl").AsFloat();
            gPMUP = q.FieldByName("MUP").AsFloat();
            gPGP = q.FieldByName("GP").AsFloat();
            gPDiscP = q.FieldByName("DiscP").AsFloat();
            gPDiscV = q.FieldByName("DiscV").AsFloat();
            gPMaxDiscP = q.FieldByName("MaxDiscP").AsFloat();
            gPMaxDiscV = q.FieldByName("MaxDiscV").AsFloat();
            gPDefaultMUP = q.FieldByName("DefaultMUP").AsFloat();
            gPDefaultGP = q.FieldByName("DefaultGP").AsFloat();
            gPPriceRule = q.FieldByName("PriceRule").AsString();
            gPRounding = q.FieldByName("Rounding").AsString();
            gIRecID = q.FieldByName("RecID").AsInteger();
            // The rows arrive with the latest FromDate first, so the first row valid today is the
            // one kept.
            break;
        }
        q.Close();
    } catch (const DbError& e) {
        closeLoadQuery();
        clearPriceRegisters();
        gErrorCode = 1;
        gErrorMsg = std::string("[sk_GetSellPrice] Error retrieving stock price. Reason: ") + e.what();
        return false;
    }
    return true;
}

double sk_CalcSalesOrderQty(const std::string& xStockCode, const std::string& xWH) {
    double result = 0;
    gErrorCode = 0;
    gErrorMsg.clear();
    try {
        TQuery& q = loadQuery();
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT T0.StockCode, T0.LinkCode, T0.Units, T2.QtyDecimal,");
        // The invoiced quantity is capped at the ordered quantity, so an over-invoiced line adds
        // nothing. For example, Quantity 5 with QtyInvoice 2 and Units 12 gives (5-2)*12 = 36, and
        // Quantity 5 with QtyInvoice 7 gives 0.
        q.SQL.Add(" (SUM(T0.Quantity - CASE WHEN T0.QtyInvoice > T0.Quantity ");
        q.SQL.Add(" THEN T0.Quantity ELSE T0.QtyInvoice END) * T0.Units) AS [QtyBalance] ");
        q.SQL.Add(" FROM ORDDetails T0 WITH (NOLOCK)");
        q.SQL.Add(" INNER JOIN ORDHeader T1");
        q.SQL.Add("    ON T1.CO = T0.CO");
        q.SQL.Add("   AND T1.Branch = T0.Branch");
        q.SQL.Add("   AND T1.TxTp = T0.TxTp");
        q.SQL.Add("   AND T1.DocNo = T0.DocNo");
        // The status is compared with a quoted "8", so the comparison follows the column's type on
        // the server.
        q.SQL.Add("   AND T1.Status < " + quote("8"));
        // The items are those of the branch that holds the stock: an order
        // line's source branch need not keep an item master of its own.
        q.SQL.Add(" INNER JOIN STKMaster T2");
        q.SQL.Add("    ON T2.CO = T0.CO");
        q.SQL.Add("   AND T2.Branch = " + quote(gStkBranch));
        q.SQL.Add("   AND T2.StockCode = T0.StockCode");
        q.SQL.Add("   AND T2.LinkCode = T0.LinkCode");
        q.SQL.Add(" WHERE T0.CO = " + quote(gCO));
        q.SQL.Add("   AND T0.Branch = " + quote(gDebBranch));
        q.SQL.Add("   AND T0.TxTp = " + quote("DEBSOR"));
        q.SQL.Add("   AND T0.StockCode = " + quote(xStockCode));
        if (!sfg_Trim(xWH).empty()) q.SQL.Add("   AND T0.WH = " + quote(xWH));
        // Lines with different Units or QtyDecimal form separate groups, and each group is rounded
        // before being added to the total.
        q.SQL.Add(" GROUP BY T0.StockCode, T0.LinkCode, T0.Units, T2.QtyDecimal");
        q.Open();
        for (; !q.Eof(); q.Next()) {
            long long decimals = q.FieldByName("QtyDecimal").AsInteger();
            // The decimal count is clamped to 0..10 before it is passed to sfg_RoundTo.
            if (decimals < 0) decimals = 0;
            if (decimals > 10) decimals = 10;
            result += sfg_RoundTo(q.FieldByName("QtyBalance").AsFloat(), static_cast<int>(decimals));
        }
        q.Close();
    } catch (const DbError& e) {
        closeLoadQuery();
        result = 0;
        gErrorCode = 1;
        gErrorMsg = "[sk_CalcSalesOrderQty] SQL Error on Table: ORDDetails :-" + kCR + e.what();
        // Unlike the other reads here, this failure is also written to the activity log.
        syss_WriteMemo(gErrorMsg, lmtError, ldNone);
    }
    return result;
}

void sk_ResetGlobals() { clearPriceRegisters(); }

}  // namespace tobrix
