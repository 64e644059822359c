// A host that reloads the grid from the user's click or key: the load's own moves of the current
// cell are not the user's, so none of them grows the sheet's entry row (a load empties and
// unbinds the grid before it fills it, and a move from the last row of an unbound grid by the
// user appends a row), and an edit of the records closed by the reload writes nothing into the
// records read again. The user's own move from the last row of a sheet still appends a row.

#include "editing/EditorDriving.h"

#include "support/FileRecords.h"

#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace tamsel::testing {
namespace {

class UserMovesTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        MakeFileWith(Store::Sqlite, file_,
                     {"CREATE TABLE Stock (Id INTEGER PRIMARY KEY, Name VARCHAR(40) NOT NULL)",
                      "INSERT INTO Stock (Name) VALUES ('Ann')", "INSERT INTO Stock (Name) VALUES ('Bob')",
                      "INSERT INTO Stock (Name) VALUES ('Cy')"});
        load();
        ASSERT_TRUE(g_.grid->IsBoundGrid());
        loadedRows_ = g_.grid->Rows();
    }

    void load() { g_.grid->LoadGridFromTable(file_, "Stock"); }

    QStringList names() const
    {
        QStringList out;
        for (int r = 1; r < g_.grid->Rows(); ++r)
            out << g_.Cell(r, 2);
        return out;
    }

    QTemporaryDir dir_;
    QString file_ = dir_.filePath("Stock.db");
    EditingGrid g_;
    int loadedRows_ = 0;
};

TEST_F(UserMovesTest, AReloadFromTheUsersClickOrKeyAddsNoRow)
{
    struct Case {
        const char* name;
        std::function<void(UserMovesTest&, QObject& context)> connect;
        std::function<void(UserMovesTest&)> user;
    };
    const std::vector<Case> cases = {
        {"from Click on the last row",
         [](UserMovesTest& t, QObject& context) {
             QObject::connect(t.g_.grid.get(), &VantrelGrid::Click, &context, [&t] { t.load(); });
         },
         [](UserMovesTest& t) { t.g_.ClickCell(3, 2); }},
        {"from KeyDown (F5) over the last row",
         [](UserMovesTest& t, QObject& context) {
             QObject::connect(t.g_.grid.get(), &VantrelGrid::KeyDown, &context,
                              [&t](short& KeyCode, short&) {
                                  if (KeyCode == 116)
                                      t.load();
                              });
         },
         [](UserMovesTest& t) {
             t.g_.ClickCell(3, 2);
             EditingGrid::Press(Qt::Key_Escape);
             t.g_.HoverCell(3, 2);
             EditingGrid::Press(Qt::Key_F5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        QObject handlers;  // the host's handlers live as long as the case
        c.connect(*this, handlers);
        c.user(*this);
        EXPECT_TRUE(g_.grid->IsBoundGrid());
        EXPECT_EQ(g_.grid->Rows(), loadedRows_);
        EXPECT_EQ(names().mid(0, 3), (QStringList{"Ann", "Bob", "Cy"}));
        // An edit ended by Escape before the reload writes nothing into the records read again.
        EXPECT_EQ(RecordsInFile(file_, "SELECT Name FROM [Stock] ORDER BY Id"),
                  (std::vector<std::string>{"Ann", "Bob", "Cy"}));
        g_.ExpectWarnings({});
    }
}

// The grid does not move its current cell for a press on the record markers: the control
// does, for the user, and leaving a pending new record's row that way saves it.
TEST_F(UserMovesTest, AClickOnAnotherRecordsMarkerSavesThePendingNewRecord)
{
    g_.grid->SetAllowUpdate(true);
    g_.grid->SetAllowAddNew(true);
    load();
    g_.grid->AddNewRecord();
    ASSERT_TRUE(g_.state().RecordDirty);
    g_.ClickCell(g_.state().AddedRowIndex, 2);
    EditingGrid::Type("Dee");
    EditingGrid::Press(Qt::Key_Return);
    g_.ClickCell(1, 0);
    EXPECT_FALSE(g_.state().RecordDirty);
    EXPECT_EQ(RecordsInFile(file_, "SELECT Name FROM [Stock] ORDER BY Id"),
              (std::vector<std::string>{"Ann", "Bob", "Cy", "Dee"}));
    EXPECT_EQ(g_.grid->Row(), 1);
    EXPECT_EQ(g_.Cell(1, 0), ">>");
    g_.ExpectWarnings({});
}

TEST_F(UserMovesTest, TheUsersMoveFromTheLastRowOfASheetStillAddsTheEntryRow)
{
    g_.grid->ClearGrid();
    g_.grid->SetCols(3);
    g_.grid->SetRows(3);
    g_.grid->SetTextMatrix(2, 1, QStringLiteral("last"));
    g_.grid->SetRow(2);
    g_.grid->SetCol(1);
    g_.ClickCell(1, 1);
    EXPECT_EQ(g_.grid->Rows(), 4);
    EXPECT_EQ(g_.Cell(2, 1), "last");
}

} // namespace
} // namespace tamsel::testing
