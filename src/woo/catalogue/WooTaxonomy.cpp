// Loading and table statements of the five taxonomy records.
#include <nlohmann/json.hpp>

#include "db/SysFuncGlobal.h"
#include "woo/catalogue/WooPAttributeTerms.h"
#include "woo/catalogue/WooPAttributes.h"
#include "woo/catalogue/WooPCategories.h"
#include "woo/catalogue/WooPShippingClasses.h"
#include "woo/catalogue/WooPTags.h"
#include "woo/WooRecordJson.h"

namespace tobrix {

using wooj::ReadBool;
using wooj::ReadInt;

namespace {

// Parses a JSON object; false for anything else.
bool parseObject(const std::string& text, nlohmann::json& out) {
    std::optional<nlohmann::json> parsed = wooj::Parse(text);
    if (!parsed || !parsed->is_object()) return false;
    out = std::move(*parsed);
    return true;
}

std::string num(long long v) { return std::to_string(v); }
std::string qnum(long long v) { return quote(std::to_string(v)); }

// " WHERE [AppId] = <app>   AND <keyColumn> = <id>", numbers unquoted.
std::string condition(long long appId, const std::string& keyColumn, long long id) {
    return " WHERE [AppId] = " + num(appId) + "   AND " + keyColumn + " = " + num(id);
}

}  // namespace

// ---- TWooPAttribute ---------------------------------------------------------------

bool TWooPAttribute::LoadFromJSON(const std::string& AJson) {
    nlohmann::json j;
    if (!parseObject(AJson, j)) return false;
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
    const std::string cond = condition(xAppID, "[AttributeId]", FAttributeID);
    sfg_AddSQL("IF EXISTS ( SELECT [RecID] FROM WooAttributes" + cond + " ) " + "UPDATE WooAttributes SET " +
               "[Name] = " + quote(FName) + "," + "[Slug] = " + quote(FSlug) + "," + "[Type] = " + quote(FType) +
               "," + "[OrderBy] = " + quote(FOrderBy) + "," + "[HasArchives] = " + quote(FHasArchives ? "1" : "0") +
               cond + " ELSE " + "INSERT INTO WooAttributes ( " +
               "[AppID], [AttributeId], [Name], [Slug], [Type], [OrderBy], [HasArchives]" + " ) VALUES ( " +
               qnum(xAppID) + "," + qnum(FAttributeID) + "," + quote(FName) + "," + quote(FSlug) + "," +
               quote(FType) + "," + quote(FOrderBy) + "," + quote(FHasArchives ? "1" : "0") + ")");
}

void TWooPAttribute::DeleteSQL(long long xAppID) const {
    sfg_AddSQL("DELETE FROM WooAttributes" + condition(xAppID, "[AttributeId]", FAttributeID));
}

// ---- TWooPAttributeTerm -----------------------------------------------------------

bool TWooPAttributeTerm::LoadFromJSON(const std::string& AJson) {
    nlohmann::json j;
    if (!parseObject(AJson, j)) return false;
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
    const std::string cond = condition(xAppID, "[TermID]", FTermID);
    sfg_AddSQL("IF EXISTS ( SELECT [RecID] FROM WooAttributeTerms" + cond + " ) " + "UPDATE WooAttributeTerms SET" +
               " [AppID] = " + qnum(xAppID) + "," + " [AttributeId] = " + qnum(FAttributeID) + "," +
               " [TermId] = " + qnum(FTermID) + "," + " [Name] = " + quote(FName) + "," + " [Slug] = " +
               quote(FSlug) + "," + " [Description] = " + quote(FDescription) + "," + " [MenuOrder] = " +
               qnum(FMenuOrder) + "," + " [Count] = " + qnum(FCount) + cond + " ELSE " +
               "INSERT INTO WooAttributeTerms ( " +
               "[AppID], [AttributeId], [TermId], [Name], [Slug], [Description], [MenuOrder], [Count]" +
               " ) VALUES ( " + qnum(xAppID) + "," + qnum(FAttributeID) + "," + qnum(FTermID) + "," + quote(FName) +
               "," + quote(FSlug) + "," + quote(FDescription) + "," + qnum(FMenuOrder) + "," + qnum(FCount) + ")");
}

void TWooPAttributeTerm::DeleteSQL(long long xAppID) const {
    sfg_AddSQL("DELETE FROM WooAttributeTerms" + condition(xAppID, "[TermID]", FTermID));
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
    auto image = j.find("image");
    if (image != j.end() && image->is_object()) SetImage(*image);
    ReadInt(j, "count", FCount);
    FCode = wooj::Text(j, "code");
    FMessage = wooj::Text(j, "message");
    return true;
}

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

void TWooPCategory::InsertSQL(long long xAppID) const {
    const std::string cond = condition(xAppID, "[CategoryId]", FCategoryId);
    sfg_AddSQL("IF EXISTS ( SELECT [RecID] FROM WooCategories" + cond + " ) " + "UPDATE WooCategories SET" +
               " [Name] = " + quote(FName) + "," + " [Slug] = " + quote(FSlug) + "," + " [Parent] = " +
               qnum(FParent) + "," + " [Description] = " + quote(FDescription) + "," + " [Display] = " +
               quote(FDisplay) + "," + " [ImgID] = " + qnum(FImage.FID) + "," + " [ImgSrc] = " +
               quote(FImage.FSrc) + "," + " [ImgName] = " + quote(FImage.FName) + "," + " [ImgAlt] = " +
               quote(FImage.FAlt) + "," + " [MenuOrder] = " + qnum(FMenuOrder) + "," + " [Count] = " +
               qnum(FCount) + cond + " ELSE " + "INSERT INTO WooCategories ( " +
               "[AppID], [CategoryId], [Name], [Slug], [Parent], [Description], [Display], [ImgID],  " +
               "[ImgSrc], [ImgName], [ImgAlt], [MenuOrder], [Count]   " + " ) VALUES ( " + qnum(xAppID) + "," +
               qnum(FCategoryId) + "," + quote(FName) + "," + quote(FSlug) + "," + qnum(FParent) + "," +
               quote(FDescription) + "," + quote(FDisplay) + "," + qnum(FImage.FID) + "," + quote(FImage.FSrc) +
               "," + quote(FImage.FName) + "," + quote(FImage.FAlt) + "," + qnum(FMenuOrder) + "," +
               qnum(FCount) + ")");
}

void TWooPCategory::DeleteSQL(long long xAppID, const std::string& /*xCO*/, const std::string& /*xBranch*/) const {
    const std::string cond = condition(xAppID, "[CategoryId]", FCategoryId);
    sfg_AddSQL("DELETE FROM WooCategories" + cond);
    sfg_AddSQL("DELETE FROM WooProductCategories" + cond);
}

// ---- TWooPShippingClass ---------------------------------------------------------------

bool TWooPShippingClass::LoadFromJSON(const std::string& AJson) {
    nlohmann::json j;
    if (!parseObject(AJson, j)) return false;
    ReadInt(j, "id", FShippingId);
    FName = wooj::Text(j, "name");
    FSlug = wooj::Text(j, "slug");
    FDescription = wooj::Text(j, "description");
    ReadInt(j, "count", FCount);
    FCode = wooj::Text(j, "code");
    FMessage = wooj::Text(j, "message");
    return true;
}

void TWooPShippingClass::InsertSQL(long long xAppID) const {
    const std::string cond = condition(xAppID, "[ShippingId]", FShippingId);
    sfg_AddSQL("IF EXISTS ( SELECT [RecID] FROM WooShippingClasses" + cond + " ) " +
               "UPDATE WooShippingClasses SET " + "[Name] = " + quote(FName) + "," + "[Slug] = " + quote(FSlug) +
               "," + "[Description] = " + quote(FDescription) + "," + "[Count] = " + qnum(FCount) + cond +
               " ELSE " + "INSERT INTO WooShippingClasses ( " +
               "[AppID], [ShippingId], [Name], [Slug], [Description], [Count]" + " ) VALUES ( " + qnum(xAppID) +
               "," + qnum(FShippingId) + "," + quote(FName) + "," + quote(FSlug) + "," + quote(FDescription) + "," +
               qnum(FCount) + ")");
}

void TWooPShippingClass::DeleteSQL(long long xAppID) const {
    sfg_AddSQL("DELETE FROM WooShippingClasses" + condition(xAppID, "[ShippingId]", FShippingId));
}

// ---- TWooPTag -----------------------------------------------------------------------------

bool TWooPTag::LoadFromJSON(const std::string& AJson) {
    nlohmann::json j;
    if (!parseObject(AJson, j)) return false;
    ReadInt(j, "id", FTagId);
    FName = wooj::Text(j, "name");
    FSlug = wooj::Text(j, "slug");
    FDescription = wooj::Text(j, "description");
    ReadInt(j, "count", FCount);
    FCode = wooj::Text(j, "code");
    FMessage = wooj::Text(j, "message");
    return true;
}

void TWooPTag::InsertSQL(long long xAppID) const {
    const std::string cond = condition(xAppID, "[TagId]", FTagId);
    sfg_AddSQL("IF EXISTS ( SELECT [RecID] FROM WooTags" + cond + " ) " + "UPDATE WooTags SET " + "[Name] = " +
               quote(FName) + "," + "[Slug] = " + quote(FSlug) + "," + "[Description] = " + quote(FDescription) +
               "," + "[Count] = " + qnum(FCount) + cond + " ELSE " + "INSERT INTO WooTags ( " +
               "[AppID], [TagId], [Name], [Slug], [Description], [Count]" + " ) VALUES ( " + qnum(xAppID) + "," +
               qnum(FTagId) + "," + quote(FName) + "," + quote(FSlug) + "," + quote(FDescription) + "," +
               qnum(FCount) + ")");
}

void TWooPTag::DeleteSQL(long long xAppID) const {
    const std::string cond = condition(xAppID, "[TagID]", FTagId);
    sfg_AddSQL("DELETE FROM WooTags" + cond);
    sfg_AddSQL("DELETE FROM WooProductTags" + cond);
}

}  // namespace tobrix
