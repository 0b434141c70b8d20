#include "erp/login/SysLoadData.h"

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

TQuery& loadQuery() {
    if (!gData) throw DbError("The store data module is not available.");
    return gData->vLoadQuery1;
}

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
    try {
        TQuery& q = loadQuery();
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("EXEC CORVALE_GENERATE_NUMBER " + quote(xCO) + "," + quote(xBranch) + "," + quote(xModCode) + "," +
                  quote(xTxTp));
        q.Open();
        const long long number = q.Eof() ? 0 : q.FieldByName("Number").AsInteger();
        q.Close();
        result = std::to_string(number);
        if (number == 0) gErrorMsg = "Failed to generate document number (" + xTxTp + ").";
    } catch (const DbError& e) {
        if (gData) gData->vLoadQuery1.Close();
        result = "0";
        failLookup("An error occurred while generating document number." + kCR + "Error Details: " + e.what());
    }
    return result;
}

int sld_GetPeriod(const std::string& xDate) {
    startLookup();
    sfg_ResetParamFields("");
    int result = 0;
    try {
        TQuery& q = loadQuery();
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM SysAP WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [FromDate] <= " + quote(xDate));
        q.SQL.Add("   AND [ToDate] >= " + quote(xDate));
        q.Open();
        if (q.Eof()) {
            failLookup("Accounting period for : " + xDate + " was not found");
        } else {
            const int ap = static_cast<int>(q.FieldByName("AP").AsInteger());
            gSParam1 = q.FieldByName("FromDate").AsString();
            gSParam2 = q.FieldByName("ToDate").AsString();
            gSParam3 = q.FieldByName("APActive").AsString();
            gSParam4 = q.FieldByName("APOpen").AsString();
            result = ap;
        }
        q.Close();
    } catch (const DbError& e) {
        if (gData) gData->vLoadQuery1.Close();
        result = 0;
        failLookup("An error occurred while accessing account period data" + kCR + "Error details: " + e.what());
    }
    return result;
}

int sld_GetPrevAP(int xAP, int xAPCnt) {
    startLookup();
    if (xAPCnt < 0) return 0;  // no period lies a negative number of steps back
    int result = 0;
    try {
        TQuery& q = loadQuery();
        q.Close();
        q.SQL.Clear();
        // Widened so that a count near the integer limit cannot overflow.
        q.SQL.Add("SELECT TOP(" + std::to_string(static_cast<long long>(xAPCnt) + 10) +
                  ") [AP], [FromDate], [ToDate] ");
        q.SQL.Add("  FROM SysAP WITH (NOLOCK) ");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [AP] <= " + quote(std::to_string(xAP)));
        q.SQL.Add(" ORDER BY [AP] DESC");
        q.Open();
        if (q.Eof()) {
            failLookup("Faild to get previous accounting period. Reason: No data not found for accounting period <= \"" +
                       std::to_string(xAP) + "\".");
        }
        for (int count = 0; !q.Eof(); q.Next(), ++count) {
            if (count == xAPCnt) {
                setPeriodRegisters(q);
                result = static_cast<int>(gIParam1);
                break;
            }
        }
        q.Close();
    } catch (const DbError& e) {
        if (gData) gData->vLoadQuery1.Close();
        result = 0;
        failLookup("[sld_GetPrevAP] Error accessing previous account period data. Reason: " + std::string(e.what()));
    }
    return result;
}

int sld_GetNextAP(int xAP) {
    startLookup();
    int result = 0;
    try {
        TQuery& q = loadQuery();
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT TOP(1) [AP], [FromDate], [ToDate]");
        q.SQL.Add("  FROM SysAP WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [AP] > " + quote(std::to_string(xAP)));
        q.SQL.Add(" ORDER BY [AP]");
        q.Open();
        if (!q.Eof()) {
            setPeriodRegisters(q);
            result = static_cast<int>(gIParam1);
        }
        q.Close();
    } catch (const DbError& e) {
        if (gData) gData->vLoadQuery1.Close();
        result = 0;
        failLookup("Error has occured when getting next accunting period" + kCR + "Error details: " + e.what());
    }
    return result;
}

int sld_GetVIPPoints(long long xVIPNo, const std::string& xModule) {
    startLookup();
    int result = 0;
    try {
        TQuery& q = loadQuery();
        q.Close();
        q.SQL.Clear();
        if (sfg_Trim(xModule) == "GSM")
            q.SQL.Add("EXEC [dbo].GSM_GetVIPPoints " + std::to_string(xVIPNo));
        else
            q.SQL.Add("EXEC [dbo].POS_GetVIPPoints " + std::to_string(xVIPNo));
        q.Open();
        if (!q.Eof()) result = static_cast<int>(q.FieldByName("TotalPoints").AsInteger());
        q.Close();
    } catch (const DbError& e) {
        if (gData) gData->vLoadQuery1.Close();
        result = 0;
        failLookup("Error has occured when getting VIP Points" + kCR + "Error details: " + e.what());
    }
    return result;
}

double sld_GetCCYRate(const std::string& xCCYCode) {
    startLookup();
    sfg_ResetParamFields("");
    double result = 0.0;
    try {
        TQuery& q = loadQuery();
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT T0.[CCYCode], T0.[CCYRateDate], T0.[CCYRate], T1.[CCYName]");
        q.SQL.Add("  FROM SysCurrencyRates T0");
        q.SQL.Add(" INNER JOIN SysCurrencyMst T1");
        q.SQL.Add("    ON T0.[CCYCode] = T1.[CCYCode]");
        q.SQL.Add(" WHERE T0.[CCYCode] = " + quote(xCCYCode));
        q.SQL.Add(" ORDER BY T0.[CCYRateDate] DESC");
        q.Open();
        if (!q.Eof()) {
            const double rate = q.FieldByName("CCYRate").AsFloat();
            gSParam1 = xCCYCode;
            gSParam2 = q.FieldByName("CCYName").AsString();
            gSParam3 = q.FieldByName("CCYRateDate").AsString();
            result = rate;
        }
        q.Close();
    } catch (const DbError& e) {
        if (gData) gData->vLoadQuery1.Close();
        result = 0.0;
        failLookup("Error has occured when getting currency rate details" + kCR + "Error details: " + e.what());
    }
    return result;
}

bool sld_CheckDuplicates(const std::string& xSQL, const std::string& xTable) {
    startLookup();
    bool result = false;
    try {
        TQuery& q = loadQuery();
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(xSQL);
        q.Open();
        result = !q.Eof();
        q.Close();
    } catch (const DbError& e) {
        if (gData) gData->vLoadQuery1.Close();
        result = false;
        failLookup("Error has occured while checking duplicate records in table (" + xTable + ")" + kCR +
                   "Error details: " + e.what());
    }
    return result;
}

long long sld_GetWooAttributeTermID(long long xAppId, long long xAttributeId, const std::string& xName) {
    startLookup();
    sfg_ResetParamFields("");
    long long result = 0;
    try {
        TQuery& q = loadQuery();
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [TermId] FROM WooAttributeTerms WITH (NOLOCK)");
        q.SQL.Add(" WHERE [AppId] = " + quote(std::to_string(xAppId)));
        q.SQL.Add("   AND [AttributeId] = " + quote(std::to_string(xAttributeId)));
        q.SQL.Add("   AND [Name] = " + quote(xName));
        q.Open();
        if (!q.Eof()) result = q.FieldByName("TermId").AsInteger();
        q.Close();
    } catch (const DbError& e) {
        if (gData) gData->vLoadQuery1.Close();
        result = 0;
        failLookup("Error has occured when getting attribute term ID" + kCR + "Error details: " + e.what());
    }
    return result;
}

}  // namespace tobrix
