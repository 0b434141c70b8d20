// The record writers on the real T-SQL engine: their statements run against
// the SQL Server DDL (column widths, decimal columns, quoted numbers, text
// with quotes and non-ASCII characters, the terminators of every writer), and
// the ledger's trace counter is drawn by two connections at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ErpFixture.h"
#include "TsqlEngine.h"
#include "WriterChecks.h"
#include "db/DataModules.h"
#include "db/Schema.h"
#include "db/SchemaDdl.h"
#include "erp/posting/TDebTxan.h"
#include "erp/posting/TDebTxanDetail.h"
#include "erp/posting/TDocDetails.h"
#include "erp/posting/TDocHeader.h"
#include "erp/posting/TGlgPosting.h"
#include "erp/triggers/TOnlineSvrTrig.h"
#include "erp/triggers/TSvrTrig.h"

namespace tobrix {
namespace {

using test::cell;
using test::executeAsBatch;
using test::storeRows;

// The declared width of a text column of the store DDL (0 for MAX).
size_t textWidth(const std::string& table, const std::string& column) {
    // Scans every store DDL script and returns the width from the first table whose name matches;
    // a matching table without the column gives 0, and so does a table found in no script.
    for (const SchemaFile* f : schema_Files("sqlserver/store/")) {
        const DdlScript s = ddl_Parse(f->content, f->path);
        for (const DdlTable* t : s.tables()) {
            if (!sfg_SameText(t->name, table)) continue;
            const DdlColumn* c = t->column(column);
            if (!c) return 0;
            const size_t open = c->type.find('(');
            // Reads the number right after the first '(' of the type: for NVARCHAR(40) atoi gives
            // 40, for NVARCHAR(MAX) it stops at 'M' and gives 0, and a type with no parenthesis
            // such as INT also gives 0.
            return open == std::string::npos ? 0 : static_cast<size_t>(std::atoi(c->type.c_str() + open + 1));
        }
    }
    return 0;
}

// Every text column gets as much of "Ä", a quote, a NUL and "ü" as its
// width holds once the NUL is dropped; returns what the table must hold.
template <class F>
std::vector<std::pair<std::string, std::string>> fillToWidth(F& record, const std::vector<TColumn<F>>& columns,
                                                             const std::string& table) {
    // Each of the four pieces counts as one character of room, whatever its byte length; the NUL
    // sits third, so it is appended even when the room runs out at the second piece.
    const std::vector<std::string> chars = {"\xC3\x84", "'", std::string(1, '\0'), "\xC3\xBC"};
    std::vector<std::pair<std::string, std::string>> stored;
    for (const auto& c : columns) {
        // Only members held as writer::Text are filled; numeric and other columns keep what the
        // record already has.
        auto m = std::get_if<writer::Text F::*>(&c.field);
        if (!m) continue;
        size_t room = textWidth(table, c.name);
        // A width of 0 (MAX, or no width found) becomes 4, more than the three pieces that take
        // room, so such a column gets all of them.
        if (room == 0) room = chars.size();
        std::string value, expected;
        size_t kept = 0;
        // Trace for width 2: Ä and the quote are kept, the NUL goes into value only, then ü stops
        // the loop, so value is Ä, quote, NUL and expected is Ä, quote. For width 1 the loop stops
        // at the quote and the NUL is never reached.
        for (const std::string& ch : chars) {
            if (ch[0] == '\0') {
                value += ch;  // dropped on the way: takes no room
                continue;
            }
            if (kept == room) break;
            value += ch;
            expected += ch;
            ++kept;
        }
        // m points at the pointer-to-member, so it is dereferenced once to get the member and once
        // more through record.
        record.**m = value;
        stored.emplace_back(c.name, expected);
    }
    return stored;
}

// When a T-SQL connection string is set, the global Corvale database is replaced by a fresh
// connection with the schema installed before each test; without one, SetUp stops after the base
// setup.
class WritersOnEngine : public test::ErpTest {
protected:
    void SetUp() override {
        test::ErpTest::SetUp();
        if (test::tsqlConnectionString().empty()) return;
        gData->Corvale = test::openTsql();
        test::installTsqlSchema(*gData->Corvale, false);
    }

    // Reads the whole table, requires exactly one row, and compares each filled text column with
    // what fillToWidth says must survive; columns named in except are not compared.
    void expectStored(const std::string& table, const std::vector<std::pair<std::string, std::string>>& stored,
                      const std::set<std::string>& except = {}) {
        const ResultSet rs = storeRows("SELECT * FROM " + table);
        ASSERT_EQ(rs.rows.size(), 1u) << table;
        for (const auto& [column, value] : stored) {
            if (!except.count(column)) {
                EXPECT_EQ(cell(rs, 0, column), value) << table << "." << column;
            }
        }
    }
};

TEST_F(WritersOnEngine, EveryWritersStatementsRunOnTheSqlServerTables) {
    TOBRIX_REQUIRE_TSQL();
    // Each document code maps to its own header table, and fillToWidth reads the widths from that
    // table's own DDL.
    for (const char* code : {"DOC", "ORD", "TMP", "PRK"}) {
        TDocHeader h(gData->Corvale);
        const std::string table = TDocHeader::HeaderTable(code);
        const auto stored = fillToWidth<TDocHeaderFields>(h, TDocHeader::Columns(), table);
        h.zDocTable = code;
        // A plain decimal, a value small enough to be written in exponent form and a negative one
        // all reach decimal columns through the generated statement.
        h.zTotalIncl = 1234.5;
        h.zTotalVAT = 1.77e-10;
        h.zDocDiscount = -0.1;
        std::string result;
        ASSERT_TRUE(h.GenerateSQL(result)) << result;
        ASSERT_TRUE(executeAsBatch(h.zReturnSQL)) << gErrorMsg;
        expectStored(table, stored);
        // Read back as text, the decimal column shows four places, so 1234.5 is stored as
        // 1234.5000.
        EXPECT_EQ(cell(storeRows("SELECT CAST([TotalIncl] AS VARCHAR(30)) AS V FROM " + table), 0, "V"), "1234.5000");
    }
    // The detail loop adds PLB, a code the header loop does not cover.
    for (const char* code : {"DOC", "ORD", "TMP", "PRK", "PLB"}) {
        TDocDetails d;
        const std::string table = TDocDetails::DetailTable(code);
        const auto stored = fillToWidth<TDocDetailsFields>(d, TDocDetails::Columns(), table);
        d.zDocTable = code;
        d.zQuantity = 2.5;
        std::string result;
        ASSERT_TRUE(d.GenerateSQL(result)) << result;
        ASSERT_TRUE(executeAsBatch(d.zReturnSQL)) << gErrorMsg;
        expectStored(table, stored);
    }
    TDebTxan t;
    auto stored = fillToWidth<TDebTxanFields>(t, TDebTxan::Columns(), "DEBTxan");
    t.zAP = 12;
    t.zAmount = 100.2;
    std::string result;
    ASSERT_TRUE(t.GenerateSQL(result)) << result;
    ASSERT_TRUE(executeAsBatch(t.zReturnSQL)) << gErrorMsg;
    expectStored("DEBTxan", stored);

    TDebTxanDetail a;
    stored = fillToWidth<TDebTxanDetailFields>(a, TDebTxanDetail::Columns(), "DebTxanDetail");
    a.zAmount = 100.2;
    ASSERT_TRUE(a.GenerateSQL(result)) << result;
    ASSERT_TRUE(executeAsBatch(a.zReturnSQL)) << gErrorMsg;  // two statements ending ";", then " ;"
    // One detail record writes two rows, so the count is checked here instead of expectStored,
    // which needs exactly one row.
    EXPECT_EQ(cell(storeRows("SELECT COUNT(*) AS N FROM DebTxanDetail"), 0, "N"), "2");

    TSvrTrig s(gData->Corvale);
    stored = fillToWidth<TSvrTrigFields>(s, TSvrTrig::Columns(), "SvrTrig");
    ASSERT_TRUE(s.GenerateSQL(result)) << result;
    ASSERT_TRUE(executeAsBatch(s.zReturnSQL)) << gErrorMsg;
    expectStored("SvrTrig", stored);

    TOnlineSvrTrig o(gData->Corvale);
    stored = fillToWidth<TOnlineSvrTrigFields>(o, TOnlineSvrTrig::Columns(), "OnlineSvrTrig");
    o.zAppID = 7;
    ASSERT_TRUE(o.GenerateSQL(result)) << result;
    ASSERT_TRUE(executeAsBatch(o.zReturnSQL)) << gErrorMsg;
    // Status is not compared, so whatever that column holds after the insert is not held to what
    // fillToWidth put in the record.
    expectStored("OnlineSvrTrig", stored, {"Status"});
}

TEST_F(WritersOnEngine, PerBranchTriggersAndTheirTerminators) {
    TOBRIX_REQUIRE_TSQL();
    // Four branches of company 01: 001 and 002 trading with category S, 000 trading with category
    // H, 003 not trading.
    gData->Corvale->execute(
        "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES ('01', '001', 'Y', 'S'), "
        "('01', '002', 'Y', 'S'), ('01', '000', 'Y', 'H'), ('01', '003', 'N', 'S')");
    TSvrTrig s(gData->Corvale);
    s.zCO = "01";
    s.zTxTp = "DEBBAL";
    s.zAllBranches = "Y";
    std::string result;
    ASSERT_TRUE(s.GenerateSQL(result)) << result;
    ASSERT_TRUE(executeAsBatch(s.zReturnSQL)) << gErrorMsg;
    TOnlineSvrTrig o(gData->Corvale);
    o.zCO = "01";
    o.zBranch = "001";
    o.zAppID = 7;
    o.zTxTp = "POSVIP";
    o.zAllBranches = "Y";
    o.zExcludeBranch = "001";
    ASSERT_TRUE(o.GenerateSQL(result)) << result;
    ASSERT_TRUE(executeAsBatch(o.zReturnSQL)) << gErrorMsg;
    // With all branches asked for, only 001 and 002 get a SvrTrig row; neither the H branch 000
    // nor the non-trading 003 is written.
    const ResultSet branch = storeRows("SELECT Branch FROM SvrTrig ORDER BY RecID");
    ASSERT_EQ(branch.rows.size(), 2u);
    EXPECT_EQ(cell(branch, 0, "Branch"), "001");
    EXPECT_EQ(cell(branch, 1, "Branch"), "002");
    const ResultSet shop = storeRows("SELECT Branch FROM OnlineSvrTrig");
    ASSERT_EQ(shop.rows.size(), 1u);
    // The online trigger names 001 as excluded, which leaves only 002.
    EXPECT_EQ(cell(shop, 0, "Branch"), "002");
}

TEST_F(WritersOnEngine, JournalsBalanceAndTwoConnectionsNeverShareATraceNumber) {
    TOBRIX_REQUIRE_TSQL();
    // Seeds an open period 12, four accounts, the links of the SALE and DEBPMX transaction types,
    // and the GLGTRC trace counter at 41.
    gData->Corvale->execute(
        "INSERT INTO SysAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES ('01', 12, '2025/03/01', "
        "'2025/03/31', 'Y', 'Y');"
        "INSERT INTO GLGAccMaster (CO, GLAccNo) VALUES ('01', 1000), ('01', 2300), ('01', 4000), ('01', 8400);"
        "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01', 'DEBPMX', 1000, 'I', 'C'), "
        "('01', 'SALE', 1000, 'I', 'D'), ('01', 'SALE', 4000, 'E', 'C'), ('01', 'SALE', 2300, 'T', 'C');"
        "INSERT INTO SYSNUMBERS (CO, MODCODE, TXTP, NUMBER) VALUES ('01', 'GLG', 'GLGTRC', 41);");
    // Starts with Prepare on every call, because each worker below refills one TGlgPosting for all
    // of its postings.
    auto fill = [](TGlgPosting& g, const char* txtp) {
        g.Prepare();
        g.zCO = "01";
        g.zTxTp = txtp;
        g.zTranDate = "2025/03/07";
        g.zSourceBranch = "001";
        // A quote and a non-ASCII character in the details text that the journal statements must
        // carry.
        g.zDetails = "O'Brien \xC3\xBC";
    };
    TGlgPosting sale(gData->Corvale);
    fill(sale, "SALE");
    sale.zAmntIncl = 100.20;
    sale.zAmntExcl = 90;
    sale.zAmntTax = 10.10;
    std::string result;
    ASSERT_TRUE(sale.GenerateSQL(result)) << result;
    ASSERT_TRUE(executeAsBatch(sale.zReturnSQL)) << gErrorMsg;
    // The counter stood at 41, so the first trace drawn is 42.
    EXPECT_EQ(sale.zGLTrace, 42);
    const ResultSet sums = storeRows(
        "SELECT CAST(SUM([Debit]) AS VARCHAR(30)) AS D, CAST(SUM([Credit]) AS VARCHAR(30)) AS C FROM GLGAccTxans");
    // The debit of 100.20 is the inclusive amount on 1000; the credits are 90 on 4000 and 10.10 on
    // 2300, also 100.20, so the journal balances.
    EXPECT_EQ(cell(sums, 0, "D"), "100.2000");
    EXPECT_EQ(cell(sums, 0, "C"), "100.2000");

    constexpr int kPerConnection = 200;
    std::vector<int> drawn[2];
    std::string errors[2];
    // Both workers meet here after opening their connections, so the two draw loops start
    // together.
    std::latch start(2);
    auto worker = [&](int w) {
        std::unique_ptr<Database> conn;
        try {
            conn = test::openTsql();
        } catch (const std::exception& e) {
            errors[w] = e.what();
        }
        start.arrive_and_wait();
        if (!conn) return;
        TGlgPosting g(conn);
        // The loop stops at the first error, which the EXPECT on errors then reports.
        for (int i = 0; i < kPerConnection && errors[w].empty(); ++i) {
            fill(g, "DEBPMX");
            g.zAmntIncl = 50;
            g.zContraAccNo = 8400;
            g.zContraAmount = 50;
            g.zContraDrCr = "D";
            std::string r;
            // Only GenerateSQL is called, without executing zReturnSQL, so the trace number is
            // drawn from SYSNUMBERS while the statement is generated.
            if (g.GenerateSQL(r))
                drawn[w].push_back(g.zGLTrace);
            else
                errors[w] = r;
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    std::set<int> all(drawn[0].begin(), drawn[0].end());
    all.insert(drawn[1].begin(), drawn[1].end());
    // 400 distinct numbers means no number was handed to both connections.
    EXPECT_EQ(all.size(), 2u * kPerConnection);
    // 41 plus the sale's draw plus 2 × 200 draws: 42 + 400 = 442.
    EXPECT_EQ(cell(storeRows("SELECT NUMBER FROM SYSNUMBERS"), 0, "NUMBER"), std::to_string(42 + 2 * kPerConnection));
}

}  // namespace
}  // namespace tobrix
