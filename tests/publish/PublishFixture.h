// Fixture of the publishing tests: the demo's store and common databases
// (copied from one build per test program) with the stock, meta-data,
// picture, staging and taxonomy tables emptied, the demo's service user
// logged into company "01" branch "001", and the shop simulator on 127.0.0.1
// as the service row's shop.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ErpFixture.h"
#include "WooSim.h"
#include "app/ServiceGlobals.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"
#include "erp/posting/SysSTK.h"
#include "publish/SysProducts.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix::test {

using Json = nlohmann::ordered_json;


// The demo databases, built once per test program.
struct PublishTemplate {
    TempDir dir;
    std::string commonDb, storeDb;
    PublishTemplate() {
        commonDb = dir.file("common.db");
        storeDb = dir.file("store.db");
        schema_CreateDatabase(commonDb, SchemaKind::Common, true);
        schema_CreateDatabase(storeDb, SchemaKind::Store, true);
        runSqliteScript(storeDb,
                        "DELETE FROM STKMaster; DELETE FROM STKPrice; DELETE FROM STKBalance; DELETE FROM SysMetaData;"
                        "DELETE FROM STKMstImages; DELETE FROM OnlineSvrTrig; DELETE FROM WooCategories;"
                        "DELETE FROM WooAttributes; DELETE FROM WooAttributeTerms; DELETE FROM WooTags;"
                        "DELETE FROM WooProducts; DELETE FROM WooProductCategories; DELETE FROM WooProductTags;"
                        "DELETE FROM WooProductAttributes; DELETE FROM WooProductAttributeTerms;"
                        "DELETE FROM WooProductDefaultAttributes; DELETE FROM WooProductImages;"
                        "DELETE FROM WooProductMetaData; DELETE FROM WooRelatedProducts;"
                        "DELETE FROM WooUpSellProducts; DELETE FROM WooCrossSellProducts;"
                        "DELETE FROM WooVariationProducts;");
    }
    static const PublishTemplate& get() {
        static PublishTemplate t;
        return t;
    }
};

class PublishTest : public ErpTest {
protected:
    void SetUp() override {
        ErpTest::SetUp();
        const PublishTemplate& t = PublishTemplate::get();
        std::filesystem::copy_file(t.commonDb, commonDb, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(t.storeDb, storeDb, std::filesystem::copy_options::overwrite_existing);
        gCmnConnector = "SQLite";
        gCmnDBName = commonDb;
        ASSERT_TRUE(cData->ConnectDB_Common()) << gErrorMsg;
        ASSERT_TRUE(gData->ConnectDB_COR("SQLite", "", storeDb, "", "")) << gErrorMsg;
        ASSERT_TRUE(loginDemo()) << gErrorMsg;
        gAppID = 1;
        sim = std::make_unique<woosim::WooSim>();
        ASSERT_TRUE(sim->start()) << sim->error();
        gStoreURL = sim->baseUrl() + "/";
        gOAuthConsumerKey = "ck_test_key";
        gOAuthConsumerSecret = "cs_test_secret";
        setParam("SYS", 139, "Y");
        setParam("SYS", 165, "N");
        setParam("SYS", 167, "N");
        setParam("SYS", 177, "01");
        setParam("CO", 62, "01");
        gCCYActive = "N";
    }
    void TearDown() override {
        sim.reset();
        sysp_ResetGlobals();
        sk_ResetGlobals();
        if (gData && gData->RemoteDB) gData->RemoteDB.reset();
        ErpTest::TearDown();
    }

    // A parameter value for this test (the last matching row wins).
    void setParam(const std::string& mod, int no, const std::string& value) {
        const int r = sfcor_AppendRow(grdParams);
        grdParams.Cells(kParCode, r) = mod;
        grdParams.Cells(kParNo, r) = std::to_string(no);
        grdParams.Cells(kParValue, r) = value;
    }

    // Stock master row of branch 001; the SKU is the link code, or the stock code.
    void item(const std::string& stock, const std::string& link, const std::string& type, const std::string& name,
              long long units = 1, const std::string& extra = "") {
        store("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, Notes, Descriptions, "
              "Units, Weight, ItemLength, ItemBreadth, ItemHeight, OnlineRange) VALUES ('01','001'," +
              quote(stock) + "," + quote(link) + "," + quote(type) + "," + quote(name) + "," +
              quote("<p>" + name + "</p>") + "," + quote(name + " short") + "," + std::to_string(units) +
              ",0.5,30,20,10,'Y');" + extra);
    }
    void price(const std::string& stock, const std::string& link, double incl, const std::string& code = "01") {
        store("INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, FromDate, ToDate, Excl, Incl) "
              "VALUES ('01','001'," + quote(stock) + "," + quote(link) + "," + quote(code) +
              ",'2000/01/01',''," + sfg_FloatToStr(incl) + "," + sfg_FloatToStr(incl) + ");");
    }
    void balance(const std::string& stock, double onhand, const std::string& branch = "001",
                 const std::string& wh = "01") {
        store("INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01'," + quote(branch) + "," +
              quote(stock) + "," + quote(wh) + "," + sfg_FloatToStr(onhand) + ");");
    }
    // A simple item with a price and a balance.
    void simpleItem(const std::string& sku, double incl, double onhand, long long units = 1) {
        item(sku, "", "S", "Item " + sku, units);
        price(sku, "", incl);
        balance(sku, onhand);
    }

    // A waiting outbound trigger (message "queued"); returns its RecID.
    long long queue(const std::string& txTp, const std::string& stock, const std::string& link = "",
                    const std::string& account = "", const std::string& docNo = "") {
        store("INSERT INTO OnlineSvrTrig (Status, CO, Branch, AppID, TxTp, StockCode, LinkCode, PriceCode, Account, "
              "DocNo, ReturnMsg) VALUES ('0','01','001',1," + quote(txTp) + "," + quote(stock) + "," + quote(link) +
              ",'01'," + quote(account) + "," + quote(docNo) + ",'queued');");
        return std::stoll(storeValue("SELECT MAX(RecID) FROM OnlineSvrTrig"));
    }

    // ---- Rows the order and customer imports write -------------------------------------------
    // The tables come with the customer and document schema; a database made
    // before them gets the columns the loyalty and order status updates read.
    void customerAndDocumentTables() {
        store("CREATE TABLE IF NOT EXISTS DEBOnlineCustMst (RecID INTEGER PRIMARY KEY AUTOINCREMENT,"
              " CO TEXT NOT NULL DEFAULT '', Branch TEXT NOT NULL DEFAULT '', Account TEXT NOT NULL DEFAULT '',"
              " Name TEXT NOT NULL DEFAULT '', Telephone TEXT NOT NULL DEFAULT '', CellPhone TEXT NOT NULL DEFAULT '',"
              " Email TEXT NOT NULL DEFAULT '', VIPNo INTEGER NOT NULL DEFAULT 0);"
              "CREATE TABLE IF NOT EXISTS POSVIPMembers (RecID INTEGER PRIMARY KEY AUTOINCREMENT,"
              " CO TEXT NOT NULL DEFAULT '', VIPNo INTEGER NOT NULL DEFAULT 0, SourceBranch TEXT NOT NULL DEFAULT '',"
              " VIPCardNo TEXT NOT NULL DEFAULT '', Name TEXT NOT NULL DEFAULT '', CellNo TEXT NOT NULL DEFAULT '',"
              " Telephone TEXT NOT NULL DEFAULT '', Status TEXT NOT NULL DEFAULT '');");
        for (const char* table : {"DOCHeader", "ORDHeader"})
            store(std::string("CREATE TABLE IF NOT EXISTS ") + table +
                  " (RecID INTEGER PRIMARY KEY AUTOINCREMENT, CO TEXT NOT NULL DEFAULT '',"
                  " Branch TEXT NOT NULL DEFAULT '', TxTp TEXT NOT NULL DEFAULT '', DocNo TEXT NOT NULL DEFAULT '',"
                  " Account TEXT NOT NULL DEFAULT '', Name TEXT NOT NULL DEFAULT '',"
                  " Reference TEXT NOT NULL DEFAULT '', BaseType TEXT NOT NULL DEFAULT '',"
                  " BaseRef TEXT NOT NULL DEFAULT '', SourceBranch TEXT NOT NULL DEFAULT '',"
                  " Status TEXT NOT NULL DEFAULT '');");
    }
    // A loyalty member of the login branch with its points (module "POS").
    void member(long long vipNo, const std::string& card, long long points) {
        store("INSERT INTO POSVIPMembers (CO, VIPNo, SourceBranch, VIPCardNo, Name, CellNo, Status) VALUES ('01'," +
              std::to_string(vipNo) + "," + quote(gBranch) + "," + quote(card) + ",'Member'," + quote(card) + ",'A');"
              "INSERT INTO VIPPointsTxans (Module, VIPNo, Points) VALUES ('POS'," + std::to_string(vipNo) + "," +
              std::to_string(points) + ");");
    }
    // An online customer: `account` is the shop's customer id.
    void onlineCustomer(const std::string& account, const std::string& name, long long vipNo,
                        const std::string& telephone) {
        store("INSERT INTO DEBOnlineCustMst (CO, Branch, Account, Name, Telephone, CellPhone, Email, VIPNo) VALUES "
              "('01'," + quote(gDebBranch) + "," + quote(account) + "," + quote(name) + "," + quote(telephone) +
              "," + quote(telephone) + ",'buyer@example.com'," + std::to_string(vipNo) + ");");
    }
    // A web sales order ("DEBSOR", `reference` = the shop's order id) of
    // account WEB001 and the till document `txTp` made from it.
    void salesDocuments(const std::string& txTp, const std::string& docNo, const std::string& orderNo,
                        const std::string& reference) {
        store("INSERT INTO ORDHeader (CO, Branch, TxTp, DocNo, Account, Reference, SourceBranch, Status) VALUES "
              "('01'," + quote(gDebBranch) + ",'DEBSOR'," + quote(orderNo) + ",'WEB001'," + quote(reference) + "," +
              quote(gBranch) + ",'1');"
              "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, BaseType, BaseRef, SourceBranch) VALUES "
              "('01'," + quote(gBranch) + "," + quote(txTp) + "," + quote(docNo) + ",'WEB001','DEBSOR'," +
              quote(orderNo) + "," + quote(gBranch) + ");");
    }

    // A waiting trigger of company "01" branch "001" in `trig` (message "old message").
    void trigger(const std::string& txTp, const std::string& stock = "", const std::string& link = "") {
        trig = TTrigger{};
        trig.RecID = 1;
        trig.CO = "01";
        trig.Branch = "001";
        trig.TxTp = txTp;
        trig.StockCode = stock;
        trig.LinkCode = link;
        trig.ReturnMsg = "old message";
    }
    // The shop client the dispatcher hands a routine: the service row's shop.
    static TWooCommerceAPI shopClient() { return TWooCommerceAPI(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret); }

    // Runs ProcessStockItem for a trigger, as the dispatcher would; its
    // outcome is in `trig`.
    bool publish(const std::string& txTp, const std::string& stock, const std::string& link = "") {
        trigger(txTp, stock, link);
        TWooCommerceAPI shop = shopClient();
        return ProcessStockItem(trig, shop);
    }

    // Requests the simulator served that changed something (not GET).
    std::vector<woosim::RecordedRequest> writes() const {
        std::vector<woosim::RecordedRequest> out;
        for (auto& r : sim->requests())
            if (r.method != "GET") out.push_back(r);
        return out;
    }
    // "METHOD resource" of every request, in order.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (auto& r : sim->requests())
            out.push_back(r.method + " " + r.resource() + (r.hasParam("sku") ? "?sku=" + r.param("sku") : ""));
        return out;
    }
    static Json body(const woosim::RecordedRequest& r) { return Json::parse(r.body); }
    // The shop's product (or variation) with this SKU; null when none.
    Json shopBySku(const std::string& sku) const {
        for (const char* c : {"products", "variations"})
            for (auto& o : sim->objects(c))
                if (o.value("sku", "") == sku) return o;
        return nullptr;
    }
    void seedShop(const Json& seed) {
        std::string why;
        ASSERT_TRUE(sim->loadSeed(seed, &why)) << why;
    }
    bool logHas(const std::string& text) const {
        for (const auto& l : syss_MemoLines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<woosim::WooSim> sim;
    TTrigger trig;  // the trigger the last routine worked on
};

}  // namespace tobrix::test
