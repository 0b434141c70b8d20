/*
 * Turns a product or variation from the shop's REST answer into a TWooProduct and stages it as SQL
 * rows. LoadFromJSON parses the answer and fills a copy member by member. It hands each list
 * member to a Set* helper, which builds a fresh vector through forEachObject and only then
 * replaces the old one. InsertSQL first queues, through sfg_AddSQL, the deletes of DeleteSQL for
 * the same AppId, StockCode and LinkCode. It then queues one insert for the product and one for
 * each list entry, attribute option and meta-data entry, taking the term ids of options from the
 * caller's lookup.
 */
#include "woo/catalogue/TWooProduct.h"

#include "db/SysFuncGlobal.h"
#include "woo/WooRecordJson.h"

namespace tobrix {

using wooj::Q;

namespace {

// A list member's elements as objects, in order; a non-object element
// raises EWooJSONTypeError naming the member and the element.
template <typename Fn>
void forEachObject(const nlohmann::json& array, const std::string& path, Fn&& fn) {
    // A member that is not an array yields no elements, so the calling Set* method stores an empty
    // list.
    if (!array.is_array()) return;
    // When ObjectElement throws on element i, the caller's list is never assigned. The copy in
    // LoadFromJSON is then dropped along with it.
    for (size_t i = 0; i < array.size(); ++i) fn(wooj::ObjectElement(array, i, path));
}

// Meta-data values of a product: a string as itself, an array as its
// escaped JSON text, anything else empty.
std::string productMetaValue(const nlohmann::json& element) {
    // An absent "value" gives empty text, and so do null, numbers, booleans and objects.
    const nlohmann::json* v = wooj::Member(element, "value");
    if (!v) return "";
    if (v->is_string()) return v->get_ref<const std::string&>();
    if (v->is_array()) return wooj::ArrayText(*v);
    return "";
}

// Booleans are staged as "1" and "0", and are then passed through Q like any other text.
std::string flag(bool b) { return b ? "1" : "0"; }

// No quotes are added here: each value arrives already in SQL form, whether Q text, a bare number
// or the literal NULL. Commas are the only thing added.
std::string joinQuoted(const std::vector<std::string>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ",";
        out += values[i];
    }
    return out;
}

}  // namespace

// ---- Loading ----------------------------------------------------------------------

bool TWooProduct::LoadFromJSON(std::string_view AJson) {
    // The function returns false without touching the record when the text is not JSON or its top
    // level is not an object.
    std::optional<json> parsed = wooj::Parse(AJson);
    if (!parsed || !parsed->is_object()) return false;
    const json& o = *parsed;

    // Filled on a copy, so that an error half-way leaves this record as it was.
    TWooProduct p = *this;
    using wooj::ReadBool;
    using wooj::ReadInt;
    using wooj::Text;

    // Every read below goes into p. *this is replaced only after the last member has been read, so
    // an exception from any helper leaves the record unchanged.
    ReadInt(o, "id", p.ID);
    p.Name = Text(o, "name");
    p.Slug = Text(o, "slug");
    p.Permalink = Text(o, "permalink");
    p.DateCreated = Text(o, "date_created");
    p.DateCreatedGMT = Text(o, "date_created_gmt");
    p.DateModified = Text(o, "date_modified");
    p.DateModifiedGMT = Text(o, "date_modified_gmt");
    p.TType = Text(o, "type");
    p.Status = Text(o, "status");
    ReadBool(o, "featured", p.Featured);
    p.Description = Text(o, "description");
    p.ShortDescription = Text(o, "short_description");
    p.Sku = Text(o, "sku");
    // Prices, weight and dimensions are kept here as the shop's text. InsertSQL converts them
    // through wooj::Amount only when staging.
    p.Price = Text(o, "price");
    p.RegularPrice = Text(o, "regular_price");
    p.SalePrice = Text(o, "sale_price");
    // null gives empty text (ValueText of null).
    p.DateOnSaleFrom = Text(o, "date_on_sale_from");
    p.DateOnSaleFromGMT = Text(o, "date_on_sale_from_gmt");
    p.DateOnSaleTo = Text(o, "date_on_sale_to");
    p.DateOnSaleToGMT = Text(o, "date_on_sale_to_gmt");
    p.PriceHTML = Text(o, "price_html");
    ReadBool(o, "on_sale", p.OnSale);
    ReadBool(o, "purchasable", p.Purchasable);
    ReadInt(o, "total_sales", p.TotalSales);
    ReadBool(o, "virtual", p.Virtual);
    // List members are set only when ArrayMember finds them. When one is missing, the copy keeps
    // the list this record held before.
    if (const json* a = wooj::ArrayMember(o, "downloads")) p.SetDownloads(*a);
    ReadBool(o, "manage_stock", p.ManageStock);
    // Absent, null or not a whole number: 0.
    p.StockQuantity = 0;
    // A boolean stock_quantity is excluded explicitly and leaves 0, even where ValueInt would
    // yield a number for it.
    if (const json* q = wooj::Member(o, "stock_quantity"))
        if (auto v = wooj::ValueInt(*q); v && !q->is_boolean()) p.StockQuantity = *v;
    p.StockStatus = Text(o, "stock_status");
    p.Backorders = Text(o, "backorders");
    ReadBool(o, "backorders_allowed", p.BackordersAllowed);
    ReadBool(o, "backordered", p.Backordered);
    ReadBool(o, "sold_individually", p.SoldIndividually);
    p.Weight = Text(o, "weight");
    // Dimensions are reset only when "dimensions" is an object; otherwise the copied Dimensions
    // stay as they were.
    if (const json* d = wooj::ObjectMember(o, "dimensions")) p.SetDimensions(d);
    ReadInt(o, "parent_id", p.ParentID);
    p.PurchaseNote = Text(o, "purchase_note");
    if (const json* a = wooj::ArrayMember(o, "related_ids")) SetIntegerArrayProperty(p.RelatedIDs, *a);
    if (const json* a = wooj::ArrayMember(o, "upsell_ids")) SetIntegerArrayProperty(p.UpSellIDs, *a);
    if (const json* a = wooj::ArrayMember(o, "cross_sell_ids")) SetIntegerArrayProperty(p.CrossSellIDs, *a);
    if (const json* a = wooj::ArrayMember(o, "variations")) SetIntegerArrayProperty(p.Variations, *a);
    if (const json* a = wooj::ArrayMember(o, "grouped_products")) SetIntegerArrayProperty(p.GroupedProducts, *a);
    if (const json* a = wooj::ArrayMember(o, "images")) p.SetImages(*a);
    if (const json* a = wooj::ArrayMember(o, "categories")) p.SetCategories(*a);
    if (const json* a = wooj::ArrayMember(o, "tags")) p.SetTags(*a);
    if (const json* a = wooj::ArrayMember(o, "attributes")) p.SetAttributes(*a);
    if (const json* a = wooj::ArrayMember(o, "default_attributes")) p.SetDefaultAttributes(*a);
    if (const json* a = wooj::ArrayMember(o, "meta_data")) p.SetMetaData(*a);

    *this = std::move(p);
    return true;
}

void TWooProduct::SetDownloads(const json& ADownloads) {
    std::vector<TWooProductDownload> list;
    forEachObject(ADownloads, "downloads", [&](const json& e) {
        TWooProductDownload d;
        wooj::ReadInt(e, "id", d.ID);
        d.Name = wooj::Text(e, "name");
        d.DFile = wooj::Text(e, "file");
        list.push_back(std::move(d));
    });
    // The list is assigned only after the whole loop, so an element that throws leaves Downloads
    // as it was. The same holds for each Set* method below.
    Downloads = std::move(list);
}

void TWooProduct::SetCategories(const json& ACategories) {
    std::vector<TWooProductCategory> list;
    forEachObject(ACategories, "categories", [&](const json& e) {
        TWooProductCategory c;
        wooj::ReadInt(e, "id", c.ID);
        c.Name = wooj::Text(e, "name");
        c.Slug = wooj::Text(e, "slug");
        list.push_back(std::move(c));
    });
    Categories = std::move(list);
}

void TWooProduct::SetTags(const json& ATags) {
    std::vector<TWooProductTag> list;
    forEachObject(ATags, "tags", [&](const json& e) {
        TWooProductTag t;
        wooj::ReadInt(e, "id", t.ID);
        t.Name = wooj::Text(e, "name");
        t.Slug = wooj::Text(e, "slug");
        list.push_back(std::move(t));
    });
    Tags = std::move(list);
}

void TWooProduct::SetImages(const json& AImages) {
    std::vector<TWooProductImage> list;
    forEachObject(AImages, "images", [&](const json& e) {
        TWooProductImage img;
        wooj::ReadInt(e, "id", img.ID);
        img.Src = wooj::Text(e, "src");
        img.Name = wooj::Text(e, "name");
        img.Alt = wooj::Text(e, "alt");
        list.push_back(std::move(img));
    });
    Images = std::move(list);
}

void TWooProduct::SetAttributes(const json& AAttributes) {
    std::vector<TWooProductAttribute> list;
    forEachObject(AAttributes, "attributes", [&](const json& e) {
        TWooProductAttribute a;
        wooj::ReadInt(e, "id", a.ID);
        a.Name = wooj::Text(e, "name");
        wooj::ReadInt(e, "position", a.Position);
        wooj::ReadBool(e, "visible", a.Visible);
        wooj::ReadBool(e, "variation", a.Variation);
        // An "options" array takes precedence, and each of its elements becomes text through
        // ValueText, whatever its JSON type. "option" is read only when there is no such array.
        if (const json* opts = wooj::ArrayMember(e, "options")) {
            for (const json& opt : *opts) a.Options.push_back(wooj::ValueText(opt));
        } else if (const json* opt = wooj::Member(e, "option"); opt && !opt->is_null()) {
            // A variation's attribute carries its one term as "option".
            a.Options.push_back(wooj::ValueText(*opt));
        }
        // An attribute with neither member gets an empty Options list, which InsertSQL stages as
        // NULL.
        list.push_back(std::move(a));
    });
    Attributes = std::move(list);
}

void TWooProduct::SetDefaultAttributes(const json& ADefaultAttributes) {
    std::vector<TWooProductAttributeDefault> list;
    forEachObject(ADefaultAttributes, "default_attributes", [&](const json& e) {
        TWooProductAttributeDefault d;
        wooj::ReadInt(e, "id", d.ID);
        d.Name = wooj::Text(e, "name");
        d.Option = wooj::Text(e, "option");
        list.push_back(std::move(d));
    });
    DefaultAttributes = std::move(list);
}

void TWooProduct::SetMetaData(const json& AMetaData) {
    std::vector<TWooProductMetaData> list;
    forEachObject(AMetaData, "meta_data", [&](const json& e) {
        TWooProductMetaData m;
        wooj::ReadInt(e, "id", m.ID);
        m.Key = wooj::Text(e, "key");
        // Array values arrive here as JSON text, so a value holding a list keeps its structure in
        // one column.
        m.Value = productMetaValue(e);
        list.push_back(std::move(m));
    });
    MetaData = std::move(list);
}

void TWooProduct::SetDimensions(const json* ADimensions) {
    // The reset comes first, so a null pointer leaves three empty texts rather than the previous
    // ones.
    Dimensions = TWooProductDimensions{};
    if (!ADimensions) return;
    Dimensions.Length = wooj::Text(*ADimensions, "length");
    Dimensions.Width = wooj::Text(*ADimensions, "width");
    Dimensions.Height = wooj::Text(*ADimensions, "height");
}

// Each element yields exactly one int, so the positions match the JSON array. For example, [5,
// "x", true] gives 5, 0, 0, because the string is not a number and a boolean does not pass
// is_number.
void TWooProduct::SetIntegerArrayProperty(std::vector<int>& AProperty, const json& AJSONArray) {
    std::vector<int> list;
    if (AJSONArray.is_array()) {
        list.reserve(AJSONArray.size());
        for (const json& e : AJSONArray) {
            int v = 0;
            // An object counts only through a "value" that is a number or a string and that
            // ValueInt can read. Any other element, such as null or a string at the top level,
            // stays 0.
            if (e.is_object()) {
                if (const json* m = wooj::Member(e, "value"))
                    if (auto i = wooj::ValueInt(*m); i && (m->is_number() || m->is_string())) v = *i;
            } else if (e.is_number()) {
                // A number that ValueInt cannot read also stays 0.
                if (auto i = wooj::ValueInt(e)) v = *i;
            }
            list.push_back(v);
        }
    }
    // A non-array argument stores an empty list, replacing whatever was there.
    AProperty = std::move(list);
}

// ---- Staging -------------------------------------------------------------------

void TWooProduct::DeleteSQL(long long xAppID) const {
    // Every table except categories is keyed by AppId, StockCode and LinkCode together. The AppId
    // is written as a bare number.
    const std::string app = std::to_string(xAppID);
    const std::string key =
        " WHERE [AppId] = " + app + "   AND [StockCode] = " + Q(StockCode) + "   AND [LinkCode] = " + Q(LinkCode);
    sfg_AddSQL("DELETE FROM WooProducts" + key);
    sfg_AddSQL("DELETE FROM WooProductDownloads" + key);
    // The categories belong to the stock code; a variation has none of its
    // own, and its staging leaves those of its product alone.
    if (TType != "variation")
        sfg_AddSQL("DELETE FROM WooProductCategories WHERE [AppId] = " + app + "   AND [StockCode] = " + Q(StockCode));
    sfg_AddSQL("DELETE FROM WooProductTags" + key);
    sfg_AddSQL("DELETE FROM WooProductImages" + key);
    sfg_AddSQL("DELETE FROM WooProductAttributes" + key);
    sfg_AddSQL("DELETE FROM WooProductDefaultAttributes" + key);
    sfg_AddSQL("DELETE FROM WooProductAttributeTerms WHERE [AppId] = " + app + " AND [StockCode] = " + Q(StockCode) +
               " AND [LinkCode] = " + Q(LinkCode));
    sfg_AddSQL("DELETE FROM WooProductMetaData" + key);
    sfg_AddSQL("DELETE FROM WooRelatedProducts" + key);
    sfg_AddSQL("DELETE FROM WooUpSellProducts" + key);
    sfg_AddSQL("DELETE FROM WooCrossSellProducts" + key);
    sfg_AddSQL("DELETE FROM WooVariationProducts" + key);
    sfg_AddSQL("DELETE FROM WooGroupedProducts" + key);
    // Reviews are deleted here even though InsertSQL writes none, so restaging a product also
    // removes its staged reviews.
    sfg_AddSQL("DELETE FROM WooProductReviews" + key);
}

// Queues only SQL text: nothing runs here, and the queued order is the order the deletes and
// inserts are listed in.
void TWooProduct::InsertSQL(long long xAppID, const TWooTermIdLookup& xTermID) const {
    // Numbers once, up front: the shop's texts read with a full stop as the
    // decimal separator (what the shop writes), not-a-number as 0.
    const std::string price = wooj::Amount(Price);
    const std::string regularPrice = wooj::Amount(RegularPrice);
    const std::string salePrice = wooj::Amount(SalePrice);
    const std::string averageRating = wooj::Amount(AverageRating);
    const std::string weight = wooj::Amount(Weight);
    const std::string length = wooj::Amount(Dimensions.Length);
    const std::string width = wooj::Amount(Dimensions.Width);
    const std::string height = wooj::Amount(Dimensions.Height);

    const std::string app = std::to_string(xAppID);
    // The quoted forms are built once and shared by every insert below.
    const std::string qApp = Q(app), qStock = Q(StockCode), qLink = Q(LinkCode), qId = Q(ID);
    // Without a lookup every term id is 0. With one, the id is whatever the lookup returns for the
    // app, the attribute and the option name.
    auto termId = [&](int attributeId, const std::string& name) -> long long {
        return xTermID ? xTermID(xAppID, attributeId, name) : 0;
    };

    // The deletes are queued ahead of the inserts so that they clear the rows of an earlier
    // staging under the same key.
    DeleteSQL(xAppID);

    // Columns and values pair by position only. A column added to one list must go in at the same
    // place in the other.
    sfg_AddSQL(
        "INSERT INTO WooProducts ( "
        "[AppId], [StockCode], [LinkCode], [ProductId], [Name], [Slug], [Permalink], [DateCreated], "
        "[DateCreatedGmt], [DateModified], [DateModifiedGmt], [Type], [Status], [Featured], [CatalogVisibility], "
        "[Description], [ShortDescription], [Sku], [Price], [RegularPrice], [SalePrice], [DateOnSaleFrom], "
        "[DateOnSaleFromGmt], [DateOnSaleTo], [DateOnSaleToGmt], [PriceHtml], [OnSale], [Purchasable], "
        "[TotalSales], [Virtual], [Downloadable], [DownloadLimit], [DownloadExpiry], [ExternalUrl], [ButtonText], "
        "[TaxStatus], [TaxClass], [ManageStock], [StockQuantity], [StockStatus], [Backorders], "
        "[BackordersAllowed], [Backordered], [SoldIndividually], [Weight], [Length], [Width], [Height], "
        "[ShippingRequired], [ShippingTaxable], [ShippingClass], [ShippingClassId], [ReviewsAllowed], "
        "[AverageRating], [RatingCount], [ParentId], [PurchaseNote]"
        " ) VALUES ( " +
        joinQuoted({qApp,
                    qStock,
                    qLink,
                    qId,
                    Q(Name),
                    Q(Slug),
                    Q(Permalink),
                    Q(DateCreated),
                    Q(DateCreatedGMT),
                    Q(DateModified),
                    Q(DateModifiedGMT),
                    Q(TType),
                    Q(Status),
                    Q(flag(Featured)),
                    Q(CatalogVisibility),
                    Q(Description),
                    Q(ShortDescription),
                    Q(Sku),
                    Q(price),
                    Q(regularPrice),
                    Q(salePrice),
                    Q(DateOnSaleFrom),
                    Q(DateOnSaleFromGMT),
                    Q(DateOnSaleTo),
                    Q(DateOnSaleToGMT),
                    Q(PriceHTML),
                    Q(flag(OnSale)),
                    Q(flag(Purchasable)),
                    Q(sfg_FloatToStr(TotalSales)),
                    Q(flag(Virtual)),
                    Q(flag(Downloadable)),
                    Q(Downloadlimit),
                    Q(DownloadExpiry),
                    Q(ExternalURL),
                    Q(ButtonText),
                    Q(TaxStatus),
                    Q(TaxClass),
                    Q(flag(ManageStock)),
                    Q(StockQuantity),
                    Q(StockStatus),
                    Q(Backorders),
                    Q(flag(BackordersAllowed)),
                    Q(flag(Backordered)),
                    Q(flag(SoldIndividually)),
                    Q(weight),
                    Q(length),
                    Q(width),
                    Q(height),
                    Q(flag(ShippingRequired)),
                    Q(flag(ShippingTaxable)),
                    Q(ShippingClass),
                    Q(ShippingClassID),
                    Q(flag(ReviewsAllowed)),
                    Q(averageRating),
                    Q(RatingCount),
                    Q(ParentID),
                    Q(PurchaseNote)}) +
        ")");

    // Each id gets its own row, duplicates included. The zeros that SetIntegerArrayProperty writes
    // for unreadable elements also get rows.
    auto idRows = [&](const char* table, const char* idColumn, const std::vector<int>& ids) {
        for (int id : ids)
            sfg_AddSQL(std::string("INSERT INTO ") + table + " ( [AppId], [StockCode], [LinkCode], [ProductId], [" +
                       idColumn + "] ) VALUES ( " + joinQuoted({qApp, qStock, qLink, qId, Q(id)}) + ")");
    };
    // Each of the five id lists goes to its own table, under its own id column name.
    idRows("WooRelatedProducts", "RelatedId", RelatedIDs);
    idRows("WooUpSellProducts", "UpSellId", UpSellIDs);
    idRows("WooCrossSellProducts", "CrossSellId", CrossSellIDs);
    idRows("WooVariationProducts", "VariationId", Variations);
    idRows("WooGroupedProducts", "GroupedId", GroupedProducts);

    for (const auto& d : Downloads)
        sfg_AddSQL("INSERT INTO WooProductDownloads ( [AppId], [StockCode], [LinkCode], [ProductId], [FileID], "
                   "[Name], [File] ) VALUES ( " +
                   joinQuoted({qApp, qStock, qLink, qId, Q(d.ID), Q(d.Name), Q(d.DFile)}) + ")");
    // Category rows carry no LinkCode or ProductId, which matches their delete, keyed by AppId and
    // StockCode only. A variation writes no category rows.
    if (TType != "variation")
        for (const auto& c : Categories)
            sfg_AddSQL("INSERT INTO WooProductCategories ( [AppId], [StockCode], [CategoryId], [Name], [Slug] ) "
                       "VALUES ( " + joinQuoted({qApp, qStock, Q(c.ID), Q(c.Name), Q(c.Slug)}) + ")");
    for (const auto& t : Tags)
        sfg_AddSQL("INSERT INTO WooProductTags ( [AppId], [StockCode], [LinkCode], [ProductId], [TagId], [Name], "
                   "[Slug] ) VALUES ( " +
                   joinQuoted({qApp, qStock, qLink, qId, Q(t.ID), Q(t.Name), Q(t.Slug)}) + ")");
    // The image date columns take the image's date members, which SetImages does not fill from the
    // answer.
    for (const auto& img : Images)
        sfg_AddSQL("INSERT INTO WooProductImages ( [AppId], [StockCode], [LinkCode], [ProductId], [ImgId], "
                   "[DateCreated], [DateCreatedGmt], [DateModified], [DateModifiedGmt], [Src], [Name], [Alt] ) "
                   "VALUES ( " +
                   joinQuoted({qApp, qStock, qLink, qId, Q(img.ID), Q(img.DateCreated), Q(img.DateCreatedGMT),
                               Q(img.DateModified), Q(img.DateModifiedGMT), Q(img.Src), Q(img.Name), Q(img.Alt)}) +
                   ")");

    // Attributes with their terms, and default attributes: a variation's
    // own terms, a product's attributes and its default terms.
    for (const auto& a : Attributes) {
        // The options travel as one quoted text joined with commas,
        // built here rather than on the server.
        std::string options = "NULL";
        // For example, the options "Red" and "Blue" become the single text "Red,Blue", passed
        // through Q. An attribute with no options writes the literal NULL.
        if (!a.Options.empty()) {
            std::string joined;
            for (size_t i = 0; i < a.Options.size(); ++i) {
                if (i) joined += ",";
                joined += a.Options[i];
            }
            options = Q(joined);
        }
        // This row writes AppId, ProductId, the attribute id, the position and the flags as bare
        // numbers, and Options as Q text or NULL.
        sfg_AddSQL("INSERT INTO WooProductAttributes ([AppID], [StockCode], [LinkCode], [ProductId], "
                   "[AttributeId], [Position], [Visible], [Variation], [Options]) VALUES (" +
                   joinQuoted({app, qStock, qLink, std::to_string(ID), std::to_string(a.ID),
                               std::to_string(a.Position), flag(a.Visible), flag(a.Variation), options}) +
                   ")");
        // Each option becomes one term row with IsDefault 0. The default-attribute loop below then
        // marks the matching terms.
        for (const auto& opt : a.Options)
            sfg_AddSQL("INSERT INTO WooProductAttributeTerms ( [AppID], [StockCode], [LinkCode], [ProductId], "
                       "[AttributeId], [TermId], [IsDefault] ) VALUES ( " +
                       joinQuoted({qApp, qStock, qLink, qId, Q(a.ID), Q(std::to_string(termId(a.ID, opt))),
                                   Q("0")}) +
                       ")");
    }
    for (const auto& d : DefaultAttributes) {
        sfg_AddSQL("INSERT INTO WooProductDefaultAttributes ( [AppID], [StockCode], [LinkCode], [ProductId], "
                   "[AttributeId], [Name], [Option] ) VALUES ( " +
                   joinQuoted({qApp, qStock, qLink, qId, Q(d.ID), Q(d.Name), Q(d.Option)}) + ")");
        // This must come after the term inserts of the attribute loop above, or the UPDATE finds
        // no rows to mark. It matches on TermId within the product's AppId, StockCode and
        // LinkCode, not on the attribute id.
        const long long term = termId(d.ID, d.Option);
        sfg_AddSQL("UPDATE WooProductAttributeTerms SET  [IsDefault] = 1 WHERE [AppId] = " + app +
                   "   AND [StockCode] = " + qStock + "   AND [LinkCode] = " + qLink +
                   "   AND [TermId] = " + std::to_string(term));
    }

    // Meta values are already text at this point, with arrays turned into JSON text by
    // productMetaValue.
    for (const auto& m : MetaData)
        sfg_AddSQL("INSERT INTO WooProductMetaData ( [AppId], [StockCode], [LinkCode], [ProductId], [MetaID], "
                   "[MetaKey], [MetaValue] ) VALUES ( " +
                   joinQuoted({qApp, qStock, qLink, qId, Q(m.ID), Q(m.Key), Q(m.Value)}) + ")");
}

}  // namespace tobrix
