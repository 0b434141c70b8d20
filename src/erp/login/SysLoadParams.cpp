/*
 * Loads the parameter table grdParams and the per-level value arrays at login, then the tax table
 * grdVATRate. par_LoadParameters runs in a fixed order. First the suite's defaults from
 * vcSysParmControl become the grid's rows. Then the company, branch, user-group and module values
 * from the store database are merged over them, and par_LoadVATRates runs last. Merging replaces
 * the value in the default row with the same key and number, or appends a row when there is none,
 * and also stores the value in that key's TParamArray. Any failing step sets gErrorMsg and stops
 * the load with false, leaving the grids partly filled.
 */
#include "erp/login/SysLoadParams.h"

#include <map>

#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"

namespace tobrix {

TParamArray gParam_CO, gParam_Branch, gParam_CRD, gParam_STK, gParam_DEB, gParam_POS, gParam_PUR, gParam_REP,
    gParam_GSM, gParam_UTL, gParam_GLG, gParam_TIL, gParam_COF, gParam_SYS;
// The company and branch of the last par_LoadParameters call; they are set even when that load
// fails.
std::string par_CO, par_Branch;

namespace {

// The store-value array of a level or module key; nullptr for keys without one.
TParamArray* paramArray(const std::string& key) {
    // Keys absent from this map, such as USER and the VIP and SVR modules, are merged into
    // grdParams only.
    static const std::map<std::string, TParamArray*> arrays = {
        {"CO", &gParam_CO},   {"BRANCH", &gParam_Branch}, {"CRD", &gParam_CRD}, {"STK", &gParam_STK},
        {"DEB", &gParam_DEB}, {"POS", &gParam_POS},       {"PUR", &gParam_PUR}, {"REP", &gParam_REP},
        {"GSM", &gParam_GSM}, {"UTL", &gParam_UTL},       {"GLG", &gParam_GLG}, {"TIL", &gParam_TIL},
        {"COF", &gParam_COF}, {"SYS", &gParam_SYS}};
    auto it = arrays.find(key);
    return it == arrays.end() ? nullptr : it->second;
}

void addParamRow(const std::string& key, long long no, const std::string& name, const std::string& value) {
    const int r = sfcor_AppendRow(grdParams);
    grdParams.Cells(kParCode, r) = key;
    grdParams.Cells(kParNo, r) = std::to_string(no);
    grdParams.Cells(kParName, r) = name;
    grdParams.Cells(kParValue, r) = value;
}

// A store value overrides the default row of the same key and number (whose
// name stays); a value without a default row is added.
void mergeParam(const std::string& key, long long no, const std::string& name, const std::string& value) {
    // Only numbers 1 to 300 are written to the array; other numbers, and keys without an array, go
    // to the grid alone.
    if (TParamArray* arr = paramArray(key); arr && no >= 1 && no <= 300) (*arr)[static_cast<size_t>(no)] = value;
    // Matches the number text written by std::to_string in addParamRow, so 12 finds the cell "12";
    // only the first matching row is updated.
    const std::string noText = std::to_string(no);
    for (int r = 1; r < grdParams.RowCount(); ++r) {
        if (grdParams.Cells(kParCode, r) == key && grdParams.Cells(kParNo, r) == noText) {
            grdParams.Cells(kParValue, r) = value;
            return;
        }
    }
    addParamRow(key, no, name, value);
}

// Runs a SYSParameter query for one level or module and merges its rows.
// Returns the number of rows merged; throws DbError.
int loadStoreLevel(const std::string& xCO, const std::string& xBranch, const std::string& xModCode,
                   const std::string& key, const char* orderBy) {
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL.Clear();
    // Every filter is an exact match: the company level passes an empty branch and module, the
    // branch level an empty module, and every level an empty user code.
    q.SQL.Add("SELECT [ParamNo], [ParamName], [ParamValue] FROM SYSParameter WITH (NOLOCK)");
    q.SQL.Add(" WHERE [CO] = " + quote(xCO));
    q.SQL.Add("   AND [Branch] = " + quote(xBranch));
    q.SQL.Add("   AND [ModCode] = " + quote(xModCode));
    q.SQL.Add("   AND [UserCode] = " + quote(""));
    q.SQL.Add(orderBy);
    q.Open();
    int n = 0;
    // Counts every merged row; the company and branch levels test this count, while the modules
    // ignore it.
    for (; !q.Eof(); q.Next(), ++n)
        mergeParam(key, q.FieldByName("ParamNo").AsInteger(), q.FieldByName("ParamName").AsString(),
                   q.FieldByName("ParamValue").AsString());
    q.Close();
    return n;
}

bool loadDefaults() {
    // Defaults come from the common database through cData, and the store values later come from
    // gData; par_LoadParameters checks that both exist before calling here.
    TQuery& q = cData->vcLoadQuery1;
    try {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM vcSysParmControl WITH (NOLOCK)");
        q.SQL.Add(" WHERE [Suite] = " + quote(gSuite));
        q.SQL.Add(" ORDER BY [ParmType], [ModCode], [ParmNo] ");
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const std::string type = q.FieldByName("ParmType").AsString();
            std::string key;
            // ParmType picks the grid key: C, B and U are the company, branch and user levels. Any
            // other type is keyed by its trimmed module code, and mergeParam later matches store
            // values against that key.
            if (type == "C")
                key = "CO";
            else if (type == "B")
                key = "BRANCH";
            else if (type == "U")
                key = "USER";
            else
                key = sfg_Trim(q.FieldByName("ModCode").AsString());
            // Defaults are appended without any matching, and these rows are what mergeParam later
            // finds and overwrites.
            addParamRow(key, q.FieldByName("ParmNo").AsInteger(), q.FieldByName("ParmName").AsString(),
                        q.FieldByName("DefaultValue").AsString());
        }
        q.Close();
    } catch (const DbError& e) {
        q.Close();
        gErrorMsg = "An error occurred while loading default parameters." + kCR + "Error Details: " + e.what();
        return false;
    }
    return true;
}

}  // namespace

bool par_LoadParameters(const std::string& xCO, const std::string& xBranch) {
    par_CO = xCO;
    par_Branch = xBranch;
    if (grdParams.ColCount() <= kParValue) sfcor_InitSystem();
    // Clearing leaves the single blank row that sfcor_AppendRow fills with the first default.
    sfg_ClearGrid(grdParams, false, false);
    if (!cData || !gData) {
        gErrorMsg = "An error occurred while loading default parameters." + kCR + "Error Details: no database";
        return false;
    }
    if (!loadDefaults()) return false;

    // Company and branch levels: both must have rows.
    struct Level {
        bool perBranch;  // false: the company level (empty branch)
        const char* key;
        const char* missing;
        const char* errorWhat;
    };
    // A company or branch level without rows fails the login; a module without rows does not.
    for (const Level& lv : {Level{false, "CO", "System company parameters data not found", "company parameters."},
                            Level{true, "BRANCH", "System branch parameters data not found", "branch parameters."}}) {
        try {
            const int n =
                loadStoreLevel(xCO, lv.perBranch ? xBranch : std::string(), "", lv.key, " ORDER BY [ParamNo]");
            if (n == 0) {
                gErrorMsg = lv.missing;
                return false;
            }
        } catch (const DbError& e) {
            // The query is closed here because loadStoreLevel may throw while its query is still
            // open.
            gData->vLoadQuery1.Close();
            gErrorMsg = std::string("An error occurred while loading ") + lv.errorWhat + kCR + "Error Details: " +
                        e.what();
            return false;
        }
    }

    // User-group level.
    try {
        TQuery& q = gData->vLoadQuery1;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM SYSGrpParam WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(xCO));
        q.SQL.Add("   AND [UserGroup] = " + quote(gUserGroup));
        q.SQL.Add(" ORDER BY [ParamNo]");
        q.Open();
        // An empty group is an error. Group values merge under key USER with an empty name, so a
        // number that has no USER default gets a nameless row.
        if (q.Eof()) {
            q.Close();
            gErrorMsg = "System user group parameters data not found";
            return false;
        }
        for (; !q.Eof(); q.Next())
            mergeParam("USER", q.FieldByName("ParamNo").AsInteger(), "", q.FieldByName("ParamValue").AsString());
        q.Close();
    } catch (const DbError& e) {
        gData->vLoadQuery1.Close();
        gErrorMsg = "An error occurred while loading user group parameters." + kCR + "Error Details: " + e.what();
        return false;
    }

    // Modules: some are company-wide (empty branch), the rest per branch.
    static const std::pair<const char*, bool> modules[] = {
        {"CRD", false}, {"DEB", true}, {"GLG", false}, {"GSM", false}, {"STK", true}, {"POS", true}, {"PUR", true},
        {"REP", true},  {"UTL", true}, {"COF", true},  {"SYS", true},  {"TIL", true}, {"VIP", true}, {"SVR", true}};
    for (const auto& [mod, perBranch] : modules) {
        try {
            loadStoreLevel(xCO, perBranch ? xBranch : std::string(), mod, mod, " ORDER BY [ParamNo] ");
        } catch (const DbError& e) {
            gData->vLoadQuery1.Close();
            gErrorMsg = "An error occurred while loading module parameters." + kCR + "Error Details: " + e.what();
            return false;
        }
    }

    // The parameter load succeeds only if the tax table loads too.
    return par_LoadVATRates();
}

bool par_LoadVATRates() {
    if (grdVATRate.ColCount() <= kVatTo) sfcor_InitSystem();
    sfg_ClearGrid(grdVATRate, false, false);
    if (!gData) {
        gErrorMsg = "An error occurred while loading system tax codes." + kCR + "Error Details: no database";
        return false;
    }
    TQuery& q = gData->vLoadQuery1;
    try {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM SysTax WITH (NOLOCK)");
        // SeqNo order matters: sfcor_GetVATRate keeps the last matching row, so where date ranges
        // overlap, the highest SeqNo wins.
        q.SQL.Add(" ORDER BY [SeqNo] ");
        q.Open();
        if (q.Eof()) {
            q.Close();
            gErrorMsg = "System tax codes data not found";
            return false;
        }
        for (; !q.Eof(); q.Next()) {
            const std::string code = q.FieldByName("TaxCode").AsString();
            const std::string desc = q.FieldByName("TaxDesc").AsString();
            const double rate = q.FieldByName("TaxRate").AsFloat();
            const std::string from = q.FieldByName("FromDate").AsString();
            const std::string to = q.FieldByName("ToDate").AsString();
            const int r = sfcor_AppendRow(grdVATRate);
            grdVATRate.Cells(kVatCode, r) = code;
            grdVATRate.Cells(kVatDesc, r) = desc;
            // The rate is kept as text and parsed back with strtod by sfcor_GetVATRate, which
            // reads any text strtod cannot fully consume as 0.
            grdVATRate.Cells(kVatRate, r) = sfg_FloatToStr(rate);
            grdVATRate.Cells(kVatFrom, r) = from;
            grdVATRate.Cells(kVatTo, r) = to;
        }
        q.Close();
    } catch (const DbError& e) {
        q.Close();
        gErrorMsg = "An error occurred while loading system tax codes." + kCR + "Error Details: " + e.what();
        return false;
    }
    return true;
}

void par_ResetGlobals() {
    // Blanks every array here and the remembered company and branch; the grids are left as they
    // are.
    for (TParamArray* a : {&gParam_CO, &gParam_Branch, &gParam_CRD, &gParam_STK, &gParam_DEB, &gParam_POS, &gParam_PUR,
                           &gParam_REP, &gParam_GSM, &gParam_UTL, &gParam_GLG, &gParam_TIL, &gParam_COF, &gParam_SYS})
        a->fill(std::string());
    par_CO.clear();
    par_Branch.clear();
}

}  // namespace tobrix
