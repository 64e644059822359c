// Reading a table straight through: with the engine alone (every column of every row decoded),
// and through the storage's SQLite virtual table (SELECT * with every cell fetched as text).
//
// The file and table come from TAMSEL_BENCH_MDB / TAMSEL_BENCH_TABLE, by default the largest
// table of the shared fixtures. A million-row file is made with
//   jet_writer_bench --make FILE 1000000
// (its table is "Rows"). Whole commands side by side:
//   hyperfine 'tamsel-mdb export --mdbtools FILE TABLE >/dev/null' 'mdb-export FILE TABLE >/dev/null'
#include "platform/data/JetStorage.h"
#include "platform/jet/Database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

namespace {

using namespace tamsel;

std::string benchFile()
{
    if (const char* file = std::getenv("TAMSEL_BENCH_MDB"))
        return file;
    return std::string(TAMSEL_BENCH_FIXTURES) + "/test2V2000.mdb";
}

std::string benchTable()
{
    if (const char* table = std::getenv("TAMSEL_BENCH_TABLE"))
        return table;
    return std::getenv("TAMSEL_BENCH_MDB") ? "Rows" : "MSP_PROJECTS";
}

void BM_OpenDatabase(benchmark::State& state)
{
    const std::string file = benchFile();
    for (auto _ : state) {
        auto database = jet::Database::open(file);
        benchmark::DoNotOptimize(database->catalog().size());
    }
}
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond);

void BM_EngineScanAllColumns(benchmark::State& state)
{
    auto database = jet::Database::open(benchFile());
    const auto table = database->table(benchTable());
    std::int64_t rows = 0;
    for (auto _ : state) {
        jet::TableScan scan(*database, table);
        while (scan.next()) {
            for (std::size_t i = 0; i < table->columns.size(); ++i)
                benchmark::DoNotOptimize(scan.value(i));
            ++rows;
        }
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_EngineScanAllColumns)->Unit(benchmark::kMillisecond);

void BM_SqlSelectAllAsText(benchmark::State& state)
{
    auto storage = data::openJetStorage(benchFile(), {});
    const std::string sql = "SELECT * FROM [" + benchTable() + "]";
    std::int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(storage->connection(), sql.c_str(), -1, &statement, nullptr);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, i));
            ++rows;
        }
        sqlite3_finalize(statement);
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_SqlSelectAllAsText)->Unit(benchmark::kMillisecond);

void BM_SqlRowidLookup(benchmark::State& state)
{
    auto storage = data::openJetStorage(benchFile(), {});
    sqlite3_stmt* last = nullptr;
    sqlite3_prepare_v2(storage->connection(), ("SELECT max(rowid) FROM [" + benchTable() + "]").c_str(), -1, &last, nullptr);
    sqlite3_step(last);
    const sqlite3_int64 rowid = sqlite3_column_int64(last, 0);
    sqlite3_finalize(last);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(storage->connection(), ("SELECT * FROM [" + benchTable() + "] WHERE rowid = ?").c_str(), -1,
                       &statement, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(statement, 1, rowid);
        benchmark::DoNotOptimize(sqlite3_step(statement));
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
}
BENCHMARK(BM_SqlRowidLookup)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
