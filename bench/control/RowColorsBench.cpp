// Row colouring over a million data rows: PaintRowColors with the desktop host's yields beside
// the same pass with the yields removed, in the same run, at three sizes (linear in the rows);
// and the cost of one yield of the desktop host.
#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "core/RowColors.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/QtHostServices.h"

#include <benchmark/benchmark.h>


#include <memory>

namespace {

// The desktop host with its yields removed.
class HostWithoutYields : public tamsel::host::QtHostServices {
public:
    void Yield() override {}
};


struct BigGrid {
    tamsel::VantrelGrid grid;

    BigGrid(int dataRows, std::shared_ptr<tamsel::host::HostServices> host) : grid(std::move(host))
    {
        grid.InitProperties();
        grid.SetCols(11);  // ten data columns
        grid.Parts().flxGrid->SetRows(dataRows + 1);
        grid.Parts().state.GridRowColor = tamsel::WhiteGray;
    }
};

void paint(benchmark::State& state, std::shared_ptr<tamsel::host::HostServices> host)
{
    const int rows = static_cast<int>(state.range(0));
    BigGrid g(rows, std::move(host));
    for (auto _ : state)
        tamsel::PaintRowColors(g.grid.Parts());
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetComplexityN(rows);
}

void BM_PaintRowColors_WithYields(benchmark::State& state)
{
    paint(state, std::make_shared<tamsel::host::QtHostServices>());
}
BENCHMARK(BM_PaintRowColors_WithYields)
    ->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_PaintRowColors_YieldsRemoved(benchmark::State& state)
{
    paint(state, std::make_shared<HostWithoutYields>());
}
BENCHMARK(BM_PaintRowColors_YieldsRemoved)
    ->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_DesktopHostYield(benchmark::State& state)
{
    tamsel::host::QtHostServices host;
    for (auto _ : state)
        host.Yield();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DesktopHostYield);

} // namespace
