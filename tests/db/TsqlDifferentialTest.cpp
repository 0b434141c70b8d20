// One table of T-SQL statements with SQL Server's answers: the forms the
// rewriter translates or refuses, and the shapes the service uses for
// reads, upserts, joins, aggregates, dates and text.
//
// EmbeddedGivesSqlServersAnswers runs every case on the embedded backend and
// through the SQLite ODBC driver (which loads the project's SQLite
// extension) and checks the answers in the table; it needs no server.
//
// EngineAgreesWithTheEmbeddedBackend runs the same table on a real T-SQL
// engine through ODBC and FreeTDS (TOBRIX_TSQL_CONN, the connection string
// that ../shared/peers/tsql/setup.sh prints) and compares its rows with the
// embedded backend's, row by row. Without the variable it is skipped
// loudly.
//
// Normalised on both sides, because the service reads past it: numbers
// are compared as the double the service reads them into, written with 15
// significant digits (a FLOAT column gives "12.5" on SQLite, "12.5000"
// through another driver); errors are compared as errors (the texts are the
// engines' own). A case marked `exact` compares every character instead:
// the money cases, where SQL Server's scale ("2.6750", "0.333333") is the
// answer. A case whose answer on the test engine differs from SQL Server's
// names that answer and the reason (`engine`); a case where the embedded
// backend differs from SQL Server names its answer and why that is safe
// (`embedded`). A case whose `run` must fail (`runFails`, a batch rolled
// back) goes on with its query.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TsqlEngine.h"
#include "db/Database.h"
#include "base/NumberText.h"
#include "db/SchemaDdl.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {
namespace {

// Outcome markers besides rows ("a|b;c|d", NULL as "<null>").
constexpr const char* kError = "ERROR";      // the statement fails
// runCase yields this marker when the error text contains "for SQLite". That keeps a refused
// translation distinct from an ordinary statement error.
constexpr const char* kRefused = "REFUSED";  // the embedded backend refuses to translate it
// Used only as an engine answer. The engine test then accepts any date-shaped rows instead of
// comparing text.
constexpr const char* kAnyDate = "(a date)";  // the engine gives a date that depends on the day it runs

// One row of the differential table. expectedEmbedded and expectedEngine fall back to rows when
// embedded or engine is null. A case with either override is left out of the row-by-row comparison
// between the two sides.
struct Case {
    const char* name;
    // Statements separated by ";\n". The tables named by its CREATE TABLE statements are dropped
    // before each run, and those statements are translated to SQLite DDL on the embedded side.
    const char* setup;  // T-SQL: the case's tables and rows
    // An empty string means no batch; runCase tests its first character.
    const char* run;    // T-SQL batch executed before the query ("" for none)
    const char* query;  // T-SQL whose rows are compared
    const char* rows;   // SQL Server's answer
    // Split at "|" and each pair at its first "=". Every value binds as text, leaving any
    // conversion to the SQL.
    const char* params = "";          // "Name=value|Name=value": text values of :Name parameters
    const char* embedded = nullptr;   // the embedded backend's answer where it differs from SQL Server's
    const char* engine = nullptr;     // the test engine's answer where it differs from SQL Server's
    const char* why = nullptr;        // why the difference is there and why it is safe
    // When set, normalised() returns the cell as it came, so scales such as "2.6750" must match
    // character by character.
    bool exact = false;               // compare the texts as they come, numbers included
    // runCase then requires the run to throw DbError, and records a failure otherwise. The run is
    // not executed a second time before the query.
    bool runFails = false;            // `run` fails (and is rolled back); the query runs after it
};

// Trailing blanks ('bob  '), non-ASCII names, a quote (d'Arc), NULLs and a Qty of 0 give the
// collation, join, NULL and division-by-zero cases their inputs.
const char* const kPeople =
    "CREATE TABLE dxPeople ([Id] INT NOT NULL PRIMARY KEY, [First] NVARCHAR(50) NULL, [Last] NVARCHAR(50) NULL,"
    " [Code] NVARCHAR(20) NULL, [Paid] DECIMAL(18,4) NULL, [Qty] INT NULL);\n"
    "INSERT INTO dxPeople ([Id], [First], [Last], [Code], [Paid], [Qty]) VALUES (1, 'Ann', 'Lee', 'A1', 10, 3),"
    " (2, N'Zoë', N'Ång', '01', 2.5, NULL), (3, 'bob  ', NULL, 'B7', NULL, 12), (4, N'Éric', 'd''Arc', '10', 100.125, 0);\n";

// RecID is an IDENTITY, so the INSERT leaves it out. Status appears in two letter cases for the
// collation cases, DocDate holds yyyy/mm/dd text, and one NULL PersonId feeds the LEFT JOIN.
const char* const kOrders =
    "CREATE TABLE dxOrders ([RecID] INT IDENTITY(1,1) PRIMARY KEY, [CO] NVARCHAR(10) NOT NULL, [OrderId] INT NOT NULL,"
    " [PersonId] INT NULL, [DocDate] NVARCHAR(10) NOT NULL, [Total] DECIMAL(18,4) NOT NULL, [Status] NVARCHAR(20) NOT NULL);\n"
    "INSERT INTO dxOrders ([CO], [OrderId], [PersonId], [DocDate], [Total], [Status]) VALUES"
    " ('01', 100, 1, '2024/01/05', 10.5, 'pending'), ('01', 101, 1, '2024/02/10', 20, 'Completed'),"
    " ('01', 102, 2, '2023/12/31', 5.25, 'completed'), ('02', 100, NULL, '2024/01/05', 7, 'pending');\n";

// Money: DECIMAL columns of three scales, an INT, a text holding numbers, a FLOAT.
const char* const kMoney =
    "CREATE TABLE dxMoney ([Id] INT NOT NULL PRIMARY KEY, [Onhand] DECIMAL(18,4) NULL, [Price] DECIMAL(18,6) NULL,"
    " [Amt2] DECIMAL(10,2) NULL, [Qty] INT NULL, [Code] NVARCHAR(10) NULL, [Weight] FLOAT NULL);\n"
    "INSERT INTO dxMoney ([Id], [Onhand], [Price], [Amt2], [Qty], [Code], [Weight]) VALUES"
    " (1, 0.1, 1.5, 2.675, 1, '10', 0.1), (2, 0.2, 2.25, 1.005, 2, '9', 0.2), (3, 0.3, 0, -2.675, NULL, ' 7 ', NULL);\n";

// A date and time written once for the CONVERT cases.
#define DX_WHEN "CAST('2024-01-05 13:04:09.123' AS DATETIME)"

// dxU with no rows, for the upsert's insert branch.
const char* const kU = "CREATE TABLE dxU ([RecID] INT IDENTITY(1,1) PRIMARY KEY, [K] INT NOT NULL, [V] NVARCHAR(20) NULL);\n";
// The wider V column gives the GETDATE() text room in its case.
const char* const kUWide = "CREATE TABLE dxU ([RecID] INT IDENTITY(1,1) PRIMARY KEY, [K] INT NOT NULL, [V] NVARCHAR(40) NULL);\n";
// One row with K = 5, for the upsert's update branch.
const char* const kUWithRow =
    "CREATE TABLE dxU ([RecID] INT IDENTITY(1,1) PRIMARY KEY, [K] INT NOT NULL, [V] NVARCHAR(20) NULL);\n"
    "INSERT INTO dxU ([K], [V]) VALUES (5, 'old');\n";
// Both tables hold K = 5, so kTwoTableIf's test is true and its first branch deletes the row.
const char* const kTAndU =
    "CREATE TABLE dxT ([K] INT NOT NULL);\nINSERT INTO dxT ([K]) VALUES (5);\n"
    "CREATE TABLE dxU ([RecID] INT IDENTITY(1,1) PRIMARY KEY, [K] INT NOT NULL, [V] NVARCHAR(20) NULL);\n"
    "INSERT INTO dxU ([K], [V]) VALUES (5, 'old');\n";
// dxU is empty, so kTwoTableIf's test is false and its ELSE branch inserts.
const char* const kTOnly =
    "CREATE TABLE dxT ([K] INT NOT NULL);\nINSERT INTO dxT ([K]) VALUES (5);\n"
    "CREATE TABLE dxU ([RecID] INT IDENTITY(1,1) PRIMARY KEY, [K] INT NOT NULL, [V] NVARCHAR(20) NULL);\n";

// kBoth is built once at namespace scope, and kCases keeps kBoth.c_str(). Objects at namespace
// scope in one translation unit are initialized in order, so kBoth must stay defined above kCases,
// and it is never changed afterwards, which keeps that pointer valid.
std::string both() { return std::string(kPeople) + kOrders; }
const std::string kBoth = both();

// The quoted '5' is compared with and stored in an INT column, and the statement ends with " ;\n"
// like a statement-list entry.
const char* const kUpsert =
    "IF EXISTS (SELECT [RecID] FROM dxU WITH (NOLOCK) WHERE [K] = '5') UPDATE dxU SET [V] = 'new' WHERE [K] = '5'"
    " ELSE INSERT INTO dxU ([K], [V]) VALUES ('5', 'ins') ;\n";
// A comma join inside IF EXISTS, with a first branch that deletes a row the test reads.
const char* const kTwoTableIf =
    "IF EXISTS (SELECT 1 FROM dxT T, dxU U WHERE T.[K] = U.[K] AND U.[K] = 5) DELETE FROM dxU WHERE [K] = 5"
    " ELSE INSERT INTO dxU ([K], [V]) VALUES (5, 'ins') ;\n";

// These cases are positional. After rows come params, embedded, engine and why, in that order, so
// {..., "", nullptr, kError, why} sets only engine. Reordering Case's members would silently move
// these values. kTypedCases uses designated initializers, which C++20 requires to follow the
// declaration order.
const Case kCases[] = {
    // ---- reads as the service writes them
    {"TOP, hints, ORDER BY", kPeople, "", "SELECT TOP(2) [Id], [First] FROM dxPeople WITH (NOLOCK) ORDER BY [Id] DESC",
     "4|Éric;3|bob  "},
    {"dbo prefix, quote in a value", kPeople, "", "SELECT [Last] FROM [dbo].[dxPeople] WHERE [Id] = 4", "d'Arc"},
    {"ISNULL", kPeople, "", "SELECT ISNULL([Last], 'none') AS L, ISNULL([Qty], -1) AS Q FROM dxPeople ORDER BY [Id]",
     "Lee|3;Ång|-1;none|12;d'Arc|0"},
    {"CASE", kPeople, "",
     "SELECT [Id], CASE WHEN [Qty] IS NULL THEN 'none' WHEN [Qty] > 5 THEN 'many' ELSE 'few' END AS Q FROM dxPeople"
     " ORDER BY [Id]",
     "1|few;2|none;3|many;4|few"},
    {"LEFT JOIN", kBoth.c_str(), "",
     "SELECT O.[OrderId], P.[First] FROM dxOrders O WITH (NOLOCK) LEFT JOIN dxPeople P WITH (NOLOCK) ON P.[Id] ="
     " O.[PersonId] WHERE O.[CO] = '02' OR O.[OrderId] > 100 ORDER BY O.[CO], O.[OrderId]",
     "101|Ann;102|Zoë;100|<null>"},
    {"NOT EXISTS", kBoth.c_str(), "",
     "SELECT [Id] FROM dxPeople P WHERE NOT EXISTS (SELECT 1 FROM dxOrders O WHERE O.[PersonId] = P.[Id]) ORDER BY [Id]",
     "3;4"},
    {"aggregates grouped under the collation", kOrders, "",
     "SELECT UPPER([Status]) AS S, COUNT(*) AS N, SUM([Total]) AS T, MIN([DocDate]) AS D FROM dxOrders GROUP BY [Status]"
     " ORDER BY [Status]",
     "COMPLETED|2|25.25|2023/12/31;PENDING|2|17.5|2024/01/05"},
    {"COUNT DISTINCT under the collation", kOrders, "", "SELECT COUNT(DISTINCT [Status]) AS N FROM dxOrders", "2"},
    {"ROUND, SUM and CASE", kOrders, "",
     "SELECT ROUND(SUM(CASE WHEN [Status] = 'pending' THEN [Total] ELSE [Total] * -1 END), 2) AS B FROM dxOrders",
     "-7.75"},
    {"DISTINCT", kOrders, "", "SELECT DISTINCT [CO] FROM dxOrders ORDER BY [CO]", "01;02"},
    {"dates as yyyy/mm/dd text", kOrders, "",
     "SELECT [OrderId] FROM dxOrders WHERE [DocDate] >= '2024/01/01' AND [DocDate] < '2024/02/01' ORDER BY [CO]",
     "100;100"},
    {"named parameters", kOrders, "",
     "SELECT [OrderId] FROM dxOrders WITH (NOLOCK) WHERE [CO] = :CO   AND [Status] = :Status ORDER BY [OrderId]", "100",
     "CO=01|Status=PENDING"},
    {"a parameter holding a quote", kPeople, "", "SELECT [Id] FROM dxPeople WHERE [Last] = :Last", "4", "Last=D'ARC"},
    {"a batch of a SELECT and a write returns the SELECT", kPeople, "",
     "SELECT [Id], [Qty] FROM dxPeople WHERE [Id] = 1 ;\nUPDATE dxPeople SET [Qty] = 4 WHERE [Id] = 1 ;\n", "1|3"},
    {"nested block comments", "", "", "SELECT 1 AS A /* outer /* inner */ still a comment */ , 2 AS B", "1|2"},

    // ---- writes
    {"upsert, row present", kUWithRow, kUpsert, "SELECT [K], [V] FROM dxU ORDER BY [K]", "5|new"},
    {"upsert, row absent", kU, kUpsert, "SELECT [K], [V] FROM dxU ORDER BY [K]", "5|ins"},
    {"upsert with parameters", kUWithRow,
     "IF EXISTS (SELECT 1 FROM dxU WHERE [K] = :K) UPDATE dxU SET [V] = :V WHERE [K] = :K"
     " ELSE INSERT INTO dxU ([K], [V]) VALUES (:K, :V) ;\n",
     "SELECT [K], [V] FROM dxU ORDER BY [K]", "5|it's", "K=5|V=it's"},
    {"IF on two tables whose first branch deletes what it tests", kTAndU, kTwoTableIf, "SELECT COUNT(*) AS N FROM dxU",
     "0"},
    {"IF on two tables, test false", kTOnly, kTwoTableIf, "SELECT [K], [V] FROM dxU", "5|ins"},
    {"UPDATE joining two texts", kPeople, "UPDATE dxPeople SET [Code] = [Code] + [First] WHERE [Id] = 1",
     "SELECT [Code] FROM dxPeople WHERE [Id] = 1", "A1Ann"},
    {"TRUNCATE", kUWithRow, "TRUNCATE TABLE dxU", "SELECT COUNT(*) AS N FROM dxU", "0"},

    // ---- + by the operands' types
    {"+ joins two text columns", kPeople, "", "SELECT [First] + [Last] AS N FROM dxPeople WHERE [Id] = 1", "AnnLee"},
    {"+ joins ISNULLs", kPeople, "", "SELECT ISNULL([First], '') + ISNULL([Last], '') AS N FROM dxPeople ORDER BY [Id]",
     "AnnLee;ZoëÅng;bob  ;Éricd'Arc"},
    {"+ joins a literal and columns", kPeople, "", "SELECT 'No ' + [Code] + [First] AS N FROM dxPeople WHERE [Id] = 1",
     "No A1Ann"},
    {"+ joins a text column and a quoted number", kPeople, "", "SELECT [Code] + '1' AS C FROM dxPeople WHERE [Id] = 2",
     "011"},
    {"+ adds a quoted number to numbers", kPeople, "",
     "SELECT [Paid] + '12.5' AS P, [Qty] + '2' AS Q, [Qty] * 2 - 1 AS R FROM dxPeople WHERE [Id] = 1", "22.5|5|5"},
    {"+ with NULL", kPeople, "", "SELECT [First] + [Last] AS N FROM dxPeople WHERE [Id] = 3", "<null>"},
    {"+ of a text and a number converts the text", kPeople, "", "SELECT [First] + 1 AS N FROM dxPeople WHERE [Id] = 1",
     kError},
    {"+ in a comparison", kPeople, "", "SELECT [Id] FROM dxPeople WHERE [First] + ' ' + [Last] = 'ann lee'", "1"},
    {"precedence", "", "", "SELECT 2 + 3 * 4 AS A, (2 + 3) * 4 AS B, 10 - 4 - 3 AS C, 7 / 2 AS D, -7 % 3 AS E, 2 * -3 AS F",
     "14|20|3|3|-1|-6"},
    {"1/0", "", "", "SELECT 1/0 AS X", kError},
    {"division of columns by zero", kPeople, "", "SELECT [Qty] / [Qty] AS X FROM dxPeople WHERE [Id] = 4", kError},
    {"modulo by zero", "", "", "SELECT 5 % 0 AS X", kError},

    // ---- comparisons under SQL Server's collation and conversions
    {"trailing blanks do not count", kPeople, "",
     "SELECT [Id] FROM dxPeople WHERE [First] = 'bob' OR [First] = 'ann  ' ORDER BY [Id]", "1;3"},
    {"case beyond ASCII", kPeople, "", "SELECT [Id] FROM dxPeople WHERE [First] = N'ZOË'", "2"},
    {"accents count", kPeople, "", "SELECT COUNT(*) AS N FROM dxPeople WHERE [First] = 'Zoe'", "0"},
    {"literal against literal", "", "",
     "SELECT CASE WHEN 'abc' = 'ABC  ' THEN 1 ELSE 0 END AS A, CASE WHEN N'Zoë' = N'ZOË' THEN 1 ELSE 0 END AS B", "1|1"},
    {"ORDER BY text", kPeople, "", "SELECT [First] FROM dxPeople ORDER BY [First]", "Ann;bob  ;Éric;Zoë"},
    {"IN on a column", kPeople, "", "SELECT [Id] FROM dxPeople WHERE [First] IN ('ANN', 'BOB') ORDER BY [Id]", "1;3"},
    {"IN on an expression", kPeople, "",
     "SELECT [Id] FROM dxPeople WHERE ISNULL([First], '') IN ('ANN', N'zoë') ORDER BY [Id]", "1;2"},
    {"LIKE with a character class", kPeople, "", "SELECT [Id] FROM dxPeople WHERE [First] LIKE '[A-C]%' ORDER BY [Id]",
     "1;3"},
    {"LIKE with a negated class", kPeople, "", "SELECT [Id] FROM dxPeople WHERE [First] LIKE '[^a]%' ORDER BY [Id]",
     "2;3;4"},
    {"LIKE without regard to case beyond ASCII", kPeople, "", "SELECT [Id] FROM dxPeople WHERE [First] LIKE N'éR%'", "4"},
    {"LIKE with _ and a quote", kPeople, "",
     "SELECT [Id] FROM dxPeople WHERE [Code] LIKE '_1' OR [Last] LIKE 'd''A%' ORDER BY [Id]", "1;2;4"},
    {"LIKE with an escape and a bracketed wildcard", "", "",
     "SELECT CASE WHEN '5%' LIKE '5!%' ESCAPE '!' THEN 1 ELSE 0 END AS A,"
     " CASE WHEN '50' LIKE '5!%' ESCAPE '!' THEN 1 ELSE 0 END AS B, CASE WHEN 'a_b' LIKE 'a[_]b' THEN 1 ELSE 0 END AS C,"
     " CASE WHEN 'abc  ' LIKE 'abc' THEN 1 ELSE 0 END AS D, CASE WHEN 'abc' LIKE 'abc ' THEN 1 ELSE 0 END AS E",
     "1|0|1|1|0"},
    {"UPPER, LOWER beyond ASCII", kPeople, "", "SELECT UPPER([First]) AS U, LOWER([Last]) AS L FROM dxPeople WHERE [Id] = 2",
     "ZOË|ång"},
    {"REPLACE without regard to case", kPeople, "", "SELECT REPLACE([First], 'N', 'x') AS R FROM dxPeople WHERE [Id] = 1",
     "Axx"},
    {"ISNULL(K, 0) = '3'", kPeople, "", "SELECT [Id] FROM dxPeople WHERE ISNULL([Qty], 0) = '3'", "1"},
    {"HAVING COUNT(*) = '1'", kOrders, "",
     "SELECT [PersonId] FROM dxOrders GROUP BY [PersonId] HAVING COUNT(*) = '1' ORDER BY [PersonId]", "<null>;2"},
    {"SUM(N) > '10'", kOrders, "",
     "SELECT [CO], SUM([Total]) AS S FROM dxOrders GROUP BY [CO] HAVING SUM([Total]) > '10' ORDER BY [CO]", "01|35.75"},
    {"quoted numbers: text against text, number against text", "", "",
     "SELECT CASE WHEN '10' > '9' THEN 1 ELSE 0 END AS A, CASE WHEN 10 > '9' THEN 1 ELSE 0 END AS B", "0|1"},
    {"a quoted number against an integer column", kPeople, "", "SELECT [Id] FROM dxPeople WHERE [Qty] = '12'", "3"},
    {"a quoted number against a text column", kPeople, "", "SELECT [Id] FROM dxPeople WHERE [Code] = '1'", ""},
    {"BETWEEN on an expression", kPeople, "",
     "SELECT [Id] FROM dxPeople WHERE ISNULL([Qty], 0) BETWEEN '1' AND '5' ORDER BY [Id]", "1"},

    // ---- CAST, text functions, dates
    {"CAST to VARCHAR(n), NVARCHAR(n), CHAR(n)", "", "",
     "SELECT CAST('abcdef' AS VARCHAR(3)) AS A, CAST(N'Zoë Ång' AS NVARCHAR(3)) AS B, CAST('ab' AS CHAR(4)) + '|' AS C",
     "abc|Zoë|ab  |"},
    {"CAST to DECIMAL(p,s) rounds", "", "",
     "SELECT CAST(2.675 AS DECIMAL(10,2)) AS A, CAST(-2.675 AS DECIMAL(10,2)) AS B, CAST(1.005 AS DECIMAL(10,2)) AS C,"
     " CAST(0.5 AS DECIMAL(10,0)) AS D, CAST('12.345' AS DECIMAL(10,1)) AS E",
     "2.68|-2.68|1.01|1|12.3"},
    {"CAST of a column to DECIMAL", kPeople, "", "SELECT CAST([Paid] AS DECIMAL(10,1)) AS P FROM dxPeople WHERE [Id] = 4",
     "100.1"},
    {"CAST to DECIMAL overflows", "", "", "SELECT CAST(12345.6 AS DECIMAL(4,1)) AS X", kError},
    {"CAST of text that is no number", "", "", "SELECT CAST('abc' AS DECIMAL(10,2)) AS X", kError},
    {"CAST to INT", "", "", "SELECT CAST(12.7 AS INT) AS A, CAST('  12 ' AS INT) AS B, CAST(-12.7 AS INT) AS C",
     "12|12|-12"},
    {"CAST of decimal text to INT", "", "", "SELECT CAST('12.5' AS INT) AS X", kError},
    {"CAST of yyyy/mm/dd text to DATETIME", "", "",
     "SELECT CAST('2024/01/05' AS DATETIME) AS A, CAST('20240105' AS DATETIME) AS B,"
     " CAST('2024-01-05 10:11:12.005' AS DATETIME) AS C, CAST('2024/02/03' AS DATE) AS D",
     "2024-01-05 00:00:00.000|2024-01-05 00:00:00.000|2024-01-05 10:11:12.007|2024-02-03"},
    {"CAST of an impossible date", "", "", "SELECT CAST('2024/13/01' AS DATETIME) AS X", kError},
    {"a number too large for a DATETIME", "", "", "SELECT CAST(99999999 AS DATETIME) AS X", kError},
    {"a literal beyond INT is a decimal", "", "", "SELECT 2147483648 + 1 AS A, 9223372036854775807 + 1 AS B",
     "2147483649|9223372036854775808", "", nullptr, kError,
     "Babelfish types an integer literal beyond INT as BIGINT and overflows; SQL Server types it NUMERIC(19,0)"},
    {"BIGINT overflow", "", "", "SELECT CAST(9223372036854775807 AS BIGINT) + 1 AS X", kError},
    {"date arithmetic", "", "",
     "SELECT CAST('2024/01/05' AS DATETIME) + 1.5 AS A, CAST('2024/01/05' AS DATETIME) - 1 AS B",
     "2024-01-06 12:00:00.000|2024-01-04 00:00:00.000"},
    {"GETDATE() against yyyy/mm/dd text and - 1", "", "",
     "SELECT CASE WHEN GETDATE() > '2000/01/01' THEN 1 ELSE 0 END AS A,"
     " CASE WHEN '2000/01/01' < GETDATE() - 1 THEN 1 ELSE 0 END AS B,"
     " CASE WHEN current_timestamp < '9999/12/31' THEN 1 ELSE 0 END AS C",
     "1|1|1"},
    {"a date column against GETDATE() - 30", kOrders, "",
     "SELECT COUNT(*) AS N FROM dxOrders WHERE [DocDate] < GETDATE() - 30", "4"},
    {"SUBSTRING", "", "",
     "SELECT SUBSTRING('abcdef', -1, 3) AS A, SUBSTRING('abcdef', 0, 3) AS B, SUBSTRING('abcdef', 5, 10) AS C,"
     " SUBSTRING('abcdef', 10, 2) AS D, SUBSTRING(N'Zoë Ång', 3, 3) AS E",
     "a|ab|ef||ë Å"},
    {"SUBSTRING with a negative length", "", "", "SELECT SUBSTRING('abc', 1, -1) AS X", kError},
    {"LEFT and RIGHT", kPeople, "",
     "SELECT LEFT([First], 2) AS A, RIGHT([Last], 2) AS B, LEFT('ab', 5) AS C, RIGHT('ab', 0) AS D FROM dxPeople"
     " WHERE [Id] = 2",
     "Zo|ng|ab|"},
    {"LEFT with a negative length", "", "", "SELECT LEFT('abc', -1) AS X", kError, "", nullptr, "ab",
     "Babelfish's LEFT follows PostgreSQL and drops that many characters from the end"},
    {"LEN and DATALENGTH of VARCHAR", kPeople, "",
     "SELECT LEN('ab  ') AS A, LEN([First]) AS B, DATALENGTH('abc') AS C FROM dxPeople WHERE [Id] = 3", "2|3|3"},
    {"DATALENGTH of NVARCHAR", kPeople, "",
     "SELECT DATALENGTH(N'日本') AS A, DATALENGTH([First]) AS B FROM dxPeople WHERE [Id] = 2", "4|6", "", nullptr, "6|4",
     "Babelfish counts NVARCHAR in UTF-8 bytes (its README), SQL Server in UTF-16 bytes"},
    {"CAST of a number to a too short VARCHAR", "", "", "SELECT CAST(12345 AS VARCHAR(3)) AS X", "*", "", nullptr, "123",
     "Babelfish cuts the digits; SQL Server writes * for an INT that does not fit a VARCHAR"},

    // ---- refused, naming the statement
    {"STUFF(... FOR XML PATH(''))", "", "",
     "SELECT STUFF((SELECT ',' + value FROM (VALUES ('S'), ('M & L')) AS T(value) FOR XML PATH('')), 1, 1, '') AS X",
     "S,M &amp; L", "", kRefused, "_x003F_column_x003F_>,S</_x003F_column_x003F_><_x003F_column_x003F_>,M &amp; L</_x003F_column_x003F_>",
     "the service joins such lists in C++; Babelfish wraps an unnamed column in an element"},
    {"CONVERT", "", "", "SELECT CONVERT(VARCHAR(10), CAST('2024/01/05' AS DATETIME), 111) AS X", "2024/01/05"},
    {"GETDATE() written into a column", kUWide, "INSERT INTO dxU ([K], [V]) VALUES (1, GETDATE())",
     "SELECT COUNT(*) AS N FROM dxU", "1", "", kRefused, nullptr,
     "SQL Server stores 'Mon dd yyyy hh:miAM' in a text column; the service writes 'yyyy/mm/dd' literals"},
    {"CAST of GETDATE() to text", "", "",
     "SELECT CASE WHEN CAST(GETDATE() AS VARCHAR(30)) LIKE '[A-Z][a-z][a-z] %' THEN 1 ELSE 0 END AS X", "1", "", nullptr,
     "0", "SQL Server writes 'Mon dd yyyy hh:miAM', Babelfish an ISO date"},

    {"exponent text into a DECIMAL column", kPeople, "UPDATE dxPeople SET [Paid] = '1E-05' WHERE [Id] = 1",
     "SELECT [Paid] FROM dxPeople WHERE [Id] = 1", kError, "", nullptr, "0",
     "Babelfish's numeric takes exponent text; SQL Server's conversion of text to DECIMAL does not"},
    {"a DECIMAL column keeps its scale", kPeople, "UPDATE dxPeople SET [Paid] = '0.00001' WHERE [Id] = 1",
     "SELECT [Paid] FROM dxPeople WHERE [Id] = 1", "0"},
    {"INT overflow", "", "", "SELECT 2147483647 + 1 AS X", kError},
};

// Exact money, SQL Server's typing and its date functions.
const Case kTypedCases[] = {
    // ---- DECIMAL: exact, with SQL Server's precision and scale
    {.name = "0.1 + 0.2 = 0.3 in decimals", .setup = "", .run = "",
     .query = "SELECT CASE WHEN 0.1 + 0.2 = 0.3 THEN 'equal' ELSE 'differ' END AS R, 0.1 + 0.2 AS S",
     .rows = "equal|0.3", .exact = true},
    {.name = "SUM of DECIMAL rows is exact", .setup = kMoney, .run = "",
     .query = "SELECT CASE WHEN SUM([Onhand]) = 0.3 THEN 'equal' ELSE 'differ' END AS R, SUM([Onhand]) AS S"
              " FROM dxMoney WHERE [Id] <= 2",
     .rows = "equal|0.3000", .exact = true},
    {.name = "an allocation taken three times leaves exactly 0", .setup = kMoney,
     .run = "UPDATE dxMoney SET [Onhand] = [Onhand] - 0.1 WHERE [Id] = 3 ;\n"
            "UPDATE dxMoney SET [Onhand] = [Onhand] - 0.1 WHERE [Id] = 3 ;\n"
            "UPDATE dxMoney SET [Onhand] = [Onhand] - 0.1 WHERE [Id] = 3 ;\n",
     .query = "SELECT [Onhand], CASE WHEN [Onhand] = 0 THEN 'zero' ELSE 'not zero' END AS Z FROM dxMoney WHERE [Id] = 3",
     .rows = "0.0000|zero", .exact = true},
    {.name = "storing rounds half away from zero to the column's scale", .setup = kMoney,
     .run = "UPDATE dxMoney SET [Onhand] = 21.7391304347826, [Price] = '21.7391304347826', [Amt2] = 0.125 WHERE [Id] = 1 ;\n"
            "UPDATE dxMoney SET [Onhand] = '1.00005', [Amt2] = -0.125 WHERE [Id] = 2 ;\n",
     .query = "SELECT [Onhand], [Price], [Amt2] FROM dxMoney WHERE [Id] <= 2 ORDER BY [Id]",
     .rows = "21.7391|21.739130|0.13;1.0001|2.250000|-0.13", .exact = true},
    {.name = "inserted values rounded to the scale", .setup = kMoney, .run = "",
     .query = "SELECT [Amt2], [Price] FROM dxMoney ORDER BY [Id]", .rows = "2.68|1.500000;1.01|2.250000;-2.68|0.000000",
     .exact = true},
    {.name = "INSERT ... SELECT and an IF EXISTS upsert round to the scale", .setup = kMoney,
     .run = "INSERT INTO dxMoney ([Id], [Onhand], [Amt2]) SELECT 9, 2.67549, '0.005' ;\n"
            "IF EXISTS (SELECT 1 FROM dxMoney WHERE [Id] = 10) UPDATE dxMoney SET [Onhand] = 1 WHERE [Id] = 10"
            " ELSE INSERT INTO dxMoney ([Id], [Onhand], [Amt2]) VALUES (10, '1.00005', 7.999) ;\n",
     .query = "SELECT [Id], [Onhand], [Amt2] FROM dxMoney WHERE [Id] >= 9 ORDER BY [Id]",
     .rows = "9|2.6755|0.01;10|1.0001|8.00", .exact = true},
    {.name = "parameters written to DECIMAL columns", .setup = kMoney,
     .run = "UPDATE dxMoney SET [Amt2] = :A, [Onhand] = [Onhand] + :B WHERE [Id] = 1",
     .query = "SELECT [Amt2], [Onhand] FROM dxMoney WHERE [Id] = 1", .rows = "2.68|0.1001", .params = "A=2.675|B=0.00005",
     .exact = true},
    {.name = "a value too large for the column fails", .setup = kMoney,
     .run = "UPDATE dxMoney SET [Amt2] = 123456789.5 WHERE [Id] = 1", .query = "SELECT [Amt2] FROM dxMoney",
     .rows = kError},
    {.name = "a number written to an INT column drops its fraction", .setup = kMoney,
     .run = "UPDATE dxMoney SET [Qty] = 2.7 WHERE [Id] = 1 ;\nUPDATE dxMoney SET [Qty] = [Onhand] * 30 WHERE [Id] = 2 ;\n"
            "UPDATE dxMoney SET [Qty] = '' WHERE [Id] = 3 ;\n",
     .query = "SELECT [Qty] FROM dxMoney ORDER BY [Id]", .rows = "2;6;0"},
    {.name = "a value beyond INT written to an INT column fails", .setup = kMoney,
     .run = "UPDATE dxMoney SET [Qty] = '9000000000' WHERE [Id] = 1", .query = "SELECT [Qty] FROM dxMoney",
     .rows = kError},
    {.name = "CAST of a decimal to text keeps its scale", .setup = kMoney, .run = "",
     .query = "SELECT 'x' + CAST([Onhand] AS VARCHAR(20)) AS A, 'x' + CAST([Amt2] AS VARCHAR) AS B,"
              " CAST(CAST(2.675 AS DECIMAL(18,4)) AS VARCHAR(10)) AS C FROM dxMoney WHERE [Id] = 1",
     .rows = "x0.1000|x2.68|2.6750", .exact = true},
    {.name = "result precision and scale of decimal arithmetic", .setup = "", .run = "",
     .query = "SELECT 1/3.0 AS A, 2.50 * 2 AS B, 1.5 + 2.25 AS C, CAST(1 AS DECIMAL(18,4)) / 3 AS D, 10 / 4 AS E,"
              " 10 / 4.0 AS F, 7 % 2.5 AS G",
     .rows = "0.333333|5.00|3.75|0.333333333333333|2|2.500000|2.0",
     .engine = "0.33333333333333333333|5.00|3.75|0.33333333333333333333|2|2.5000000000000000|2.0",
     .why = "Babelfish divides numerics as PostgreSQL does (at least 16 to 20 decimals); SQL Server's quotient has the "
            "scale max(6, s1 + p2 + 1)",
     .exact = true},
    // The examples of SQL Server's documentation of precision and scale, and of ROUND.
    {.name = "a product beyond 38 digits keeps its whole part", .setup = "", .run = "",
     .query = "SELECT CAST(0.0000009000 AS DECIMAL(30,20)) * CAST(1.0000000000 AS DECIMAL(30,20)) AS A",
     .rows = "0.00000090000000000", .engine = kError,
     .why = "Babelfish overflows; SQL Server reduces the scale to 17 (DECIMAL(38,17))", .exact = true},
    {.name = "a product beyond 38 digits with a large whole part rounds to 6 decimals", .setup = "", .run = "",
     .query = "SELECT CAST(0.0000009000 AS DECIMAL(30,10)) * CAST(1.0000000000 AS DECIMAL(30,10)) AS B,"
              " ROUND(123.9994, 3) AS C, ROUND(123.9995, 3) AS D",
     .rows = "0.000001|123.9990|124.0000", .engine = "0.00000090000000000000|123.999|124.000",
     .why = "Babelfish keeps the exact product and changes ROUND's scale; SQL Server gives DECIMAL(38,6) and "
            "keeps ROUND's argument type",
     .exact = true},
    {.name = "DECIMAL columns multiplied, divided and added", .setup = kMoney, .run = "",
     .query = "SELECT [Onhand] * [Price] AS M, [Price] / [Qty] AS D, [Onhand] + [Qty] AS S FROM dxMoney WHERE [Id] = 2",
     .rows = "0.4500000000|1.12500000000000000|2.2000", .engine = "0.4500000000|1.12500000000000000000|2.2000",
     .why = "Babelfish's quotient has PostgreSQL's scale; SQL Server's DECIMAL(18,6) / INT has 17 decimals",
     .exact = true},
    {.name = "a minus keeps the type", .setup = kMoney, .run = "",
     .query = "SELECT -[Onhand] AS A, -[Qty] AS B, -[Onhand] * 2 AS C, - -1.5 AS D FROM dxMoney WHERE [Id] = 1",
     .rows = "-0.1000|-1|-0.2000|1.5", .exact = true},
    {.name = "ROUND of decimals keeps the type", .setup = kMoney, .run = "",
     .query = "SELECT ROUND(2.675, 2) AS A, ROUND(1.005, 2) AS B, ROUND(-2.675, 2) AS C, ROUND(2.675, 2, 1) AS D,"
              " ROUND(125, -1) AS E, ROUND([Onhand], 1) AS F FROM dxMoney WHERE [Id] = 1",
     .rows = "2.680|1.010|-2.680|2.670|130|0.1000", .engine = "2.68|1.01|-2.68|2.67|130|0.10000000",
     .why = "SQL Server's ROUND keeps its argument's type (ROUND(123.9994, 3) is 123.9990); Babelfish changes the scale",
     .exact = true},
    {.name = "ROUND beyond the literal's precision overflows", .setup = "", .run = "",
     .query = "SELECT ROUND(744.0, -3) AS X", .rows = kError},
    {.name = "AVG and SUM of decimals and ints", .setup = kMoney, .run = "",
     .query = "SELECT AVG([Onhand]) AS A, AVG([Qty]) AS B, SUM([Qty]) AS C FROM dxMoney", .rows = "0.200000|1|3",
     .exact = true},
    {.name = "DECIMAL columns compare and sort as numbers", .setup = kMoney,
     .run = "UPDATE dxMoney SET [Onhand] = 10 WHERE [Id] = 1 ;\nUPDATE dxMoney SET [Onhand] = 9.5 WHERE [Id] = 2 ;\n",
     .query = "SELECT [Id], [Onhand] FROM dxMoney WHERE [Onhand] > 0.3 ORDER BY [Onhand] DESC",
     .rows = "1|10.0000;2|9.5000", .exact = true},
    {.name = "MIN and MAX of a DECIMAL column", .setup = kMoney,
     .run = "UPDATE dxMoney SET [Onhand] = 10 WHERE [Id] = 1 ;\nUPDATE dxMoney SET [Onhand] = 9.5 WHERE [Id] = 2 ;\n",
     .query = "SELECT MAX([Onhand]) AS X, MIN([Onhand]) AS N, MAX([Onhand]) - MIN([Onhand]) AS D FROM dxMoney",
     .rows = "10.0000|0.3000|9.7000", .engine = "10.0000|0.3000|9.70000",
     .why = "Babelfish gives the difference of two DECIMAL(18,4) aggregates five decimals; SQL Server DECIMAL(19,4)",
     .exact = true},
    {.name = "a DECIMAL column against literals of other scales", .setup = kMoney, .run = "",
     .query = "SELECT (SELECT COUNT(*) FROM dxMoney WHERE [Onhand] = 0.1) AS A,"
              " (SELECT COUNT(*) FROM dxMoney WHERE [Onhand] = 0.10001) AS B,"
              " (SELECT COUNT(*) FROM dxMoney WHERE [Onhand] = '0.1') AS C,"
              " (SELECT COUNT(*) FROM dxMoney WHERE [Onhand] BETWEEN 0.15 AND 1) AS D",
     .rows = "1|0|1|2"},
    {.name = "FLOAT stays binary", .setup = kMoney, .run = "",
     .query = "SELECT CASE WHEN CAST(0.1 AS FLOAT) + CAST(0.2 AS FLOAT) = CAST(0.3 AS FLOAT) THEN 'equal' ELSE 'differ'"
              " END AS R, CASE WHEN [Weight] + 0.2E0 = 0.3E0 THEN 'equal' ELSE 'differ' END AS W FROM dxMoney WHERE [Id] = 1",
     .rows = "differ|differ"},

    // ---- data type precedence
    {.name = "ISNULL takes the first argument's type, COALESCE the highest", .setup = "", .run = "",
     .query = "SELECT ISNULL(CAST(NULL AS VARCHAR(2)), 'abcdef') AS A, ISNULL(CAST(NULL AS INT), 1.5) AS B,"
              " COALESCE(CAST(NULL AS VARCHAR(2)), 'abcdef') AS C, COALESCE(CAST(NULL AS INT), 1.5) AS D",
     .rows = "ab|1|abcdef|1.5", .engine = "abcdef|1|abcdef|1.5",
     .why = "SQL Server's ISNULL has its first argument's type (VARCHAR(2) cuts 'abcdef'); Babelfish's keeps the text",
     .exact = true},
    {.name = "ISNULL of a DECIMAL sum over no rows", .setup = kMoney, .run = "",
     .query = "SELECT ISNULL(SUM([Onhand]), 0) AS S, ISNULL(MAX([Qty]), 0) AS Q FROM dxMoney WHERE [Id] = 99",
     .rows = "0.0000|0", .exact = true},
    {.name = "a text column against a number converts the text", .setup = kMoney, .run = "",
     .query = "SELECT [Id] FROM dxMoney WHERE [Code] < 9 OR [Code] = 10 ORDER BY [Id]", .rows = "1;3"},
    {.name = "a text that is no number fails the comparison", .setup = kMoney,
     .run = "UPDATE dxMoney SET [Code] = 'abc' WHERE [Id] = 3", .query = "SELECT [Id] FROM dxMoney WHERE [Code] = 10",
     .rows = kError},
    {.name = "an INT column against an empty text compares with 0", .setup = kMoney,
     .run = "UPDATE dxMoney SET [Qty] = 0 WHERE [Id] = 3", .query = "SELECT [Id] FROM dxMoney WHERE [Qty] = ''",
     .rows = "3"},
    {.name = "a number column against a quoted text that is no number fails", .setup = kMoney, .run = "",
     .query = "SELECT [Id] FROM dxMoney WHERE [Qty] = 'abc'", .rows = kError},
    {.name = "IDENTITY leaves a gap after a rollback", .setup = kU,
     .run = "INSERT INTO dxU ([K], [V]) VALUES (1, 'a') ;\nUPDATE dxU SET [K] = NULL WHERE [K] = 1 ;\n",
     .query = "INSERT INTO dxU ([K], [V]) VALUES (2, 'c') ;\nSELECT [RecID], [K] FROM dxU ;\n", .rows = "2|2",
     .runFails = true},
    {.name = "a failed INSERT uses up its IDENTITY number", .setup = kU,
     .run = "INSERT INTO dxU ([K], [V]) VALUES (1, 'a') ;\nINSERT INTO dxU ([K], [V]) VALUES (NULL, 'b') ;\n",
     .query = "INSERT INTO dxU ([K], [V]) VALUES (2, 'c') ;\nSELECT [RecID], [K] FROM dxU ;\n", .rows = "3|2",
     .embedded = "2|2",
     .why = "SQLite undoes the failing statement's own draw with the statement; the numbers drawn by the statements "
            "before it stay drawn, and the service's batches fail whole",
     .runFails = true},

    // ---- CONVERT and the date functions
    {.name = "CONVERT of a date to text with a style", .setup = "", .run = "",
     .query = "SELECT CONVERT(VARCHAR(10), " DX_WHEN ", 101) AS A, CONVERT(VARCHAR(10), " DX_WHEN ", 103) AS B,"
              " CONVERT(VARCHAR(8), " DX_WHEN ", 112) AS C, CONVERT(VARCHAR(19), " DX_WHEN ", 120) AS D,"
              " CONVERT(VARCHAR(23), " DX_WHEN ", 121) AS E, CONVERT(VARCHAR(10), " DX_WHEN ", 120) AS F",
     .rows = "01/05/2024|05/01/2024|20240105|2024-01-05 13:04:09|2024-01-05 13:04:09.123|2024-01-05"},
    {.name = "CONVERT of a date to text without a style", .setup = "", .run = "",
     .query = "SELECT CONVERT(VARCHAR(30), " DX_WHEN ") AS A, CONVERT(VARCHAR(30), CAST('2024-01-05 09:04' AS DATETIME))"
              " AS B",
     .rows = "Jan  5 2024  1:04PM|Jan  5 2024  9:04AM"},
    {.name = "CAST of a date to text", .setup = "", .run = "",
     .query = "SELECT CAST(CAST('2024-12-25' AS DATETIME) AS VARCHAR(20)) AS C", .rows = "Dec 25 2024 12:00AM",
     .engine = "2024-12-25 00:00:00",
     .why = "Babelfish's CAST writes an ISO date (its CONVERT without a style writes SQL Server's)"},
    {.name = "CONVERT of text to a date with a style", .setup = "", .run = "",
     .query = "SELECT CONVERT(DATETIME, '05/01/2024', 103) AS A, CONVERT(DATETIME, '01/05/2024', 101) AS B,"
              " CONVERT(DATETIME, '20240105', 112) AS C, CONVERT(DATETIME, '2024-01-05 10:11:12.123', 121) AS E",
     .rows = "2024-01-05 00:00:00.000|2024-01-05 00:00:00.000|2024-01-05 00:00:00.000|2024-01-05 10:11:12.123"},
    {.name = "CONVERT of text to a DATE with a style", .setup = "", .run = "",
     .query = "SELECT CONVERT(DATE, '2024-01-05 10:00:00', 120) AS D", .rows = "2024-01-05", .engine = kError,
     .why = "Babelfish 4.2 fails it (schema \"regexp_pg_catalog\" does not exist)"},
    {.name = "CONVERT of text and numbers", .setup = "", .run = "",
     .query = "SELECT CONVERT(VARCHAR(10), '2024/01/05', 112) AS A, CONVERT(INT, '12') AS B,"
              " CONVERT(DECIMAL(10,2), '2.675') AS C, CONVERT(VARCHAR(5), 2.675) AS D",
     .rows = "2024/01/05|12|2.68|2.675", .exact = true},
    {.name = "CONVERT of an impossible date fails", .setup = "", .run = "",
     .query = "SELECT CONVERT(DATETIME, '31/02/2024', 103) AS X", .rows = kError},
    {.name = "DATEADD", .setup = "", .run = "",
     .query = "SELECT DATEADD(month, 1, CAST('2024-01-31' AS DATETIME)) AS A, DATEADD(day, -1, CAST('2024-03-01' AS DATE))"
              " AS B, DATEADD(year, 1, CAST('2024-02-29' AS DATETIME)) AS C, DATEADD(hour, 25, CAST('2024-01-05 10:00' AS"
              " DATETIME)) AS D, DATEADD(dd, 1.9, CAST('2024-01-05' AS DATETIME)) AS E, DATEADD(mi, -90, CAST('2024-01-05'"
              " AS DATETIME)) AS F, DATEADD(quarter, 1, CAST('2024-11-30' AS DATETIME)) AS G",
     .rows = "2024-02-29 00:00:00.000|2024-02-29|2025-02-28 00:00:00.000|2024-01-06 11:00:00.000|"
             "2024-01-06 00:00:00.000|2024-01-04 22:30:00.000|2025-02-28 00:00:00.000"},
    {.name = "DATEADD on a yyyy/mm/dd text", .setup = "", .run = "", .query = "SELECT DATEADD(day, 30, '2024/01/05') AS A",
     .rows = "2024-02-04 00:00:00.000"},
    {.name = "DATEDIFF counts the boundaries crossed", .setup = "", .run = "",
     .query = "SELECT DATEDIFF(year, '2023-12-31', '2024-01-01') AS A, DATEDIFF(month, '2024-01-31', '2024-02-01') AS B,"
              " DATEDIFF(day, '2024-01-01 23:59', '2024-01-02 00:01') AS C, DATEDIFF(hour, '2024-01-01 10:59',"
              " '2024-01-01 11:00') AS F, DATEDIFF(day, '2024-03-01', '2024-02-01') AS G,"
              " DATEDIFF(minute, '2024-01-01 10:00:59', '2024-01-01 10:01:00') AS I",
     .rows = "1|1|1|1|-29|1"},
    {.name = "DATEDIFF of weeks and quarters counts their boundaries", .setup = "", .run = "",
     .query = "SELECT DATEDIFF(week, '2005-12-31 23:59:59.997', '2006-01-01 00:00:00.000') AS W,"
              " DATEDIFF(quarter, '2005-12-31 23:59:59.997', '2006-01-01 00:00:00.000') AS Q,"
              " DATEDIFF(week, '2024-01-07', '2024-01-13') AS E, DATEDIFF(quarter, '2024-03-31', '2024-04-01') AS H",
     .rows = "1|1|0|1", .engine = "0|0|1|0",
     .why = "SQL Server counts the Sundays and quarter starts crossed (its documentation: a Saturday to the Sunday "
            "after it is 1 week); Babelfish counts otherwise"},
    {.name = "DATEDIFF of the ERP's date texts", .setup = kOrders, .run = "",
     .query = "SELECT [OrderId], DATEDIFF(day, [DocDate], '2024/02/10') AS D FROM dxOrders WHERE [CO] = '01'"
              " ORDER BY [OrderId]",
     .rows = "100|36;101|0;102|41"},
    {.name = "DATEPART", .setup = "", .run = "",
     .query = "SELECT DATEPART(weekday, '2024-01-07') AS A, DATEPART(dayofyear, '2024-12-31') AS B,"
              " DATEPART(week, '2024-01-06') AS C, DATEPART(week, '2024-01-07') AS D, DATEPART(quarter, '2024-05-01') AS E,"
              " DATEPART(iso_week, '2024-12-30') AS F, DATEPART(hour, '2024-01-01 13:45:10') AS J,"
              " DATEPART(minute, '2024-01-01 13:45:10') AS K",
     .rows = "1|366|1|2|2|1|13|45"},
    {.name = "YEAR, MONTH and DAY of the ERP's date texts", .setup = kOrders, .run = "",
     .query = "SELECT YEAR([DocDate]) AS Y, MONTH([DocDate]) AS M, DAY([DocDate]) AS D FROM dxOrders"
              " WHERE [CO] = '01' ORDER BY [OrderId]",
     .rows = "2024|1|5;2024|2|10;2023|12|31"},
    {.name = "YEAR, MONTH and DAY of a text literal", .setup = "", .run = "",
     .query = "SELECT YEAR('2024/02/29') AS G, MONTH('2024/02/29') AS H, DAY('2024/02/29') AS I", .rows = "2024|2|29",
     .engine = kError, .why = "Babelfish 4.2 fails it (could not determine polymorphic type)"},
    {.name = "EOMONTH", .setup = "", .run = "",
     .query = "SELECT EOMONTH('2024-02-10') AS A, EOMONTH(CAST('2024-01-31' AS DATETIME), 1) AS B,"
              " EOMONTH('2023-12-15', -1) AS C",
     .rows = "2024-02-29|2024-02-29|2023-11-30"},
    {.name = "a number as a DATETIME counts days from 1900-01-01", .setup = "", .run = "",
     .query = "SELECT CAST(0 AS DATETIME) AS A, CAST(1.5 AS DATETIME) AS B,"
              " CAST(CAST('1900-01-03' AS DATETIME) AS FLOAT) AS C, CAST('2024-01-05' AS DATETIME) - 1 AS D",
     .rows = "1900-01-01 00:00:00.000|1900-01-02 12:00:00.000|2|2024-01-04 00:00:00.000"},
    {.name = "an unknown date part fails", .setup = "", .run = "",
     .query = "SELECT DATEDIFF(fortnight, '2024-01-01', '2024-02-01') AS X", .rows = kError},
    {.name = "a text that is no date fails DATEADD", .setup = "", .run = "",
     .query = "SELECT DATEADD(day, 1, 'tomorrow') AS X", .rows = kError, .engine = kAnyDate,
     .why = "Babelfish takes PostgreSQL's date words ('tomorrow' is a date); SQL Server fails"},
};

// ---- running a case -----------------------------------------------------------

// The SQLite form of the cases' CREATE TABLE statements, as the build
// derives the schema's (text under SQL Server's collation, DECIMAL as its
// exact text, IDENTITY as AUTOINCREMENT).
std::string sqliteDdl(const std::string& tsql) {
    // Only the one statement of the case is parsed, under the script name "case". ddl_Resolve
    // takes the whole vector, and the single script is read back from index 0.
    std::vector<DdlScript> scripts{ddl_Parse(tsql, "case")};
    ddl_Resolve(scripts);
    return ddl_SqliteScript(scripts[0]);
}

// The setup's statements: CREATE TABLE statements and the rest.
void splitSetup(const std::string& setup, std::vector<std::string>& creates, std::string& rest,
                std::vector<std::string>& tables) {
    // Walks the setup one statement at a time. For kTAndU, creates ends up as the dxT and dxU
    // statements, tables as dxT and dxU, and rest as the two INSERTs.
    size_t start = 0;
    while (start < setup.size()) {
        size_t end = setup.find(";\n", start);
        // A last statement without ";\n" runs to the end of the text.
        if (end == std::string::npos) end = setup.size();
        const std::string stmt = sfg_Trim(setup.substr(start, end - start));
        // This skips the two terminator characters. After the last statement start passes the
        // size, which ends the loop.
        start = end + 2;
        // Blank pieces, from an empty setup or text after the last terminator, are skipped.
        if (stmt.empty()) continue;
        std::smatch m;
        // Anchored to the start of the statement, the pattern captures a plain word as the table
        // name.
        if (std::regex_search(stmt, m, std::regex(R"(^CREATE TABLE (\w+))"))) {
            creates.push_back(stmt);
            // Names are kept in creation order, so runCase can drop them in reverse.
            tables.push_back(m[1]);
        } else {
            // Other statements get their terminator back, so rest runs as one batch.
            rest += stmt + " ;\n";
        }
    }
}

// An empty string gives no parameters. "K=5|V=it's" gives K with text "5" and V with text "it's".
SqlParams paramsOf(const std::string& pairs) {
    SqlParams out;
    size_t start = 0;
    while (start < pairs.size()) {
        size_t end = pairs.find('|', start);
        if (end == std::string::npos) end = pairs.size();
        const std::string pair = pairs.substr(start, end - start);
        const size_t eq = pair.find('=');
        SqlParam p;
        // The name is stored without a colon, as the pairs are written.
        p.name = pair.substr(0, eq);
        p.type = SqlParam::Type::Text;
        p.text = pair.substr(eq + 1);
        out.push_back(p);
        start = end + 1;
    }
    return out;
}

// A cell as compared: a decimal number ("12.5000", "1.0e-05") as the double
// the service reads, with 15 significant digits. Whole numbers stay as
// they are, so a text "01" is never taken for the number 1.
std::string normalised(const std::optional<std::string>& cell, bool exact) {
    // NULL renders as "<null>" whether or not the case is exact.
    if (!cell) return "<null>";
    if (exact) return *cell;
    // Matches an optional minus, then digits with an optional point and fraction or a point and
    // digits, then an optional exponent.
    static const std::regex number(R"(-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
    // Only cells with a point or an exponent are converted. "01" and "100" stay as they are, and
    // "2024/01/05" fails the match and stays text. "12.5000" and "12.5" both go through strtod to
    // 12.5, so they come out as the same text.
    if (cell->find_first_of(".eE") != std::string::npos && std::regex_match(*cell, number))
        return number_FixedText(std::strtod(cell->c_str(), nullptr));
    return *cell;
}

// The flattened result of a case, kept per side for comparison.
struct Outcome {
    std::string rows;                  // "a|b;c|d", kError or kRefused
    std::vector<std::string> columns;
    std::string message;               // the error text
};

// Rebuilds the case's tables, runs the setup rows, then the batch if there is one, then the query.
// The rows are flattened as in the table, or the outcome is kError or kRefused. embedded selects
// SQLite DDL for the CREATE statements; everything else goes to db as T-SQL.
Outcome runCase(Database& db, const Case& c, bool embedded) {
    Outcome o;
    std::vector<std::string> creates, tables;
    std::string inserts;
    splitSetup(c.setup, creates, inserts, tables);
    try {
        // Each run starts from fresh tables on a reused file or engine. Dropping in reverse order
        // of creation removes later tables before earlier ones.
        for (auto t = tables.rbegin(); t != tables.rend(); ++t) db.execute("DROP TABLE IF EXISTS " + *t);
        // The engine side runs the T-SQL CREATE unchanged.
        for (const std::string& create : creates) db.execute(embedded ? sqliteDdl(create) : create);
        if (!inserts.empty()) db.execute(inserts);
    } catch (const DbError& e) {
        ADD_FAILURE() << c.name << ": setup failed: " << e.what();
        o.rows = "SETUP FAILED";
        return o;
    }
    // Parsed once, so the run and the query bind the same values.
    const SqlParams params = paramsOf(c.params);
    if (c.runFails) {
        // The batch is expected to fail and roll back. The query below must then see the state
        // that the rollback left.
        try {
            db.execute(c.run, params);
            ADD_FAILURE() << c.name << ": the run did not fail";
        } catch (const DbError&) {
            // Rolled back, as the case expects.
        }
    }
    try {
        // *c.run is false for the empty string, so cases without a batch skip it. A failing batch
        // here is reported as the case's error.
        if (*c.run && !c.runFails) db.execute(c.run, params);
        // The query gets the same parameters, so :Name in a SELECT case binds as well.
        const ResultSet rs = db.query(c.query, params);
        o.columns = rs.columns;
        // Rows are joined with ";" and cells with "|", in the same form as the table's answers.
        for (size_t r = 0; r < rs.rows.size(); ++r) {
            if (r) o.rows += ";";
            for (size_t k = 0; k < rs.rows[r].size(); ++k) {
                if (k) o.rows += "|";
                o.rows += normalised(rs.rows[r][k], c.exact);
            }
        }
    } catch (const DbError& e) {
        o.message = e.what();
        // Refusals are told apart by "for SQLite" in the error text. Any other DbError counts as a
        // plain error, whatever the engine's own message says.
        o.rows = o.message.find("for SQLite") != std::string::npos ? kRefused : kError;
    }
    return o;
}

// The embedded backend's expected answer, SQL Server's unless the case names another.
std::string expectedEmbedded(const Case& c) { return c.embedded ? c.embedded : c.rows; }
// The test engine's expected answer, SQL Server's unless the case names another.
std::string expectedEngine(const Case& c) { return c.engine ? c.engine : c.rows; }

class TsqlDifferential : public ::testing::Test {
protected:
    // Each call makes a new SQLite file in tmp; the one-line script creates it before
    // makeSqliteDatabase opens it.
    std::unique_ptr<Database> embedded(const std::string& name) {
        const std::string file = tmp.file(name + ".db");
        test::runSqliteScript(file, "PRAGMA user_version = 1;");
        auto db = makeSqliteDatabase(file);
        db->open();
        return db;
    }
    // Every case file lives in this directory for the fixture's lifetime.
    test::TempDir tmp;
};

// Holds pointers into the two static tables, kCases first, so the case numbers used in file names
// follow that order.
std::vector<const Case*> allCases() {
    std::vector<const Case*> out;
    for (const Case& c : kCases) out.push_back(&c);
    for (const Case& c : kTypedCases) out.push_back(&c);
    return out;
}

TEST_F(TsqlDifferential, EmbeddedGivesSqlServersAnswers) {
    int n = 0;
    for (const Case* cp : allCases()) {
        const Case& c = *cp;
        SCOPED_TRACE(c.name);
        // The counter gives every case its own database file.
        const std::string file = tmp.file("case" + std::to_string(++n) + ".db");
        test::runSqliteScript(file, "PRAGMA user_version = 1;");
        auto db = makeSqliteDatabase(file);
        db->open();
        // true selects the SQLite DDL for the embedded backend.
        const Outcome direct = runCase(*db, c, true);
        EXPECT_EQ(direct.rows, expectedEmbedded(c)) << c.query << "\n" << direct.message;
        // A refusal must name the statement it refuses, as the table's refused cases expect.
        if (direct.rows == kRefused) {
            // The refusal names the statement.
            EXPECT_NE(direct.message.find("statement"), std::string::npos) << direct.message;
        }
        // The same through the SQLite ODBC driver, which loads the extension.
        db->close();
        // The same file is opened through the SQLite ODBC driver after the direct handle is
        // closed. runCase's drops make this run start from fresh tables despite the first run's
        // writes.
        auto odbc = makeDatabase(DbLocation{"ODBC:SQLite3", "", file, "", "", "", ""});
        odbc->open();
        const Outcome viaOdbc = runCase(*odbc, c, true);
        // Both SQLite paths must give the same answer, the one the table expects.
        EXPECT_EQ(viaOdbc.rows, expectedEmbedded(c)) << "through ODBC: " << c.query << "\n" << viaOdbc.message;
    }
}

TEST_F(TsqlDifferential, EngineAgreesWithTheEmbeddedBackend) {
    // Skips this test when no T-SQL engine connection is configured.
    TOBRIX_REQUIRE_TSQL();
    // One engine connection serves every case; runCase's drops before each setup keep cases from
    // seeing each other's tables.
    auto engine = test::openTsql();
    int n = 0, compared = 0;
    for (const Case* cp : allCases()) {
        const Case& c = *cp;
        SCOPED_TRACE(c.name);
        // A new embedded file per case, via the fixture helper.
        auto db = embedded("engine-case" + std::to_string(++n));
        const Outcome mine = runCase(*db, c, true);
        const Outcome theirs = runCase(*engine, c, false);
        // A date that depends on the day of the run cannot be compared as text, so only its shape
        // is checked.
        if (expectedEngine(c) == kAnyDate)
            EXPECT_TRUE(std::regex_match(theirs.rows, std::regex(R"(\d{4}-\d\d-\d\d[ 0-9:.]*)"))) << theirs.rows;
        else
            EXPECT_EQ(theirs.rows, expectedEngine(c)) << "T-SQL engine: " << c.query << "\n" << theirs.message;
        // Only cases that neither side overrides are compared directly and counted.
        if (!c.embedded && !c.engine) {
            // Row by row, with the column names the service reads fields by.
            EXPECT_EQ(mine.rows, theirs.rows) << c.query << "\n" << mine.message << "\n" << theirs.message;
            // Column names are compared only when both sides return the same number of columns.
            if (mine.columns.size() == theirs.columns.size()) {
                for (size_t k = 0; k < mine.columns.size(); ++k) {
                    // Only identifier-shaped names are checked, without regard to case, since the
                    // service reads fields by these names.
                    if (std::regex_match(mine.columns[k], std::regex(R"([A-Za-z_]\w*)"))) {
                        EXPECT_TRUE(sfg_SameText(mine.columns[k], theirs.columns[k]))
                            << mine.columns[k] << " / " << theirs.columns[k];
                    }
                }
            }
            ++compared;
        }
    }
    // The engine keeps its tables after the run, so every table the setup constants create is
    // dropped here.
    std::vector<std::string> tables = {"dxPeople", "dxOrders", "dxU", "dxT", "dxMoney"};
    for (const std::string& t : tables) engine->execute("DROP TABLE IF EXISTS " + t);
    // Requiring more than 50 direct comparisons keeps the test from passing while most cases have
    // moved into overrides.
    EXPECT_GT(compared, 50);
}

}  // namespace
}  // namespace tobrix
