// SaveGrid of an unbound sheet of ten columns (whole numbers, text, decimals, dates, check
// boxes, ...) to a new Access file and to an HTML page, at 25,000, 50,000 and 100,000 rows
// (a million cells), through the real save dialog answered by a script. The cells are the
// ones bench/export/compare-save-import.sh writes as CSV for tamsel-mdb import.
#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "export/SaveFileDialog.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/ScriptedHost.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using tamsel::VantrelGrid;

// The cells of row i (1-based) in the order of the columns; the check box is the sixth column.
QStringList RowCells(int i)
{
    // The literals hold UTF-8 text beyond ASCII, hence fromUtf8 below.
    static const char* const cities[] = {"Berlin", "Paris", "Zürich", "Łódź", "Oslo", "Rome"};
    // The sixth entry is an empty string that keeps the later columns in step, since the check box
    // is set as a picture. Month and day stay within 1 to 12 and 1 to 28, so each date exists: row
    // 13 gives 2024-02-14 and a price of 29.47 (13 * 7919 = 102947, modulo 100000 is 2947).
    return {QString::number(i),
            QStringLiteral("Customer %1").arg(i % 5000),
            QString::number((i * 7919) % 100000 / 100.0, 'f', 2),
            QString::number(i % 100),
            QStringLiteral("2024-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0')),
            QString(),
            QStringLiteral("note, with comma %1").arg(i),
            QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')),
            QString::number((i * 104729) % 10000000 / 100.0 - 50000, 'f', 4),
            QString::fromUtf8(cities[i % 6])};
}

// A filled grid with its scripted host and output folder. The host is declared before the grid
// because the grid is constructed from it, and the temporary folder goes when the sheet does.
struct Sheet {
    std::shared_ptr<tamsel::host::ScriptedHost> host = std::make_shared<tamsel::host::ScriptedHost>();
    VantrelGrid grid{host};
    QTemporaryDir out;
    int progressSteps = 0;

    explicit Sheet(int rows)
    {
        grid.SetCols(11);
        // Row 0 holds the headers, so 25,000 data rows need 25,002 rows.
        grid.SetRows(rows + 2);  // and the empty entry row
        const QStringList headers = {"id", "name", "price", "qty", "day", "flag", "note", "code", "amount", "city"};
        for (int c = 1; c <= 10; ++c)
            grid.SetTextMatrix(0, c, headers[c - 1]);
        for (int r = 1; r <= rows; ++r) {
            const QStringList cells = RowCells(r);
            for (int c = 1; c <= 10; ++c)
                if (!cells[c - 1].isEmpty())
                    grid.SetTextMatrix(r, c, cells[c - 1]);
        }
        grid.SetColumnType(5, tamsel::colDateControl);
        grid.SetColumnType(6, tamsel::colCheckBox);
        auto& surface = *grid.Parts().flxGrid;
        // SetCellPicture takes no position: it works on the current cell, so column and row are
        // set first. Odd rows get the checked picture, even rows none.
        surface.SetCol(6);
        for (int r = 1; r <= rows; r += 2) {
            surface.SetRow(r);
            surface.SetCellPicture(grid.Parts().checkedPicture);
        }
        // Connected after the filling, so the count starts with the saves.
        QObject::connect(grid.Parts().pb, &QProgressBar::valueChanged, [this] { ++progressSteps; });
    }

    // The answer is queued before SaveGrid, which brings up the dialog. The lambda holds name and
    // html by reference, so it has to run before this method returns.
    void Save(const QString& name, bool html)
    {
        host->QueueDialog([&](QDialog& dialog) {
            // A cast to a reference throws std::bad_cast if some other dialog turns up.
            auto& save = dynamic_cast<tamsel::SaveFileDialog&>(dialog);
            save.SetFolderPath(out.path());
            save.txtFileName()->setText(name);
            save.txtTableName()->setText("Rows");
            if (html)
                save.Option2()->setChecked(true);
            save.cmdOk()->click();
        });
        grid.SaveGrid();
    }
};

void Save(benchmark::State& state, bool html)
{
    const int rows = static_cast<int>(state.range(0));
    Sheet sheet(rows);
    int run = 0;
    for (auto _ : state) {
        // A new name for each iteration: save0, save1 and so on.
        const QString name = QStringLiteral("save%1").arg(run++);
        sheet.Save(name, html);
        // Checking for messages and deleting the output stay outside the measured time.
        state.PauseTiming();
        // Any message the host recorded counts as a failed save.
        const bool failed = !sheet.host->Messages().empty();
        const std::string failure = failed ? sheet.host->Messages().front().text.toStdString() : std::string();
        QFile::remove(sheet.out.filePath(name + (html ? ".htm" : ".mdb")));
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError(failure.c_str());
            // SkipWithError doesn't leave the loop by itself.
            break;
        }
    }
    state.counters["progress_updates"] =
        benchmark::Counter(sheet.progressSteps, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * rows);
    // The row count is the N against which the registrations' oN fit is made.
    state.SetComplexityN(rows);
}

void BM_SaveGridToMdb(benchmark::State& state)
{
    Save(state, false);
}
BENCHMARK(BM_SaveGridToMdb)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_SaveGridToHtml(benchmark::State& state)
{
    Save(state, true);
}
BENCHMARK(BM_SaveGridToHtml)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
