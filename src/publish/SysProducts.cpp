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
#include "publish/SysPublishValues.h"
#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/catalogue/TWooProduct.h"

namespace tobrix {

std::string FWH;
std::string FCCYCode;
double FCCYRate = 1;
double FOnhand = 0;

namespace {

using json = nlohmann::ordered_json;

const char* const kInvalidJson = ". Reason: The provided JSON string is invalid and could not be loaded.";

TShopCurrency gShopCurrency;

// One stock master row of the trigger.
struct TStockRow {
    std::string StockType, StockCode, LinkCode, Description1, Notes, Descriptions;
    long long Units = 0;
    double Weight = 0, ItemLength = 0, ItemBreadth = 0, ItemHeight = 0;
    std::string Sku() const { return LinkCode.empty() ? StockCode : LinkCode; }
};

std::vector<TStockRow> gRows;

std::string triggerSku() { return sysb_LinkCode.empty() ? sysb_StockCode : sysb_LinkCode; }

bool isType(const char* type) { return sfg_Trim(sysb_TxTp) == type; }

// A failure of the trigger: the message goes to the trigger and the log.
bool fail(const std::string& text, TLogMessageType type = lmtWarning) {
    sysb_ReturnMsg = text;
    syss_WriteMemo(text, type, ldNone);
    return false;
}

std::string jsonText(const json& j) {
    return wooj::UnicodeEscapes(j.dump(-1, ' ', true, json::error_handler_t::replace));
}

// The shop product whose SKU is the one asked for (the shop matches SKUs
// loosely, and a look-up can answer other products first). False with the
// reason when the look-up failed or was refused; `found` stays empty when the
// shop holds no such SKU.
bool findBySku(TWooCommerceAPI& api, const std::string& sku, std::optional<std::string>& found,
               std::string& error) {
    found.reset();
    std::string element;
    if (!api.FindProductBySku(sku, element)) {
        error = api.LastErrorMessage();
        return false;
    }
    if (!element.empty()) found = element;
    return true;
}

// Loads a shop answer; false when it is no product object.
bool load(TWooProduct& product, const std::string& text) {
    try {
        return product.LoadFromJSON(text);
    } catch (const EWooJSONTypeError&) {
        return false;
    }
}

std::string shopClientUrl() { return gStoreURL; }

void readRows(TQuery& q) {
    gRows.clear();
    for (; !q.Eof(); q.Next()) {
        TStockRow r;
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
}

// ---- One row of CreateProduct --------------------------------------------------------

class TRowPublisher {
public:
    TRowPublisher(const TStockRow& row, long long& parentId, std::vector<std::string>& messages)
        : row_(row), parentId_(parentId), messages_(messages) {}

    bool Run();

private:
    bool PriceAndStock();
    json FullBody(const TWooProduct* existing, bool& hasNewImages);
    json ShortBody() const;
    void AddStock(json& body) const;
    bool Send(TWooCommerceAPI& api, const std::optional<std::string>& existingJson);
    bool Stage(TWooProduct& product);
    void Done(const std::string& message) {
        messages_.push_back(message);
        sysb_ReturnMsg = message;
        syss_WriteMemo(message, lmtInformation, ldNone);
    }

    const TStockRow& row_;
    long long& parentId_;
    std::vector<std::string>& messages_;
    std::string sku_;
    std::string type_ = "simple";
    double price_ = 0;
    TPublishedStock stock_;
    std::vector<TUploadedImage> uploaded_;
};

bool TRowPublisher::Run() {
    sku_ = row_.Sku();
    const std::string mode = sfcor_GetParam("SYS", 139);
    if (mode == "Y") {
        if (row_.StockType == "P") type_ = "variable";
        if (row_.StockType == "C") type_ = "variation";
    }
    if (type_ != "variable") {
        if (!PriceAndStock()) return false;
        if (type_ == "simple" && price_ == 0) {
            Done("SKU (" + sku_ + ") skipped: it has no selling price under price code " + sfcor_GetParam("CO", 62) +
                 " valid today.");
            return true;
        }
    }
    TWooCommerceAPI api(shopClientUrl(), gOAuthConsumerKey, gOAuthConsumerSecret);
    std::optional<std::string> existing;
    std::string error;
    if (!findBySku(api, sku_, existing, error))
        return fail("[CreateProduct] Error retrieving product SKU: " + sku_ + ". Reason: " + error);
    return Send(api, existing);
}

bool TRowPublisher::PriceAndStock() {
    if (!sk_GetSellPrice(row_.StockCode, row_.LinkCode, sfcor_GetParam("CO", 62)))
        return fail(gErrorMsg, lmtError);
    price_ = pub_ShopPrice(gPIncl, gShopCurrency);
    if (price_ != 0 && !pub_CheckPrice(sku_, price_)) return fail(gErrorMsg, lmtError);
    if (!pub_GetPublishedStock(row_.StockCode, row_.LinkCode, row_.Units, FWH, true, stock_))
        return fail(gErrorMsg, lmtError);
    FOnhand = stock_.Onhand;
    return true;
}

void TRowPublisher::AddStock(json& body) const {
    if (stock_.Meta.Found) {
        body["locations"] = stock_.Meta.Locations;
        body["meta_data"] = stock_.Meta.MetaData;
    }
    // The shop ignores a quantity of a product whose stock it does not manage.
    body["manage_stock"] = true;
    body["stock_quantity"] = std::to_string(stock_.Quantity);
}

json TRowPublisher::ShortBody() const {
    json body = json::object();
    if (price_ > 0) body["regular_price"] = pub_DecimalText(price_);
    AddStock(body);
    return body;
}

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
        body["purchasable"] = price_ != 0;
        body["status"] = price_ != 0 ? "publish" : "private";
        json attributes = json::array();
        if (BuildVariationAttributes(row_.StockCode, row_.LinkCode, attributes)) body["attributes"] = attributes;
        return body;
    }
    auto add = [&](const char* key, bool found, const json& value) {
        if (found) body[key] = value;
    };
    json a = json::array();
    add("categories", BuildCategories(row_.StockCode, a), a);
    a = json::array();
    add("related_ids", BuildRelatedIDs(row_.StockCode, row_.LinkCode, a), a);
    a = json::array();
    add("upsell_ids", BuildUpSellIDs(row_.StockCode, row_.LinkCode, a), a);
    a = json::array();
    add("cross_sell_ids", BuildCrossSellIDs(row_.StockCode, row_.LinkCode, a), a);
    a = json::array();
    add("tags", BuildTags(row_.StockCode, row_.LinkCode, a), a);
    a = json::array();
    add("attributes", BuildAttributes(row_.StockCode, row_.LinkCode, a), a);
    a = json::array();
    add("default_attributes", BuildDefaultAttributes(row_.StockCode, row_.LinkCode, a), a);
    // Images: an "images" array replaces every picture of the product, so it
    // is sent only with new pictures, together with those the product has.
    json fresh = json::array();
    BuildImages(sku_, row_.StockCode, row_.LinkCode, fresh, uploaded_);
    if (!fresh.empty()) {
        json images = json::array();
        if (existing)
            for (const auto& img : existing->Images)
                images.push_back(img.ID > 0 ? json{{"id", img.ID}} : json{{"src", img.Src}});
        for (const auto& img : fresh) images.push_back(img);
        body["images"] = images;
        hasNewImages = true;
    }
    return body;
}

bool TRowPublisher::Send(TWooCommerceAPI& api, const std::optional<std::string>& existingJson) {
    const bool shortUpdates = sfcor_GetParam("SYS", 167) == "Y";
    TWooProduct product;
    bool hasNewImages = false;
    bool created = false;
    if (existingJson) {
        TWooProduct shop;
        if (!load(shop, *existingJson))
            return fail("[CreateProduct] An error occurred when updating product SKU: " + sku_ + kInvalidJson);
        const bool shopVariation = shop.TType == "variation";
        if (shopVariation != (type_ == "variation"))
            return fail("[CreateProduct] SKU " + sku_ + " is published as a " + type_ +
                        " product but the shop holds it as a " + (shop.TType.empty() ? "product" : shop.TType) +
                        " product; nothing was sent.");
        if (type_ == "variable" && shortUpdates) {
            // A variable product has no price or quantity of its own; its
            // variations still attach to it.
            parentId_ = shop.ID;
            Done("SKU (" + shop.Sku + ") is in the shop; a variable product gets no price or quantity update.");
            return true;
        }
        const json body = shortUpdates ? ShortBody() : FullBody(&shop, hasNewImages);
        bool ok;
        if (type_ == "variation") {
            ok = api.UpdateProductVariation(shop.ParentID, shop.ID, jsonText(body));
            if (!ok)
                return fail(std::string(shortUpdates ? "[CreateProduct] " : "") +
                            "Error updating product variation SKU: " + sku_ + ". Reason: " + api.LastErrorMessage());
        } else {
            ok = api.UpdateProduct(shop.ID, jsonText(body));
            if (!ok)
                return fail("[CreateProduct] Error updating product SKU: " + sku_ + ". Reason: " +
                            api.LastErrorMessage());
        }
        if (!load(product, api.LastResponse()))
            return fail(std::string(type_ == "variation"
                                        ? "[CreateProduct] An error occurred when updating the product variation SKU: "
                                        : "[CreateProduct] An error occurred when updating product SKU: ") +
                        sku_ + kInvalidJson);
    } else {
        const json body = FullBody(nullptr, hasNewImages);
        if (type_ == "variation") {
            if (parentId_ == 0)
                return fail("[CreateProduct] Error creating product variation SKU: " + sku_ +
                            ". Reason: the variable product of stock code " + row_.StockCode +
                            " is not in the shop.");
            if (!api.CreateProductVariation(parentId_, jsonText(body)))
                return fail("[CreateProduct] Error creating product variation SKU: " + sku_ + ". Reason: " +
                            api.LastErrorMessage());
        } else if (!api.CreateProduct(jsonText(body))) {
            return fail("[CreateProduct] Error creating product SKU: " + sku_ + ". Reason: " + api.LastErrorMessage());
        }
        if (!load(product, api.LastResponse()))
            return fail("[CreateProduct] An error occurred while creating the product variation with SKU: " + sku_ +
                        kInvalidJson);
        created = true;
    }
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
    if (!Stage(product)) return false;
    const std::string shown = product.Sku.empty() ? sku_ : product.Sku;
    Done(created ? "SKU (" + shown + ") created in the shop (id " + std::to_string(product.ID) + ")."
                 : "SKU (" + shown + ") successfully created/updated.");
    return true;
}

bool TRowPublisher::Stage(TWooProduct& product) {
    sfg_ClearSQL();
    product.StockCode = row_.StockCode;
    product.LinkCode = row_.LinkCode;
    product.InsertSQL(gAppID, sld_GetWooAttributeTermID);
    if (!gData->cor_ExecSQL(1))
        return fail("[CreateProduct] Error updating local values for SKU: " + sku_ + ". Reason: " + gErrorMsg);
    return true;
}

// The trigger's message when several rows were published: every row's
// message when they fit the trigger, else a count.
std::string summary(const std::vector<std::string>& messages) {
    if (messages.size() <= 1) return messages.empty() ? std::string() : messages.front();
    std::string all;
    for (const auto& m : messages) all += (all.empty() ? "" : " ") + m;
    if (all.size() <= kReturnMsgMax) return all;
    return std::to_string(messages.size()) + " products of stock code " + sysb_StockCode +
           " published; the last: " + messages.back();
}

}  // namespace

bool GetSourceData() {
    const std::string sku = triggerSku();
    if (!gData) return fail("[GetSourceData] Error reading local stock master file for SKU: " + sku +
                                ". Reason: The store data module is not available.",
                            lmtError);
    TQuery& q = gData->vMstQuery1;
    const bool deleting = isType("STKMSD");
    try {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM STKMaster WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(sysb_CO));
        q.SQL.Add("   AND [Branch] = " + quote(gStkBranch));
        q.SQL.Add("   AND [StockCode] = " + quote(sysb_StockCode));
        const bool onlySimple = sfcor_GetParam("SYS", 139) == "N";
        if (onlySimple) q.SQL.Add(" AND [StockType] <> " + quote("P"));
        // A delete trigger for one child deletes only that child, whatever
        // the mode: the parent and the other children stay in the shop.
        if (!sysb_LinkCode.empty() && (onlySimple || deleting)) q.SQL.Add(" AND [LinkCode] = " + quote(sysb_LinkCode));
        q.SQL.Add(deleting ? " ORDER BY [StockType] ASC, [RecID]" : " ORDER BY [StockType] DESC, [RecID]");
        q.Open();
        if (q.Eof()) {
            q.Close();
            return fail("[GetSourceData] Failed to retrieve stock information. Reason: The item \"" + sku +
                        "\" was not found.");
        }
        readRows(q);
    } catch (const DbError& e) {
        q.Close();
        return fail("[GetSourceData] Error reading local stock master file for SKU: " + sku + ". Reason: " + e.what(),
                    lmtError);
    }
    return true;
}

bool CreateProduct() {
    long long parentId = 0;
    std::vector<std::string> messages;
    for (const TStockRow& row : gRows) {
        TRowPublisher publisher(row, parentId, messages);
        if (!publisher.Run()) return false;
    }
    sysb_ReturnMsg = summary(messages);
    return true;
}

bool DeleteProduct() {
    std::vector<std::string> messages;
    for (const TStockRow& row : gRows) {
        const std::string sku = row.Sku();
        TWooCommerceAPI api(shopClientUrl(), gOAuthConsumerKey, gOAuthConsumerSecret);
        std::optional<std::string> existing;
        std::string error;
        if (!findBySku(api, sku, existing, error))
            return fail("[DeleteProduct] Error retrieving product SKU: " + sku + ". Reason: " + error);
        if (!existing) {
            messages.push_back("SKU (" + sku + ") is not in the shop; nothing to delete.");
            syss_WriteMemo(messages.back(), lmtInformation, ldNone);
            continue;
        }
        TWooProduct product;
        if (!load(product, *existing))
            return fail("[DeleteProduct] An error occurred when deleting the SKU: " + sku + kInvalidJson);
        if (product.TType == "variation") {
            if (!api.DeleteProductVariation(product.ParentID, product.ID))
                return fail("[DeleteProduct] Error deleting product variation SKU: " + sku + ". Reason: " +
                            api.LastErrorMessage());
        } else if (!api.DeleteProduct(product.ID)) {
            return fail("[DeleteProduct] Error deleting product SKU: " + sku + ". Reason: " + api.LastErrorMessage());
        }
        sfg_ClearSQL();
        product.StockCode = row.StockCode;
        product.LinkCode = row.LinkCode;
        product.DeleteSQL(gAppID);
        sfg_AddSQL("UPDATE STKMstImages SET [Uploaded] = " + quote("N") + "," + " [Src] = " + quote("") + "," +
                   " [Name] = " + quote("") + " WHERE [CO] = " + quote(gCO) + "   AND [StockCode] = " +
                   quote(row.StockCode) + "   AND [LinkCode] = " + quote(row.LinkCode));
        if (!gData->cor_ExecSQL(1))
            return fail("[DeleteProduct] Error updating local values for SKU: " + sku + ". Reason: " + gErrorMsg);
        messages.push_back("SKU (" + sku + ") deleted from the shop.");
        syss_WriteMemo(messages.back(), lmtInformation, ldNone);
    }
    sysb_ReturnMsg = summary(messages);
    return true;
}

bool ProcessStockItem() {
    sysb_ReturnMsg.clear();
    FWH = sfg_Trim(sfcor_GetParam("SYS", 177));
    FOnhand = 0;
    const bool publishing = isType("STKMSA") || isType("STKMSU");
    bool result = true;
    if (publishing) {
        if (!pub_GetShopCurrency(gShopCurrency)) {
            result = fail("[ProcessStockItem] SKU " + triggerSku() + ": " + gErrorMsg, lmtError);
        } else {
            FCCYCode = gShopCurrency.Code;
            FCCYRate = gShopCurrency.Rate;
        }
    }
    if (result) result = GetSourceData();
    if (result) {
        if (publishing)
            result = CreateProduct();
        else if (isType("STKMSD"))
            result = DeleteProduct();
        else
            sysb_ReturnMsg = "Transaction type " + sfg_Trim(sysb_TxTp) + " needs no change in the shop.";
    }
    if (result) sysb_Status = kTrigDone;
    gRows.clear();
    if (gData)
        for (TQuery* q : {&gData->vMstQuery1, &gData->vLoadQuery1, &gData->vLoadQuery2, &gData->remLoadQuery1,
                          &gData->vQuery1, &gData->vQuery2, &gData->qryImages})
            q->Close();
    return result;
}

void sysp_ResetGlobals() {
    FWH.clear();
    FCCYCode.clear();
    FCCYRate = 1;
    FOnhand = 0;
    gShopCurrency = TShopCurrency{};
    gRows.clear();
}

}  // namespace tobrix
