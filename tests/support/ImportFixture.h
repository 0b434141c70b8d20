// A fixture for the customer, loyalty and text-message tests: the demo
// common and store databases, the demo service user logged into company
// "01", branch "001", application 1, a fixed workstation name and version,
// and clean SMS and import globals. Parameters are set per test.
#pragma once

#include <string>

#include "ErpFixture.h"

namespace tobrix::test {

class ImportTest : public ErpTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets a parameter for this test (the last matching row wins).
    static void setParam(const std::string& mod, int no, const std::string& value);
    // Points the SMS parameters at a gateway address, with this account and sender.
    static void useGateway(const std::string& address, const std::string& user = "shopuser",
                           const std::string& password = "s3cret-Gateway!", const std::string& sender = "DemoShop");
    // The number of rows of a store table matching a condition ("" for all).
    int count(const std::string& table, const std::string& where = "") const;
    // True when a log line contains the text.
    static bool logged(const std::string& text);
    // Every log line, joined by line breaks.
    static std::string logText();
};

}  // namespace tobrix::test
