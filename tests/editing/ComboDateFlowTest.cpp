// The combo and date editors as a user drives them, with real clicks and keys: a fixed list
// (typing to pick, a pick that commits, Escape), a list drawn from another table of a real
// file whose pick writes the matching key into the grid and the record on disk, and the date
// editor on a bound date field (a pick in the calendar stored as a date, limits, null kept
// null). Screenshots of the open list and the open calendar are written beside the tests.

#include "editing/EditorDriving.h"

#include "core/ControlState.h"
#include "platform/data/Connection.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"
#include "platform/jet/writer/OracleSupport.h"
#include "platform/widgets/DateCtrl.h"
#include "support/FileRecords.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace tamsel::testing {
namespace {

// The grid with a pop-up (the combo list's or the calendar's) drawn where it lies on screen.
void SaveWithPopup(const EditingGrid& g, QWidget& popup, const char* file)
{
    QImage image(g.grid->size() + QSize(0, popup.height()), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, g.grid->grab());
    painter.drawPixmap(g.grid->mapFromGlobal(popup.mapToGlobal(QPoint(0, 0))), popup.grab());
    painter.end();
    EXPECT_TRUE(image.save(QStringLiteral(TAMSEL_BINARY_DIR "/tests/editing/") + file));
}

// A click on an item of the dropped list, as the user picks it.
void PickInList(const EditingGrid& g, int index)
{
    QAbstractItemView& view = *g.editors().ComboCtrl->view();
    ASSERT_TRUE(view.isVisible());
    // A drop-down ignores releases for a moment after it opens (the opening click's own), and
    // lays itself out in that time.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    view.scrollTo(view.model()->index(index, 0));
    const QRect item = view.visualRect(view.model()->index(index, 0));
    const QPoint at(view.viewport()->width() / 2, item.center().y());
    ASSERT_TRUE(view.viewport()->rect().contains(at));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
}

struct ComboSheet : EditingGrid {
    ComboSheet()
    {
        grid->SetCols(4);
        grid->SetRows(5);
        grid->SetTextMatrix(2, 2, "Apple");
        grid->ComboItemsList(2, QStringLiteral("Apple/banana/Cherry"));
        host->ClearMessages();
    }
};

TEST(ComboDateFlowTest, AFixedListPicksByTypingCommitsAPickAndEscapeKeepsTheCell)
{
    ComboSheet g;
    EditorWidgets& e = g.editors();

    // An empty cell opens on the first item; typing and the drop button pick by the text.
    g.ClickCell(1, 2);
    ASSERT_EQ(g.OpenPanel(), e.ComboBack);
    EXPECT_EQ(g.grid->ComboListCount(99), 3);
    EXPECT_EQ(e.ComboText->text(), "Apple");
    EditingGrid::Type("BA");
    QTest::mouseClick(e.ComboButton, Qt::LeftButton);
    EXPECT_EQ(e.ComboText->text(), "banana");
    SaveWithPopup(g, *e.ComboCtrl->view()->window(), "combo-list-open.png");
    // After a typed text, a pick in the list ends the edit at once.
    PickInList(g, 2);
    EXPECT_EQ(g.Cell(1, 2), "Cherry");
    EXPECT_EQ(g.OpenPanel(), nullptr);

    // With the text box emptied, the button picks the first item and a pick keeps the editor
    // open until Enter.
    g.ClickCell(3, 2);
    EditingGrid::Press(Qt::Key_Delete);
    QTest::mouseClick(e.ComboButton, Qt::LeftButton);
    EXPECT_EQ(e.ComboText->text(), "Apple");
    PickInList(g, 1);
    EXPECT_EQ(e.ComboText->text(), "banana");
    EXPECT_EQ(g.OpenPanel(), e.ComboBack);
    EditingGrid::Press(Qt::Key_Return);
    EXPECT_EQ(g.Cell(3, 2), "banana");

    // Escape keeps what the cell held.
    g.ClickCell(2, 2);
    EditingGrid::Type("zz");
    EditingGrid::Press(Qt::Key_Escape);
    EXPECT_EQ(g.Cell(2, 2), "Apple");
    EXPECT_EQ(g.OpenPanel(), nullptr);
    g.ExpectWarnings({});

    g.grid->ClearComboBox(2);
    EXPECT_EQ(g.grid->ComboListCount(2), 0);
}

class BoundFlowTest : public ::testing::TestWithParam<Store> {
protected:
    QString makeFile(const char* name, const std::vector<std::string>& statements)
    {
        EXPECT_TRUE(dir_.isValid());
        const QString file = dir_.filePath(QString::fromLatin1(name) + (GetParam() == Store::Jet ? ".mdb" : ".sqlite"));
        MakeFileWith(GetParam(), file, statements);
        return file;
    }
    // The Held value of record id as the file stores it: mdb-export's text for a Jet file,
    // SQLite's own for an SQLite file; empty for null.
    std::string storedHeld(const QString& file, int id)
    {
        if (GetParam() == Store::Jet) {
            const auto exported = test::mdbExport(file.toStdString(), "Events");
            for (const auto& row : exported)
                if (!row.empty() && row[0] == std::to_string(id))
                    return row.at(2);
            return "<missing>";
        }
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT Held FROM Events WHERE Id = ?", -1, &statement, nullptr);
        sqlite3_bind_int(statement, 1, id);
        std::string held = "<missing>";
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            held = text ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return held;
    }
    QTemporaryDir dir_;
};

TEST_P(BoundFlowTest, APickFromAnotherTableWritesItsKeyIntoTheGridAndTheRecord)
{
    const QString file = makeFile("shop", {
        "CREATE TABLE Customers (CustomerId INTEGER PRIMARY KEY, Name VARCHAR(40))",
        "INSERT INTO Customers (CustomerId, Name) VALUES (7, 'Ann')",
        "INSERT INTO Customers (CustomerId, Name) VALUES (8, 'O''Brien')",
        "INSERT INTO Customers (CustomerId, Name) VALUES (9, 'Cy')",
        "CREATE TABLE Orders (OrderId INTEGER PRIMARY KEY, CustName VARCHAR(40), CustomerId INTEGER)",
        "INSERT INTO Orders (OrderId, CustName, CustomerId) VALUES (1, 'Ann', 7)",
        "INSERT INTO Orders (OrderId, CustName, CustomerId) VALUES (2, 'Ann', 7)",
    });
    EditingGrid g;
    g.grid->SetAllowUpdate(true);
    g.grid->LoadGridFromTable(file, "Orders");
    g.grid->BindDataCombo(2, "Customers", "Name", "CustomerId");
    g.ExpectWarnings({});

    g.ClickCell(2, 2);
    ASSERT_EQ(g.OpenPanel(), g.editors().ComboBack);
    EXPECT_EQ(g.grid->ComboListCount(2), 3);
    EditingGrid::Type("o'");
    QTest::mouseClick(g.editors().ComboButton, Qt::LeftButton);
    EXPECT_EQ(g.editors().ComboText->text(), "O'Brien");
    const int obrien = g.editors().ComboCtrl->currentIndex();
    PickInList(g, obrien);
    // The name is shown, its key stored: in the key column and in the record, at once.
    EXPECT_EQ(g.Cell(2, 2), "O'Brien");
    EXPECT_EQ(g.Cell(2, 3), "8");
    EXPECT_EQ(RecordsInFile(file, "SELECT OrderId, CustName, CustomerId FROM Orders ORDER BY OrderId"),
              (std::vector<std::string>{"1|Ann|7", "2|Ann|8"}));
    if (GetParam() == Store::Jet && test::haveMdbTools()) {
        const auto exported = test::mdbExport(file.toStdString(), "Orders");
        ASSERT_EQ(exported.size(), 3u);
        EXPECT_EQ(exported[2][2], "8");
    }

    // The key column is edited only through the list.
    QSignalSpy clicks(g.grid.get(), &VantrelGrid::Click);
    g.AnswerOk();
    g.ClickCell(1, 3);
    g.ExpectWarnings({"This field will be edited by using the [Name] field."});
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(g.OpenPanel(), nullptr);

    // Moving on writes nothing more (the shown name is not the stored value).
    g.ClickCell(1, 0);
    EXPECT_EQ(RecordsInFile(file, "SELECT OrderId, CustName, CustomerId FROM Orders ORDER BY OrderId"),
              (std::vector<std::string>{"1|Ann|7", "2|Ann|8"}));
    g.ExpectWarnings({});
}

// A lookup whose key field no grid column shows writes the key nowhere: the record marker keeps
// its place and the record is left as it was.
TEST_P(BoundFlowTest, ALookupWhoseKeyNoColumnShowsLeavesTheMarkerColumnAlone)
{
    const QString file = makeFile("shop", {
        "CREATE TABLE Customers (CustomerId INTEGER PRIMARY KEY, Name VARCHAR(40))",
        "INSERT INTO Customers (CustomerId, Name) VALUES (7, 'Ann')",
        "INSERT INTO Customers (CustomerId, Name) VALUES (9, 'Cy')",
        "CREATE TABLE Orders (OrderId INTEGER PRIMARY KEY, CustName VARCHAR(40), CustomerId INTEGER)",
        "INSERT INTO Orders (OrderId, CustName, CustomerId) VALUES (1, 'Ann', 7)",
    });
    EditingGrid g;
    g.grid->SetAllowUpdate(true);
    g.grid->LoadGridFromSQL(file, "SELECT OrderId, CustName FROM Orders");
    g.grid->BindDataCombo(2, "Customers", "Name", "CustomerId");
    g.ExpectWarnings({});
    EXPECT_EQ(g.state().LookupCol, 0);

    g.ClickCell(1, 2);
    EditingGrid::Type("c");
    QTest::mouseClick(g.editors().ComboButton, Qt::LeftButton);
    PickInList(g, g.editors().ComboCtrl->currentIndex());
    EXPECT_EQ(g.Cell(1, 2), "Cy");
    EXPECT_EQ(g.Cell(1, 0), ">>");
    g.ClickCell(1, 0);
    EXPECT_EQ(RecordsInFile(file, "SELECT OrderId, CustName, CustomerId FROM Orders"), std::vector<std::string>{"1|Ann|7"});
    g.ExpectWarnings({});
}

// A lookup whose key is a date shows it in the control's pattern and writes that very date (a
// day-first pattern read month-first would store another day); a key the record's field
// refuses is reported, and the refused change is not sent again by the next move, which
// writes the next edit alone.
TEST_P(BoundFlowTest, ALookupWritesADateKeyAsADateAndAKeyTheFileRefusesIsDroppedOnce)
{
    // The refusal: a text for a number (Jet), a value outside a CHECK at the update (SQLite).
    const bool sqlite = GetParam() == Store::Sqlite;
    const QString file = makeFile("diary", {
        "CREATE TABLE Holidays (Name VARCHAR(20), Held DATETIME, KindId VARCHAR(10))",
        sqlite ? "INSERT INTO Holidays (Name, Held, KindId) VALUES ('Founding', '1925-03-04 00:00:00', '500')"
               : "INSERT INTO Holidays (Name, Held, KindId) VALUES ('Founding', '1925-03-04 00:00:00', 'x7')",
        "INSERT INTO Holidays (Name, Held, KindId) VALUES ('Jubilee', '2024-06-01 00:00:00', '5')",
        std::string("CREATE TABLE Events (Id INTEGER PRIMARY KEY, Title VARCHAR(20), Held DATETIME, Note VARCHAR(20), "
                    "Kind VARCHAR(20), KindId INTEGER") + (sqlite ? " CHECK (KindId < 100))" : ")"),
        "INSERT INTO Events (Id, Title, Held, Note, Kind, KindId) VALUES (1, 'Jubilee', '2024-06-01 00:00:00', 'a', "
        "'Jubilee', 5)",
    });
    EditingGrid g;
    g.grid->SetAllowUpdate(true);
    g.grid->LoadGridFromTable(file, "Events");
    g.grid->BindDataCombo(2, "Holidays", "Name", "Held");
    g.ExpectWarnings({});

    g.ClickCell(1, 2);
    EditingGrid::Type("fo");
    QTest::mouseClick(g.editors().ComboButton, Qt::LeftButton);
    PickInList(g, g.editors().ComboCtrl->currentIndex());
    EXPECT_EQ(g.Cell(1, 2), "Founding");
    EXPECT_EQ(g.Cell(1, 3), "04/03/1925");
    EXPECT_EQ(storedHeld(file, 1), "1925-03-04 00:00:00");
    g.ExpectWarnings({});

    g.grid->BindDataCombo(5, "Holidays", "Name", "KindId");
    g.ExpectWarnings({});
    g.ClickCell(1, 5);
    EditingGrid::Type("fo");
    QTest::mouseClick(g.editors().ComboButton, Qt::LeftButton);
    g.AnswerOk();
    PickInList(g, g.editors().ComboCtrl->currentIndex());
    ASSERT_EQ(g.host->MessageTexts().size(), 1);
    g.host->ClearMessages();
    EXPECT_EQ(g.Cell(1, 5), "Founding");
    // The next edit is written alone.
    g.ClickCell(1, 4);
    EditingGrid::Type("b");
    EditingGrid::Press(Qt::Key_Return);
    g.ClickCell(1, 3);
    g.ExpectWarnings({});
    EXPECT_EQ(RecordsInFile(file, "SELECT Note, KindId FROM Events"), std::vector<std::string>{"b|5"});
}

// A click on day `day` of the month the open calendar shows.
void ClickCalendarDay(const EditingGrid& g, int day)
{
    QCalendarWidget& calendar = *g.editors().DateCtrl->calendarWidget();
    auto* view = calendar.findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    QAbstractItemModel& model = *view->model();
    // The first row and column are the header and week numbers; trailing days of the months
    // around come before the 1st and after the last.
    bool inMonth = false;
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c) {
            const QVariant text = model.index(r, c).data(Qt::DisplayRole);
            bool number = false;
            const int shown = text.toInt(&number);
            if (!number)
                continue;
            if (shown == 1)
                inMonth = !inMonth;
            if (inMonth && shown == day) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model.index(r, c)).center());
                return;
            }
        }
    ADD_FAILURE() << "no day " << day << " in the calendar";
}

TEST_P(BoundFlowTest, ADatePickedInTheCalendarIsStoredAsADateAndAnEmptyDateStaysNull)
{
    const QString file = makeFile("diary", {
        "CREATE TABLE Events (Id INTEGER PRIMARY KEY, Title VARCHAR(20), Held DATETIME)",
        "INSERT INTO Events (Id, Title, Held) VALUES (1, 'fair', '2024-01-15 00:00:00')",
        "INSERT INTO Events (Id, Title, Held) VALUES (2, 'sale', NULL)",
    });
    EditingGrid g;
    g.host->SetNow(QDateTime(QDate(2024, 1, 25), QTime(10, 0)));
    g.grid->SetAllowUpdate(true);
    g.grid->LoadGridFromTable(file, "Events");
    g.ExpectWarnings({});
    const std::string held = "SELECT Id, Held IS NULL FROM Events ORDER BY Id";
    EditorWidgets& e = g.editors();

    // The calendar opens on the cell's date; a day picked in it ends the edit with that date,
    // shown in the locale's pattern, and moving on stores it as a date.
    g.ClickCell(1, 3);
    ASSERT_EQ(g.OpenPanel(), e.DateBack);
    EXPECT_EQ(e.DateText->text(), "15/01/2024");
    QTest::mouseClick(e.DateButton, Qt::LeftButton);
    ASSERT_TRUE(e.DateCtrl->CalendarOpen());
    SaveWithPopup(g, *e.DateCtrl->calendarWidget()->window(), "date-calendar-open.png");
    ClickCalendarDay(g, 20);
    EXPECT_FALSE(e.DateCtrl->CalendarOpen());
    EXPECT_EQ(g.OpenPanel(), nullptr);
    EXPECT_EQ(g.Cell(1, 3), "20/01/2024");
    g.ClickCell(1, 2);
    EXPECT_EQ(storedHeld(file, 1), "2024-01-20 00:00:00");
    EXPECT_EQ(storedHeld(file, 2), "");

    // An empty date cell opens on today; Escape, or an emptied text box, leave it empty and
    // the field null.
    g.ClickCell(2, 3);
    EXPECT_EQ(e.DateText->text(), "25/01/2024");
    EditingGrid::Press(Qt::Key_Escape);
    EXPECT_EQ(g.Cell(2, 3), "");
    g.ClickCell(2, 3);
    EditingGrid::Press(Qt::Key_Delete);
    EditingGrid::Press(Qt::Key_Return);
    EXPECT_EQ(g.Cell(2, 3), "");
    g.ClickCell(1, 2);
    EXPECT_EQ(RecordsInFile(file, held), (std::vector<std::string>{"1|0", "2|1"}));

    // Clearing a date makes the field null, never a zero date.
    g.ClickCell(1, 3);
    EditingGrid::Press(Qt::Key_Delete);
    EditingGrid::Press(Qt::Key_Return);
    EXPECT_EQ(g.Cell(1, 3), "");
    g.ClickCell(2, 2);
    EXPECT_EQ(RecordsInFile(file, held), (std::vector<std::string>{"1|1", "2|1"}));
    EXPECT_EQ(storedHeld(file, 1), "");

    // A typed date outside the calendar's limits is refused: the cell gets the picker's date.
    g.grid->SetCalendarMinDate(QDate(2024, 1, 10));
    g.grid->SetCalendarMaxDate(QDate(2024, 1, 31));
    g.ClickCell(1, 3);
    EXPECT_EQ(e.DateText->text(), "25/01/2024");
    EditingGrid::Type("01/01/2000");
    EditingGrid::Press(Qt::Key_Return);
    EXPECT_EQ(g.Cell(1, 3), "25/01/2024");
    EXPECT_EQ(e.DateCtrl->calendarWidget()->minimumDate(), QDate(2024, 1, 10));
    g.ExpectWarnings({});
}

INSTANTIATE_TEST_SUITE_P(Stores, BoundFlowTest, ::testing::Values(Store::Jet, Store::Sqlite),
                         [](const auto& param) { return StoreName(param.param); });

} // namespace
} // namespace tamsel::testing
