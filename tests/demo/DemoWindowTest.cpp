// The demo's first screen as a user meets it: the sample's Orders with the status bar naming
// file, table and record count, dates in the locale's short form (ISO 8601 under C), the
// keyboard's page and end keys, the empty SQL box, a failed load's reason in the status bar,
// the empty state, and the window's size and last file remembered between runs.
#include "control/VantrelGrid.h"
#include "demo/BindingDemo.h"
#include "demo/DemoWindow.h"
#include "core/ControlParts.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/QtHostServices.h"
#include "platform/host/ScriptedHost.h"
#include "support/FileRecords.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace demo {
namespace {

// Drives a DemoWindow with Qt's simulated clicks and keys, then compares the texts and grid state
// it ends up with. A SampleWindow joins options to a host, shows the window, waits until it is
// active and only then calls Start, so the keyboard has a live window to act on. Tests find
// labels, boxes and buttons by object name; statusField turns a missing label into text such as
// "<no statusFile>", so the comparison fails instead of reading through null. Where a message box
// is expected, its answer is queued on the scripted host before the key that raises it.
QString statusField(const DemoWindow& window, const char* name)
{
    const auto* label = window.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Compares the header texts in row 0 exactly, starting at column 1, and returns the first match.
// An absent name gives -1, so callers assert a result above 0 before they use it as a column.
int columnNamed(const tamsel::VantrelGrid& grid, const QString& name)
{
    for (int c = 1; c < grid.Cols(); ++c)
        if (grid.TextMatrix(0, c) == name)
            return c;
    return -1;
}

// A scripted host on which a box or dialog that no script expects fails the test.
std::shared_ptr<tamsel::host::ScriptedHost> strictHost()
{
    auto host = std::make_shared<tamsel::host::ScriptedHost>();
    // ADD_FAILURE does not end the test, so later expectations still run and report as well.
    host->SetFailureHandler([](const QString& failure) { ADD_FAILURE() << failure.toStdString(); });
    // A fixed pattern keeps date texts the same on every machine that runs these tests.
    host->SetLocaleInfo(tamsel::host::LocaleItem::ShortDate, QStringLiteral("yyyy-MM-dd"));
    return host;
}

// Takes the options by value, so a test can reuse its own copy for several windows, each with a
// fresh host.
DemoOptions withHost(DemoOptions options, std::shared_ptr<tamsel::host::HostServices> host)
{
    options.hostServices = std::move(host);
    return options;
}

// A window (on the sample database unless told otherwise), shown and active. Its grid runs on
// a strict scripted host unless desktop is set (the desktop's locale, say).
struct SampleWindow {
    explicit SampleWindow(DemoOptions options = {}, bool desktop = false)
        : host(desktop ? nullptr : strictHost()), window(withHost(std::move(options), host))
    {
        window.show();
        window.activateWindow();
        // An ASSERT macro returns from its function and cannot stand in a constructor, so a window
        // that never becomes active is recorded here and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.Start();
    }
    tamsel::VantrelGrid& grid() const { return window.Grid(); }
    // Looked up afresh for each key, because the focus can move between two keys, for instance
    // from an editor back to the grid.
    QWidget* keyTarget() const { return QApplication::focusWidget() ? QApplication::focusWidget() : &grid(); }
    // Must stay declared above window: members are initialised in declaration order, and withHost
    // reads host while window is being built. It is null when desktop is set, so such a test has
    // no script to queue answers on.
    std::shared_ptr<tamsel::host::ScriptedHost> host;
    DemoWindow window;
};

class DemoWindowTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no window opens on an empty
    // path.
    void SetUp() override { ASSERT_FALSE(SampleDatabase().isEmpty()) << "the build makes the sample database"; }
};

// The default options name no file or table, so the sample and its Orders table are what the
// window chooses by itself.
TEST_F(DemoWindowTest, TheFirstScreenShowsTheSampleWithFileTableAndRecordCount)
{
    SampleWindow w;
    EXPECT_TRUE(w.grid().LoadOk());
    EXPECT_EQ(w.window.findChild<QStackedWidget*>()->currentWidget(), &w.grid());
    EXPECT_EQ(statusField(w.window, "statusFile"), QFileInfo(SampleDatabase()).fileName());
    EXPECT_EQ(statusField(w.window, "statusSource"), "Orders");
    EXPECT_EQ(statusField(w.window, "statusRecords"), "60 records");
    EXPECT_EQ(statusField(w.window, "recordPosition"), "1 of 60");
    // Columns fit their texts: every header is shown whole.
    for (int c = 1; c < w.grid().Cols(); ++c) {
        // The text is measured in pixels and ColWidth is in twips, 15 to a pixel at 96 DPI: a
        // header 40 pixels wide needs a column of at least 600.
        const int textTwips = QFontMetrics(w.grid().font()).horizontalAdvance(w.grid().TextMatrix(0, c)) * 15;
        EXPECT_GE(w.grid().ColWidth(c), textTwips) << w.grid().TextMatrix(0, c).toStdString();
    }
}

// Run under LC_ALL=C and a German locale too (see CMakeLists.txt).
TEST_F(DemoWindowTest, DatesShowInTheLocalesShortFormAndInIsoUnderC)
{
    // Without the scripted host the date pattern comes from the system; with it, each locale run
    // would see the same fixed ISO pattern.
    SampleWindow w({}, true);
    const int orderDate = columnNamed(w.grid(), "OrderDate");
    ASSERT_GT(orderDate, 0);
    const QLocale locale = QLocale::system();
    // The sample's first order: 1 January 2024. Cells carry the century whatever the pattern.
    const QString first = w.grid().TextMatrix(1, orderDate);
    // The expected text is built with the platform's own pattern helpers, so an error in them
    // could pass unseen here. The literal dates below pin the result for the two locales where it
    // is known.
    EXPECT_EQ(first, locale.toString(QDate(2024, 1, 1),
                                     tamsel::host::WithFourDigitYear(tamsel::host::SystemShortDatePattern())));
    if (locale.language() == QLocale::C) {
        EXPECT_EQ(first, "2024-01-01");
    }
    if (locale.language() == QLocale::German) {
        EXPECT_EQ(first, "01.01.2024");
    }
}

TEST_F(DemoWindowTest, PageHomeAndEndKeysMoveTheCurrentCellAndScrollWithIt)
{
    SampleWindow w;
    tamsel::VantrelGrid& grid = w.grid();
    ASSERT_EQ(grid.Row(), 1);
    const int lastRow = grid.Rows() - 1;
    const int lastCol = grid.Cols() - 1;

    QTest::keyClick(w.keyTarget(), Qt::Key_PageDown);
    // The page size depends on font and window height, so it is measured: starting at row 1, a
    // landing on row 16 means a page of 15.
    const int page = grid.Row() - 1;
    EXPECT_GT(page, 5) << "a page is the rows in view";
    EXPECT_GT(grid.TopRow(), 1);
    QTest::keyClick(w.keyTarget(), Qt::Key_PageDown);
    // With 60 records and a page of 15 this is row 31; a page of 30 would reach 61 and is held at
    // row 60.
    EXPECT_EQ(grid.Row(), std::min(1 + 2 * page, lastRow));
    QTest::keyClick(w.keyTarget(), Qt::Key_PageUp);
    // Counts back from the row before, 31 - 15 = 16 = 1 + 15. This needs the second Page Down not
    // to have been held at the last row, so 1 + 2 * page must stay within the 60 records.
    EXPECT_EQ(grid.Row(), 1 + page);

    QTest::keyClick(w.keyTarget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), lastRow);
    EXPECT_EQ(grid.Col(), lastCol);
    EXPECT_GE(grid.TopRow() + page, lastRow) << "the last record is in view";
    QTest::keyClick(w.keyTarget(), Qt::Key_Home);
    EXPECT_EQ(grid.Row(), lastRow);
    EXPECT_EQ(grid.Col(), 1);
    QTest::keyClick(w.keyTarget(), Qt::Key_End);
    EXPECT_EQ(grid.Col(), lastCol);
    QTest::keyClick(w.keyTarget(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.TopRow(), 1);
    // Reaching the last row and leaving it again must not add a record to the count.
    EXPECT_EQ(statusField(w.window, "statusRecords"), "60 records");
}

TEST_F(DemoWindowTest, AnEmptySqlBoxRunsNothingAndAFailedLoadShowsItsReasonInTheStatusBar)
{
    SampleWindow w;
    tamsel::host::ScriptedHost* host = w.host.get();
    auto* sql = w.window.findChild<QLineEdit*>("sqlStatement");
    auto* bySql = w.window.findChild<QPushButton*>("btnLoadBySql");
    // findChild gives null for an unknown name, so a renamed box or button stops the test before
    // it is used.
    ASSERT_TRUE(sql && bySql);
    EXPECT_FALSE(sql->placeholderText().isEmpty());

    // No answer is queued, so a message box here would also fail through the strict host. The hint
    // belongs in the status bar, and the loaded source stays as it was.
    QTest::mouseClick(bySql, Qt::LeftButton);
    EXPECT_TRUE(host->Messages().empty());
    EXPECT_EQ(w.window.statusBar()->currentMessage(), "Type an SQL statement first.");
    EXPECT_EQ(statusField(w.window, "statusSource"), "Orders");

    QTest::keyClicks(sql, "SELECT Customer, NoSuchFunction(Quantity) FROM [Orders]");
    // Has to come before Return: the box is raised while that key is being handled, and the script
    // answers it then.
    host->QueueAnswer(tamsel::host::MessageAnswer::Ok);
    QTest::keyClick(sql, Qt::Key_Return);
    ASSERT_EQ(host->MessageTexts(), QStringList{"SQL statement not correct.\nPlease verify the correct SQL statement."});
    const QString told = w.window.statusBar()->currentMessage();
    // The line break of the box's text becomes a space, to suit a one-line status bar. The space
    // at the end shows that more follows: the reason, which must name the unknown function.
    EXPECT_TRUE(told.startsWith("Load failed: SQL statement not correct. Please verify the correct SQL statement. "))
        << told.toStdString();
    EXPECT_TRUE(told.contains("NoSuchFunction")) << told.toStdString();

    // setText replaces the failed statement, where more key clicks would add to it. The load that
    // follows shows that a failure leaves the window usable.
    sql->setText("SELECT Customer, Quantity FROM [Orders] WHERE Quantity > 30");
    QTest::mouseClick(bySql, Qt::LeftButton);
    EXPECT_TRUE(w.grid().LoadOk());
    EXPECT_EQ(statusField(w.window, "statusSource"), sql->text());
    // Row 0 holds the headers, so the records are one fewer than the rows.
    EXPECT_EQ(statusField(w.window, "statusRecords"), QStringLiteral("%1 records").arg(w.grid().Rows() - 1));
}

TEST_F(DemoWindowTest, WithNothingLoadedTheWindowSaysWhatToDo)
{
    DemoOptions options;
    options.empty = true;
    SampleWindow w(options);
    const auto* empty = w.window.findChild<QLabel*>("emptyState");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(w.grid().isVisible());
    EXPECT_TRUE(empty->text().contains(QStringLiteral("File \u25B8 Open an Access database"))) << empty->text().toStdString();
    EXPECT_EQ(statusField(w.window, "statusFile"), "No file");

    // Loads into the same window, so the label found earlier is hidden rather than deleted and can
    // still be read.
    LoadStartFile(w.window, SampleDatabase(), "Customers");
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(w.grid().isVisible());
    EXPECT_EQ(statusField(w.window, "statusSource"), "Customers");
}

// A table larger than the first screen: the window shows at once with the records read so
// far, and the count follows the rest as it arrives.
TEST_F(DemoWindowTest, AStreamedLoadShowsTheRecordsCountedSoFarWithoutWaitingForTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("big.db");
    // SQLite numbers the omitted Id itself, and the recursive query yields 5000 rows, too many for
    // the first part of the load to finish.
    tamsel::testing::MakeFileWith(tamsel::testing::Store::Sqlite, file,
                                  {"CREATE TABLE Big (Id INTEGER PRIMARY KEY, Name VARCHAR(40))",
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                                   "INSERT INTO Big (Name) SELECT 'name ' || i FROM n"});
    DemoOptions options;
    options.startFile = file;
    options.startTable = QStringLiteral("Big");
    SampleWindow w(options);
    ASSERT_TRUE(w.grid().LoadOk());
    ASSERT_FALSE(w.grid().RowsComplete());  // nothing asked for every record
    // RowsPresent includes the header row: 201 present means "200 records so far" and "1 of 200+".
    // No events are processed between this reading and the two labels, so all three describe the
    // same moment.
    const int soFar = w.grid().RowsPresent() - 1;
    EXPECT_GT(soFar, 0);
    EXPECT_LT(soFar, 5000);
    EXPECT_EQ(statusField(w.window, "statusRecords"), QStringLiteral("%1 records so far").arg(soFar));
    EXPECT_EQ(statusField(w.window, "recordPosition"), QStringLiteral("1 of %1+").arg(soFar));

    // qWaitFor runs the event loop, which lets the remaining records arrive. It returns as soon as
    // the text matches, and 30 seconds is only the limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusField(w.window, "statusRecords") == "5000 records"; }, 30000));
    EXPECT_EQ(statusField(w.window, "recordPosition"), "1 of 5000");
    EXPECT_TRUE(w.grid().RowsComplete());
}

// Enter in the text editor ends the edit with the keyboard on the grid: the focus does not
// pass on to the toolbar's buttons.
TEST_F(DemoWindowTest, EnterInTheEditorKeepsTheKeyboardOnTheGrid)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QFileInfo(SampleDatabase()).fileName());
    // The edit below changes a record, so it works on a copy and the shared sample keeps its
    // contents for other tests.
    ASSERT_TRUE(QFile::copy(SampleDatabase(), file));
    DemoOptions options;
    options.startFile = file;
    options.startTable = QStringLiteral("Customers");
    SampleWindow w(options);
    tamsel::VantrelGrid& grid = w.grid();
    ASSERT_TRUE(grid.LoadOk());
    const int name = columnNamed(grid, "Name");
    ASSERT_GT(name, 0);

    tamsel::grid::GridSurface& surface = *grid.Parts().flxGrid;
    // CellLeft, CellTop and the cell's sizes describe the current cell, so the target is made
    // current just to measure its centre in twips.
    surface.SetRow(2);
    surface.SetCol(name);
    const tamsel::ControlParts& parts = grid.Parts();
    const QPoint cell(parts.TwipsToPixelsX(surface.CellLeft() + surface.CellWidth() / 2) + 2,
                      parts.TwipsToPixelsY(surface.CellTop() + surface.CellHeight() / 2) + 2);
    // Moves away again, so that the click itself has to bring the grid to row 2 and open the
    // editor.
    surface.SetRow(1);
    surface.SetCol(1);
    QTest::mouseMove(&surface, cell);
    QTest::mouseClick(&surface, Qt::LeftButton, {}, cell);
    ASSERT_EQ(std::make_pair(grid.Row(), grid.Col()), std::make_pair(2, name));
    ASSERT_NE(QApplication::focusWidget(), &surface);  // the editor has it

    QStringList reached;
    // Declared after reached and the window, so it is destroyed first and ends the connection
    // before closing the window moves the focus again.
    QObject context;
    QObject::connect(qApp, &QApplication::focusChanged, &context, [&](QWidget*, QWidget* now) {
        // A null widget means that the application lost the focus, and the grid's own children are
        // allowed. Even a widget without a name adds an entry, so the list is empty only if the
        // focus never strayed.
        if (now && !grid.isAncestorOf(now))
            reached << now->objectName();
    });
    QTest::keyClicks(QApplication::focusWidget(), "Zed");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(reached, QStringList());
    EXPECT_EQ(QApplication::focusWidget(), &surface);
    EXPECT_EQ(grid.TextMatrix(2, name), "Zed");
    // Shows that the grid not only holds the focus but acts on the next key.
    QTest::keyClick(w.keyTarget(), Qt::Key_Down);
    EXPECT_EQ(grid.Row(), 3);
}

// Needs no window or sample, hence the plain TEST. A path shortens to its file name unless the
// full form is asked for; a connection string loses its whole password entry and a URL the part
// between user and @, in both forms.
TEST(DemoSourceNameTest, AServersPasswordIsNeverShown)
{
    const struct {
        QString source;
        QString name;
        QString full;
    } cases[] = {
        {"/data/shop.mdb", "shop.mdb", "/data/shop.mdb"},
        {"Provider=PostgreSQL;Host=db;Database=shop;User ID=clerk;Password=s3cret;",
         "Provider=PostgreSQL;Host=db;Database=shop;User ID=clerk;",
         "Provider=PostgreSQL;Host=db;Database=shop;User ID=clerk;"},
        {"postgresql://clerk:s3cret@db/shop", "postgresql://clerk@db/shop", "postgresql://clerk@db/shop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        EXPECT_EQ(SourceName(c.source, false), c.name);
        EXPECT_EQ(SourceName(c.source, true), c.full);
    }
}

TEST_F(DemoWindowTest, TheWindowRemembersItsSizeLastFileAndTableAndTheGridsSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DemoOptions options;
    // Each run below shares this file in a temporary folder, so the first starts with nothing
    // remembered.
    options.settingsFile = dir.filePath("demo.ini");
    {
        SampleWindow w(options);
        // Customers, because Orders would also appear if nothing had been remembered.
        LoadStartFile(w.window, SampleDatabase(), "Customers");
        w.window.resize(640, 420);
        w.grid().SetGridLineWidth(2);
        w.window.close();
    }
    {
        // The options still name no file or table, and the earlier window was closed and destroyed
        // with its block, so the state can come only from the settings file.
        SampleWindow w(options);
        EXPECT_EQ(w.window.size(), QSize(640, 420));
        EXPECT_EQ(w.window.CurrentFile(), SampleDatabase());
        EXPECT_EQ(statusField(w.window, "statusSource"), "Customers");
        EXPECT_EQ(w.grid().GridLineWidth(), 2);
        // A statement is not a table: the next run opens the last file on its first table.
        auto* sql = w.window.findChild<QLineEdit*>("sqlStatement");
        sql->setText("SELECT Name, City FROM [Customers]");
        QTest::mouseClick(w.window.findChild<QPushButton*>("btnLoadBySql"), Qt::LeftButton);
        w.window.close();
    }
    {
        SampleWindow w(options);
        EXPECT_EQ(statusField(w.window, "statusSource"), "Orders");
    }
    // A remembered file that has gone: the sample opens instead.
    QSettings(options.settingsFile, QSettings::IniFormat).setValue("last/file", dir.filePath("gone.mdb"));
    // The temporary QSettings above is destroyed at the end of its statement, which writes the
    // value out before this window reads the file.
    SampleWindow w(options);
    EXPECT_EQ(w.window.CurrentFile(), SampleDatabase());
    EXPECT_TRUE(w.grid().LoadOk());
}

} // namespace
} // namespace demo
