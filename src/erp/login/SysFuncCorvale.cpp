/*
 * Keeps the login's three reference tables as global grids whose row 0 holds the titles, and reads
 * them. Loaders elsewhere clear a grid, call sfcor_AppendRow for each record and write its cells.
 * sfcor_GetParam and sfcor_GetVATRate then scan every data row and keep the last match. Both
 * readers return their empty result while a grid still lacks its columns, so sfcor_InitSystem has
 * to run before any load or read.
 */
#include "erp/login/SysFuncCorvale.h"

#include <cstdlib>

#include "db/SysFuncGlobal.h"

namespace tobrix {

TGrid grdParams(4, 2);
TGrid grdVATRate(5, 2);
TGrid grdAccess(3, 2);

namespace {

// Sets the column count from the titles and leaves exactly one data row, blanked, so a grid starts
// as a title row plus one empty row.
void setHeader(TGrid& g, std::initializer_list<const char*> titles) {
    g.SetColCount(static_cast<int>(titles.size()));
    g.SetRowCount(2);
    int c = 0;
    for (const char* t : titles) g.Cells(c++, 0) = t;
    g.ClearRow(1);
}

// Whole-number text as an integer; anything else gives `fallback`.
long long cellInt(const std::string& s, long long fallback) {
    const std::string t = sfg_Trim(s);
    if (t.empty()) return fallback;
    char* end = nullptr;
    // The end check rejects trailing text: " 12 " trims to 12 and gives 12, while "12a" gives the
    // fallback.
    const long long v = std::strtoll(t.c_str(), &end, 10);
    return (end && *end == '\0') ? v : fallback;
}

// Same parsing as cellInt for a float, except that blank or unparsable text gives 0.0.
double cellFloat(const std::string& s) {
    const std::string t = sfg_Trim(s);
    if (t.empty()) return 0.0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return (end && *end == '\0') ? v : 0.0;
}

}  // namespace

void sfcor_InitSystem() {
    setHeader(grdParams, {"ModCode", "ParamNo", "ParamName", "ParamValue"});
    setHeader(grdVATRate, {"VATCode", "Description", "VATRate", "FromDate", "ToDate"});
    setHeader(grdAccess, {"ModCode", "AccessNo", "AccessValue"});
}

void sfcor_DestroyGlobalGrids() { sfcor_InitSystem(); }

int sfcor_AppendRow(TGrid& xGrid) {
    if (xGrid.RowCount() < 2) {
        xGrid.SetRowCount(2);
        return 1;
    }
    // Right after clearing, the grid has two rows and a blank first cell, so that blank row takes
    // the first record instead of a new row being added.
    if (sfg_Trim(xGrid.Cells(0, 1)).empty() && xGrid.RowCount() == 2) return 1;
    xGrid.AddRow();
    return xGrid.RowCount() - 1;
}

std::string sfcor_GetParam(const std::string& xParamCode, int xParamNo) {
    std::string result;
    if (grdParams.ColCount() <= kParValue) return result;
    const std::string code = sfg_Upper(xParamCode);
    for (int r = 1; r < grdParams.RowCount(); ++r) {
        if (grdParams.Cells(kParCode, r) != code) continue;
        // A blank or non-numeric number cell reads as -1, so it matches only a request for number
        // -1.
        if (cellInt(grdParams.Cells(kParNo, r), -1) != xParamNo) continue;
        result = grdParams.Cells(kParValue, r);
    }
    return result;
}

double sfcor_GetVATRate(const std::string& xVATCode, const std::string& xDate) {
    double result = 0.0;
    if (grdVATRate.ColCount() <= kVatTo) return result;
    std::string date = xDate;
    if (sfg_Trim(date).empty()) {
        date = sfg_GetServerDate();
        if (date == "Not Found") return result;  // no date to compare with
    }
    const std::string code = sfg_Trim(xVATCode);
    for (int r = 1; r < grdVATRate.RowCount(); ++r) {
        if (sfg_Trim(grdVATRate.Cells(kVatCode, r)) != code) continue;
        std::string from = grdVATRate.Cells(kVatFrom, r);
        std::string to = grdVATRate.Cells(kVatTo, r);
        // Dates compare as "yyyy/mm/dd" text, so a blank bound is replaced by a far date and the
        // range becomes open on that side.
        if (sfg_Trim(from).empty()) from = "2000/01/01";
        if (sfg_Trim(to).empty()) to = "2100/01/01";
        if (from <= date && date <= to) result = cellFloat(grdVATRate.Cells(kVatRate, r));
    }
    return result;
}

}  // namespace tobrix
