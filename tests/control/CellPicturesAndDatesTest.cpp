// What the user sees of two cell kinds: a check-box column made over cells that hold texts
// shows its check boxes alone (the texts stay in the cells), and the date editor opened on a
// column of the default width shows a whole date without widening the column.

#include "editing/EditorDriving.h"

#include <QDir>
#include <QFontMetrics>
#include <QImage>

namespace tamsel::testing {
namespace {

// The picture of cell (row, col) as the grid surface paints it.
QImage CellImage(const EditingGrid& g, int row, int col)
{
    grid::GridSurface& s = g.surface();
    s.SetRow(row);
    s.SetCol(col);
    const QRect cell(s.CellLeft() / 15, s.CellTop() / 15, s.CellWidth() / 15, s.CellHeight() / 15);
    // The current cell (and its focus frame) to the last cell, which no case compares.
    s.SetRow(s.Rows() - 1);
    s.SetCol(s.Cols() - 1);
    const int border = s.BorderStyle() == 0 ? 0 : (s.Appearance() == 1 ? 2 : 1);
    return s.grab(cell.translated(border, border)).toImage();
}

// With TAMSEL_TEST_PICTURES naming a folder, the control's picture is written there.
void KeepPicture(const EditingGrid& g, const QString& name)
{
    const QString folder = qEnvironmentVariable("TAMSEL_TEST_PICTURES");
    if (!folder.isEmpty())
        g.grid->grab().save(QDir(folder).filePath(name));
}

TEST(CellPicturesAndDatesTest, ACheckBoxColumnOverTextsShowsOnlyItsCheckBoxes)
{
    EditingGrid g;
    g.grid->SetCols(4);
    g.grid->SetRows(5);
    for (int r = 1; r <= 3; ++r)
        g.grid->SetTextMatrix(r, 1, QStringLiteral("row %1").arg(r));
    g.grid->SetTextMatrix(1, 2, QStringLiteral("Paid in full"));
    g.grid->SetTextMatrix(2, 2, QStringLiteral("No"));
    g.grid->SetColumnType(2, colCheckBox);
    g.grid->SetColWidth(2, 1800);

    // Each cell of the column paints as the cell without a text does.
    const QImage empty = CellImage(g, 3, 2);
    EXPECT_EQ(CellImage(g, 1, 2), empty);
    EXPECT_EQ(CellImage(g, 2, 2), empty);
    // The texts stay in the cells; a text column keeps painting its texts.
    EXPECT_EQ(g.Cell(1, 2), "Paid in full");
    EXPECT_NE(CellImage(g, 1, 1), CellImage(g, 4, 1));

    // A toggled box is still shown alone.
    g.ClickCell(1, 2);
    EXPECT_TRUE(g.surface().CellPicture() == g.parts().checkedPicture);
    g.ClickCell(3, 2);
    EXPECT_EQ(CellImage(g, 1, 2), CellImage(g, 3, 2));
    KeepPicture(g, "check-box-column.png");

    // Back to a text column: the texts show again.
    g.grid->SetColumnType(2, colTextBox);
    EXPECT_NE(CellImage(g, 1, 2), CellImage(g, 4, 2));
}

TEST(CellPicturesAndDatesTest, TheDateEditorShowsAWholeDateOnAColumnOfTheDefaultWidth)
{
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        EditingGrid g;
        g.grid->SetCols(5);
        g.grid->SetRows(4);
        g.grid->SetRightToLeft(rightToLeft);
        g.grid->SetColumnType(3, colDateControl);
        g.grid->SetTextMatrix(2, 3, QStringLiteral("15/01/2024"));
        const int columnWidth = g.grid->ColWidth(3);

        g.ClickCell(2, 3);
        QLineEdit& text = *g.editors().DateText;
        QWidget& panel = *g.editors().DateBack;
        ASSERT_EQ(g.OpenPanel(), &panel);
        ASSERT_EQ(text.text(), "15/01/2024");
        // The text box holds the date with the line edit's own margins (2 pixels a side).
        EXPECT_GE(text.width(), QFontMetrics(text.font()).horizontalAdvance(text.text()) + 4);
        EXPECT_EQ(text.width(), panel.width() - 18);  // beside the drop button
        EXPECT_EQ(g.grid->ColWidth(3), columnWidth);
        // The panel starts on the cell's reading edge and reaches over the next cell.
        const QPoint start = g.surface().mapFrom(g.grid.get(), rightToLeft ? panel.geometry().topRight()
                                                                           : panel.geometry().topLeft());
        EXPECT_EQ(g.CellAt(start + QPoint(rightToLeft ? -1 : 1, 1)), std::make_pair(2, 3));
        KeepPicture(g, rightToLeft ? "date-editor-rtl.png" : "date-editor.png");

        EditingGrid::Press(Qt::Key_Return);
        EXPECT_EQ(g.Cell(2, 3), "15/01/2024");
    }
}

} // namespace
} // namespace tamsel::testing
