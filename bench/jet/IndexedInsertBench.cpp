// Inserting 100,000 rows in one transaction into a table with a primary key and two secondary
// indexes (one on a text column): the engine's writer keeping its indexes, against SQLite doing
// the same inserts into a table with the same indexes, side by side.
//
//   jet_insert_bench --benchmark_counters_tabular=true
//
// TAMSEL_BENCH_ROWS overrides the number of rows. The keys come in a shuffled order, so that
// entries go into the middle of the trees, not only at their ends. Each iteration starts from
// a new, empty file (made outside the timing) in the temporary folder.
#include "platform/jet/writer/DatabaseWriter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using namespace tamsel;
using namespace tamsel::jet;
using namespace tamsel::jet::writer;

std::int64_t rowCount()
{
    const char* text = std::getenv("TAMSEL_BENCH_ROWS");
    return text ? std::atoll(text) : 100000;
}

std::vector<std::int64_t> shuffledKeys()
{
    std::vector<std::int64_t> keys(static_cast<std::size_t>(rowCount()));
    std::iota(keys.begin(), keys.end(), std::int64_t(1));
    std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
    return keys;
}

std::string nameOf(std::int64_t key) { return "Customer " + std::to_string((key * 7919) % 100003); }
double scoreOf(std::int64_t key) { return double((key * 31) % 1000) / 8.0; }

std::string scratchPath(const char* kind)
{
    return (std::filesystem::temp_directory_path()
            / ("tamsel-insert-bench-" + std::to_string(::getpid()) + "-" + kind))
        .string();
}

void BM_JetInsertWithIndexes(benchmark::State& state)
{
    const std::vector<std::int64_t> keys = shuffledKeys();
    const std::string path = scratchPath("jet.mdb");
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        DatabaseWriter::createDatabase(path);
        auto writer = DatabaseWriter::open(path);
        auto column = [](const char* name, format::ColumnType type, std::uint16_t size = 0) {
            NewColumn c;
            c.name = name;
            c.type = type;
            c.size = size;
            return c;
        };
        writer->createTable(NewTable{"t", {column("id", format::ColumnType::Long), column("name", format::ColumnType::Text, 40),
                                           column("score", format::ColumnType::Double)}});
        writer->createIndexes("t", {NewIndex{"PrimaryKey", {{"id", true}}, true, true}, NewIndex{"name", {{"name", true}}},
                                    NewIndex{"score", {{"score", true}}}});
        state.ResumeTiming();
        writer->begin();
        std::vector<Value> values(3);
        for (const std::int64_t key : keys) {
            values[0] = key;
            values[1] = nameOf(key);
            values[2] = scoreOf(key);
            writer->insertRow("t", values);
        }
        writer->commit();
        writer->flush();
    }
    std::filesystem::remove(path);
    state.counters["rows"] = double(rowCount());
    state.counters["rows/s"] = benchmark::Counter(double(rowCount()), benchmark::Counter::kIsIterationInvariantRate);
}

void check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_SqliteInsertWithIndexes(benchmark::State& state)
{
    const std::vector<std::int64_t> keys = shuffledKeys();
    const std::string path = scratchPath("sqlite.db");
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        check(db, sqlite3_open(path.c_str(), &db));
        // A primary key of its own (not the rowid), as the Jet table has.
        check(db, sqlite3_exec(db,
                               "CREATE TABLE t (id INTEGER NOT NULL, name TEXT, score REAL, PRIMARY KEY (id)) WITHOUT ROWID;"
                               "CREATE INDEX t_name ON t (name); CREATE INDEX t_score ON t (score);",
                               nullptr, nullptr, nullptr));
        sqlite3_stmt* insert = nullptr;
        check(db, sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert, nullptr));
        state.ResumeTiming();
        check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
        for (const std::int64_t key : keys) {
            const std::string name = nameOf(key);
            sqlite3_bind_int64(insert, 1, key);
            sqlite3_bind_text(insert, 2, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, scoreOf(key));
            check(db, sqlite3_step(insert));
            sqlite3_reset(insert);
        }
        check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
        state.PauseTiming();
        sqlite3_finalize(insert);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
    state.counters["rows"] = double(rowCount());
    state.counters["rows/s"] = benchmark::Counter(double(rowCount()), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_JetInsertWithIndexes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteInsertWithIndexes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
