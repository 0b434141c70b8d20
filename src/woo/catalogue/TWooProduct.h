// One WooCommerce product or product variation as the shop's REST API (v3)
// returns it, and its local staging copy in the store database.
//
// The record only reads JSON; the JSON sent to the shop is built by the
// publishers. Prices, dates, weights and dimensions are kept as the shop's
// text and turned into numbers only when staged.
//
// Every member is public and carries the name the publishers use for it:
// the shop id of the product and of every child is `ID`, the product's type
// is `TType`, a download's file is `DFile`.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrix {

struct TWooProductDownload {
    int ID = 0;         // "id"
    std::string Name;   // "name"
    std::string DFile;  // "file"
};

struct TWooProductDimensions {
    std::string Length;  // "length"
    std::string Width;   // "width"
    std::string Height;  // "height"
};

struct TWooProductCategory {
    int ID = 0;        // "id"
    std::string Name;  // "name"
    std::string Slug;  // "slug"
};

struct TWooProductTag {
    int ID = 0;        // "id"
    std::string Name;  // "name"
    std::string Slug;  // "slug"
};

struct TWooProductImage {
    int ID = 0;                   // "id"
    std::string DateCreated;      // not read from the shop's JSON
    std::string DateCreatedGMT;   // not read
    std::string DateModified;     // not read
    std::string DateModifiedGMT;  // not read
    std::string Src;              // "src"
    std::string Name;             // "name"
    std::string Alt;              // "alt"
};

struct TWooProductAttribute {
    int ID = 0;                        // "id"
    std::string Name;                  // "name"
    int Position = 0;                  // "position"
    bool Visible = false;              // "visible"
    bool Variation = false;            // "variation"
    std::vector<std::string> Options;  // "options"
};

struct TWooProductAttributeDefault {
    int ID = 0;          // "id"
    std::string Name;    // "name"
    std::string Option;  // "option"
};

struct TWooProductMetaData {
    int ID = 0;         // "id"
    std::string Key;    // "key"
    std::string Value;  // "value": a string as itself, an array as its JSON text, anything else empty
};

// Finds the shop's term id of an attribute option in the local taxonomy
// (application id, attribute id, option text); 0 when there is none.
using TWooTermIdLookup =
    std::function<long long(long long xAppId, long long xAttributeId, const std::string& xName)>;

class TWooProduct {
public:
    using json = nlohmann::json;

    // Not read from JSON: the ERP item, set by the publisher before staging.
    std::string StockCode;
    std::string LinkCode;

    int ID = 0;  // "id"
    std::string Name;
    std::string Slug;
    std::string Permalink;
    std::string DateCreated;
    std::string DateCreatedGMT;
    std::string DateModified;
    std::string DateModifiedGMT;
    std::string TType;  // "type": "simple", "variable", "variation", ...
    std::string Status;
    bool Featured = false;
    std::string CatalogVisibility;  // not read
    std::string Description;
    std::string ShortDescription;
    std::string Sku;
    std::string Price;
    std::string RegularPrice;
    std::string SalePrice;
    std::string DateOnSaleFrom;
    std::string DateOnSaleFromGMT;
    std::string DateOnSaleTo;
    std::string DateOnSaleToGMT;
    std::string PriceHTML;
    bool OnSale = false;
    bool Purchasable = false;
    int TotalSales = 0;
    bool Virtual = false;
    bool Downloadable = false;  // not read
    std::vector<TWooProductDownload> Downloads;
    int Downloadlimit = 0;      // not read
    int DownloadExpiry = 0;     // not read
    std::string ExternalURL;    // not read
    std::string ButtonText;     // not read
    std::string TaxStatus;      // not read
    std::string TaxClass;       // not read
    bool ManageStock = false;
    int StockQuantity = 0;
    std::string StockStatus;
    std::string Backorders;
    bool BackordersAllowed = false;
    bool Backordered = false;
    bool SoldIndividually = false;
    std::string Weight;
    TWooProductDimensions Dimensions;
    bool ShippingRequired = false;  // not read
    bool ShippingTaxable = false;   // not read
    std::string ShippingClass;      // not read
    int ShippingClassID = 0;        // not read
    bool ReviewsAllowed = false;    // not read
    std::string AverageRating;      // not read
    int RatingCount = 0;            // not read
    int ParentID = 0;
    std::string PurchaseNote;
    std::vector<int> RelatedIDs;
    std::vector<int> UpSellIDs;
    std::vector<int> CrossSellIDs;
    std::vector<int> Variations;
    std::vector<int> GroupedProducts;
    std::vector<TWooProductImage> Images;
    std::vector<TWooProductCategory> Categories;
    std::vector<TWooProductTag> Tags;
    std::vector<TWooProductAttribute> Attributes;
    std::vector<TWooProductAttributeDefault> DefaultAttributes;
    std::vector<TWooProductMetaData> MetaData;

    // Fills the record from the JSON text of one product object. False, with
    // the record unchanged, when the text is not JSON or not a JSON object.
    // An element of a list member that is not an object raises
    // EWooJSONTypeError naming the member and the element; the record is then
    // unchanged as well.
    bool LoadFromJSON(std::string_view AJson);

    // The filling steps: each empties its list, then appends one child per
    // array element in order (every element must be an object).
    void SetDownloads(const json& ADownloads);
    void SetCategories(const json& ACategories);
    void SetTags(const json& ATags);
    void SetImages(const json& AImages);
    void SetAttributes(const json& AAttributes);
    void SetDefaultAttributes(const json& ADefaultAttributes);
    void SetMetaData(const json& AMetaData);
    // Fills the three dimension texts from an object (or clears them).
    void SetDimensions(const json* ADimensions);
    // Sets the list to one integer per element: the member "value" of an
    // object element, a number element's value, else 0.
    static void SetIntegerArrayProperty(std::vector<int>& AProperty, const json& AJSONArray);

    // Queues the staging of the product on statement list 1: first DeleteSQL,
    // then the product row and its child rows, for application xAppID (the
    // service row's). Attributes with their terms and defaults are staged
    // for every type (a variation's one term per attribute, a product's
    // options); term ids come from xTermID (the ERP's look-up,
    // sld_GetWooAttributeTermID). Categories belong to the stock code: a
    // variation stages none.
    void InsertSQL(long long xAppID, const TWooTermIdLookup& xTermID) const;
    // Queues the deletes of every staging row of this product's key;
    // a variation leaves the categories of its stock code alone.
    void DeleteSQL(long long xAppID) const;
};

}  // namespace tobrix
