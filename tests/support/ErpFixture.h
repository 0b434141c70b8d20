// Fixtures for the login and dispatcher tests: fresh embedded common and
// store databases built from schema/ (with the demo data when asked), both
// data modules connected, and the login, parameter and dispatcher globals
// reset.
#pragma once

#include <chrono>
#include <string>

#include "TestSupport.h"

namespace tobrix::test {

// A moment of the workstation's local clock (for syss_SetClock).
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second);

// Resets the globals of the login, parameter, dispatcher, trigger, payment
// and balance units.
void resetErpGlobals();

class ErpTest : public TobrixTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds both databases (demo data in both when `demo`) and connects them.
    void buildDatabases(bool demo);
    // Runs plain SQLite text on the store or the common database file.
    void store(const std::string& sql) const { runSqliteScript(storeDb, sql); }
    void common(const std::string& sql) const { runSqliteScript(commonDb, sql); }
    // The first column of the first row of a query on the store database ("" when none).
    std::string storeValue(const std::string& sql) const;
    // Logs the demo's service user into company "01", branch "001".
    bool loginDemo();

    std::string commonDb, storeDb;
};

}  // namespace tobrix::test
