// Pictures of stock items: uploaded to a real FTP server (pyftpdlib on
// 127.0.0.1), named in the product request, marked uploaded once the shop
// accepted that request.
#include <gtest/gtest.h>

#include <filesystem>

#include "ProcessHelpers.h"
#include "PublishFixture.h"
#include "publish/SysProductImages.h"

namespace tobrix {
namespace {

using test::Json;
using test::PublishTest;

// The explicit length of 25 keeps the embedded zero bytes, which would otherwise end the string.
// This is the default picture data, and uploaded files are compared with it byte for byte.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR binary\xff", 25);
// Set as SYS/140; every expected picture address starts with it.
const std::string kPrefix = "http://127.0.0.1:8080/";

// pyftpdlib that insists on TLS for the login and the data, with a
// certificate for 127.0.0.1 made at start (argv: port, root, certificate).
// Its data channel is made to accept a TLS handshake that comes before the
// transfer command (libcurl starts it at once; pyftpdlib would hang up).
const char* const kFtpsServer = R"(
import sys
from OpenSSL import crypto
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer
port, root, cert = int(sys.argv[1]), sys.argv[2], sys.argv[3]
key = crypto.PKey()
key.generate_key(crypto.TYPE_RSA, 2048)
c = crypto.X509()
c.set_version(2)
c.get_subject().CN = "127.0.0.1"
c.set_serial_number(1)
c.gmtime_adj_notBefore(-60)
c.gmtime_adj_notAfter(3600)
c.set_issuer(c.get_subject())
c.set_pubkey(key)
c.add_extensions([crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1"),
                  crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE")])
c.sign(key, "sha256")
with open(cert, "wb") as f:
    f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, c) + crypto.dump_privatekey(crypto.FILETYPE_PEM, key))
auth = DummyAuthorizer()
auth.add_user("shop", "ftp-secret", root, perm="elradfmwMT")
TLS_FTPHandler.certfile = cert
TLS_FTPHandler.tls_control_required = True
TLS_FTPHandler.tls_data_required = True
TLS_FTPHandler.authorizer = auth
class EarlyHandshake(TLS_DTPHandler):
    def readable(self):
        return self._ssl_accepting or super().readable()
TLS_FTPHandler.dtp_handler = EarlyHandshake
FTPServer(("127.0.0.1", port), TLS_FTPHandler).serve_forever()
)";

// Each test starts its own FTP server on a temporary root. Parameters 134–138 and 140 then point
// the publisher at it: folder "images/", host, user, password, port and public prefix.
class ProductImages : public PublishTest {
protected:
    void SetUp() override {
        PublishTest::SetUp();
        root = tmp.file("ftproot");
        // The root must exist before the server is started with it as its directory.
        std::filesystem::create_directories(root);
        startFtp();
        setParam("SYS", 134, "images/");
        setParam("SYS", 135, "127.0.0.1");
        setParam("SYS", 136, "shop");
        setParam("SYS", 137, "ftp-secret");
        setParam("SYS", 138, std::to_string(port));
        setParam("SYS", 140, kPrefix);
    }
    void TearDown() override {
        server.reset();
        PublishTest::TearDown();
    }

    void startFtp() {
        // A fresh free port each time. The -w flag gives the user write access, which the uploads
        // need.
        port = test::freeLoopbackPort();
        server = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port), "-u", "shop", "-P",
            "ftp-secret", "-d", root, "-w"});
        ASSERT_TRUE(test::waitForPort(port, 15)) << "pyftpdlib did not start";
    }
    // Replaces the plain server by one that requires TLS; returns its certificate file.
    std::string startFtps() {
        // The plain server is dropped before the TLS one takes a new port. SYS/138 is updated, so
        // the next publishes go to the TLS server.
        server.reset();
        port = test::freeLoopbackPort();
        const std::string cert = tmp.file("ftps.pem");
        server = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", "-W", "ignore", "-c", kFtpsServer, std::to_string(port), root,
                                     cert});
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(test::waitForPort(port, 30)) << "pyftpdlib with TLS did not start";
        setParam("SYS", 138, std::to_string(port));
        // The script writes this certificate and key file at start; a test trusts it by setting
        // gSettings.caFile.
        return cert;
    }

    void picture(const std::string& stock, const std::string& link, int no, const std::string& name,
                 const std::string& type, const std::string& data = kPng) {
        // The data goes in as a hex blob literal, and every row starts with Uploaded 'N'. An empty
        // name or an odd image type is left for the publisher to handle.
        store("INSERT INTO STKMstImages (CO, StockCode, LinkCode, ImageNo, ImageData, Name, ImageType, Uploaded) "
              "VALUES ('01'," + quote(stock) + "," + quote(link) + "," + std::to_string(no) + ",X'" + sfg_HexText(data) +
              "'," + quote(name) + "," + quote(type) + ",'N');");
    }
    // One "Uploaded|Name|Src;" group per row in RecID order, with nulls shown as empty. For
    // example, "N||;" is a row that is not uploaded and has no name.
    std::string marks() {
        std::string out;
        const ResultSet rs = gData->Corvale->query("SELECT Uploaded, Name, Src FROM STKMstImages ORDER BY RecID");
        for (const auto& r : rs.rows) out += r[0].value_or("") + "|" + r[1].value_or("") + "|" + r[2].value_or("") + ";";
        return out;
    }

    std::string root;
    int port = 0;
    std::unique_ptr<test::ChildProcess> server;
};

TEST_F(ProductImages, NewProductCarriesItsUploadedPictures) {
    simpleItem("AB/12", 10, 1);
    // Inserted before picture 1, yet sent after it, because pictures go out in picture-number
    // order.
    picture("AB/12", "", 3, "", "PNG");
    picture("AB/12", "", 1, "Front View", ".jpg");
    ASSERT_TRUE(publish("STKMSA", "AB/12")) << trig.ReturnMsg;
    const auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    // In picture-number order; stored under the folder the public address names.
    EXPECT_EQ(body(w[0])["images"], Json::parse(R"([{"src":"http://127.0.0.1:8080/images/front-view.jpg"},
                                                    {"src":"http://127.0.0.1:8080/images/ab12-3.png"}])"));
    EXPECT_EQ(test::readFile(root + "/images/front-view.jpg"), kPng);
    EXPECT_EQ(test::readFile(root + "/images/ab12-3.png"), kPng);
    // After upload, Name holds the file stem and Src the full public address; marks list rows in
    // insertion order.
    EXPECT_EQ(marks(), "Y|ab12-3|http://127.0.0.1:8080/images/ab12-3.png;"
                       "Y|front-view|http://127.0.0.1:8080/images/front-view.jpg;");
    // Staged as the shop answered.
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM WooProductImages WHERE StockCode = 'AB/12'"),
              std::to_string(shopBySku("AB/12")["images"].size()));
    // The stored address must match the first image the shop returned.
    EXPECT_EQ(storeValue("SELECT Src FROM WooProductImages WHERE StockCode = 'AB/12' ORDER BY RecID LIMIT 1"),
              shopBySku("AB/12")["images"][0]["src"].get<std::string>());
    // Published once: the next publish sends no pictures, and so keeps the shop's.
    sim->clearRequests();
    ASSERT_TRUE(publish("STKMSU", "AB/12")) << trig.ReturnMsg;
    EXPECT_FALSE(body(writes().at(0)).contains("images"));
}

TEST_F(ProductImages, PicturesAreMarkedOnlyWhenTheShopAcceptedThem) {
    simpleItem("CUP", 10, 1);
    picture("CUP", "", 1, "", "jpg");
    woosim::Fault f;
    f.kind = woosim::FaultKind::Canned;
    f.path = "products";
    // On the second products request the 400 comes back; the single bad answer is enough to fail
    // the create.
    f.everyNth = 2;  // the look-up passes, the create fails
    f.times = 1;
    f.status = 400;
    f.body = R"({"code":"woocommerce_product_image_upload_error","message":"Error getting remote image"})";
    f.headers = {{"Content-Type", "application/json"}};
    sim->addFault(f);
    EXPECT_FALSE(publish("STKMSA", "CUP"));
    EXPECT_EQ(trig.ReturnMsg,
              "[CreateProduct] Error creating product SKU: CUP. Reason: Code: woocommerce_product_image_upload_error, "
              "Message: Error getting remote image");
    // Because the shop refused the request, the picture stays unmarked, with no name or address
    // stored.
    EXPECT_EQ(marks(), "N||;");
    // The next publish offers the picture again.
    sim->clearRequests();
    // The retry sends the picture again and only then marks it.
    ASSERT_TRUE(publish("STKMSA", "CUP")) << trig.ReturnMsg;
    EXPECT_EQ(body(writes().at(0))["images"], Json::parse(R"([{"src":"http://127.0.0.1:8080/images/cup-1.jpg"}])"));
    EXPECT_EQ(marks(), "Y|cup-1|http://127.0.0.1:8080/images/cup-1.jpg;");
}

TEST_F(ProductImages, AFailedUploadSkipsThePicture) {
    simpleItem("CUP", 10, 1);
    picture("CUP", "", 1, "", "jpg");
    setParam("SYS", 137, "wrong-password");
    ASSERT_TRUE(publish("STKMSA", "CUP")) << trig.ReturnMsg;
    EXPECT_FALSE(body(writes().at(0)).contains("images")) << "an empty list would remove the shop's pictures";
    EXPECT_EQ(marks(), "N||;");
    // A failed upload is logged with the path and host, and the publish still succeeds without the
    // picture.
    EXPECT_TRUE(logHas("FTP upload of images/cup-1.jpg to 127.0.0.1 failed"));
    // No memo line may contain the password.
    for (const auto& l : syss_MemoLines()) EXPECT_EQ(l.find("wrong-password"), std::string::npos) << l;
}

TEST_F(ProductImages, TlsWhenTheServerOffersIt) {
    simpleItem("CUP", 10, 1);
    picture("CUP", "", 1, "", "jpg");
    const std::string cert = startFtps();
    // A certificate the service cannot verify: no upload, and the password
    // never goes out in clear text.
    ASSERT_TRUE(publish("STKMSA", "CUP")) << trig.ReturnMsg;
    // The certificate is self-signed and not yet trusted, so the upload fails and no file is
    // written. The product is still published.
    EXPECT_FALSE(body(writes().at(0)).contains("images"));
    EXPECT_EQ(marks(), "N||;");
    EXPECT_FALSE(std::filesystem::exists(root + "/images/cup-1.jpg"));
    EXPECT_TRUE(logHas("FTP upload of images/cup-1.jpg to 127.0.0.1 failed"));

    // Trusted: the picture travels over TLS (the server takes nothing else).
    gSettings.caFile = cert;
    sim->clearRequests();
    const bool ok = publish("STKMSU", "CUP");
    // Cleared before the ASSERT, because a failing ASSERT returns at once and would otherwise
    // leave the setting in place.
    gSettings.caFile.clear();
    ASSERT_TRUE(ok) << trig.ReturnMsg;
    EXPECT_EQ(body(writes().at(0))["images"], Json::parse(R"([{"src":"http://127.0.0.1:8080/images/cup-1.jpg"}])"));
    EXPECT_EQ(test::readFile(root + "/images/cup-1.jpg"), kPng);
    EXPECT_EQ(marks(), "Y|cup-1|http://127.0.0.1:8080/images/cup-1.jpg;");
}

TEST_F(ProductImages, NewPicturesJoinThoseTheProductHas) {
    // The shop already holds product 600 with image 900.
    seedShop(Json{{"products", {{{"id", 600}, {"sku", "CUP"}, {"name", "Cup"},
                                 {"images", {{{"id", 900}, {"src", "http://shop/cup-old.jpg"}}}}}}}});
    simpleItem("CUP", 10, 1);
    picture("CUP", "", 2, "Side", "jpg");
    ASSERT_TRUE(publish("STKMSU", "CUP")) << trig.ReturnMsg;
    // The existing image is sent back by id only, ahead of the new upload, so it is kept.
    EXPECT_EQ(body(writes().at(0))["images"],
              Json::parse(R"([{"id":900},{"src":"http://127.0.0.1:8080/images/side.jpg"}])"));

    // Short updates carry no pictures: nothing is uploaded or marked.
    picture("CUP", "", 3, "Back", "jpg");
    // SYS/167 "Y" makes this a short update: the new picture is neither uploaded nor marked.
    setParam("SYS", 167, "Y");
    sim->clearRequests();
    ASSERT_TRUE(publish("STKMSU", "CUP")) << trig.ReturnMsg;
    EXPECT_FALSE(body(writes().at(0)).contains("images"));
    EXPECT_FALSE(std::filesystem::exists(root + "/images/back.jpg"));
    EXPECT_EQ(storeValue("SELECT Uploaded FROM STKMstImages WHERE Name = 'Back'"), "N");
}

TEST_F(ProductImages, FileNamesAreSafeAndDistinct) {
    simpleItem("AB1", 10, 1);
    simpleItem("AB12", 10, 1);
    // AB1 with picture 23 and AB12 with picture 3 would both become "ab123" if joined without a
    // separator; the hyphen gives "ab1-23" and "ab12-3".
    picture("AB1", "", 23, "", "jpg");
    picture("AB12", "", 3, "", "jpg");
    simpleItem("CUP", 10, 1);
    // Path parts and line breaks are stripped from the name and the type, giving "evilname.jpg".
    picture("CUP", "", 1, "../../evil\r\nname", "../../j\r\npg");
    // This name leaves nothing after stripping, so the stock code and picture number are used
    // instead: "cup-2.png".
    picture("CUP", "", 2, "ÄÖÜ", "png");
    // A type of ".." is refused with a logged reason, and the row stays unmarked.
    picture("CUP", "", 3, "none", "..");
    ASSERT_TRUE(publish("STKMSA", "AB1")) << trig.ReturnMsg;
    ASSERT_TRUE(publish("STKMSA", "AB12")) << trig.ReturnMsg;
    ASSERT_TRUE(publish("STKMSA", "CUP")) << trig.ReturnMsg;
    EXPECT_TRUE(std::filesystem::exists(root + "/images/ab1-23.jpg"));
    EXPECT_TRUE(std::filesystem::exists(root + "/images/ab12-3.jpg"));
    EXPECT_TRUE(std::filesystem::exists(root + "/images/evilname.jpg"));
    EXPECT_TRUE(std::filesystem::exists(root + "/images/cup-2.png"));
    // Nothing was written outside the upload folder.
    size_t files = 0;
    // Walks the whole temporary tree. Every file under the FTP root must lie inside root/images,
    // and exactly the four expected files may be there.
    for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.path())) {
        if (!e.is_regular_file()) continue;
        const std::string p = e.path().string();
        if (p.find("/ftproot/") != std::string::npos) {
            EXPECT_EQ(p.rfind(root + "/images/", 0), 0u) << p;
            ++files;
        }
    }
    EXPECT_EQ(files, 4u);
    EXPECT_TRUE(logHas("its image type \"..\" is no file extension"));
    EXPECT_EQ(storeValue("SELECT Uploaded FROM STKMstImages WHERE Name = 'none'"), "N");
}

TEST_F(ProductImages, DeletingTheProductOffersItsPicturesAgain) {
    simpleItem("CUP", 10, 1);
    picture("CUP", "", 1, "", "jpg");
    ASSERT_TRUE(publish("STKMSA", "CUP")) << trig.ReturnMsg;
    // Deleting the product resets the mark and clears the stored name and address, so the next
    // publish offers the picture again.
    ASSERT_TRUE(publish("STKMSD", "CUP")) << trig.ReturnMsg;
    EXPECT_EQ(marks(), "N||;");
}

}  // namespace
}  // namespace tobrix
