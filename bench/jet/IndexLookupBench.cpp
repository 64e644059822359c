// An equality lookup through the provider ("SELECT * FROM t WHERE id = ?") on a 1,000,000-row
// Jet table: on a Long column with an index, and on a column with the same values and none.
//
//   jet_index_bench --benchmark_counters_tabular=true
//
// TAMSEL_BENCH_ROWS overrides the number of rows. The file and its index are written by the
// engine's writer, once per run in the temporary folder, and removed at the end.
#include "platform/data/JetStorage.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using namespace tamsel;
using namespace tamsel::jet;
using namespace tamsel::jet::writer;

// Times one equality query against two columns holding equal values, where only one column has an
// index. The first lookup builds a temporary Jet table through the writer, and both benchmarks
// then share that file and its SQLite connection. Each iteration binds a stored key, steps to the
// end and resets the statement. The row count is read from the environment at each use, so it must
// not change during a run.
std::int64_t rowCount()
{
    const char* text = std::getenv("TAMSEL_BENCH_ROWS");
    return text ? std::atoll(text) : 1000000;
}

class Fixture {
public:
    Fixture()
    {
        path_ = (std::filesystem::temp_directory_path() / ("tamsel-index-bench-" + std::to_string(::getpid()) + ".mdb")).string();
        DatabaseWriter::createDatabase(path_);
        {
            // This scope ends the writer before openJetStorage opens the same path below.
            auto writer = DatabaseWriter::open(path_);
            auto column = [](const char* name, format::ColumnType type, std::uint16_t size = 0) {
                NewColumn c;
                c.name = name;
                c.type = type;
                c.size = size;
                return c;
            };
            writer->createTable(NewTable{"t", {column("id", format::ColumnType::Long), column("plain", format::ColumnType::Long),
                                               column("name", format::ColumnType::Text, 40)}});
            writer->begin();
            std::vector<Value> values(3);
            for (std::int64_t i = 0; i < rowCount(); ++i) {
                values[0] = i;
                values[1] = i;
                values[2] = "Row " + std::to_string(i);
                writer->insertRow("t", values);
            }
            writer->commit();
            writer->flush();
            // Only id gets an index, plain stays without one. It is created after the rows are
            // committed and flushed, so the inserts run with no index on the table.
            writer->createIndexes("t", {NewIndex{"id", {{"id", true}}}});
            writer->flush();
        }
        storage_ = data::openJetStorage(path_, {});
    }
    ~Fixture()
    {
        // Members are destroyed only after this body, so without the explicit reset the storage
        // would still be open when its file is removed.
        storage_.reset();
        std::filesystem::remove(path_);
    }
    sqlite3* connection() { return storage_->connection(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<data::Storage> storage_;
};

Fixture& fixture()
{
    // Built at the first call and kept until exit: the library may run a benchmark function
    // several times, and each run reuses the same file.
    static Fixture instance;
    return instance;
}

void lookup(benchmark::State& state, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(fixture().connection(), sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(fixture().connection()));
    std::mt19937 random(7);
    std::int64_t found = 0;
    for (auto _ : state) {
        // The remainder lies between 0 and rowCount() - 1, the range of stored values, so each key
        // has one match.
        sqlite3_bind_int64(statement, 1, std::int64_t(random() % std::uint64_t(rowCount())));
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++found;
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    // One match per lookup is expected: 1,000 iterations must have counted 1,000 rows.
    if (found != std::int64_t(state.iterations()))
        state.SkipWithError("a lookup did not find exactly its row");
    state.counters["rows"] = double(rowCount());
}

void BM_EqualityOnIndexedColumn(benchmark::State& state) { lookup(state, "SELECT * FROM t WHERE id = ?"); }
void BM_EqualityOnColumnWithoutIndex(benchmark::State& state) { lookup(state, "SELECT * FROM t WHERE plain = ?"); }

BENCHMARK(BM_EqualityOnIndexedColumn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EqualityOnColumnWithoutIndex)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
