// The one statement form by which the shop records (orders and their lines,
// customers and their addresses, the taxonomy records) keep their staging
// rows: a row written whether or not it is there yet,
//
//   IF EXISTS ( SELECT [RecID] FROM <table><where> ) UPDATE <table> SET <set><where>
//   ELSE INSERT INTO <table> ( <columns> ) VALUES ( <values>)
//
// Every value is an SQL literal already (quote(), a number the record
// holds as a number): nothing the shop sent goes in as SQL text.
#pragma once

#include <string>
#include <vector>

namespace tobrix {

// A column and its value as an SQL literal.
struct TStagingValue {
    std::string Column;
    std::string Value;
};
using TStagingValues = std::vector<TStagingValue>;

// How the update's SET list is written: the text after "SET" and between
// two entries. The records keep the spacing their statements have always had.
struct TSetForm {
    const char* Lead;
    const char* Separator;
};
inline constexpr TSetForm kSetCompact{" ", ","};     // "SET [a] = 1,[b] = 2"
inline constexpr TSetForm kSetSpaced{" ", ", "};     // "SET [a] = 1, [b] = 2"
inline constexpr TSetForm kSetIndented{"  ", ", "};  // "SET  [a] = 1, [b] = 2"

// " WHERE [a] = 1   AND [b] = 2": the key columns, in order.
std::string woo_KeyWhere(const TStagingValues& xKey);

// The statement for one row of xTable keyed by xWhere (woo_KeyWhere): the
// update sets xSet, the insert writes xInsert.
std::string woo_UpsertSQL(const std::string& xTable, const std::string& xWhere, const TStagingValues& xSet,
                          const TStagingValues& xInsert, TSetForm xForm = kSetCompact);

// woo_UpsertSQL added to the statement list gSQL.
void woo_AddUpsert(const std::string& xTable, const std::string& xWhere, const TStagingValues& xSet,
                   const TStagingValues& xInsert, TSetForm xForm = kSetCompact);

}  // namespace tobrix
