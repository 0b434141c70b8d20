/*
 * Builds the store-database parts of a shop product as JSON: categories, tags, attributes with
 * their terms, default and variation attributes, related, up-sell and cross-sell ids, and the meta
 * data with on-hand quantities. Every read is assembled as SQL lines, opened, walked and closed on
 * a cursor of the store data module. Builders share two cursors: outerQuery for a builder's own
 * read, and innerQuery for reads made while an outer cursor is still walking rows
 * (BuildAttributeTerms inside BuildAttributes, and GetMetaValue). A failed read is reported
 * through pub_Fail with the trigger being published. Table and column names that come from
 * configuration are checked against a map parsed once from the bundled ERP DDL before they are put
 * into SQL.
 */
#include "publish/SysProductBuild.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/Schema.h"
#include "db/SchemaDdl.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"
#include "publish/SysPublishFrame.h"

namespace tobrix {

namespace {

// Throws DbError when there is no store data module; callers take the reference before their try
// block, so this error goes to their caller rather than to readFailed.
TQuery& outerQuery() {
    if (!gData) throw DbError("The store data module is not available.");
    return gData->vQuery1;
}

// The cursor of reads made while an outer builder walks its rows.
TQuery& innerQuery() {
    // BuildAttributeTerms and GetMetaValue read here so that the outer cursor keeps its place in
    // the rows it is walking.
    if (!gData) throw DbError("The store data module is not available.");
    return gData->vQuery2;
}

// Each element is added as one SQL line, so the lines carry their own leading blanks to keep words
// apart; closing first lets a cursor left open by another builder be reused.
void openLines(TQuery& q, const std::vector<std::string>& lines) {
    q.Close();
    q.SQL.Clear();
    for (const auto& l : lines) q.SQL.Add(l);
    q.Open();
}

// The application id as a quoted literal, put into every store-table WHERE clause of this file.
std::string appId() { return quote(std::to_string(gAppID)); }

// A builder's read failed: the message goes to the trigger and the log.
bool readFailed(TTrigger& trigger, TQuery& q, const std::string& text, TLogMessageType type) {
    // Closing before reporting frees the shared cursor for the next builder; pub_Fail's result
    // becomes the builder's result.
    q.Close();
    return pub_Fail(trigger, text, type, ldIn);
}

// Appends the element a row gives for each row; true when there was one.
template <typename Fn>
bool eachRow(TQuery& q, Fn&& fn) {
    // The cursor is closed after the walk whether or not there were rows; if fn throws, the
    // caller's catch closes it through readFailed.
    bool any = false;
    for (; !q.Eof(); q.Next()) {
        any = true;
        fn(q);
    }
    q.Close();
    return any;
}

// The read behind the related, up-sell and cross-sell builders: one integer column of the rows for
// the stock code and link code. An empty link code is still compared, so it matches only rows
// whose LinkCode is empty.
bool buildIds(TTrigger& xTrigger, const char* column, const char* table, const std::string& errorText,
              const std::string& xStockCode, const std::string& xLinkCode, TJsonArray& xIDs) {
    TQuery& q = outerQuery();
    try {
        openLines(q, {"SELECT [" + std::string(column) + "] FROM " + table + " WITH (NOLOCK)",
                      " WHERE [AppID] = " + appId(), "   AND [StockCode] = " + quote(xStockCode),
                      "   AND [LinkCode] = " + quote(xLinkCode)});
        // True when at least one id was appended.
        return eachRow(q, [&](TQuery& r) { xIDs.push_back(r.FieldByName(column).AsInteger()); });
    } catch (const DbError& e) {
        return readFailed(xTrigger, q, errorText + e.what(), lmtInformation);
    }
}

// {"id", "name", "option"} elements of term rows joined with their term and attribute names.
void appendTermOptions(TQuery& q, TJsonArray& out) {
    // The query must yield the columns AttributeId, AttributeName and Name; callers compare the
    // array size before and after because nothing is returned.
    eachRow(q, [&](TQuery& r) {
        out.push_back(TJsonArray{{"id", r.FieldByName("AttributeId").AsInteger()},
                                 {"name", r.FieldByName("AttributeName").AsString()},
                                 {"option", r.FieldByName("Name").AsString()}});
    });
}

// The tables and columns of the ERP schema the service knows (bundled DDL).
const std::map<std::string, DdlTable>& schemaTables() {
    // Filled once across threads by call_once; keys are upper-cased table names so lookups ignore
    // case, and emplace keeps the first script's table when two declare the same name.
    static std::map<std::string, DdlTable> tables;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const SchemaFile* f : schema_Files("sqlserver/store/")) {
            try {
                DdlScript script = ddl_Parse(f->content, f->path);
                for (const DdlTable* t : script.tables()) tables.emplace(sfg_Upper(t->name), *t);
            } catch (const DdlError&) {
                // The build checks every script; a script it took cannot fail here.
            }
        }
    });
    return tables;
}

}  // namespace

bool pub_SchemaColumn(const std::string& xTable, const std::string& xColumn, std::string& xDeclaredTable,
                      std::string& xDeclaredColumn) {
    const auto& tables = schemaTables();
    // Only the table name is upper-cased; the column is just trimmed, so its case handling is
    // whatever DdlTable::column does. The outputs carry the names as the DDL declares them, and
    // those are what reach the SQL.
    auto it = tables.find(sfg_Upper(sfg_Trim(xTable)));
    if (it == tables.end()) return false;
    const DdlColumn* c = it->second.column(sfg_Trim(xColumn));
    if (!c) return false;
    xDeclaredTable = it->second.name;
    xDeclaredColumn = c->name;
    return true;
}

// ---- Categories, tags, attributes -----------------------------------------------------

bool BuildCategories(TTrigger& xTrigger, const std::string& xStockCode, TJsonArray& xCategories) {
    // Categories are joined to their names and slugs on AppID and CategoryID, and are not filtered
    // by link code.
    TQuery& q = outerQuery();
    try {
        openLines(q, {"SELECT T0.[CategoryID], T1.[Name], T1.[Slug]", " FROM WooProductCategories T0",
                      "INNER JOIN WooCategories T1", "   ON T1.[AppID] = T0.[AppID]",
                      "  AND T1.[CategoryID] = T0.[CategoryID]", " WHERE T0.[AppID] = " + appId(),
                      "   AND T0.[StockCode] = " + quote(xStockCode)});
        return eachRow(q, [&](TQuery& r) {
            xCategories.push_back(TJsonArray{{"id", r.FieldByName("CategoryID").AsInteger()},
                                             {"name", r.FieldByName("Name").AsString()},
                                             {"slug", r.FieldByName("Slug").AsString()}});
        });
    } catch (const DbError& e) {
        return readFailed(xTrigger, q, std::string("SQL Error Reading Table [WooProductCategories]") + e.what(),
                          lmtInformation);
    }
}

bool BuildTags(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode, TJsonArray& xTags) {
    TQuery& q = outerQuery();
    try {
        std::vector<std::string> lines{"SELECT * FROM WooProductTags", " WHERE [AppID] = " + appId(),
                                       "   AND [StockCode] = " + quote(xStockCode)};
        // With no link code, the tags of every link code of the stock code are read.
        if (!xLinkCode.empty()) lines.push_back("   AND [LinkCode] = " + quote(xLinkCode));
        openLines(q, lines);
        return eachRow(q, [&](TQuery& r) {
            xTags.push_back(TJsonArray{{"id", r.FieldByName("TagID").AsInteger()},
                                       {"name", r.FieldByName("Name").AsString()},
                                       {"slug", r.FieldByName("Slug").AsString()}});
        });
    } catch (const DbError& e) {
        return readFailed(xTrigger, q, std::string("SQL Error Reading Table WooProductTags. ") + e.what(),
                          lmtInformation);
    }
}

bool BuildAttributeTerms(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                         long long xAttributeID, TJsonArray& xAttributeTerms) {
    // The inner cursor is needed because BuildAttributes calls this while its outer cursor walks
    // attribute rows; reopening the outer one would end that walk.
    TQuery& q = innerQuery();
    try {
        openLines(q, {"SELECT T1.Name FROM WooProductAttributeTerms T0", " INNER JOIN WooAttributeTerms T1",
                      "    ON T1.[AppID] = T0.[AppID]", "   AND T1.[AttributeId] = T0.[AttributeId]",
                      "   AND T1.[TermId] = T0.[TermId]", " WHERE T0.AppID = " + appId(),
                      "   AND T0.StockCode = " + quote(xStockCode), "   AND T0.LinkCode = " + quote(xLinkCode),
                      "   AND T0.AttributeId = " + quote(std::to_string(xAttributeID))});
        return eachRow(q, [&](TQuery& r) {
            const std::string name = r.FieldByName("Name").AsString();
            // A linear search keeps each name once in first-read order, e.g. terms Red, Blue, Red
            // give ["Red","Blue"].
            if (std::find(xAttributeTerms.begin(), xAttributeTerms.end(), TJsonArray(name)) == xAttributeTerms.end())
                xAttributeTerms.push_back(name);
        });
    } catch (const DbError& e) {
        return readFailed(xTrigger, q,
                          "[BuildAttributeTerms] - ERROR Reading WooProductAttributeTerms" + kCR + e.what(), lmtError);
    }
}

bool BuildAttributes(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                     TJsonArray& xAttributes) {
    TQuery& q = outerQuery();
    try {
        openLines(q, {"SELECT * FROM WooProductAttributes", " WHERE [AppID] = " + appId(),
                      "   AND [StockCode] = " + quote(xStockCode), "   AND [LinkCode] = " + quote(xLinkCode)});
        // A manual loop instead of eachRow, because each row calls BuildAttributeTerms before the
        // next row is read.
        bool any = false;
        for (; !q.Eof(); q.Next()) {
            any = true;
            const long long id = q.FieldByName("AttributeID").AsInteger();
            TJsonArray element{{"id", id},
                               {"position", q.FieldByName("Position").AsInteger()},
                               {"visible", q.FieldByName("Visible").AsBoolean()},
                               {"variation", q.FieldByName("Variation").AsBoolean()}};
            TJsonArray options = TJsonArray::array();
            // A failed term read is reported by BuildAttributeTerms, and the attribute is still
            // appended, only without "options".
            if (BuildAttributeTerms(xTrigger, xStockCode, xLinkCode, id, options) && !options.empty())
                element["options"] = options;
            xAttributes.push_back(element);
        }
        q.Close();
        // True when attribute rows were found, whatever happened to their terms.
        return any;
    } catch (const DbError& e) {
        return readFailed(xTrigger, q, "[BuildAttributes] - ERROR Reading WooProductAttributes" + kCR + e.what(),
                          lmtError);
    }
}

bool BuildDefaultAttributes(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                            TJsonArray& xDefaultAttributes) {
    TQuery& q = outerQuery();
    try {
        // Only terms flagged IsDefault '1' are read, joined to their term name and attribute name.
        openLines(q, {"SELECT T0.*, T1.Name, T2.Name AS [AttributeName]", "  FROM WooProductAttributeTerms T0",
                      " INNER JOIN WooAttributeTerms T1", "    ON T0.AppID = T1.AppID",
                      "   AND T0.AttributeId = T1.AttributeId", "   AND T0.TermId = T1.TermId",
                      " INNER JOIN WooAttributes T2", "    ON T0.AppID = T2.AppID",
                      "   AND T0.AttributeID = T2.AttributeID", " WHERE T0.AppId = " + appId(),
                      "   AND T0.StockCode = " + quote(xStockCode), "   AND T0.LinkCode = " + quote(xLinkCode),
                      "   AND T0.IsDefault = " + quote("1")});
        // Success means elements were appended by this call, not that the array was non-empty
        // beforehand.
        const size_t before = xDefaultAttributes.size();
        appendTermOptions(q, xDefaultAttributes);
        return xDefaultAttributes.size() > before;
    } catch (const DbError& e) {
        return readFailed(xTrigger, q,
                          "[BuildDefaultAttributes] - ERROR Reading WooProductAttributeTerms" + kCR + e.what(),
                          lmtError);
    }
}

bool BuildVariationAttributes(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                              TJsonArray& xVariationAttributes) {
    TQuery& q = outerQuery();
    try {
        // The same join as the default attributes but with no IsDefault filter, so every term
        // staged for the link code is read.
        openLines(q, {"SELECT T0.*, T1.Name, T2.Name AS [AttributeName] FROM WooProductAttributeTerms T0",
                      " INNER JOIN WooAttributeTerms T1", "    ON T0.AppID = T1.AppID",
                      "   AND T0.AttributeId = T1.AttributeId", "   AND T0.TermId = T1.TermId",
                      " INNER JOIN WooAttributes T2", "    ON T0.AppID = T2.AppID",
                      "   AND T0.AttributeID = T2.AttributeID", " WHERE T0.AppId = " + appId(),
                      "   AND T0.StockCode = " + quote(xStockCode), "   AND T0.LinkCode = " + quote(xLinkCode)});
        const size_t before = xVariationAttributes.size();
        appendTermOptions(q, xVariationAttributes);
        return xVariationAttributes.size() > before;
    } catch (const DbError& e) {
        return readFailed(xTrigger, q,
                          "[BuildVariationAttributes] - ERROR Reading WooProductAttributeTerms" + kCR + e.what(),
                          lmtError);
    }
}

bool BuildRelatedIDs(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                     TJsonArray& xIDs) {
    // The table and column are fixed here; the error text is followed by the database message.
    return buildIds(xTrigger, "RelatedId", "WooRelatedProducts", "SQL Error on Table WooRelatedProducts: ", xStockCode,
                    xLinkCode, xIDs);
}

bool BuildUpSellIDs(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode, TJsonArray& xIDs) {
    return buildIds(xTrigger, "UpSellId", "WooUpSellProducts", "SQL Error on Table WooUpSellProducts: ", xStockCode,
                    xLinkCode, xIDs);
}

bool BuildCrossSellIDs(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                       TJsonArray& xIDs) {
    return buildIds(xTrigger, "CrossSellId", "WooCrossSellProducts",
                    "SQL Error on Table WooCrossSellProducts: ", xStockCode, xLinkCode, xIDs);
}

// ---- Meta data and quantities -------------------------------------------------------------

bool GetMetaValue(const std::string& xBranch, const std::string& xTableName, const std::string& xFieldName,
                  const std::string& xLinkCode, const std::string& xStockCode, std::string& xValue) {
    // xValue starts empty so a failure leaves nothing behind; a blank field name is treated as an
    // empty value that was read.
    xValue.clear();
    const std::string field = sfg_Trim(xFieldName);
    if (field.empty()) return true;
    // "Onhand" is matched ignoring case and is looked up as the literal column Onhand, whose sum
    // is then read.
    const bool onhand = sfg_SameText(field, "Onhand");
    std::string table, column;
    // Only a table and column the ERP schema declares are put into the bracketed SQL; anything
    // else fails before any query runs.
    if (!pub_SchemaColumn(xTableName, onhand ? "Onhand" : field, table, column)) {
        gErrorMsg = "SQL Error on Table: " + xTableName + " :-" + kCR + "The meta field reads column \"" + field +
                    "\" of table \"" + xTableName + "\", which the ERP schema does not have.";
        syss_WriteMemo(gErrorMsg, lmtInformation, ldIn);
        return false;
    }
    // The warehouse of SYS/177 filters only the on-hand sum.
    const std::string wh = sfg_Trim(sfcor_GetParam("SYS", 177));
    TQuery& q = innerQuery();
    try {
        std::vector<std::string> lines;
        if (onhand) {
            // On-hand defaults to "0" for the case where the query yields no row.
            xValue = "0";
            lines = {"SELECT ISNULL(SUM([" + column + "]),0) AS Onhand", "  FROM [" + table + "] WITH (NOLOCK)",
                     " WHERE [CO] = " + quote(gCO), "   AND [Branch] = " + quote(xBranch),
                     "   AND [StockCode] = " + quote(xStockCode)};
            if (!wh.empty()) lines.push_back("   AND [WH] = " + quote(wh));
        } else {
            // A plain field also filters by link code, whereas the on-hand sum covers every link
            // code of the stock code.
            lines = {"SELECT [" + column + "]", "  FROM [" + table + "] WITH (NOLOCK)", " WHERE [CO] = " + quote(gCO),
                     "   AND [Branch] = " + quote(xBranch), "   AND [StockCode] = " + quote(xStockCode),
                     "   AND [LinkCode] = " + quote(xLinkCode)};
        }
        openLines(q, lines);
        // Only the first column of the first row is used; a NULL cell gives "".
        if (!q.Eof() && !q.Result().columns.empty()) {
            const auto& cell = q.Result().rows[0][0];
            xValue = cell ? *cell : std::string();
        }
        q.Close();
        return true;
    } catch (const DbError& e) {
        q.Close();
        xValue.clear();
        gErrorMsg = "SQL Error on Table: " + xTableName + " :-" + kCR + e.what();
        syss_WriteMemo(gErrorMsg, lmtInformation, ldIn);
        return false;
    }
}

bool GetHQOnhand(const std::string& xBranch, const std::string& xStockCode, double& xOnhand) {
    xOnhand = 0;
    if (!gData) return false;
    // Reads through the module's remote cursor from the fixed table STKBalance, without a schema
    // check.
    TQuery& q = gData->remLoadQuery1;
    const std::string wh = sfg_Trim(sfcor_GetParam("SYS", 177));
    try {
        if (!gData->RemoteDB || !gData->RemoteDB->isOpen())
            throw DbError("The head-office database is not connected.");
        std::vector<std::string> lines{
            "SELECT ISNULL(SUM(Onhand),0) AS [Onhand] FROM STKBalance WITH (NOLOCK)", " WHERE [CO] = " + quote(gCO),
            "   AND [Branch] = " + quote(xBranch), "   AND [StockCode] = " + quote(xStockCode)};
        if (!wh.empty()) lines.push_back("   AND [WH] = " + quote(wh));
        openLines(q, lines);
        // The ISNULL(SUM) yields one row even when no balance matches, so a missing item reads as
        // 0.
        if (!q.Eof()) xOnhand = q.FieldByName("Onhand").AsFloat();
        q.Close();
        return true;
    } catch (const DbError& e) {
        q.Close();
        gErrorMsg = std::string("SQL Error Reading Table [STKBalance]") + e.what();
        syss_WriteMemo(gErrorMsg, lmtInformation, ldIn);
        return false;
    }
}

bool BuildMetaData(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode, long long xUnits,
                   TMetaQuantities& xMeta) {
    // Reset so no value or error from an earlier call survives; sku names the item in messages,
    // preferring the link code.
    xMeta = TMetaQuantities{};
    const std::string sku = xLinkCode.empty() ? xStockCode : xLinkCode;
    // Rejected before any read, since the on-hand figures are divided by xUnits.
    if (xUnits < 1) {
        xMeta.Error = pub_PackSizeError(sku, xUnits);
        return false;
    }
    TQuery& q = outerQuery();
    ResultSet rows;
    try {
        openLines(q, {"SELECT * FROM SysMetaData WITH (NOLOCK)", " WHERE [CO] = " + quote(gCO),
                      "   AND [MetaType] = " + quote("STKMST"), " ORDER BY [RecID]"});
        // The rows are kept and the cursor closed before the loop, so the loop's own reads run
        // with no open outer walk.
        rows = q.Result();
        q.Close();
    } catch (const DbError& e) {
        return readFailed(xTrigger, q, std::string("SQL Error Reading Table [SysMetaData]") + e.what(), lmtInformation);
    }
    // No rows leaves Found false and Error empty, as does a failed SysMetaData read.
    if (rows.rows.empty()) return false;
    xMeta.Found = true;
    // With SYS/165 "Y", on-hand rows are read from the head-office database, ignoring the row's
    // TableName.
    const bool headOffice = sfcor_GetParam("SYS", 165) == "Y";
    // A column missing from the result or a NULL cell gives "".
    auto cell = [&](size_t r, const char* name) {
        const int c = rows.columnIndex(name);
        if (c < 0) return std::string();
        const auto& v = rows.rows[r][static_cast<size_t>(c)];
        return v ? *v : std::string();
    };
    for (size_t r = 0; r < rows.rows.size(); ++r) {
        const std::string branch = cell(r, "Branch");
        const std::string field = sfg_Trim(cell(r, "FieldName"));
        const std::string metaField = cell(r, "MetaField");
        std::string value;
        if (sfg_SameText(field, "Onhand")) {
            double onhand = 0;
            if (headOffice) {
                if (!GetHQOnhand(branch, xStockCode, onhand)) {
                    xMeta.Error = "[BuildMetaData] The head-office stock of SKU " + sku + " for meta field \"" +
                                  metaField + "\" could not be read. Reason: " + gErrorMsg;
                    // An unreadable on-hand figure stops the whole build, so no partial quantity
                    // is published.
                    return false;
                }
            } else {
                if (!GetMetaValue(branch, cell(r, "TableName"), field, xLinkCode, xStockCode, value)) {
                    xMeta.Error = "[BuildMetaData] The stock of SKU " + sku + " for meta field \"" + metaField +
                                  "\" could not be read. Reason: " + gErrorMsg;
                    return false;
                }
                // A blank value counts as 0; strtod also gives 0 for text that does not start with
                // a number.
                onhand = sfg_Trim(value).empty() ? 0 : std::strtod(sfg_Trim(value).c_str(), nullptr);
            }
            // On-hand is expressed in packs, e.g. 24 units with xUnits 6 gives 4; several on-hand
            // rows, one per location, add up in xMeta.Onhand.
            const double quantity = onhand / static_cast<double>(xUnits);
            value = pub_DecimalText(quantity);
            xMeta.Onhand += quantity;
            xMeta.HasOnhand = true;
        } else if (!GetMetaValue(branch, cell(r, "TableName"), field, xLinkCode, xStockCode, value)) {
            // A value that cannot be read is not sent: an empty one would
            // overwrite what the shop holds.
            continue;
        }
        // A location entry needs a non-blank LocSlug; its quantity is the row's value as text,
        // whatever the field.
        if (!sfg_Trim(cell(r, "LocSlug")).empty())
            xMeta.Locations.push_back(
                TJsonArray{{"name", cell(r, "LocName")}, {"slug", cell(r, "LocSlug")}, {"quantity", value}});
        xMeta.MetaData.push_back(TJsonArray{{"key", metaField}, {"value", value}});
    }
    // True once rows were found, even when every non-on-hand field was skipped.
    return true;
}

}  // namespace tobrix
