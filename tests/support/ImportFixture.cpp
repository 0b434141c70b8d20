/*
 * Extends ErpTest for import tests. SetUp builds the demo databases, logs in the demo user
 * (throwing with gErrorMsg on failure) and sets the application identity globals before
 * syss_Reset. TearDown drops cached HTTP connections before the ERP globals are reset. The helpers
 * add parameter rows, count store rows and search the collected log lines.
 */
#include "ImportFixture.h"

#include <stdexcept>

#include "app/ServiceGlobals.h"
#include "base/SysECommUtils.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "net/HttpTransport.h"

namespace tobrix::test {

void ImportTest::SetUp() {
    ErpTest::SetUp();
    buildDatabases(true);
    if (!loginDemo()) throw std::runtime_error("demo login failed: " + gErrorMsg);
    gAppID = 1;
    gPCName = "TESTPC";
    gVersion = "1.0.0";
    syss_Reset();
}

void ImportTest::TearDown() {
    http_ResetConnectionCache();
    ErpTest::TearDown();
}

void ImportTest::setParam(const std::string& mod, int no, const std::string& value) {
    // Each call appends a new row rather than editing one, so repeated calls for the same module
    // and number stack rows.
    const int r = sfcor_AppendRow(grdParams);
    grdParams.Cells(kParCode, r) = mod;
    grdParams.Cells(kParNo, r) = std::to_string(no);
    grdParams.Cells(kParValue, r) = value;
}

void ImportTest::useGateway(const std::string& address, const std::string& user, const std::string& password,
                            const std::string& sender) {
    // SYS parameters 104, 105, 106 and 99 receive the address, user, password and sender.
    setParam("SYS", 104, address);
    setParam("SYS", 105, user);
    setParam("SYS", 106, password);
    setParam("SYS", 99, sender);
}

int ImportTest::count(const std::string& table, const std::string& where) const {
    // The condition is spliced verbatim after WHERE. std::stoi parses the text that storeValue
    // returns.
    return std::stoi(storeValue("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where)));
}

bool ImportTest::logged(const std::string& text) { return logText().find(text) != std::string::npos; }

std::string ImportTest::logText() {
    std::string all;
    // Every line, the last one included, gets a trailing "\n".
    for (const std::string& l : syss_MemoLines()) all += l + "\n";
    return all;
}

}  // namespace tobrix::test
