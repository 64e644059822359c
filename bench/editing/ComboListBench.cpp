// The combo editor's list on long item lists: filling the list from a column's items and
// dropping it down, at 100 to 100,000 items, beside filling a plain combo box item by item;
// and BindDataCombo drawing 100,000 distinct values from a table of the loaded file (SQLite
// and Jet).
#include "bench/binding/BenchTables.h"
#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "editing/ComboLists.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"
#include "platform/host/QtHostServices.h"

#include <QApplication>
#include <QComboBox>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString ItemText(int count)
{
    QStringList items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items << QStringLiteral("Customer %1").arg(i, 7, 10, QLatin1Char('0'));
    return items.join(QLatin1Char('/'));
}

// Fill the list from the column's items and drop it down, as the combo editor opens.
void BM_OpenComboList(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    tamsel::VantrelGrid grid;
    grid.resize(600, 400);
    grid.show();
    grid.SetCols(3);
    grid.Parts().state.ComboItems[1] = ItemText(count);
    QComboBox& list = *grid.Parts().editors->ComboCtrl;
    for (auto _ : state) {
        tamsel::editing::LoadComboList(grid.Parts(), 1);
        list.showPopup();
        QApplication::processEvents();
        state.PauseTiming();
        list.hidePopup();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OpenComboList)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same list filled item by item into a plain combo box and dropped down.
void BM_OpenPlainComboBoxItemByItem(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const QStringList items = ItemText(count).split(QLatin1Char('/'));
    QComboBox list;
    list.show();
    for (auto _ : state) {
        list.clear();
        for (const QString& item : items)
            list.addItem(item.trimmed());
        list.showPopup();
        QApplication::processEvents();
        state.PauseTiming();
        list.hidePopup();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OpenPlainComboBoxItemByItem)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// BindDataCombo over the 100,000 distinct names of the Bench table, the grid bound to a small
// table of the same file.
void BindFromBigTable(benchmark::State& state, tamsel::bench::BenchFileKind kind)
{
    const std::string file = tamsel::bench::BenchFile(tamsel::bench::BenchFolder(), kind, 100000);
    {
        tamsel::data::Connection connection;
        connection.Open("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";");
        try {
            connection.Execute("CREATE TABLE Picks (Id INTEGER, Name VARCHAR(40))");
            connection.Execute("INSERT INTO Picks (Id, Name) VALUES (1, 'Customer 0000001')");
        } catch (const std::exception&) {
            // made by an earlier run
        }
        connection.Close();
    }
    tamsel::VantrelGrid grid;
    grid.LoadGridFromTable(QString::fromStdString(file), "Picks");
    for (auto _ : state) {
        grid.SetColumnType(2, tamsel::colTextBox);
        grid.BindDataCombo(2, "Bench", "Name", "Name");
    }
    if (grid.Parts().state.ComboItems[2].count(QLatin1Char('/')) != 99999)
        state.SkipWithError("the list does not hold the 100,000 names");
    state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_BindDataCombo100k_Sqlite(benchmark::State& state)
{
    BindFromBigTable(state, tamsel::bench::BenchFileKind::Sqlite);
}
BENCHMARK(BM_BindDataCombo100k_Sqlite)->Unit(benchmark::kMillisecond);

void BM_BindDataCombo100k_Jet(benchmark::State& state)
{
    BindFromBigTable(state, tamsel::bench::BenchFileKind::Jet);
}
BENCHMARK(BM_BindDataCombo100k_Jet)->Unit(benchmark::kMillisecond);

} // namespace
