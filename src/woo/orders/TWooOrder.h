// One WooCommerce order as the shop's REST API (v3) returns it from the
// orders endpoint, with its lines, taxes, fees, coupons, refunds and meta
// data, and its staging copy in the store database.
//
// Money amounts, dates and codes are kept exactly as the shop sends them, as
// text; they become numbers only where they are staged or booked. Every
// member is public and named as the importers use it. Lists hold their
// elements by value: an order owns its whole tree and copying an order
// copies the tree.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tobrix {

struct TBillingDetails {
    std::string FirstName, LastName, Company, Address1, Address2, City, State, Postcode, Country, Email, Phone;
};

struct TShippingDetails {
    std::string FirstName, LastName, Company, Address1, Address2, City, State, Postcode, Country;
};

// The "billing" and "shipping" objects, shared by orders and customers.
void LoadBillingDetails(TBillingDetails& b, const nlohmann::json& ABilling);
void LoadShippingDetails(TShippingDetails& s, const nlohmann::json& AShipping);

// One meta-data entry.
struct TWooMetaData {
    int ID = 0;         // "id"
    std::string Key;    // "key"
    std::string Value;  // "value"
};

// One tax entry: an order tax line, or a tax of a line item, shipping line or fee line.
// An order tax line carries "rate_code" ... "shipping_tax_total"; the tax of
// a line carries only "id", "total" and "subtotal" (the tax before coupons),
// with more decimals than the order's amounts ("5.1281").
class TWooTaxes {
public:
    using json = nlohmann::json;
    int TaxID = 0;  // "id"
    std::string RateCode;
    std::string RateID;
    std::string Label;
    bool Compound = false;
    std::string TaxTotal;
    std::string ShippingTaxTotal;
    std::string Total;     // "total" (a line's tax)
    std::string SubTotal;  // "subtotal" (a line's tax before discounts; "" on shipping and fee lines)
    std::vector<TWooMetaData> TaxesMetaData;

    // Tax meta-data values are read as plain text (an array or object gives
    // empty text).
    void SetMetaData(const json& AMetaData, const std::string& APath = "meta_data");
};

class TWooOrderItem {
public:
    using json = nlohmann::json;
    int ItemId = 0;  // "id"
    std::string Name;
    int ProductID = 0;
    int VariationID = 0;  // 0 for a simple product
    double Quantity = 0;  // a shop may sell fractions ("quantity": 1.5)
    std::string TaxClass;
    std::string SubTotal;
    std::string SubTotalTax;
    std::string Total;
    std::string TotalTax;
    std::string Sku;
    std::string Price;
    std::vector<TWooTaxes> ItemTaxes;
    std::vector<TWooMetaData> ItemMetaData;

    // APath names the member in error messages.
    void SetTaxes(const json& ATaxes, const std::string& APath = "taxes");
    void SetMetaData(const json& AMetaData, const std::string& APath = "meta_data");
};

class TWooShippingLines {
public:
    using json = nlohmann::json;
    int ShippingId = 0;  // "id"
    std::string MethodTitle;
    std::string MethodID;
    std::string Total;
    std::string TotalTax;
    std::vector<TWooTaxes> ShippingTaxes;
    std::vector<TWooMetaData> ShippingMetaData;

    // APath names the member in error messages.
    void SetTaxes(const json& ATaxes, const std::string& APath = "taxes");
    void SetMetaData(const json& AMetaData, const std::string& APath = "meta_data");
};

class TWooFeeLines {
public:
    using json = nlohmann::json;
    int FeeID = 0;  // "id"
    std::string Name;
    std::string TaxClass;
    std::string TaxStatus;
    std::string Total;
    std::string TotalTax;
    std::vector<TWooTaxes> FeeTaxes;
    std::vector<TWooMetaData> FeeMetaData;

    // APath names the member in error messages.
    void SetTaxes(const json& ATaxes, const std::string& APath = "taxes");
    void SetMetaData(const json& AMetaData, const std::string& APath = "meta_data");
};

class TWooCouponLines {
public:
    using json = nlohmann::json;
    int CouponID = 0;  // "id"
    std::string Code;
    std::string Discount;
    std::string DiscountTax;
    std::vector<TWooMetaData> CouponMetaData;

    // Coupon meta-data values are read as plain text (an array or object
    // gives empty text).
    void SetMetaData(const json& AMetaData, const std::string& APath = "meta_data");
};

struct TWooRefunds {
    int RefundID = 0;  // "id"
    std::string Reason;
    std::string Total;
};

class TWooOrder {
public:
    using json = nlohmann::json;

    int OrderId = 0;  // "id"
    int ParentID = 0;
    std::string Number;
    std::string OrderKey;
    std::string CreatedVia;
    std::string Version;
    std::string Status;
    std::string Currency;
    std::string DateCreated;
    std::string DateCreatedGMT;
    std::string DateModified;
    std::string DateModifiedGMT;
    std::string DiscountTotal;
    std::string DiscountTax;
    std::string ShippingTotal;
    std::string ShippingTax;
    std::string CartTax;
    std::string Total;
    std::string TotalTax;
    bool PricesIncludeTax = false;
    int CustomerID = 0;  // 0 for a guest order
    std::string CustomerIPAddress;
    std::string CustomerUserAgent;
    std::string CustomerNote;
    TBillingDetails BillingDetails;
    TShippingDetails ShippingDetails;
    std::string PaymentMethod;
    std::string PaymentMethodTitle;
    std::string TransactionID;
    std::string DatePaid;
    std::string DatePaidGMT;
    std::string DateCompleted;
    std::string DateCompletedGMT;
    std::string CartHash;
    std::vector<TWooMetaData> MetaData;
    std::vector<TWooOrderItem> OrderItems;        // "line_items"
    std::vector<TWooTaxes> TaxLines;              // "tax_lines"
    std::vector<TWooShippingLines> ShippingLines;  // "shipping_lines"
    std::vector<TWooFeeLines> FeeLines;            // "fee_lines"
    std::vector<TWooCouponLines> CouponLines;      // "coupon_lines"
    std::vector<TWooRefunds> Refunds;              // "refunds"
    bool SetPaid = false;                          // not read from JSON

    // Fills the order from the JSON text of one order object. False, with the
    // order unchanged, when the text is not JSON. A JSON value that is not an
    // object, or a list element that is not an object, raises
    // EWooJSONTypeError naming the member and the element; the order is then
    // unchanged as well. Lists whose member is absent keep their contents.
    bool LoadFromJSON(std::string_view AJson);

    void SetBillingDetails(const json& ABilling);
    void SetShippingDetails(const json& AShipping);
    void SetMetaData(const json& AMetaData);
    void SetOrderItems(const json& AItems);
    void SetTaxLines(const json& ATaxLines);
    void SetShippingLines(const json& AShippingLines);
    void SetFeeLines(const json& AFeeLines);
    void SetCouponLines(const json& ACouponLines);
    void SetRefunds(const json& ARefunds);

    // Appends one upsert per staging row to statement list 1, keyed by the
    // company, branch and application id of the service row and the shop's
    // ids, so that staging an order again refreshes its rows.
    void InsertSQL(const std::string& xCO, const std::string& xBranch, long long xAppID) const;
    // Appends the deletes of the order's rows in its eight main tables.
    void DeleteSQL(const std::string& xCO, const std::string& xBranch, long long xAppID) const;
};

}  // namespace tobrix
