#include "erp/posting/SysDEBBalance_ReCalc.h"

#include <array>
#include <cmath>
#include <vector>

#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"

namespace tobrix {

std::string dbal_Account;
int dbal_MinAP = 0;
int dbal_AP = 0;
double dbal_Credits = 0;
bool dbal_ReplaceRow = false;

namespace {

// The working table: one row per SysAP period from dbal_MinAP to dbal_AP,
// ascending; it lives only while one period is computed. The movements are
// summed to three decimals by the database and held here in thousandths, so
// that the ageing is exact: a carry that uses up a bucket to the last
// thousandth leaves exactly 0, and a bucket is the decimal result of its
// movements whatever the order of the additions (binary fractions would make
// 0.1 + 0.2 - 0.3 a tiny non-zero and could tip a tie at the third decimal).
struct TDebBalancePeriod {
    int AP = 0;
    int Age = 0;
    long long Debits = 0;   // thousandths
    long long Credits = 0;  // thousandths, negative
};

long long thousandths(double v) { return std::llround(v * 1000); }
double fromThousandths(long long v) { return static_cast<double>(v) / 1000; }
std::vector<TDebBalancePeriod> gWorkingTable;

TQuery& storeQuery(TQuery TgData::*query) {
    if (!gData) throw DbError("The store data module is not available.");
    return gData->*query;
}

void closeQuery(TQuery TgData::*query) {
    if (gData) (gData->*query).Close();
}

std::string quotedNumber(long long n) { return quote(std::to_string(n)); }
std::string quotedAmount(double v) { return quote(sfg_FloatToStr(sfg_RoundTo(v, 2))); }

struct WorkingTableScope {
    ~WorkingTableScope() { gWorkingTable.clear(); }
};

// The debits (thousandths) of the rows of the working table whose age is k (1..8).
long long debitsOfAge(int k) {
    long long sum = 0;
    for (const TDebBalancePeriod& row : gWorkingTable)
        if (row.Age == k) sum += row.Debits;
    return sum;
}

// The statement that writes the row: an update of the existing row, or an
// insert when there is none, as one statement.
std::string balanceRowSQL(const std::array<double, 8>& d, const std::array<double, 8>& b) {
    const std::string c = quote(gCO), br = quote(gDebBranch), a = quote(dbal_Account), p = quotedNumber(dbal_AP);
    const std::string date = quote(sfg_Date(0)), time = quote(sfg_Time()), user = quote(gUserCode),
                      machine = quote(gPCName);
    const std::string where =
        " WHERE [CO] = " + c + "   AND [Branch] = " + br + "   AND [Account] = " + a + "   AND [AP] = " + p;
    static const char* const dNames[8] = {"DCurr", "D030", "D060", "D090", "D120", "D150", "D180", "Dover"};
    static const char* const bNames[8] = {"BCurr", "B030", "B060", "B090", "B120", "B150", "B180", "BOver"};

    std::string sql = "IF EXISTS ( SELECT [RecID] FROM DEBBalance WITH (NOLOCK)" + where + " ) ";
    sql += " UPDATE DEBBalance SET ";
    for (int k = 0; k < 8; ++k) sql += std::string(" [") + dNames[k] + "] = " + quotedAmount(d[k]) + ",";
    for (int k = 0; k < 8; ++k) sql += std::string(" [") + bNames[k] + "] = " + quotedAmount(b[k]) + ",";
    sql += " [DTODate] = " + date + ",";
    sql += " [DTOTime] = " + time + ",";
    sql += " [DTOUser] = " + user + ",";
    sql += " [DTOMacID] = " + machine;
    sql += where;
    sql += " ELSE INSERT INTO DEBBalance ( [CO],[Branch],[DebtorType],[Account],[AP],[DCurr],[D030],[D060],[D090],"
           "[D120],[D150],[D180],[Dover],[PDC],[DTODate],[DTOTime],[DTOUser],[DTOMacID],[BCurr],[B030],[B060],"
           "[B090],[B120],[B150],[B180],[BOver] ) VALUES ( ";
    sql += c + "," + br + "," + quote("D") + "," + a + "," + p;
    for (int k = 0; k < 8; ++k) sql += "," + quotedAmount(d[k]);
    sql += "," + quote("0") + "," + date + "," + time + "," + user + "," + machine;
    for (int k = 0; k < 8; ++k) sql += "," + quotedAmount(b[k]);
    sql += ")";
    return sql;
}

}  // namespace

bool dbal_Calculate_Balance() {
    WorkingTableScope scope;
    gWorkingTable.clear();
    try {
        TQuery& q = storeQuery(&TgData::vQuery10);
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [AP] FROM SysAP WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add(" AND [AP] >= " + quotedNumber(dbal_MinAP));
        q.SQL.Add(" AND [AP] <= " + quotedNumber(dbal_AP));
        q.SQL.Add(" ORDER BY [AP] ");
        q.Open();
        if (q.Eof()) {
            q.Close();
            gErrorMsg = "[dbal_Calculate_Balance] Error getting accounting period. Reason: Accounting period was not found";
            return false;
        }
        for (; !q.Eof(); q.Next()) gWorkingTable.push_back({static_cast<int>(q.FieldByName("AP").AsInteger()), 0, 0, 0});
        q.Close();
    } catch (const DbError& e) {
        closeQuery(&TgData::vQuery10);
        gErrorMsg = "[dbal_Calculate_Balance] Error getting accounting period. Reason: " + std::string(e.what());
        return false;
    }
    return dbal_Calc_Period_Balances();
}

bool dbal_Calc_Period_Balances() {
    // P0 is the computed period, P1 to P6 the SysAP periods before it.
    std::array<int, 7> P{};
    P[0] = dbal_AP;
    for (int k = 1; k < 7; ++k) {
        if (P[k - 1] == 0) break;  // nothing lies before "no period"
        P[k] = sld_GetPrevAP(P[k - 1], 1);
        // Below an existing period the look-up can only fail on a database
        // error; a missing earlier period is 0 without an error.
        if (gErrorCode == 1) {
            gErrorMsg = "[dbal_Calc_Period_Balances] " + gErrorMsg;
            return false;
        }
    }

    try {
        TQuery& q = storeQuery(&TgData::vQuery14);
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT [Account], [AP], ROUND(SUM(CASE WHEN DrCr =" + quote("D") +
                  " THEN Amount ELSE 0 END),3) AS [Debits], ROUND(SUM(CASE WHEN DrCr =" + quote("D") +
                  " THEN 0 ELSE Amount *-1 END),3) AS [Credits]");
        q.SQL.Add("  FROM DEBTxan WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
        q.SQL.Add("   AND [Account] = " + quote(dbal_Account));
        q.SQL.Add("   AND [AP] <= " + quotedNumber(dbal_AP));
        q.SQL.Add(" GROUP BY [Account], [AP]");
        q.SQL.Add(" ORDER BY [AP]");
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const long long ap = q.FieldByName("AP").AsInteger();
            const long long debits = thousandths(q.FieldByName("Debits").AsFloat());
            const long long credits = thousandths(q.FieldByName("Credits").AsFloat());
            // Periods outside the working table (not in SysAP) are ignored.
            for (TDebBalancePeriod& row : gWorkingTable) {
                if (row.AP != ap) continue;
                row.Debits = debits;
                row.Credits = credits;
            }
        }
        q.Close();
    } catch (const DbError& e) {
        closeQuery(&TgData::vQuery14);
        gErrorMsg = "[dbal_Calc_Period_Balances] Error getting debtors transaction records. Reason: " +
                    std::string(e.what());
        return false;
    }

    long long credits = 0;
    for (const TDebBalancePeriod& row : gWorkingTable) credits += row.Credits;
    dbal_Credits = fromThousandths(credits);

    // Ages: the last row (P0) is 1, each earlier row one more, up to 8.
    int age = 1;
    for (auto it = gWorkingTable.rbegin(); it != gWorkingTable.rend(); ++it) {
        it->Age = age;
        if (age < 8) ++age;
    }

    // Debit buckets, then the credits applied oldest bucket first.
    std::array<long long, 8> aged{};
    for (int k = 1; k <= 8; ++k) aged[k - 1] = debitsOfAge(k);
    long long rest = credits;
    for (int k = 8; k >= 1; --k) {
        const long long v = rest + aged[k - 1];
        if (v < 0) {
            aged[k - 1] = 0;
            rest = v;
        } else {
            aged[k - 1] = v;
            rest = 0;
        }
    }
    aged[0] += rest;
    std::array<double, 8> d{};
    for (int k = 0; k < 8; ++k) d[k] = fromThousandths(aged[k]);

    // B balances: P0 to P6 one period each, then everything before P6.
    std::array<double, 8> b{};
    for (int k = 0; k < 8; ++k) {
        b[k] = k < 7 ? dbal_Calc_Balance_By_Period(P[k], "N") : dbal_Calc_Balance_By_Period(P[6], "Y");
        if (gErrorCode == 1) return false;
    }

    if (dbal_ReplaceRow) {
        sfg_AddSQL("DELETE FROM DEBBalance WHERE [CO] = " + quote(gCO) + "   AND [Branch] = " + quote(gDebBranch) +
                       "   AND [Account] = " + quote(dbal_Account) + "   AND [AP] = " + quotedNumber(dbal_AP),
                   "NEW");
        sfg_AddSQL(balanceRowSQL(d, b));
    } else {
        sfg_AddSQL(balanceRowSQL(d, b), "NEW");
    }
    if (!gData) {
        sfg_ClearSQL();
        gErrorMsg = "[dbal_Calc_Period_Balances] The store data module is not available.";
        return false;
    }
    return gData->cor_ExecSQL(1);
}

double dbal_Calc_Balance_By_Period(int xAP, const std::string& xLastPeriod) {
    gErrorCode = 0;
    gErrorMsg.clear();
    try {
        TQuery& q = storeQuery(&TgData::vLoadQuery2);
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT ROUND(SUM(CASE WHEN DrCr = " + quote("D") +
                  " THEN Balance ELSE Balance*-1 END),2) AS [Balance]  FROM DEBTxan WITH (NOLOCK) ");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [Branch] = " + quote(gDebBranch));
        q.SQL.Add("   AND [Account] = " + quote(dbal_Account));
        q.SQL.Add(xLastPeriod == "N" ? " AND [AP] = " + quotedNumber(xAP) : " AND [AP] < " + quotedNumber(xAP));
        q.Open();
        const double balance = q.Eof() ? 0 : q.FieldByName("Balance").AsFloat();
        q.Close();
        return balance;
    } catch (const DbError& e) {
        closeQuery(&TgData::vLoadQuery2);
        gErrorCode = 1;
        gErrorMsg = "[dbal_Calc_Balance_By_Period] Error getting debtors balance by period: " + std::string(e.what());
        return 0;
    }
}

void dbal_ResetGlobals() {
    dbal_Account.clear();
    dbal_MinAP = 0;
    dbal_AP = 0;
    dbal_Credits = 0;
    dbal_ReplaceRow = false;
    gWorkingTable.clear();
}

}  // namespace tobrix
