// Record editing and navigation on copies of files Access made, driven as a user drives the
// control: cells clicked and typed into, the demo's record bar clicked (New, Save, Cancel,
// Delete and the four moves). Afterwards the file is read by our provider and by mdb-export,
// and every index is walked by the engine's index check. What the file refuses (a key it holds
// already, a record a relationship needs, a full disk) is shown with the provider's words and
// loses nothing: the file stays byte for byte as it was and the user's text stays in the grid.
#include "editing/EditorDriving.h"
#include "support/FileRecords.h"

#include "core/ControlState.h"
#include "demo/RecordBar.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexChecker.h"
#include "platform/jet/writer/OracleSupport.h"
#include "platform/jet/writer/PageFile.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tamsel::testing {
namespace {

// indexTestV2000.mdb, Table1: id is the primary key; otherfk1 refers to Table2's id (deleting
// a Table2 row takes its Table1 rows along), otherfk2 to Table3's id (a Table3 row that rows
// refer to cannot be deleted).
enum Table1Column { Id = 1, OtherFk1, OtherFk2, Data, OtherFk3 };

// Rows of a table as both readers see them, fields joined by "|", sorted (Null and the empty
// text both read as nothing: mdb-export writes them alike).
std::vector<std::string> providerRows(const QString& file, const std::string& table)
{
    std::vector<std::string> rows = RecordsInFile(file, "SELECT * FROM [" + table + "]");
    for (std::string& row : rows) {
        for (std::size_t at = row.find("<null>"); at != std::string::npos; at = row.find("<null>"))
            row.erase(at, 6);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> exportedRows(const QString& file, const std::string& table)
{
    std::vector<std::string> rows;
    const auto exported = test::mdbExport(file.toStdString(), table);
    for (std::size_t r = 1; r < exported.size(); ++r) {
        std::string row;
        for (std::size_t c = 0; c < exported[r].size(); ++c)
            row += (c ? "|" : "") + exported[r][c];
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows of the table as both readers see them, which must agree; and every index of the
// file right.
std::vector<std::string> rowsInFile(const QString& file, const std::string& table)
{
    const std::vector<std::string> ours = providerRows(file, table);
    if (test::haveMdbTools()) {
        EXPECT_EQ(exportedRows(file, table), ours) << "mdb-export and the provider disagree on " << table;
    }
    const jet::IndexCheckReport report = jet::checkIndexes(*jet::Database::open(file.toStdString()));
    EXPECT_TRUE(report.ok()) << (report.problems.empty() ? std::string() : report.problems.front());
    EXPECT_GT(report.indexesChecked, 0u);
    return ours;
}

// The grid in a main window with the demo's record bar, as the demo shows it.
class AccessFileEditing : public ::testing::Test {
protected:
    AccessFileEditing()
    {
        window_.setCentralWidget(g_.grid.get());
        demo::AddRecordBar(window_, *g_.grid);
        window_.resize(900, 420);
        window_.show();
        window_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    ~AccessFileEditing() override
    {
        // The grid belongs to the fixture, not to the window.
        window_.takeCentralWidget();
        g_.grid->setParent(nullptr);
    }

    // Loads a table of a fresh copy of the fixture; false (the test skips) without fixtures.
    bool load(const char* fixture, const char* table)
    {
        file_ = CopyOfAccessFixture(dir_, QString::fromLatin1(fixture));
        if (file_.isEmpty())
            return false;
        g_.grid->LoadGridFromTable(file_, QString::fromLatin1(table));
        EXPECT_TRUE(g_.grid->IsBoundGrid());
        g_.ExpectWarnings({});
        return true;
    }

    void clickButton(const char* name)
    {
        auto* button = window_.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        // What the event loop does between two actions of a user.
        QApplication::processEvents();
    }
    QString position() const { return window_.findChild<QLabel*>(QStringLiteral("recordPosition"))->text(); }

    // Types a cell's new text and leaves it with Enter; the write comes when the current cell
    // moves on.
    void typeInto(int row, int col, const QString& text)
    {
        g_.ClickCell(row, col);
        EditingGrid::Type(text);
        EditingGrid::Press(Qt::Key_Enter);
    }

    // Exactly one warning since the last look, containing every part; forgotten afterwards.
    void expectOneWarningSaying(const std::vector<const char*>& parts)
    {
        const QStringList texts = g_.host->MessageTexts();
        ASSERT_EQ(texts.size(), 1) << texts.join(" / ").toStdString();
        for (const char* part : parts)
            EXPECT_TRUE(texts.front().contains(QString::fromUtf8(part))) << texts.front().toStdString();
        g_.host->ClearMessages();
    }

    EditingGrid g_{QSize(700, 320)};
    QMainWindow window_;
    QTemporaryDir dir_;
    QString file_;
};

TEST_F(AccessFileEditing, EditAddCancelDeleteAndMovesReachTheFileWithItsIndexesRight)
{
    if (!load("indexTestV2000.mdb", "Table1"))
        GTEST_SKIP() << "The shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
    ASSERT_EQ(g_.grid->Rows(), 5);
    ASSERT_EQ(rowsInFile(file_, "Table1"),
              (std::vector<std::string>{"0|0|10|baz0|0", "1|1|11|baz11|0", "2|1|11|baz11-2|0", "3|2|13|baz13|0"}));

    // An edit of an existing record, written when the user clicks on.
    typeInto(2, Data, "edited");
    g_.ClickCell(3, Data);
    g_.ExpectWarnings({});
    EXPECT_EQ(g_.Cell(2, Data), "edited");

    // A new record from the record bar, typed in cell by cell, saved with Save.
    clickButton("btnNewRecord");
    ASSERT_TRUE(g_.state().RecordDirty);
    const int added = g_.state().AddedRowIndex;
    ASSERT_EQ(added, 5);
    EXPECT_EQ(position(), "5 of 5");
    g_.ClickCell(added, Id);
    for (const char* text : {"7", "2", "12", "added"}) {
        EditingGrid::Type(QString::fromLatin1(text));
        EditingGrid::Press(Qt::Key_Tab);
    }
    clickButton("btnSaveRecord");
    g_.ExpectWarnings({});
    EXPECT_FALSE(g_.state().RecordDirty);
    EXPECT_TRUE(g_.grid->IsRecordSave());
    EXPECT_EQ(g_.Cell(added, Id), "7");
    EXPECT_EQ(g_.Cell(added, Data), "added");

    // Another new record, dropped with Cancel: nothing reaches the file.
    clickButton("btnNewRecord");
    g_.ClickCell(g_.state().AddedRowIndex, Data);
    EditingGrid::Type("dropped");
    clickButton("btnCancelRecord");
    g_.ExpectWarnings({});
    EXPECT_FALSE(g_.state().RecordDirty);
    EXPECT_EQ(g_.grid->Rows(), 6);

    // The record of id 3 (row 4) deleted from the record bar, confirmed.
    g_.ClickCell(4, Data);
    g_.host->QueueAnswer(host::MessageAnswer::Yes);
    clickButton("btnDeleteRecord");
    EXPECT_EQ(g_.host->MessageTexts(), QStringList{"Really do you want to delete this Record ?"});
    g_.host->ClearMessages();
    EXPECT_TRUE(g_.state().RecordDeleted);
    EXPECT_EQ(g_.grid->Rows(), 5);
    EXPECT_EQ(g_.Cell(4, Id), "7");

    EXPECT_EQ(rowsInFile(file_, "Table1"),
              (std::vector<std::string>{"0|0|10|baz0|0", "1|1|11|edited|0", "2|1|11|baz11-2|0", "7|2|12|added|"}));

    // The moves from the record bar, at both ends, with the marker and the position shown.
    struct Move {
        const char* button;
        int row;
    };
    for (const Move& move : {Move{"btnFirstRecord", 1}, Move{"btnPreviousRecord", 1}, Move{"btnNextRecord", 2},
                             Move{"btnLastRecord", 4}, Move{"btnNextRecord", 4}, Move{"btnPreviousRecord", 3}}) {
        SCOPED_TRACE(move.button);
        clickButton(move.button);
        EXPECT_EQ(g_.grid->Row(), move.row);
        EXPECT_EQ(g_.Cell(move.row, 0), ">>");
        EXPECT_EQ(g_.state().Recordset->AbsolutePosition(), move.row);
        EXPECT_EQ(position(), QStringLiteral("%1 of 4").arg(move.row));
    }
    g_.ExpectWarnings({});

    // The demo after the edits, to be looked at.
    window_.grab().save(QString::fromUtf8(TAMSEL_BINARY_DIR) + QStringLiteral("/access-file-editing.png"));
}

// Each change the file refuses shows the provider's message; the file is left byte for byte as
// it was and the user's text stays where it was typed, ready to be put right.
TEST_F(AccessFileEditing, ARefusedKeyOrRelationshipShowsTheReasonAndLosesNothing)
{
    struct Case {
        const char* what;
        const char* table;
        int row;  // 0: a new record
        int col;
        const char* text;
        std::vector<const char*> message;
    };
    const std::vector<Case> cases = {
        {"an existing record given a key another holds", "Table1", 2, Id, "0",
         {"The primary key 'PrimaryKey' of table 'Table1' already holds the value"}},
        {"an existing record referring to a missing record", "Table1", 1, OtherFk2, "99",
         {"The relationship 'Table3Table1' needs a row of table 'Table3' with the value 99"}},
        {"a new record with a key another holds", "Table1", 0, Id, "1",
         {"The primary key 'PrimaryKey' of table 'Table1' already holds the value"}},
        {"a new record referring to a missing record", "Table1", 0, OtherFk1, "9",
         {"The relationship 'Table2Table1' needs a row of table 'Table2' with the value 9"}},
        {"a key others refer to changed", "Table2", 2, 1, "5",
         {"The row of table 'Table2' cannot be given another key", "'Table2Table1'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!load("indexTestV2000.mdb", c.table))
            GTEST_SKIP() << "The shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
        const QByteArray before = BytesOf(file_);
        const int rows = g_.grid->Rows();
        int row = c.row;
        if (row == 0) {
            clickButton("btnNewRecord");
            row = g_.state().AddedRowIndex;
            // The other fields of the new record valid, so that only the case's one is refused.
            for (const auto& [col, text] : {std::pair{int(Id), "8"}, std::pair{int(OtherFk1), "0"}})
                if (col != c.col)
                    typeInto(row, col, QString::fromLatin1(text));
        }
        // The refusal comes when the edit is written: at the latest when the cell is left.
        g_.AnswerOk();
        typeInto(row, c.col, QString::fromLatin1(c.text));
        if (c.row == 0)
            clickButton("btnSaveRecord");
        else
            g_.ClickCell(row == 1 ? 2 : 1, c.col);  // the current cell moves on: the write
        expectOneWarningSaying(c.message);

        EXPECT_EQ(BytesOf(file_), before);
        EXPECT_EQ(g_.Cell(row, c.col), QString::fromLatin1(c.text));
        EXPECT_EQ(g_.grid->Rows(), rows + (c.row == 0 ? 1 : 0));
        EXPECT_TRUE(g_.grid->IsBoundGrid());
        EXPECT_EQ(g_.state().RecordDirty, c.row == 0);
        EXPECT_EQ(g_.state().SaveFailed, c.row == 0);
        if (c.row == 0) {
            // Put right, the same new record is saved once.
            typeInto(row, c.col, c.col == Id ? QStringLiteral("8") : QStringLiteral("2"));
            clickButton("btnSaveRecord");
            g_.ExpectWarnings({});
            EXPECT_FALSE(g_.state().RecordDirty);
            EXPECT_EQ(rowsInFile(file_, c.table).size(), 5u);
        }
        g_.grid->ClearGrid();
        QFile::remove(file_);
    }
}

// Records others refer to: deleting a Table3 record that Table1 needs is refused and its row
// stays; deleting a Table2 record takes the Table1 records that refer to it along, as the
// relationship Access made says.
TEST_F(AccessFileEditing, DeletionsFollowTheFilesRelationships)
{
    if (!load("indexTestV2000.mdb", "Table3"))
        GTEST_SKIP() << "The shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
    const QByteArray before = BytesOf(file_);
    g_.ClickCell(1, 2);
    g_.host->QueueAnswer(host::MessageAnswer::Yes);
    g_.AnswerOk();
    clickButton("btnDeleteRecord");
    const QStringList texts = g_.host->MessageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "Really do you want to delete this Record ?");
    EXPECT_TRUE(texts[1].contains("The row of table 'Table3' cannot be deleted: 1 row of table 'Table1' refer to it"))
        << texts[1].toStdString();
    g_.host->ClearMessages();
    EXPECT_FALSE(g_.state().RecordDeleted);
    EXPECT_EQ(g_.grid->Rows(), 5);
    EXPECT_EQ(g_.Cell(1, 1), "10");
    EXPECT_EQ(BytesOf(file_), before);

    g_.grid->LoadGridFromTable(file_, QStringLiteral("Table2"));
    g_.ClickCell(2, 2);  // id 1, which Table1's ids 1 and 2 refer to
    g_.host->QueueAnswer(host::MessageAnswer::Yes);
    clickButton("btnDeleteRecord");
    g_.ExpectWarnings({"Really do you want to delete this Record ?"}, host::MessageButtons::YesNo);
    EXPECT_TRUE(g_.state().RecordDeleted);
    EXPECT_EQ(g_.grid->Rows(), 3);
    EXPECT_EQ(rowsInFile(file_, "Table2"), (std::vector<std::string>{"0|foo0", "2|foo2"}));
    EXPECT_EQ(rowsInFile(file_, "Table1"), (std::vector<std::string>{"0|0|10|baz0|0", "3|2|13|baz13|0"}));
}

// The record routines move the current cell themselves; none of those moves may write a cell
// into another record, save a record twice or drop an edit the user has not left yet: not from
// the record bar while an editor is open, not from a host's KeyDown handler adding a record on
// the Insert key while the key is still being handled.
TEST_F(AccessFileEditing, RecordRoutinesAmidAnEditWriteEachThingOnceWhereItBelongs)
{
    if (!load("indexTestV2000.mdb", "Table2"))
        GTEST_SKIP() << "The shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
    constexpr short kInsertKey = 45;
    constexpr short kEscapeKey = 27;
    QObject::connect(g_.grid.get(), &VantrelGrid::KeyDown, g_.grid.get(), [this](short& KeyCode, short&) {
        if (KeyCode == kInsertKey)
            g_.grid->AddNewRecord();
        if (KeyCode == kEscapeKey)
            g_.grid->CancelSaveRecord();
    });

    // An edit still in its editor when New is clicked is written before the new row opens.
    g_.ClickCell(1, 2);
    EditingGrid::Type("foo0 edited");
    clickButton("btnNewRecord");
    EXPECT_EQ(RecordsInFile(file_, "SELECT [data] FROM [Table2] WHERE [id] = 0"), std::vector<std::string>{"foo0 edited"});
    typeInto(4, 1, "5");
    typeInto(4, 2, "foo5");
    clickButton("btnSaveRecord");
    g_.ExpectWarnings({});

    // Insert on the grid, handled by the host: one new record, nothing saved again.
    g_.ClickCell(2, 2);
    EditingGrid::Press(Qt::Key_Enter);
    EditingGrid::Press(Qt::Key_Insert);
    g_.ExpectWarnings({});
    ASSERT_TRUE(g_.state().RecordDirty);
    EXPECT_EQ(g_.state().AddedRowIndex, 5);
    typeInto(5, 1, "6");
    typeInto(5, 2, "foo6");
    clickButton("btnSaveRecord");
    g_.ExpectWarnings({});

    // Insert, a record typed, then Escape on the grid, handled by the host: the record is dropped.
    g_.ClickCell(3, 2);
    EditingGrid::Press(Qt::Key_Enter);
    EditingGrid::Press(Qt::Key_Insert);
    ASSERT_EQ(g_.state().AddedRowIndex, 6);
    typeInto(6, 1, "9");
    typeInto(6, 2, "never");
    EditingGrid::Press(Qt::Key_Escape);
    g_.ExpectWarnings({});
    EXPECT_FALSE(g_.state().RecordDirty);
    EXPECT_EQ(g_.grid->Rows(), 6);
    EXPECT_EQ(RecordsInFile(file_, "SELECT [id] FROM [Table2] WHERE [id] = 9"), std::vector<std::string>{});

    // Delete clicked while an editor is open on the record: that record goes, no other changes.
    g_.ClickCell(2, 2);
    g_.host->QueueAnswer(host::MessageAnswer::Yes);
    clickButton("btnDeleteRecord");
    g_.ExpectWarnings({"Really do you want to delete this Record ?"}, host::MessageButtons::YesNo);
    EXPECT_EQ(g_.grid->Rows(), 5);
    EXPECT_EQ(rowsInFile(file_, "Table2"), (std::vector<std::string>{"0|foo0 edited", "2|foo2", "5|foo5", "6|foo6"}));
    EXPECT_EQ(g_.Cell(1, 2), "foo0 edited");
    EXPECT_EQ(g_.Cell(2, 2), "foo2");
}

// A unique index that Access made: a value another row holds is refused; a cleared cell writes
// Null, which the index takes any number of times.
TEST_F(AccessFileEditing, AUniqueIndexRefusesATakenValueAndTakesAClearedCell)
{
    if (!load("testIndexPropertiesV2000.mdb", "TableUnique1_temp"))
        GTEST_SKIP() << "The shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
    const QByteArray before = BytesOf(file_);
    ASSERT_EQ(g_.Cell(1, 2), "stuff");
    g_.AnswerOk();
    typeInto(1, 2, "more");
    g_.ClickCell(2, 1);
    expectOneWarningSaying({"The unique index 'DataIndex' of table 'TableUnique1_temp' already holds the value"});
    EXPECT_EQ(BytesOf(file_), before);
    EXPECT_EQ(g_.Cell(1, 2), "more");

    // The user takes the text out instead: the field becomes Null.
    g_.ClickCell(1, 2);
    EditingGrid::Press(Qt::Key_Backspace);
    EditingGrid::Press(Qt::Key_Enter);
    g_.ClickCell(3, 2);
    g_.ExpectWarnings({});
    EXPECT_EQ(g_.Cell(1, 2), "");
    EXPECT_EQ(RecordsInFile(file_, "SELECT [data] FROM [TableUnique1_temp] WHERE [row] = 'row0'"),
              std::vector<std::string>{"<null>"});
    const std::vector<std::string> rows = rowsInFile(file_, "TableUnique1_temp");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "row0|"), rows.end());
}

// A save the disk or another program stops (a full disk, a read-only file system, the file
// being written elsewhere) reports why and keeps both the file and the new record's texts; the
// same Save once the trouble is gone writes the record once.
TEST_F(AccessFileEditing, ASaveTheDiskRefusesKeepsTheFileAndTheNewRecord)
{
    struct Case {
        const char* what;
        std::function<std::function<void()>(const QString&)> trouble;  // returns its undoing
        const char* message;
    };
    // The first disk step of that kind fails (the disk is full when the file would grow; a
    // read-only file system refuses the journal); putting the pages back afterwards succeeds.
    const auto failingOnce = [](jet::writer::DiskStep failing, int error) {
        return [failing, error](const QString&) -> std::function<void()> {
            auto failed = std::make_shared<bool>(false);
            jet::writer::setDiskStepHook([failing, error, failed](jet::writer::DiskStep step, std::uint32_t) {
                if (step != failing || *failed)
                    return 0;
                *failed = true;
                return error;
            });
            return [] { jet::writer::setDiskStepHook({}); };
        };
    };
    const std::vector<Case> cases = {
        {"a full disk", failingOnce(jet::writer::DiskStep::WritePage, ENOSPC), "No space left on device"},
        {"a read-only file system", failingOnce(jet::writer::DiskStep::WriteJournal, EROFS), "Read-only file system"},
        {"another writer", [](const QString& file) -> std::function<void()> {
             const int fd = ::open(file.toUtf8().constData(), O_RDWR | O_CLOEXEC);
             EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
             return [fd] { ::close(fd); };
         },
         "is being written by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!load("indexTestV2000.mdb", "Table2"))
            GTEST_SKIP() << "The shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
        const QByteArray before = BytesOf(file_);
        clickButton("btnNewRecord");
        const int added = g_.state().AddedRowIndex;
        typeInto(added, 1, "5");
        typeInto(added, 2, "foo5");
        const std::function<void()> undo = c.trouble(file_);
        g_.AnswerOk();
        clickButton("btnSaveRecord");
        undo();
        expectOneWarningSaying({c.message});
        EXPECT_TRUE(g_.state().SaveFailed);
        EXPECT_TRUE(g_.state().RecordDirty);
        EXPECT_EQ(g_.Cell(added, 1), "5");
        EXPECT_EQ(g_.Cell(added, 2), "foo5");
        EXPECT_EQ(BytesOf(file_), before);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(jet::writer::journalPathOf(file_.toStdString()))));

        clickButton("btnSaveRecord");
        g_.ExpectWarnings({});
        EXPECT_FALSE(g_.state().RecordDirty);
        EXPECT_EQ(rowsInFile(file_, "Table2"), (std::vector<std::string>{"0|foo0", "1|foo1", "2|foo2", "5|foo5"}));
        g_.grid->ClearGrid();
        QFile::remove(file_);
    }
}

} // namespace
} // namespace tamsel::testing
