/*
 * Computes the figures sent to the shop: the shop currency and its rate, a converted and
 * range-checked price, and the published stock quantity. That quantity comes from the on-hand
 * balance, the pack size and, when asked for, the on-hand meta rows. FWH and FOnhand are
 * module-level state shared with the publishers, and pub_ResetGlobals clears them.
 */
#include "publish/SysPublishValues.h"

#include <cmath>

#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLoadData.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysSTK.h"
#include "publish/SysProductBuild.h"

namespace tobrix {

std::string FWH;
double FOnhand = 0;

void pub_ResetGlobals() {
    FWH.clear();
    FOnhand = 0;
}

bool pub_GetShopCurrency(TShopCurrency& xCurrency) {
    xCurrency = TShopCurrency{};
    xCurrency.Active = gCCYActive == "Y";
    if (!xCurrency.Active) return true;
    xCurrency.Code = sfcor_GetParam("SYS", 162);
    // An empty SYS/162, or one equal to gCCY after trimming, means no conversion: the rate stays 1
    // and an empty code is filled with gCCY.
    if (sfg_Trim(xCurrency.Code).empty() || sfg_SameText(sfg_Trim(xCurrency.Code), sfg_Trim(gCCY))) {
        // The shop sells in the company's own currency.
        if (sfg_Trim(xCurrency.Code).empty()) xCurrency.Code = gCCY;
        xCurrency.Rate = 1;
        return true;
    }
    const double rate = sld_GetCCYRate(xCurrency.Code);
    // A gErrorCode of 1 after the read counts as failure, and the gErrorMsg left by the read is
    // kept as the reason.
    if (gErrorCode == 1) {
        gErrorMsg = "The exchange rate of the shop currency \"" + xCurrency.Code + "\" could not be read: " + gErrorMsg;
        return false;
    }
    // The negated comparison also catches NaN, because NaN > 0 is false; a zero rate gets its own
    // wording.
    if (!(rate > 0) || !std::isfinite(rate)) {
        gErrorMsg = "The shop currency \"" + xCurrency.Code + "\" (parameter SYS/162) has " +
                    (rate == 0 ? std::string("no exchange rate") : "the exchange rate " + sfg_FloatToStr(rate)) +
                    ": prices cannot be converted.";
        return false;
    }
    xCurrency.Rate = rate;
    return true;
}

double pub_ShopPrice(double xPrice, const TShopCurrency& xCurrency) {
    // Zero prices and a zero rate pass through unconverted. Example: a price of 100 at rate 13.04
    // gives 7.6687..., which is rounded to 7.67.
    if (!xCurrency.Active || xPrice == 0 || xCurrency.Rate == 0) return xPrice;
    return sfg_RoundTo(xPrice / xCurrency.Rate, 2);
}

std::string pub_DecimalText(double xValue) { return sfg_FloatToStr(xValue); }

bool pub_CheckPrice(const std::string& xSku, double xPrice) {
    // Infinities and NaN fail the isfinite test, and the message then shows "not a number" instead
    // of the value.
    if (std::isfinite(xPrice) && xPrice >= gSettings.publishPriceMin && xPrice <= gSettings.publishPriceMax) return true;
    gErrorMsg = "The price of SKU " + xSku + " (" + (std::isfinite(xPrice) ? sfg_FloatToStr(xPrice) : "not a number") +
                ") is outside what is sent to the shop (" + sfg_FloatToStr(gSettings.publishPriceMin) + " to " +
                sfg_FloatToStr(gSettings.publishPriceMax) + ", PublishPriceMin and PublishPriceMax): it is not published.";
    return false;
}

std::string pub_PackSizeError(const std::string& xSku, long long xUnits) {
    return "The pack size (Units) of SKU " + xSku + " is " + std::to_string(xUnits) +
           ": a stock quantity needs a pack size of at least 1.";
}

bool pub_GetPublishedStock(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                           long long xUnits, const std::string& xWH, bool xWithMeta, TPublishedStock& xStock) {
    xStock = TPublishedStock{};
    // Checked before the balance is read, so the division below never sees 0 or a negative pack
    // size.
    if (xUnits < 1) {
        gErrorMsg = pub_PackSizeError(xLinkCode.empty() ? xStockCode : xLinkCode, xUnits);
        return false;
    }
    xStock.Balance = sk_GetOnhandStock(xStockCode, xWH);
    // A failed balance read returns false without writing a new message.
    if (gErrorCode == 1) return false;
    const double units = static_cast<double>(xUnits);
    // A balance whose whole part is 0 (for example 0.4) is passed on undivided. Otherwise, a
    // balance of 25 with 12 units gives trunc(25/12) = 2 packs.
    xStock.Onhand = std::trunc(xStock.Balance) != 0 ? std::trunc(xStock.Balance / units) : xStock.Balance;
    if (xWithMeta) {
        BuildMetaData(xTrigger, xStockCode, xLinkCode, xUnits, xStock.Meta);
        if (!xStock.Meta.Error.empty()) {
            gErrorMsg = xStock.Meta.Error;
            return false;
        }
        // On-hand meta rows replace the computed packs entirely, but the range check below still
        // applies to them.
        if (xStock.Meta.HasOnhand) xStock.Onhand = xStock.Meta.Onhand;
    }
    const double most = static_cast<double>(gSettings.publishStockMax);
    // fabs makes the range symmetric: with PublishStockMax 1000, both -1000 and 1000 pass, while
    // -1001 fails.
    if (!std::isfinite(xStock.Onhand) || std::fabs(xStock.Onhand) > most) {
        gErrorMsg = "The stock quantity of SKU " + (xLinkCode.empty() ? xStockCode : xLinkCode) + " (" +
                    sfg_FloatToStr(xStock.Onhand) + ") is outside what is sent to the shop (" + sfg_FloatToStr(-most) +
                    " to " + sfg_FloatToStr(most) + ", PublishStockMax): it is not published.";
        return false;
    }
    // Truncation is toward zero, so 2.9 gives 2 and -2.9 gives -2.
    xStock.Quantity = static_cast<long long>(std::trunc(xStock.Onhand));
    return true;
}

}  // namespace tobrix
