// The in-memory reference tables of the login (parameters, tax rates,
// access rights) and the two readers every other unit uses.
#pragma once

#include <string>

#include "db/TGrid.h"

namespace tobrix {

// Row 0 holds the column titles, data rows start at row 1.
// grdParams:  ModCode | ParamNo | ParamName | ParamValue
// grdVATRate: VATCode | Description | VATRate | FromDate | ToDate
// grdAccess:  ModCode | AccessNo | AccessValue
extern TGrid grdParams;
extern TGrid grdVATRate;
extern TGrid grdAccess;

// Column positions.
enum { kParCode = 0, kParNo = 1, kParName = 2, kParValue = 3 };
enum { kVatCode = 0, kVatDesc = 1, kVatRate = 2, kVatFrom = 3, kVatTo = 4 };
enum { kAccMod = 0, kAccNo = 1, kAccValue = 2 };

// Creates the tables with their header rows and one blank data row.
void sfcor_InitSystem();
// Empties the tables again (window closing, tests).
void sfcor_DestroyGlobalGrids();

// The value of parameter (level or module code, number): the code is
// upper-cased, the last matching row wins, "" when there is none.
std::string sfcor_GetParam(const std::string& xParamCode, int xParamNo);

// The tax rate in percent valid on xDate ("yyyy/mm/dd"; the server date when
// blank): the last matching row in sequence order wins, 0 when none.
double sfcor_GetVATRate(const std::string& xVATCode, const std::string& xDate);

// Adds a data row to a table emptied by sfg_ClearGrid: the first record
// fills the blank row left by the clearing. Returns the row index.
int sfcor_AppendRow(TGrid& xGrid);

}  // namespace tobrix
