// Publishing to the real WooCommerce shop of the test peer (TOBRIX_WOO_URL,
// _KEY, _SECRET, _CAFILE): a simple product created, updated and deleted, and
// a variable product with two variations and a picture, each read back from
// the shop, and the staging compared with what the shop holds. Pictures are
// uploaded to pyftpdlib and served to the shop over HTTP on 127.0.0.1 from
// the FTP folder (the peer allows HTTP to 127.0.0.1 only).
#include <gtest/gtest.h>

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ProcessHelpers.h"
#include "PublishFixture.h"
#include "db/MachineConfig.h"
#include "woo/api/TWooCommerceAPI.h"

namespace tobrix {
namespace {

using test::Json;
using test::PublishTest;

// An 8x8 red PNG.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08\x08\x02\x00"
    "\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63\x38\x63\x6c\x8c\x15\x31\x0c\x2d\x09\x00"
    "\x0a\xca\x4c\x81\xd5\x4f\xd8\x6e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    74);

// Unset variables come back as "", so callers treat unset and empty alike.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Fixture reading the shop settings straight from the environment; every SKU made through sku() is
// recorded for removal in TearDown, and the image hosts start only when a test asks for them.
class RealShopPublish : public PublishTest {
protected:
    void SetUp() override {
        // The explicit skip reason is checked first, so the peer can report why it is unavailable.
        if (!env("TOBRIX_WOO_SKIP_REASON").empty())
            GTEST_SKIP() << "REAL WOOCOMMERCE SHOP NOT AVAILABLE: " << env("TOBRIX_WOO_SKIP_REASON")
                         << " -- real-shop publishing tests skipped";
        url = env("TOBRIX_WOO_URL");
        if (url.empty() || env("TOBRIX_WOO_KEY").empty())
            GTEST_SKIP() << "REAL WOOCOMMERCE SHOP NOT AVAILABLE: TOBRIX_WOO_URL / TOBRIX_WOO_KEY are not set "
                            "-- real-shop publishing tests skipped";
        PublishTest::SetUp();
        if (HasFatalFailure()) return;
        gStoreURL = url + (url.back() == '/' ? "" : "/");
        gOAuthConsumerKey = env("TOBRIX_WOO_KEY");
        gOAuthConsumerSecret = env("TOBRIX_WOO_SECRET");
        gSettings.caFile = env("TOBRIX_WOO_CAFILE");
        // The process id followed by the last 8 digits of the epoch milliseconds, without a
        // separator: pid 4321 at ...12345678 ms gives "432112345678".
        stamp = std::to_string(getpid()) + std::to_string(std::chrono::system_clock::now().time_since_epoch() /
                                                          std::chrono::milliseconds(1) % 100000000);
    }
    void TearDown() override {
        // The clean-up runs only when the shop settings were read and the data layer exists.
        if (!url.empty() && gData) {
            // Whatever a failed test left in the shop.
            TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
            for (const std::string& sku : created) {
                // A SKU the test already deleted finds nothing and is passed over.
                if (!api.RetrieveProductBySku(sku)) continue;
                for (const auto& p : Json::parse(api.LastResponse()))
                    if (p.value("sku", "") == sku) {
                        if (p.value("type", "") == "variation")
                            api.DeleteProductVariation(p.value("parent_id", 0LL), p.value("id", 0LL));
                        else
                            api.DeleteProduct(p.value("id", 0LL));
                    }
            }
        }
        // The image server is stopped before its thread is joined, because listen_after_bind does
        // not return until then; the FTP child is released after that.
        images.stop();
        if (imageThread.joinable()) imageThread.join();
        ftp.reset();
        gSettings.caFile.clear();
        if (!url.empty()) PublishTest::TearDown();
    }

    std::string sku(const std::string& base) {
        // Recorded before anything is published, so even a failed publish is cleaned up; "SIMPLE"
        // becomes "TBX-SIMPLE-<stamp>".
        created.push_back("TBX-" + base + "-" + stamp);
        return created.back();
    }
    Json shopGet(const std::string& what, long long id, long long parent = 0) {
        TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
        // parent is used only for variations.
        const bool ok = what == "variation" ? api.RetrieveProductVariation(parent, id) : api.RetrieveProduct(id);
        // A failed read returns {"error": message} instead of throwing, which is how the delete
        // checks see that a product is gone.
        if (!ok) return Json{{"error", api.LastErrorMessage()}};
        return Json::parse(api.LastResponse());
    }
    Json shopBySkuReal(const std::string& s) {
        TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
        // Null stands for "not in the shop", both when the lookup fails and when no result has
        // exactly this SKU.
        if (!api.RetrieveProductBySku(s)) return nullptr;
        for (const auto& p : Json::parse(api.LastResponse()))
            if (p.value("sku", "") == s) return p;
        return nullptr;
    }
    std::string staged(const std::string& column, const std::string& link, const std::string& stock) {
        // A simple product or a parent is staged with an empty LinkCode, and a variation under its
        // own SKU as LinkCode.
        return storeValue("SELECT " + column + " FROM WooProducts WHERE StockCode = " + quote(stock) +
                          " AND LinkCode = " + quote(link));
    }
    // pyftpdlib for the upload and an HTTP server on the same folder for the shop.
    void startImageHosts() {
        root = tmp.file("ftproot");
        std::filesystem::create_directories(root + "/images");
        const int ftpPort = test::freeLoopbackPort();
        // pyftpdlib listens on the loopback port with user "shop" and password "ftp-secret",
        // serves root (-d) and allows writes (-w).
        ftp = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(ftpPort), "-u", "shop", "-P",
            "ftp-secret", "-d", root, "-w"});
        // An ASSERT here only leaves this helper; the caller has to check HasFatalFailure
        // afterwards.
        ASSERT_TRUE(test::waitForPort(ftpPort, 15)) << "pyftpdlib did not start";
        ASSERT_TRUE(images.set_mount_point("/", root));
        // bind_to_any_port returns the chosen port, or -1 when binding fails.
        const int httpPort = images.bind_to_any_port("127.0.0.1");
        ASSERT_GT(httpPort, 0);
        // listen_after_bind blocks, so it runs on its own thread, which TearDown stops and joins.
        imageThread = std::thread([this] { images.listen_after_bind(); });
        // Polls for up to 100 × 20 ms = 2 s until the server runs; the test goes on either way.
        for (int i = 0; i < 100 && !images.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        setParam("SYS", 134, "images/");
        setParam("SYS", 135, "127.0.0.1");
        setParam("SYS", 136, "shop");
        setParam("SYS", 137, "ftp-secret");
        setParam("SYS", 138, std::to_string(ftpPort));
        setParam("SYS", 140, "http://127.0.0.1:" + std::to_string(httpPort) + "/");
    }

    std::string url, stamp, root;
    std::vector<std::string> created;
    httplib::Server images;
    std::thread imageThread;
    std::unique_ptr<test::ChildProcess> ftp;
};

TEST_F(RealShopPublish, SimpleProductCreatedUpdatedAndDeleted) {
    const std::string s = sku("SIMPLE");
    // Quotes, non-ASCII letters and & make the name's encoding go through publishing, the shop and
    // the staging (compared below).
    item(s, "", "S", "Tobrix mug \"Ünïcode\" & more");
    price(s, "", 19.5);
    // The balance of 7.9 is expected back as a stock quantity of 7, not 8.
    balance(s, 7.9);
    ASSERT_TRUE(publish("STKMSA", s)) << trig.ReturnMsg;
    const Json found = shopBySkuReal(s);
    ASSERT_FALSE(found.is_null());
    const long long id = found["id"].get<long long>();
    Json p = shopGet("product", id);
    EXPECT_EQ(p["type"], "simple");
    EXPECT_EQ(p["regular_price"], "19.5");
    EXPECT_EQ(p["manage_stock"], true);
    EXPECT_EQ(p["stock_quantity"], 7);
    EXPECT_EQ(p["weight"], "0.5");
    // The creation message carries the id the shop assigned.
    EXPECT_EQ(trig.ReturnMsg, "SKU (" + s + ") created in the shop (id " + std::to_string(id) + ").");
    // Staged as the shop holds it.
    EXPECT_EQ(staged("ProductId", "", s), std::to_string(id));
    // The staged name is compared with the name the shop returned, not with the local item name.
    EXPECT_EQ(staged("Name", "", s), p["name"].get<std::string>());
    EXPECT_EQ(staged("Type", "", s), "simple");
    EXPECT_EQ(staged("StockQuantity", "", s), "7");

    // Neither update has a WHERE clause, so every row of both tables changes.
    store("UPDATE STKPrice SET Incl = 21; UPDATE STKBalance SET Onhand = 3;");
    ASSERT_TRUE(publish("STKMSU", s)) << trig.ReturnMsg;
    p = shopGet("product", id);
    EXPECT_EQ(p["regular_price"], "21");
    EXPECT_EQ(p["stock_quantity"], 3);
    EXPECT_EQ(trig.ReturnMsg, "SKU (" + s + ") successfully created/updated.");
    // Compared as a number, so the check does not depend on how the staging column writes 21.
    EXPECT_DOUBLE_EQ(std::stod(staged("RegularPrice", "", s)), 21);

    // The delete is checked three ways: no product with the SKU, the old id can no longer be read,
    // and no staging row is left.
    ASSERT_TRUE(publish("STKMSD", s)) << trig.ReturnMsg;
    EXPECT_TRUE(shopBySkuReal(s).is_null());
    EXPECT_TRUE(shopGet("product", id).contains("error"));
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM WooProducts WHERE StockCode = " + quote(s)), "0");
}

TEST_F(RealShopPublish, VariableProductWithTwoVariationsAndAPicture) {
    startImageHosts();
    // Leaves the test when an assertion inside startImageHosts failed.
    if (HasFatalFailure()) return;
    // The shop's Color attribute and two of its terms, mirrored in the local taxonomy.
    TWooCommerceAPI api(gStoreURL, gOAuthConsumerKey, gOAuthConsumerSecret);
    ASSERT_TRUE(api.ListAttributes()) << api.LastErrorMessage();
    long long color = 0;
    for (const auto& a : Json::parse(api.LastResponse()))
        if (sfg_SameText(a.value("name", ""), "Color")) color = a["id"].get<long long>();
    ASSERT_NE(color, 0) << "the peer's seed has a Color attribute";
    // Only the first page of 100 terms is read; red and blue must be among them.
    ASSERT_TRUE(api.ListAttributeTerms(color, 1, 100)) << api.LastErrorMessage();
    long long red = 0, blue = 0;
    std::string redName, blueName;
    for (const auto& t : Json::parse(api.LastResponse())) {
        // The comma operator sets both the id and the shop's display name for the term.
        if (t.value("slug", "") == "red") red = t["id"].get<long long>(), redName = t["name"];
        if (t.value("slug", "") == "blue") blue = t["id"].get<long long>(), blueName = t["name"];
    }
    ASSERT_TRUE(red && blue);
    // Likewise, only the first 100 categories are searched for Books.
    ASSERT_TRUE(api.ListCategories(1, 100)) << api.LastErrorMessage();
    long long books = 0;
    for (const auto& c : Json::parse(api.LastResponse()))
        if (c.value("name", "") == "Books") books = c["id"].get<long long>();
    ASSERT_NE(books, 0);

    // All three SKUs are registered for clean-up before anything is published.
    const std::string parent = sku("VAR"), red_ = sku("VAR-RED"), blue_ = sku("VAR-BLUE");
    item(parent, "", "P", "Tobrix tee");
    item(parent, red_, "C", "Tobrix tee red");
    item(parent, blue_, "C", "Tobrix tee blue");
    price(parent, red_, 25);
    price(parent, blue_, 27.5);
    // The balance is kept on the parent; each variation is expected to show 12 in stock.
    balance(parent, 12);
    const std::string c = std::to_string(color), r = std::to_string(red), b = std::to_string(blue);
    // Mirrors the shop's ids in the local staging: the parent holds the Color attribute with both
    // terms (red as the default), each variation holds its own term, and the picture is staged
    // with Uploaded 'N' and a name made unique by the stamp.
    store("INSERT INTO WooAttributes (AppID, AttributeId, Name, Slug) VALUES (1, " + c + ", 'Color', 'color');"
          "INSERT INTO WooAttributeTerms (AppID, AttributeId, TermId, Name, Slug) VALUES (1, " + c + ", " + r + ", " +
          quote(redName) + ", 'red'), (1, " + c + ", " + b + ", " + quote(blueName) + ", 'blue');"
          "INSERT INTO WooCategories (AppID, CategoryId, Name, Slug) VALUES (1, " + std::to_string(books) +
          ", 'Books', 'books');"
          "INSERT INTO WooProductCategories (AppId, StockCode, CategoryId, Name, Slug) VALUES (1, " + quote(parent) +
          ", " + std::to_string(books) + ", 'Books', 'books');"
          "INSERT INTO WooProductAttributes (AppID, StockCode, LinkCode, ProductId, AttributeId, Position, Visible, "
          "Variation) VALUES (1, " + quote(parent) + ", '', 0, " + c + ", 0, 1, 1);"
          "INSERT INTO WooProductAttributeTerms (AppID, StockCode, LinkCode, ProductId, AttributeId, TermId, "
          "IsDefault) VALUES (1, " + quote(parent) + ", '', 0, " + c + ", " + r + ", 1), (1, " + quote(parent) +
          ", '', 0, " + c + ", " + b + ", 0), (1, " + quote(parent) + ", " + quote(red_) + ", 0, " + c + ", " + r +
          ", 0), (1, " + quote(parent) + ", " + quote(blue_) + ", 0, " + c + ", " + b + ", 0);"
          "INSERT INTO STKMstImages (CO, StockCode, LinkCode, ImageNo, ImageData, Name, ImageType, Uploaded) VALUES "
          "('01', " + quote(parent) + ", '', 1, X'" + sfg_HexText(kPng) + "', " + quote("tee " + stamp) + ", 'png', 'N');");

    ASSERT_TRUE(publish("STKMSA", parent)) << trig.ReturnMsg;

    // Read back: the variable product with its attribute, category and picture.
    const Json found = shopBySkuReal(parent);
    ASSERT_FALSE(found.is_null());
    const long long pid = found["id"].get<long long>();
    const Json p = shopGet("product", pid);
    EXPECT_EQ(p["type"], "variable");
    ASSERT_EQ(p["attributes"].size(), 1u);
    EXPECT_EQ(p["attributes"][0]["id"], color);
    EXPECT_EQ(p["attributes"][0]["variation"], true);
    // The options come back in the order they were staged, red first.
    EXPECT_EQ(p["attributes"][0]["options"], Json::array({redName, blueName}));
    ASSERT_EQ(p["categories"].size(), 1u);
    EXPECT_EQ(p["categories"][0]["id"], books);
    ASSERT_EQ(p["images"].size(), 1u) << p["images"].dump();
    EXPECT_EQ(p["variations"].size(), 2u);
    // The only image row is marked 'Y' once the picture has gone to the shop.
    EXPECT_EQ(storeValue("SELECT Uploaded FROM STKMstImages"), "Y");

    // The variations with their own term, price and stock.
    struct V {
        // A variation's SKU, its term name and its expected price text.
        std::string sku, term, price;
    };
    for (const V& v : {V{red_, redName, "25"}, V{blue_, blueName, "27.5"}}) {
        SCOPED_TRACE(v.sku);
        const Json vf = shopBySkuReal(v.sku);
        ASSERT_FALSE(vf.is_null());
        const Json vv = shopGet("variation", vf["id"].get<long long>(), pid);
        EXPECT_EQ(vv["parent_id"], pid);
        EXPECT_EQ(vv["regular_price"], v.price);
        EXPECT_EQ(vv["stock_quantity"], 12);
        EXPECT_EQ(vv["status"], "publish");
        ASSERT_EQ(vv["attributes"].size(), 1u);
        EXPECT_EQ(vv["attributes"][0]["option"], v.term);
        // Staged as the shop holds it.
        EXPECT_EQ(staged("ProductId", v.sku, parent), std::to_string(vv["id"].get<long long>()));
        EXPECT_EQ(staged("ParentId", v.sku, parent), std::to_string(pid));
        // Each variation's staged term row has to keep the term id of its own colour.
        EXPECT_EQ(storeValue("SELECT TermId FROM WooProductAttributeTerms WHERE LinkCode = " + quote(v.sku)),
                  v.term == redName ? r : b);
    }
    EXPECT_EQ(staged("ProductId", "", parent), std::to_string(pid));
    EXPECT_EQ(staged("Type", "", parent), "variable");
    EXPECT_EQ(storeValue("SELECT ImgId FROM WooProductImages WHERE StockCode = " + quote(parent) + " AND LinkCode = ''"),
              std::to_string(p["images"][0]["id"].get<long long>()));
    EXPECT_EQ(storeValue("SELECT Src FROM WooProductImages WHERE StockCode = " + quote(parent) + " AND LinkCode = ''"),
              p["images"][0]["src"].get<std::string>());
    EXPECT_EQ(storeValue("SELECT CategoryId FROM WooProductCategories WHERE StockCode = " + quote(parent)),
              std::to_string(books));
    EXPECT_EQ(storeValue("SELECT Options FROM WooProductAttributes WHERE StockCode = " + quote(parent) +
                         " AND LinkCode = ''"),
              redName + "," + blueName);

    // Published again from the staging: the picture stays, nothing is lost.
    ASSERT_TRUE(publish("STKMSU", parent)) << trig.ReturnMsg;
    // Read from the shop again, now after publishing from the staging.
    const Json again = shopGet("product", pid);
    EXPECT_EQ(again["images"].size(), 1u);
    EXPECT_EQ(again["attributes"][0]["options"], Json::array({redName, blueName}));
    EXPECT_EQ(again["categories"].size(), 1u);

    // One variation deleted, then the whole product.
    ASSERT_TRUE(publish("STKMSD", parent, blue_)) << trig.ReturnMsg;
    EXPECT_TRUE(shopBySkuReal(blue_).is_null());
    EXPECT_FALSE(shopBySkuReal(red_).is_null());
    // Deleting the parent also removes the variation that was still left.
    ASSERT_TRUE(publish("STKMSD", parent)) << trig.ReturnMsg;
    EXPECT_TRUE(shopBySkuReal(parent).is_null());
    EXPECT_TRUE(shopBySkuReal(red_).is_null());
}

}  // namespace
}  // namespace tobrix
