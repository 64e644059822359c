// An edit as the user makes it, on grids of 100 and of 1,000,000 data rows: a click on a cell
// opens the text editor over it, a key is typed, Enter puts the text into the cell, and the
// next click (on another cell) moves on, which in a bound grid writes the edited record. Every
// step's events are processed, painting included. The cost must not grow with the rows.
//
//   BM_OpenTypeAndCommit/Sheet/N    an unbound sheet of N data rows
//   BM_OpenTypeAndCommit/Sqlite/N   a grid bound to the N-record Bench table of an SQLite file
//   BM_OpenTypeAndCommit/Jet/N      the same on a Jet file
//   BM_KeyIntoOpenEditor/Sheet/N    one key typed into the open text editor and painted
//
// Counters: surface_px is the grid surface's painted area per iteration, in pixels (a cell is
// cell_px), so a step that repaints more than the edited cell shows.
//
//   build-bench/bench/bench_editing_editors [--benchmark_filter=...]
//
// The bound files are made once in $TAMSEL_BENCH_DIR or /tmp/tamsel-bench and copied before
// each benchmark, so every run starts from the same file.
#include "bench/binding/BenchTables.h"

#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/ScriptedHost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace tamsel::bench {
namespace {

namespace fs = std::filesystem;

// The area the grid surface paints, summed over its paint events.
class PaintMeter : public QObject {
public:
    explicit PaintMeter(QWidget& surface) { surface.installEventFilter(this); }
    double pixels = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += double(r.width()) * r.height();
        return false;
    }
};

enum class GridKind { Sheet, Sqlite, Jet };

const char* kindName(GridKind kind)
{
    return kind == GridKind::Sheet ? "Sheet" : kind == GridKind::Sqlite ? "Sqlite" : "Jet";
}

struct EditedGrid {
    std::shared_ptr<host::ScriptedHost> host = std::make_shared<host::ScriptedHost>();
    std::unique_ptr<VantrelGrid> grid;
    bool ready = false;

    EditedGrid(benchmark::State& state, GridKind kind, int dataRows)
    {
        host->SetTwipsPerPixel(15);
        grid = std::make_unique<VantrelGrid>(host);
        grid->resize(800, 500);
        grid->show();
        QApplication::processEvents();
        if (kind == GridKind::Sheet) {
            grid->SetCols(6);
            grid->SetRows(dataRows + 1);
        } else {
            const std::string file = scratchCopy(state, kind, dataRows);
            if (file.empty())
                return;
            grid->SetAllowUpdate(true);
            grid->LoadGridFromTable(QString::fromStdString(file), QString::fromLatin1(kBenchTable));
            // The streamed rest read before timing, so that no load work falls into the edits.
            if (grid->Rows() != dataRows + 1) {
                state.SkipWithError("the grid does not show every record");
                return;
            }
        }
        QApplication::processEvents();
        ready = ok(state);
    }

    static std::string scratchCopy(benchmark::State& state, GridKind kind, int rows)
    {
        try {
            const BenchFileKind fileKind = kind == GridKind::Jet ? BenchFileKind::Jet : BenchFileKind::Sqlite;
            const std::string original = BenchFile(BenchFolder(), fileKind, rows);
            const fs::path copy = fs::path(BenchFolder()) / (std::string("editor-bench.") + kindName(kind));
            fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
            return copy.string();
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return {};
        }
    }

    bool ok(benchmark::State& state) const
    {
        if (host->Messages().empty())
            return true;
        state.SkipWithError(host->Messages().front().text.toStdString().c_str());
        return false;
    }

    grid::GridSurface& surface() const { return *grid->Parts().flxGrid; }
    QLineEdit& textBox() const { return *grid->Parts().editors->TextCtrl; }

    // The middle of cell (row, col) of the first screen, checked with the grid's own hit test.
    QPoint cellPoint(benchmark::State& state, int row, int col) const
    {
        const grid::GridSurface& g = surface();
        int x = 0;
        for (int c = 0; c < col; ++c)
            x += g.ColWidth(c) / 15;
        int y = 0;
        for (int r = 0; r < row; ++r)
            y += g.RowHeight(r) / 15;
        const QPoint at(x + g.ColWidth(col) / 30 + 1, y + g.RowHeight(row) / 30 + 1);
        move(at);
        if (g.MouseRow() != row || g.MouseCol() != col)
            state.SkipWithError("the cell is not where the benchmark clicks");
        return at;
    }
    int cellPixels(int row, int col) const { return (surface().ColWidth(col) / 15) * (surface().RowHeight(row) / 15); }

    void move(QPoint at) const
    {
        QMouseEvent event(QEvent::MouseMove, at, surface().mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&surface(), &event);
    }
    void click(QPoint at) const
    {
        move(at);
        const QPoint global = surface().mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&surface(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&surface(), &release);
        QApplication::processEvents();
    }
    static void key(QWidget& to, Qt::Key key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(&to, &release);
        QApplication::processEvents();
    }
};

void BM_OpenTypeAndCommit(benchmark::State& state, GridKind kind)
{
    const int rows = static_cast<int>(state.range(0));
    EditedGrid g(state, kind, rows);
    if (!g.ready)
        return;
    // Two cells of the text column, taken in turn; each click also moves on from the other.
    const QPoint cells[] = {g.cellPoint(state, 3, 1), g.cellPoint(state, 5, 1)};
    PaintMeter meter(g.surface());
    int n = 0;
    for (auto _ : state) {
        g.click(cells[n % 2]);
        // A digit that differs from the one typed into this cell two edits before.
        const QChar digit(u'0' + n % 10);
        EditedGrid::key(g.textBox(), Qt::Key(Qt::Key_0 + n % 10), QString(digit));
        EditedGrid::key(g.textBox(), Qt::Key_Return, QStringLiteral("\r"));
        ++n;
    }
    g.click(cells[n % 2]);  // the last edit moved on from, and so written
    const int lastRow = (n - 1) % 2 ? 5 : 3;
    if (g.grid->TextMatrix(lastRow, 1) != QString(QChar(u'0' + (n - 1) % 10)))
        state.SkipWithError("the edit did not reach its cell");
    g.ok(state);
    state.counters["surface_px"] = benchmark::Counter(meter.pixels, benchmark::Counter::kAvgIterations);
    state.counters["cell_px"] = g.cellPixels(3, 1);
}

void BM_KeyIntoOpenEditor(benchmark::State& state, GridKind kind)
{
    const int rows = static_cast<int>(state.range(0));
    EditedGrid g(state, kind, rows);
    if (!g.ready)
        return;
    g.click(g.cellPoint(state, 3, 1));
    if (!g.textBox().isVisible()) {
        state.SkipWithError("no editor opened");
        return;
    }
    PaintMeter meter(g.surface());
    for (auto _ : state) {
        EditedGrid::key(g.textBox(), Qt::Key_A, QStringLiteral("a"));
        if (g.textBox().text().size() > 200) {
            state.PauseTiming();
            g.textBox().clear();
            state.ResumeTiming();
        }
    }
    g.ok(state);
    state.counters["surface_px"] = benchmark::Counter(meter.pixels, benchmark::Counter::kAvgIterations);
    state.counters["keys_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_OpenTypeAndCommit, Sheet, GridKind::Sheet)->Arg(100)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenTypeAndCommit, Sqlite, GridKind::Sqlite)->Arg(100)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenTypeAndCommit, Jet, GridKind::Jet)->Arg(100)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KeyIntoOpenEditor, Sheet, GridKind::Sheet)->Arg(100)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tamsel::bench
