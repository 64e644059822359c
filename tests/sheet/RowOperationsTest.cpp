// Adding, inserting and deleting rows through the public members, on an unbound sheet with a
// check-box column and on a bound grid: texts, check-box states, the entry row, the marker,
// the current cell and the row colours after each operation.

#include "SheetFixtures.h"

#include "binding/BindingFixtures.h"
#include "core/EditorWidgets.h"
#include "core/RowColors.h"
#include "sheet/RowOperations.h"

#include <QFrame>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace tamsel {
namespace {

using testing::GridOnHost;

// Runs the insert, delete and append operations on a grid and compares the state they leave with
// expected lists. A Sheet turns strings such as "Ann|3|x" into an unbound grid with check-box
// pictures, and its readers turn the grid back into the same notation. Rows() and
// MiscolouredRows() select cells in order to read them, so a test has to take Current() before
// calling them. The last test loads a grid from an SQLite table instead and checks which
// operations are refused there.
constexpr int kName = 1;
constexpr int kQty = 2;
constexpr int kPaid = 3;  // check-box column

// An unbound sheet of columns Name, Qty and Paid (check boxes) holding the given rows, each
// "name|qty|x" (x: ticked, anything else: empty box), and the empty entry row after them.
struct Sheet : GridOnHost {
    explicit Sheet(const QStringList& rows)
    {
        // A fixed size bounds how many rows fit in view, which the scrolling checks of AddNewRow
        // depend on.
        grid->resize(500, 300);
        grid->show();
        // Column 0 carries the ">>" marker, so the three data columns need a count of 4.
        grid->SetCols(4);
        grid->SetGridRowColor(WhiteGray);
        grid->SetColumnType(kPaid, colCheckBox);
        // Two more than the data rows: row 0 above them and the entry row below. Three strings
        // give 5 rows, with data in 1 to 3 and the entry row at 4.
        surface().SetRows(static_cast<int>(rows.size()) + 2);
        for (int i = 0; i < rows.size(); ++i) {
            // value() gives an empty text for a missing part, so a short string leaves its cells
            // empty instead of reading past the list.
            const QStringList cells = rows[i].split('|');
            grid->SetTextMatrix(i + 1, kName, cells.value(0));
            grid->SetTextMatrix(i + 1, kQty, cells.value(1));
        }
        // Painted as a sheet grown row by row would be, then the ticks.
        RepaintRowColors(parts());
        // Runs through the entry row as well, which therefore gets an empty box. It leaves the
        // surface on the last row in the check-box column, so tests select their own row
        // afterwards.
        for (int r = 1; r < surface().Rows(); ++r)
            SetTicked(r, TickedIn(rows, r));
        host->ClearMessages();
    }
    // r counts from 1. The bound is tested first because the entry row has no string: with two
    // strings, r = 3 gives false without touching rows[2].
    static bool TickedIn(const QStringList& rows, int r) { return r <= rows.size() && rows[r - 1].endsWith("|x"); }

    // Moves the surface's current cell to the box and does not restore it; a test that needs
    // another current row must set it after this call.
    void SetTicked(int row, bool ticked) const
    {
        surface().SetRow(row);
        surface().SetCol(kPaid);
        surface().SetCellPicture(ticked ? parts().checkedPicture : parts().uncheckedPicture);
        surface().SetCellPictureAlignment(4);
    }
    // Each data row as "name|qty|x" (ticked), "name|qty|o" (empty box) or "name|qty|-" (no
    // picture), with "?" added when a check-box cell shows a text.
    QStringList Rows() const
    {
        QStringList out;
        for (int r = 1; r < surface().Rows(); ++r) {
            // CellPicture() reads the current cell, so row and column must be selected first.
            surface().SetRow(r);
            surface().SetCol(kPaid);
            const grid::Picture p = surface().CellPicture();
            const QString box = p == parts().checkedPicture ? "x" : p == parts().uncheckedPicture ? "o" : "-";
            // A check box is meant to be a picture alone; the "?" makes a text left in that cell
            // break the comparison.
            out << grid->TextMatrix(r, kName) + "|" + grid->TextMatrix(r, kQty) + "|" + box +
                       (grid->TextMatrix(r, kPaid).isEmpty() ? "" : "?");
        }
        return out;
    }
    std::vector<int> MiscolouredRows() const { return testing::MiscolouredRows(*this); }
    std::vector<int> MarkedRows() const { return testing::MarkedRows(*this); }
    // Reads the current cell before the readers above move it.
    std::pair<int, int> Current() const { return {surface().Row(), surface().Col()}; }
};

struct InsertCase {
    const char* name;
    QStringList rows;
    int current;
    QStringList expected;  // data rows after the insert, the entry row included
    int expectedCurrent;
};

// With row 2 current in Ann, Bob, Cy, the empty row takes index 2, Bob and Cy move to 3 and 4 with
// their ticks, and the entry row ends at 5.
TEST(RowOperationsTest, InsertRowOpensAnEmptyRowAndMovesTextsAndTicksDown)
{
    const std::vector<InsertCase> cases = {
        {"in the middle", {"Ann|3|x", "Bob|5|", "Cy|7|x"}, 2,
         {"Ann|3|x", "||o", "Bob|5|o", "Cy|7|x", "||o"}, 2},
        {"on the first row", {"Ann|3|x", "Bob|5|"}, 1, {"||o", "Ann|3|x", "Bob|5|o", "||o"}, 1},
        {"on the last data row", {"Ann|3|", "Bob|5|x"}, 2, {"Ann|3|o", "||o", "Bob|5|x", "||o"}, 2},
        {"on the entry row", {"Ann|3|x", "Bob|5|"}, 3, {"Ann|3|x", "Bob|5|o", "||o", "||o"}, 3},
        {"on the only, empty row", {}, 1, {"||o", "||o"}, 1},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s(c.rows);
        s.grid->SetRow(c.current);
        s.grid->InsertRow();
        const auto current = s.Current();
        EXPECT_EQ(s.Rows(), c.expected);
        // Column 1 is expected although building the sheet left the surface in column 3.
        EXPECT_EQ(current, std::make_pair(c.expectedCurrent, 1));
        // Comparing the whole list also catches a marker left behind on the old row.
        EXPECT_EQ(s.MarkedRows(), std::vector<int>{c.expectedCurrent});
        EXPECT_EQ(s.MiscolouredRows(), std::vector<int>{});
        EXPECT_EQ(s.state().NewRowIndex, c.expectedCurrent);
        // The surface must end up shown and redrawing, whatever the insert switched off meanwhile.
        EXPECT_TRUE(s.surface().Visible());
        EXPECT_TRUE(s.surface().Redraw());
        s.ExpectWarnings({});
        EXPECT_EQ(s.grid->LastError(), "");
    }
}

TEST(RowOperationsTest, InsertRowKeepsTextAHostWroteIntoTheLastRowAndAddsAnEntryRow)
{
    Sheet s({"Ann|3|", "Bob|5|"});
    // Row 3 is the entry row here, so the sheet no longer ends in an empty row when the insert
    // starts.
    s.grid->SetTextMatrix(3, kName, "typed by the host");
    s.grid->SetRow(1);
    s.grid->InsertRow();
    EXPECT_EQ(s.Current(), std::make_pair(1, 1));
    EXPECT_EQ(s.Rows(), (QStringList{"||o", "Ann|3|o", "Bob|5|o", "typed by the host||o", "||o"}));
    EXPECT_EQ(s.MiscolouredRows(), std::vector<int>{});
    // Both indexes name the appended entry row 5, not the inserted row 1 that is current. In the
    // cases above, without an appended row, NewRowIndex is the inserted row.
    EXPECT_EQ(s.state().AddedRowIndex, 5);
    EXPECT_EQ(s.state().NewRowIndex, 5);
}

struct DeleteCase {
    const char* name;
    QStringList rows;
    int current;
    QStringList expected;
    int expectedCurrent;
};

TEST(RowOperationsTest, DeleteRowRemovesTheCurrentRowAndChoosesTheNextCurrentRow)
{
    const std::vector<DeleteCase> cases = {
        {"the first row", {"Ann|3|x", "Bob|5|", "Cy|7|x"}, 1, {"Bob|5|o", "Cy|7|x", "||o"}, 1},
        {"a middle row", {"Ann|3|x", "Bob|5|", "Cy|7|x"}, 2, {"Ann|3|x", "Cy|7|x", "||o"}, 2},
        // The entry row moves up into place: the row above it, the last with data, is current.
        {"the row above the entry row", {"Ann|3|x", "Bob|5|", "Cy|7|x"}, 3, {"Ann|3|x", "Bob|5|o", "||o"}, 2},
        {"the entry row itself", {"Ann|3|x", "Bob|5|x"}, 3, {"Ann|3|x", "Bob|5|x"}, 2},
        {"the first of two data rows", {"Ann|3|x"}, 1, {"||o"}, 1},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s(c.rows);
        s.grid->SetRow(c.current);
        s.grid->DeleteRow();
        const auto current = s.Current();
        EXPECT_EQ(s.Rows(), c.expected);
        // The column is left open here; the insert test compares it too.
        EXPECT_EQ(current.first, c.expectedCurrent);
        EXPECT_EQ(s.MarkedRows(), std::vector<int>{c.expectedCurrent});
        EXPECT_EQ(s.MiscolouredRows(), std::vector<int>{});
        s.ExpectWarnings({});
    }
}

TEST(RowOperationsTest, DeletingTheOnlyDataRowEmptiesItAndKeepsTwoRows)
{
    // An empty list gives rows 0 and 1. Row 1 is filled by hand, because a string for it would
    // bring a separate entry row along.
    Sheet s({});
    s.grid->SetTextMatrix(1, kName, "only");
    s.SetTicked(1, true);
    s.grid->SetRow(1);
    s.grid->DeleteRow();
    EXPECT_EQ(s.grid->Rows(), 2);
    EXPECT_EQ(s.Rows(), QStringList{"||o"});
    EXPECT_EQ(s.MiscolouredRows(), std::vector<int>{});
    EXPECT_FALSE(s.surface().AllowBigSelection());
    s.ExpectWarnings({});
}

TEST(RowOperationsTest, DeletingWithAnEditorOpenHidesItAndDropsItsText)
{
    Sheet s({"Ann|3|", "Bob|5|"});
    EditorWidgets& editors = *s.parts().editors;
    s.surface().SetRow(1);
    s.surface().SetCol(kName);
    // The editor state is set by hand, as if a text editor were open on Ann's name.
    s.state().EditRow = 1;
    s.state().EditCol = kName;
    editors.TextCtrl->setText("typed");
    editors.TextBack->show();
    s.state().TextEditorShown = true;
    s.state().ComboEditorShown = true;

    s.grid->DeleteRow();

    EXPECT_FALSE(editors.TextBack->isVisible());
    EXPECT_FALSE(s.state().TextEditorShown);
    EXPECT_FALSE(s.state().ComboEditorShown);
    EXPECT_FALSE(s.state().DateEditorShown);
    // Bob now stands in row 1, the row EditRow named. Text stored after the removal would have
    // overwritten his name.
    EXPECT_EQ(s.Rows(), (QStringList{"Bob|5|o", "||o"}));
}

TEST(RowOperationsTest, InsertingWithAnEditorOpenPutsItsTextIntoItsCellFirst)
{
    Sheet s({"Ann|3|", "Bob|5|"});
    EditorWidgets& editors = *s.parts().editors;
    s.grid->SetRow(2);  // an editor is open on the current cell
    s.grid->SetCol(kName);
    s.state().EditRow = s.state().PendingRow = 2;
    s.state().EditCol = s.state().PendingCol = kName;
    editors.TextCtrl->setText("Bea");
    editors.TextBack->show();
    s.state().TextEditorShown = true;
    // The current row moves away from the editor's row, so the insert must use the remembered
    // cell, not the current one.
    s.grid->SetRow(1);

    s.grid->InsertRow();

    EXPECT_FALSE(editors.TextBack->isVisible());
    EXPECT_FALSE(s.state().TextEditorShown);
    // The text has to be stored before the rows shift: Bob's row goes from 2 to 3, and a later
    // write to row 2 would replace Ann.
    EXPECT_EQ(s.Rows(), (QStringList{"||o", "Ann|3|o", "Bea|5|o", "||o"}));
}

TEST(RowOperationsTest, AddNewRowAppendsAMarkedRowAndScrollsOnlyWhenTheEndIsOutOfView)
{
    Sheet small({"Ann|3|x"});
    small.grid->AddNewRow();
    EXPECT_EQ(small.Current(), std::make_pair(3, 1));
    EXPECT_EQ(small.Rows(), (QStringList{"Ann|3|x", "||o", "||o"}));
    EXPECT_EQ(small.state().NewRowIndex, 3);
    EXPECT_EQ(small.state().AddedRowIndex, 3);
    EXPECT_EQ(small.MarkedRows(), std::vector<int>{3});
    EXPECT_EQ(small.MiscolouredRows(), std::vector<int>{});
    EXPECT_EQ(small.surface().TopRow(), 1);  // in view: no scrolling

    QStringList many;
    for (int i = 0; i < 60; ++i)
        many << QString("R%1|%1|").arg(i);
    Sheet big(many);
    big.grid->AddNewRow();
    // 60 data rows plus row 0 and the entry row make 62; the new row is the 63rd, at index 62.
    EXPECT_EQ(big.grid->Rows(), 63);
    EXPECT_TRUE(big.grid->RowIsVisible(62));
    EXPECT_GT(big.surface().TopRow(), 1);
    EXPECT_EQ(big.MiscolouredRows(), std::vector<int>{});
}

TEST(RowOperationsTest, RowsTheHostAddedUnpaintedGetTheirColoursWithTheNextNewRow)
{
    Sheet s({"Ann|3|"});
    // The sheet had rows 0 to 2, so 3 to 5 are the unpainted ones and the next call adds row 6.
    s.grid->SetRows(6);  // three new rows, not painted
    s.grid->AddNewRow();
    EXPECT_EQ(s.MiscolouredRows(), std::vector<int>{});
}

TEST(RowOperationsTest, InsertAndDeleteRowAreRefusedOnABoundGridAndDeleteOneRowIsNot)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Stock.db");
    binding::testing::MakeSqliteFile(file, {"CREATE TABLE Stock (Name TEXT, Qty INTEGER)",
                                            "INSERT INTO Stock VALUES ('Ann', 3), ('Bob', 5), ('Cy', 7)"});
    GridOnHost g;
    g.grid->LoadGridFromTable(file, "Stock");
    ASSERT_TRUE(g.grid->IsBoundGrid());
    g.grid->SetRow(2);

    g.AnswerOk();
    g.grid->InsertRow();
    // ASSERT stops the test before Messages()[0] is read from an empty list.
    ASSERT_EQ(g.host->Messages().size(), 1u);
    EXPECT_EQ(g.host->Messages()[0].text, sheet::kInsertRowOnBound);
    EXPECT_EQ(g.host->Messages()[0].title, "Orbane Grid");
    EXPECT_EQ(g.host->Messages()[0].icon, host::MessageIcon::Exclamation);
    g.host->ClearMessages();
    g.AnswerOk();
    g.grid->DeleteRow();
    g.ExpectWarnings({sheet::kDeleteRowOnBound});
    // Three records and row 0: both refused calls left the grid whole, with Bob still in row 2.
    EXPECT_EQ(g.grid->Rows(), 4);
    EXPECT_EQ(g.grid->TextMatrix(2, 1), "Bob");

    // The deleted record's row: the record after it takes its place and is current.
    g.grid->DeleteOneRow();
    g.ExpectWarnings({});
    EXPECT_EQ(g.grid->Rows(), 3);
    EXPECT_EQ(g.grid->TextMatrix(2, 1), "Cy");
    EXPECT_EQ(g.grid->Row(), 2);
    g.grid->DeleteOneRow();  // the last record's row: the one above is current
    EXPECT_EQ(g.grid->Rows(), 2);
    EXPECT_EQ(g.grid->Row(), 1);
    EXPECT_EQ(g.grid->TextMatrix(1, 0), ">>");
}

} // namespace
} // namespace tamsel
