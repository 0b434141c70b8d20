/*
 * Tests how the machine configuration file is read and checked, and how its values become database
 * connections and a home folder. The plain IniFile parser is tested alone; sfg_ReadSysReg then
 * fills process-wide globals (gCmnConnector, gSettings, gSysRegNotes, gErrorMsg), so each test
 * writes a file, reads it, and checks those globals right after. sfg_LoadSysReg returns the same
 * checks as ConfigNote records with a level and a line number. The connection-string builders, the
 * common and store connections, the connector names and the home-folder rule are tested last, each
 * on its own inputs.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "db/DataModules.h"
#include "db/MachineConfig.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {
namespace {

using test::TobrixTest;

// Section and key names match in any case ("common", "HOST"). A leading UTF-8 byte order mark and
// CRLF line ends are accepted.
TEST(IniFile, ReadsLikeTheProfileFunctions) {
    IniFile ini;
    const std::string longValue(600, 'x');
    // The input covers a key before any section, a ';' inside a value, a quoted value, the same
    // key again in another case, a 600-character value, an empty value and an empty section.
    ini.parse("\xEF\xBB\xBF; comment line\r\n"
              "orphan=ignored\n"
              "[Common]\r\n"
              "  Host  =  server1 ; not a comment \r\n"
              "PSWD=p;w=d\n"
              "DBName=\"Quoted Name\"\n"
              "host=second wins not\n"
              "Long=" + longValue + "\n"
              "[local]\n"
              "Connector=\n"
              "[Empty]\n");
    // Blanks around the key and the value are trimmed, but " ; not a comment" stays in the value
    // because a remark is only a whole line. The later "host=" line does not replace the first
    // one.
    EXPECT_EQ(ini.read("common", "HOST", "def"), "server1 ; not a comment");
    // The value is split at the first '=' only, so "PSWD=p;w=d" keeps both the ';' and the second
    // '='.
    EXPECT_EQ(ini.read("COMMON", "Pswd", ""), "p;w=d");
    // The surrounding double quotes are removed from the value.
    EXPECT_EQ(ini.read("Common", "DBName", ""), "Quoted Name");
    EXPECT_EQ(ini.read("Common", "Long", ""), longValue);
    // A key that is present with an empty value reads as "", not as the default; has() reports
    // that the key is present.
    EXPECT_EQ(ini.read("Local", "Connector", "def"), "");
    EXPECT_TRUE(ini.has("Local", "connector"));
    EXPECT_EQ(ini.read("Local", "Missing", "def"), "def");
    EXPECT_EQ(ini.read("Nowhere", "Host", "def"), "def");
    // A key before the first section cannot be read, not even with an empty section name.
    EXPECT_EQ(ini.read("", "orphan", "def"), "def");
}

class SysRegTest : public TobrixTest {};

// Only a file that exists is read; its absence is reported with the quoted path.
TEST_F(SysRegTest, MissingFileFailsAndDefaultsApply) {
    EXPECT_FALSE(sfg_ReadSysReg(tmp.file("absent.ini")));
    EXPECT_EQ(gErrorMsg, "Machine configuration file not found: \"" + tmp.file("absent.ini") + "\".");
    test::writeFile(tmp.file("only-common.ini"), "[Common]\nConnector=\nHost= h \nDBName=db\n");
    ASSERT_TRUE(sfg_ReadSysReg(tmp.file("only-common.ini")));
    EXPECT_EQ(gCmnConnector, "SQLOLEDB.1");  // blank connector takes the default
    // The [Local] connector falls back to the same default, even though the file has no [Local]
    // section.
    EXPECT_EQ(gLocConnector, "SQLOLEDB.1");
    EXPECT_EQ(gLocHost, "");
    EXPECT_EQ(gLocDBName, "");
    // " h " is trimmed to "h".
    EXPECT_EQ(gCmnHost, "h");
    EXPECT_EQ(gSettings.servicePassword, "QUOBAT");
    EXPECT_EQ(gSettings.httpTimeout, 120);
    EXPECT_TRUE(gSettings.batchPublishing);
}

// The port is kept as text after trimming. A query time-out of 0 is accepted, unlike a login
// time-out of 0 (see the refused settings below).
TEST_F(SysRegTest, ServiceSettingsAreRead) {
    test::writeFile(tmp.file("t.ini"),
                    "[Tobrix]\nServicePassword=s3cret\nSqlServerDriver=ODBC Driver 18 for SQL Server\n"
                    "HttpTimeout=30\nHttpConnectTimeout=\nCAFile=/etc/ca.pem\nSqlServerPort= 1433 \n"
                    "SqlLoginTimeout=5\nSqlQueryTimeout=0\n");
    ASSERT_TRUE(sfg_ReadSysReg(tmp.file("t.ini"))) << gErrorMsg;
    EXPECT_EQ(gSettings.servicePassword, "s3cret");
    EXPECT_EQ(gSettings.sqlServerDriver, "ODBC Driver 18 for SQL Server");
    EXPECT_EQ(gSettings.httpTimeout, 30);
    EXPECT_EQ(gSettings.httpConnectTimeout, 15);  // blank: default
    EXPECT_EQ(gSettings.caFile, "/etc/ca.pem");
    EXPECT_EQ(gSettings.sqlServerPort, "1433");
    EXPECT_EQ(gSettings.sqlLoginTimeout, 5);
    EXPECT_EQ(gSettings.sqlQueryTimeout, 0);  // no limit
    EXPECT_TRUE(gSettings.batchPublishing);
}

// The order import's and the publishers' bounds, and the fee item.
TEST_F(SysRegTest, ImportAndPublishingBoundsAreRead) {
    // The lambda writes a file with only an empty [Tobrix] section and returns its path, so every
    // bound below must be a default.
    ASSERT_TRUE(sfg_ReadSysReg([&] {
        test::writeFile(tmp.file("d.ini"), "[Tobrix]\n");
        return tmp.file("d.ini");
    }()));
    EXPECT_EQ(gSettings.maxOrderLines, 500);
    EXPECT_EQ(gSettings.orderImportDeadline, 900);
    EXPECT_EQ(gSettings.feeItem, "");
    EXPECT_DOUBLE_EQ(gSettings.publishPriceMin, 0.01);
    EXPECT_DOUBLE_EQ(gSettings.publishPriceMax, 1000000);
    EXPECT_EQ(gSettings.publishStockMax, 1000000);
    // FeeItem is trimmed to "FEES", and a stock maximum of 0 is accepted.
    test::writeFile(tmp.file("b.ini"), "[Tobrix]\nMaxOrderLines=2000\nOrderImportDeadline=60\nFeeItem= FEES \n"
                                       "PublishPriceMin=0.5\nPublishPriceMax=250000.25\nPublishStockMax=0\n");
    ASSERT_TRUE(sfg_ReadSysReg(tmp.file("b.ini"))) << gErrorMsg;
    EXPECT_EQ(gSettings.maxOrderLines, 2000);
    EXPECT_EQ(gSettings.orderImportDeadline, 60);
    EXPECT_EQ(gSettings.feeItem, "FEES");
    EXPECT_DOUBLE_EQ(gSettings.publishPriceMin, 0.5);
    EXPECT_DOUBLE_EQ(gSettings.publishPriceMax, 250000.25);
    EXPECT_EQ(gSettings.publishStockMax, 0);
}

// Batched publishing is on unless the configuration switches it off.
TEST_F(SysRegTest, BatchPublishingCanBeSwitchedOff) {
    // Each value that switches the setting on is read right after a file with N, so a pass shows
    // the value itself turned the switch on, not a default left over. Spelling is case-blind and
    // blanks are trimmed.
    for (const char* on : {"Y", "yes", " TRUE ", "1", "On"}) {
        test::writeFile(tmp.file("b.ini"), std::string("[Tobrix]\nBatchPublishing=N\n"));
        ASSERT_TRUE(sfg_ReadSysReg(tmp.file("b.ini")));
        test::writeFile(tmp.file("b.ini"), std::string("[Tobrix]\nBatchPublishing=") + on + "\n");
        ASSERT_TRUE(sfg_ReadSysReg(tmp.file("b.ini"))) << gErrorMsg;
        EXPECT_TRUE(gSettings.batchPublishing) << on;
    }
    // The off spellings are case-blind and trimmed, the same as the on spellings.
    for (const char* off : {"N", "n", " no ", "0", "False", "OFF"}) {
        test::writeFile(tmp.file("b.ini"), std::string("[Tobrix]\nBatchPublishing=") + off + "\n");
        ASSERT_TRUE(sfg_ReadSysReg(tmp.file("b.ini")));
        EXPECT_FALSE(gSettings.batchPublishing) << off;
    }
    // A later read with Y turns the switch back on after N, so nothing sticks from the earlier
    // reads.
    test::writeFile(tmp.file("b.ini"), "[Tobrix]\nBatchPublishing=Y\n");
    ASSERT_TRUE(sfg_ReadSysReg(tmp.file("b.ini")));
    EXPECT_TRUE(gSettings.batchPublishing);
}

// A configuration the service cannot use as written stops it with the
// reason, instead of a default taken in silence.
TEST_F(SysRegTest, SettingsThatAreNotValidAndFoldersAreRefused) {
    struct Case {
        std::string text, says;
    };
    const Case cases[] = {
        {"HttpTimeout=abc", "[Tobrix] HttpTimeout=abc is not valid: give a whole number of seconds from 1 to 86400 "
                            "(or leave it out for 120)."},
        {"HttpTimeout=-5", "[Tobrix] HttpTimeout=-5 is not valid"},
        {"HttpConnectTimeout=0", "[Tobrix] HttpConnectTimeout=0 is not valid"},
        {"HttpTimeout=12s", "[Tobrix] HttpTimeout=12s is not valid"},
        {"SqlLoginTimeout=0", "[Tobrix] SqlLoginTimeout=0 is not valid"},
        {"SqlQueryTimeout=-1", "[Tobrix] SqlQueryTimeout=-1 is not valid: give a whole number of seconds from 0 "},
        {"SqlServerPort=70000", "[Tobrix] SqlServerPort=70000 is not valid: give a TCP port from 1 to 65535"},
        {"SqlServerPort=14x3", "[Tobrix] SqlServerPort=14x3 is not valid"},
        {"MaxOrderLines=0", "[Tobrix] MaxOrderLines=0 is not valid: give a whole number of lines from 1 to 100000 "
                            "(or leave it out for 500)."},
        {"OrderImportDeadline=never", "[Tobrix] OrderImportDeadline=never is not valid"},
        {"PublishPriceMax=1e9", "[Tobrix] PublishPriceMax=1e9 is not valid: give a number from 0.0001 to 10000000000"},
        {"PublishPriceMin=-1", "[Tobrix] PublishPriceMin=-1 is not valid"},
        {"PublishPriceMin=50\nPublishPriceMax=10", "[Tobrix] PublishPriceMin=50 is above PublishPriceMax=10."},
        {"PublishStockMax=-5", "[Tobrix] PublishStockMax=-5 is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The reset before each case sets caFile back to its default, so an empty caFile after the
        // read shows that the refused file's CAFile line was not applied either.
        sfg_ResetSysReg();
        test::writeFile(tmp.file("bad.ini"), "[Common]\nHost=h\n[Tobrix]\nCAFile=/etc/ca.pem\n" + c.text + "\n");
        EXPECT_FALSE(sfg_ReadSysReg(tmp.file("bad.ini")));
        EXPECT_EQ(gErrorMsg.rfind("The machine configuration \"" + tmp.file("bad.ini") +
                                      "\" holds a setting that is not valid.\nline 5: " + c.says,
                                  0),
                  0u)
            << gErrorMsg;
        EXPECT_EQ(gSettings.caFile, "");  // the service settings keep their defaults
    }
    // A folder given as the path gets its own message instead of a parse error.
    EXPECT_FALSE(sfg_ReadSysReg(tmp.path()));
    EXPECT_EQ(gErrorMsg, "The machine configuration \"" + tmp.path() + "\" is a folder, not a file.");
}

TEST(ConnectionStrings, PiecesAreTrimmedIntoTheFixedLayouts) {
    // Every piece is trimmed, and an empty password still gives "Password=;".
    EXPECT_EQ(sfg_BuildConnectionStr(" SQLOLEDB.1 ", " host1 ", " db ", " sa ", ""),
              "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=;Initial Catalog=db;Data Source=host1;");
    // The second layout puts the pieces in another order and ends without a ';'.
    EXPECT_EQ(sfg_BuildUniConnectionStr("SQL Server", " srv\\INST ", "Store", "user ", " pw "),
              "Provider Name=SQL Server;Data Source=srv\\INST;Initial Catalog=Store;User ID=user;Password=pw;"
              "Persist Security Info=True;Login Prompt=False");
}

TEST(ConnectionStrings, OdbcStringForSqlServerAndSqliteDrivers) {
    // A value holding ';' or '}' is wrapped in braces, and each '}' inside it is doubled: "p}w"
    // becomes "{p}}w}". The server " srv " is trimmed.
    DbLocation sql{"SQLOLEDB.1", " srv ", "Store;x", "sa", "p}w", "FreeTDS", "1433"};
    EXPECT_EQ(odbcConnectionString(sql), "Driver=FreeTDS;Server=srv;Port=1433;Database={Store;x};UID=sa;PWD={p}}w};");
    // With an "ODBC:" connector the driver is the name after the prefix. The FreeTDS driver field
    // is then unused, and no Server, Port, UID or PWD part is written.
    DbLocation lite{"ODBC:SQLite3", "", "/tmp/a.db", "", "", "FreeTDS", ""};
    EXPECT_EQ(odbcConnectionString(lite), "Driver=SQLite3;Database=/tmp/a.db;");
    // The embedded-connector test ignores case and surrounding blanks.
    EXPECT_TRUE(isEmbeddedConnector(" sqlite "));
    EXPECT_FALSE(isEmbeddedConnector("SQLOLEDB.1"));
}

class ConnectTest : public TobrixTest {};

TEST_F(ConnectTest, CommonAndStoreConnectAndReportFailures) {
    const std::string common = tmp.file("common.db");
    schema_CreateDatabase(common, SchemaKind::Common, true);
    gCmnConnector = "SQLite";
    gCmnDBName = " " + common + " ";  // blanks go when the connection is made
    ASSERT_TRUE(cData->ConnectDB_Common()) << gErrorMsg;

    gCmnDBName = tmp.file("missing.db");
    EXPECT_FALSE(cData->ConnectDB_Common());
    // The failure text begins with a fixed heading, two kCR line breaks and "Error Details: ",
    // followed by the driver's text.
    EXPECT_EQ(gErrorMsg.rfind("Error connecting to common database" + kCR + kCR + "Error Details: ", 0), 0u)
        << gErrorMsg;

    // A failed store connection names the file it tried in gErrorMsg.
    EXPECT_FALSE(gData->ConnectDB_COR("SQLite", "", tmp.file("nope.db"), "", ""));
    EXPECT_NE(gErrorMsg.find("nope.db"), std::string::npos);
    // The connector name matches in any case ("sqlite").
    ASSERT_TRUE(gData->ConnectDB_COR("sqlite", "", common, "", ""));
    // Opening again replaces the first connection.
    ASSERT_TRUE(gData->ConnectDB_COR("SQLite", "", common, "", ""));
    EXPECT_TRUE(gData->Connected());
    // The query is closed before the database; after both, Connected() is false.
    gData->Close_Query_COR();
    gData->CloseDB_COR();
    EXPECT_FALSE(gData->Connected());
}

// Any list number but 1 runs the second list. 7 behaves as 2, but the error names the number it
// was given.
TEST_F(ConnectTest, ListTwoAndOtherNumbersRunListTwoAndNameTheNumber) {
    const std::string file = tmp.file("s.db");
    test::runSqliteScript(file, "CREATE TABLE T (K INTEGER PRIMARY KEY);");
    ASSERT_TRUE(gData->ConnectDB_COR("SQLite", "", file, "", ""));
    for (int n : {2, 7}) {
        // The "NEW" argument starts list 1 over, so gSQL holds one statement in each pass and
        // Count() stays 1.
        sfg_AddSQL("INSERT INTO T (K) VALUES (1)", "NEW");  // list 1 is left alone
        sfg_AddSQL2("INSERT INTO Nowhere (K) VALUES (1)", "NEW");
        EXPECT_FALSE(gData->cor_ExecSQL(n));
        EXPECT_EQ(gErrorMsg.rfind("Failed to execute SQL command " + std::to_string(n) + kCR, 0), 0u) << gErrorMsg;
        // A failed run of list 2 empties that list.
        EXPECT_TRUE(gSQL2.Empty());
        EXPECT_EQ(gSQL.Count(), 1u);
    }
    // The common module keeps its own error file.
    const std::string common = tmp.file("c.db");
    schema_CreateDatabase(common, SchemaKind::Common, false);
    gCmnConnector = "SQLite";
    gCmnDBName = common;
    ASSERT_TRUE(cData->ConnectDB_Common());
    gErrorLogMsg = "kept";
    sfg_AddSQL("INSERT INTO vcMainMenu (PgmName) VALUES ('X')", "NEW");
    // Without "NEW" this second, identical insert is added to the list, and running the list
    // fails.
    sfg_AddSQL("INSERT INTO vcMainMenu (PgmName) VALUES ('X')");
    EXPECT_FALSE(cData->cmn_ExecSQL(1));
    // The common module writes the failed statements to SQLError-Common.txt under gSQLPath, each
    // ending in " ;\n", and leaves gErrorLogMsg as it was.
    EXPECT_NE(test::readFile(gSQLPath + "SQLError-Common.txt").find("VALUES ('X') ;\n"), std::string::npos);
    EXPECT_EQ(gErrorLogMsg, "kept");
}

}  // namespace
}  // namespace tobrix

namespace tobrix {
namespace {

// Every mistake an operator makes in the file is named with its line: a
// setting of this service that cannot be used is an error (the service does
// not start with it), anything it can ignore safely is a warning, and what
// belongs to the suite's other programs is a note.
TEST_F(SysRegTest, ConfigurationMistakesAreNamedWithTheirLine) {
    struct Case {
        // The level, line and text give the note expected for that body. Body lines start at 4, or
        // one later when a stray line comes first.
        std::string name, body;  // body follows "[Common]\nConnector=SQLite\nDBName=x.db\n" (lines 1-3)
        ConfigNote::Level level;
        int line;
        std::string says;
    };
    // Ignored keys and sections are Warnings, settings of other suite programs are Notes, and
    // repeated keys, bad switches and out-of-range values are Errors.
    const Case cases[] = {
        {"misspelt key", "[Tobrix]\nHttpRetrys=0\n", ConfigNote::Warning, 5,
         "[Tobrix] HttpRetrys is not a setting of this service; did you mean HttpRetries? It is ignored."},
        {"misspelt time-out", "[Tobrix]\nSqlQueryTimout=30\n", ConfigNote::Warning, 5,
         "did you mean SqlQueryTimeout?"},
        {"key of another section", "[Tobrix]\nPswd=x\n", ConfigNote::Warning, 5,
         "[Tobrix] Pswd is not a setting of this section; did you mean [Common] Pswd?"},
        {"unknown key of this service", "[Tobrix]\nColour=blue\n", ConfigNote::Warning, 5,
         "[Tobrix] Colour is not a setting of this service; it is ignored."},
        {"misspelt section", "[Tobrx]\nHttpRetries=0\n", ConfigNote::Warning, 4,
         "section [Tobrx] is not read by this service; did you mean [Tobrix]?"},
        {"another program's section", "[Till]\nPort=COM1\n", ConfigNote::Note, 4,
         "section [Till] is not read by this service (other programs of the suite may use it)."},
        {"another program's key", "[Local]\nDrawerPort=COM2\n", ConfigNote::Note, 5,
         "[Local] DrawerPort is not read by this service"},
        {"junk line", "[Tobrix]\nHttpRetries 2\n", ConfigNote::Warning, 5,
         "this line is neither a [section], a key=value setting nor a remark"},
        {"key before any section", "", ConfigNote::Warning, 1, "Stray= comes before the first [section]"},
        {"key given twice", "[Tobrix]\nHttpTimeout=30\nHttpTimeout=40\n", ConfigNote::Error, 6,
         "[Tobrix] HttpTimeout is given a second time (first on line 5); give each setting once."},
        {"key of [Common] given twice", "Host=b\nhost=c\n", ConfigNote::Error, 5,
         "[Common] Host is given a second time (first on line 4)"},
        {"switch neither Y nor N", "[Tobrix]\nBatchPublishing=Nein\n", ConfigNote::Error, 5,
         "[Tobrix] BatchPublishing=Nein is not a switch: write Y or N"},
        {"bad idle switch", "[Tobrix]\nFoldIdleTicks=sometimes\n", ConfigNote::Error, 5,
         "[Tobrix] FoldIdleTicks=sometimes is not a switch"},
        {"remark after a value", "[Tobrix]\nHome=h2 ; writable folder\n", ConfigNote::Warning, 5,
         "the value of [Tobrix] Home (\"h2 ; writable folder\") holds a remark sign after a blank: remarks go on a "
         "line of their own"},
        {"remark as the value", "[Tobrix]\nSQLTrace= ; file that receives every SQL text\n", ConfigNote::Warning, 5,
         "the value of [Tobrix] SQLTrace (\"; file that receives every SQL text\") starts with a remark sign"},
        {"remark after a password", "Pswd=s3cret ; the sa password\n", ConfigNote::Warning, 4,
         "the value of [Common] Pswd holds a remark sign after a blank"},
        {"retry time out of range", "[Tobrix]\nStartupRetryTime=-1\n", ConfigNote::Error, 5,
         "[Tobrix] StartupRetryTime=-1 is not valid: give a whole number of seconds from 0 to 86400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string head = c.name == "key before any section" ? "Stray=1\n" : "";
        test::writeFile(tmp.file("m.ini"), head + "[Common]\nConnector=SQLite\nDBName=x.db\n" + c.body);
        MachineConfig m;
        std::vector<ConfigNote> notes;
        std::string error;
        // The load reports success exactly when no Error-level note is expected.
        const bool ok = sfg_LoadSysReg(tmp.file("m.ini"), m, notes, error);
        EXPECT_EQ(ok, c.level != ConfigNote::Error) << error;
        const ConfigNote* found = nullptr;
        // The last note whose text holds the expected words is the one checked.
        for (const ConfigNote& n : notes)
            if (n.text.find(c.says) != std::string::npos) found = &n;
        // On failure, the lambda joins every note's text so the message shows what was found.
        ASSERT_NE(found, nullptr) << "notes: " << [&] {
            std::string all;
            for (const ConfigNote& n : notes) all += n.text + " | ";
            return all;
        }();
        EXPECT_EQ(found->level, c.level);
        EXPECT_EQ(found->line, c.line);
        // Every note text begins with "line N: " for the line it names.
        EXPECT_EQ(found->text.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << found->text;
        // A password is never repeated in a message.
        EXPECT_EQ(found->text.find("s3cret"), std::string::npos) << found->text;
        // An Error also appears in the returned error text with its line.
        if (c.level == ConfigNote::Error) {
            EXPECT_NE(error.find("line " + std::to_string(c.line) + ": "), std::string::npos) << error;
        }
    }
}

// The value keeps everything after the equals sign, as the suite's other
// programs read it; a quoted value holds exactly what it says, no warning.
TEST_F(SysRegTest, RemarksBelongOnTheirOwnLine) {
    // Whole-line remarks may start with ';' or '#'. The quoted DBName, the password and the Home
    // value all hold remark signs.
    test::writeFile(tmp.file("r.ini"),
                    "; a remark\n# another\n[Common]\nConnector=SQLite\nDBName=\"a ; b.db\"\nPswd=p;w #1\n"
                    "[Tobrix]\nHome=/srv/h2 ; writable\n");
    ASSERT_TRUE(sfg_ReadSysReg(tmp.file("r.ini"))) << gErrorMsg;
    EXPECT_EQ(gCmnDBName, "a ; b.db");
    EXPECT_EQ(gCmnPswd, "p;w #1");
    EXPECT_EQ(gSettings.home, "/srv/h2 ; writable");
    ASSERT_EQ(gSysRegNotes.size(), 2u);
    EXPECT_EQ(gSysRegNotes[0].line, 6);  // the password: named, not shown
    EXPECT_EQ(gSysRegNotes[0].text.find("p;w"), std::string::npos) << gSysRegNotes[0].text;
    EXPECT_EQ(gSysRegNotes[1].line, 8);
}

TEST(ConnectorNames, TheErpsSqlServerNamesSqliteAndOdbcAreKnown) {
    // An empty or blank connector is known, because the default connector applies.
    for (const char* known : {"SQLOLEDB.1", "sqloledb", "SQL Server", "SQLNCLI11", "MSOLEDBSQL", "MSOLEDBSQL19",
                              "SQL Server Native Client 11.0", "ODBC Driver 18 for SQL Server", "SQLite", "ODBC:SQLite3",
                              "", " "})
        EXPECT_TRUE(sfg_KnownConnector(known)) << known;
    // "ODBC:" alone is unknown: the prefix must be followed by a driver name.
    for (const char* unknown : {"Postgres", "MySQL", "ODBC:", "Oracle", "ODBC Driver 18", "SQLiteX"})
        EXPECT_FALSE(sfg_KnownConnector(unknown)) << unknown;
    // "HttpRetrys" to "HttpRetries" is 2: y becomes i, and e is inserted.
    EXPECT_EQ(sfg_EditDistance("HttpRetrys", "HttpRetries"), 2u);
    // This is 1 and not 2, so the distance ignores case (t against T), and only the missing i
    // counts.
    EXPECT_EQ(sfg_EditDistance("tobrx", "Tobrix"), 1u);
}

TEST_F(SysRegTest, UnknownConnectorIsAnErrorForTheCommonDatabaseOnly) {
    test::writeFile(tmp.file("c.ini"), "[Common]\nConnector=Postgres\n");
    EXPECT_FALSE(sfg_ReadSysReg(tmp.file("c.ini")));
    EXPECT_NE(gErrorMsg.find("line 2: [Common] Connector=Postgres is not a connector this service knows"),
              std::string::npos)
        << gErrorMsg;
    // The till database is not used by this service: a warning.
    test::writeFile(tmp.file("c.ini"), "[Common]\nConnector=SQLite\n[Local]\nConnector=Postgres\n");
    ASSERT_TRUE(sfg_ReadSysReg(tmp.file("c.ini"))) << gErrorMsg;
    ASSERT_EQ(gSysRegNotes.size(), 1u);
    EXPECT_EQ(gSysRegNotes[0].level, ConfigNote::Warning);
    EXPECT_EQ(gSysRegNotes[0].line, 4);
}

// A configuration that does not check leaves the globals as they were (a
// reload keeps the running configuration).
TEST_F(SysRegTest, AFailedReadLeavesTheGlobalsAlone) {
    // The good file's values must survive the bad read that follows.
    test::writeFile(tmp.file("good.ini"), "[Common]\nConnector=SQLite\nHost=h1\nDBName=a.db\n[Tobrix]\nHttpTimeout=30\n");
    ASSERT_TRUE(sfg_ReadSysReg(tmp.file("good.ini")));
    test::writeFile(tmp.file("bad.ini"), "[Common]\nConnector=SQLite\nHost=h2\nDBName=b.db\n[Tobrix]\nHttpTimeout=x\n");
    EXPECT_FALSE(sfg_ReadSysReg(tmp.file("bad.ini")));
    EXPECT_EQ(gCmnHost, "h1");
    EXPECT_EQ(gCmnDBName, "a.db");
    EXPECT_EQ(gSettings.httpTimeout, 30);
    // The path of the last good read is kept as well.
    EXPECT_EQ(gSysRegPath, tmp.file("good.ini"));
    // The comparison ignores blanks around the host, but a different database name makes a
    // different common database.
    const MachineConfig now = sfg_CurrentSysReg();
    MachineConfig other = now;
    EXPECT_TRUE(now.SameCommonDatabase(other));
    other.cmnHost = " h1 ";  // blanks go when the connection is made
    EXPECT_TRUE(now.SameCommonDatabase(other));
    other.cmnDBName = "c.db";
    EXPECT_FALSE(now.SameCommonDatabase(other));
}

}  // namespace
}  // namespace tobrix

namespace tobrix {
namespace {

// Nothing is ever written beside a program installed under /usr, /bin,
// /sbin or /lib, writable or not (a hand run as root): the home folder is
// then ~/.tobrix. A program folder of its own that is writable is used.
TEST(HomeFolder, NeverBesideAProgramInASystemFolder) {
    // A system program folder sends the home folder to ".tobrix/" under the user's home, or under
    // /tmp when the user home is empty. A note is written only in that case. An own folder is used
    // with a trailing '/' added.
    test::TempDir dir;
    std::string note;
    EXPECT_EQ(sfg_HomeFolderFor("/usr/local/bin", "/root", &note), "/root/.tobrix/");
    EXPECT_EQ(note, "The program folder /usr/local/bin/ belongs to the system; the home folder is /root/.tobrix/");
    EXPECT_EQ(sfg_HomeFolderFor("/usr/bin/", "/home/op", nullptr), "/home/op/.tobrix/");
    EXPECT_EQ(sfg_HomeFolderFor("/sbin", "", nullptr), "/tmp/.tobrix/");
    note.clear();
    EXPECT_EQ(sfg_HomeFolderFor(dir.path(), "/root", &note), dir.path() + "/");
    EXPECT_EQ(note, "");
    // The match goes by whole path parts: "/usrx/bin" and "/srv/usr/bin" are not system folders,
    // while "/lib64" is.
    for (const char* system : {"/usr", "/usr/local/bin/", "/bin", "/lib/x86_64-linux-gnu", "/lib64"})
        EXPECT_TRUE(sfg_IsSystemFolder(system)) << system;
    for (const char* own : {"/opt/tobrix/bin", "/srv/usr/bin", "/usrx/bin", "/var/lib/tobrix"})
        EXPECT_FALSE(sfg_IsSystemFolder(own)) << own;
}

}  // namespace
}  // namespace tobrix
