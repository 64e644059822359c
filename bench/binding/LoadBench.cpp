// LoadGridFromTable of a 10-field table of 100,000 and 1,000,000 records from an SQLite file and
// from a Jet file, to a painted grid. Each iteration makes a fresh, shown control (offscreen),
// loads the table and renders the control once: the first frame. The AllRows runs then turn the
// event loop until the rest of the records are in the grid.
//
//   bench_binding [--benchmark_filter=...]      files are kept in $TAMSEL_BENCH_DIR or /tmp/tamsel-bench
#include "bench/binding/BenchTables.h"

#include "binding/RowStream.h"
#include "control/VantrelGrid.h"
#include "platform/host/ScriptedHost.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace tamsel::bench {
namespace {

void loadToPaintedGrid(benchmark::State& state, BenchFileKind kind, bool allRows)
{
    const int rows = static_cast<int>(state.range(0));
    std::string file;
    try {
        file = BenchFile(BenchFolder(), kind, rows);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    double grewMiB = 0;
    bool first = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_shared<host::ScriptedHost>();
        auto grid = std::make_unique<VantrelGrid>(host);
        grid->resize(1000, 700);
        grid->show();
        QApplication::processEvents();
        const double before = CurrentRssMiB();
        state.ResumeTiming();

        grid->LoadGridFromTable(QString::fromStdString(file), QString::fromLatin1(kBenchTable));
        const QPixmap painted = grid->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        while (allRows && binding::RowStreamRuns(grid->Parts()))
            QApplication::processEvents();

        state.PauseTiming();
        // The first load's growth: later ones reuse the memory the freed grids gave back.
        if (first)
            grewMiB = CurrentRssMiB() - before;
        first = false;
        if (!host->Messages().empty()) {
            state.SkipWithError(host->Messages().front().text.toStdString().c_str());
            break;
        }
        grid.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = rows;
    state.counters["first_load_rss_growth_MiB"] = grewMiB;
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_LoadGridFromTable_Sqlite(benchmark::State& state) { loadToPaintedGrid(state, BenchFileKind::Sqlite, false); }
void BM_LoadGridFromTable_Jet(benchmark::State& state) { loadToPaintedGrid(state, BenchFileKind::Jet, false); }
void BM_LoadGridFromTable_Sqlite_AllRows(benchmark::State& state) { loadToPaintedGrid(state, BenchFileKind::Sqlite, true); }
void BM_LoadGridFromTable_Jet_AllRows(benchmark::State& state) { loadToPaintedGrid(state, BenchFileKind::Jet, true); }

BENCHMARK(BM_LoadGridFromTable_Sqlite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadGridFromTable_Jet)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadGridFromTable_Sqlite_AllRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadGridFromTable_Jet_AllRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace tamsel::bench
