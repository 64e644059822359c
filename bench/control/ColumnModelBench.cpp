// The column model and the lifecycle routines over a million data rows: the record marker
// (ShowRowMarker empties column 0 of every data row), hiding and showing a check-box column
// (one pass over the rows each), and ClearGrid from a big grid.
#include "control/VantrelGrid.h"
#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "core/Lifecycle.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/ScriptedHost.h"

#include <benchmark/benchmark.h>


#include <memory>

namespace {

constexpr int kRows = 1000000;  // data rows

struct BigGrid {
    std::shared_ptr<tamsel::host::ScriptedHost> host = std::make_shared<tamsel::host::ScriptedHost>();
    tamsel::VantrelGrid grid{host};

    explicit BigGrid(int dataColumns = 3)
    {
        host->SetTwipsPerPixel(15);
        grid.SetCols(dataColumns + 1);
        grid.Parts().flxGrid->SetRows(kRows + 1);
    }
    tamsel::ControlParts& parts() { return grid.Parts(); }
};

void BM_ShowRowMarker(benchmark::State& state)
{
    BigGrid g;
    int row = 1;
    for (auto _ : state) {
        tamsel::ShowRowMarker(g.parts(), row);
        row = row % kRows + 1;
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ShowRowMarker)->Unit(benchmark::kMillisecond);

void BM_HideAndShowCheckBoxColumn(benchmark::State& state)
{
    BigGrid g;
    tamsel::ColumnModel columns(g.parts());
    columns.AssignColumnType(2, tamsel::colCheckBox);
    for (auto _ : state) {
        columns.AssignColumnHidden(2, true);
        columns.AssignColumnHidden(2, false);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kRows);
}
BENCHMARK(BM_HideAndShowCheckBoxColumn)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClearGrid(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto g = std::make_unique<BigGrid>();
        state.ResumeTiming();
        g->grid.ClearGrid();
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClearGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
