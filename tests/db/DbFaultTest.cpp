// What a driver's error says about the database itself, and the faults the
// common and store connections note for the service cycle.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/RowFaults.h"
#include "db/DataModules.h"
#include "db/Database.h"
#include "db/MachineConfig.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {
namespace {

TEST(DbFault, DriverTextsAreSortedIntoOutagesWritesAndStatements) {
    struct Case {
        const char* text;
        DbFault fault;
    } cases[] = {
        // The server could not be reached, or the connection was lost.
        {"Cannot connect to ODBC driver \"FreeTDS\": [08001] [FreeTDS][SQL Server]Unable to connect to data source",
         DbFault::Unreachable},
        {"[08S01] [FreeTDS][SQL Server]Write to the server failed", DbFault::Unreachable},
        {"[08S01] [FreeTDS][SQL Server]Read from the server failed", DbFault::Unreachable},
        {"[S1000] [FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist",
         DbFault::Unreachable},
        {"[HYT00] [FreeTDS][SQL Server]Login timeout expired", DbFault::Unreachable},
        {"[08S01] [Microsoft][ODBC Driver 18 for SQL Server]Communication link failure", DbFault::Unreachable},
        {"Cannot open embedded database \"/x/store.db\": unable to open database file", DbFault::Unreachable},
        {"The database ODBC driver \"FreeTDS\", server \"h\", database \"d\" is not open.", DbFault::Unreachable},
        {"[HY000] terminating connection due to administrator command", DbFault::Unreachable},
        // The database cannot take a write.
        {"database or disk is full in statement: INSERT INTO T VALUES (1)", DbFault::CannotWrite},
        {"disk I/O error in statement: COMMIT", DbFault::CannotWrite},
        {"attempt to write a readonly database in statement: UPDATE T SET A = 1", DbFault::CannotWrite},
        {"[42000] [FreeTDS][SQL Server]Could not allocate space for object 'dbo.ORDHeader' in database 'S' because "
         "the 'PRIMARY' filegroup is full.",
         DbFault::CannotWrite},
        {"[42000] [FreeTDS][SQL Server]The transaction log for database 'S' is full due to 'LOG_BACKUP'.",
         DbFault::CannotWrite},
        {"[HY000] could not extend file \"base/16384/16385\": No space left on device", DbFault::CannotWrite},
        {"[25006] cannot execute INSERT in a read-only transaction", DbFault::CannotWrite},
        // The statement's own fault.
        {"UNIQUE constraint failed: T.K in statement: INSERT INTO T (K) VALUES (1)", DbFault::None},
        {"no such table: Nowhere in statement: SELECT 1 FROM Nowhere", DbFault::None},
        {"[42S02] [FreeTDS][SQL Server]Invalid object name 'Nowhere'.", DbFault::None},
        {"[23000] [FreeTDS][SQL Server]Violation of PRIMARY KEY constraint 'PK_T'.", DbFault::None},
        {"[28000] [FreeTDS][SQL Server]Login failed for user 'tobrix'.", DbFault::None},
        {"Cannot translate SQL for SQLite: unknown construct in statement: MERGE", DbFault::None},
    };
    for (const Case& c : cases) EXPECT_EQ(db_FaultOf(c.text), c.fault) << c.text;
}

class WatchedConnections : public test::TobrixTest {};

// The store and common connections note an outage for the cycle and still
// hand the error to the caller; a statement's own error notes nothing.
TEST_F(WatchedConnections, OutagesAreNotedStatementErrorsAreNot) {
    const std::string file = tmp.file("s.db");
    test::runSqliteScript(file, "CREATE TABLE T (K INTEGER PRIMARY KEY);");
    base_ClearFaults();
    EXPECT_FALSE(gData->ConnectDB_COR("SQLite", "", tmp.path() + "/missing/s.db", "", ""));
    std::vector<FaultNote> faults = base_TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].area, FaultArea::StoreDatabase);
    EXPECT_NE(faults[0].text.find("unable to open database file"), std::string::npos) << faults[0].text;

    ASSERT_TRUE(gData->ConnectDB_COR("SQLite", "", file, "", ""));
    const long long work = base_WorkCount();
    sfg_AddSQL("INSERT INTO T (K) VALUES (1)", "NEW");
    ASSERT_TRUE(gData->cor_ExecSQL(1));
    EXPECT_EQ(base_WorkCount(), work + 1);  // a committed batch is work done
    sfg_AddSQL("INSERT INTO T (K) VALUES (1)", "NEW");
    EXPECT_FALSE(gData->cor_ExecSQL(1));    // the key: the statement's fault
    EXPECT_THROW(gData->Corvale->query("SELECT * FROM Nowhere"), DbError);
    EXPECT_TRUE(base_TakeFaults().empty());
    EXPECT_EQ(base_WorkCount(), work + 1);

    gCmnConnector = "SQLite";
    gCmnDBName = tmp.path() + "/missing/c.db";
    EXPECT_FALSE(cData->ConnectDB_Common());
    faults = base_TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].area, FaultArea::CommonDatabase);
}

// An SQL error file that cannot be written is a fault of its own: the home
// folder's disk or permissions.
TEST_F(WatchedConnections, ErrorFileThatCannotBeWrittenIsAStorageFault) {
    const std::string file = tmp.file("s.db");
    test::runSqliteScript(file, "CREATE TABLE T (K INTEGER PRIMARY KEY);");
    ASSERT_TRUE(gData->ConnectDB_COR("SQLite", "", file, "", ""));
    test::writeFile(tmp.file("notafolder"), "x");
    gSQLPath = tmp.file("notafolder") + "/";  // a file where the folder should be
    base_ClearFaults();
    sfg_AddSQL("INSERT INTO Nowhere (K) VALUES (1)", "NEW");
    EXPECT_FALSE(gData->cor_ExecSQL(1));
    const std::vector<FaultNote> faults = base_TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].area, FaultArea::Storage);
}

TEST(RowFaults, TheRegisterKeepsTheFirstNotesAndCountsTheRest) {
    base_ClearFaults();
    for (int i = 0; i < 40; ++i) base_NoteFault(FaultArea::Shop, "call " + std::to_string(i));
    EXPECT_TRUE(base_HasFault(FaultArea::Shop));
    EXPECT_FALSE(base_HasFault(FaultArea::Storage));
    EXPECT_EQ(base_FaultsDropped(), 24);
    const std::vector<FaultNote> kept = base_TakeFaults();
    ASSERT_EQ(kept.size(), 16u);
    EXPECT_EQ(kept.front().text, "call 0");
    EXPECT_EQ(base_FaultsDropped(), 0);
    EXPECT_TRUE(base_TakeFaults().empty());
}

}  // namespace
}  // namespace tobrix
