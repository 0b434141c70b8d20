// The activity log and the error dialog.
#include <sstream>

#include "ServiceFixture.h"
#include "app/HeadlessService.h"

namespace tobrix::test {
namespace {

std::tm at(int month, int day, int h, int m, int s) {
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    return tm;
}

TEST(ActivityLogFormat, EverySeverityAndDirection) {
    struct Case {
        TLogMessageType type;
        TLogDirection dir;
        std::tm when;
        std::string message, expected;
    } cases[] = {
        {lmtInformation, ldOut, at(12, 11, 19, 5, 34), "Starting Server....", " -> [12/11-19:05:34]  Starting Server...."},
        {lmtInformation, ldIn, at(12, 11, 19, 5, 34), "Service stopped", " <- [12/11-19:05:34]  Service stopped"},
        {lmtInformation, ldNone, at(1, 2, 0, 0, 0), " ", "  [01/02-00:00:00]   "},
        {lmtWarning, ldNone, at(1, 5, 7, 3, 9), "careful", "?  [01/05-07:03:09]  careful"},
        {lmtWarning, ldIn, at(1, 5, 7, 3, 9), "w", "? <- [01/05-07:03:09]  w"},
        {lmtWarning, ldOut, at(1, 5, 7, 3, 9), "w", "? -> [01/05-07:03:09]  w"},
        {lmtError, ldNone, at(6, 30, 23, 59, 59), "Failed", "!  [06/30-23:59:59]  Failed"},
        {lmtError, ldIn, at(6, 30, 23, 59, 59), "e", "! <- [06/30-23:59:59]  e"},
        {lmtError, ldOut, at(6, 30, 23, 59, 59), "e", "! -> [06/30-23:59:59]  e"},
        {lmtError, ldNone, at(10, 1, 13, 0, 0), "", "!  [10/01-13:00:00]  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(syss_FormatMemoLine(c.message, c.type, c.dir, c.when), c.expected) << c.message;
}

class ActivityLog : public TobrixTest {};

TEST_F(ActivityLog, StampsWithTheClockAndKeepsTheMessageUnchanged) {
    ManualServiceClock clock;
    clock.SetLocalTime(2024, 1, 5, 7, 3, 9);
    syss_SetClock([&] { return clock.Now(); });
    syss_WriteMemo("a 'quoted'\ttext\nover two lines", lmtWarning, ldNone);
    ASSERT_EQ(syss_MemoLines().size(), 1u);
    EXPECT_EQ(syss_MemoLines()[0], "?  [01/05-07:03:09]  a 'quoted'\ttext\nover two lines");
}

TEST_F(ActivityLog, KeepsAtMost1001LinesTrimmingTheOldestFirst) {
    for (int i = 0; i < 1000; ++i) syss_WriteMemo("line " + std::to_string(i));
    ASSERT_EQ(syss_MemoLines().size(), 1000u);
    syss_WriteMemo("line 1000");
    ASSERT_EQ(syss_MemoLines().size(), 1001u);  // an entry added to a full log makes 1001
    EXPECT_EQ(messageOf(syss_MemoLines().front()), "line 0");
    syss_WriteMemo("line 1001");
    ASSERT_EQ(syss_MemoLines().size(), 1001u);  // trimmed back first, then added
    EXPECT_EQ(messageOf(syss_MemoLines().front()), "line 1");
    EXPECT_EQ(messageOf(syss_MemoLines().back()), "line 1001");
    for (int i = 0; i < 50; ++i) syss_WriteMemo("more");
    EXPECT_EQ(syss_MemoLines().size(), 1001u);
    EXPECT_EQ(messageOf(syss_MemoLines().front()), "line 51");
}

TEST_F(ActivityLog, PumpsAfterEveryEntryWithTheEntryAlreadyInTheLog) {
    std::vector<size_t> seen;
    syss_SetPumpHook([&] { seen.push_back(syss_MemoLines().size()); });
    syss_WriteMemo("one");
    syss_WriteMemo("");
    EXPECT_EQ(seen, (std::vector<size_t>{1, 2}));
}

TEST_F(ActivityLog, SinkReceivesEachLine) {
    std::ostringstream out;
    StreamLogSink sink(out);
    syss_SetLogSink(&sink);
    syss_WriteMemo("first", lmtInformation, ldOut);
    syss_WriteMemo("Failed to connect." + kCR + "Error Details: line one\r\nline two", lmtError, ldNone);
    std::istringstream in(out.str());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(messageOf(lines[0]), "first");
    EXPECT_EQ(marksOf(lines[1]), "!  ");
    EXPECT_EQ(messageOf(lines[1]), "Failed to connect.");
    // continuation lines start at the message's column
    const std::string indent(lines[1].find("]  ") + 3, ' ');
    EXPECT_EQ(lines[2], indent + "Error Details: line one");
    EXPECT_EQ(lines[3], indent + "line two");
}

TEST_F(ActivityLog, SecretsNeverReachTheLogOrTheDialog) {
    RecordingDialog dialog;
    syss_SetErrorDialog(&dialog);
    syss_AddSecret("QUOBAT");
    syss_AddSecret("cs_4711secret");
    syss_AddSecret("ab");  // too short to mask safely
    syss_WriteMemo("Login failed for password QUOBAT and secret cs_4711secret; ab stays", lmtError, ldNone);
    EXPECT_EQ(messageOf(syss_MemoLines().back()), "Login failed for password ***** and secret *****; ab stays");
    gErrorLogMsg = "QUOBATQUOBAT";
    sfg_ErrorDlg("000-002", "connect with QUOBAT failed", "MAIN000", "FormShow");
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].message, kCR + "connect with ***** failed");
    EXPECT_EQ(dialog.shown[0].logMsg, "**********");
}

TEST_F(ActivityLog, ErrorDialogFieldsAndTheExtraLogLine) {
    RecordingDialog dialog;
    syss_SetErrorDialog(&dialog);
    int pumps = 0;
    syss_SetPumpHook([&] { ++pumps; });
    gVersion = "1.00.00";

    gErrorLogMsg = "   ";  // only blanks: not shown, left as it is
    sfg_ErrorDlg("000-010", "NO Company/Branch Settings found : 01/001", "MAIN000", "Read_Services");
    ASSERT_EQ(dialog.shown.size(), 1u);
    const auto& f = dialog.shown[0];
    EXPECT_EQ(f.errorNo, "000-010");
    EXPECT_EQ(f.message, kCR + "NO Company/Branch Settings found : 01/001");
    EXPECT_EQ(f.prgName, "MAIN000");
    EXPECT_EQ(f.routine, "Read_Services");
    EXPECT_EQ(f.version, "Version : 1.00.00");
    EXPECT_EQ(f.logMsg, "");
    EXPECT_EQ(gErrorLogMsg, "   ");
    EXPECT_EQ(pumps, 1);

    gErrorLogMsg = "batch text in SQLError-Common.txt";
    sfg_ErrorDlg("000-007", "x", "MAIN000", "Check_EXE_Version");
    EXPECT_EQ(dialog.shown[1].logMsg, "batch text in SQLError-Common.txt");
    EXPECT_EQ(gErrorLogMsg, "");
}

TEST_F(ActivityLog, HeadlessDialogPrintsEveryField) {
    std::ostringstream err;
    StreamErrorDialog dialog(err);
    syss_SetErrorDialog(&dialog);
    gVersion = "1.00.00";
    gErrorLogMsg = "see the error file";
    sfg_ErrorDlg("000-006", "This program is older than the system version." + kCRLF + "System Version: 2.00.00",
                 "MAIN000", "Check_EXE_Version");
    const std::string text = err.str();
    for (const char* part : {"System Error", "Error Number : 000-006", "Program Name : MAIN000",
                             "Routine      : Check_EXE_Version", "\n    This program is older than the system version.\n",
                             "\n    System Version: 2.00.00\n", "Log Message  : see the error file",
                             "Version : 1.00.00"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_EQ(dialog.Count(), 1);
}

}  // namespace
}  // namespace tobrix::test
