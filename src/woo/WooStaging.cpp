/*
 * Builds the text of one staging-row upsert, an UPDATE when the keyed row exists and an INSERT
 * otherwise, from column and literal lists, and can append it to the global statement list.
 */
#include "woo/WooStaging.h"

#include "db/SysFuncGlobal.h"

namespace tobrix {

std::string woo_KeyWhere(const TStagingValues& xKey) {
    std::string where;
    // The first key column opens with " WHERE", each later one with "   AND"; an empty key yields
    // "".
    for (const TStagingValue& k : xKey)
        where += (where.empty() ? " WHERE [" : "   AND [") + k.Column + "] = " + k.Value;
    return where;
}

std::string woo_UpsertSQL(const std::string& xTable, const std::string& xWhere, const TStagingValues& xSet,
                          const TStagingValues& xInsert, TSetForm xForm) {
    std::string set, names, values;
    for (const TStagingValue& c : xSet)
        set += (set.empty() ? "" : xForm.Separator) + ("[" + c.Column + "] = " + c.Value);
    for (const TStagingValue& c : xInsert) {
        names += (names.empty() ? "[" : ", [") + c.Column + "]";
        // Values are joined by a bare comma, unlike the column names.
        values += (values.empty() ? "" : ",") + c.Value;
    }
    // xWhere appears twice, so the existence test and the update select the same row.
    return "IF EXISTS ( SELECT [RecID] FROM " + xTable + xWhere + " ) UPDATE " + xTable + " SET" + xForm.Lead + set +
           xWhere + " ELSE INSERT INTO " + xTable + " ( " + names + " ) VALUES ( " + values + ")";
}

void woo_AddUpsert(const std::string& xTable, const std::string& xWhere, const TStagingValues& xSet,
                   const TStagingValues& xInsert, TSetForm xForm) {
    sfg_AddSQL(woo_UpsertSQL(xTable, xWhere, xSet, xInsert, xForm));
}

}  // namespace tobrix
