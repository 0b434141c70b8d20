// The `tobrix` program as a process: a SQL Server that accepts connections
// and never answers, stop signals while the service waits on something, the
// trigger queue after a hard stop, a reader that closes the log's pipe, and
// the folders the service creates.
#include <sqlite3.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>

#include "ServiceProcessFixture.h"

namespace tobrix::test {
namespace {

// A SQL Server that accepts the connection and never answers: the login
// time-out ends the attempt, the row fails, and --once exits.
TEST_F(ServiceProcess, SilentSqlServerFailsTheRowWithinTheLoginTimeout) {
    SilentListener silent;
    storeOnSqlServer(silent.port(), "SqlLoginTimeout=2\n");
    auto p = start({"--once"});
    const int status = p->waitExit(30);
    ASSERT_NE(status, -1) << "still connecting after 30 s\n" << out();
    EXPECT_EQ(status, 1) << out() << err();
    EXPECT_GE(silent.accepted(), 1);
    EXPECT_NE(out().find("Failed to connect to the store database. "), std::string::npos) << out();
    EXPECT_NE(out().find("Service stopped"), std::string::npos) << out();
}

// While the driver waits on the silent server, the first signal waits for
// the row in progress; the second ends the process within a few seconds.
TEST_F(ServiceProcess, SecondSignalEndsAProcessWaitingOnASilentServer) {
    SilentListener silent;
    storeOnSqlServer(silent.port(), "SqlLoginTimeout=600\n");
    auto p = start();
    ASSERT_TRUE(silent.waitAccepted(1, 30)) << out() << err();
    p->signal(SIGTERM);
    EXPECT_EQ(p->waitExit(1.5), -1) << "the first signal ended the process at once";
    p->signal(SIGTERM);
    const int status = p->waitExit(10);
    ASSERT_NE(status, -1) << "still running 10 s after the second signal\n" << out();
    EXPECT_EQ(status, 3);
    EXPECT_NE(err().find("did not end within 5 s of the second stop signal"), std::string::npos) << err();
}

// A driver left to negotiate its protocol version (TDSVER=auto) ignores its
// login time-out on a silent server; the hard deadline ends the process.
TEST_F(ServiceProcess, HardConnectDeadlineEndsADriverThatNeverReturns) {
    SilentListener silent;
    storeOnSqlServer(silent.port(), "SqlLoginTimeout=1\n");
    ProcessOptions o;
    o.env = {"TDSVER=auto"};
    auto p = start({"--once"}, o);
    const int status = p->waitExit(30);
    ASSERT_NE(status, -1) << "still connecting after 30 s\n" << out();
    EXPECT_EQ(status, 3) << out() << err();
    EXPECT_NE(err().find("The connection to ODBC driver \"FreeTDS\", server \"127.0.0.1\", database \"CorvaleStore\" "
                         "did not return within 11 s"),
              std::string::npos)
        << err();
}

// A hard stop while the outcome of a trigger is being written: the update
// has run but cannot commit (a reader holds the store). The process ends,
// the update is rolled back, and the trigger stays waiting, untouched.
TEST_F(ServiceProcess, HardStopLeavesTheTriggerBeingWrittenWaiting) {
    // No order waits in the shop: the inbound pass writes nothing, so the
    // first write that meets the reader's lock is the trigger's outcome.
    for (auto order : shop->objects("orders")) {
        order["status"] = "completed";
        shop->add("orders", order);
    }
    runSqliteScript(erp.storeDb,
                    "DELETE FROM OnlineSvrTrig;"
                    "INSERT INTO OnlineSvrTrig (Status, CO, Branch, AppID, TxTp, ReturnMsg) "
                    "VALUES ('0', '01', '001', 1, 'XYZ', 'as written');");
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(erp.storeDb.c_str(), &reader), SQLITE_OK);
    tsql_RegisterSqliteFunctions(reader);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM OnlineSvrTrig;", nullptr, nullptr, nullptr), SQLITE_OK);

    const std::string trace = tmp.file("trace.sql");
    auto p = start({"--sql-trace", trace});
    ASSERT_TRUE(waitForFileText(trace, "UPDATE OnlineSvrTrig SET", 30)) << out() << err();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the update runs, its commit waits
    EXPECT_EQ(storeValue("SELECT Status FROM OnlineSvrTrig"), "0");
    p->signal(SIGTERM);
    EXPECT_EQ(p->waitExit(1), -1) << "the first signal ended the process at once";
    p->signal(SIGTERM);
    const int status = p->waitExit(10);
    ASSERT_NE(status, -1) << "still running 10 s after the second signal\n" << out();
    EXPECT_EQ(status, 3) << err();
    sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    EXPECT_EQ(storeValue("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(storeValue("SELECT Status || '|' || ReturnMsg || '|' || IFNULL(ProcessUser, '') || '|' || "
                         "IFNULL(ProcessDate, '') FROM OnlineSvrTrig"),
              "0|as written||");
}

// `tobrix ... | head -1`: the reader goes away after the first line; the
// log ends there and the service goes on with its work.
TEST_F(ServiceProcess, ClosedPipeEndsTheLogNotTheService) {
    ProcessOptions o;
    o.stdoutPipe = true;
    auto p = start({"--once"}, o);
    std::string first;
    char c = 0;
    while (read(p->stdoutFd(), &c, 1) == 1 && c != '\n') first += c;
    EXPECT_NE(first.find("Connected to Common DB"), std::string::npos) << first;
    p->closeStdout();  // the tick starts a second later: all its lines meet a closed pipe
    const int status = p->waitExit(60);
    ASSERT_NE(status, -1);
    EXPECT_EQ(status, 0) << "128 + 13 is the end by SIGPIPE\n" << err();
    EXPECT_NE(err().find("the activity log's output was closed"), std::string::npos) << err();
    // The tick's work was done: the dispatcher wrote an outcome.
    EXPECT_NE(storeValue("SELECT COUNT(*) FROM OnlineSvrTrig WHERE ProcessUser = 'WCSVR'"), "0");
}

// The home folder is chosen once the configuration is read: nothing is
// created next to the program when the configuration names a home.
TEST_F(ServiceProcess, FoldersGoToTheConfiguredHomeOnly) {
    namespace fs = std::filesystem;
    const std::string bin = tmp.path() + "/bin";
    fs::create_directories(bin);
    std::error_code ec;
    fs::create_hard_link(builtProgram("tobrix"), bin + "/tobrix", ec);
    if (ec) fs::copy_file(builtProgram("tobrix"), bin + "/tobrix");
    auto p = start({"--once"}, {}, bin + "/tobrix");
    ASSERT_EQ(p->waitExit(60), 0) << out() << err();
    std::vector<std::string> besideProgram;
    for (const auto& e : fs::directory_iterator(bin)) besideProgram.push_back(e.path().filename().string());
    EXPECT_EQ(besideProgram, std::vector<std::string>{"tobrix"});
    for (const char* dir : {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"})
        EXPECT_TRUE(fs::is_directory(erp.dir + "/" + dir)) << dir;
    EXPECT_EQ(out().find("not writable"), std::string::npos) << out();
}

}  // namespace
}  // namespace tobrix::test
