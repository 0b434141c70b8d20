// Loading and table statements of the five taxonomy records.
#include <nlohmann/json.hpp>

#include "db/SysFuncGlobal.h"
#include "woo/catalogue/WooPAttributeTerms.h"
#include "woo/catalogue/WooPAttributes.h"
#include "woo/catalogue/WooPCategories.h"
#include "woo/catalogue/WooPShippingClasses.h"
#include "woo/catalogue/WooPTags.h"
#include "woo/WooRecordJson.h"
#include "woo/WooStaging.h"

namespace tobrix {

using wooj::ReadBool;
using wooj::ReadInt;

namespace {

// Parses a JSON object; false for anything else.
bool parseObject(const std::string& text, nlohmann::json& out) {
    // Only a parsed value that is an object is moved into out. A parse failure or a parsed array,
    // string or number leaves out untouched and returns false, and each LoadFromJSON here passes
    // that false on as its own.
    std::optional<nlohmann::json> parsed = wooj::Parse(text);
    if (!parsed || !parsed->is_object()) return false;
    out = std::move(*parsed);
    return true;
}

// num(42) is the bare 42 used in WHERE conditions; qnum(42) passes "42" through quote for the
// column values of an upsert.
std::string num(long long v) { return std::to_string(v); }
std::string qnum(long long v) { return quote(std::to_string(v)); }

// " WHERE [AppId] = <app>   AND [<keyColumn>] = <id>", numbers unquoted.
std::string condition(long long appId, const std::string& keyColumn, long long id) {
    return woo_KeyWhere({{"AppId", num(appId)}, {keyColumn, num(id)}});
}

// Booleans go to the tables as quote("1") or quote("0").
std::string flag(bool b) { return quote(b ? "1" : "0"); }

// The staging row of a record keyed by application and id: the update sets
// `values`, the insert writes the application and the id before them.
void stage(const char* table, long long appId, const char* idColumn, long long id, const TStagingValues& values,
           TSetForm form = kSetCompact) {
    // The insert list starts with the two quoted key columns and then repeats values. For
    // stage("WooTags", 3, "TagId", 17, v) it is AppID qnum(3), TagId qnum(17), then v, while the
    // update sets only v where [AppId] = 3 AND [TagId] = 17.
    TStagingValues insert{{"AppID", qnum(appId)}, {idColumn, qnum(id)}};
    insert.insert(insert.end(), values.begin(), values.end());
    // The key columns never appear in the update list. form is handed to woo_AddUpsert unchanged,
    // and callers that pass none get kSetCompact.
    woo_AddUpsert(table, condition(appId, idColumn, id), values, insert, form);
}

// A shipping class or a tag: an id and the same named members.
template <typename Record>
bool loadNamedRecord(const std::string& text, long long& id, Record& r) {
    // The id goes into a separate reference because each record names its id field differently
    // (FShippingId, FTagId). Record must have FName, FSlug, FDescription, FCount, FCode and
    // FMessage. Text that is not a JSON object returns false with the record untouched; otherwise
    // each member is assigned in place.
    nlohmann::json j;
    if (!parseObject(text, j)) return false;
    ReadInt(j, "id", id);
    r.FName = wooj::Text(j, "name");
    r.FSlug = wooj::Text(j, "slug");
    r.FDescription = wooj::Text(j, "description");
    ReadInt(j, "count", r.FCount);
    r.FCode = wooj::Text(j, "code");
    r.FMessage = wooj::Text(j, "message");
    return true;
}

}  // namespace

// ---- TWooPAttribute ---------------------------------------------------------------

bool TWooPAttribute::LoadFromJSON(const std::string& AJson) {
    nlohmann::json j;
    if (!parseObject(AJson, j)) return false;
    // FCode and FMessage are read from the same object, so an error body carrying code and message
    // also loads and returns true.
    ReadInt(j, "id", FAttributeID);
    FName = wooj::Text(j, "name");
    FSlug = wooj::Text(j, "slug");
    FType = wooj::Text(j, "type");
    FOrderBy = wooj::Text(j, "order_by");
    ReadBool(j, "has_archives", FHasArchives);
    FCode = wooj::Text(j, "code");
    FMessage = wooj::Text(j, "message");
    return true;
}

void TWooPAttribute::InsertSQL(long long xAppID) const {
    const TStagingValues values{{"Name", quote(FName)},
                                {"Slug", quote(FSlug)},
                                {"Type", quote(FType)},
                                {"OrderBy", quote(FOrderBy)},
                                {"HasArchives", flag(FHasArchives)}};
    stage("WooAttributes", xAppID, "AttributeId", FAttributeID, values);
}

void TWooPAttribute::DeleteSQL(long long xAppID) const {
    // Only the attribute row is deleted; rows in WooAttributeTerms are not touched here.
    sfg_AddSQL("DELETE FROM WooAttributes" + condition(xAppID, "AttributeId", FAttributeID));
}

// ---- TWooPAttributeTerm -----------------------------------------------------------

bool TWooPAttributeTerm::LoadFromJSON(const std::string& AJson) {
    nlohmann::json j;
    if (!parseObject(AJson, j)) return false;
    // FAttributeID is not read here. It keeps whatever the caller set, and InsertSQL stages it in
    // the AttributeId column.
    ReadInt(j, "id", FTermID);
    FName = wooj::Text(j, "name");
    FSlug = wooj::Text(j, "slug");
    FDescription = wooj::Text(j, "description");
    ReadInt(j, "menu_order", FMenuOrder);
    ReadInt(j, "count", FCount);
    FCode = wooj::Text(j, "code");
    FMessage = wooj::Text(j, "message");
    return true;
}

void TWooPAttributeTerm::InsertSQL(long long xAppID) const {
    // The update sets the key columns too.
    const TStagingValues values{{"AppID", qnum(xAppID)},         {"AttributeId", qnum(FAttributeID)},
                                {"TermId", qnum(FTermID)},       {"Name", quote(FName)},
                                {"Slug", quote(FSlug)},          {"Description", quote(FDescription)},
                                {"MenuOrder", qnum(FMenuOrder)}, {"Count", qnum(FCount)}};
    // The row is found by application and TermID alone, so a term id is treated as unique within
    // an application whatever its attribute. Because the same list is the update, an existing row
    // is moved to FAttributeID if that differs.
    woo_AddUpsert("WooAttributeTerms", condition(xAppID, "TermID", FTermID), values, values, kSetSpaced);
}

void TWooPAttributeTerm::DeleteSQL(long long xAppID) const {
    sfg_AddSQL("DELETE FROM WooAttributeTerms" + condition(xAppID, "TermID", FTermID));
}

// ---- TWooPCategory -----------------------------------------------------------------

bool TWooPCategory::LoadFromJSON(const std::string& AJson) {
    nlohmann::json j;
    if (!parseObject(AJson, j)) return false;
    ReadInt(j, "id", FCategoryId);
    FName = wooj::Text(j, "name");
    FSlug = wooj::Text(j, "slug");
    ReadInt(j, "parent", FParent);
    FDescription = wooj::Text(j, "description");
    FDisplay = wooj::Text(j, "display");
    // The image is read only when it is present as an object. A missing or null image leaves
    // FImage with the values it already had, and InsertSQL then stages those.
    auto image = j.find("image");
    if (image != j.end() && image->is_object()) SetImage(*image);
    ReadInt(j, "count", FCount);
    FCode = wooj::Text(j, "code");
    FMessage = wooj::Text(j, "message");
    return true;
}

// This repeats LoadFromJSON's check so that direct callers may pass any value. A non-object is
// ignored rather than clearing the image.
void TWooPCategory::SetImage(const nlohmann::json& AImage) {
    if (!AImage.is_object()) return;
    ReadInt(AImage, "id", FImage.FID);
    FImage.FDateCreated = wooj::Text(AImage, "date_created");
    FImage.FDateCreatedGMT = wooj::Text(AImage, "date_created_gmt");
    FImage.FDateModified = wooj::Text(AImage, "date_modified");
    FImage.FDateModifiedGMT = wooj::Text(AImage, "date_modified_gmt");
    FImage.FSrc = wooj::Text(AImage, "src");
    FImage.FName = wooj::Text(AImage, "name");
    FImage.FAlt = wooj::Text(AImage, "alt");
}

// The image is flattened into four Img columns. FMenuOrder is staged although LoadFromJSON never
// reads it, so it is 0 unless the caller set it.
void TWooPCategory::InsertSQL(long long xAppID) const {
    const TStagingValues values{{"Name", quote(FName)},         {"Slug", quote(FSlug)},
                                {"Parent", qnum(FParent)},      {"Description", quote(FDescription)},
                                {"Display", quote(FDisplay)},   {"ImgID", qnum(FImage.FID)},
                                {"ImgSrc", quote(FImage.FSrc)}, {"ImgName", quote(FImage.FName)},
                                {"ImgAlt", quote(FImage.FAlt)}, {"MenuOrder", qnum(FMenuOrder)},
                                {"Count", qnum(FCount)}};
    stage("WooCategories", xAppID, "CategoryId", FCategoryId, values, kSetSpaced);
}

void TWooPCategory::DeleteSQL(long long xAppID, const std::string& /*xCO*/, const std::string& /*xBranch*/) const {
    const std::string cond = condition(xAppID, "CategoryId", FCategoryId);
    // The same application-and-CategoryId condition removes the category row and then every
    // product link to it in WooProductCategories.
    sfg_AddSQL("DELETE FROM WooCategories" + cond);
    sfg_AddSQL("DELETE FROM WooProductCategories" + cond);
}

// ---- TWooPShippingClass ---------------------------------------------------------------

bool TWooPShippingClass::LoadFromJSON(const std::string& AJson) { return loadNamedRecord(AJson, FShippingId, *this); }

// Same shape as the tag's InsertSQL, with the default compact SET form. Code and Message are
// loaded but not staged.
void TWooPShippingClass::InsertSQL(long long xAppID) const {
    stage("WooShippingClasses", xAppID, "ShippingId", FShippingId,
          {{"Name", quote(FName)},
           {"Slug", quote(FSlug)},
           {"Description", quote(FDescription)},
           {"Count", qnum(FCount)}});
}

void TWooPShippingClass::DeleteSQL(long long xAppID) const {
    sfg_AddSQL("DELETE FROM WooShippingClasses" + condition(xAppID, "ShippingId", FShippingId));
}

// ---- TWooPTag -----------------------------------------------------------------------------

bool TWooPTag::LoadFromJSON(const std::string& AJson) { return loadNamedRecord(AJson, FTagId, *this); }

void TWooPTag::InsertSQL(long long xAppID) const {
    stage("WooTags", xAppID, "TagId", FTagId,
          {{"Name", quote(FName)},
           {"Slug", quote(FSlug)},
           {"Description", quote(FDescription)},
           {"Count", qnum(FCount)}});
}

void TWooPTag::DeleteSQL(long long xAppID) const {
    // One condition on AppId and TagID deletes the tag row and then all its product links.
    const std::string cond = condition(xAppID, "TagID", FTagId);
    sfg_AddSQL("DELETE FROM WooTags" + cond);
    sfg_AddSQL("DELETE FROM WooProductTags" + cond);
}

}  // namespace tobrix
