// One load as a whole command, for hyperfine and for peak memory:
//   bench_binding_load grid  <file> <table>    LoadGridFromTable into a shown VantrelGrid, one paint (the
//                                            first frame), then the event loop until every row is in
//   bench_binding_load qtsql <sqlite file> <table>
//                                            Qt's QSqlTableModel fetching every row into a QTableView,
//                                            then one paint
//   bench_binding_load qtsql-lazy <sqlite file> <table>
//                                            the same model as it fetches by itself: the first rows,
//                                            one paint
//   bench_binding_load make  <rows>            makes the bench files (SQLite, and Jet when it can) and
//                                            prints their paths
// Prints the records shown, the milliseconds from start of the load to the painted window and
// the process's peak resident memory.
#include "bench/binding/BenchTables.h"

#include "binding/RowStream.h"
#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/ScriptedHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>

#include <cstdio>

namespace {

int loadGrid(const QString& file, const QString& table)
{
    auto host = std::make_shared<tamsel::host::ScriptedHost>();
    tamsel::VantrelGrid grid(host);
    grid.resize(1000, 700);
    grid.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    grid.LoadGridFromTable(file, table);
    const QPixmap painted = grid.grab();
    const qint64 firstFrameMs = clock.elapsed();
    // TAMSEL_BENCH_SHOT=file.png keeps the first frame, to look at what it showed.
    if (const QString shot = qEnvironmentVariable("TAMSEL_BENCH_SHOT"); !shot.isEmpty())
        painted.save(shot);
    // The rest of the rows arrive from the event loop, as in a program.
    while (tamsel::binding::RowStreamRuns(grid.Parts()))
        QApplication::processEvents();
    const qint64 allRowsMs = clock.elapsed();
    if (!host->Messages().empty()) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(host->Messages().front().text));
        return 1;
    }
    const double peak = tamsel::bench::PeakRssMiB();
    std::printf("grid: %d records, first frame %lld ms, all rows %lld ms, peak %.1f MiB\n",
                grid.Parts().flxGrid->Rows() - 1, static_cast<long long>(firstFrameMs),
                static_cast<long long>(allRowsMs), peak);
    return painted.isNull() ? 1 : 0;
}

int loadQtSql(const QString& file, const QString& table, bool fetchAll)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(file);
    if (!db.open()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    QTableView view;
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    QSqlTableModel model(nullptr, db);
    model.setTable(table);
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    if (!model.select()) {
        std::fprintf(stderr, "select failed: %s\n", qPrintable(model.lastError().text()));
        return 1;
    }
    while (fetchAll && model.canFetchMore())
        model.fetchMore();
    view.setModel(&model);
    const QPixmap painted = view.grab();
    const qint64 ms = clock.elapsed();
    std::printf("%s: %d records, %lld ms, peak %.1f MiB\n", fetchAll ? "qtsql" : "qtsql-lazy", model.rowCount(),
                static_cast<long long>(ms), tamsel::bench::PeakRssMiB());
    return painted.isNull() ? 1 : 0;
}

int make(int rows)
{
    const std::string folder = tamsel::bench::BenchFolder();
    std::printf("%s\n", tamsel::bench::BenchFile(folder, tamsel::bench::BenchFileKind::Sqlite, rows).c_str());
    try {
        std::printf("%s\n", tamsel::bench::BenchFile(folder, tamsel::bench::BenchFileKind::Jet, rows).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "no Jet file: %s\n", error.what());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    try {
        if (args.size() == 4 && args[1] == "grid")
            return loadGrid(args[2], args[3]);
        if (args.size() == 4 && args[1] == "qtsql")
            return loadQtSql(args[2], args[3], true);
        if (args.size() == 4 && args[1] == "qtsql-lazy")
            return loadQtSql(args[2], args[3], false);
        if (args.size() == 3 && args[1] == "make")
            return make(args[2].toInt());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: %s grid|qtsql|qtsql-lazy <file> <table> | make <rows>\n", argv[0]);
    return 2;
}
