// Speed and size of the grid surface at a million rows: filling through TextMatrix, the
// alternating row colours through FillStyle 1, one painted frame at the top and in the
// middle, the generic sorts beside std::stable_sort of the same keys, and bytes per cell.
#include "platform/grid/GridSurface.h"
#include "platform/grid/RowSort.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using tamsel::grid::GridSurface;

constexpr int kRows = 1000000;  // data rows
constexpr int kCols = 10;

// A few thousand distinct cell texts, so that the fill measures the grid and not QString.
const std::vector<QString>& TextPool()
{
    static const std::vector<QString> pool = [] {
        std::vector<QString> p;
        std::mt19937 rng(7);
        for (int i = 0; i < 4096; ++i) p.push_back(QStringLiteral("Cell %1").arg(rng() % 100000));
        return p;
    }();
    return pool;
}

void Fill(GridSurface& g)
{
    const auto& pool = TextPool();
    std::size_t k = 0;
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c < kCols; ++c) g.SetTextMatrix(r, c, pool[k++ & 4095]);
}

std::unique_ptr<GridSurface> NewGrid()
{
    auto g = std::make_unique<GridSurface>();
    g->SetRows(kRows + 1);
    g->SetCols(kCols);
    return g;
}

void BM_FillTextMatrix(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto g = NewGrid();
        state.ResumeTiming();
        Fill(*g);
        benchmark::DoNotOptimize(g.get());
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    state.counters["cells"] = double(kRows + 1) * kCols;
    state.counters["ns_per_cell"] = benchmark::Counter(double(kRows + 1) * kCols,
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FillTextMatrix)->Unit(benchmark::kMillisecond)->Iterations(3);

// Binding to a record source of a million records of ten fields.
class PoolRecords : public tamsel::grid::RecordSource {
public:
    int FieldCount() const override { return kCols - 1; }
    QString FieldName(int f) const override { return QStringLiteral("Field%1").arg(f); }
    int RecordCount() const override { return kRows; }
    QString ValueText(int r, int f) const override { return TextPool()[std::size_t(r * 7 + f) & 4095]; }
};

void BM_BindRecordSource(benchmark::State& state)
{
    auto source = std::make_shared<PoolRecords>();
    for (auto _ : state) {
        state.PauseTiming();
        auto g = std::make_unique<GridSurface>();
        state.ResumeTiming();
        g->SetDataSource(*source);
        benchmark::DoNotOptimize(g.get());
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BindRecordSource)->Unit(benchmark::kMillisecond)->Iterations(3);

// Bytes the filled grid holds per cell beyond its characters (2 bytes each), from the
// process's resident memory before and after (the grid's own chunks are not malloc'd).
std::size_t ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void BM_MemoryPerCell(benchmark::State& state)
{
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t before = ResidentBytes();
        auto g = NewGrid();
        Fill(*g);
        const std::size_t after = ResidentBytes();
        const auto& pool = TextPool();
        double chars = 0;
        std::size_t k = 0;
        for (int i = 0; i < (kRows + 1) * kCols; ++i) chars += double(pool[k++ & 4095].size());
        const double cells = double(kRows + 1) * kCols;
        state.counters["bytes_per_cell_total"] = double(after - before) / cells;
        state.counters["chars_per_cell"] = chars / cells;
        state.counters["bytes_per_cell_beyond_chars"] = (double(after - before) - 2 * chars) / cells;
    }
}
BENCHMARK(BM_MemoryPerCell)->Unit(benchmark::kMillisecond)->Iterations(1);

// The row colouring as the control does it: per data row Row, Col, ColSel and one colour.
void ColourRows(GridSurface& g)
{
    g.SetFillStyle(1);
    for (int r = 1; r <= kRows; ++r) {
        g.SetRow(r);
        g.SetCol(1);
        g.SetColSel(kCols - 1);
        g.SetCellBackColor(r % 2 ? 0xFFFFFF : 0xFFC0C0);
    }
    g.SetFillStyle(0);
}

void BM_AlternateRowColours(benchmark::State& state)
{
    auto g = NewGrid();
    for (auto _ : state) {
        g->SetRedraw(false);
        ColourRows(*g);
        g->SetRedraw(true);
    }
    state.counters["ns_per_row"] =
        benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AlternateRowColours)->Unit(benchmark::kMillisecond);

// One frame rendered into an image, with the view at row state.range(0).
// The grid is made for each run and freed at its end: a widget kept in a static would outlive
// the application object and crash the program at exit.
void BM_PaintFrame(benchmark::State& state)
{
    auto g = NewGrid();
    Fill(*g);
    ColourRows(*g);
    g->resize(800, 600);
    g->show();
    g->SetTopRow(static_cast<int>(state.range(0)));
    g->SetRow(static_cast<int>(state.range(0)));
    QImage image(g->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        g->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["top_row"] = double(g->TopRow());
}
BENCHMARK(BM_PaintFrame)->Arg(1)->Arg(500000)->Unit(benchmark::kMicrosecond);

// Sorting: column 1 holds random numbers, column 2 random words; each run re-fills the column
// (not timed) so every sort starts from the same random order.
struct SortData {
    std::vector<QString> numbers;
    std::vector<QString> words;
    SortData()
    {
        std::mt19937 rng(99);
        std::uniform_real_distribution<double> value(-1e6, 1e6);
        const char* syllables[] = {"ka", "Lo", "mi", "Ra", "su", "te", "No", "vi", "Ze", "da"};
        for (int i = 0; i < kRows; ++i) {
            numbers.push_back(QString::number(value(rng), 'f', 2));
            QString w;
            const int n = 2 + int(rng() % 4);
            for (int k = 0; k < n; ++k) w += QLatin1String(syllables[rng() % 10]);
            words.push_back(w);
        }
    }
};

const SortData& Data()
{
    static const SortData data;
    return data;
}

// A freshly filled grid: column 1 numbers, column 2 words, the other columns pool texts.
std::unique_ptr<GridSurface> SortGrid()
{
    auto g = NewGrid();
    Fill(*g);
    for (int r = 0; r < kRows; ++r) {
        g->SetTextMatrix(r + 1, 1, Data().numbers[static_cast<std::size_t>(r)]);
        g->SetTextMatrix(r + 1, 2, Data().words[static_cast<std::size_t>(r)]);
    }
    return g;
}

void SortAll(GridSurface& g, int col)
{
    g.SetRow(1);
    g.SetRowSel(kRows);
    g.SetCol(col);
    g.SetSort(1);
}

// range(0): the key column (1 numbers, 2 words); range(1): 1 when the rows were first
// reordered by a sort on the other column, so that neighbouring rows lie apart in memory.
void BM_GridSort(benchmark::State& state)
{
    const int col = static_cast<int>(state.range(0));
    const bool resorted = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto g = SortGrid();
        if (resorted) SortAll(*g, 3 - col);
        state.ResumeTiming();
        SortAll(*g, col);
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    state.SetLabel(std::string(col == 1 ? "numbers" : "words") + (resorted ? ", rows reordered before" : ", fresh grid"));
}
BENCHMARK(BM_GridSort)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

// std::stable_sort of the same keys the generic sort compares: the numbers as doubles, the
// words case-folded.
void BM_StdStableSortNumbers(benchmark::State& state)
{
    std::vector<double> keys;
    for (const QString& s : Data().numbers) keys.push_back(*tamsel::grid::ReadNumber(s));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> copy = keys;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdStableSortNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StdStableSortWords(benchmark::State& state)
{
    std::vector<QString> keys;
    for (const QString& s : Data().words) keys.push_back(s.toCaseFolded());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QString> copy = keys;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end(), [](const QString& a, const QString& b) { return a < b; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdStableSortWords)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
