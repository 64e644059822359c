// Record editing of a bound grid through the public API, on the 10-field "Bench" table:
//   BM_CommitEditedCell/Jet/N      one edited cell of an existing record written back
//                                  (CommitPendingEdit), on a table of N records;
//   BM_SaveNewRecord/Jet/N         AddNewRecord, one cell typed, SaveRecord, on a table of N
//                                  records (the grid keeps growing by one row each time);
//   BM_DeleteRecord/Jet/N          DeleteRecord (answered Yes) of a record spread over the table,
//                                  on a table of N records (the grid shrinks by one row each time);
//   BM_AddAndSave10000/Jet         10,000 records added and saved one by one into an empty table;
//   BM_Sqlite10000Transactions     the same 10,000 rows inserted by SQLite itself into an SQLite
//                                  file, each in a transaction of its own.
//
//   build-bench/bench/bench_record_editing [--benchmark_filter=...]
//
// Both sides of the 10,000-record pair make each record durable the same way: four flushes per
// record (Jet: the journal, its folder, the file, the folder after the journal is removed;
// SQLite's default rollback journal: the journal twice, its folder, the database), so on a
// disk the pair compares waiting times more than work. The run is minutes long and the disk is
// shared: run the two in turns several times (--benchmark_filter for each) and compare
// medians; TAMSEL_BENCH_DIR=/dev/shm compares the work alone.
//
// The N-record files are kept in $TAMSEL_BENCH_DIR or /tmp/tamsel-bench and copied before each
// benchmark, so every run starts from the same file.
#include "bench/binding/BenchTables.h"

#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "platform/data/Connection.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/ScriptedHost.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

namespace tamsel::bench {
namespace {

namespace fs = std::filesystem;

// A copy of the bench file of that size, to be changed freely.
std::string scratchCopy(benchmark::State& state, int rows, const char* name)
{
    try {
        const std::string original = BenchFile(BenchFolder(), BenchFileKind::Jet, rows);
        const fs::path copy = fs::path(BenchFolder()) / name;
        fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return {};
    }
}

// A shown grid with a fresh copy of the bench file of that size loaded, editing allowed.
struct LoadedGrid {
    std::shared_ptr<host::ScriptedHost> host = std::make_shared<host::ScriptedHost>();
    std::unique_ptr<VantrelGrid> grid = std::make_unique<VantrelGrid>(host);
    bool ready = false;

    LoadedGrid(benchmark::State& state, int rows, const char* copyName)
    {
        const std::string file = scratchCopy(state, rows, copyName);
        if (file.empty())
            return;
        grid->resize(1000, 700);
        grid->show();
        grid->SetAllowUpdate(true);
        grid->SetAllowAddNew(true);
        QApplication::processEvents();
        grid->LoadGridFromTable(QString::fromStdString(file), QString::fromLatin1(kBenchTable));
        // The load streams; the first change reads the rest of the table once. That is the
        // load's cost, not the edit's: it is paid here, before the timing starts.
        grid->Rows();
        ready = ok(state);
    }
    // False, with the benchmark skipped, when the grid showed a message or is not bound.
    bool ok(benchmark::State& state)
    {
        if (host->Messages().empty() && grid->IsBoundGrid())
            return true;
        state.SkipWithError(host->Messages().empty() ? "the grid is not bound"
                                                     : host->Messages().front().text.toStdString().c_str());
        return false;
    }
    grid::GridSurface& surface() { return *grid->Parts().flxGrid; }
    ControlState& record() { return grid->Parts().state; }
};

constexpr int kNameColumn = 1;

void BM_CommitEditedCell(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    LoadedGrid loaded(state, rows, "edit-commit.mdb");
    if (!loaded.ready)
        return;
    ControlState& s = loaded.record();
    int n = 0;
    for (auto _ : state) {
        const int row = 1 + (n * 7919) % rows;
        const QString text = QStringLiteral("Edited %1").arg(n++);
        s.PendingRow = row;
        s.PendingCol = kNameColumn;
        s.OldCellValue = loaded.surface().TextMatrix(row, kNameColumn);
        s.NewCellValue = text;
        loaded.surface().SetTextMatrix(row, kNameColumn, text);
        loaded.grid->CommitPendingEdit();
    }
    loaded.ok(state);
    state.counters["records"] = rows;
}

void BM_SaveNewRecord(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    LoadedGrid loaded(state, rows, "edit-save.mdb");
    if (!loaded.ready)
        return;
    ControlState& s = loaded.record();
    int n = 0;
    for (auto _ : state) {
        loaded.grid->AddNewRecord();
        loaded.surface().SetTextMatrix(s.AddedRowIndex, kNameColumn, QStringLiteral("New %1").arg(n++));
        loaded.grid->SaveRecord();
    }
    loaded.ok(state);
    state.counters["records"] = rows;
}

void BM_DeleteRecord(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    LoadedGrid loaded(state, rows, "edit-delete.mdb");
    if (!loaded.ready)
        return;
    loaded.grid->SetAllowDelete(true);
    int n = 0;
    for (auto _ : state) {
        const int row = 1 + (n * 7919) % (rows - n);
        ++n;
        loaded.host->QueueAnswer(host::MessageAnswer::Yes);
        loaded.surface().SetRow(row);
        loaded.grid->DeleteRecord();
        // The question asked is the one message expected.
        state.PauseTiming();
        const bool deletedQuietly = loaded.host->Messages().size() == 1 && loaded.grid->Parts().state.RecordDeleted;
        loaded.host->ClearMessages();
        state.ResumeTiming();
        if (!deletedQuietly) {
            state.SkipWithError("the record was not deleted without a message");
            return;
        }
    }
    loaded.ok(state);
    state.counters["records"] = rows;
}

void BM_AddAndSave10000(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        LoadedGrid loaded(state, 0, "edit-add.mdb");
        if (!loaded.ready)
            return;
        ControlState& s = loaded.record();
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            loaded.grid->AddNewRecord();
            loaded.surface().SetTextMatrix(s.AddedRowIndex, kNameColumn, QStringLiteral("Customer %1").arg(i));
            loaded.surface().SetTextMatrix(s.AddedRowIndex, 3, QString::number(i % 1000));
            loaded.grid->SaveRecord();
        }
        state.PauseTiming();
        if (!loaded.ok(state))
            return;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_Sqlite10000Transactions(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path path = fs::path(BenchFolder()) / "edit-add.sqlite";
        fs::remove(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE Bench (Name TEXT, Qty INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Bench VALUES (?, ?)", -1, &insert, nullptr);
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            const std::string name = "Customer " + std::to_string(i);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 2, i % 1000);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        state.PauseTiming();
        sqlite3_finalize(insert);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

BENCHMARK(BM_CommitEditedCell)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SaveNewRecord)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_DeleteRecord)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_AddAndSave10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sqlite10000Transactions)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace tamsel::bench
