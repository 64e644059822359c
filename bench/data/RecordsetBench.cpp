// Opening "SELECT * FROM [t]" over 1,000,000 rows x 10 mixed columns as a static
// recordset and walking it with MoveNext, reading every field as text (Text, or Value with a
// string per read) or its typed value (Typed), side by side with SQLite's own shell printing
// the same query to /dev/null.
//
// Like with like: the shell (list mode, its default) turns every column into text with
// sqlite3_column_text (whole numbers, reals with 15 significant digits, texts as stored) and
// copies each into its output line. The text walks copy every field's text into a line the same
// way, and make more of the texts than the shell does: dates in the locale's form (the shell
// prints the stored text), booleans as True/False; they also read all rows into the
// recordset's snapshot before the first MoveNext, where the shell streams.
//
//   build-rel/bench/data_bench --benchmark_counters_tabular=true
//
// TAMSEL_BENCH_ROWS overrides the number of rows. The fixture file is made once per run
// in a fresh temporary folder and removed at the end.

#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace tamsel::data;

long long rowCount()
{
    const char* text = std::getenv("TAMSEL_BENCH_ROWS");
    return text ? std::atoll(text) : 1000000;
}

class Fixture {
public:
    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tamsel-data-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        file_ = (folder_ / "bench.db").string();
        sqlite3* db = nullptr;
        sqlite3_open(file_.c_str(), &db);
        const std::string sql = R"sql(
            CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(40), qty INTEGER, price DOUBLE, born DATETIME,
                            member BOOLEAN, note VARCHAR(60), ratio REAL, code VARCHAR(10), amount CURRENCY);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < )sql" +
                                std::to_string(rowCount()) + R"sql()
            INSERT INTO t (name, qty, price, born, member, note, ratio, code, amount)
            SELECT 'Customer ' || i, i % 1000, (i % 100000) / 7.0,
                   datetime(2451545 + i % 9000 + (i % 3) * 0.25), i % 2,
                   CASE WHEN i % 5 = 0 THEN NULL ELSE 'note number ' || (i * 7919 % 100003) END,
                   i / 3.0, printf('C%06d', i % 999983), (i % 50000) / 4.0
            FROM n;
        )sql";
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            throw std::runtime_error(error ? error : "fixture failed");
        sqlite3_close(db);
    }
    ~Fixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& file() const { return file_; }

private:
    std::filesystem::path folder_;
    std::string file_;
};

const Fixture& fixture()
{
    static const Fixture instance;
    return instance;
}

long residentKiB()
{
    std::ifstream status("/proc/self/statm");
    long pages = 0, resident = 0;
    status >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void SqliteShellToDevNull(benchmark::State& state)
{
    const std::string command = "sqlite3 '" + fixture().file() + "' 'SELECT * FROM [t]' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the sqlite3 shell failed (is the sqlite3 package installed?)");
    }
}

// Each field's text copied into the record's line, fields separated by '|', as the shell does.
template <typename ReadText>
void walkTexts(benchmark::State& state, ReadText readText)
{
    std::size_t textBytes = 0, snapshotBytes = 0;
    long residentGrowth = 0;
    for (auto _ : state) {
        const long before = residentKiB();
        auto connection = std::make_shared<Connection>();
        connection->Open("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + fixture().file() + ";");
        Recordset rs;
        rs.Open("SELECT * FROM [t]", connection, 3, 3, -1);
        Fields& fields = rs.Fields();
        const int count = fields.Count();
        textBytes = 0;
        std::string line;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            line.clear();
            for (int i = 0; i < count; ++i) {
                if (i > 0)
                    line += '|';
                readText(fields.Item(i), line);
            }
            line += '\n';
            textBytes += line.size();
            benchmark::DoNotOptimize(line.data());
        }
        snapshotBytes = rs.snapshotBytes();
        residentGrowth = residentKiB() - before;
        benchmark::DoNotOptimize(textBytes);
    }
    state.counters["rows"] = static_cast<double>(rowCount());
    state.counters["text_MB"] = static_cast<double>(textBytes) / 1e6;
    state.counters["snapshot_MB"] = static_cast<double>(snapshotBytes) / 1e6;
    state.counters["snapshot_per_text"] = static_cast<double>(snapshotBytes) / static_cast<double>(textBytes);
    state.counters["rss_growth_MB"] = static_cast<double>(residentGrowth) * 1024 / 1e6;
}

// Text: the text where the recordset keeps it, no string made per read.
void RecordsetOpenAndWalk(benchmark::State& state)
{
    walkTexts(state, [](const Field& field, std::string& line) { line.append(field.Text()); });
}

// Value: a string made for every read.
void RecordsetOpenAndWalkValue(benchmark::State& state)
{
    walkTexts(state, [](const Field& field, std::string& line) { line.append(field.Value()); });
}

// The same walk reading the values as they are held, without making texts.
void RecordsetOpenAndWalkTyped(benchmark::State& state)
{
    for (auto _ : state) {
        auto connection = std::make_shared<Connection>();
        connection->Open("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + fixture().file() + ";");
        Recordset rs;
        rs.Open("SELECT * FROM [t]", connection, 3, 3, -1);
        Fields& fields = rs.Fields();
        const int count = fields.Count();
        std::size_t textBytes = 0;
        std::int64_t numbers = 0;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
            for (int i = 0; i < count; ++i) {
                const TypedValue v = fields.Item(i).Typed();
                textBytes += v.bytes.size();
                numbers += v.integer + static_cast<std::int64_t>(v.real);
            }
        benchmark::DoNotOptimize(textBytes);
        benchmark::DoNotOptimize(numbers);
    }
    state.counters["rows"] = static_cast<double>(rowCount());
}

void RecordsetSortByText(benchmark::State& state)
{
    auto connection = std::make_shared<Connection>();
    connection->SetCursorLocation(adUseClient);
    connection->Open("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + fixture().file() + ";");
    Recordset rs;
    rs.Open("SELECT * FROM [t]", connection, 3, 3, -1);
    for (auto _ : state) {
        rs.SetSort("[code] Desc");
        rs.SetSort("");
    }
}

// The save path of a sheet: one AddNew and one Update per row, into a new table.
void RecordsetAddNewUpdate(benchmark::State& state)
{
    const auto rows = state.range(0);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = fixture().file() + ".save" + std::to_string(round++);
        {
            sqlite3* db = nullptr;
            sqlite3_open(file.c_str(), &db);
            sqlite3_exec(db, "CREATE TABLE s (done BOOLEAN NOT NULL, title VARCHAR(120), day DATETIME, n INTEGER, x DOUBLE)",
                         nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        state.ResumeTiming();
        Recordset rs;
        rs.SetCursorLocation(adUseClient);
        rs.Open("SELECT * FROM [s]", "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";", 3, 3, -1);
        Fields& fields = rs.Fields();
        for (long long r = 0; r < rows; ++r) {
            rs.AddNew();
            fields.Item(0).SetValue(r % 2 ? "1" : "0");
            fields.Item(1).SetValue("Row " + std::to_string(r));
            fields.Item(2).SetValue("3/24/2010");
            fields.Item(3).SetValue(std::to_string(r));
            fields.Item(4).SetValue("2.5");
            rs.Update();
        }
        state.PauseTiming();
        rs.Close();
        std::filesystem::remove(file);
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(RecordsetAddNewUpdate)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(SqliteShellToDevNull)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RecordsetOpenAndWalk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RecordsetOpenAndWalkValue)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RecordsetOpenAndWalkTyped)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RecordsetSortByText)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK_MAIN();
