// The column model: the Cols path, column kinds, locks, hiding, header texts, AllowUpdate,
// the field-class queries, their messages and their 16-bit limits.

#include "control/ControlFixtures.h"

#include "core/ColumnModel.h"


#include <gtest/gtest.h>

namespace tamsel {
namespace {

using testing::GridOnHost;

// The names of the property changes a control reports.
struct ChangeLog {
    explicit ChangeLog(VantrelGrid& grid)
    {
        QObject::connect(&grid, &VantrelGrid::PropertyChanged, [this](const QString& name) { names << name; });
    }
    QStringList names;
};

const QString kLongNotFound1 = "The Column # 1 not found.\n\nYou must load the Grid with Data.\nOr\n"
                               "Set the correct Columns of the Grid.";

using ColumnGrid = GridOnHost;

TEST(ColumnModelTest, ColsThreeBuildsTwoDataColumns)
{
    ColumnGrid g;
    ChangeLog changes(*g.grid);
    g.surface().SetRows(4);
    g.surface().SetTextMatrix(3, 2, "old");
    g.surface().SetTextMatrix(3, 0, ">>");
    g.state().IsBound = true;
    g.state().RecordDirty = true;
    g.state().ClickedCellText = "x";
    g.state().EditCol = 2;

    g.grid->SetCols(3);

    grid::GridSurface& s = g.surface();
    EXPECT_EQ(s.Cols(), 3);
    EXPECT_EQ(s.Rows(), 4);  // Rows is not changed
    EXPECT_EQ(g.state().DataColCount, 2);
    EXPECT_EQ(s.TextMatrix(0, 1), "Field 1");
    EXPECT_EQ(s.TextMatrix(0, 2), "Field 2");
    EXPECT_EQ(s.TextMatrix(3, 2), "");  // the grid was cleared
    EXPECT_EQ(s.TextMatrix(1, 0), ">>");
    EXPECT_EQ(s.TextMatrix(3, 0), "");
    EXPECT_EQ(s.Row(), 1);
    EXPECT_EQ(s.Col(), 1);
    EXPECT_FALSE(g.state().IsBound);
    EXPECT_FALSE(g.state().RecordDirty);
    EXPECT_EQ(g.state().ClickedCellText, "");
    EXPECT_EQ(g.state().EditCol, 0);
    // Tables 0..2, every column a text box, unlocked (AllowUpdate is True).
    EXPECT_EQ(g.state().ColTypes, std::vector<int>({0, 0, 0}));
    EXPECT_EQ(g.state().ColLocked, std::vector<bool>({false, false, false}));
    EXPECT_EQ(g.state().ComboItems.size(), 3u);
    EXPECT_EQ(g.state().ComboLookupFlags.size(), 3u);
    // Painted: header bold, the second data row in the scheme colour (white for WhiteWhite).
    s.SetRow(0);
    s.SetCol(1);
    EXPECT_TRUE(s.CellFontBold());
    s.SetRow(2);
    EXPECT_EQ(s.CellBackColor(), 0xFFFFFFu);
    ASSERT_EQ(changes.names.size(), 1);
    EXPECT_EQ(changes.names.at(0), "Cols");
    // The wait cursor was shown and taken back.
    ASSERT_GE(g.host->PointerChanges().size(), 2u);
    EXPECT_EQ(g.host->PointerChanges().back(), host::ScreenPointer::Default);
    EXPECT_TRUE(g.host->Messages().empty());
}

TEST(ColumnModelTest, ColsOfTwoOrLessIsRefusedAndChangesNothing)
{
    for (int value : {2, 0, -5}) {
        ColumnGrid g;
        g.grid->SetCols(4);
        g.surface().SetTextMatrix(1, 2, "kept");
        ChangeLog changes(*g.grid);
        g.AnswerOk();
        g.grid->SetCols(value);
        g.ExpectWarnings({"Number of Columns must be greater than two."});
        EXPECT_EQ(g.surface().Cols(), 4);
        EXPECT_EQ(g.state().DataColCount, 3);
        EXPECT_EQ(g.surface().TextMatrix(1, 2), "kept");
        EXPECT_EQ(changes.names.size(), 0);
    }
}

TEST(ColumnModelTest, LocksFollowAllowUpdateAtTheNextCols)
{
    GridOnHost g;
    ChangeLog changes(*g.grid);
    g.grid->SetAllowUpdate(false);  // right after creation: DataColCount is 0
    EXPECT_FALSE(g.grid->AllowUpdate());
    EXPECT_EQ(changes.names.size(), 0);  // no report while DataColCount is 0
    g.grid->SetCols(4);
    EXPECT_EQ(g.state().ColLocked, std::vector<bool>({false, true, true, true}));

    // A lock set by hand is overwritten by the next AllowUpdate assignment, which reports.
    g.grid->SetColumnLocked(2, false);
    EXPECT_FALSE(g.grid->ColumnLocked(2));
    changes.names.clear();
    g.grid->SetAllowUpdate(true);
    EXPECT_EQ(g.state().ColLocked, std::vector<bool>({false, false, false, false}));
    g.grid->SetAllowUpdate(false);
    EXPECT_TRUE(g.grid->ColumnLocked(2));
    ASSERT_EQ(changes.names.size(), 2);
    EXPECT_EQ(changes.names.at(1), "AllowUpdate");
}

TEST(ColumnModelTest, ColumnTypeBeforeAnyColsShowsTheLongMessageAndReadsTextBox)
{
    GridOnHost g;
    g.AnswerOk();
    EXPECT_EQ(g.grid->ColumnType(1), colTextBox);
    g.ExpectWarnings({kLongNotFound1});
    EXPECT_TRUE(g.grid->LastError().isEmpty());
}

TEST(ColumnModelTest, ColumnTypeGuardsInTheirOrder)
{
    struct Case {
        bool bound;
        int column;
        int type;
        QString message;  // empty: stored
    };
    const QString zero = "Column number must be greater than zero.";
    const QString bound = "This type is auto adding when load grid bind grid with data.";
    const Case cases[] = {
        {true, 0, colCheckBox, bound},  // the bound-grid message comes before the zero message
        {true, 5, colDateControl, bound},
        {true, 0, colComboBox, zero},
        {false, 0, colCheckBox, zero},
        {false, -3, colTextBox, zero},
        {false, 4, colComboBox, "The Column # 4 not found.\n\nYou must load the Grid with Data.\nOr\n"
                                 "Set the correct Columns of the Grid."},
        {true, 2, colComboBox, ""},
        {true, 2, 7, ""},  // any other number is stored
        {false, 3, colDateControl, ""},
    };
    for (const Case& c : cases) {
        ColumnGrid g;
        g.grid->SetCols(4);
        g.state().IsBound = c.bound;
        if (!c.message.isEmpty())
            g.AnswerOk();
        g.grid->SetColumnType(c.column, static_cast<grdColumnType>(c.type));
        g.ExpectWarnings(c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (c.message.isEmpty()) {
            EXPECT_EQ(g.grid->ColumnType(c.column), c.type);
            g.ExpectWarnings({});
        } else {
            EXPECT_EQ(g.state().ColTypes, std::vector<int>({0, 0, 0, 0}));
        }
    }
}

TEST(ColumnModelTest, CheckBoxKindEmptiesTheColumnsBoxesEachTime)
{
    ColumnGrid g;
    g.grid->SetCols(3);
    g.surface().SetRows(4);
    g.grid->SetColumnType(2, colCheckBox);
    grid::GridSurface& s = g.surface();
    s.SetCol(2);
    for (int r = 1; r <= 3; ++r) {
        s.SetRow(r);
        EXPECT_EQ(s.CellPicture(), g.parts().uncheckedPicture) << r;
        EXPECT_EQ(s.CellPictureAlignment(), 4);
    }
    s.SetRow(2);
    s.SetCellPicture(g.parts().checkedPicture);
    s.SetTextMatrix(2, 2, "kept");
    g.grid->SetColumnType(2, colCheckBox);
    s.SetCol(2);
    s.SetRow(2);
    EXPECT_EQ(s.CellPicture(), g.parts().uncheckedPicture);
    EXPECT_EQ(s.TextMatrix(2, 2), "kept");  // texts are left as they are
    EXPECT_TRUE(ColumnModel(g.parts()).IsCheckColumn(2));
    EXPECT_FALSE(ColumnModel(g.parts()).IsCheckColumn(1));
}

TEST(ColumnModelTest, RestoreWidthIsCapturedOnceFromTheFirstHiddenColumn)
{
    ColumnGrid g;
    g.grid->SetCols(4);
    g.grid->SetColWidth(2, 1200);
    g.grid->SetColWidth(3, 2010);
    g.grid->SetColumnHidden(2, true);
    EXPECT_TRUE(g.grid->ColumnHidden(2));
    EXPECT_EQ(g.grid->ColWidth(2), 0);
    g.grid->SetColumnHidden(3, true);
    g.grid->SetColumnHidden(3, false);
    EXPECT_EQ(g.grid->ColWidth(3), 1200);  // column 2's width, not its own
    EXPECT_FALSE(g.grid->ColumnHidden(3));
    // Showing a visible column also gives it the restore width.
    g.grid->SetColWidth(1, 3000);
    g.grid->SetColumnHidden(1, false);
    EXPECT_EQ(g.grid->ColWidth(1), 1200);
    EXPECT_FALSE(g.state().RestoreWidthPending);
    EXPECT_TRUE(g.host->Messages().empty());
}

TEST(ColumnModelTest, HidingACheckBoxColumnKeepsItsStatesAsTexts)
{
    ColumnGrid g;
    g.grid->SetCols(3);
    g.surface().SetRows(4);
    g.grid->SetColumnType(1, colCheckBox);
    grid::GridSurface& s = g.surface();
    s.SetCol(1);
    s.SetRow(2);
    s.SetCellPicture(g.parts().checkedPicture);
    const int width = g.grid->ColWidth(1);

    g.grid->SetColumnHidden(1, true);
    EXPECT_EQ(g.grid->ColWidth(1), 0);
    const QString hiddenTexts[] = {"0", "1", "0"};
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(s.TextMatrix(r, 1), hiddenTexts[r - 1]) << r;
        s.SetCol(1);
        s.SetRow(r);
        EXPECT_TRUE(s.CellPicture().IsNone()) << r;
    }

    g.grid->SetColumnHidden(1, false);
    EXPECT_EQ(g.grid->ColWidth(1), width);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(s.TextMatrix(r, 1), "") << r;
        s.SetCol(1);
        s.SetRow(r);
        EXPECT_EQ(s.CellPicture(), r == 2 ? g.parts().checkedPicture : g.parts().uncheckedPicture) << r;
    }
    // Texts other than "0"/"1" in a hidden check column stay as they are when it is shown.
    g.grid->SetColumnHidden(1, true);
    s.SetTextMatrix(3, 1, "maybe");
    g.grid->SetColumnHidden(1, false);
    EXPECT_EQ(s.TextMatrix(3, 1), "maybe");
    EXPECT_TRUE(g.host->Messages().empty());
}

TEST(ColumnModelTest, LockAndHiddenGuards)
{
    const QString zero = "Column number must be greater than zero.";
    const QString notFound = "This Column not found.";
    struct Case {
        int column;
        QString message;
    };
    for (const Case& c : {Case{0, zero}, Case{-1, zero}, Case{4, notFound}, Case{100, notFound}}) {
        ColumnGrid g;
        g.grid->SetCols(4);  // data columns 1..3
        g.AnswerOk(4);
        EXPECT_FALSE(g.grid->ColumnLocked(c.column));
        g.grid->SetColumnLocked(c.column, true);
        EXPECT_FALSE(g.grid->ColumnHidden(c.column));
        g.grid->SetColumnHidden(c.column, true);
        g.ExpectWarnings({c.message, c.message, c.message, c.message});
        EXPECT_TRUE(g.state().RestoreWidthPending);
        EXPECT_EQ(g.state().ColLocked, std::vector<bool>({false, false, false, false}));
    }
}

TEST(ColumnModelTest, ColHeaderText)
{
    ColumnGrid g;
    g.grid->SetCols(4);  // DataColCount 3
    g.grid->SetColHeaderText(2, "Price");
    EXPECT_EQ(g.grid->ColHeaderText(2), "Price");
    EXPECT_EQ(g.grid->ColHeaderText(0), "");  // the read has no guard
    g.AnswerOk(2);
    g.grid->SetColHeaderText(5, "x");
    g.grid->SetColHeaderText(0, "x");
    g.ExpectWarnings({"Column number must be less than  4", "Column number must be greater than zero."});
    EXPECT_EQ(g.surface().TextMatrix(0, 0), "");

    // A column the surface does not have passes the surface's error to the caller.
    EXPECT_EQ(g.grid->ColHeaderText(9), "");
    EXPECT_FALSE(g.grid->LastError().isEmpty());
    g.grid->SetColHeaderText(3, "Qty");
    EXPECT_TRUE(g.grid->LastError().isEmpty());
}

TEST(ColumnModelTest, AfterResetWithoutColsTheTablesAreMissing)
{
    // ClearGrid on a new control: DataColCount 2 but no column tables yet.
    GridOnHost g;
    g.grid->ClearGrid();
    ASSERT_EQ(g.state().DataColCount, 2);
    // ColumnType shows the error; ColumnLocked passes it to the caller. No table is written.
    g.AnswerOk();
    EXPECT_EQ(g.grid->ColumnType(1), colTextBox);
    ASSERT_EQ(g.host->Messages().size(), 1u);
    EXPECT_TRUE(g.host->Messages()[0].text.startsWith("Subscript out of range"));
    g.host->ClearMessages();
    EXPECT_FALSE(g.grid->ColumnLocked(1));
    EXPECT_TRUE(g.grid->LastError().startsWith("Subscript out of range"));
    g.grid->SetColumnLocked(2, true);
    EXPECT_TRUE(g.grid->LastError().startsWith("Subscript out of range"));
    EXPECT_TRUE(g.state().ColLocked.empty());
    g.ExpectWarnings({});
}

TEST(ColumnModelTest, SixteenBitLimitsAreErrorsNotWrappedValues)
{
    // A width above 32767 twips cannot be captured: the assignment fails, nothing is captured.
    ColumnGrid g;
    g.grid->SetCols(3);
    g.grid->SetColWidth(1, 40005);
    ASSERT_GT(g.grid->ColWidth(1), 32767);
    g.grid->SetColumnHidden(1, true);
    EXPECT_TRUE(g.grid->LastError().startsWith("Overflow")) << g.grid->LastError().toStdString();
    EXPECT_TRUE(g.state().RestoreWidthPending);
    EXPECT_GT(g.grid->ColWidth(1), 32767);  // the column stays visible
    g.grid->SetColWidth(1, 1500);
    g.grid->SetColumnHidden(1, true);
    EXPECT_TRUE(g.grid->LastError().isEmpty());
    EXPECT_EQ(g.state().RestoreWidth, 1500);

    // More than 32768 columns: the surface is cleared and reshaped, then the overflow passes
    // to the caller before any column is named.
    ColumnGrid big;
    ChangeLog changes(*big.grid);
    big.grid->SetCols(32770);
    EXPECT_TRUE(big.grid->LastError().startsWith("Overflow")) << big.grid->LastError().toStdString();
    EXPECT_EQ(big.surface().Cols(), 32770);
    EXPECT_EQ(big.surface().TextMatrix(0, 1), "");
    EXPECT_EQ(changes.names.size(), 0);
    EXPECT_TRUE(big.host->Messages().empty());
}

TEST(ColumnModelTest, FieldClassQueries)
{
    ColumnGrid g;
    g.grid->SetCols(5);  // data columns 1..4
    g.grid->SetColumnType(1, colDateControl);
    g.grid->SetColumnType(2, colCheckBox);
    ColumnModel columns(g.parts());

    // Without lists the kinds decide, and every column is updatable.
    EXPECT_TRUE(columns.IsDateColumn(1));
    EXPECT_FALSE(columns.IsDateColumn(2));
    EXPECT_TRUE(columns.IsCheckColumn(2));
    EXPECT_TRUE(columns.IsUpdatableColumn(4));

    // With lists, the lists decide; entries are compared as numbers.
    ControlState& st = g.state();
    st.BoolFieldList = " 3;4";
    st.BoolFields = QStringList{" 3", "4"};
    st.DateFieldList = "04";
    st.DateFields = QStringList{"04"};
    st.UpdatableFieldList = "1;2";
    st.UpdatableFields = QStringList{"1", "2"};
    struct Case {
        int column;
        bool date, check, updatable;
    };
    for (const Case& c : {Case{1, false, false, true}, Case{2, false, false, true}, Case{3, false, true, false},
                          Case{4, true, true, false}}) {
        EXPECT_EQ(columns.IsDateColumn(c.column), c.date) << c.column;
        EXPECT_EQ(columns.IsCheckColumn(c.column), c.check) << c.column;
        EXPECT_EQ(columns.IsUpdatableColumn(c.column), c.updatable) << c.column;
    }
    EXPECT_TRUE(g.host->Messages().empty());

    // The lists survive a Cols assignment and still answer; ClearGrid empties them, and the
    // kinds decide again.
    g.grid->SetCols(4);
    EXPECT_TRUE(columns.IsCheckColumn(3));
    g.grid->ClearGrid();
    g.grid->SetCols(4);
    EXPECT_FALSE(columns.IsCheckColumn(3));
    EXPECT_FALSE(columns.IsDateColumn(3));
    EXPECT_TRUE(columns.IsUpdatableColumn(3));

    // The fall-back through the public read: a column beyond DataColCount shows the long
    // message and answers False.
    st.DateFieldList.clear();
    g.AnswerOk();
    EXPECT_FALSE(columns.IsDateColumn(9));
    ASSERT_EQ(g.host->MessageTexts().size(), 1);
    EXPECT_TRUE(g.host->MessageTexts()[0].startsWith("The Column # 9 not found."));
}

} // namespace
} // namespace tamsel
