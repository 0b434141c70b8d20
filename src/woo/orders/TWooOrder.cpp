/*
 * Turns the JSON of one shop order into a TWooOrder tree, and writes that tree out as staging
 * statements. LoadFromJSON parses the text and fills a copy member by member. It hands each list
 * that is present to its Set method, which rebuilds the list through forEachObject and the read
 * helpers; nested taxes and meta data go through the element classes' own Set methods with a path
 * such as "line_items[2].taxes". InsertSQL walks the finished tree and turns every row into one
 * upsert via addUpsert, whose WHERE always begins with the company, branch, application id and
 * order id. DeleteSQL appends plain deletes for the same four owner values in eight tables.
 */
#include "woo/orders/TWooOrder.h"

#include "db/SysFuncGlobal.h"
#include "woo/WooRecordJson.h"
#include "woo/WooStaging.h"

namespace tobrix {

using json = nlohmann::json;
using wooj::Q;

namespace {

// Calls fn once per element, in array order, with the element that wooj::ObjectElement returns and
// with the element's own path. For example, path "tax_lines" and index 3 give "tax_lines[3]",
// which callers extend to name nested members in errors. A value that is not an array is skipped,
// so every caller's fresh list comes out empty.
template <typename Fn>
void forEachObject(const json& array, const std::string& path, Fn&& fn) {
    if (!array.is_array()) return;
    for (size_t i = 0; i < array.size(); ++i) fn(wooj::ObjectElement(array, i, path), path + "[" + std::to_string(i) + "]");
}

// Meta data of the order, line items, shipping lines and fee lines: arrays
// kept as escaped JSON text, strings and numbers as text.
std::vector<TWooMetaData> readMetaData(const json& array, const std::string& path) {
    // Each element becomes one entry, in array order. Entries are neither merged nor checked for
    // duplicate ids, so two elements with id 7 give two entries.
    std::vector<TWooMetaData> list;
    forEachObject(array, path, [&](const json& e, const std::string&) {
        TWooMetaData m;
        wooj::ReadInt(e, "id", m.ID);
        m.Key = wooj::Text(e, "key");
        // This is the only difference from readTextMetaData: the value goes through
        // wooj::MetaValue, which is given the whole element, instead of wooj::Text on "value".
        m.Value = wooj::MetaValue(e);
        list.push_back(std::move(m));
    });
    return list;
}

// Meta data of taxes and coupons: the value read like any text field.
std::vector<TWooMetaData> readTextMetaData(const json& array, const std::string& path) {
    std::vector<TWooMetaData> list;
    // Same loop as readMetaData, with the value read as plain text. A change to how ids or keys
    // are read has to be made in both helpers.
    forEachObject(array, path, [&](const json& e, const std::string&) {
        TWooMetaData m;
        wooj::ReadInt(e, "id", m.ID);
        m.Key = wooj::Text(e, "key");
        m.Value = wooj::Text(e, "value");
        list.push_back(std::move(m));
    });
    return list;
}

// Reads both shapes of tax entry into one type; members that a shape lacks are left as wooj::Text
// or ReadInt leave them for a missing key. The at string makes errors name the full path, e.g.
// "fee_lines[0].taxes[1].meta_data".
std::vector<TWooTaxes> readTaxes(const json& array, const std::string& path) {
    std::vector<TWooTaxes> list;
    forEachObject(array, path, [&](const json& e, const std::string& at) {
        TWooTaxes t;
        wooj::ReadInt(e, "id", t.TaxID);
        t.RateCode = wooj::Text(e, "rate_code");
        t.RateID = wooj::Text(e, "rate_id");
        t.Label = wooj::Text(e, "label");
        wooj::ReadBool(e, "compound", t.Compound);
        t.TaxTotal = wooj::Text(e, "tax_total");
        t.ShippingTaxTotal = wooj::Text(e, "shipping_tax_total");
        t.Total = wooj::Text(e, "total");
        t.SubTotal = wooj::Text(e, "subtotal");
        // The nested list is read only when ArrayMember finds the member; otherwise TaxesMetaData
        // stays empty in the fresh entry.
        if (const json* a = wooj::ArrayMember(e, "meta_data")) t.SetMetaData(*a, at + ".meta_data");
        list.push_back(std::move(t));
    });
    return list;
}

// ---- Upserts -------------------------------------------------------------------

struct Col {
    // The value is already in SQL form, either quoted by Q or a bare literal such as the one
    // compound returns. key puts the column into the row's WHERE as well as its INSERT.
    const char* name;
    std::string value;
    bool key = false;
};

// The literals that open every order staging row.
struct Owner {
    // Each member is already quoted by Q, so InsertSQL builds the Owner once and every row of the
    // order reuses it.
    std::string co, branch, app, order;
};

// One row of an order staging table (woo/WooStaging.h), keyed by its order
// and its key columns; the update sets every other column (or all of them).
void addUpsert(const char* table, const Owner& o, const std::vector<Col>& cols, bool updateAll = false) {
    // Example: a tax row has key columns LineID and TaxID plus six others. It gives a WHERE on six
    // columns, a SET of the six others and an INSERT of all twelve; with updateAll, the SET
    // repeats all twelve, owner columns included.
    TStagingValues key{{"CO", o.co}, {"Branch", o.branch}, {"AppId", o.app}, {"OrderId", o.order}};
    TStagingValues set, insert{{"CO", o.co}, {"Branch", o.branch}, {"AppID", o.app}, {"OrderId", o.order}};
    // SET copies INSERT before any column is added, so with updateAll it starts with the four
    // owner columns and then takes every listed column.
    if (updateAll) set = insert;
    for (const Col& c : cols) {
        if (c.key) key.push_back({c.name, c.value});
        insert.push_back({c.name, c.value});
        // Key columns stay out of SET unless updateAll is given, because the WHERE already matches
        // them.
        if (!c.key || updateAll) set.push_back({c.name, c.value});
    }
    woo_AddUpsert(table, woo_KeyWhere(key), set, insert);
}

// Goes into the row as a bare literal, -1 for true and 0 for false, without Q. PricesIncludeTax in
// InsertSQL stages a quoted "1" or "0" instead.
std::string compound(bool b) { return b ? "-1" : "0"; }

// A tax entry of a line. The shop sends the entry's amount as "total"; a
// shipping line's tax is shipping tax, so it goes where an order tax line
// keeps its shipping part, and an item's or fee's tax where it keeps the
// rest. Entries in the form of an order tax line ("tax_total",
// "shipping_tax_total") are staged as they come.
void addTaxRow(const char* table, const Owner& o, int lineId, const TWooTaxes& t, bool shippingLine) {
    // Example: an item tax with "total" "5.1281" stages TaxTotal 5.1281 and keeps ShippingTaxTotal
    // as it was read. A shipping-line tax with "total" "1.90" stages 1.90 as ShippingTaxTotal and
    // keeps TaxTotal as read. An entry with an empty Total keeps both values as read, on any line.
    const std::string taxTotal = shippingLine || t.Total.empty() ? t.TaxTotal : t.Total;
    const std::string shippingTaxTotal = shippingLine && !t.Total.empty() ? t.Total : t.ShippingTaxTotal;
    // Keyed by the owning line's id and the tax id, so the same rate on two lines gives two rows.
    addUpsert(table, o,
              {{"LineID", Q(lineId), true},
               {"TaxID", Q(t.TaxID), true},
               {"RateCode", Q(t.RateCode)},
               {"RateID", Q(t.RateID)},
               {"Label", Q(t.Label)},
               {"Compound", compound(t.Compound)},
               {"TaxTotal", Q(wooj::Amount(taxTotal))},
               {"ShippingTaxTotal", Q(wooj::Amount(shippingTaxTotal))}});
}

// Shared by line items and fee lines. Both write to WooOrderLineMetaData, keyed by the line id and
// the meta id.
void addLineMetaRow(const Owner& o, int lineId, const TWooMetaData& m) {
    addUpsert("WooOrderLineMetaData", o,
              {{"LineID", Q(lineId), true}, {"MetaId", Q(m.ID), true}, {"MetaKey", Q(m.Key)}, {"MetaValue", Q(m.Value)}});
}

}  // namespace

// ---- Filling steps ----------------------------------------------------------------

void TWooTaxes::SetMetaData(const json& AMetaData, const std::string& APath) {
    // Like every Set method below, this replaces the list outright rather than appending to it.
    // APath is used only to build element paths for error messages.
    TaxesMetaData = readTextMetaData(AMetaData, APath);
}

void TWooOrderItem::SetTaxes(const json& ATaxes, const std::string& APath) { ItemTaxes = readTaxes(ATaxes, APath); }
void TWooOrderItem::SetMetaData(const json& AMetaData, const std::string& APath) {
    ItemMetaData = readMetaData(AMetaData, APath);
}

void TWooShippingLines::SetTaxes(const json& ATaxes, const std::string& APath) {
    ShippingTaxes = readTaxes(ATaxes, APath);
}
void TWooShippingLines::SetMetaData(const json& AMetaData, const std::string& APath) {
    ShippingMetaData = readMetaData(AMetaData, APath);
}

void TWooFeeLines::SetTaxes(const json& ATaxes, const std::string& APath) { FeeTaxes = readTaxes(ATaxes, APath); }
void TWooFeeLines::SetMetaData(const json& AMetaData, const std::string& APath) {
    FeeMetaData = readMetaData(AMetaData, APath);
}

void TWooCouponLines::SetMetaData(const json& AMetaData, const std::string& APath) {
    CouponMetaData = readTextMetaData(AMetaData, APath);
}

// All eleven fields are assigned from wooj::Text without a presence check, so nothing of the
// previous address survives a load.
void LoadBillingDetails(TBillingDetails& b, const json& ABilling) {
    b.FirstName = wooj::Text(ABilling, "first_name");
    b.LastName = wooj::Text(ABilling, "last_name");
    b.Company = wooj::Text(ABilling, "company");
    b.Address1 = wooj::Text(ABilling, "address_1");
    b.Address2 = wooj::Text(ABilling, "address_2");
    b.City = wooj::Text(ABilling, "city");
    b.State = wooj::Text(ABilling, "state");
    b.Postcode = wooj::Text(ABilling, "postcode");
    b.Country = wooj::Text(ABilling, "country");
    b.Email = wooj::Text(ABilling, "email");
    b.Phone = wooj::Text(ABilling, "phone");
}

void TWooOrder::SetBillingDetails(const json& ABilling) { LoadBillingDetails(BillingDetails, ABilling); }

// Same as the billing loader, less email and phone, which TShippingDetails does not have.
void LoadShippingDetails(TShippingDetails& s, const json& AShipping) {
    s.FirstName = wooj::Text(AShipping, "first_name");
    s.LastName = wooj::Text(AShipping, "last_name");
    s.Company = wooj::Text(AShipping, "company");
    s.Address1 = wooj::Text(AShipping, "address_1");
    s.Address2 = wooj::Text(AShipping, "address_2");
    s.City = wooj::Text(AShipping, "city");
    s.State = wooj::Text(AShipping, "state");
    s.Postcode = wooj::Text(AShipping, "postcode");
    s.Country = wooj::Text(AShipping, "country");
}

void TWooOrder::SetShippingDetails(const json& AShipping) { LoadShippingDetails(ShippingDetails, AShipping); }

// The root path "meta_data" makes errors name elements such as "meta_data[4]".
void TWooOrder::SetMetaData(const json& AMetaData) { MetaData = readMetaData(AMetaData, "meta_data"); }

void TWooOrder::SetOrderItems(const json& AItems) {
    // The list is built locally and moved in only at the end, so an element that raises leaves the
    // previous OrderItems as it was. The other list setters below follow the same pattern.
    std::vector<TWooOrderItem> list;
    forEachObject(AItems, "line_items", [&](const json& e, const std::string& at) {
        TWooOrderItem it;
        wooj::ReadInt(e, "id", it.ItemId);
        it.Name = wooj::Text(e, "name");
        wooj::ReadInt(e, "product_id", it.ProductID);
        wooj::ReadInt(e, "variation_id", it.VariationID);
        wooj::ReadNumber(e, "quantity", it.Quantity);
        it.TaxClass = wooj::Text(e, "tax_class");
        it.SubTotal = wooj::Text(e, "subtotal");
        it.SubTotalTax = wooj::Text(e, "subtotal_tax");
        it.Total = wooj::Text(e, "total");
        it.TotalTax = wooj::Text(e, "total_tax");
        it.Sku = wooj::Text(e, "sku");
        it.Price = wooj::Text(e, "price");
        // A line with no "taxes" or "meta_data" array keeps empty lists. The paths passed down
        // take the form "line_items[2].taxes".
        if (const json* a = wooj::ArrayMember(e, "taxes")) it.SetTaxes(*a, at + ".taxes");
        if (const json* a = wooj::ArrayMember(e, "meta_data")) it.SetMetaData(*a, at + ".meta_data");
        list.push_back(std::move(it));
    });
    OrderItems = std::move(list);
}

void TWooOrder::SetTaxLines(const json& ATaxLines) { TaxLines = readTaxes(ATaxLines, "tax_lines"); }

void TWooOrder::SetShippingLines(const json& AShippingLines) {
    std::vector<TWooShippingLines> list;
    forEachObject(AShippingLines, "shipping_lines", [&](const json& e, const std::string& at) {
        TWooShippingLines s;
        wooj::ReadInt(e, "id", s.ShippingId);
        s.MethodTitle = wooj::Text(e, "method_title");
        s.MethodID = wooj::Text(e, "method_id");
        s.Total = wooj::Text(e, "total");
        s.TotalTax = wooj::Text(e, "total_tax");
        if (const json* a = wooj::ArrayMember(e, "taxes")) s.SetTaxes(*a, at + ".taxes");
        if (const json* a = wooj::ArrayMember(e, "meta_data")) s.SetMetaData(*a, at + ".meta_data");
        list.push_back(std::move(s));
    });
    ShippingLines = std::move(list);
}

void TWooOrder::SetFeeLines(const json& AFeeLines) {
    std::vector<TWooFeeLines> list;
    forEachObject(AFeeLines, "fee_lines", [&](const json& e, const std::string& at) {
        TWooFeeLines f;
        wooj::ReadInt(e, "id", f.FeeID);
        f.Name = wooj::Text(e, "name");
        // These two members are read only when present, so a missing one leaves the fresh fee
        // line's empty string.
        if (wooj::Member(e, "tax_class")) f.TaxClass = wooj::Text(e, "tax_class");
        if (wooj::Member(e, "tax_status")) f.TaxStatus = wooj::Text(e, "tax_status");
        f.Total = wooj::Text(e, "total");
        f.TotalTax = wooj::Text(e, "total_tax");
        if (const json* a = wooj::ArrayMember(e, "taxes")) f.SetTaxes(*a, at + ".taxes");
        if (const json* a = wooj::ArrayMember(e, "meta_data")) f.SetMetaData(*a, at + ".meta_data");
        list.push_back(std::move(f));
    });
    FeeLines = std::move(list);
}

void TWooOrder::SetCouponLines(const json& ACouponLines) {
    std::vector<TWooCouponLines> list;
    forEachObject(ACouponLines, "coupon_lines", [&](const json& e, const std::string& at) {
        TWooCouponLines c;
        wooj::ReadInt(e, "id", c.CouponID);
        c.Code = wooj::Text(e, "code");
        c.Discount = wooj::Text(e, "discount");
        c.DiscountTax = wooj::Text(e, "discount_tax");
        if (const json* a = wooj::ArrayMember(e, "meta_data")) c.SetMetaData(*a, at + ".meta_data");
        list.push_back(std::move(c));
    });
    CouponLines = std::move(list);
}

void TWooOrder::SetRefunds(const json& ARefunds) {
    std::vector<TWooRefunds> list;
    // Only id, reason and total are read from each refund; no nested list is kept.
    forEachObject(ARefunds, "refunds", [&](const json& e, const std::string&) {
        TWooRefunds r;
        wooj::ReadInt(e, "id", r.RefundID);
        r.Reason = wooj::Text(e, "reason");
        r.Total = wooj::Text(e, "total");
        list.push_back(std::move(r));
    });
    Refunds = std::move(list);
}

bool TWooOrder::LoadFromJSON(std::string_view AJson) {
    // Text that does not parse returns false before anything is copied. A parsed value that is not
    // an object is passed to RequireObject under the path "order".
    std::optional<json> parsed = wooj::Parse(AJson);
    if (!parsed) return false;
    const json& o = *parsed;
    wooj::RequireObject(o, "order");

    // Filled on a copy, so that an error half-way leaves this order as it was.
    TWooOrder r = *this;
    using wooj::ReadBool;
    using wooj::ReadInt;
    using wooj::Text;
    // Each scalar is read without a presence check, so after a load its value is whatever ReadInt,
    // ReadBool or Text gives, even when the key is missing. Only the objects and lists below are
    // guarded.
    ReadInt(o, "id", r.OrderId);
    ReadInt(o, "parent_id", r.ParentID);
    r.Number = Text(o, "number");
    r.OrderKey = Text(o, "order_key");
    r.CreatedVia = Text(o, "created_via");
    r.Version = Text(o, "version");
    r.Status = Text(o, "status");
    r.Currency = Text(o, "currency");
    r.DateCreated = Text(o, "date_created");
    r.DateCreatedGMT = Text(o, "date_created_gmt");
    r.DateModified = Text(o, "date_modified");
    r.DateModifiedGMT = Text(o, "date_modified_gmt");
    r.DiscountTotal = Text(o, "discount_total");
    r.DiscountTax = Text(o, "discount_tax");
    r.ShippingTotal = Text(o, "shipping_total");
    r.ShippingTax = Text(o, "shipping_tax");
    r.CartTax = Text(o, "cart_tax");
    r.Total = Text(o, "total");
    r.TotalTax = Text(o, "total_tax");
    ReadBool(o, "prices_include_tax", r.PricesIncludeTax);
    ReadInt(o, "customer_id", r.CustomerID);
    r.CustomerIPAddress = Text(o, "customer_ip_address");
    r.CustomerUserAgent = Text(o, "customer_user_agent");
    r.CustomerNote = Text(o, "customer_note");
    r.PaymentMethod = Text(o, "payment_method");
    r.PaymentMethodTitle = Text(o, "payment_method_title");
    r.TransactionID = Text(o, "transaction_id");
    r.DatePaid = Text(o, "date_paid");
    r.DatePaidGMT = Text(o, "date_paid_gmt");
    r.DateCompleted = Text(o, "date_completed");
    r.DateCompletedGMT = Text(o, "date_completed_gmt");
    r.CartHash = Text(o, "cart_hash");

    // The billing and shipping addresses are applied only when ObjectMember finds them; otherwise
    // r keeps the addresses copied from this order.
    if (const json* b = wooj::ObjectMember(o, "billing")) r.SetBillingDetails(*b);
    if (const json* s = wooj::ObjectMember(o, "shipping")) r.SetShippingDetails(*s);

    // Each list is replaced only when its member is an array. A missing member leaves the list
    // that was copied into r, so a load without "refunds" keeps the earlier refunds.
    if (const json* a = wooj::ArrayMember(o, "meta_data")) r.SetMetaData(*a);
    if (const json* a = wooj::ArrayMember(o, "line_items")) r.SetOrderItems(*a);
    if (const json* a = wooj::ArrayMember(o, "tax_lines")) r.SetTaxLines(*a);
    if (const json* a = wooj::ArrayMember(o, "shipping_lines")) r.SetShippingLines(*a);
    if (const json* a = wooj::ArrayMember(o, "fee_lines")) r.SetFeeLines(*a);
    if (const json* a = wooj::ArrayMember(o, "coupon_lines")) r.SetCouponLines(*a);
    if (const json* a = wooj::ArrayMember(o, "refunds")) r.SetRefunds(*a);

    *this = std::move(r);
    return true;
}

// ---- Staging -------------------------------------------------------------------

void TWooOrder::InsertSQL(const std::string& xCO, const std::string& xBranch, long long xAppID) const {
    // Every row of the order starts from these four quoted values; the application id is quoted as
    // its decimal text.
    const Owner o{Q(xCO), Q(xBranch), Q(std::to_string(xAppID)), Q(OrderId)};
    const TBillingDetails& b = BillingDetails;
    const TShippingDetails& s = ShippingDetails;

    // The order row has no key columns of its own, so its WHERE holds just the four owner columns
    // and its SET holds every listed column.
    addUpsert("WooOrders", o,
              {{"ParentID", Q(ParentID)},
               {"OrderNo", Q(Number)},
               {"OrderKey", Q(OrderKey)},
               {"CreatedVia", Q(CreatedVia)},
               {"Version", Q(Version)},
               {"Status", Q(Status)},
               {"Currency", Q(Currency)},
               {"DateCreated", Q(DateCreated)},
               {"DateCreatedGMT", Q(DateCreatedGMT)},
               {"DateModified", Q(DateModified)},
               {"DateModifiedGMT", Q(DateModifiedGMT)},
               {"DiscountTotal", Q(wooj::Amount(DiscountTotal))},
               {"DiscountTax", Q(wooj::Amount(DiscountTax))},
               {"ShippingTotal", Q(wooj::Amount(ShippingTotal))},
               {"ShippingTax", Q(wooj::Amount(ShippingTax))},
               {"CartTax", Q(wooj::Amount(CartTax))},
               {"Total", Q(wooj::Amount(Total))},
               {"TotalTax", Q(wooj::Amount(TotalTax))},
               {"PricesIncludeTax", Q(PricesIncludeTax ? "1" : "0")},
               {"CustomerID", Q(CustomerID)},
               {"CustomerIPAddress", Q(CustomerIPAddress)},
               {"CustomerUserAgent", Q(CustomerUserAgent)},
               {"CustomerNote", Q(CustomerNote)},
               {"PaymentMethod", Q(PaymentMethod)},
               {"PaymentMethodTitle", Q(PaymentMethodTitle)},
               {"TransactionID", Q(TransactionID)},
               {"DatePaid", Q(DatePaid)},
               {"DatePaidGMT", Q(DatePaidGMT)},
               {"DateCompleted", Q(DateCompleted)},
               {"DateCompletedGMT", Q(DateCompletedGMT)},
               {"CartHash", Q(CartHash)},
               {"BillingFirstName", Q(b.FirstName)},
               {"BillingLastName", Q(b.LastName)},
               {"BillingCompany", Q(b.Company)},
               {"BillingAddress1", Q(b.Address1)},
               {"BillingAddress2", Q(b.Address2)},
               {"BillingCity", Q(b.City)},
               {"BillingState", Q(b.State)},
               {"BillingPostcode", Q(b.Postcode)},
               {"BillingCountry", Q(b.Country)},
               {"BillingEmail", Q(b.Email)},
               {"BillingPhone", Q(b.Phone)},
               {"ShippingFirstName", Q(s.FirstName)},
               {"ShippingLastName", Q(s.LastName)},
               {"ShippingCompany", Q(s.Company)},
               {"ShippingAddress1", Q(s.Address1)},
               {"ShippingAddress2", Q(s.Address2)},
               {"ShippingCity", Q(s.City)},
               {"ShippingState", Q(s.State)},
               {"ShippingPostcode", Q(s.Postcode)},
               {"ShippingCountry", Q(s.Country)}});

    // Meta rows are keyed by meta id within the order. Upserts only add or refresh, so an entry
    // that has gone from the shop keeps its row.
    for (const TWooMetaData& m : MetaData)
        addUpsert("WooOrderMetaData", o,
                  {{"ID", Q(m.ID), true}, {"MetaKey", Q(m.Key)}, {"MetaValue", Q(m.Value)}});

    for (const TWooOrderItem& it : OrderItems) {
        // This is the one upsert with updateAll: a refreshed line item rewrites every column, key
        // and owner columns included.
        addUpsert("WooOrderLineItems", o,
                  {{"ID", Q(it.ItemId), true},
                   {"Name", Q(it.Name)},
                   {"ProductID", Q(it.ProductID)},
                   {"VariationID", Q(it.VariationID)},
                   {"Quantity", Q(sfg_FloatToStr(it.Quantity))},
                   {"TaxClass", Q(it.TaxClass)},
                   {"SubTotal", Q(wooj::Amount(it.SubTotal))},
                   {"SubTotalTax", Q(wooj::Amount(it.SubTotalTax))},
                   {"Total", Q(wooj::Amount(it.Total))},
                   {"TotalTax", Q(wooj::Amount(it.TotalTax))},
                   {"SKU", Q(it.Sku)},
                   {"Price", Q(wooj::Amount(it.Price))}},
                  /*updateAll=*/true);
        // Item taxes go in as non-shipping entries, so an entry's "total" lands in TaxTotal.
        for (const TWooTaxes& t : it.ItemTaxes) addTaxRow("WooOrderLineTaxes", o, it.ItemId, t, false);
        for (const TWooMetaData& m : it.ItemMetaData) addLineMetaRow(o, it.ItemId, m);
    }

    // Order tax lines are staged directly rather than through addTaxRow, so tax_total and
    // shipping_tax_total stay in their own columns.
    for (const TWooTaxes& t : TaxLines)
        addUpsert("WooOrderTaxLines", o,
                  {{"ID", Q(t.TaxID), true},
                   {"RateCode", Q(t.RateCode)},
                   {"RateID", Q(t.RateID)},
                   {"Label", Q(t.Label)},
                   {"Compound", compound(t.Compound)},
                   {"TaxTotal", Q(wooj::Amount(t.TaxTotal))},
                   {"ShippingTaxTotal", Q(wooj::Amount(t.ShippingTaxTotal))}});

    for (const TWooShippingLines& sl : ShippingLines) {
        addUpsert("WooOrderShippingLines", o,
                  {{"ID", Q(sl.ShippingId), true},
                   {"MethodTitle", Q(sl.MethodTitle)},
                   {"MethodID", Q(sl.MethodID)},
                   {"Total", Q(wooj::Amount(sl.Total))},
                   {"TotalTax", Q(wooj::Amount(sl.TotalTax))}});
        // Shipping taxes pass shippingLine as true and go to their own table, keyed by the
        // shipping line's id.
        for (const TWooTaxes& t : sl.ShippingTaxes) addTaxRow("WooOrderShippingTaxes", o, sl.ShippingId, t, true);
        // Keyed by shipping line id and meta id, in a table separate from the line items' meta
        // data.
        for (const TWooMetaData& m : sl.ShippingMetaData)
            addUpsert("WooOrderShippingMetaData", o,
                      {{"ShippingId", Q(sl.ShippingId), true},
                       {"MetaId", Q(m.ID), true},
                       {"MetaKey", Q(m.Key)},
                       {"MetaValue", Q(m.Value)}});
    }

    for (const TWooFeeLines& f : FeeLines) {
        addUpsert("WooOrderFeeLines", o,
                  {{"ID", Q(f.FeeID), true},
                   {"Name", Q(f.Name)},
                   {"TaxClass", Q(f.TaxClass)},
                   {"TaxStatus", Q(f.TaxStatus)},
                   {"Total", Q(wooj::Amount(f.Total))},
                   {"TotalTax", Q(wooj::Amount(f.TotalTax))}});
        // Fee taxes and fee meta data go to the same tables as the item rows, keyed by FeeID where
        // items use ItemId.
        for (const TWooTaxes& t : f.FeeTaxes) addTaxRow("WooOrderLineTaxes", o, f.FeeID, t, false);
        for (const TWooMetaData& m : f.FeeMetaData) addLineMetaRow(o, f.FeeID, m);
    }

    for (const TWooCouponLines& c : CouponLines) {
        // A coupon line is keyed by both its id and its code; its meta rows repeat both and add
        // the meta id.
        addUpsert("WooOrderCouponLines", o,
                  {{"ID", Q(c.CouponID), true},
                   {"Code", Q(c.Code), true},
                   {"Discount", Q(wooj::Amount(c.Discount))},
                   {"DiscountTax", Q(wooj::Amount(c.DiscountTax))}});
        for (const TWooMetaData& m : c.CouponMetaData)
            addUpsert("WooOrderCouponMetaData", o,
                      {{"ItemId", Q(c.CouponID), true},
                       {"CouponCode", Q(c.Code), true},
                       {"MetaId", Q(m.ID), true},
                       {"MetaKey", Q(m.Key)},
                       {"MetaValue", Q(m.Value)}});
    }

    // A refund row holds only the id, the reason and the amount.
    for (const TWooRefunds& r : Refunds)
        addUpsert("WooOrderRefunds", o,
                  {{"ID", Q(r.RefundID), true}, {"Reason", Q(r.Reason)}, {"Total", Q(wooj::Amount(r.Total))}});
}

void TWooOrder::DeleteSQL(const std::string& xCO, const std::string& xBranch, long long xAppID) const {
    // One WHERE serves all eight deletes. It names the same four owner values as the keys of
    // addUpsert, so rows of other orders, branches or applications are not matched.
    const std::string where = " WHERE [CO] = " + Q(xCO) + "   AND [Branch] = " + Q(xBranch) +
                              "   AND [AppId] = " + Q(std::to_string(xAppID)) + "   AND [OrderId] = " + Q(OrderId);
    // The deletes are appended through sfg_AddSQL in the listed order, starting with the order
    // row.
    for (const char* table : {"WooOrders", "WooOrderMetaData", "WooOrderLineItems", "WooOrderTaxLines",
                              "WooOrderShippingLines", "WooOrderFeeLines", "WooOrderCouponLines", "WooOrderRefunds"})
        sfg_AddSQL(std::string("DELETE FROM ") + table + where);
}

}  // namespace tobrix
