/*
 * Carries out the shared publishing frame: a failure goes into the trigger's message and the log,
 * a look-up reads the trigger's rows on a store query, and a routine's steps run with its queries
 * closed afterwards. pub_UpdateBySku chains the SKU look-up, pub_LoadProduct, pub_ProductUpdate
 * and pub_SendUpdate in that order, sending nothing when a step before the send fails.
 */
#include "publish/SysPublishFrame.h"

#include "woo/WooRecordJson.h"
#include "woo/api/TWooCommerceAPI.h"
#include "woo/catalogue/TWooProduct.h"

namespace tobrix {

bool pub_Fail(TTrigger& xTrigger, const std::string& xText, TLogMessageType xType, TLogDirection xDirection) {
    xTrigger.ReturnMsg = xText;
    syss_WriteMemo(xText, xType, xDirection);
    return false;
}

bool pub_LookUp(TTrigger& xTrigger, const TTriggerLookUp& xLookUp, const std::function<void(TQuery&)>& xRow) {
    // The member pointer picks which query of the store data module runs; without gData it stays
    // null and becomes the DbError below, so it is reported with the Failed text.
    TQuery* q = gData ? &(gData->*xLookUp.Query) : nullptr;
    try {
        if (!q) throw DbError("The store data module is not available.");
        // Closing and clearing first drops whatever statement an earlier step left on the shared
        // query.
        q->Close();
        q->SQL.Clear();
        for (const std::string& line : xLookUp.Lines) q->SQL.Add(line);
        q->Open();
        if (q->Eof()) {
            q->Close();
            return pub_Fail(xTrigger, xLookUp.NotFound, xLookUp.NotFoundType);
        }
        if (xLookUp.FirstRowOnly)
            xRow(*q);
        else
            for (; !q->Eof(); q->Next()) xRow(*q);
        q->Close();
    } catch (const DbError& e) {
        // q is null when the data module was missing, hence the check.
        if (q) q->Close();
        return pub_Fail(xTrigger, xLookUp.Failed + e.what(), lmtError);
    }
    return true;
}

bool pub_RunRoutine(TTrigger& xTrigger, const std::function<bool()>& xSteps, const std::function<void()>& xClose) {
    bool ok = false;
    try {
        ok = xSteps();
    } catch (...) {
        // xClose runs before the rethrow so the queries close on either path; the status is left
        // as it was.
        xClose();
        throw;
    }
    xClose();
    // (Assigned as a std::string: GCC 12 takes the literal for an overlapping copy.)
    if (ok) xTrigger.Status = std::string(kTrigDone);
    return ok;
}

bool pub_LoadProduct(TWooProduct& xProduct, const std::string& xJson) {
    try {
        return xProduct.LoadFromJSON(xJson);
    } catch (const EWooJSONTypeError&) {
        return false;
    }
}

TShopUpdate pub_ProductUpdate(const TWooProduct& xProduct, const nlohmann::ordered_json& xBody) {
    TShopUpdate u;
    u.Variation = xProduct.TType == "variation";
    // Only a variation keeps its parent; otherwise 0, and pub_SendUpdate takes the plain products
    // path.
    u.ParentID = u.Variation ? xProduct.ParentID : 0;
    u.ID = xProduct.ID;
    u.Body = xBody;
    return u;
}

void pub_SendUpdate(TWooCommerceAPI& xShop, TShopUpdate& xUpdate) {
    const std::string body = wooj::AsciiJson(xUpdate.Body);
    xUpdate.Ok = xUpdate.Variation ? xShop.UpdateProductVariation(xUpdate.ParentID, xUpdate.ID, body)
                                   : xShop.UpdateProduct(xUpdate.ID, body);
    xUpdate.Error = xUpdate.Ok ? std::string() : xShop.LastErrorMessage();
    // A zero status means no answer came, so Error is then the transport's.
    xUpdate.Answered = xShop.LastStatus() != 0;
    // Cleared first so the update keeps no earlier answer; it stays null when the response does
    // not parse.
    xUpdate.Answer = nlohmann::json();
    if (xUpdate.Ok)
        if (std::optional<nlohmann::json> answer = wooj::Parse(xShop.LastResponse())) xUpdate.Answer = *answer;
}

TSkuUpdate pub_UpdateBySku(TWooCommerceAPI& xShop, const std::string& xSku, const nlohmann::ordered_json& xBody) {
    TSkuUpdate r;
    std::string element;
    if (!xShop.FindProductBySku(xSku, element, kLookUpFields)) {
        r.Error = xShop.LastErrorMessage();
        return r;
    }
    // The look-up succeeded but returned nothing: the shop holds no product with this SKU.
    if (element.empty()) {
        r.State = TSkuUpdate::NotInShop;
        return r;
    }
    TWooProduct product;
    if (!pub_LoadProduct(product, element)) {
        r.State = TSkuUpdate::Invalid;
        return r;
    }
    TShopUpdate u = pub_ProductUpdate(product, xBody);
    pub_SendUpdate(xShop, u);
    r.State = TSkuUpdate::Sent;
    r.ShopSku = product.Sku;
    r.Ok = u.Ok;
    r.Error = u.Error;
    return r;
}

}  // namespace tobrix
