/*
 * Creates, updates and deletes shop products from stock master rows. GetSourceData reads the
 * trigger's rows into gRows. ProcessStockItem then picks by transaction type: "STKMSA" and
 * "STKMSU" run startPublishing and CreateProduct, "STKMSD" runs DeleteProduct, and any other type
 * only sets a message. CreateProduct runs one TRowPublisher per row; the publishers share a parent
 * id and a message list. Each one prepares the row's type, price and stock, looks its SKU up in
 * the shop, updates the product the shop holds or creates it (restoring a trashed one), and stages
 * the shop's answer locally. TProductTogether reuses those steps to batch short updates, and sends
 * the trigger one by one when any row must be created.
 */
#include "publish/SysProducts.h"

#include <cmath>
#include <optional>
#include <vector>

#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysSTK.h"
#include "publish/SysProductBuild.h"
#include "publish/SysProductImages.h"
#include "publish/SysPublishFrame.h"
#include "publish/SysPublishValues.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/catalogue/TWooProduct.h"

namespace tobrix {

// Copies of the shop currency made by startPublishing; the rate is 1 until then or after a reset.
std::string FCCYCode;
double FCCYRate = 1;

namespace {

using json = nlohmann::ordered_json;

// The suffix of every message about a shop answer that could not be loaded as a product.
const char* const kInvalidJson = ". Reason: The provided JSON string is invalid and could not be loaded.";

// Filled by startPublishing and read by PriceAndStock to convert each row's price.
TShopCurrency gShopCurrency;

// One stock master row of the trigger.
struct TStockRow {
    std::string StockType, StockCode, LinkCode, Description1, Notes, Descriptions;
    long long Units = 0;
    double Weight = 0, ItemLength = 0, ItemBreadth = 0, ItemHeight = 0;
    // The SKU comes from pub_RowSku, so all publishers derive it the same way.
    std::string Sku() const { return pub_RowSku(StockCode, LinkCode); }
};

// Filled by GetSourceData through readRow and cleared by closeQueries, so it holds rows only while
// one trigger runs.
std::vector<TStockRow> gRows;

// Used in messages before the rows are read.
std::string triggerSku(const TTrigger& t) { return t.LinkCode.empty() ? t.StockCode : t.LinkCode; }

bool isType(const TTrigger& t, const char* type) { return sfg_Trim(t.TxTp) == type; }

// Compact output with non-ASCII characters escaped and invalid UTF-8 replaced rather than
// throwing; the result then passes through wooj::UnicodeEscapes.
std::string jsonText(const json& j) {
    return wooj::UnicodeEscapes(j.dump(-1, ' ', true, json::error_handler_t::replace));
}

// The shop product whose SKU is the one asked for (the shop matches SKUs
// loosely, and a look-up can answer other products first). False with the
// reason when the look-up failed or was refused; `found` stays empty when the
// shop holds no such SKU.
bool findBySku(TWooCommerceAPI& api, const std::string& sku, std::optional<std::string>& found,
               std::string& error) {
    // Reset first so a failed look-up never leaves a product from an earlier call.
    found.reset();
    std::string element;
    if (!api.FindProductBySku(sku, element)) {
        error = api.LastErrorMessage();
        return false;
    }
    // An empty element is the shop's answer for a SKU it does not hold.
    if (!element.empty()) found = element;
    return true;
}

// One stock master row of the open query.
void readRow(TQuery& q) {
    TStockRow r;
    // The type and link code are trimmed here, so later comparisons such as type "P" need no
    // trimming; the stock code is kept as read.
    r.StockType = sfg_Trim(q.FieldByName("StockType").AsString());
    r.StockCode = q.FieldByName("StockCode").AsString();
    r.LinkCode = sfg_Trim(q.FieldByName("LinkCode").AsString());
    r.Description1 = q.FieldByName("Description1").AsString();
    r.Notes = q.FieldByName("Notes").AsString();
    r.Descriptions = q.FieldByName("Descriptions").AsString();
    r.Units = q.FieldByName("Units").AsInteger();
    r.Weight = q.FieldByName("Weight").AsFloat();
    r.ItemLength = q.FieldByName("ItemLength").AsFloat();
    r.ItemBreadth = q.FieldByName("ItemBreadth").AsFloat();
    r.ItemHeight = q.FieldByName("ItemHeight").AsFloat();
    gRows.push_back(std::move(r));
}

// ---- One row of CreateProduct --------------------------------------------------------

class TRowPublisher {
public:
    // parentId and messages belong to the caller and are shared by all rows of one trigger. The
    // row is held by reference, so it must outlive the publisher.
    TRowPublisher(TTrigger& trigger, TWooCommerceAPI& shop, const TStockRow& row, long long& parentId,
                  std::vector<std::string>& messages)
        : trigger_(trigger), shop_(shop), row_(row), parentId_(parentId), messages_(messages) {}

    // Publishes the row: Prepare, the look-up, then the create or update.
    bool Run();

    // The pieces the publishing together shares with Run.
    enum class TPrepared { Failed, Skipped, Ready };
    // The row's type, price and stock (nothing to send for a simple product
    // without a price: Skipped, with its message).
    TPrepared Prepare();
    // Set by Prepare; empty before it.
    const std::string& Sku() const { return sku_; }
    bool IsVariation() const { return type_ == "variation"; }
    bool IsVariable() const { return type_ == "variable"; }
    // The checks of the product the shop holds for the SKU, before an
    // update: false (failed) when it cannot be updated; `done` when a
    // short update has nothing to send (a variable product).
    bool CheckExisting(const TWooProduct& shop, bool shortUpdates, bool& done);
    json ShortBody() const;
    // The end of an update of a product the shop holds: the shop took it
    // (xOk, with its answer) or refused it (xError).
    bool Updated(bool xOk, const std::string& xError, const std::string& xAnswer, bool shortUpdates,
                 bool hasNewImages);

private:
    // Fills price_ and stock_; on failure the trigger holds gErrorMsg.
    bool PriceAndStock();
    json FullBody(const TWooProduct* existing, bool& hasNewImages);
    void AddStock(json& body) const;
    bool Send(const std::optional<std::string>& existingJson);
    long long TrashedProduct(const std::string& createError);
    // Parent id, pictures, staging and message of a product the shop answered with.
    enum class TArrival { Updated, Created, Restored };
    // Applies the shop's answer to the shared parent id, marks pictures uploaded and stages the
    // product locally.
    bool Finish(TWooProduct& product, TArrival arrival, bool hasNewImages);
    bool Stage(TWooProduct& product);
    // Collects the row's message for the summary and also makes it the trigger's current message,
    // so a later failure simply replaces it.
    void Done(const std::string& message) {
        messages_.push_back(message);
        trigger_.ReturnMsg = message;
        syss_WriteMemo(message, lmtInformation, ldNone);
    }
    bool fail(const std::string& text, TLogMessageType type = lmtWarning) { return pub_Fail(trigger_, text, type); }

    TTrigger& trigger_;
    TWooCommerceAPI& shop_;
    const TStockRow& row_;
    long long& parentId_;
    std::vector<std::string>& messages_;
    std::string sku_;
    // "simple" unless pub_ProductType names another type.
    std::string type_ = "simple";
    double price_ = 0;
    TPublishedStock stock_;
    // Pictures BuildImages uploaded for this row; Finish marks them uploaded once the shop has
    // accepted the product.
    std::vector<TUploadedImage> uploaded_;
};

TRowPublisher::TPrepared TRowPublisher::Prepare() {
    sku_ = row_.Sku();
    // A parent row read with SYS/139 "N" is left out by the stock master read itself.
    type_ = pub_ProductType(sfcor_GetParam("SYS", 139), row_.StockType);
    if (type_.empty()) type_ = "simple";
    // A variable product has no price or stock of its own, so only other types look them up.
    if (type_ != "variable") {
        if (!PriceAndStock()) return TPrepared::Failed;
        // Only a simple product without a price is skipped. A variation with price 0 is still
        // sent, as a private, non-purchasable product (see FullBody).
        if (type_ == "simple" && price_ == 0) {
            Done("SKU (" + sku_ + ") skipped: it has no selling price under price code " + sfcor_GetParam("CO", 62) +
                 " valid today.");
            return TPrepared::Skipped;
        }
    }
    return TPrepared::Ready;
}

bool TRowPublisher::Run() {
    switch (Prepare()) {
        case TPrepared::Failed: return false;
        case TPrepared::Skipped: return true;
        case TPrepared::Ready: break;
    }
    std::optional<std::string> existing;
    std::string error;
    // A failed look-up fails the row; an empty `existing` leads Send to create the product.
    if (!findBySku(shop_, sku_, existing, error))
        return fail("[CreateProduct] Error retrieving product SKU: " + sku_ + ". Reason: " + error);
    return Send(existing);
}

bool TRowPublisher::PriceAndStock() {
    // Both failures keep gErrorMsg as the trigger's message, at error level.
    if (!pub_GetPublishedPrice(sku_, row_.StockCode, row_.LinkCode, gShopCurrency, price_))
        return fail(gErrorMsg, lmtError);
    if (!pub_GetPublishedStock(trigger_, row_.StockCode, row_.LinkCode, row_.Units, FWH, true, stock_))
        return fail(gErrorMsg, lmtError);
    // Left as the shared figure of the row just computed.
    FOnhand = stock_.Onhand;
    return true;
}

void TRowPublisher::AddStock(json& body) const {
    // Location meta data goes only when the stock look-up found it.
    if (stock_.Meta.Found) {
        body["locations"] = stock_.Meta.Locations;
        body["meta_data"] = stock_.Meta.MetaData;
    }
    // The shop ignores a quantity of a product whose stock it does not manage.
    body["manage_stock"] = true;
    // The quantity goes as decimal text.
    body["stock_quantity"] = std::to_string(stock_.Quantity);
}

json TRowPublisher::ShortBody() const {
    json body = json::object();
    // The price goes only when it is above 0, so a variation priced 0 gets a stock-only update.
    if (price_ > 0) body["regular_price"] = pub_DecimalText(price_);
    AddStock(body);
    return body;
}

// Every row gets name, type, SKU and descriptions. Non-variable rows add price, weight, dimensions
// and stock. Variations add purchasability, status and their attributes and return early. Other
// types add each list that its builder reports found, then any new pictures.
json TRowPublisher::FullBody(const TWooProduct* existing, bool& hasNewImages) {
    hasNewImages = false;
    json body{{"name", row_.Description1},
              {"type", type_},
              {"sku", sku_},
              {"description", row_.Notes},
              {"short_description", row_.Descriptions}};
    if (type_ != "variable") {
        body["regular_price"] = pub_DecimalText(price_);
        body["weight"] = pub_DecimalText(row_.Weight);
        body["dimensions"] = json{{"length", pub_DecimalText(row_.ItemLength)},
                                  {"width", pub_DecimalText(row_.ItemBreadth)},
                                  {"height", pub_DecimalText(row_.ItemHeight)}};
        AddStock(body);
    }
    if (type_ == "variation") {
        // With price 0, e.g. a variation without a valid price, it is private and cannot be
        // bought.
        body["purchasable"] = price_ != 0;
        body["status"] = price_ != 0 ? "publish" : "private";
        json attributes = json::array();
        if (BuildVariationAttributes(trigger_, row_.StockCode, row_.LinkCode, attributes))
            body["attributes"] = attributes;
        return body;
    }
    // A list goes into the body only when its builder returned true.
    auto add = [&](const char* key, bool found, const json& value) {
        if (found) body[key] = value;
    };
    // A fresh array before each builder, so no list carries the previous one's items.
    json a = json::array();
    add("categories", BuildCategories(trigger_, row_.StockCode, a), a);
    a = json::array();
    add("related_ids", BuildRelatedIDs(trigger_, row_.StockCode, row_.LinkCode, a), a);
    a = json::array();
    add("upsell_ids", BuildUpSellIDs(trigger_, row_.StockCode, row_.LinkCode, a), a);
    a = json::array();
    add("cross_sell_ids", BuildCrossSellIDs(trigger_, row_.StockCode, row_.LinkCode, a), a);
    a = json::array();
    add("tags", BuildTags(trigger_, row_.StockCode, row_.LinkCode, a), a);
    a = json::array();
    add("attributes", BuildAttributes(trigger_, row_.StockCode, row_.LinkCode, a), a);
    a = json::array();
    add("default_attributes", BuildDefaultAttributes(trigger_, row_.StockCode, row_.LinkCode, a), a);
    // Images: an "images" array replaces every picture of the product, so it
    // is sent only with new pictures, together with those the product has.
    json fresh = json::array();
    BuildImages(trigger_, sku_, row_.StockCode, row_.LinkCode, fresh, uploaded_);
    if (!fresh.empty()) {
        json images = json::array();
        // Pictures the product already has are kept by id when they have one, else by source
        // address, and are listed before the new ones.
        if (existing)
            for (const auto& img : existing->Images)
                images.push_back(img.ID > 0 ? json{{"id", img.ID}} : json{{"src", img.Src}});
        for (const auto& img : fresh) images.push_back(img);
        body["images"] = images;
        hasNewImages = true;
    }
    return body;
}

// Only variation against non-variation is compared. For example, a row published as "simple" fails
// when the shop holds that SKU as a variation, but passes when the shop holds it as "variable".
bool TRowPublisher::CheckExisting(const TWooProduct& shop, bool shortUpdates, bool& done) {
    done = false;
    const bool shopVariation = shop.TType == "variation";
    if (shopVariation != (type_ == "variation"))
        return fail("[CreateProduct] SKU " + sku_ + " is published as a " + type_ +
                    " product but the shop holds it as a " + (shop.TType.empty() ? "product" : shop.TType) +
                    " product; nothing was sent.");
    // In short-update mode a variable product sends nothing. Its shop id still becomes the parent
    // id for the variation rows after it; in full mode it gets a full body instead.
    if (type_ == "variable" && shortUpdates) {
        // A variable product has no price or quantity of its own; its
        // variations still attach to it.
        parentId_ = shop.ID;
        Done("SKU (" + shop.Sku + ") is in the shop; a variable product gets no price or quantity update.");
        done = true;
    }
    return true;
}

bool TRowPublisher::Updated(bool xOk, const std::string& xError, const std::string& xAnswer, bool shortUpdates,
                            bool hasNewImages) {
    if (!xOk) {
        if (type_ == "variation")
            return fail(std::string(shortUpdates ? "[CreateProduct] " : "") +
                        "Error updating product variation SKU: " + sku_ + ". Reason: " + xError);
        return fail("[CreateProduct] Error updating product SKU: " + sku_ + ". Reason: " + xError);
    }
    TWooProduct product;
    // The shop's answer is loaded as a product so it can be staged locally.
    if (!pub_LoadProduct(product, xAnswer))
        return fail(std::string(type_ == "variation"
                                    ? "[CreateProduct] An error occurred when updating the product variation SKU: "
                                    : "[CreateProduct] An error occurred when updating product SKU: ") +
                    sku_ + kInvalidJson);
    return Finish(product, TArrival::Updated, hasNewImages);
}

bool TRowPublisher::Send(const std::optional<std::string>& existingJson) {
    TWooCommerceAPI& api = shop_;
    // SYS/167 "Y" selects short updates (price and stock only) for products the shop already
    // holds.
    const bool shortUpdates = sfcor_GetParam("SYS", 167) == "Y";
    bool hasNewImages = false;
    if (existingJson) {
        TWooProduct shop;
        if (!pub_LoadProduct(shop, *existingJson))
            return fail("[CreateProduct] An error occurred when updating product SKU: " + sku_ + kInvalidJson);
        bool done = false;
        if (!CheckExisting(shop, shortUpdates, done)) return false;
        if (done) return true;
        const json body = shortUpdates ? ShortBody() : FullBody(&shop, hasNewImages);
        // A variation is updated under its parent's id, which the shop's product gives.
        const bool ok = type_ == "variation" ? api.UpdateProductVariation(shop.ParentID, shop.ID, jsonText(body))
                                             : api.UpdateProduct(shop.ID, jsonText(body));
        return Updated(ok, ok ? std::string() : api.LastErrorMessage(), api.LastResponse(), shortUpdates,
                       hasNewImages);
    }
    const json body = FullBody(nullptr, hasNewImages);
    bool restored = false;
    if (type_ == "variation") {
        // A parent id of 0 means no earlier row of this trigger created, updated or found the
        // variable product.
        if (parentId_ == 0)
            return fail("[CreateProduct] Error creating product variation SKU: " + sku_ +
                        ". Reason: the variable product of stock code " + row_.StockCode + " is not in the shop.");
        if (!api.CreateProductVariation(parentId_, jsonText(body)))
            return fail("[CreateProduct] Error creating product variation SKU: " + sku_ + ". Reason: " +
                        api.LastErrorMessage());
    } else if (!api.CreateProduct(jsonText(body))) {
        const std::string error = api.LastErrorMessage();
        // A create refused for any other reason fails the row; TrashedProduct returns a non-zero
        // id only for a product in the shop's trash.
        const long long trashed = TrashedProduct(error);
        if (trashed == 0) return fail("[CreateProduct] Error creating product SKU: " + sku_ + ". Reason: " + error);
        // The shop keeps the SKU for a product in its trash and takes no new
        // one: that product is restored with the item's values.
        json restore = body;
        // The restored product is sent with the full body and status "publish", so it leaves the
        // trash with the item's current values.
        restore["status"] = "publish";
        if (!api.UpdateProduct(trashed, jsonText(restore)))
            return fail("[CreateProduct] Error restoring product SKU: " + sku_ + " (id " + std::to_string(trashed) +
                        ") from the shop's trash. Reason: " + api.LastErrorMessage());
        restored = true;
    }
    TWooProduct product;
    // LastResponse is the answer of the last call: the create, or the restoring update.
    if (!pub_LoadProduct(product, api.LastResponse()))
        return fail("[CreateProduct] An error occurred while creating the product variation with SKU: " + sku_ +
                    kInvalidJson);
    return Finish(product, restored ? TArrival::Restored : TArrival::Created, hasNewImages);
}

bool TRowPublisher::Finish(TWooProduct& product, TArrival arrival, bool hasNewImages) {
    // A variation answer keeps its parent id for the next variations; a variable answer becomes
    // the parent itself.
    if (product.TType == "variation") {
        if (product.ParentID != 0) parentId_ = product.ParentID;
    } else if (product.TType == "variable") {
        parentId_ = product.ID;
    }
    // The shop accepted the pictures it was sent: only now are they uploaded for good.
    if (hasNewImages && !pub_MarkImagesUploaded(uploaded_))
        syss_WriteMemo("[CreateProduct] The pictures of SKU " + sku_ +
                           " were published but could not be marked uploaded: " + gErrorMsg,
                       lmtWarning, ldNone);
    // Staging comes before the message, so a staging failure ends the row with no success message.
    if (!Stage(product)) return false;
    const std::string shown = product.Sku.empty() ? sku_ : product.Sku;
    const std::string id = std::to_string(product.ID);
    Done(arrival == TArrival::Created    ? "SKU (" + shown + ") created in the shop (id " + id + ")."
         : arrival == TArrival::Restored ? "SKU (" + shown + ") restored from the shop's trash (id " + id + ")."
                                         : "SKU (" + shown + ") successfully created/updated.");
    return true;
}

// The id of the product of this row's SKU in the shop's trash when the shop
// refused a new product because of it (the SKU stays reserved there); 0
// otherwise.
long long TRowPublisher::TrashedProduct(const std::string& createError) {
    // Only this shop error code leads to a search of the trash; any other error returns 0.
    if (createError.find("woocommerce_rest_product_not_created") == std::string::npos) return 0;
    std::string element;
    if (!shop_.FindProductBySkuInStatus(sku_, "trash", element) || element.empty()) return 0;
    TWooProduct trashed;
    // A trashed variation is not restored; only products are.
    if (!pub_LoadProduct(trashed, element) || trashed.TType == "variation") return 0;
    return trashed.ID;
}

bool TRowPublisher::Stage(TWooProduct& product) {
    // The statement list is cleared first so only this product's statements run in cor_ExecSQL.
    sfg_ClearSQL();
    product.StockCode = row_.StockCode;
    product.LinkCode = row_.LinkCode;
    product.InsertSQL(gAppID, sld_GetWooAttributeTermID);
    if (!gData->cor_ExecSQL(1))
        return fail("[CreateProduct] Error updating local values for SKU: " + sku_ + ". Reason: " + gErrorMsg);
    return true;
}

// The rows read and the queries the publishing used.
void closeQueries() {
    // Also empties the rows, so nothing read for one trigger remains for the next.
    gRows.clear();
    if (gData)
        for (TQuery* q : {&gData->vMstQuery1, &gData->vLoadQuery1, &gData->vLoadQuery2, &gData->remLoadQuery1,
                          &gData->vQuery1, &gData->vQuery2, &gData->qryImages})
            q->Close();
}

// The trigger's unit state as ProcessStockItem sets it for publishing;
// false (the trigger failed, logged) when the shop currency is unusable.
bool startPublishing(TTrigger& t) {
    t.ReturnMsg.clear();
    // FWH and FOnhand are reset for each trigger before any row is worked out.
    FWH = sfg_Trim(sfcor_GetParam("SYS", 177));
    FOnhand = 0;
    if (!pub_GetShopCurrency(gShopCurrency))
        return pub_Fail(t, "[ProcessStockItem] SKU " + triggerSku(t) + ": " + gErrorMsg, lmtError);
    FCCYCode = gShopCurrency.Code;
    FCCYRate = gShopCurrency.Rate;
    return true;
}

// The trigger's message when several rows were published: every row's
// message when they fit the trigger, else a count.
std::string summary(const TTrigger& t, const std::vector<std::string>& messages) {
    // For example, messages "A." and "B." give "A. B." when that fits kReturnMsgMax, else "2
    // products of stock code X published; the last: B.".
    if (messages.size() <= 1) return messages.empty() ? std::string() : messages.front();
    std::string all;
    for (const auto& m : messages) all += (all.empty() ? "" : " ") + m;
    if (all.size() <= kReturnMsgMax) return all;
    return std::to_string(messages.size()) + " products of stock code " + t.StockCode +
           " published; the last: " + messages.back();
}

}  // namespace

bool GetSourceData(TTrigger& xTrigger) {
    const std::string sku = triggerSku(xTrigger);
    const bool deleting = isType(xTrigger, "STKMSD");
    TTriggerLookUp look;
    // The rows are read on vMstQuery1.
    look.Query = &TgData::vMstQuery1;
    look.FirstRowOnly = false;
    look.Lines = {"SELECT * FROM STKMaster WITH (NOLOCK)", " WHERE [CO] = " + quote(xTrigger.CO),
                  "   AND [Branch] = " + quote(gStkBranch), "   AND [StockCode] = " + quote(xTrigger.StockCode)};
    // With SYS/139 "N", parent rows ("P") are never read, and the trigger's link code limits the
    // read to its own row.
    const bool onlySimple = sfcor_GetParam("SYS", 139) == "N";
    if (onlySimple) look.Lines.push_back(" AND [StockType] <> " + quote("P"));
    // A delete trigger for one child deletes only that child, whatever
    // the mode: the parent and the other children stay in the shop.
    if (!xTrigger.LinkCode.empty() && (onlySimple || deleting))
        look.Lines.push_back(" AND [LinkCode] = " + quote(xTrigger.LinkCode));
    // Deletes read rows by ascending StockType, publishing by descending StockType, with RecID
    // breaking ties in both.
    look.Lines.push_back(deleting ? " ORDER BY [StockType] ASC, [RecID]" : " ORDER BY [StockType] DESC, [RecID]");
    look.NotFound = "[GetSourceData] Failed to retrieve stock information. Reason: The item \"" + sku +
                    "\" was not found.";
    look.Failed = "[GetSourceData] Error reading local stock master file for SKU: " + sku + ". Reason: ";
    gRows.clear();
    return pub_LookUp(xTrigger, look, readRow);
}

bool CreateProduct(TTrigger& xTrigger, TWooCommerceAPI& xShop) {
    // Shared by all rows, so a variation can attach to the variable product handled by an earlier
    // row of the same trigger.
    long long parentId = 0;
    std::vector<std::string> messages;
    for (const TStockRow& row : gRows) {
        TRowPublisher publisher(xTrigger, xShop, row, parentId, messages);
        // Stops at the first failing row, whose message stays in the trigger; rows before it are
        // already in the shop.
        if (!publisher.Run()) return false;
    }
    // Reached only when every row succeeded.
    xTrigger.ReturnMsg = summary(xTrigger, messages);
    return true;
}

bool DeleteProduct(TTrigger& xTrigger, TWooCommerceAPI& xShop) {
    auto fail = [&](const std::string& text) { return pub_Fail(xTrigger, text, lmtWarning); };
    std::vector<std::string> messages;
    for (const TStockRow& row : gRows) {
        const std::string sku = row.Sku();
        std::optional<std::string> existing;
        std::string error;
        if (!findBySku(xShop, sku, existing, error))
            return fail("[DeleteProduct] Error retrieving product SKU: " + sku + ". Reason: " + error);
        // A SKU the shop does not hold counts as done, with its own message.
        if (!existing) {
            messages.push_back("SKU (" + sku + ") is not in the shop; nothing to delete.");
            syss_WriteMemo(messages.back(), lmtInformation, ldNone);
            continue;
        }
        TWooProduct product;
        if (!pub_LoadProduct(product, *existing))
            return fail("[DeleteProduct] An error occurred when deleting the SKU: " + sku + kInvalidJson);
        // A variation is deleted under its parent's id.
        if (product.TType == "variation") {
            if (!xShop.DeleteProductVariation(product.ParentID, product.ID))
                return fail("[DeleteProduct] Error deleting product variation SKU: " + sku + ". Reason: " +
                            xShop.LastErrorMessage());
        } else if (!xShop.DeleteProduct(product.ID)) {
            return fail("[DeleteProduct] Error deleting product SKU: " + sku + ". Reason: " + xShop.LastErrorMessage());
        }
        sfg_ClearSQL();
        product.StockCode = row.StockCode;
        product.LinkCode = row.LinkCode;
        product.DeleteSQL(gAppID);
        // The row's pictures are marked not uploaded, with source and name cleared, so a later
        // publish uploads them again.
        sfg_AddSQL("UPDATE STKMstImages SET [Uploaded] = " + quote("N") + "," + " [Src] = " + quote("") + "," +
                   " [Name] = " + quote("") + " WHERE [CO] = " + quote(gCO) + "   AND [StockCode] = " +
                   quote(row.StockCode) + "   AND [LinkCode] = " + quote(row.LinkCode));
        if (!gData->cor_ExecSQL(1))
            return fail("[DeleteProduct] Error updating local values for SKU: " + sku + ". Reason: " + gErrorMsg);
        messages.push_back("SKU (" + sku + ") deleted from the shop.");
        syss_WriteMemo(messages.back(), lmtInformation, ldNone);
    }
    xTrigger.ReturnMsg = summary(xTrigger, messages);
    return true;
}

bool ProcessStockItem(TTrigger& xTrigger, TWooCommerceAPI& xShop) {
    auto steps = [&] {
        const bool publishing = isType(xTrigger, "STKMSA") || isType(xTrigger, "STKMSU");
        if (publishing) {
            // Only publishing needs the shop currency; the other types reset only the shared
            // figures.
            if (!startPublishing(xTrigger)) return false;
        } else {
            xTrigger.ReturnMsg.clear();
            FWH = sfg_Trim(sfcor_GetParam("SYS", 177));
            FOnhand = 0;
        }
        // Rows are read for every type, so an item missing from the stock master fails the trigger
        // whatever its type.
        if (!GetSourceData(xTrigger)) return false;
        if (publishing) return CreateProduct(xTrigger, xShop);
        if (isType(xTrigger, "STKMSD")) return DeleteProduct(xTrigger, xShop);
        // Any other transaction type succeeds with this message and sends nothing to the shop.
        xTrigger.ReturnMsg = "Transaction type " + sfg_Trim(xTrigger.TxTp) + " needs no change in the shop.";
        return true;
    };
    return pub_RunRoutine(xTrigger, steps, closeQueries);
}

// ---- Published together ----------------------------------------------------------------

namespace {

class TProductTogether : public TTogether {
public:
    TProductTogether(TTrigger& xTrigger, TWooCommerceAPI& xShop) : TTogether(xTrigger), FShop(xShop) {}

    // Each row's local steps, with the lines they log held per row: they are
    // written in row order with the rows' outcomes, as one by one.
    void Plan(std::vector<std::string>& xSkus) override {
        TTrigger& t = Trigger;
        bool settled = false;
        pub_Held(FLocalLog, [&] {
            if (!startPublishing(t) || !GetSourceData(t)) {
                settled = true;
                return;
            }
            // A copy, because the publishers keep references to rows and closeQueries clears gRows
            // right after.
            FRows = gRows;
            FRowLogs.resize(FRows.size());
            for (size_t i = 0; i < FRows.size(); ++i) {
                // All publishers share FParentId and FMessages, as CreateProduct's rows share its
                // locals.
                FPublishers.push_back(std::make_unique<TRowPublisher>(t, FShop, FRows[i], FParentId, FMessages));
                TRowPublisher::TPrepared prepared = TRowPublisher::TPrepared::Failed;
                pub_Held(FRowLogs[i], [&] { prepared = FPublishers[i]->Prepare(); });
                FPrepared.push_back(prepared);
                FRowTexts.push_back(t.ReturnMsg);
                if (prepared == TRowPublisher::TPrepared::Failed) break;  // one by one stops here too
                if (prepared == TRowPublisher::TPrepared::Ready) xSkus.push_back(FPublishers[i]->Sku());
            }
        });
        closeQueries();
        // The trigger failed before any row: its held lines are written now and it is closed as
        // failed.
        if (settled) {
            pub_WithTrigger(t, [&] { syss_WriteHeld(FLocalLog); });
            t.Done = true;
            t.Ok = false;
        }
    }

    void Add(const std::map<std::string, TSkuFound>& xFound, TShopUpdates& xUpdates) override {
        // Done here means Plan already failed the trigger.
        if (Trigger.Done) return;
        // A product to create, or a look-up that failed: the trigger goes one by one.
        for (size_t i = 0; i < FPrepared.size(); ++i)
            if (FPrepared[i] == TRowPublisher::TPrepared::Ready &&
                xFound.at(FPublishers[i]->Sku()).State != TSkuFound::Found)
                FOneByOne = true;
        // One SKU that is missing or whose look-up failed sends the whole trigger one by one in
        // Report.
        if (FOneByOne) return;
        // One slot per prepared row, empty until its short update is queued.
        FUpdates.assign(FPrepared.size(), std::nullopt);
        for (size_t i = 0; i < FPrepared.size(); ++i) {
            if (FPrepared[i] != TRowPublisher::TPrepared::Ready) continue;
            const TSkuFound& f = xFound.at(FPublishers[i]->Sku());
            TWooProduct shop;
            // The same load and type checks as ReportRows; when one fails here, ReportRows fails
            // the row in the same place.
            if (!pub_LoadProduct(shop, f.Element.dump())) return;  // fails here: nothing after it is sent
            if ((shop.TType == "variation") != FPublishers[i]->IsVariation()) return;
            if (FPublishers[i]->IsVariable()) continue;  // a variable product gets no short update
            size_t index = 0;
            std::string shopSku;
            if (!xUpdates.Add(f.Element, TChangeKind::Product, FPublishers[i]->ShortBody(), index, shopSku)) return;
            FUpdates[i] = index;
        }
    }

    void Report(const std::map<std::string, TSkuFound>& xFound, const TShopUpdates& xUpdates) override {
        TTrigger& t = Trigger;
        if (t.Done) return;
        // Set before the work, so the trigger ends in this call whatever happens.
        t.Done = true;
        if (FOneByOne) {
            // The one-by-one run starts over from the trigger and logs its own lines, so the held
            // ones are not written.
            pub_WithTrigger(t, [&] { t.Ok = ProcessStockItem(t, FShop); });
            return;
        }
        pub_WithTrigger(t, [&] {
            // The trigger's held lines come first; ReportRows then writes each row's lines just
            // before that row's outcome.
            syss_WriteHeld(FLocalLog);
            t.Ok = ReportRows(xFound, xUpdates);
            if (t.Ok) {
                t.ReturnMsg = summary(t, FMessages);
                t.Status = kTrigDone;
            }
        });
        closeQueries();
    }

private:
    // The rows in order, as CreateProduct reports them: false at the first failure.
    bool ReportRows(const std::map<std::string, TSkuFound>& xFound, const TShopUpdates& xUpdates) {
        TTrigger& t = Trigger;
        // Prepare's Done calls already pushed skipped messages during Plan; clearing rebuilds the
        // list in row order.
        FMessages.clear();
        for (size_t i = 0; i < FPrepared.size(); ++i) {
            syss_WriteHeld(FRowLogs[i]);
            TRowPublisher& row = *FPublishers[i];
            switch (FPrepared[i]) {
                case TRowPublisher::TPrepared::Failed:
                    t.ReturnMsg = FRowTexts[i];
                    return false;
                case TRowPublisher::TPrepared::Skipped:
                    FMessages.push_back(FRowTexts[i]);
                    t.ReturnMsg = FRowTexts[i];
                    continue;
                case TRowPublisher::TPrepared::Ready: break;
            }
            TWooProduct shop;
            if (!pub_LoadProduct(shop, xFound.at(row.Sku()).Element.dump()))
                return pub_Fail(t, "[CreateProduct] An error occurred when updating product SKU: " + row.Sku() +
                                       kInvalidJson, lmtWarning);
            bool done = false;
            // The batched path always handles rows as short updates.
            if (!row.CheckExisting(shop, true, done)) return false;
            if (done) continue;
            if (!FUpdates[i]) return false;  // (not reached: Add sends every row that passes these checks)
            std::string error;
            nlohmann::json answer;
            const bool ok = xUpdates.Outcome(*FUpdates[i], TChangeKind::Product, error, &answer);
            // A short body carries no pictures, hence no new images; the answer is turned back
            // into text for pub_LoadProduct.
            if (!row.Updated(ok, error, ok ? answer.dump() : std::string(), true, false)) return false;
        }
        return true;
    }

    TWooCommerceAPI& FShop;
    // The lines held while Plan read the trigger's rows.
    std::vector<TMemoEntry> FLocalLog;
    std::vector<TStockRow> FRows;
    std::vector<std::unique_ptr<TRowPublisher>> FPublishers;
    std::vector<TRowPublisher::TPrepared> FPrepared;
    // The lines each row's Prepare logged, written with that row's outcome.
    std::vector<std::vector<TMemoEntry>> FRowLogs;
    std::vector<std::string> FRowTexts;  // the trigger's message after each row's local steps
    std::vector<std::optional<size_t>> FUpdates;
    std::vector<std::string> FMessages;
    // The parent id the rows' publishers share, as in CreateProduct.
    long long FParentId = 0;
    // Set by Add when any ready row's SKU was not found in the shop.
    bool FOneByOne = false;
};

}  // namespace

std::unique_ptr<TTogether> sysp_Together(TTrigger& xTrigger, TWooCommerceAPI& xShop) {
    return std::make_unique<TProductTogether>(xTrigger, xShop);
}

void sysp_ResetGlobals() {
    // Clears the shared publisher figures and this unit's currency and rows.
    pub_ResetGlobals();
    FCCYCode.clear();
    FCCYRate = 1;
    gShopCurrency = TShopCurrency{};
    gRows.clear();
}

}  // namespace tobrix
