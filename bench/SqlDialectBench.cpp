// What SQL Server's meaning costs on the embedded database: the rewriter per
// statement, IF EXISTS upsert batches, keyed reads with named parameters,
// and a scan whose arithmetic and comparisons go through the T-SQL
// functions and whose ORDER BY uses the collation, each beside the same
// work written in plain SQLite (native operators, BINARY collation).
// The table is the SQLite form the build derives from SQL Server DDL
// (a DECIMAL(18,4) amount, an INT quantity), as the ERP's tables are.
//
//   bench_sql_dialect [ROWS]
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/Database.h"
#include "db/SchemaDdl.h"
#include "db/SqlDialect.h"
#include "db/SysFuncGlobal.h"
#include "db/tsqlite/TsqlFunctions.h"

using namespace tobrix;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Runs plain SQLite text (no rewriting) on a connection of its own,
// returning the time in ms.
double native(const std::string& file, const std::string& sql) {
    static sqlite3* db = nullptr;
    if (!db) {
        sqlite3_open(file.c_str(), &db);
        tsql_RegisterSqliteFunctions(db);
    }
    const auto t = Clock::now();
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), [](void*, int, char**, char**) { return 0; }, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "native: %s\n", err ? err : "?");
        std::exit(1);
    }
    return msSince(t);
}

std::string upsert(int i) {
    const std::string code = quote("S" + std::to_string(i));
    const std::string where = " WHERE [CO] = '01'   AND [StockCode] = " + code;
    return "IF EXISTS ( SELECT [StockCode] FROM Stock WITH (NOLOCK)" + where + " ) UPDATE Stock SET [Qty] = [Qty] + 1," +
           " [Descr] = 'Item ' + " + code + where + " ELSE INSERT INTO Stock ( [CO], [StockCode], [Descr], [Units], [Qty] )" +
           " VALUES ( '01', " + code + ", 'new', '1.5', '1')";
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::string dir = std::filesystem::temp_directory_path() / ("tobrix-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/bench.db";
    std::vector<DdlScript> ddl{ddl_Parse("CREATE TABLE Stock ([CO] NVARCHAR(10) NOT NULL, [StockCode] NVARCHAR(30) NOT NULL,"
                                         " [Descr] NVARCHAR(60) NULL, [Units] DECIMAL(18,4) NULL, [Qty] INT NULL,"
                                         " PRIMARY KEY ([CO], [StockCode]));",
                                         "bench")};
    ddl_Resolve(ddl);
    native(file, ddl_SqliteScript(ddl[0]) +
                     "CREATE TABLE Plain (CO TEXT, StockCode TEXT, Descr TEXT, Units REAL, Qty INTEGER, PRIMARY KEY "
                     "(CO, StockCode));");

    // The rewriter alone.
    {
        const std::string text = upsert(7);
        const int n = 2000;
        const auto t = Clock::now();
        size_t out = 0;
        for (int i = 0; i < n; ++i) out += translateToSqlite(text).size();
        std::printf("rewrite of one upsert (%zu statements):   %8.1f us\n", out / n, msSince(t) * 1000 / n);
    }

    auto db = makeSqliteDatabase(file);
    db->open();
    // Upserts: batches of 10, each batch one transaction; first inserting, then updating.
    for (const char* pass : {"insert", "update"}) {
        const int batches = rows / 10;
        const auto t = Clock::now();
        for (int b = 0; b < batches; ++b) {
            std::string batch;
            for (int i = 0; i < 10; ++i) batch += upsert(b * 10 + i) + " ;\n";
            db->execute(batch);
        }
        std::printf("upsert batch of 10 (%s):                %8.3f ms\n", pass, msSince(t) / batches);
    }
    native(file, "INSERT INTO Plain SELECT CO, StockCode, Descr, CAST(Units AS REAL), Qty FROM Stock;");

    // Keyed reads with a named parameter, then the plain SQLite statement.
    {
        const int n = 5000;
        const auto t = Clock::now();
        for (int i = 0; i < n; ++i) {
            SqlParams p(1);
            p[0].name = "Code";
            p[0].type = SqlParam::Type::Text;
            p[0].text = "s" + std::to_string(i % rows);
            db->query("SELECT [Descr], [Units] FROM Stock WITH (NOLOCK) WHERE [CO] = '01' AND [StockCode] = :Code", p);
        }
        std::printf("keyed read, :Code parameter:             %8.1f us\n", msSince(t) * 1000 / n);
    }

    // A scan with arithmetic, concatenation and a comparison of expressions.
    {
        const std::string tsql =
            "SELECT SUM([Units] * [Qty] + 1) AS S, COUNT(*) AS N FROM Stock WHERE ISNULL([Descr], '') + 'x' <> 'newx'";
        const auto t = Clock::now();
        const ResultSet rs = db->query(tsql);
        const double ms = msSince(t);
        const double plain = native(
            file, "SELECT SUM(Units * Qty + 1), COUNT(*) FROM Plain WHERE IFNULL(Descr, '') || 'x' <> 'newx'");
        std::printf("scan of %d rows, T-SQL functions:     %8.1f ms (plain SQLite %.1f ms)\n", rows, ms, plain);
    }
    // ORDER BY text under the collation, beside BINARY.
    {
        const auto t = Clock::now();
        db->query("SELECT [StockCode] FROM Stock ORDER BY [Descr], [StockCode] DESC");
        const double ms = msSince(t);
        const double plain = native(file, "SELECT StockCode FROM Plain ORDER BY Descr, StockCode DESC");
        std::printf("ORDER BY text, %d rows, collation:    %8.1f ms (BINARY %.1f ms)\n", rows, ms, plain);
    }
    db->close();
    std::filesystem::remove_all(dir);
    return 0;
}
