// In-place editing of a bound grid on a Jet file the engine writes and on an SQLite file,
// driven with real clicks and keys: what reaches the file and when (the cell left, the control
// left, a check box at once, a new record when its row is left), what never does (Escape, a
// read-only query, a column that cannot be updated), each read back from the file by a fresh
// connection and, for Jet, by mdb-export.

#include "editing/EditorDriving.h"

#include "support/FileRecords.h"

#include "core/ControlState.h"
#include "platform/jet/writer/OracleSupport.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <iterator>
#include <string>
#include <vector>

namespace tamsel::testing {
namespace {

enum Column { Id = 1, Name, Qty, Paid, Note };

const char* const kStatements[] = {
    "CREATE TABLE Stock (Id INTEGER PRIMARY KEY, Name VARCHAR(40) NOT NULL, Qty INTEGER NOT NULL,"
    " Paid BOOLEAN, Note VARCHAR(40))",
    "INSERT INTO Stock (Name, Qty, Paid, Note) VALUES ('Ann', 3, 1, 'first')",
    "INSERT INTO Stock (Name, Qty, Paid, Note) VALUES ('Bob', 12, 0, 'second')",
    "INSERT INTO Stock (Name, Qty, Paid, Note) VALUES ('Cy', 7, 1, NULL)",
};

// Name|Qty|Paid|Note of every record, as a fresh connection reads the file.
std::vector<std::string> recordsInFile(const QString& file)
{
    return RecordsInFile(file, "SELECT Name, Qty, Paid, Note FROM [Stock] ORDER BY Id");
}

class BoundEditingTest : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        MakeFileWith(GetParam(), file_, {std::begin(kStatements), std::end(kStatements)});
        g_.grid->SetAllowUpdate(true);
        g_.grid->SetAllowAddNew(true);
        g_.grid->LoadGridFromTable(file_, "Stock");
        ASSERT_TRUE(g_.grid->IsBoundGrid());
        g_.ExpectWarnings({});
        original_ = recordsInFile(file_);
        ASSERT_EQ(original_.size(), 3u);
    }

    std::vector<std::string> records() const { return recordsInFile(file_); }
    std::vector<std::string> withRecord(size_t index, const std::string& record) const
    {
        std::vector<std::string> rows = original_;
        rows.at(index) = record;
        return rows;
    }

    // mdb-export's Name column, the reader independent of this engine.
    void expectExportedNames(const std::vector<std::string>& names)
    {
        if (GetParam() != Store::Jet || !test::haveMdbTools())
            return;
        const auto exported = test::mdbExport(file_.toStdString(), "Stock");
        ASSERT_EQ(exported.size(), names.size() + 1);  // with its header line
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(exported[i + 1][1], names[i]);
    }

    EditingGrid g_;
    QTemporaryDir dir_;
    QString file_ = dir_.filePath(GetParam() == Store::Jet ? "Stock.mdb" : "Stock.db");
    std::vector<std::string> original_;
};

TEST_P(BoundEditingTest, ATypedEditIsWrittenWhenTheCurrentCellMovesOn)
{
    g_.ClickCell(2, Qty);
    EditingGrid::Press(Qt::Key_Enter);
    EditingGrid::Type("123");  // starts an edit from the grid: every key typed
    EditingGrid::Press(Qt::Key_Enter);
    EXPECT_EQ(g_.Cell(2, Qty), "123");
    EXPECT_EQ(records(), original_);  // not before the cell is left
    QSignalSpy rowColChanges(g_.grid.get(), &VantrelGrid::RowColChange);
    g_.ClickCell(3, Name);
    EXPECT_EQ(rowColChanges.count(), 1);
    EXPECT_EQ(records(), withRecord(1, "Bob|123|False|second"));

    // Tab leaves the editor for the next cell and writes the edit as it goes.
    EditingGrid::Type("Cyd");
    EditingGrid::Press(Qt::Key_Tab);
    EXPECT_EQ(g_.grid->Col(), Qty);
    EXPECT_EQ(records()[2], "Cyd|7|True|<null>");
    expectExportedNames({"Ann", "Bob", "Cyd"});
    g_.ExpectWarnings({});
}

TEST_P(BoundEditingTest, EscapeKeepsTheCellAndTheFileAsTheyWere)
{
    g_.ClickCell(1, Note);
    EditingGrid::Type("changed");
    EditingGrid::Press(Qt::Key_Escape);
    EXPECT_EQ(g_.Cell(1, Note), "first");
    QSignalSpy rowColChanges(g_.grid.get(), &VantrelGrid::RowColChange);
    g_.ClickCell(2, Note);
    EXPECT_EQ(rowColChanges.count(), 0);
    EXPECT_EQ(records(), original_);
}

TEST_P(BoundEditingTest, ASecondLookAtAnEditedCellDoesNotLoseTheEdit)
{
    g_.ClickCell(1, Name);
    EditingGrid::Type("Anna");
    EditingGrid::Press(Qt::Key_Enter);
    g_.ClickCell(1, Name);  // the same cell again, left as it is
    EditingGrid::Press(Qt::Key_Enter);
    g_.ClickCell(2, Name);
    EXPECT_EQ(records(), withRecord(0, "Anna|3|True|first"));
    expectExportedNames({"Anna", "Bob", "Cy"});
}

TEST_P(BoundEditingTest, ACheckBoxIsWrittenAtOnceAndLeavingItWritesNothingElse)
{
    g_.ClickCell(1, Paid);
    EXPECT_EQ(g_.OpenPanel(), nullptr);
    EXPECT_EQ(records(), withRecord(0, "Ann|3|False|first"));
    g_.ClickCell(2, Name);  // moving away keeps the field as the toggle wrote it
    g_.ClickCell(3, Note);
    EXPECT_EQ(records(), withRecord(0, "Ann|3|False|first"));
    g_.ClickCell(1, Paid);
    EXPECT_EQ(records(), original_);
    g_.ExpectWarnings({});
}

TEST_P(BoundEditingTest, ANewRecordIsSavedWhenItsRowIsLeft)
{
    g_.grid->AddNewRecord();
    ASSERT_TRUE(g_.state().RecordDirty);
    const int added = g_.state().AddedRowIndex;
    ASSERT_EQ(added, 4);
    g_.ClickCell(added, Name);
    EditingGrid::Type("Dee");
    EditingGrid::Press(Qt::Key_Tab);  // a move inside the new row saves nothing yet
    EditingGrid::Type("5");
    EditingGrid::Press(Qt::Key_Tab);
    EXPECT_TRUE(g_.state().RecordDirty);
    EXPECT_EQ(records(), original_);

    g_.ClickCell(2, Note);
    EXPECT_FALSE(g_.state().RecordDirty);
    EXPECT_TRUE(g_.grid->IsRecordSave());
    std::vector<std::string> expected = original_;
    expected.push_back("Dee|5|False|<null>");  // the new row's check box left empty
    EXPECT_EQ(records(), expected);
    expectExportedNames({"Ann", "Bob", "Cy", "Dee"});
    // The click still opens its editor on the cell it was aimed at.
    EXPECT_EQ(g_.OpenPanel(), g_.editors().TextBack);
    EXPECT_EQ(std::make_pair(g_.grid->Row(), g_.grid->Col()), std::make_pair(2, int(Note)));
    EXPECT_EQ(g_.editors().TextCtrl->text(), "second");
    g_.ExpectWarnings({});
}

TEST_P(BoundEditingTest, ANewRecordTheFileRefusesStaysPendingWithItsMessage)
{
    g_.grid->AddNewRecord();
    g_.ClickCell(4, Note);
    EditingGrid::Type("no name");
    EditingGrid::Press(Qt::Key_Enter);
    g_.AnswerOk();
    g_.ClickCell(1, Note);
    EXPECT_EQ(g_.host->MessageTexts().size(), 1);  // the provider's reason for the refusal
    g_.host->ClearMessages();
    EXPECT_TRUE(g_.state().RecordDirty);
    EXPECT_EQ(g_.Cell(4, Note), "no name");
    EXPECT_EQ(records(), original_);
}

TEST_P(BoundEditingTest, TheEditIsWrittenWhenTheFocusLeavesTheControl)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    g_.grid->setParent(&window);
    layout->addWidget(g_.grid.get());
    layout->addWidget(other);
    window.resize(640, 420);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    g_.ClickCell(3, Note);
    EditingGrid::Type("third");
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(g_.OpenPanel(), nullptr);
    EXPECT_EQ(records(), withRecord(2, "Cy|7|True|third"));
    g_.grid->setParent(nullptr);
}

TEST_P(BoundEditingTest, ReadOnlyDataAndColumnsThatCannotBeUpdatedOpenNoEditor)
{
    QSignalSpy clicks(g_.grid.get(), &VantrelGrid::Click);
    QSignalSpy keyPresses(g_.grid.get(), &VantrelGrid::KeyPress);

    g_.grid->LoadGridFromSQL(file_, "SELECT Name, Qty * 2 AS Twice FROM Stock");
    g_.AnswerOk();
    g_.ClickCell(1, 2);
    g_.ExpectWarnings({"This field cannot be updated."});
    EXPECT_EQ(g_.OpenPanel(), nullptr);
    EXPECT_EQ(clicks.count(), 0);

    g_.grid->LoadGridByQuery(file_, "SELECT Name, Qty FROM Stock");
    g_.ExpectWarnings({});
    g_.ClickCell(1, 1);
    EXPECT_EQ(g_.OpenPanel(), nullptr);
    EXPECT_EQ(clicks.count(), 0);
    g_.AnswerOk();
    EditingGrid::Type("x");
    g_.ExpectWarnings({"Current Provider does not support modification records."});
    EXPECT_EQ(g_.OpenPanel(), nullptr);
    EXPECT_EQ(keyPresses.count(), 0);
    EXPECT_EQ(records(), original_);
}

INSTANTIATE_TEST_SUITE_P(Stores, BoundEditingTest, ::testing::Values(Store::Jet, Store::Sqlite),
                         [](const auto& store) { return store.param == Store::Jet ? "Jet" : "Sqlite"; });

} // namespace
} // namespace tamsel::testing
