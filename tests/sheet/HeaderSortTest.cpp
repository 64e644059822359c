// Sorting from the header menu as a user does it: right-button presses on the grid (QTest),
// then a click on a menu entry. Which presses open the menu and which menu opens; unbound
// sorts of texts, numbers and dates both ways; bound sorts read back against the provider's
// own order on SQLite and Jet files (one made by Access); refusals leave the order as it was.

#include "SheetFixtures.h"

#include "binding/BindingFixtures.h"
#include "platform/data/Connection.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"
#include "sheet/HeaderSort.h"
#include "support/FileRecords.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tamsel {
namespace {

using testing::GridOnHost;

enum Column { Name = 1, Qty, Born };

const char* const kStockTable = "CREATE TABLE Stock (Name VARCHAR(40), Qty INTEGER, Born DATETIME)";
const char* const kStockRows[] = {
    "INSERT INTO Stock VALUES ('bob', 12, '2024-01-02 00:00:00')",
    "INSERT INTO Stock VALUES ('Ann', 3, '2023-12-10 00:00:00')",
    "INSERT INTO Stock VALUES ('cy', 100, '2022-06-30 00:00:00')",
    "INSERT INTO Stock VALUES ('Dee', 7, NULL)",
};

enum class Store { Jet, Sqlite };

void makeStockFile(const QString& file, Store store)
{
    if (store == Store::Sqlite) {
        binding::testing::MakeSqliteFile(file, {kStockTable, kStockRows[0], kStockRows[1], kStockRows[2], kStockRows[3]});
        return;
    }
    data::createJetDatabase(file.toStdString());
    data::Connection connection;
    connection.Open("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.toStdString() + ";");
    connection.Execute(kStockTable);
    for (const char* row : kStockRows)
        connection.Execute(row);
    connection.Close();
}

// The first field of every record of a fresh recordset on sql, as the provider orders them.
QStringList providerColumn(const QString& file, const std::string& sql, int field = 0)
{
    data::Recordset rs;
    rs.Open(sql, "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.toStdString() + ";", data::adOpenStatic,
            data::adLockReadOnly);
    QStringList values;
    if (rs.IsBOF() && rs.IsEOF())
        return values;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        values << QString::fromStdString(rs.Fields().Item(field).Value());
    return values;
}

struct SortingGrid : GridOnHost {
    SortingGrid()
    {
        grid->resize(600, 300);
        grid->show();
        grid->SetAllowSort(true);
        makeStockFile(file, Store::Sqlite);
    }

    // Loads the Stock table by query (the grid offers its sort menu), or by table.
    void LoadByQuery(const QString& from, const QString& sql = "SELECT * FROM Stock")
    {
        grid->LoadGridByQuery(from, sql);
        ASSERT_TRUE(grid->IsBoundGrid());
        ExpectWarnings({});
    }
    // An unbound sheet after a query load (which leaves the sort menu on): Name, Qty and Born
    // (a date column) with the rows given as "name|qty|born", then the empty entry row.
    void MakeSheet(const QStringList& rows)
    {
        LoadByQuery(file);
        grid->ClearGrid();
        grid->SetCols(4);
        grid->SetGridRowColor(WhiteBlue);
        state().DateFieldList.clear();
        state().DateFields.clear();
        grid->SetColumnType(Born, colDateControl);
        grid->SetRows(static_cast<int>(rows.size()) + 2);
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList cells = rows[i].split('|');
            for (int c = 0; c < cells.size(); ++c)
                grid->SetTextMatrix(i + 1, c + 1, cells[c]);
        }
        grid->Refresh();
        ExpectWarnings({});
    }

    // The centre of cell (row, col) in the surface's pixels.
    QPoint CellCentre(int row, int col) const
    {
        const int oldRow = surface().Row();
        const int oldCol = surface().Col();
        surface().SetRow(row);
        surface().SetCol(col);
        const QPoint centre((surface().CellLeft() + surface().CellWidth() / 2) / 15,
                            (surface().CellTop() + surface().CellHeight() / 2) / 15);
        surface().SetRow(oldRow);
        surface().SetCol(oldCol);
        return centre;
    }
    void Press(Qt::MouseButton button, int row, int col) const
    {
        QTest::mouseClick(&surface(), button, {}, CellCentre(row, col));
    }
    QMenu* OpenMenu() const
    {
        for (QMenu* menu : {parts().mnuSortA, parts().mnuSortE})
            if (menu->isVisible())
                return menu;
        return nullptr;
    }
    // Right-click on the header of col, then a click on the entry (0 ascending, 1 descending).
    void SortBy(int col, int entry) const
    {
        Press(Qt::RightButton, 0, col);
        QMenu* menu = OpenMenu();
        ASSERT_NE(menu, nullptr) << "no sort menu opened";
        QAction* action = menu->actions().at(entry);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        EXPECT_FALSE(menu->isVisible());
    }
    // The same with the keyboard in the open menu: Down to the entry, then Enter.
    void SortByKeys(int col, int entry) const
    {
        Press(Qt::RightButton, 0, col);
        QMenu* menu = OpenMenu();
        ASSERT_NE(menu, nullptr) << "no sort menu opened";
        for (int i = 0; i <= entry; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        EXPECT_FALSE(menu->isVisible());
    }
    QStringList Column(int col) const
    {
        QStringList texts;
        for (int r = 1; r < grid->Rows(); ++r)
            texts << grid->TextMatrix(r, col);
        return texts;
    }

    QTemporaryDir dir;
    QString file = dir.filePath("Stock.db");
};

TEST(HeaderSortTest, OnlyARightPressOnADataHeaderOfAGridLoadedByQueryOpensTheMenu)
{
    SortingGrid g;
    g.Press(Qt::RightButton, 0, Name);  // never loaded
    EXPECT_EQ(g.OpenMenu(), nullptr);

    g.grid->LoadGridFromTable(g.file, "Stock");
    g.Press(Qt::RightButton, 0, Name);  // an editable table load
    EXPECT_EQ(g.OpenMenu(), nullptr);

    g.LoadByQuery(g.file);
    struct Press {
        const char* name;
        Qt::MouseButton button;
        int row, col;
    };
    for (const Press& p : {Press{"left button on a header", Qt::LeftButton, 0, Qty},
                           Press{"right button on a data cell", Qt::RightButton, 2, Qty},
                           Press{"right button on the corner", Qt::RightButton, 0, 0},
                           Press{"right button on the marker column", Qt::RightButton, 2, 0}}) {
        g.Press(p.button, p.row, p.col);
        EXPECT_EQ(g.OpenMenu(), nullptr) << p.name;
    }
    EXPECT_EQ(g.state().SortMenuCol, 0);

    g.Press(Qt::RightButton, 0, Qty);
    QMenu* menu = g.OpenMenu();
    ASSERT_EQ(menu, g.parts().mnuSortE);
    EXPECT_EQ(g.state().SortMenuCol, Qty);
    // It drops from the grid's top edge, at the mouse's x.
    const QPoint at = g.grid->mapFromGlobal(menu->pos());
    EXPECT_EQ(at.y(), g.surface().geometry().top());
    EXPECT_EQ(at.x(), g.surface().mapTo(g.grid.get(), g.CellCentre(0, Qty)).x());
    menu->hide();
}

TEST(HeaderSortTest, TheReadingDirectionChoosesTheMenuAndItsCaptions)
{
    struct Direction {
        bool rightToLeft;
        const char* menuName;
        QStringList captions;
    };
    for (const Direction& d :
         {Direction{false, "mnuSortE", {"Sort Ascending", "Sort Descending"}},
          Direction{true, "mnuSortA",
                    {QString::fromUtf8("ترتيب (فرز) تصاعدى"), QString::fromUtf8("ترتيب (فرز) تنازلى")}}}) {
        SortingGrid g;
        g.LoadByQuery(g.file);
        g.grid->SetRightToLeft(d.rightToLeft);
        g.Press(Qt::RightButton, 0, Name);
        QMenu* menu = g.OpenMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), d.menuName);
        QStringList captions;
        for (QAction* action : menu->actions())
            captions << action->text();
        EXPECT_EQ(captions, d.captions);
        menu->hide();
    }
}

struct UnboundCase {
    const char* name;
    int column;
    int entry;  // 0 ascending, 1 descending
    QStringList expectedNames;  // the Name column after the sort
};

TEST(HeaderSortTest, AnUnboundSheetSortsTextsNumbersAndDatesBothWays)
{
    // Day-first dates: 02/01/2024 is the 2nd of January, after 10/12/2023.
    const QStringList rows = {"bob|12|02/01/2024", "Ann|3|10/12/2023", "cy|100|30/06/2022", "Dee|3|unknown",
                              "eve|x|02/01/2024"};
    const std::vector<UnboundCase> cases = {
        {"text ascending, case ignored", Name, 0, {"Ann", "bob", "cy", "Dee", "eve"}},
        {"text descending", Name, 1, {"eve", "Dee", "cy", "bob", "Ann", ""}},
        // Numbers by value, then texts; equal values keep their order.
        {"numbers ascending", Qty, 0, {"Ann", "Dee", "bob", "cy", "eve"}},
        {"numbers descending", Qty, 1, {"eve", "cy", "bob", "Ann", "Dee", ""}},
        // Dates by date, equal dates in their order, then a text that is no date.
        {"dates ascending, by date", Born, 0, {"cy", "Ann", "bob", "eve", "Dee"}},
        {"dates descending", Born, 1, {"Dee", "bob", "eve", "Ann", "cy", ""}},
    };
    for (const UnboundCase& c : cases) {
        SCOPED_TRACE(c.name);
        SortingGrid g;
        g.MakeSheet(rows);
        g.grid->SetRow(4);
        g.SortBy(c.column, c.entry);
        EXPECT_EQ(g.Column(Name), c.expectedNames);
        EXPECT_EQ(g.state().SortDirection, c.entry == 0 ? "Asc" : "Desc");
        EXPECT_EQ(g.grid->Row(), 1);
        EXPECT_EQ(testing::MiscolouredRows(g), std::vector<int>{});
        g.ExpectWarnings({});
    }
}

TEST(HeaderSortTest, AnUnboundSortKeepsTheOnlyDataRowAndEachRowsCells)
{
    SortingGrid g;
    g.MakeSheet({});
    g.SortBy(Name, 0);
    EXPECT_EQ(g.grid->Rows(), 2);

    g.MakeSheet({"b|1|01/01/2020", "a|2|02/02/2021"});
    g.SortBy(Name, 0);
    EXPECT_EQ(g.Column(Name), (QStringList{"a", "b"}));
    EXPECT_EQ(g.Column(Qty), (QStringList{"2", "1"}));
    EXPECT_EQ(g.Column(Born), (QStringList{"02/02/2021", "01/01/2020"}));
}

TEST(HeaderSortTest, WithoutAllowSortTheEntryOnlyShowsTheMessage)
{
    SortingGrid g;
    g.MakeSheet({"b|1|", "a|2|"});
    g.SortBy(Name, 1);
    g.grid->SetAllowSort(false);
    g.AnswerOk();
    g.SortBy(Name, 0);
    g.ExpectWarnings({sheet::kSetAllowSort});
    EXPECT_EQ(g.Column(Name), (QStringList{"b", "a", ""}));
    EXPECT_EQ(g.state().SortDirection, "Desc");
}

class BoundSortTest : public ::testing::TestWithParam<Store> {};

INSTANTIATE_TEST_SUITE_P(Stores, BoundSortTest, ::testing::Values(Store::Jet, Store::Sqlite),
                         [](const auto& store) { return store.param == Store::Jet ? "Jet" : "Sqlite"; });

TEST_P(BoundSortTest, TheRecordsetSortsAndTheGridIsFilledAgainInItsOrder)
{
    SortingGrid g;
    const QString file = g.dir.filePath(GetParam() == Store::Jet ? "Sorted.mdb" : "Sorted.db");
    makeStockFile(file, GetParam());
    g.LoadByQuery(file);

    g.SortBy(Name, 1);
    EXPECT_EQ(g.state().SortField, "[Name]");
    EXPECT_EQ(g.state().SortCriteria, "[Name] Desc");
    EXPECT_EQ(g.Column(Name), (QStringList{"Dee", "cy", "bob", "Ann"}));  // texts ignore case
    EXPECT_EQ(g.grid->Row(), 1);
    EXPECT_EQ(testing::MarkedRows(g), std::vector<int>{1});

    // A second sort replaces the first.
    g.SortByKeys(Qty, 0);
    EXPECT_EQ(g.state().SortCriteria, "[Qty] Asc");
    EXPECT_EQ(g.Column(Name), (QStringList{"Ann", "Dee", "bob", "cy"}));
    EXPECT_EQ(g.Column(Qty), providerColumn(file, "SELECT * FROM Stock ORDER BY Qty", 1));
    EXPECT_EQ(testing::MiscolouredRows(g), std::vector<int>{});
    g.ExpectWarnings({});
}

TEST(BoundSortOnAccessFiles, TheGridShowsTheProvidersOrder)
{
    // A copy: the provider opens the file for writing.
    QTemporaryDir dir;
    const QString fixture = tamsel::testing::CopyOfAccessFixture(dir, "testV2000.mdb");
    if (fixture.isEmpty())
        GTEST_SKIP() << "The shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
    SortingGrid g;
    g.LoadByQuery(fixture, "SELECT * FROM Table1");
    g.SortBy(1, 1);
    EXPECT_EQ(g.state().SortCriteria, "[A] Desc");
    // The provider's records, ordered here the way the provider sorts texts: ignoring case.
    QStringList expected = providerColumn(fixture, "SELECT * FROM [Table1]");
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString& a, const QString& b) { return b.compare(a, Qt::CaseInsensitive) < 0; });
    ASSERT_GE(expected.size(), 2);
    EXPECT_EQ(g.Column(1), expected);
    g.ExpectWarnings({});
}

TEST(HeaderSortTest, ABoundSortThatCannotRunKeepsTheOrderOfGridAndRecordset)
{
    SortingGrid g;
    g.LoadByQuery(g.file);
    const QStringList before = g.Column(Name);

    // A header naming no field, one that would close its bracket early, and the server-side
    // cursor that reopening after an error gives.
    g.grid->SetColHeaderText(Qty, "Nope");
    g.AnswerOk();
    g.SortBy(Qty, 0);
    ASSERT_EQ(g.host->Messages().size(), 1u);
    EXPECT_NE(g.host->Messages()[0].text.indexOf("Nope"), -1) << g.host->Messages()[0].text.toStdString();
    g.host->ClearMessages();
    EXPECT_EQ(g.Column(Name), before);
    EXPECT_EQ(g.state().Recordset->Sort(), "");

    g.grid->SetColHeaderText(Qty, "Qty] Desc, [Name");
    g.AnswerOk();
    g.SortBy(Qty, 0);
    g.ExpectWarnings({sheet::HeaderCannotBeSortedMessage("Qty] Desc, [Name")});
    EXPECT_EQ(g.Column(Name), before);

    g.grid->LoadGridAfterErr();
    ASSERT_EQ(g.state().ProviderReadOnly, 1);
    g.AnswerOk();
    g.SortBy(Name, 1);
    g.ExpectWarnings({sheet::kProviderCannotSort});
    EXPECT_EQ(g.Column(Name), before);
}

} // namespace
} // namespace tamsel
