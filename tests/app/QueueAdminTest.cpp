// `tobrix status` and `tobrix requeue` on a seeded queue; the journal's
// priority prefixes; the systemd unit template.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "ProcessHelpers.h"
#include "ServiceFixture.h"
#include "WooSim.h"
#include "app/CommandLine.h"
#include "app/HeadlessService.h"

namespace tobrix {
namespace {

using test::ServiceFixture;
using test::RowSetup;
using test::runSqliteScript;
using test::marksOf;

// Formats t as local time; the 32-byte buffer holds every format used here, ten characters for
// "%Y/%m/%d" and eight for "%H:%M:%S".
std::string stamp(std::time_t t, const char* format) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// Each test starts with a shop simulator holding four orders, one service row for company 01,
// branch 001 that points at it, and nine trigger rows dated relative to the moment of the run.
class QueueAdminTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        woosim::Options o;
        o.consumerKey = "ck_admin";
        o.consumerSecret = "cs_admin_secret";
        sim = std::make_unique<woosim::WooSim>(o);
        ASSERT_TRUE(sim->start()) << sim->error();
        // Three "processing" orders and one "on-hold", so status can show that only the processing
        // ones count as waiting in the shop (3, not 4).
        for (int i = 0; i < 3; ++i) sim->add("orders", {{"status", "processing"}});
        sim->add("orders", {{"status", "on-hold"}});
        RowSetup row;
        row.url = sim->baseUrl() + "/";
        row.key = "ck_admin";
        row.secret = "cs_admin_secret";
        addRow(row);
        // A shop that is down is not waited for long.
        test::writeFile(config, test::readFile(config) + "[Tobrix]\nHttpRetryWaitMs=10\n");
        // Dates and times are taken from the clock at setup so that "an hour ago", "today" and
        // "three days ago" stay true on any day the test runs.
        const std::time_t now = std::time(nullptr);
        const std::string today = stamp(now, "%Y/%m/%d"), hourAgo = stamp(now - 3600, "%H:%M:%S");
        // An hour ago can fall on yesterday just after midnight, so RecID 1 and 7 get their own
        // date rather than today's.
        const std::string hourAgoDate = stamp(now - 3600, "%Y/%m/%d");
        const std::string old = stamp(now - 3 * 86400, "%Y/%m/%d");
        // RecID: 1, 2 waiting (the first created an hour ago); 3 failed three days ago, 4 failed today,
        // 5 rejected, 6 not catered, 7 done an hour ago, 8 done three days ago; 9 of another branch.
        runSqliteScript(
            store,
            "DELETE FROM OnlineSvrTrig; DELETE FROM sqlite_sequence WHERE name = 'OnlineSvrTrig';"
            "INSERT INTO OnlineSvrTrig (Status, CO, Branch, TxTp, StockCode, CreateDate, CreateTime, ProcessDate, "
            "ProcessTime, ReturnMsg) VALUES "
            "('0', '01', '001', 'STKSP', 'A1', '" + hourAgoDate + "', '" + hourAgo + "', '', '', ''),"
            "('0', '01', '001', 'STKBAL', 'A2', '" + today + "', '" + stamp(now, "%H:%M:%S") + "', '', '', ''),"
            "('2', '01', '001', 'STKSP1', 'A3', '" + old + "', '08:00:00', '" + old + "', '08:00:01', 'Price not published: Failed after 4 tries: <html>'),"
            "('2', '01', '001', 'STKMST', 'A4', '" + today + "', '00:00:01', '" + today + "', '00:00:02', 'Code: x, Message: it''s gone'),"
            "('1', '01', '001', '', '', '" + today + "', '00:00:01', '" + today + "', '00:00:02', 'ERROR - The Transaction Type field is empty.'),"
            "('5', '01', '001', 'XYZ', 'A6', '" + today + "', '00:00:01', '" + today + "', '00:00:02', 'ERROR - Transaction Type NOT catered for in Service'),"
            "('9', '01', '001', 'STKSP', 'A7', '" + hourAgoDate + "', '" + hourAgo + "', '" + hourAgoDate + "', '" + hourAgo + "', 'ok'),"
            "('9', '01', '001', 'STKSP', 'A8', '" + old + "', '08:00:00', '" + old + "', '08:00:00', 'ok'),"
            "('2', '01', '002', 'STKSP', 'B1', '" + today + "', '00:00:01', '" + today + "', '00:00:02', 'other branch');");
    }
    // The simulator is released before the fixture's own teardown runs.
    void TearDown() override {
        sim.reset();
        ServiceFixture::TearDown();
    }
    // Prepends the program name and appends --config so every command reads the seeded
    // configuration; the output streams are captured, and cli_Main's exit status is returned.
    int run(std::vector<std::string> args, std::string& out, std::string& err) {
        args.insert(args.begin(), "tobrix");
        args.push_back("--config");
        args.push_back(config);
        std::ostringstream o, e;
        const int rc = cli_Main(args, o, e);
        out = o.str();
        err = e.str();
        return rc;
    }
    // Concatenates the Status of every row in RecID order, one character per row since all seeded
    // statuses are single digits; the seed gives "002215992".
    std::string statuses() const {
        auto db = makeSqliteDatabase(store);
        db->open();
        std::string all;
        for (const auto& row : db->query("SELECT Status FROM OnlineSvrTrig ORDER BY RecID").rows) all += *row[0];
        return all;
    }
    // True when sqlite_master lists an object of that name, that is when the count comes back as
    // "1".
    bool hasTable(const std::string& name) const {
        auto db = makeSqliteDatabase(store);
        db->open();
        return test::scalar(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = " + quote(name)) == "1";
    }
    std::unique_ptr<woosim::WooSim> sim;
};

TEST_F(QueueAdminTest, StatusCountsTheQueueAndTheOrders) {
    // The sales documents the import wrote today (where this store has the table).
    const bool documents = hasTable("ORDHeader");
    // Of these three documents only the first is both from today and from branch 001, so
    // ordersImportedToday must be 1; without the table the status exits with 1 and reports null.
    if (documents) {
        const std::string today = stamp(std::time(nullptr), "%Y/%m/%d");
        runSqliteScript(store, "INSERT INTO ORDHeader (CO, SourceBranch, DTODate, DTOUser, Reference) VALUES "
                               "('01', '001', '" + today + "', 'SYSTEM', '41'), ('01', '001', '2001/01/01', 'SYSTEM', '40'), "
                               "('01', '002', '" + today + "', 'SYSTEM', '42');");
    }
    // Snapshot taken so the check below can prove status changed no trigger.
    const std::string before = statuses();
    std::string out, err;
    ASSERT_EQ(run({"status", "WEB", "01", "001", "--json"}, out, err), documents ? 0 : 1) << err;
    const auto j = nlohmann::json::parse(out)["services"][0];
    if (documents) EXPECT_EQ(j["ordersImportedToday"], 1);
    else EXPECT_TRUE(j["ordersImportedToday"].is_null());
    // Traced from the seed, branch 001 only: waiting RecID 1 and 2; failed 3 and 4 (9 is branch
    // 002); rejected 5; not catered 6; done within 24 hours only 7, since 8 is three days old.
    EXPECT_EQ(j["triggers"], nlohmann::json::parse(
                                 R"({"waiting":2,"failed":2,"rejected":1,"notCatered":1,"doneLast24h":1})"));
    // RecID 1 was created 3600 seconds before setup; the upper bound leaves 100 seconds for the
    // test itself to run.
    EXPECT_GE(j["oldestWaitingSeconds"].get<long long>(), 3600);
    EXPECT_LT(j["oldestWaitingSeconds"].get<long long>(), 3700);
    // The three entries come in descending RecID order (5, 4, 3), and the rejected row 5 counts as
    // a failure; the SQL's doubled quote reads back as one quote.
    ASSERT_EQ(j["lastFailures"].size(), 3u);
    EXPECT_EQ(j["lastFailures"][0]["recId"], 5);
    EXPECT_EQ(j["lastFailures"][1]["message"], "Code: x, Message: it's gone");
    EXPECT_EQ(j["lastFailures"][2]["txtp"], "STKSP1");
    EXPECT_EQ(j["ordersWaitingInShop"], 3);
    EXPECT_EQ(statuses(), before);  // read-only

    // The same for a person, without asking the shop.
    ASSERT_EQ(run({"status", "WEB", "01", "001", "--no-shop"}, out, err), documents ? 0 : 1) << err;
    // The human-readable form prints the same counts as the JSON above.
    EXPECT_NE(out.find("Triggers: 2 waiting, 2 failed, 1 rejected, 1 not catered for, 1 done in the last 24 hours"),
              std::string::npos)
        << out;
    // The 3600 seconds of RecID 1 print as whole hours and minutes.
    EXPECT_NE(out.find("Oldest waiting trigger: 1 h 0 min old"), std::string::npos) << out;
    EXPECT_NE(out.find("#4 [STKMST] A4 status 2 at "), std::string::npos) << out;
    // With --no-shop the shop is not asked, so this part of the status no longer affects the exit
    // code.
    EXPECT_NE(out.find("Orders waiting in the shop (\"processing\"): not asked"), std::string::npos) << out;

    // A shop that cannot be reached is named, and the status says so.
    sim->stop();
    // An unreachable shop turns the exit status to 1 and leaves ordersWaitingInShop null.
    ASSERT_EQ(run({"status", "WEB", "01", "001", "--json"}, out, err), 1);
    EXPECT_TRUE(nlohmann::json::parse(out)["services"][0]["ordersWaitingInShop"].is_null());
    // No service row: the usage status.
    EXPECT_EQ(run({"status", "WEB", "01", "009"}, out, err), 2);
    EXPECT_NE(err.find("NO Company/Branch Settings found : 01/009"), std::string::npos) << err;
}

TEST_F(QueueAdminTest, RequeueSetsTheChosenTriggersBackToWaiting) {
    struct Case {
        std::vector<std::string> filters;
        std::string expected;  // statuses of RecID 1..9 afterwards
        std::string printed;
    };
    // --since is given as "%Y-%m-%d", although the store keeps dates as "%Y/%m/%d".
    const std::string today = stamp(std::time(nullptr), "%Y-%m-%d");
    // Traced from "002215992". --status 2 takes 3 and 4. --txtp STKSP takes 3 (STKSP1), 7 and 8,
    // but not 1, which is already waiting, nor 9 of branch 002. --recid 6 takes the uncatered 6.
    // --since today with status 2 keeps 4 but drops 3. STKMS with status 9 matches nothing,
    // because the STKMST row has status 2.
    const std::vector<Case> cases{
        {{"--status", "2"}, "000015992", "Requeued 2 trigger(s)"},
        {{"--txtp", "STKSP"}, "000215002", "Requeued 3 trigger(s)"},  // STKSP1 (failed) and both done STKSP
        {{"--recid", "6"}, "002210992", "Requeued 1 trigger(s)"},
        {{"--since", today, "--status", "2"}, "002015992", "Requeued 1 trigger(s)"},
        {{"--status", "9", "--txtp", "STKMS"}, "002215992", "Requeued 0 trigger(s)"},
    };
    const std::string seeded = statuses();
    ASSERT_EQ(seeded, "002215992");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed + " " + c.filters[0]);
        // Resetting each row by its RecID makes the cases independent; it relies on SetUp
        // resetting sqlite_sequence so the rows are numbered 1 to 9.
        runSqliteScript(store, "UPDATE OnlineSvrTrig SET Status = substr('002215992', RecID, 1);");
        std::vector<std::string> args{"requeue", "WEB", "01", "001", "--dry-run"};
        args.insert(args.end(), c.filters.begin(), c.filters.end());
        std::string out, err;
        ASSERT_EQ(run(args, out, err), 0) << err;
        EXPECT_EQ(statuses(), seeded);  // a dry run lists only
        // The dry run prints the same count after "Would requeue ", e.g. "Would requeue 2
        // trigger(s)".
        EXPECT_NE(out.find("Would requeue " + c.printed.substr(std::string("Requeued ").size())), std::string::npos)
            << out;
        // Index 4 is "--dry-run", so the same filters then run for real.
        args.erase(args.begin() + 4);
        ASSERT_EQ(run(args, out, err), 0) << err;
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        EXPECT_EQ(statuses(), c.expected);
    }
    // The dry run names each trigger with its message.
    std::string out, err;
    runSqliteScript(store, "UPDATE OnlineSvrTrig SET Status = substr('002215992', RecID, 1);");
    ASSERT_EQ(run({"requeue", "WEB", "01", "001", "--status", "2", "--dry-run"}, out, err), 0);
    EXPECT_NE(out.find("#4 [STKMST] A4 status 2 at "), std::string::npos) << out;
    EXPECT_NE(out.find(": Code: x, Message: it's gone"), std::string::npos) << out;
    // Without a filter, or with a date that is none, nothing happens.
    EXPECT_EQ(run({"requeue", "WEB", "01", "001"}, out, err), 2);
    EXPECT_EQ(run({"requeue", "WEB", "01", "001", "--since", "yesterday"}, out, err), 2);
    EXPECT_EQ(run({"requeue", "WEB", "01", "001", "--status", "0"}, out, err), 2);
    // A quote in a filter stays a value.
    EXPECT_EQ(run({"requeue", "WEB", "01", "001", "--status", "2' OR '1'='1"}, out, err), 0) << err;
    EXPECT_EQ(statuses(), "002215992");
}

// ---- The journal ------------------------------------------------------------------------------

TEST(JournalTest, LinesCarryTheirPriorityOnlyWhenWritingToTheJournal) {
    // A zeroed time makes the three formatted lines independent of the clock.
    std::tm when{};
    const std::string warning = syss_FormatMemoLine("Shop busy", lmtWarning, ldNone, when);
    const std::string error = syss_FormatMemoLine("Failed\r\nDetails here", lmtError, ldIn, when);
    const std::string info = syss_FormatMemoLine("Tick", lmtInformation, ldOut, when);
    std::ostringstream journal, plain;
    // The journal sink is given true as its third argument and the terminal sink is left at its
    // defaults; the expected output shows that only the journal sink adds a prefix.
    StreamLogSink toJournal(journal, nullptr, true), toTerminal(plain);
    for (const auto* l : {&warning, &error, &info}) {
        toJournal.line(*l);
        toTerminal.line(*l);
    }
    // A continuation line is indented to the column just after the "]  " marker, so it lines up
    // under the message text.
    const std::string indent(error.find("]  ") + 3, ' ');
    // Each physical line carries its level's syslog priority, warning <4>, error <3> and
    // information <6>; the error's CRLF is split into two lines, each prefixed.
    EXPECT_EQ(journal.str(), "<4>" + warning + "\n<3>" + error.substr(0, error.find('\r')) + "\n<3>" + indent +
                                 "Details here\n<6>" + info + "\n");
    EXPECT_EQ(plain.str(), warning + "\n" + error.substr(0, error.find('\r')) + "\n" + indent + "Details here\n" +
                               info + "\n");

    std::ostringstream dialogOut;
    // The dialog, with true, writes every line it prints as an error, <3>, including the split
    // "\r\nNo server" text.
    StreamErrorDialog dialog(dialogOut, true);
    dialog.show({"000-002", "\r\nNo server", "Tobrix", "FormShow", "Version : 1.0.0", ""});
    std::istringstream lines(dialogOut.str());
    int n = 0;
    for (std::string l; std::getline(lines, l); ++n) EXPECT_EQ(l.rfind("<3>", 0), 0u) << l;
    EXPECT_GE(n, 5);
}

// app_IsJournalStream must accept only an exact "device:inode" match for the descriptor: the right
// pair passes, while the next inode, a trailing character or an empty value fail.
TEST(JournalTest, TheJournalIsRecognisedByItsDeviceAndInode) {
    test::TempDir dir;
    const std::string path = dir.file("stream");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    // The variable is saved so that it can be restored, or unset if it was absent, and later tests
    // in the process see the original environment.
    const char* saved = std::getenv("JOURNAL_STREAM");
    const std::string savedText = saved ? saved : "";
    struct Case {
        std::string value;
        bool journal;
    };
    const std::string mine = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    for (const Case& c : {Case{mine, true}, Case{std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1), false},
                          Case{mine + "x", false}, Case{"", false}}) {
        SCOPED_TRACE(c.value);
        setenv("JOURNAL_STREAM", c.value.c_str(), 1);
        EXPECT_EQ(app_IsJournalStream(fd), c.journal);
    }
    if (saved) setenv("JOURNAL_STREAM", savedText.c_str(), 1);
    else unsetenv("JOURNAL_STREAM");
    close(fd);
}

}  // namespace
}  // namespace tobrix
