// The sheet at a million rows x 10 columns: InsertRow and DeleteRow near the top, the header
// menu's unbound sort of a text, a number and a date column (at three sizes, for the n log n
// fit), and the bound sort: the recordset's Sort beside SQLite's ORDER BY on the same table,
// and the whole menu pick on a grid loaded by query (the Sort, then the grid filled again).
//
//   build-bench/bench/sheet_bench --benchmark_counters_tabular=true
//
// TAMSEL_BENCH_ROWS overrides the million of the fixed-size runs.

#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "core/Lifecycle.h"
#include "core/RowColors.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/QtHostServices.h"
#include "sheet/HeaderSort.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDate>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tamsel;

int millionRows()
{
    const char* text = std::getenv("TAMSEL_BENCH_ROWS");
    return text ? std::atoi(text) : 1000000;
}

// The desktop host without its yields, so that the figures are the sheet's own work.
class BenchHost : public host::QtHostServices {
public:
    void Yield() override {}
};

// An unbound sheet of `rows` data rows x 10 columns (text, number, date, then mixed texts) and
// its entry row, painted in a scheme.
struct Sheet {
    explicit Sheet(int rows) : grid(std::make_shared<BenchHost>())
    {
        grid.InitProperties();
        grid.SetCols(11);
        grid.SetGridRowColor(WhiteGray);
        grid.SetColumnType(3, colDateControl);
        grid.SetAllowSort(true);
        ControlParts& parts = grid.Parts();
        grid::GridSurface& g = *parts.flxGrid;
        g.SetRows(rows + 2);
        std::mt19937 random(7);
        const QDate start(2000, 1, 1);
        const QString dateFormat = parts.state.DateFormat.isEmpty() ? QStringLiteral("M/d/yyyy") : parts.state.DateFormat;
        for (int r = 1; r <= rows; ++r) {
            const unsigned int n = random();
            g.SetTextMatrix(r, 1, QStringLiteral("Customer %1").arg(n % 1000003));
            g.SetTextMatrix(r, 2, QString::number(n % 100000));
            g.SetTextMatrix(r, 3, start.addDays(static_cast<int>(n % 9000)).toString(dateFormat));
            for (int c = 4; c <= 10; ++c)
                g.SetTextMatrix(r, c, QStringLiteral("cell %1").arg((n >> c) % 5000));
        }
        PaintRowColors(parts);
    }
    // Puts the data rows (not the entry row) in a random order again.
    void Shuffle()
    {
        grid::GridSurface& g = *grid.Parts().flxGrid;
        std::vector<int> order(static_cast<std::size_t>(g.Rows() - 1));
        std::iota(order.begin(), order.end(), 1);
        std::shuffle(order.begin(), order.end(), random);
        g.ReorderRows(1, order);
    }
    VantrelGrid grid;
    std::mt19937 random{11};

};

Sheet& millionSheet()
{
    static Sheet sheet(millionRows());
    return sheet;
}

void BM_InsertRowAtRow10(benchmark::State& state)
{
    Sheet& s = millionSheet();
    for (auto _ : state) {
        s.grid.SetRow(10);
        s.grid.InsertRow();
        state.PauseTiming();
        s.grid.SetRow(10);
        s.grid.DeleteRow();
        state.ResumeTiming();
    }
    state.counters["rows"] = s.grid.Rows();
}
BENCHMARK(BM_InsertRowAtRow10)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DeleteRowAtRow10(benchmark::State& state)
{
    Sheet& s = millionSheet();
    for (auto _ : state) {
        state.PauseTiming();
        s.grid.SetRow(10);
        s.grid.InsertRow();
        state.ResumeTiming();
        s.grid.SetRow(10);
        s.grid.DeleteRow();
    }
    state.counters["rows"] = s.grid.Rows();
}
BENCHMARK(BM_DeleteRowAtRow10)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AddNewRow(benchmark::State& state)
{
    Sheet& s = millionSheet();
    for (auto _ : state) {
        s.grid.AddNewRow();
        state.PauseTiming();
        s.grid.DeleteRow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddNewRow)->Unit(benchmark::kMillisecond)->Iterations(20);

// The record marker moved (every row's column 0 read), which each row operation ends with.
void BM_ShowRowMarker(benchmark::State& state)
{
    Sheet& s = millionSheet();
    for (auto _ : state)
        ShowRowMarker(s.grid.Parts(), 10);
}
BENCHMARK(BM_ShowRowMarker)->Unit(benchmark::kMillisecond)->Iterations(20);

// The menu pick on an unbound sheet: the surface's sort, the entry row dropped, the bands
// painted again by position.
void unboundSort(benchmark::State& state, int column)
{
    const int rows = static_cast<int>(state.range(0));
    Sheet s(rows);
    ControlParts& parts = s.grid.Parts();
    parts.state.SortMenuCol = static_cast<short>(column);
    for (auto _ : state) {
        state.PauseTiming();
        s.Shuffle();
        state.ResumeTiming();
        sheet::ChooseSortEntry(parts, true);
    }
    state.SetComplexityN(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_UnboundSortText(benchmark::State& state) { unboundSort(state, 1); }
void BM_UnboundSortNumbers(benchmark::State& state) { unboundSort(state, 2); }
void BM_UnboundSortDates(benchmark::State& state) { unboundSort(state, 3); }
BENCHMARK(BM_UnboundSortText)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->Iterations(3)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_UnboundSortNumbers)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->Iterations(3)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_UnboundSortDates)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->Iterations(3)->Complexity(benchmark::oNLogN);

// ---- Bound sort ---------------------------------------------------------------------------

class BoundFile {
public:
    BoundFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tamsel-sheet-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        file_ = (folder_ / "sort.db").string();
        sqlite3* db = nullptr;
        sqlite3_open(file_.c_str(), &db);
        const std::string sql = R"sql(
            CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(40), qty INTEGER, code VARCHAR(10));
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < )sql" +
                                std::to_string(millionRows()) + R"sql()
            INSERT INTO t (name, qty, code)
            SELECT 'Customer ' || (i * 7919 % 1000003), i % 1000, printf('C%06d', i * 104729 % 999983) FROM n;
        )sql";
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            throw std::runtime_error(error ? error : "fixture failed");
        sqlite3_close(db);
    }
    ~BoundFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& file() const { return file_; }
    std::string connectionString() const { return "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file_ + ";"; }

private:
    std::filesystem::path folder_;
    std::string file_;
};

const BoundFile& boundFile()
{
    static const BoundFile instance;
    return instance;
}

// SQLite's own ORDER BY on the same table, every row stepped through and its key read.
void BM_BoundSort_SqliteOrderBy(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(boundFile().file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM t ORDER BY name COLLATE NOCASE DESC", -1, &statement, nullptr);
        std::size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, 1));
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_BoundSort_SqliteOrderBy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The recordset's Sort as the bound sort sets it: the criteria emptied, then set.
void BM_BoundSort_RecordsetSort(benchmark::State& state)
{
    data::Recordset rs;
    rs.SetCursorLocation(data::adUseClient);
    rs.Open("SELECT * FROM [t]", boundFile().connectionString(), 3, 3, -1);
    for (auto _ : state) {
        rs.SetSort("");
        rs.SetSort("[name] Desc");
    }
}
BENCHMARK(BM_BoundSort_RecordsetSort)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The whole menu pick on a grid loaded by query: the Sort, the grid cleared and filled again.
void BM_BoundSort_MenuPick(benchmark::State& state)
{
    VantrelGrid grid(std::make_shared<BenchHost>());
    grid.InitProperties();
    grid.SetAllowSort(true);
    grid.LoadGridByQuery(QString::fromStdString(boundFile().file()), QStringLiteral("SELECT * FROM t"));
    ControlParts& parts = grid.Parts();
    parts.state.SortMenuCol = 2;
    bool ascending = false;
    for (auto _ : state) {
        sheet::ChooseSortEntry(parts, ascending);
        ascending = !ascending;
    }
    state.counters["rows"] = grid.Rows() - 1;
}
BENCHMARK(BM_BoundSort_MenuPick)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
