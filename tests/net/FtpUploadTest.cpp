/*
 * Tests sfg_FTPUpload against a real pyftpdlib server that each test starts as a child process on
 * a free loopback port, with one writable user rooted in a temporary directory. SetUp must finish,
 * including the port wait, before any upload is tried. Each test then checks the bytes on disk and
 * what gErrorMsg says.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ProcessHelpers.h"
#include "TestSupport.h"
#include "db/SysFuncGlobal.h"
#include "net/FtpUpload.h"

namespace tobrix {
namespace {

// A real FTP server (pyftpdlib) on 127.0.0.1 with one user.
class FtpUploadTest : public test::TobrixTest {
protected:
    void SetUp() override {
        TobrixTest::SetUp();
        root = tmp.file("ftproot");
        // The uploads target images/, so that directory exists before the server starts.
        std::filesystem::create_directories(root + "/images");
        port = test::freeLoopbackPort();
        server = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port), "-u", "shop",
            "-P", "pa'ss", "-d", root, "-w"});
        ASSERT_TRUE(test::waitForPort(port, 10)) << "pyftpdlib did not start";
    }
    std::string root;
    int port = 0;
    std::unique_ptr<test::ChildProcess> server;
};

TEST_F(FtpUploadTest, StoresBinaryContentAndReplacesAnExistingFile) {
    // The explicit length 17 keeps the embedded NUL byte and the bytes after it.
    std::string payload("\x89PNG\r\n\x1a\n\0\xff binary", 17);
    ASSERT_TRUE(sfg_FTPUpload("127.0.0.1", "shop", "pa'ss", payload, "images/item 1.png", std::to_string(port)))
        << gErrorMsg;
    EXPECT_EQ(test::readFile(root + "/images/item 1.png"), payload);
    // A shorter second upload to the same path proves the old file is replaced, with no leftover
    // tail bytes.
    ASSERT_TRUE(sfg_FTPUpload("127.0.0.1", "shop", "pa'ss", "short", "images/item 1.png", std::to_string(port)))
        << gErrorMsg;
    EXPECT_EQ(test::readFile(root + "/images/item 1.png"), "short");
}

TEST_F(FtpUploadTest, RefusedLoginFailsWithTheReasonAndWithoutThePassword) {
    EXPECT_FALSE(sfg_FTPUpload("127.0.0.1", "shop", "wrong-secret", "x", "a.png", std::to_string(port)));
    EXPECT_NE(gErrorMsg.find("a.png"), std::string::npos) << gErrorMsg;
    // 530 is the FTP reply for a refused login.
    EXPECT_NE(gErrorMsg.find("530"), std::string::npos) << gErrorMsg;
    // The message must not echo the password it was given.
    EXPECT_EQ(gErrorMsg.find("wrong-secret"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root + "/a.png"));
}

TEST_F(FtpUploadTest, DeadServerFails) {
    // Destroying the ChildProcess comes before the upload, so the test expects the upload to fail
    // and leave a message.
    server.reset();
    EXPECT_FALSE(sfg_FTPUpload("127.0.0.1", "shop", "pa'ss", "x", "a.png", std::to_string(port)));
    EXPECT_FALSE(gErrorMsg.empty());
}

}  // namespace
}  // namespace tobrix
