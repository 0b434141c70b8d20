/*
 * Builds grdAccess in three layers. First it adds one row per right of the suite from vcSysAccess
 * in the common database. Then, for each module, it applies the user group's options from
 * SYSGrpAccess, followed by the user's own options at the branch from SYSUserAccess. Each layer
 * only rewrites the value of a row that already exists, matched on module and number, so the later
 * layer wins and rights missing from the suite's list never appear. A failed group query keeps the
 * module's values so far; a failed user query ends the load with false.
 */
#include "erp/login/SysLoadAccess.h"

#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"

namespace tobrix {

namespace {

// Replaces the value of the default row of (module, number); a right
// without a default row is ignored.
void setRight(const std::string& mod, long long no, const std::string& value) {
    // Numbers compare as text written by std::to_string, exactly as acc_LoadAccess stores them, so
    // 7 matches the cell "7".
    const std::string noText = std::to_string(no);
    for (int r = 1; r < grdAccess.RowCount(); ++r) {
        if (grdAccess.Cells(kAccMod, r) == mod && grdAccess.Cells(kAccNo, r) == noText) {
            grdAccess.Cells(kAccValue, r) = value;
            return;
        }
    }
}

void overlay(TQuery& q, const std::string& mod) {
    // Walks the open result from its current row to the end; the caller opens and closes the
    // query.
    for (; !q.Eof(); q.Next())
        setRight(mod, q.FieldByName("AccessNo").AsInteger(), q.FieldByName("Options").AsString());
}

}  // namespace

bool acc_LoadAccess(const std::string& xCO, const std::string& xBranch, const std::string& xUserCode) {
    // Builds the header first when the grid has too few columns, so the cell writes below stay in
    // range.
    if (grdAccess.ColCount() <= kAccValue) sfcor_InitSystem();
    sfg_ClearGrid(grdAccess, false, false);
    if (!cData || !gData) {
        gErrorMsg = "An error occurred while loading default access codes." + kCR + "Error Details: no database";
        return false;
    }

    // The suite's rights, all refused except the utilities for the system user.
    TQuery& dq = cData->vcLoadQuery1;
    try {
        dq.Close();
        dq.SQL.Clear();
        dq.SQL.Add("SELECT * FROM vcSysAccess WITH (NOLOCK)");
        dq.SQL.Add(" WHERE [Suite] = " + quote(gSuite));
        dq.SQL.Add(" ORDER BY [ModCode], [AccessNo]");
        dq.Open();
        // An empty suite list is an error, since the overlays would then find no row to set.
        if (dq.Eof()) {
            dq.Close();
            gErrorMsg = "System default access codes not found";
            return false;
        }
        for (; !dq.Eof(); dq.Next()) {
            const std::string mod = dq.FieldByName("ModCode").AsString();
            const long long no = dq.FieldByName("AccessNo").AsInteger();
            const int r = sfcor_AppendRow(grdAccess);
            grdAccess.Cells(kAccMod, r) = mod;
            grdAccess.Cells(kAccNo, r) = std::to_string(no);
            // Every right starts refused except the utility module's rights, which start granted
            // only for the user code SYSTEM.
            grdAccess.Cells(kAccValue, r) = (mod == "UTL" && xUserCode == "SYSTEM") ? "Y" : "N";
        }
        dq.Close();
    } catch (const DbError& e) {
        dq.Close();
        gErrorMsg = "An error occurred while loading default access codes." + kCR + "Error Details: " + e.what();
        return false;
    }

    static const char* const modules[] = {"BUD", "CRD", "STK", "DEB", "POS", "PUR", "REP", "GSM", "UTL",
                                          "GLG", "RTN", "TIL", "FIX", "FLT", "SEC", "VPN", "COF", "VIP",
                                          "RTB", "SYS", "VIP", "OCO", "SVM", "WKS", "SER"};
    TQuery& q = gData->vLoadQuery1;
    for (const char* mod : modules) {
        // Group rights; a failure here leaves the defaults of this module.
        try {
            q.Close();
            q.SQL.Clear();
            q.SQL.Add("SELECT [AccessNo], [Options] FROM SYSGrpAccess WITH (NOLOCK)");
            q.SQL.Add(" WHERE [CO] = " + quote(xCO));
            q.SQL.Add("   AND [UserGroup] = " + quote(gUserGroup));
            q.SQL.Add("   AND [ModCode] = " + quote(mod));
            q.SQL.Add(" ORDER BY [AccessNo]");
            q.Open();
            overlay(q, mod);
        } catch (const DbError&) {
        }
        // Runs on both the normal path and the swallowed-error path, so q is closed before the
        // user query reuses it.
        q.Close();

        // The user's own rights at the branch override the group's.
        try {
            q.SQL.Clear();
            q.SQL.Add("SELECT [AccessNo], [Options] FROM SYSUserAccess WITH (NOLOCK)");
            q.SQL.Add(" WHERE [CO] = " + quote(xCO));
            q.SQL.Add("   AND [Branch] = " + quote(xBranch));
            q.SQL.Add("   AND [UserCode] = " + quote(xUserCode));
            q.SQL.Add("   AND [ModCode] = " + quote(mod));
            q.SQL.Add(" ORDER BY [AccessNo]");
            q.Open();
            overlay(q, mod);
            q.Close();
        } catch (const DbError& e) {
            q.Close();
            gErrorMsg =
                "An error occurred while loading system user access codes." + kCR + "Error Details: " + e.what();
            return false;
        }
    }
    return true;
}

}  // namespace tobrix
