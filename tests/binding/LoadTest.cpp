// Loading a bound grid: the three load methods' checks, messages and state, the QuietReload
// hand-over from GetNewTable, the dressing of date, number, percent and boolean cells after a
// fill and a refill, and the refused bracket-breaking table name.
#include "BindingFixtures.h"

#include "binding/GridFill.h"
#include "binding/Loader.h"
#include "binding/TableChooser.h"
#include "binding/TableListing.h"
#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"
#include "platform/jet/writer/OracleSupport.h"
#include "support/FileRecords.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

#include <functional>

namespace tamsel::binding {
namespace {

using testing::CommitCellEdit;
using testing::ExpectMessages;
using testing::FixturePath;
using testing::MakeSqliteFile;
using testing::UsDateHost;

// The full text of the box shown by GetNewTable and the three load methods when the named file
// does not exist.
const QString kMissingFile = QStringLiteral("The MDB file not found.\nPlease verify the correct file name was given.");

// Columns of the Orders fixture, as grid columns.
enum OrderColumn { Name = 1, Qty, Price, Pct, Pct2, Born, Paid, Ratio };

// Builds a fresh grid on a host with US dates and a file with three tables for each test. A test
// calls a load method inside expectMessages, which states the boxes the call may show, and then
// compares the grid's cells with the state the load left behind. The state and the surface both
// belong to the grid, so they are fetched through grid_ on each use.
class LoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        file_ = FixturePath(dir_, "Orders.db");
        // The Orders columns each bring out one kind of dressing: a double and a numeric column,
        // two percent columns, a date with and without a time of day, and a boolean. The third
        // record holds the nulls. One has a single column for the column-count message, and Plain
        // has two text columns that need no dressing.
        MakeSqliteFile(file_, {
            "CREATE TABLE Orders (Name VARCHAR(40), Qty INTEGER, Price DOUBLE, Pct VARCHAR(10),"
            " Pct2 VARCHAR(10), Born DATETIME, Paid BOOLEAN, Ratio NUMERIC(10,3))",
            "INSERT INTO Orders VALUES ('Ann', 3, 0.5, '15%', '20%', '2024-01-15 00:00:00', 1, 2.675)",
            "INSERT INTO Orders VALUES ('Bob', 12, 12, '5%', 'x', '2024-02-03 14:30:00', 0, 12)",
            "INSERT INTO Orders VALUES ('Cy', NULL, -3.456, NULL, NULL, NULL, 1, NULL)",
            "CREATE TABLE One (Name VARCHAR(10))",
            "INSERT INTO One VALUES ('only')",
            "CREATE TABLE Plain (A VARCHAR(10), B VARCHAR(10))",
            "INSERT INTO Plain VALUES ('a1', 'b1')",
        });
    }

    grid::GridSurface& surface() { return *grid_->Parts().flxGrid; }

    // The loaded grid's cells against mdb-export's reading of the table, as the grid dresses
    // them: numbers to two decimals, dates as the provider's text, booleans as check boxes.
    void expectCellsAsMdbExportReadsThem(const QString& file, const char* table)
    {
        // Without mdbtools there is nothing to compare with, so the helper returns without a
        // failure and the calling test reports the skip.
        if (!test::haveMdbTools())
            return;
        const auto exported = test::mdbExport(file.toStdString(), table);
        ASSERT_FALSE(exported.empty());
        // The first exported line holds the headings. The grid has one column more than the table,
        // its fixed column 0.
        ASSERT_EQ(static_cast<int>(exported.front().size()), surface().Cols() - 1);
        for (std::size_t r = 1; r < exported.size(); ++r) {
            for (std::size_t f = 0; f < exported[r].size(); ++f) {
                const int row = static_cast<int>(r), col = static_cast<int>(f) + 1;
                const QString theirs = QString::fromStdString(exported[r][f]);
                const QString ours = cell(row, col);
                const std::string where = exported.front()[f] + " of record " + std::to_string(r);
                // The comparisons go from strict to loose: equal texts first, then a boolean, a
                // date and a number. A pair that fits none of them fails at the end of the loop.
                if (ours == theirs)
                    continue;
                // A boolean cell has no text, so an empty cell against an exported 0 or 1 is
                // judged by its picture.
                if (ours.isEmpty() && (theirs == "0" || theirs == "1")) {
                    EXPECT_EQ(picture(row, col), theirs == "1" ? grid_->Parts().checkedPicture
                                                               : grid_->Parts().uncheckedPicture)
                        << where;
                    continue;
                }
                // An exported 2024-02-03 14:30:00 is expected as 2/3/2024 2:30:00 PM, and a time
                // of midnight leaves the date alone. The C locale keeps AM and PM independent of
                // the machine's language.
                const QDateTime when = QDateTime::fromString(theirs, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                if (when.isValid()) {
                    const QLocale c = QLocale::c();
                    const QString text = c.toString(when.date(), QStringLiteral("M/d/yyyy")) +
                        (when.time() == QTime(0, 0) ? QString() : c.toString(when.time(), QStringLiteral(" h:mm:ss AP")));
                    EXPECT_EQ(ours, text) << where;
                    continue;
                }
                bool oursIsNumber = false, theirsIsNumber = false;
                const double a = ours.toDouble(&oursIsNumber), b = theirs.toDouble(&theirsIsNumber);
                if (oursIsNumber && theirsIsNumber) {
                    // Rounding to two decimals moves a value by at most 0.005, as from 2.675 to
                    // 2.68. The second term grows with the value and allows for the inexact binary
                    // form of large numbers.
                    EXPECT_NEAR(a, b, 0.005 + 1e-12 * std::abs(b)) << where << ": " << ours.toStdString();
                    continue;
                }
                ADD_FAILURE() << where << ": the grid shows '" << ours.toStdString() << "', mdb-export reads '"
                              << theirs.toStdString() << "'";
            }
        }
    }
    ControlState& state() { return grid_->Parts().state; }
    QString cell(int row, int col) { return surface().TextMatrix(row, col); }
    // The surface gives the picture of its current cell only, so this moves the current cell and
    // leaves it there. Callers rely on that when they read CellPictureAlignment right afterwards,
    // and a test that needs another current cell must set it again.
    grid::Picture picture(int row, int col)
    {
        surface().SetRow(row);
        surface().SetCol(col);
        return surface().CellPicture();
    }

    // An empty list of texts is a check as well: no answer is queued, and the call must not show a
    // box.
    void expectMessages(const std::function<void()>& action, const QStringList& texts)
    {
        ExpectMessages(*host_, action, texts);
    }

    // Declared before grid_, whose initializer uses it.
    std::shared_ptr<host::ScriptedHost> host_ = UsDateHost();
    std::unique_ptr<VantrelGrid> grid_ = std::make_unique<VantrelGrid>(host_);
    QTemporaryDir dir_;
    QString file_;
};

TEST_F(LoadTest, ATableLoadShowsTheRecordsDressedAndBindsTheGrid)
{
    expectMessages([&] { grid_->LoadGridFromTable(file_, "Orders"); }, {});
    // The reference stays valid through the test because the grid object is not replaced.
    ControlState& s = state();
    EXPECT_TRUE(s.IsBound);
    EXPECT_TRUE(s.LoadOk);
    EXPECT_FALSE(s.RecordDirty);
    EXPECT_TRUE(s.CellClickEditing);
    EXPECT_EQ(s.ProviderReadOnly, 0);
    EXPECT_EQ(s.ConnectionString, "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file_ + ";");
    EXPECT_EQ(s.SourceSql, "SELECT * FROM [Orders]");
    EXPECT_EQ(s.DataColCount, 8);
    // The field lists are texts with field numbers counted from 1: Paid is the seventh column and
    // Born the sixth. Several numbers are joined with semicolons.
    EXPECT_EQ(s.BoolFieldList, "7");
    EXPECT_EQ(s.DateFieldList, "6");
    EXPECT_EQ(s.UpdatableFieldList, "1;2;3;4;5;6;7;8");
    EXPECT_EQ(s.UpdatableFields.size(), 8);

    grid::GridSurface& g = surface();
    // Three records and the heading row make 4 rows; eight fields and the fixed column make 9
    // columns.
    EXPECT_EQ(g.Rows(), 4);
    EXPECT_EQ(g.Cols(), 9);
    const QStringList headers{"Name", "Qty", "Price", "Pct", "Pct2", "Born", "Paid", "Ratio"};
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(cell(0, c), headers[c - 1]);
    for (int c = 0; c <= 8; ++c)
        EXPECT_EQ(g.ColAlignmentFixed(c), 4) << c;
    EXPECT_EQ(g.ColWidth(0), 480);

    // Dates with and without a time of day; a null date stays empty.
    EXPECT_EQ(cell(1, Born), "1/15/2024");
    EXPECT_EQ(cell(2, Born), "2/3/2024 2:30:00 PM");
    EXPECT_EQ(cell(3, Born), "");
    // Double and numeric columns in "#.00"; whole numbers and texts as they are.
    EXPECT_EQ(cell(1, Price), ".50");
    EXPECT_EQ(cell(2, Price), "12.00");
    EXPECT_EQ(cell(3, Price), "-3.46");
    // 2.675 has no exact binary form and lies slightly below its decimal value, so rounding the
    // double would give 2.67. The expected 2.68 needs decimal rounding.
    EXPECT_EQ(cell(1, Ratio), "2.68");
    EXPECT_EQ(cell(2, Ratio), "12.00");
    EXPECT_EQ(cell(3, Ratio), "");
    EXPECT_EQ(cell(2, Qty), "12");
    EXPECT_EQ(cell(3, Qty), "");
    // Only the first column whose first record holds "%" is right-aligned.
    EXPECT_EQ(g.ColAlignment(Pct), 7);
    // The first record of Pct2 holds 20%, so it would qualify too; it stays as it is because Pct
    // comes before it.
    EXPECT_NE(g.ColAlignment(Pct2), 7);
    // Booleans become check-box pictures without text.
    const auto& parts = grid_->Parts();
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(cell(r, Paid), "") << r;
    EXPECT_EQ(picture(1, Paid), parts.checkedPicture);
    EXPECT_EQ(picture(2, Paid), parts.uncheckedPicture);
    EXPECT_EQ(picture(3, Paid), parts.checkedPicture);
    // Read from the cell that the last picture call made current, row 3 of Paid.
    EXPECT_EQ(g.CellPictureAlignment(), 4);
    // The record marker on row 1, the current cell (1, 1), the first record current.
    EXPECT_EQ(cell(1, 0), ">>");
    EXPECT_EQ(cell(2, 0), "");
    g.SetRow(1);
    g.SetCol(1);
    data::Recordset* recordset = s.Recordset.get();
    ASSERT_NE(recordset, nullptr);
    EXPECT_EQ(recordset->AbsolutePosition(), 1);
    ASSERT_NE(s.Connection, nullptr);
    EXPECT_EQ(s.Connection->State(), data::adStateOpen);
    // A table load works on a server-side cursor, whereas a query load keeps a client-side one.
    EXPECT_EQ(recordset->CursorLocation(), data::adUseServer);
}

TEST_F(LoadTest, NullDatesStayEmptyAndCellsAreDressedAgainAfterARefill)
{
    // The call is not wrapped in expectMessages, but the strict host still fails the test on a box
    // that nobody scripted.
    grid_->LoadGridFromTable(file_, "Orders");
    // Reopening after an error refills the grid from a new recordset.
    expectMessages([&] { grid_->LoadGridAfterErr(); }, {});
    EXPECT_TRUE(state().IsBound);
    EXPECT_EQ(surface().Rows(), 4);
    EXPECT_EQ(cell(1, Born), "1/15/2024");
    EXPECT_EQ(cell(2, Born), "2/3/2024 2:30:00 PM");
    EXPECT_EQ(cell(3, Born), "");
    EXPECT_EQ(cell(1, Price), ".50");
    EXPECT_EQ(picture(2, Paid), grid_->Parts().uncheckedPicture);
    EXPECT_EQ(cell(1, 0), ">>");

    // A plain refill after the recordset moved keeps the column tables.
    state().CellClickEditing = false;
    // Together with the line above, this plants values a full load would not leave: it sets
    // CellClickEditing to true and lists all eight fields. Finding them unchanged after RefillGrid
    // shows that the refill fills the cells without working out the column tables again.
    state().UpdatableFieldList = "2";
    RefillGrid(grid_->Parts());
    EXPECT_FALSE(state().CellClickEditing);
    EXPECT_EQ(state().UpdatableFieldList, "2");
    EXPECT_EQ(cell(3, Born), "");
    // The dressing has to be applied by the refill too; the recordset itself holds -3.456.
    EXPECT_EQ(cell(3, Price), "-3.46");
}

TEST_F(LoadTest, CheckPicturesTickOnlyTheExactTrueTexts)
{
    grid_->LoadGridFromTable(file_, "Orders");
    grid::GridSurface& g = surface();
    const auto& parts = grid_->Parts();
    struct Case {
        const char* text;
        int expected;  // 1 ticked, 0 empty box, -1 no picture and the text kept
    };
    // The match is exact and depends on case: True ticks the box, true does not. A text outside
    // the two groups stays readable in the cell instead of being turned into an empty box.
    const Case cases[] = {{"Yes", 1},  {"True", 1}, {"1", 1},     {"-1", 1},   {"No", 0},    {"False", 0},
                          {"0", 0},    {"true", -1}, {"yes", -1}, {"FALSE", -1}, {"2", -1}, {"", -1}};
    const int rows = static_cast<int>(std::size(cases));
    // Twelve cases and the heading row make 13 rows, more than the four the load made.
    g.SetRows(rows + 1);
    for (int i = 0; i < rows; ++i) {
        g.SetRow(i + 1);
        g.SetCol(Paid);
        // Rows 1 to 3 still carry pictures from the load. They are removed so that a case
        // expecting none is not judged by a leftover.
        g.SetCellPicture(grid::Picture());
        g.SetTextMatrix(i + 1, Paid, QString::fromLatin1(cases[i].text));
    }
    ShowCheckPictures(grid_->Parts());
    for (int i = 0; i < rows; ++i) {
        const Case& c = cases[i];
        const grid::Picture expected = c.expected == 1   ? parts.checkedPicture
                                       : c.expected == 0 ? parts.uncheckedPicture
                                                         : grid::Picture();
        EXPECT_EQ(picture(i + 1, Paid), expected) << c.text;
        // The alignment is set even on cells that get no picture.
        EXPECT_EQ(g.CellPictureAlignment(), 4) << c.text;
        // The text is removed only where a picture takes its place.
        EXPECT_EQ(cell(i + 1, Paid), c.expected == -1 ? QString::fromLatin1(c.text) : QString()) << c.text;
    }
}

TEST_F(LoadTest, EachLoadChecksItsArgumentsWithItsOwnMessages)
{
    using Load = void (VantrelGrid::*)(const QString&, const QString&);
    // Holds one call of a load method: the second argument is a table name or a statement
    // depending on the method, and the method's name is kept for the failure trace.
    struct Case {
        const char* method;
        Load load;
        QString file;
        QString second;
        QString message;
    };
    const QString missing = FixturePath(dir_, "Nowhere.mdb");
    const QString table = "No table was given.\nPlease verify the correct table name.";
    const QString sql = "SQL statement not correct.\nPlease verify the correct SQL statement.";
    const QString query = "The table or SQL not found in the file was given.\nPlease verify the correct table name or SQL.";
    // The cases follow the order of the checks: an empty file name, a file that does not exist, an
    // empty second argument, and at last the open itself. The SQL load and the query load each use
    // one text for a misspelled statement and a missing table. In the missing-file cases the
    // second argument is valid, so the message can only come from the file check.
    const Case cases[] = {
        {"table", &VantrelGrid::LoadGridFromTable, "", "Orders", "No database file was given."},
        {"table", &VantrelGrid::LoadGridFromTable, missing, "Orders", kMissingFile},
        {"table", &VantrelGrid::LoadGridFromTable, file_, "", "No table was given."},
        {"table", &VantrelGrid::LoadGridFromTable, file_, "Missing", table},
        {"sql", &VantrelGrid::LoadGridFromSQL, "", "SELECT 1", "No database file was given."},
        {"sql", &VantrelGrid::LoadGridFromSQL, missing, "SELECT 1", kMissingFile},
        {"sql", &VantrelGrid::LoadGridFromSQL, file_, "", "No SQL statement was given."},
        {"sql", &VantrelGrid::LoadGridFromSQL, file_, "SELEKT * FROM Orders", sql},
        {"sql", &VantrelGrid::LoadGridFromSQL, file_, "SELECT * FROM [Missing]", sql},
        {"query", &VantrelGrid::LoadGridByQuery, "", "SELECT 1", "No database file was given."},
        {"query", &VantrelGrid::LoadGridByQuery, missing, "SELECT 1", kMissingFile},
        {"query", &VantrelGrid::LoadGridByQuery, file_, "", "No table or SQL was given."},
        {"query", &VantrelGrid::LoadGridByQuery, file_, "SELECT * FROM [Missing]", query},
        {"query", &VantrelGrid::LoadGridByQuery, file_, "SELEKT", query},
    };
    // All cases run on one grid, and no state is reset between them.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " \"" + c.file.toStdString() + "\", \"" + c.second.toStdString() + "\"");
        expectMessages([&] { (grid_.get()->*c.load)(c.file, c.second); }, {c.message});
        EXPECT_FALSE(state().LoadOk);
        // A query load sets the value to 1 even when it stops at its first check. The other two
        // methods leave it at 0.
        EXPECT_EQ(state().ProviderReadOnly, c.load == &VantrelGrid::LoadGridByQuery ? 1 : 0);
    }
}

TEST_F(LoadTest, AFailedOpenClosesTheOldSourceButKeepsTheCellsOnScreen)
{
    grid_->LoadGridFromTable(file_, "Orders");
    expectMessages([&] { grid_->LoadGridFromTable(file_, "Missing"); },
                   {"No table was given.\nPlease verify the correct table name."});
    EXPECT_FALSE(state().LoadOk);
    EXPECT_TRUE(state().IsBound);  // keeps its value
    EXPECT_EQ(cell(1, Name), "Ann");
    // The statement is stored before the open is tried, so after a failure it names the table that
    // could not be opened.
    EXPECT_EQ(state().SourceSql, "SELECT * FROM [Missing]");
    data::Recordset* old = state().Recordset.get();
    // Either outcome is accepted: the old recordset may have been released, or kept but closed.
    EXPECT_TRUE(old == nullptr || old->State() == data::adStateClosed);
}

TEST_F(LoadTest, ATableNameThatWouldCloseItsBracketsIsRefusedBeforeAnySqlRuns)
{
    grid_->LoadGridFromTable(file_, "Plain");
    const auto before = state().Recordset;
    // The name is placed between brackets in SELECT * FROM [name]. The first one would give SELECT
    // * FROM [Orders]; DROP TABLE [Orders], and the second a valid query with the rest turned into
    // a comment. Both would pass as SQL, so the refusal has to come from a check of the name.
    for (const QString& name : {QStringLiteral("Orders]; DROP TABLE [Orders"), QStringLiteral("Orders] --"),
                               QStringLiteral("]")}) {
        // A refused name shows the same text as a table that does not exist.
        expectMessages([&] { grid_->LoadGridFromTable(file_, name); },
                       {"No table was given.\nPlease verify the correct table name."});
        EXPECT_FALSE(state().LoadOk);
    }
    // The earlier load is untouched and the table is still there.
    EXPECT_EQ(state().Recordset, before);
    EXPECT_EQ(before->State(), data::adStateOpen);
    // Unlike after a failed open, the stored statement still names the table on screen, so the
    // refusal comes before the state is changed.
    EXPECT_EQ(state().SourceSql, "SELECT * FROM [Plain]");
    EXPECT_EQ(cell(1, 1), "a1");
    expectMessages([&] { grid_->LoadGridFromTable(file_, "Orders"); }, {});
    // Three records and the heading row: the load can still read the table that the first name
    // would have dropped.
    EXPECT_EQ(surface().Rows(), 4);
}

TEST_F(LoadTest, GetNewTableMakesTheNextTableOrSqlLoadSilentOnce)
{
    const QString missing = FixturePath(dir_, "Nowhere.mdb");
    using Load = void (VantrelGrid::*)(const QString&, const QString&);
    // The two methods share the hand-over, so both go through the same steps: a failed
    // GetNewTable, a silent load, and a load that speaks again.
    for (Load load : {static_cast<Load>(&VantrelGrid::LoadGridFromTable), static_cast<Load>(&VantrelGrid::LoadGridFromSQL)}) {
        expectMessages([&] { EXPECT_EQ(grid_->GetNewTable(missing), QString()); }, {kMissingFile});
        EXPECT_TRUE(state().QuietReload);
        expectMessages([&] { (grid_.get()->*load)(missing, "Orders"); }, {});
        // The file still does not exist, yet the load counts as a success: with QuietReload set,
        // the failed file check shows no box and leaves LoadOk true. The flag is used up by this,
        // so the same call just below shows the message and sets LoadOk to false.
        EXPECT_TRUE(state().LoadOk);
        EXPECT_FALSE(state().QuietReload);
        EXPECT_EQ(state().ProviderReadOnly, 0);
        expectMessages([&] { (grid_.get()->*load)(missing, "Orders"); }, {kMissingFile});
        EXPECT_FALSE(state().LoadOk);
    }

    // The same with an empty file name.
    expectMessages([&] { grid_->GetNewTable(""); }, {"No database file was given."});
    // This load takes the silent path for an empty name as it does for a missing file.
    expectMessages([&] { grid_->LoadGridFromTable("", "Orders"); }, {});
    EXPECT_TRUE(state().LoadOk);
}

TEST_F(LoadTest, AnEmptyTableNameAfterGetNewTableKeepsQuietReloadForTheNextLoad)
{
    host_->QueueDialog([](QDialog& dialog) { dialog.reject(); });  // Cancel in frmTables
    EXPECT_EQ(grid_->GetNewTable(file_), QString());
    EXPECT_TRUE(state().QuietReload);
    host_->QueueDialog([](QDialog& dialog) { dialog.reject(); });
    // The argument is evaluated before the load starts, so the dialog is shown and cancelled first
    // and the load then receives an empty table name. That check shows its message without
    // consulting QuietReload, which is why the flag survives the call.
    expectMessages([&] { grid_->LoadGridFromTable(file_, grid_->GetNewTable(file_)); }, {"No table was given."});
    EXPECT_TRUE(state().QuietReload);
    // The flag kept from before is used up here: the missing file brings no box.
    expectMessages([&] { grid_->LoadGridFromSQL(FixturePath(dir_, "Nowhere.mdb"), "SELECT 1"); }, {});
    EXPECT_FALSE(state().QuietReload);
}

TEST_F(LoadTest, AQueryLoadIgnoresQuietReloadAndSetsProviderReadOnlyEvenWhenItStopsAtItsChecks)
{
    grid_->LoadGridFromTable(file_, "Orders");
    const QString missing = FixturePath(dir_, "Nowhere.mdb");
    expectMessages([&] { grid_->GetNewTable(missing); }, {kMissingFile});
    // The flag is set at this point, yet the box appears, because a query load does not look at
    // it.
    expectMessages([&] { grid_->LoadGridByQuery(missing, "SELECT * FROM [Orders]"); }, {kMissingFile});
    EXPECT_TRUE(state().QuietReload);  // not consulted, so still set
    EXPECT_EQ(state().ProviderReadOnly, 1);
    // The records of the table load stay on the grid, now refusing record changes.
    EXPECT_TRUE(state().IsBound);
    EXPECT_EQ(cell(1, Name), "Ann");
    // A table or SQL load that stops at the same check sets it back to 0.
    state().QuietReload = false;
    // The flag is cleared by hand just before, as it would otherwise silence the message this step
    // expects.
    expectMessages([&] { grid_->LoadGridFromSQL("", "SELECT 1"); }, {"No database file was given."});
    EXPECT_EQ(state().ProviderReadOnly, 0);
}

TEST_F(LoadTest, AQueryLoadKeepsTheProvidersConnectionStringAndADisconnectedClientRecordset)
{
    // Two of the three records have a Qty above 1. The third has a null there, and a comparison
    // with null does not select a record, so the grid ends with 3 rows including the headings.
    expectMessages([&] { grid_->LoadGridByQuery(file_, "SELECT Name, Price FROM [Orders] WHERE Qty > 1"); }, {});
    ControlState& s = state();
    EXPECT_TRUE(s.IsBound);
    EXPECT_TRUE(s.LoadOk);
    EXPECT_EQ(s.ProviderReadOnly, 1);
    EXPECT_EQ(surface().Rows(), 3);
    EXPECT_EQ(cell(2, 2), "12.00");

    // The provider may report another connection string than the one it was opened with. A second
    // connection opened the same way yields that text, so the test need not spell it out.
    data::Connection reference;
    reference.Open(LoadConnectionString(file_).toStdString());
    EXPECT_EQ(s.ConnectionString, QString::fromStdString(reference.ConnectionString()));
    EXPECT_FALSE(s.ConnectionString.isEmpty());
    EXPECT_EQ(s.SourceSql, "SELECT Name, Price FROM [Orders] WHERE Qty > 1");
    data::Recordset* recordset = s.Recordset.get();
    ASSERT_NE(recordset, nullptr);
    EXPECT_EQ(recordset->CursorLocation(), data::adUseClient);
    // The recordset is cut off from its connection, while the control's own connection stays open,
    // as the checks below show.
    EXPECT_EQ(recordset->ActiveConnection(), "");
    ASSERT_NE(s.Connection, nullptr);
    EXPECT_EQ(s.Connection->State(), data::adStateOpen);

    // Reopening after an error reads it again through the stored connection string.
    expectMessages([&] { grid_->LoadGridAfterErr(); }, {});
    EXPECT_EQ(surface().Rows(), 3);
    EXPECT_EQ(cell(1, 1), "Ann");
}

// A parameter query asks for each value in an input box with its prompt, in declaration
// order; the values are bound. A cancelled box ends the load and leaves the grid as it was.
TEST_F(LoadTest, AQueryLoadAsksForItsParametersThroughTheHost)
{
    const QString jetFile = FixturePath(dir_, "Shop.mdb");
    data::createJetDatabase(jetFile.toStdString());
    {
        // The inner scope ends this connection before the grid opens the same file.
        data::Connection connection;
        connection.Open(LoadConnectionString(jetFile).toStdString());
        connection.Execute("CREATE TABLE Sales (Region TEXT(20), Qty LONG)");
        for (const auto& [region, qty] : {std::pair{"North", 3}, {"South", 5}, {"North", 8}})
            connection.Execute("INSERT INTO Sales VALUES (?, ?)", {std::string(region), std::int64_t{qty}});
    }
    // Two parameters are declared. The third name in the statement is neither declared nor a
    // column, so it is asked for last, with the whole reference as its prompt.
    const QString sql = "PARAMETERS [Least quantity] Long, [Region?] Text; "
                        "SELECT Region, Qty FROM Sales WHERE Qty >= [Least quantity] AND Region = [Region?] "
                        "AND Qty < [Forms]![Sales]![Most]";
    host_->QueueInput(QStringLiteral("4"));
    // Were this text pasted into the statement, the added condition would change which records
    // match. Bound as a value, it is just a region that no record has.
    host_->QueueInput(QStringLiteral("north' OR '1'='1"));
    host_->QueueInput(QStringLiteral("100"));
    expectMessages([&] { grid_->LoadGridByQuery(jetFile, sql); }, {});
    EXPECT_EQ(cell(1, 1), "");  // no record: the text is a value, not SQL
    ASSERT_EQ(host_->InputBoxes().size(), 3u);
    EXPECT_EQ(host_->InputBoxes()[0], (host::InputBoxRequest{"Least quantity", "Enter Parameter Value", ""}));
    EXPECT_EQ(host_->InputBoxes()[1].prompt, "Region?");
    EXPECT_EQ(host_->InputBoxes()[2].prompt, "[Forms]![Sales]![Most]");

    // Of the three records, the first has a Qty of 3, below 4, and the second lies in another
    // region. The one with 8 remains, and north matches North because the comparison ignores case.
    for (const char* value : {"4", "north", "100"})
        host_->QueueInput(QString::fromLatin1(value));
    expectMessages([&] { grid_->LoadGridByQuery(jetFile, sql); }, {});
    EXPECT_TRUE(state().LoadOk);
    EXPECT_EQ(surface().Rows(), 2);
    EXPECT_EQ(cell(1, 1), "North");
    EXPECT_EQ(cell(1, 2), "8");

    // Cancelling the second box: no load, the grid and its data source as they were.
    const auto recordsetBefore = state().Recordset;
    // The first box is answered and the second cancelled. The statement has a third parameter, but
    // no answer is queued for it, since the cancel must end the asking.
    host_->QueueInput(QStringLiteral("1"));
    host_->QueueInput(std::nullopt);
    expectMessages([&] { grid_->LoadGridByQuery(jetFile, sql); }, {});
    EXPECT_EQ(host_->PendingInputs(), 0u);
    EXPECT_FALSE(state().LoadOk);
    // The values are asked for before the old source is closed, so a cancel can leave the
    // recordset in place.
    EXPECT_EQ(state().Recordset, recordsetBefore);
    EXPECT_EQ(surface().Rows(), 2);
    EXPECT_EQ(cell(1, 1), "North");
}

TEST_F(LoadTest, AnSqlLoadRunsTheHostsStatementAsGiven)
{
    const QString sql = "SELECT Name, Qty * 2 AS Twice FROM [Orders] ORDER BY Name DESC";
    expectMessages([&] { grid_->LoadGridFromSQL(file_, sql); }, {});
    EXPECT_EQ(state().SourceSql, sql);
    EXPECT_EQ(state().ProviderReadOnly, 0);
    EXPECT_EQ(cell(0, 2), "Twice");
    EXPECT_EQ(cell(1, 1), "Cy");
    // The descending order puts the record with Qty 3 last, in row 3, and 3 * 2 gives 6. The
    // result is a whole number and gets no decimals.
    EXPECT_EQ(cell(3, 2), "6");
    EXPECT_TRUE(state().QuietReload == false);
}

// On an Access file the host's statement is Access SQL: & joins texts, Like takes *, #dates#
// are in US order. The records of its one table stay writable, and a reopen runs the same
// statement again.
TEST_F(LoadTest, AnSqlLoadOfAnAccessFileSpeaksAccessSqlAndKeepsItsRecordsWritable)
{
    const QString jetFile = FixturePath(dir_, "Shop.mdb");
    data::createJetDatabase(jetFile.toStdString());
    {
        data::Connection connection;
        connection.Open(LoadConnectionString(jetFile).toStdString());
        connection.Execute("CREATE TABLE Sales (Id LONG, Region TEXT(20), Qty LONG, Sold DATETIME)");
        // The values are bound in column order to the four placeholders below.
        const std::vector<data::Parameters> rows = {
            {std::int64_t{1}, std::string("North"), std::int64_t{3}, std::string("2024-01-15 00:00:00")},
            {std::int64_t{2}, std::string("South"), std::int64_t{5}, std::string("2024-03-01 00:00:00")},
            {std::int64_t{3}, std::string("Northeast"), std::int64_t{8}, std::string("2023-12-31 00:00:00")},
            {std::int64_t{4}, std::string("North"), std::int64_t{2}, std::string("2024-06-30 00:00:00")},
        };
        for (const data::Parameters& row : rows)
            connection.Execute("INSERT INTO Sales VALUES (?, ?, ?, ?)", row);
    }
    // South fails the pattern, and Northeast matches it but was sold on the last day of 2023. That
    // leaves the records 1 and 4, which with the heading row make 3 rows.
    const QString sql = "SELECT Id, Region & \"-\" & Qty AS Label, Qty FROM Sales "
                        "WHERE Region Like \"North*\" AND Sold >= #1/1/2024# ORDER BY Id";
    expectMessages([&] { grid_->LoadGridFromSQL(jetFile, sql); }, {});
    EXPECT_EQ(state().SourceSql, sql);
    ASSERT_EQ(surface().Rows(), 3);
    EXPECT_EQ(cell(0, 2), "Label");
    EXPECT_EQ(cell(1, 2), "North-3");
    EXPECT_EQ(cell(2, 1), "4");
    EXPECT_EQ(cell(2, 2), "North-2");

    // Goes through the same steps as an editor: the cell and its old and new text are put into the
    // state before the commit is called.
    const auto commit = [&](int row, int col, const QString& text) { CommitCellEdit(*grid_, row, col, text); };
    expectMessages([&] { commit(2, 3, "20"); }, {});
    // Opens a recordset of its own on the file, so it sees what was really written and not what
    // the grid holds in memory.
    const auto qtyInFile = [&] {
        data::Recordset rs;
        rs.Open("SELECT Qty FROM [Sales] WHERE Id = 4", LoadConnectionString(jetFile).toStdString(),
                data::adOpenStatic, data::adLockReadOnly);
        return rs.Fields().Item(0).Value();
    };
    EXPECT_EQ(qtyInFile(), "20");

    // A value the field refuses: the provider's message; the file keeps its value and the cell
    // the user's text, and the grid stays as it is (no reopen throws the text away).
    host_->ClearMessages();
    host_->QueueAnswer(host::MessageAnswer::Ok);
    commit(1, 3, "many");
    // Only the number of boxes is checked, because the text comes from the provider.
    EXPECT_EQ(host_->MessageTexts().size(), 1);
    EXPECT_EQ(qtyInFile(), "20");
    EXPECT_EQ(cell(1, 3), "many");
    EXPECT_TRUE(grid_->IsBoundGrid());
    // A reopen runs the same statement again: the file's values, the label worked out anew.
    expectMessages([&] { grid_->LoadGridAfterErr(); }, {});
    EXPECT_EQ(state().SourceSql, sql);
    EXPECT_EQ(cell(1, 3), "3");
    // The label is computed by the query, so the 20 written to the file appears in it only after
    // the statement has run again.
    EXPECT_EQ(cell(2, 2), "North-20");

    // What Access SQL cannot run here, and a name that is no column (a parameter without a
    // value), are the load's own failure.
    const QString notCorrect = "SQL statement not correct.\nPlease verify the correct SQL statement.";
    expectMessages([&] { grid_->LoadGridFromSQL(jetFile, "SELECT MyFunc(Id) FROM Sales"); }, {notCorrect});
    expectMessages([&] { grid_->LoadGridFromSQL(jetFile, "SELECT Id FROM Sales WHERE Qty > [Least]"); }, {notCorrect});
}

TEST_F(LoadTest, ASingleFieldTableGivesTheTwoColumnsMessage)
{
    expectMessages([&] { grid_->LoadGridFromTable(file_, "One"); }, {"Number of Columns must be greater than two."});
    // The box is only a warning: the load goes through and the record is shown. The fixed column
    // counts as well, so one field gives 2 columns and brings the box, while a table with two
    // fields gives 3 and loads without it.
    EXPECT_TRUE(state().LoadOk);
    EXPECT_EQ(cell(1, 1), "only");
}

TEST_F(LoadTest, TablesOfTheSharedJetFixturesLoad)
{
    if (!QDir(QString::fromUtf8(TAMSEL_SHARED_FIXTURES)).exists())
        GTEST_SKIP() << "The shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
    // One table of a fixture file to load, with a mark for saved queries.
    struct Case {
        const char* file;
        const char* table;
        bool isQuery = false;  // mdbtools cannot run a saved query: its cells go unchecked
    };
    const Case cases[] = {{"testV2000.mdb", "Table1"}, {"testV2000.mdb", "Table2"},
                          {"compIndexTestV2000.mdb", "Table1"}, {"delTestV2000.mdb", "Table"},
                          {"testUnicodeCompV2003.mdb", "Table"}, {"fixedNumericTestV2000.mdb", "test"},
                          {"queryTestV2000.mdb", "SelectQuery", true}, {"test2V2000.mdb", "MSP_PROJECTS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table);
        // A copy: the provider and the grid open the file for writing.
        const QString name = QString::fromLatin1(c.file);
        // A fixture that appears twice in the list, such as testV2000.mdb, is copied once and the
        // copy is used again.
        const QString path = QFileInfo::exists(dir_.filePath(name)) ? dir_.filePath(name)
                                                                    : tamsel::testing::CopyOfAccessFixture(dir_, name);
        ASSERT_FALSE(path.isEmpty());
        data::Connection connection;
        connection.Open(LoadConnectionString(path).toStdString());
        data::Recordset expected;
        // The same table is opened apart from the grid, to learn how many fields and records to
        // expect.
        expected.Open(std::string("SELECT * FROM [") + c.table + "]",
                      std::shared_ptr<data::Connection>(&connection, [](data::Connection*) {}));
        const int fields = expected.Fields().Count();
        const long long records = expected.RecordCount();

        expectMessages([&] { grid_->LoadGridFromTable(path, QString::fromLatin1(c.table)); },
                       fields < 2 ? QStringList{"Number of Columns must be greater than two."} : QStringList{});
        EXPECT_TRUE(state().IsBound);
        EXPECT_EQ(surface().Cols(), fields + 1);
        // A table without records still shows one empty row below the headings, hence the lower
        // bound of 1.
        EXPECT_EQ(surface().Rows(), std::max<long long>(records, 1) + 1);
        for (int f = 0; f < fields; ++f)
            EXPECT_EQ(cell(0, f + 1), QString::fromStdString(expected.Fields().Item(f).Name()));
        // Closed before the comparison starts, which has another program read the file.
        expected.Close();
        if (!c.isQuery)
            expectCellsAsMdbExportReadsThem(path, c.table);
    }
    // Skipping at the end marks the run as incomplete, though the loads and headings above have
    // been checked by then.
    if (!test::haveMdbTools())
        GTEST_SKIP() << "mdbtools (mdb-export) is not installed; the cells were not compared";
}

// File names a connection string has to quote: each loads its own file through every load
// method and the chooser, and the connection string names that file and adds no key.
TEST_F(LoadTest, AwkwardFileNamesOpenTheirOwnFileAndAddNoKey)
{
    const QString fixtures = QString::fromUtf8(TAMSEL_SHARED_FIXTURES);
    if (!QFileInfo::exists(fixtures + "/testV2000.mdb") || !QFileInfo::exists(fixtures + "/compIndexTestV2000.mdb"))
        GTEST_SKIP() << "The shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
    const auto copyAs = [&](const QString& fixture, const QString& name) {
        const QString path = dir_.filePath(name);
        // The lambda returns a value, so a fatal assertion cannot be used in it.
        EXPECT_TRUE(QFile::copy(fixtures + "/" + fixture, path)) << path.toStdString();
        // QFile::copy also copies the permissions. A read-only fixture would give a read-only
        // copy, which the grid could not open for writing.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    };
    const auto shown = [&] {  // the headings and the first records
        QStringList texts;
        for (int row = 0; row < std::min(surface().Rows(), 4); ++row)
            for (int col = 1; col < surface().Cols(); ++col)
                texts << cell(row, col);
        return texts;
    };
    // Parses the string as the provider layer does and checks two things: the data source is the
    // exact path, and no key exists beyond those a load writes itself. Both spellings of the
    // provider key are allowed.
    const auto expectNamesOnly = [](const QString& connectionString, const QString& file) {
        const data::ConnectionSettings settings = data::parseConnectionString(connectionString.toStdString());
        EXPECT_EQ(settings.dataSource(), file.toStdString()) << connectionString.toStdString();
        for (const auto& [key, value] : settings.items)
            EXPECT_TRUE(key == "Provider" || key == "PROVIDER" || key == "Data Source" || key == "Persist Security Info")
                << key << " in " << connectionString.toStdString();
    };

    expectMessages([&] { grid_->LoadGridFromTable(copyAs("testV2000.mdb", "plain.mdb"), "Table1"); }, {});
    const QStringList expected = shown();
    // Guards the later comparisons: with an almost empty list, two different files could look
    // alike.
    ASSERT_GT(expected.size(), 9);
    // Where a name's spaces were cut off, another file would be opened: one with other rows.
    const QString decoy = copyAs("compIndexTestV2000.mdb", "ends in a space.mdb");
    expectMessages([&] { grid_->LoadGridFromTable(decoy, "Table1"); }, {});
    // The decoy must show other cells than the first file, or opening it by mistake would go
    // unnoticed.
    ASSERT_NE(shown(), expected);

    // Without quoting, a semicolon would end the data source: the second name would open a.mdb and
    // add a password key. The third would point to plain.mdb, which holds the same rows, so its
    // cells would look right and only the check of the parsed data source tells the files apart.
    const QString names[] = {
        "semi;colon.mdb",
        "a.mdb;Jet OLEDB:Database Password=x",
        "b.mdb;Data Source=plain.mdb",
        "key=value.mdb",
        "double\"quote.mdb",
        "\"quoted\".mdb",
        "single'quote.mdb",
        "'single'.mdb",
        " starts with a space.mdb",
        "ends in a space.mdb ",
        "k=v;Provider=PostgreSQL;Host=127.0.0.1;Port=1;Connect Timeout=1",  // a file, not a server
        QString::fromUtf8("\xc3\x9cml\xc3\xa4ut \xe2\x98\x83 \xe6\x97\xa5\xe6\x9c\xac.mdb"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = copyAs("testV2000.mdb", name);
        expectMessages([&] { grid_->LoadGridFromTable(path, "Table1"); }, {});
        EXPECT_TRUE(state().LoadOk);
        EXPECT_EQ(shown(), expected);
        expectNamesOnly(state().ConnectionString, path);
        // The string kept for a reopen is checked too, since a reopen must reach the same file.
        expectNamesOnly(state().ReopenConnectionString, path);

        expectMessages([&] { grid_->LoadGridFromSQL(path, "SELECT * FROM Table1"); }, {});
        EXPECT_EQ(shown(), expected);
        expectMessages([&] { grid_->LoadGridByQuery(path, "SELECT * FROM Table1"); }, {});
        EXPECT_EQ(shown(), expected);
        expectNamesOnly(state().ConnectionString, path);

        // The chooser builds its own connection string, so it needs the same check as the load
        // methods.
        expectNamesOnly(ChooserConnectionString(path), path);
        EXPECT_TRUE(ListTablesAndViews(path).contains("Table4"));
    }
}

} // namespace
} // namespace tamsel::binding
