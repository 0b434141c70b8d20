// The activity log and the error dialog.
#include <sstream>

#include "ServiceFixture.h"
#include "app/HeadlessService.h"

namespace tobrix::test {
namespace {

// Builds a std::tm with tm_year fixed at 124 (2024, since tm counts years from 1900) and the month
// shifted to tm's zero-based tm_mon. Only month, day and time show up in the formatted lines, so
// the year never affects an expectation.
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

// Each expected line is the severity mark ("?" for a warning, "!" for an error, nothing for
// information), a blank, the arrow ("->" for ldOut, "<-" for ldIn, nothing for ldNone), a blank,
// the zero-padded [MM/DD-hh:mm:ss] stamp, then two blanks and the message. So information with
// ldNone starts with two blanks, and an empty message still ends in two blanks.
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
    // The message is streamed into the failure text so a failing row can be told apart from the
    // others in the table.
    for (const auto& c : cases)
        EXPECT_EQ(syss_FormatMemoLine(c.message, c.type, c.dir, c.when), c.expected) << c.message;
}

// The tests count memo lines from one, so they rely on TobrixTest giving each test an empty log.
class ActivityLog : public TobrixTest {};

TEST_F(ActivityLog, StampsWithTheClockAndKeepsTheMessageUnchanged) {
    ManualServiceClock clock;
    clock.SetLocalTime(2024, 1, 5, 7, 3, 9);
    // The lambda captures the clock by reference, so the clock must outlive every write made in
    // this test.
    syss_SetClock([&] { return clock.Now(); });
    // Quotes, a tab and a newline are stored verbatim in the memo line; only a sink splits lines.
    syss_WriteMemo("a 'quoted'\ttext\nover two lines", lmtWarning, ldNone);
    ASSERT_EQ(syss_MemoLines().size(), 1u);
    EXPECT_EQ(syss_MemoLines()[0], "?  [01/05-07:03:09]  a 'quoted'\ttext\nover two lines");
}

TEST_F(ActivityLog, KeepsAtMost1001LinesTrimmingTheOldestFirst) {
    // With only a message given, the write uses its default severity and direction.
    for (int i = 0; i < 1000; ++i) syss_WriteMemo("line " + std::to_string(i));
    ASSERT_EQ(syss_MemoLines().size(), 1000u);
    syss_WriteMemo("line 1000");
    // The cap is applied before appending, so a log holding 1000 lines grows to 1001 and is not
    // trimmed.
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
    // The hook reads the log size from inside the pump, which shows the entry is appended before
    // the pump runs. An empty message is still logged and still pumps.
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
    // kCR and "\r\n" inside one message each start a new sink line. Two writes therefore give four
    // lines, and only the first of these carries the marks and the stamp.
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

// Each registered secret becomes exactly five asterisks whatever its length, both in memo lines
// and in the dialog's message and log text.
TEST_F(ActivityLog, SecretsNeverReachTheLogOrTheDialog) {
    RecordingDialog dialog;
    syss_SetErrorDialog(&dialog);
    syss_AddSecret("QUOBAT");
    syss_AddSecret("cs_4711secret");
    syss_AddSecret("ab");  // too short to mask safely
    syss_WriteMemo("Login failed for password QUOBAT and secret cs_4711secret; ab stays", lmtError, ldNone);
    EXPECT_EQ(messageOf(syss_MemoLines().back()), "Login failed for password ***** and secret *****; ab stays");
    // Two adjacent occurrences are masked one by one, giving two five-asterisk masks side by side:
    // ten asterisks in all.
    gErrorLogMsg = "QUOBATQUOBAT";
    sfg_ErrorDlg("000-002", "connect with QUOBAT failed", "MAIN000", "FormShow");
    ASSERT_EQ(dialog.shown.size(), 1u);
    // The dialog message is always given with a leading kCR.
    EXPECT_EQ(dialog.shown[0].message, kCR + "connect with ***** failed");
    EXPECT_EQ(dialog.shown[0].logMsg, "**********");
}

// A secret is masked in every form a gateway, a driver or a shop may echo it
// in; ordinary text around it, and text that only resembles it, stays.
TEST_F(ActivityLog, SecretsAreMaskedInEveryEncoding) {
    // The blank, slash, non-ASCII letter and double quote make each encoding below differ from the
    // raw text.
    const std::string secret = "Pa ss/w\xC3\xB6rd\"1";  // Pa ss/wörd"1
    syss_AddSecret(secret);
    struct Case {
        const char* form;
        std::string text;
        // Characters of the form that may stay beside the mask: in base64 the
        // characters at the edges of the secret also carry its neighbours' bits.
        size_t edge = 0;
    };
    // For the base64 rows, a prefix of two or four bytes leaves the secret starting mid-group.
    // substr drops only the characters made purely from prefix bits, so up to two remaining
    // characters can still mix prefix and secret bits; edge allows for them.
    const std::vector<Case> cases = {
        {"as typed", secret},
        {"lower case", "pa ss/w\xC3\xB6rd\"1"},
        {"upper case", "PA SS/W\xC3\xB6RD\"1"},
        {"form-encoded, upper hex", "Pa+ss%2Fw%C3%B6rd%221"},
        {"form-encoded, lower hex", "pa+ss%2fw%c3%b6rd%221"},
        {"percent-encoded blank", "Pa%20ss%2Fw%C3%B6rd%221"},
        {"JSON-escaped", "Pa ss/w\xC3\xB6rd\\\"1"},
        {"JSON-escaped with \\/", "Pa ss\\/w\xC3\xB6rd\\\"1"},
        {"JSON-escaped, ASCII only", "Pa ss/w\\u00f6rd\\\"1"},
        {"JSON-escaped, ASCII only, upper hex", "Pa ss\\/w\\u00F6rd\\\"1"},
        {"base64 alone", sfg_Base64(secret)},
        {"base64 after two bytes", sfg_Base64("u:" + secret).substr(2), 2},
        {"base64 after three bytes", sfg_Base64("us:" + secret).substr(4), 2},
        {"base64 after four bytes", sfg_Base64("usr:" + secret).substr(4), 2},
    };
    for (const Case& c : cases) {
        syss_WriteMemo("echo [" + c.text + "] end", lmtWarning, ldIn);
        const std::string line = messageOf(syss_MemoLines().back());
        // open, mask and close let the two checks below count any characters left between the
        // brackets and the mask.
        const size_t open = line.find('['), mask = line.find("*****"), close = line.find("] end");
        ASSERT_NE(mask, std::string::npos) << c.form << ": " << line;
        ASSERT_NE(close, std::string::npos) << c.form << ": " << line;
        // mask - open - 1 is the number of characters between '[' and the mask. With edge 0 it
        // must be zero.
        EXPECT_LE(mask - open - 1, c.edge) << c.form << ": " << line;
        // The mask is five characters, so this counts what sits between its end and "] end".
        EXPECT_LE(close - mask - 5, c.edge) << c.form << ": " << line;
        // Beyond the bounds above, the encoded form must not appear anywhere in the line.
        EXPECT_EQ(line.find(c.text), std::string::npos) << c.form << ": " << line;
    }
    // Resemblance is not enough: a prefix of the secret, or its base64 with
    // one letter changed in case, stays as it is.
    for (const std::string& innocent : {std::string("Pa ss/w"), std::string("password"), sfg_Lower(sfg_Base64(secret))})
        EXPECT_EQ(syss_MaskSecrets(innocent), innocent);
}

// Control characters from outside never reach a terminal raw: a NUL, an
// escape sequence that would clear the screen or set the window title, the
// one-byte CSI. Line breaks and tabs are kept.
TEST_F(ActivityLog, ControlCharactersAreWrittenAsVisibleEscapes) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {std::string("SKU A\0B", 7), "SKU A\\x00B"},
        {"\x1B[2J\x1B[H cleared", "\\x1B[2J\\x1B[H cleared"},
        {"\x1B]0;pwned\x07 title", "\\x1B]0;pwned\\x07 title"},
        {"csi \xC2\x9B" "31m red", "csi \\u009B31m red"},
        {"del \x7F", "del \\x7F"},
        {"two\nlines\tand a tab", "two\nlines\tand a tab"},
        {"K\xC3\xB6nigsallee \xE2\x82\xAC", "K\xC3\xB6nigsallee \xE2\x82\xAC"},
    };
    // The expected output is streamed on failure, since the raw input could disturb the terminal.
    for (const Case& c : cases) EXPECT_EQ(syss_EscapeControls(c.in), c.out) << c.out;
    RecordingDialog dialog;
    syss_SetErrorDialog(&dialog);
    // The memo path applies the same escaping as syss_EscapeControls.
    syss_WriteMemo("bad body: \x1B[2J", lmtError, ldIn);
    EXPECT_EQ(messageOf(syss_MemoLines().back()), "bad body: \\x1B[2J");
    // The dialog message is escaped as well, after the leading kCR.
    sfg_ErrorDlg("000-002", "driver said \x1B]0;x\x07", "MAIN000", "FormShow");
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].message, kCR + "driver said \\x1B]0;x\\x07");
}

// The shown version gets the "Version : " prefix, and one dialog causes exactly one pump.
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

    // Text that is not blank is shown as the log message and then cleared from gErrorLogMsg.
    gErrorLogMsg = "batch text in SQLError-Common.txt";
    sfg_ErrorDlg("000-007", "x", "MAIN000", "Check_EXE_Version");
    EXPECT_EQ(dialog.shown[1].logMsg, "batch text in SQLError-Common.txt");
    EXPECT_EQ(gErrorLogMsg, "");
}

// StreamErrorDialog writes every field as labelled text. Each CRLF-separated part of the message
// lands on its own line, indented by four blanks.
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
    // Count reports how many dialogs were written; here there is one.
    EXPECT_EQ(dialog.Count(), 1);
}

}  // namespace
}  // namespace tobrix::test
