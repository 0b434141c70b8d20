/*
 * Tests the global SQL helpers and the shared state they write. The statement lists gSQL and gSQL2
 * end each entry with " ;\n". Other tests cover literal quoting, fixed-point number text, padding
 * and stripping, rounding of the held double, date text arithmetic, resetting parameter registers
 * by family, and clearing grids. The ServerDateTest fixture connects a freshly created SQLite
 * common database, so server dates, audit fragments, a random-text round trip and the SQL trace
 * file can be checked against a real connection. Globals such as gSQL, gErrorMsg, gUserCode and
 * gPCName outlive a test, so tests that fill them clear them again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>

#include "TestSupport.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {
namespace {

using test::TobrixTest;

// An option of "new" in any letter case empties the list before adding. An empty or missing option
// appends. Each entry becomes the text followed by " ;\n", so three entries give "A ;\nB ;\nC
// ;\n".
TEST(StatementLists, NewOptionInAnyCaseEmptiesTheListFirst) {
    sfg_ClearSQL();
    sfg_AddSQL("A");
    sfg_AddSQL("B", "");
    sfg_AddSQL("C");
    ASSERT_EQ(gSQL.Count(), 3u);
    EXPECT_EQ(gSQL.Text(), "A ;\nB ;\nC ;\n");
    sfg_AddSQL("D", "new");
    EXPECT_EQ(gSQL.Text(), "D ;\n");
    sfg_AddSQL2("E", "NEW");
    EXPECT_EQ(gSQL2.Text(), "E ;\n");
    // The option given to sfg_AddSQL2 acts only on gSQL2, so the single entry D left in gSQL
    // survives.
    EXPECT_EQ(gSQL.Count(), 1u);  // list 2 leaves list 1 alone
    // Both lists are process-wide globals, so they are emptied here to keep later tests from
    // starting with leftover statements.
    sfg_ClearSQL();
    gSQL2.Clear();
}

// quote wraps its text in single quotes and doubles each single quote inside. Double quotes,
// semicolons, newlines and comment markers pass through as they are, since only the quote can end
// a literal.
TEST(Literals, QuoteDoublesSingleQuotesOnly) {
    EXPECT_EQ(quote("O'Brien"), "'O''Brien'");
    EXPECT_EQ(quote(""), "''");
    EXPECT_EQ(quote("a\"b;\n--"), "'a\"b;\n--'");
    EXPECT_EQ(quote("''"), "''''''");
    // The four-character input holds an embedded NUL. The expected text shows the NUL dropped and
    // the quote doubled: a, NUL, b and ' become 'ab'''.
    EXPECT_EQ(quote(std::string("a\0b'", 4)), "'ab'''");
}

// Numbers in SQL text are fixed-point with a full stop: SQL Server refuses
// exponent text for a DECIMAL column.
TEST(Literals, FloatsAreFixedPointWithAFullStop) {
    // The cases pin the edges of sfg_FloatToStr. Negative zero prints as "0". 4e-16 prints as "0"
    // while 6e-16 keeps one digit in the fifteenth place. About fifteen significant digits
    // survive, so 0.123456789012345678 ends in ...346. Large values print without an exponent, and
    // the product 1e300 * 1e300 is expected as "0".
    struct Case {
        double v;
        const char* text;
    } cases[] = {{0, "0"},
                 {-0.0, "0"},
                 {12.5, "12.5"},
                 {-3, "-3"},
                 {0.1 + 0.2, "0.3"},
                 {0.1 + 0.2 - 0.3, "0"},  // 5.55111512312578E-17
                 {1e-5, "0.00001"},
                 {-1.5e-10, "-0.00000000015"},
                 {4e-16, "0"},
                 {6e-16, "0.000000000000001"},
                 {0.123456789012345678, "0.123456789012346"},
                 {1234567.891, "1234567.891"},
                 {2.675, "2.675"},
                 {1e20, "100000000000000000000"},
                 {123456789012345.0, "123456789012345"},
                 {1.2345678901234568e17, "123456789012345680"},
                 {-9007199254740993.0, "-9007199254740992"},
                 {1e300 * 1e300, "0"},
                 {-0.1, "-0.1"},
                 {-0.00001234, "-0.00001234"},
                 {100.2 - 100.1, "0.100000000000009"}};
    // Streaming c.v names the failing input in the gtest message.
    for (const auto& c : cases) EXPECT_EQ(sfg_FloatToStr(c.v), c.text) << c.v;
}

// sfg_PADL pads on the left up to the width but never cuts a longer text: "123" at width 2 stays
// "123". sfg_StripCodeSpace keeps the text before the first space, tab, CR or LF, so a leading
// blank leaves nothing.
TEST(TextHelpers, PadLeftAndStripCodeSpace) {
    EXPECT_EQ(sfg_PADL("7", '0', 2), "07");
    EXPECT_EQ(sfg_PADL("123", '0', 2), "123");
    EXPECT_EQ(sfg_PADL("", 'x', 3), "xxx");
    EXPECT_EQ(sfg_StripCodeSpace("2026/03/07 10:11:12"), "2026/03/07");
    EXPECT_EQ(sfg_StripCodeSpace("AB\tC\r\nD E"), "ABCD");
    EXPECT_EQ(sfg_StripCodeSpace(" lead"), "");
    EXPECT_EQ(sfg_DTOS("2026/03/07"), "20260307");
}

TEST(Rounding, BankersRoundingOnTheHeldValue) {
    struct Case {
        double value;
        int decimals;
        double expected;
    } cases[] = {{2.5, 0, 2},       {3.5, 0, 4},       {0.125, 2, 0.12}, {1.005, 2, 1.0},  {-2.5, 0, -2},
                 {0.135, -2, 0.14}, {12.345, 1, 12.3}, {-0.125, 2, -0.12}, {99.995, 2, 100.0}, {2.675, 2, 2.67}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(sfg_RoundTo(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
    // Up to 20 decimals are accepted; 21 is refused with std::invalid_argument rather than
    // rounded.
    EXPECT_THROW(sfg_RoundTo(1.0, 21), std::invalid_argument);
    EXPECT_NO_THROW(sfg_RoundTo(1.0, 20));
}

// sfg_AddDays works on yyyy/mm/dd text across a year end, onto the 2028 leap day, and back over a
// month start. The "Not Found" marker that sfg_GetServerDate returns on failure is not a date and
// throws std::runtime_error.
TEST(Dates, AddingDaysCrossesMonthsYearsAndLeapDays) {
    EXPECT_EQ(sfg_AddDays("2026/12/31", 1), "2027/01/01");
    EXPECT_EQ(sfg_AddDays("2028/02/28", 1), "2028/02/29");
    EXPECT_EQ(sfg_AddDays("2026/03/01", -1), "2026/02/28");
    EXPECT_EQ(sfg_AddDays("2026/01/05", 0), "2026/01/05");
    EXPECT_THROW(sfg_AddDays("Not Found", 0), std::runtime_error);
}

// Each register family is reset by its letter, in either case ("s" clears the S registers). The
// other families are left alone, and an empty family resets every register, strings to "" and
// booleans to false.
TEST(Registers, ResetByFamily) {
    gSParam3 = "x";
    gIParam12 = 5;
    gDParam1 = 2.5;
    gBParam6 = true;
    sfg_ResetParamFields("I");
    EXPECT_EQ(gIParam12, 0);
    EXPECT_EQ(gSParam3, "x");
    sfg_ResetParamFields("s");
    EXPECT_EQ(gSParam3, "");
    EXPECT_EQ(gDParam1, 2.5);
    sfg_ResetParamFields("");
    EXPECT_EQ(gDParam1, 0.0);
    EXPECT_FALSE(gBParam6);
}

// Clearing keeps row 0, the header, and cuts the grid to one blank row below it. Cells takes the
// column first and the row second.
TEST(Grids, ClearLeavesHeaderAndOneBlankRow) {
    TGrid g(3, 5);
    g.Cells(0, 0) = "ModCode";
    for (int r = 1; r < 5; ++r) g.Cells(0, r) = "row" + std::to_string(r);
    sfg_ClearGrid(g, false, false);
    ASSERT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Cells(0, 0), "ModCode");
    EXPECT_EQ(g.Cells(0, 1), "");

    TGrid t(2, 6);
    for (int r = 1; r < 6; ++r) t.Cells(1, r) = "v";
    // With true as the second argument, the cleared grid keeps two blank rows below the header
    // instead of one.
    sfg_ClearGrid(t, true, false);
    ASSERT_EQ(t.RowCount(), 3);
    EXPECT_EQ(t.Cells(1, 1), "");
    EXPECT_EQ(t.Cells(1, 2), "");
}

// The common database is the date source: server date, audit fragments.
class ServerDateTest : public TobrixTest {
protected:
    // Each test gets its own common database file built from the Common schema. The connector
    // globals point at that file before ConnectDB_Common reads them. A failed connection stops the
    // test and shows gErrorMsg.
    void SetUp() override {
        TobrixTest::SetUp();
        const std::string file = tmp.file("common.db");
        schema_CreateDatabase(file, SchemaKind::Common, false);
        gCmnConnector = "SQLite";
        gCmnDBName = file;
        ASSERT_TRUE(cData->ConnectDB_Common()) << gErrorMsg;
    }
};

TEST_F(ServerDateTest, DateAndAuditFragmentsHaveTheFixedShapes) {
    const std::regex date(R"(\d{4}/\d{2}/\d{2})");
    EXPECT_TRUE(std::regex_match(sfg_GetServerDate(), date)) << sfg_GetServerDate();
    EXPECT_TRUE(std::regex_match(sfg_Date(0), date));
    // sfg_Date(n) is the server date moved by n days, so day 1 must equal sfg_AddDays of day 0.
    EXPECT_EQ(sfg_Date(1), sfg_AddDays(sfg_Date(0), 1));
    EXPECT_TRUE(std::regex_match(sfg_Time(), std::regex(R"(\d{2}:\d{2}:\d{2})")));
    gUserCode = "SYSTEM";
    // The quote in the PC name checks that the audit fragments pass values through quoting. The
    // expected text shows it doubled as 'PC''1'.
    gPCName = "PC'1";
    // sfg_AddDTO yields the tail of a VALUES list: date, time, user and machine literals, closed
    // by the ")".
    EXPECT_TRUE(std::regex_match(sfg_AddDTO(), std::regex(R"('\d{4}/\d{2}/\d{2}','\d{2}:\d{2}:\d{2}','SYSTEM','PC''1'\))")))
        << sfg_AddDTO();
    // sfg_UpdateDTO yields the SET assignments for the same four audit columns, with the column
    // padding shown in the pattern.
    EXPECT_TRUE(std::regex_match(
        sfg_UpdateDTO(),
        std::regex(R"(\[DTODate\]  = '[0-9/]{10}',\[DTOTime\]  = '[0-9:]{8}',\[DTOUser\]  = 'SYSTEM',\[DTOMacID\] = 'PC''1')")))
        << sfg_UpdateDTO();
}

// Once the common connection is closed, the server date reads as "Not Found" and gErrorMsg begins
// with the retry message. sfg_Date then throws, because it adds days to that marker.
TEST_F(ServerDateTest, UnreadableServerDateReportsAndPropagates) {
    cData->CloseDB_Common();
    EXPECT_EQ(sfg_GetServerDate(), "Not Found");
    EXPECT_EQ(gErrorMsg.rfind("Failed to retrieve server date. Please try again later.", 0), 0u) << gErrorMsg;
    EXPECT_THROW(sfg_Date(0), std::runtime_error);
}

// quote() must carry any text into the database and back unchanged.
TEST_F(ServerDateTest, QuotedRandomTextRoundTripsThroughTheDatabase) {
    // A second connection, through gData, opens the same file, so the table is created and read
    // through the COR path.
    ASSERT_TRUE(gData->ConnectDB_COR("SQLite", "", tmp.file("common.db"), "", ""));
    // "NEW" empties gSQL first, so no statement left by an earlier test runs in this batch.
    sfg_AddSQL("CREATE TABLE RoundTrip (K INTEGER PRIMARY KEY, V TEXT)", "NEW");
    ASSERT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
    // A fixed seed makes the 200 generated values the same on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(20261213);
    const std::vector<std::string> pieces = {"'", "''", "\"", ";", " ;", "\n", "\r\n", "\t", "\x01", "\x1f", "--",
                                             "/*", "]", "[", "é", "中文", "😀", " ELSE ", "WITH (NOLOCK)", "\\", "%", "a"};
    std::vector<std::string> values;
    for (int i = 0; i < 200; ++i) {
        std::string v;
        // Each value gets 0 to 11 pieces, so empty strings are among the values.
        const int n = static_cast<int>(rng() % 12);
        for (int j = 0; j < n; ++j) v += pieces[rng() % pieces.size()];
        values.push_back(v);
        // Each INSERT only joins the list; all 200 run later as one cor_ExecSQL batch.
        sfg_AddSQL("INSERT INTO RoundTrip (K, V) VALUES (" + std::to_string(i) + ", " + quote(v) + ")");
    }
    ASSERT_TRUE(gData->cor_ExecSQL(1)) << gErrorMsg;
    TQuery& q = gData->vLoadQuery1;
    q.SQL.Clear();
    q.SQL.Add("SELECT [K], [V] FROM RoundTrip WITH (NOLOCK) ORDER BY [K]");
    q.Open();
    int seen = 0;
    for (; !q.Eof(); q.Next(), ++seen)
        EXPECT_EQ(q.FieldByName("V").AsString(), values[static_cast<size_t>(q.FieldByName("K").AsInteger())]);
    // Counting rows proves that no INSERT was lost or split by a piece such as ";" or "--".
    EXPECT_EQ(seen, 200);
}

// The trace keeps the T-SQL as written, hint included, even though the connection is SQLite. A
// query's entry is its name followed by its SQL, and a list entry keeps its " ;" ending.
TEST_F(ServerDateTest, SqlTraceRecordsTextBeforeTranslation) {
    const std::string trace = tmp.file("trace.sql");
    db_SetSQLTraceFile(trace);
    cData->vcQuery1.SQL.Clear();
    cData->vcQuery1.SQL.Add("SELECT * FROM vcVersions WITH (NOLOCK) WHERE [PgmName] = 'Tobrix'");
    cData->vcQuery1.Open();
    sfg_AddSQL("UPDATE vcVersions SET [Version] = '9' WHERE [PgmName] = 'none'", "NEW");
    ASSERT_TRUE(cData->cmn_ExecSQL(1)) << gErrorMsg;
    // An empty path ends tracing, so the file holds the full trace before it is read.
    db_SetSQLTraceFile("");
    const std::string text = test::readFile(trace);
    EXPECT_NE(text.find("-- "), std::string::npos);
    EXPECT_NE(text.find("vcQuery1\nSELECT * FROM vcVersions WITH (NOLOCK) WHERE [PgmName] = 'Tobrix'"), std::string::npos)
        << text;
    EXPECT_NE(text.find("UPDATE vcVersions SET [Version] = '9' WHERE [PgmName] = 'none' ;"), std::string::npos) << text;
}

// The connection line in the trace shows the server name with its blanks trimmed (" storehost "
// becomes "storehost") and the password as "*****". The real password text must appear nowhere in
// the file.
TEST_F(ServerDateTest, SqlTraceShowsConnectionsWithoutPasswords) {
    const std::string trace = tmp.file("trace.sql");
    db_SetSQLTraceFile(trace);
    ASSERT_TRUE(gData->ConnectDB_COR("SQLite", " storehost ", tmp.file("common.db"), "sa", "Secr3t!"));
    db_SetSQLTraceFile("");
    const std::string text = test::readFile(trace);
    EXPECT_NE(text.find("Corvale\n-- connect: Provider Name=SQL Server;Data Source=storehost;Initial Catalog=" +
                        tmp.file("common.db") + ";User ID=sa;Password=*****;Persist Security Info=True;Login Prompt=False"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Secr3t!"), std::string::npos);
}

// The computer name must be non-empty and at most 20 characters. The MAC address is either the
// "MACAddress Not Found" marker or six upper-case hex pairs joined by hyphens. The version is a
// number, then two two-digit parts.
TEST(MachineIdentity, NamesAddressAndVersionHaveTheirForms) {
    const std::string pc = sm_ComputerName();
    EXPECT_FALSE(pc.empty());
    EXPECT_LE(pc.size(), 20u);
    const std::string mac = sm_MACAddress();
    EXPECT_TRUE(mac == "MACAddress Not Found" || std::regex_match(mac, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}")))
        << mac;
    EXPECT_TRUE(std::regex_match(sm_Version(), std::regex(R"(\d+\.\d{2}\.\d{2})"))) << sm_Version();
}

}  // namespace
}  // namespace tobrix
