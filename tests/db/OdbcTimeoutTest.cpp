// FreeTDS against a real T-SQL engine (TOBRIX_TSQL_CONN) through a relay
// that falls silent: the connection the service builds gets a protocol
// version and a login time-out, and a statement on a server that stops
// answering ends with the driver's time-out error instead of waiting for good.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>

#include "ProcessHelpers.h"
#include "TestSupport.h"
#include "db/Database.h"
#include "db/MachineConfig.h"

namespace tobrix {
namespace {

class OdbcTimeoutTest : public test::TobrixTest {
protected:
    void SetUp() override {
        TobrixTest::SetUp();
        const char* conn = std::getenv("TOBRIX_TSQL_CONN");
        if (!conn || !*conn)
            GTEST_SKIP() << "*** TOBRIX_TSQL_CONN is not set: the T-SQL engine is not running, so the FreeTDS time-outs "
                            "against a real server are NOT tested (scripts/test.sh starts it) ***";
        const std::string cs = conn;
        auto value = [&](const char* key) {
            std::smatch m;
            const std::regex re(std::string("(^|;)") + key + "=([^;]*)", std::regex::icase);
            return std::regex_search(cs, m, re) ? m[2].str() : std::string();
        };
        where = DbLocation{"SQLOLEDB.1", value("Server"), value("Database"), value("UID"), value("PWD"),
                           value("Driver"), value("Port")};
        ASSERT_FALSE(where.odbcPort.empty()) << cs;
    }
    DbLocation where;
};

TEST_F(OdbcTimeoutTest, StatementOnAServerThatFallsSilentEndsWithTheQueryTimeOut) {
    test::SilencingProxy proxy(std::stoi(where.odbcPort));
    DbLocation viaProxy = where;
    viaProxy.host = "127.0.0.1";
    viaProxy.odbcPort = std::to_string(proxy.port());
    gSettings.sqlQueryTimeout = 2;
    auto db = makeDatabase(viaProxy);  // no TDS_Version given: the backend adds one
    ASSERT_NO_THROW(db->open());
    EXPECT_EQ(db->query("SELECT 41 + 1 AS answer").rows.at(0).at(0).value_or(""), "42");

    proxy.silence();
    const auto started = std::chrono::steady_clock::now();
    try {
        db->query("SELECT 43 AS never_seen");
        FAIL() << "the statement on a silent server returned";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("[HYT00]"), std::string::npos) << e.what();
    }
    // FreeTDS waits the time-out once for the answer and once for the cancel.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    db->close();
}

}  // namespace
}  // namespace tobrix
