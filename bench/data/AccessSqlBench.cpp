// Access SQL through the provider:
//   BM_TranslateAndPrepare100SavedQueries  translating and preparing every query of a set of
//       100 saved queries (selects with joins and functions, aggregates, unions, crosstabs,
//       parameter queries, queries of queries) over a small Jet file, as the storage does
//       when it opens a file;
//   BM_SumCurrencyByText/Jet and /Sqlite  "SELECT Region, Sum(CCur(Amount)) ... GROUP BY
//       Region" over the same 1,000,000 rows in a Jet file and in an SQLite file, both opened
//       through the provider's storage and read to the end.
//
//   build-bench/bench/access_sql_bench --benchmark_counters_tabular=true
//
// TAMSEL_BENCH_ROWS overrides the number of rows; the files are made once per run in a fresh
// temporary folder and removed at the end.

#include "platform/data/JetStorage.h"
#include "platform/data/SavedQueries.h"
#include "platform/data/StorageFactory.h"
#include "platform/jet/AccessSql.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using namespace tamsel;

// Text that atoll cannot read counts as 0 rows. BM_SumCurrencyByText needs at least 12, one for
// each region, or runToEnd skips it.
long long rowCount()
{
    const char* text = std::getenv("TAMSEL_BENCH_ROWS");
    return text ? std::atoll(text) : 1000000;
}

// The rows pick a region with i % 12 and runToEnd expects 12 groups, so a name added here means
// changing those numbers too.
const char* const kRegions[] = {"North", "South", "East", "West", "Centre", "Islands", "Coast", "Hills",
                                "Lakes", "Plains", "Valley", "Forest"};

// Spreads whole cents from 0 to 9,999.99 and adds nothing, half a cent or a cent in turn: record 1
// gives 79.19 + 0.005 = 79.195, record 2 gives 158.38 + 0.01 = 158.39. Both files use it, so their
// sums run over the same amounts.
double amountOf(long long i) { return double((i * 7919) % 1000000) / 100.0 + 0.005 * double(i % 3); }

void makeJet(const std::string& path, long long rows)
{
    using jet::format::ColumnType;
    jet::writer::DatabaseWriter::createDatabase(path);
    auto writer = jet::writer::DatabaseWriter::open(path);
    auto column = [](const char* name, ColumnType type, std::uint16_t size = 0) {
        jet::writer::NewColumn c;
        c.name = name;
        c.type = type;
        c.size = size;
        return c;
    };
    writer->createTable(jet::writer::NewTable{
        "Sales", {column("Id", ColumnType::Long), column("Region", ColumnType::Text, 20),
                  column("Amount", ColumnType::Double), column("Sold", ColumnType::DateTime)}});
    writer->begin();
    std::vector<jet::Value> values(4);
    for (long long i = 0; i < rows; ++i) {
        values[0] = std::int64_t{i};
        values[1] = std::string(kRegions[i % 12]);
        values[2] = amountOf(i);
        // Sold runs through 1,000 consecutive days and starts again. The SQLite file has one fixed
        // date instead, which does not matter to the sum, as that query reads Region and Amount
        // alone.
        values[3] = jet::DateTime{43831.0 + double(i % 1000)};
        writer->insertRow("Sales", values);
    }
    writer->commit();
    writer->flush();
}

void makeSqlite(const std::string& path, long long rows)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE Sales (Id INTEGER, Region TEXT, Amount REAL, Sold TEXT); BEGIN", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Sales VALUES (?, ?, ?, '2020-01-01 00:00:00')", -1, &insert, nullptr);
    for (long long i = 0; i < rows; ++i) {
        sqlite3_bind_int64(insert, 1, i);
        // SQLITE_STATIC lets SQLite keep the pointer without a copy; the region names live as long
        // as the program.
        sqlite3_bind_text(insert, 2, kRegions[i % 12], -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 3, amountOf(i));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Owns the temporary folder and the three files in it. The constructor must set folder_ before it
// asks for a path, because the path methods build on it.
class Files {
public:
    Files()
    {
        // mkdtemp replaces the six X's in place, so it needs a writable string, which then holds
        // the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "tamsel-access-sql-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        makeJet(jet(), rowCount());
        makeSqlite(sqlite(), rowCount());
        // This file has 1,000 rows whatever TAMSEL_BENCH_ROWS says: the saved queries are prepared
        // over it but not run.
        makeJet(small(), 1000);
    }
    ~Files()
    {
        // With an error_code, remove_all reports a file system error instead of throwing it out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string jet() const { return (folder_ / "sales.mdb").string(); }
    std::string sqlite() const { return (folder_ / "sales.sqlite").string(); }
    std::string small() const { return (folder_ / "small.mdb").string(); }

private:
    std::filesystem::path folder_;
};

// The files are built on the first call and removed at normal program exit. Both benchmarks make
// that call before their timed loops, so the building is not measured; running either one builds
// all three files.
const Files& files()
{
    static const Files instance;
    return instance;
}

// Ten kinds of saved query, ten of each; the later ones of a kind use the earlier ones.
std::vector<jet::SavedQuery> hundredQueries()
{
    // The position in this list becomes the number in the query's name, so Kind0 and Kind5 in the
    // last entry mean the first and sixth entries; moving entries breaks those references. {n}
    // stands for the variant number.
    const std::vector<std::pair<jet::QueryKind, std::string>> kinds = {
        {jet::QueryKind::Select, "SELECT Id, UCase(Region) AS R, Format(Sold, \"yyyy-mm\") AS M FROM Sales WHERE Amount > {n}"},
        {jet::QueryKind::Select,
         "SELECT Region, Sum(CCur(Amount)) AS Total, Count(*) AS N FROM Sales GROUP BY Region HAVING Count(*) > {n}"},
        {jet::QueryKind::Select,
         "SELECT a.Id, b.Region FROM (Sales AS a INNER JOIN Sales AS b ON a.Id = b.Id) LEFT JOIN Sales AS c ON "
         "c.Id = a.Id + 1 WHERE a.Region Like \"N*\" AND a.Id Between {n} And {n} + 100"},
        {jet::QueryKind::Union, "SELECT Region FROM Sales WHERE Id < {n} UNION SELECT Region FROM Sales WHERE Id > 900"},
        {jet::QueryKind::CrossTab,
         "TRANSFORM Sum(Amount) SELECT Region FROM Sales WHERE Id < {n} GROUP BY Region PIVOT Year(Sold)"},
        {jet::QueryKind::Select, "PARAMETERS [From] DateTime, [Least] Currency; SELECT Id FROM Sales "
                                 "WHERE Sold >= [From] AND Amount >= [Least] AND Id > {n}"},
        {jet::QueryKind::Select, "SELECT Id, IIf(Amount > 100, \"big\", \"small\") & \"-\" & Nz(Region, \"?\") AS Label, "
                                 "DateDiff(\"ww\", Sold, #1/1/2024#) AS Weeks FROM Sales WHERE Id Mod 7 = {n} Mod 7"},
        {jet::QueryKind::Select, "SELECT TOP 10 Id, Round(Amount, 1) AS A FROM Sales ORDER BY Amount DESC, 1"},
        {jet::QueryKind::Select, "SELECT Region, Avg(Amount) AS Mean, StDev(Amount) AS Spread, First(Id) AS F "
                                 "FROM Sales WHERE Region In (\"North\", \"South\") AND Id > {n} GROUP BY Region"},
        {jet::QueryKind::Select, "SELECT * FROM [Kind0 {n}] WHERE Id IN (SELECT Id FROM [Kind5 {n}]) AND "
                                 "Id = [Forms]![Sales]![Id]"},
    };
    std::vector<jet::SavedQuery> queries;
    // Variants are the outer loop, so a query comes after the ones it reads: Kind9 3 has index 39,
    // while Kind0 3 and Kind5 3 have 30 and 35.
    for (int variant = 0; variant < 10; ++variant)
        for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
            jet::SavedQuery query;
            query.name = "Kind" + std::to_string(kind) + " " + std::to_string(variant);
            query.kind = kinds[kind].first;
            std::string sql = kinds[kind].second;
            // Searches from the start each time and ends because the digits put in hold no {n}.
            // Variant 4 turns "Between {n} And {n} + 100" into "Between 4 And 4 + 100".
            for (std::size_t at; (at = sql.find("{n}")) != std::string::npos;)
                sql.replace(at, 3, std::to_string(variant));
            query.sql = sql;
            queries.push_back(std::move(query));
        }
    return queries;
}

void BM_TranslateAndPrepare100SavedQueries(benchmark::State& state)
{
    auto storage = data::openJetStorage(files().small(), {});
    // The callback describes source tables by name. It knows Sales alone and returns nullopt for
    // other names; its columns must agree with those makeJet creates.
    data::SavedQueries saved(storage->connection(), files().small(), hundredQueries(),
                             [](const std::string& name) -> std::optional<std::vector<jet::SourceColumn>> {
                                 if (name != "Sales")
                                     return std::nullopt;
                                 return std::vector<jet::SourceColumn>{{"Id", jet::SqlType::Integer},
                                                                       {"Region", jet::SqlType::Text},
                                                                       {"Amount", jet::SqlType::Double},
                                                                       {"Sold", jet::SqlType::Date}};
                             });
    const std::vector<jet::SavedQuery> queries = saved.queries();
    for (auto _ : state) {
        for (const jet::SavedQuery& query : queries) {
            const data::AccessSqlStatement statement = saved.statement(query.name);
            sqlite3_stmt* prepared = nullptr;
            // A failed prepare marks the benchmark as skipped and leaves prepared null, which
            // sqlite3_finalize accepts; the remaining queries of this pass are still tried.
            if (sqlite3_prepare_v2(storage->connection(), statement.sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK)
                state.SkipWithError(sqlite3_errmsg(storage->connection()));
            sqlite3_finalize(prepared);
        }
    }
    state.counters["queries"] = double(queries.size());
}
BENCHMARK(BM_TranslateAndPrepare100SavedQueries)->Unit(benchmark::kMillisecond);

const char kSumByRegion[] = "SELECT Region, Sum(CCur(Amount)) AS Total FROM Sales GROUP BY Region";

// Prepares, steps and finalizes on every call, so the timing covers compiling the SQL as well as
// reading the rows, but not the translation, which the caller does once before its loop.
void runToEnd(benchmark::State& state, data::Storage& storage, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(storage.connection(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(storage.connection()));
        return;
    }
    int groups = 0;
    // An error ends this loop just as the end of the rows does; before the twelfth row it shows as
    // a wrong count below.
    while (sqlite3_step(statement) == SQLITE_ROW)
        ++groups;
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(groups);
    if (groups != 12)
        state.SkipWithError("the query did not give one row per region");
}

void BM_SumCurrencyByText(benchmark::State& state)
{
    const bool jetFile = state.range(0) == 0;
    state.SetLabel(jetFile ? "Jet file" : "SQLite file");
    auto storage = data::openStorage(jetFile ? files().jet() : files().sqlite(), {});
    // The Jet storage translates with the file's schema; the SQLite file gets the same
    // translation, made without one.
    const std::string sql = jetFile ? storage->accessSqlStatement(kSumByRegion, nullptr)->sql
                                    : jet::accessSqlToSqlite(kSumByRegion).sql;
    for (auto _ : state)
        runToEnd(state, *storage, sql);
    state.counters["rows"] = double(rowCount());
}
BENCHMARK(BM_SumCurrencyByText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
