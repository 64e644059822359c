// Behaviour of the grid surface as its users rely on it: selection, formats, pictures,
// sorting, clipboard texts, notifications, geometry, scrolling, binding and errors.
#include "platform/common/PlatformError.h"
#include "platform/grid/GridSurface.h"
#include "GridTestSupport.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QScrollBar>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace tamsel::grid::test {
namespace {

class GridSurfaceTest : public ::testing::Test {
protected:
    // Each test gets a new fixture object and with it a new grid, so settings do not pass from one
    // test to another.
    GridSurface g;

    void Shape(int rows, int cols)
    {
        g.SetRows(rows);
        g.SetCols(cols);
    }
    // The order matters: setting Row or Col collapses the selection, so RowSel and ColSel have to
    // follow them.
    void Select(int row, int col, int rowSel, int colSel)
    {
        g.SetRow(row);
        g.SetCol(col);
        g.SetRowSel(rowSel);
        g.SetColSel(colSel);
    }
    // Fixed rows are left out, so with one fixed row the first entry is the text of row 1.
    QStringList Column(int col)
    {
        QStringList out;
        for (int r = g.FixedRows(); r < g.Rows(); ++r) out << g.TextMatrix(r, col);
        return out;
    }
};

TEST_F(GridSurfaceTest, SettingRowOrColCollapsesTheSelectionToTheCurrentCell)
{
    struct Case {
        const char* name;
        std::function<void(GridSurface&)> set;
        int row, col;
    };
    // The third case sets the row it is on already. The cell does not change, yet the selection
    // must collapse all the same.
    const std::vector<Case> cases = {
        {"Row to another row", [](GridSurface& s) { s.SetRow(3); }, 3, 1},
        {"Col to another column", [](GridSurface& s) { s.SetCol(4); }, 1, 4},
        {"Row to the same row", [](GridSurface& s) { s.SetRow(1); }, 1, 1},
        {"Col to a fixed column", [](GridSurface& s) { s.SetCol(0); }, 1, 0},
    };
    Shape(6, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(1, 1, 4, 5);
        // These checks make sure that there is a range to collapse before the setter runs.
        ASSERT_EQ(g.RowSel(), 4);
        ASSERT_EQ(g.ColSel(), 5);
        c.set(g);
        EXPECT_EQ(g.Row(), c.row);
        EXPECT_EQ(g.Col(), c.col);
        EXPECT_EQ(g.RowSel(), c.row);
        EXPECT_EQ(g.ColSel(), c.col);
    }
    // RowSel and ColSel set afterwards span a range from the current cell.
    g.SetRow(2);
    g.SetCol(2);
    // Only RowSel is set here, so the range grows downwards while ColSel stays at the current
    // column.
    g.SetRowSel(5);
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(g.RowSel(), 5);
    EXPECT_EQ(g.ColSel(), 2);
}

TEST_F(GridSurfaceTest, FillStyleRepeatFormatsTheSelectionWhileSingleFormatsOnlyTheCurrentCell)
{
    const Picture tick = Picture::FromImage(QImage(8, 8, QImage::Format_ARGB32));
    // Each field has a setter that acts through the current cell and a reader for the cell that is
    // current later. Sharing the loops below holds all seven to the same rule.
    struct Field {
        const char* name;
        std::function<void(GridSurface&)> set;
        std::function<bool(GridSurface&)> isSet;
    };
    const std::vector<Field> fields = {
        {"CellBackColor", [](GridSurface& s) { s.SetCellBackColor(0x0000FF); },
         [](GridSurface& s) { return s.CellBackColor() == 0x0000FFu; }},
        {"CellForeColor", [](GridSurface& s) { s.SetCellForeColor(0x00FF00); },
         [](GridSurface& s) { return s.CellForeColor() == 0x00FF00u; }},
        {"CellFontBold", [](GridSurface& s) { s.SetCellFontBold(true); }, [](GridSurface& s) { return s.CellFontBold(); }},
        {"CellAlignment", [](GridSurface& s) { s.SetCellAlignment(4); },
         [](GridSurface& s) { return s.CellAlignment() == 4; }},
        {"CellPicture", [&tick](GridSurface& s) { s.SetCellPicture(tick); },
         [&tick](GridSurface& s) { return s.CellPicture() == tick; }},
        {"CellPictureAlignment", [](GridSurface& s) { s.SetCellPictureAlignment(4); },
         [](GridSurface& s) { return s.CellPictureAlignment() == 4; }},
        {"Text", [](GridSurface& s) { s.SetText(QStringLiteral("x")); },
         [](GridSurface& s) { return s.Text() == QLatin1String("x"); }},
    };
    for (const Field& f : fields) {
        for (short fill : {0, 1}) {
            SCOPED_TRACE(std::string(f.name) + " with FillStyle " + std::to_string(fill));
            // The grid is used again for each field and fill style, so what the run before left in
            // its cells has to go first.
            g.Clear();
            Shape(6, 5);
            g.SetFillStyle(fill);
            Select(2, 1, 4, 3);  // rows 2..4, columns 1..3
            f.set(g);
            for (int r = 0; r < 6; ++r) {
                for (int c = 0; c < 5; ++c) {
                    // Reading a cell makes it current and so collapses the selection. That is fine
                    // here because the value was set before the loops began.
                    g.SetRow(r);
                    g.SetCol(c);
                    const bool inSelection = r >= 2 && r <= 4 && c >= 1 && c <= 3;
                    // With fill style 1 the nine cells of the selection must read as set and the
                    // other 21 must not. With fill style 0 it is cell (2, 1) alone, the current
                    // cell at the time of the call.
                    const bool expected = fill == 1 ? inSelection : (r == 2 && c == 1);
                    EXPECT_EQ(f.isSet(g), expected) << "cell " << r << "," << c;
                }
            }
        }
    }
}

TEST_F(GridSurfaceTest, WholeRowColoursOverTwoHundredThousandRowsReadBackPerCell)
{
    // The alternating rule over whole rows, as the row colouring applies it.
    Shape(200001, 10);
    g.SetFillStyle(1);
    for (int r = 1; r < g.Rows(); ++r) {
        g.SetRow(r);
        g.SetCol(1);
        // Setting Row and Col leaves one cell selected, and ColSel then widens it to columns 1 to
        // 9 of this row. Each row is coloured by a call of its own, 200,000 in all.
        g.SetColSel(9);
        g.SetCellBackColor(r % 2 ? 0xFFFFFF : 0xE0E0E0);
    }
    g.SetFillStyle(0);
    const struct {
        int row, col;
        unsigned int color;
    } probes[] = {{1, 1, 0xFFFFFF}, {2, 9, 0xE0E0E0}, {199999, 5, 0xFFFFFF}, {200000, 1, 0xE0E0E0}};
    // The probes take an odd and an even row at both ends of the grid, and columns at both ends of
    // the coloured range as well as inside it.
    for (const auto& p : probes) {
        g.SetRow(p.row);
        g.SetCol(p.col);
        EXPECT_EQ(g.CellBackColor(), p.color) << p.row << "," << p.col;
    }
    g.SetRow(2);
    g.SetCol(0);  // the fixed column keeps the fixed colour
    EXPECT_EQ(g.CellBackColor(), g.BackColorFixed());
}

TEST_F(GridSurfaceTest, PicturesCompareByIdentity)
{
    QPixmap pixels(6, 6);
    pixels.fill(Qt::red);
    const Picture checked = Picture::FromPixmap(pixels);
    const Picture unchecked = Picture::FromPixmap(pixels);  // same pixels, another picture
    // A copy is the same picture, while a second one built from the same pixels is not. Callers
    // can therefore tell which of their pictures a cell shows.
    const Picture copy = checked;
    EXPECT_EQ(copy, checked);
    EXPECT_NE(checked, unchecked);
    EXPECT_TRUE(Picture().IsNone());
    EXPECT_FALSE(checked.IsNone());

    Shape(3, 3);
    EXPECT_TRUE(g.CellPicture().IsNone());
    g.SetCellPicture(checked);
    EXPECT_EQ(g.CellPicture(), checked);
    EXPECT_NE(g.CellPicture(), unchecked);
    g.SetCellPicture(unchecked);
    EXPECT_EQ(g.CellPicture(), unchecked);
    // Setting a picture that is none takes the cell's picture away, and the cell reads as it did
    // before the first one was set.
    g.SetCellPicture(Picture());
    EXPECT_TRUE(g.CellPicture().IsNone());
}

TEST_F(GridSurfaceTest, GenericSortOrdersEmptyThenNumbersByValueThenTextsIgnoringCaseBothWays)
{
    const QStringList values = {"b", "10", "", "9", "A", "2.5", "a", "-1", " 3 ", "1e1"};
    struct Case {
        short code;
        QStringList expected;
    };
    // Blanks around a number do not matter, so the entry with 3 between spaces sorts as 3. The
    // text 1e1 equals 10, and A equals a when case is ignored; such pairs stay in the order they
    // were entered in, in both directions.
    const std::vector<Case> cases = {
        {1, {"", "-1", "2.5", " 3 ", "9", "10", "1e1", "A", "a", "b"}},
        // Descending is the reverse order; equal keys keep their order.
        {2, {"b", "A", "a", "10", "1e1", "9", " 3 ", "2.5", "-1", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g.Clear();
        // The extra row is the fixed header row, so value i goes to row i + 1.
        Shape(values.size() + 1, 3);
        for (int i = 0; i < values.size(); ++i) {
            g.SetTextMatrix(i + 1, 1, values[i]);
            g.SetTextMatrix(i + 1, 2, QString::number(i));  // the row's identity
        }
        // Mark the row holding "9" with a colour: formats travel with their row.
        g.SetRow(4);
        g.SetCol(2);
        // Row 4 holds the fourth value, 9. The colour is put in column 2, not in the sorted
        // column, to show that the whole row moves.
        g.SetCellBackColor(0x123456);
        // As the unbound sort does it: Row 1, RowSel to the end, then Col (which collapses).
        g.SetRow(1);
        g.SetRowSel(g.Rows() - 1);
        g.SetCol(1);
        // Setting Col has collapsed the selection, so a single row is selected when the sort
        // starts. The expected result still has all the rows below the header in order: one
        // selected row stands for all of them.
        g.SetSort(c.code);
        EXPECT_EQ(Column(1), c.expected);
        for (int r = 1; r < g.Rows(); ++r) {
            // The values are all different as exact strings, so the index of the text in column 1
            // tells which original row this is, and column 2 must have moved along with it.
            EXPECT_EQ(g.TextMatrix(r, 2), QString::number(values.indexOf(g.TextMatrix(r, 1)))) << r;
            g.SetRow(r);
            g.SetCol(2);
            EXPECT_EQ(g.CellBackColor() == 0x123456u, g.TextMatrix(r, 1) == QLatin1String("9")) << r;
        }
    }
}

// Negative numbers order by value among themselves and below fractions, in the generic and
// the numeric sorts alike.
TEST_F(GridSurfaceTest, SortsOrderNegativeNumbersAndFractionsByValue)
{
    const QStringList values = {"0.5", "-1", "3", "-10", "-0.25", "-2"};
    const QStringList ascending = {"-10", "-2", "-1", "-0.25", "0.5", "3"};
    const QStringList descending = {"3", "0.5", "-0.25", "-1", "-2", "-10"};
    struct Case {
        short code;
        const QStringList& expected;
    };
    // The cases hold references to the two lists above. Without any words among the values, the
    // generic codes 1 and 2 must give the same order as the numeric codes 3 and 4.
    for (const Case& c : {Case{1, ascending}, Case{2, descending}, Case{3, ascending}, Case{4, descending}}) {
        SCOPED_TRACE(c.code);
        // Each round writes all the values again in their first order, so a sort does not start
        // from the result of the one before.
        Shape(values.size() + 1, 2);
        for (int i = 0; i < values.size(); ++i) g.SetTextMatrix(i + 1, 1, values[i]);
        g.SetRow(1);
        g.SetRowSel(g.Rows() - 1);
        g.SetCol(1);
        g.SetSort(c.code);
        EXPECT_EQ(Column(1), c.expected);
    }
}

TEST_F(GridSurfaceTest, SortOverASelectedRangeLeavesOtherRowsAndNumericAndTextCodesWork)
{
    struct Case {
        short code;
        QStringList expected;
    };
    const QStringList values = {"x", "b", "10", "B", "9", "y"};
    // Under the numeric codes b and B both count as 0 and keep their order, ahead of 9 and 10
    // going up and behind them going down. Under the text codes 10 comes before 9, as the
    // characters are compared.
    const std::vector<Case> cases = {
        {3, {"x", "b", "B", "9", "10", "y"}},   // numeric: words count as 0
        {4, {"x", "10", "9", "b", "B", "y"}},
        {5, {"x", "10", "9", "b", "B", "y"}},   // text ignoring case
        {7, {"x", "10", "9", "B", "b", "y"}},   // text, upper case first
        {8, {"x", "b", "B", "9", "10", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Shape(values.size() + 1, 2);
        for (int i = 0; i < values.size(); ++i) g.SetTextMatrix(i + 1, 1, values[i]);
        g.SetRow(2);
        g.SetCol(1);
        g.SetRowSel(5);  // rows 2..5 only
        // The selection spans more than one row this time, so just those rows are sorted. The x in
        // row 1 and the y in row 6 stay where they are.
        g.SetSort(c.code);
        EXPECT_EQ(Column(1), c.expected);
    }
}

TEST_F(GridSurfaceTest, CustomSortAsksTheHostThroughCompareWithRowsInTheirOldPlaces)
{
    const QStringList values = {"ccc", "a", "bb", "dddd", "e", "ff"};
    Shape(values.size() + 1, 2);
    for (int i = 0; i < values.size(); ++i) g.SetTextMatrix(i + 1, 1, values[i]);
    int calls = 0;
    bool rowsStayedPut = true;
    // The handler looks at the whole column on each call. If the sort moved rows while still
    // comparing, the row numbers passed here would no longer lead the host to the texts it is
    // asked about.
    QObject::connect(&g, &GridSurface::Compare, [&](int row1, int row2, short& cmp) {
        ++calls;
        if (row1 < 1 || row2 < 1 || row1 >= g.Rows() || row2 >= g.Rows()) rowsStayedPut = false;
        for (int i = 0; i < values.size(); ++i)
            if (g.TextMatrix(i + 1, 1) != values[i]) rowsStayedPut = false;
        const auto a = g.TextMatrix(row1, 1).size();
        const auto b = g.TextMatrix(row2, 1).size();
        // The answer goes back through the reference: below 0 puts row1 first, above 0 puts row2
        // first, and 0 leaves the two in their old order.
        cmp = a < b ? -1 : a > b ? 1 : 0;  // by length, ties keep their order
    });
    g.SetRow(1);
    g.SetRowSel(g.Rows() - 1);
    g.SetSort(9);
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(rowsStayedPut);
    EXPECT_EQ(Column(1), (QStringList{"a", "e", "bb", "ff", "ccc", "dddd"}));

    // A host answering nonsense gets some order, never a crash.
    QObject::disconnect(&g, &GridSurface::Compare, nullptr, nullptr);
    // The answers run through -1, 0 and 1 whatever the rows are, so they fit no order at all. The
    // sort still has to come to an end.
    QObject::connect(&g, &GridSurface::Compare, [&](int, int, short& cmp) { cmp = static_cast<short>(calls++ % 3 - 1); });
    g.SetSort(9);
    // The resulting order is not defined, so both lists are sorted and compared. This shows that
    // no row was lost or doubled.
    QStringList sorted = Column(1);
    sorted.sort();
    QStringList original = values;
    original.sort();
    EXPECT_EQ(sorted, original);
}

TEST_F(GridSurfaceTest, ClipReadsAndFillsTheSelectionAndTextArrayIndexesRowMajor)
{
    Shape(4, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) g.SetTextMatrix(r, c, QStringLiteral("%1%2").arg(r).arg(c));
    Select(2, 3, 1, 1);  // corners in any order
    // The selection is rows 1 to 2 and columns 1 to 3. Tabs part the columns and a carriage return
    // parts the rows, with nothing after the last row.
    EXPECT_EQ(g.Clip(), QStringLiteral("11\t12\t13\r21\t22\t23"));

    // CR LF, LF and CR each end a row of the clip. The first row gives a and b and leaves 13
    // alone, the second gives c and leaves 22 and 23. The third row and the word lost fall below
    // the selection and are dropped, as the next two checks show.
    g.SetClip(QStringLiteral("a\tb\r\nc\nd\te\tf\tg\rlost"));
    EXPECT_EQ(g.Clip(), QStringLiteral("a\tb\t13\rc\t22\t23"));
    EXPECT_EQ(g.TextMatrix(3, 1), QStringLiteral("31"));  // outside the selection

    struct Case {
        int index, row, col;
    };
    // The index is row times column count plus column: with four columns 4 is cell (1, 0) and 15
    // is cell (3, 3).
    for (const Case& c : {Case{0, 0, 0}, Case{3, 0, 3}, Case{4, 1, 0}, Case{15, 3, 3}}) {
        EXPECT_EQ(g.TextArray(c.index), g.TextMatrix(c.row, c.col)) << c.index;
        g.SetTextArray(c.index, QStringLiteral("t%1").arg(c.index));
        EXPECT_EQ(g.TextMatrix(c.row, c.col), QStringLiteral("t%1").arg(c.index));
    }
}

TEST_F(GridSurfaceTest, NotificationsComeInFlexGridOrderForClicksKeysAndCode)
{
    g.resize(400, 300);
    g.SetBorderStyle(0);
    g.SetScrollBars(0);
    Shape(10, 5);
    g.show();
    // Centre of cell (3, 2) in pixels.
    g.SetRow(3);
    g.SetCol(2);
    // The centre is measured by making the cell current for a moment. The current cell goes back
    // to (1, 1) before the log starts, so this detour is not recorded.
    const QPoint cell32 = CurrentCellCentre(g, 0);
    g.SetRow(1);
    g.SetCol(1);
    NotificationLog log(g);

    struct Case {
        const char* name;
        std::function<void()> act;
        QStringList expected;
    };
    // The numbers behind each name show the current cell when the notification came. LeaveCell
    // still sees the old cell and EnterCell already the new one. A click wraps the change between
    // MouseDown and MouseUp, and a key wraps it between KeyDown and KeyUp.
    const std::vector<Case> cases = {
        {"click on another cell", [&] { Click(g, cell32); },
         {"MouseDown(1,1)", "LeaveCell(1,1)", "EnterCell(3,2)", "RowColChange(3,2)", "SelChange(3,2)", "MouseUp(3,2)",
          "Click(3,2)"}},
        {"arrow key down", [&] { Key(g, Qt::Key_Down); },
         {"KeyDown(1,1)", "LeaveCell(1,1)", "EnterCell(2,1)", "RowColChange(2,1)", "SelChange(2,1)", "KeyUp(2,1)"}},
        {"Row set from code", [&] { g.SetRow(4); },
         {"LeaveCell(1,1)", "EnterCell(4,1)", "RowColChange(4,1)", "SelChange(4,1)"}},
        {"Shift+Right extends without leaving the cell", [&] { Key(g, Qt::Key_Right, Qt::ShiftModifier); },
         {"KeyDown(1,1)", "SelChange(1,1)", "KeyUp(1,1)"}},
        {"a character key", [&] { Key(g, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")); },
         {"KeyDown(1,1)", "KeyPress(1,1)", "KeyUp(1,1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from cell (1, 1). The log is cleared after the move, since the move
        // itself raises notifications.
        g.SetRow(1);
        g.SetCol(1);
        log.Clear();
        c.act();
        EXPECT_EQ(log.detailed, c.expected);
    }

    // A KeyDown handler that sets KeyCode to 0 keeps the grid from moving.
    QObject::connect(&g, &GridSurface::KeyDown, [](short& code, short&) { code = 0; });
    g.SetRow(1);
    Key(g, Qt::Key_Down);
    EXPECT_EQ(g.Row(), 1);
}

TEST_F(GridSurfaceTest, ShiftArrowsAndMouseDragsSelectRanges)
{
    g.resize(400, 300);
    g.SetBorderStyle(0);
    g.SetScrollBars(0);
    Shape(10, 5);
    g.show();
    // Shift leaves the current cell where it is and moves the other corner, so one step down and
    // one to the right give the range (1, 1) to (2, 2).
    Key(g, Qt::Key_Down, Qt::ShiftModifier);
    Key(g, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ((std::vector<int>{g.Row(), g.Col(), g.RowSel(), g.ColSel()}), (std::vector<int>{1, 1, 2, 2}));
    // Ctrl+End without Shift goes to the last cell, (9, 4), and gives up the range.
    Key(g, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ((std::vector<int>{g.Row(), g.Col(), g.RowSel(), g.ColSel()}), (std::vector<int>{9, 4, 9, 4}));

    g.SetRow(2);
    g.SetCol(1);
    const QPoint from = CurrentCellCentre(g, 0);
    g.SetRow(4);
    g.SetCol(3);
    const QPoint to = CurrentCellCentre(g, 0);
    // The current cell is moved away from (2, 1), so the press itself has to bring it there.
    g.SetRow(1);
    // The press sets the corner that stays, the move with the button held carries the other corner
    // along, and the release leaves the range as it is.
    SendMouse(g, QEvent::MouseButtonPress, from);
    SendMouse(g, QEvent::MouseMove, to);
    SendMouse(g, QEvent::MouseButtonRelease, to);
    EXPECT_EQ((std::vector<int>{g.Row(), g.Col(), g.RowSel(), g.ColSel()}), (std::vector<int>{2, 1, 4, 3}));
}

TEST_F(GridSurfaceTest, CellGeometryIsInTwipsAndMirrorsUnderRightToLeft)
{
    // At 96 pixels an inch a pixel is 1440 / 96 = 15 twips. The pixel sizes in the cases below are
    // built on that, so the test stops at once if the screen differs.
    ASSERT_DOUBLE_EQ(g.TwipsPerPixelX(), 15.0) << "the offscreen screen is expected at 96 DPI";
    g.resize(400, 200);
    g.SetScrollBars(0);
    Shape(5, 4);
    g.SetColWidth(0, 480);   // 32 px
    g.SetColWidth(1, 1500);  // 100 px
    g.SetRowHeight(1, 300);  // 20 px
    g.SetRow(1);
    g.SetCol(1);
    struct Case {
        short border;
        bool rightToLeft;
        int left;
    };
    // BorderStyle 1 with the 3D appearance leaves a client area 4 px narrower (2 px each side).
    for (const Case& c : {Case{0, false, 480}, Case{0, true, (400 - 32 - 100) * 15}, Case{1, false, 480},
                          Case{1, true, (396 - 32 - 100) * 15}}) {
        SCOPED_TRACE(std::to_string(c.border) + (c.rightToLeft ? " right-to-left" : " left-to-right"));
        g.SetBorderStyle(c.border);
        g.SetRightToLeft(c.rightToLeft);
        EXPECT_EQ(g.CellLeft(), c.left);
        EXPECT_EQ(g.CellWidth(), 1500);
        EXPECT_EQ(g.CellHeight(), 300);
        // Only the fixed row lies above row 1, so its height is the expected top with either
        // border and in either direction.
        EXPECT_EQ(g.CellTop(), g.RowHeight(0));
    }
    EXPECT_EQ(g.ColWidth(0), 480);
    // A width of -1 gives up the custom width, after which the column follows the default again.
    g.SetColWidth(1, -1);
    EXPECT_EQ(g.ColWidth(1), g.ColWidth(2));  // back to the default width
}

TEST_F(GridSurfaceTest, TopRowAndRowIsVisibleFollowScrolling)
{
    g.resize(300, 200);
    g.SetBorderStyle(0);
    g.SetScrollBars(0);
    Shape(1000, 3);
    g.SetRowHeight(0, 300);
    // The expected values below are worked out from the height of row 1, so the scrollable rows
    // have to be equally high.
    for (int r = 1; r < g.Rows(); ++r) ASSERT_EQ(g.RowHeight(r), g.RowHeight(1));
    const int rowPx = int(g.RowHeight(1) / g.TwipsPerPixelY());
    // The header takes 20 of the 200 px. The division drops a row that fits in part, which matches
    // RowIsVisible: it answers true for rows wholly in view.
    const int visibleRows = (200 - 20) / rowPx;  // wholly visible scrollable rows
    NotificationLog log(g);

    EXPECT_EQ(g.TopRow(), 1);
    EXPECT_TRUE(g.RowIsVisible(visibleRows));
    EXPECT_FALSE(g.RowIsVisible(visibleRows + 1));

    g.SetTopRow(500);
    EXPECT_EQ(g.TopRow(), 500);
    // Setting TopRow raises Scroll once and nothing else, because the current cell does not move.
    EXPECT_EQ(log.names, QStringList{"Scroll"});
    EXPECT_TRUE(g.RowIsVisible(0));  // the fixed row never scrolls
    EXPECT_FALSE(g.RowIsVisible(499));
    EXPECT_TRUE(g.RowIsVisible(500));
    // With row 500 on top the rows in view are 500 to 499 + visibleRows, and the next one is cut
    // off or out of sight.
    EXPECT_TRUE(g.RowIsVisible(499 + visibleRows));
    EXPECT_FALSE(g.RowIsVisible(500 + visibleRows));

    // The last page stays full.
    g.SetTopRow(999);
    // Row 999 cannot be on top, as that would leave the view nearly empty. The top row stops where
    // the last visibleRows rows, up to 999, just fill it.
    EXPECT_EQ(g.TopRow(), 1000 - visibleRows);
    EXPECT_TRUE(g.RowIsVisible(999));

    // Keyboard moves scroll the current cell into view; code moves do not.
    g.SetTopRow(1);
    g.SetRow(700);
    EXPECT_EQ(g.TopRow(), 1);
    EXPECT_FALSE(g.RowIsVisible(700));
    g.show();
    Key(g, Qt::Key_Down);
    EXPECT_EQ(g.Row(), 701);
    EXPECT_TRUE(g.RowIsVisible(701));
    // The view moves no further than needed: row 701 becomes the last row wholly in view, so the
    // top row is 701 - visibleRows + 1.
    EXPECT_EQ(g.TopRow(), 702 - visibleRows);

    // Custom row heights above the view move it.
    g.SetTopRow(10);
    // Row 5 lies above the top row and grows to 200 px, which shifts the offset of all the rows
    // below it. Row 10 has to stay in view nevertheless.
    g.SetRowHeight(5, 3000);
    EXPECT_TRUE(g.RowIsVisible(10));
    // 15000 twips are 1000 px against a view of 180 px. Such a row can never fit, so asking for it
    // to be wholly in view would make it invisible for good.
    g.SetRowHeight(12, 15000);  // taller than the view: visible when it is the top row
    g.SetTopRow(12);
    EXPECT_TRUE(g.RowIsVisible(12));
    EXPECT_FALSE(g.RowIsVisible(13));
}

TEST_F(GridSurfaceTest, PageKeysTurnTheViewByAPageWithTheCurrentRowInItsPlace)
{
    g.resize(300, 200);
    g.SetBorderStyle(0);
    g.SetScrollBars(0);
    Shape(100, 3);
    g.SetRowHeight(0, 300);
    const int rowPx = int(g.RowHeight(1) / g.TwipsPerPixelY());
    const int visibleRows = (200 - 20) / rowPx;
    // A page is one row less than the view holds, so one row of the old page is still in sight
    // after the turn.
    const int page = visibleRows - 1;
    g.show();
    g.SetRow(3);

    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        int row;
        int topRow;
    };
    // The steps build on one another. The current row and the top row move by the same amount
    // until the first or last page stops the view; from there a further page key in that direction
    // changes nothing.
    const Step steps[] = {
        {Qt::Key_PageDown, Qt::NoModifier, 3 + page, 1 + page},          // two rows below the top, as before
        {Qt::Key_PageDown, Qt::NoModifier, 3 + 2 * page, 1 + 2 * page},
        {Qt::Key_PageUp, Qt::NoModifier, 3 + page, 1 + page},
        {Qt::Key_End, Qt::ControlModifier, 99, 100 - visibleRows},        // the last page stays full
        {Qt::Key_PageDown, Qt::NoModifier, 99, 100 - visibleRows},
        {Qt::Key_PageUp, Qt::NoModifier, 99 - page, 100 - visibleRows - page},
        {Qt::Key_Home, Qt::ControlModifier, 1, 1},
        {Qt::Key_PageUp, Qt::NoModifier, 1, 1},
    };
    for (const Step& step : steps) {
        Key(g, step.key, step.mods);
        SCOPED_TRACE(step.key);
        EXPECT_EQ(g.Row(), step.row);
        EXPECT_EQ(g.TopRow(), step.topRow);
    }
}

TEST_F(GridSurfaceTest, ColumnsScrollAndLeftColTracksColIsVisible)
{
    g.resize(300, 200);
    g.SetBorderStyle(0);
    g.SetScrollBars(0);
    Shape(3, 30);
    // The fixed column takes 100 of the 300 px, which leaves room for two columns. With column 10
    // on the left these are 10 and 11.
    for (int c = 0; c < 30; ++c) g.SetColWidth(c, 1500);  // 100 px: two scrollable columns in view
    g.SetLeftCol(10);
    EXPECT_EQ(g.LeftCol(), 10);
    EXPECT_TRUE(g.ColIsVisible(0));
    EXPECT_TRUE(g.ColIsVisible(11));
    EXPECT_FALSE(g.ColIsVisible(12));
    EXPECT_FALSE(g.ColIsVisible(9));
    g.SetLeftCol(29);
    // Columns 28 and 29 fill the view, so it cannot scroll further, just as with the last page of
    // rows.
    EXPECT_EQ(g.LeftCol(), 28);
}

TEST_F(GridSurfaceTest, MoveRowTextsMovesOnlyTextsBothWaysAndKeepsFormatsInPlace)
{
    Shape(6, 3);
    for (int r = 1; r < 6; ++r) g.SetTextMatrix(r, 1, QString::number(r));
    g.SetTextMatrix(2, 2, QStringLiteral("two"));
    // The picture's pixels do not matter here, since pictures are compared by identity.
    const Picture tick = Picture::FromPixmap(QPixmap(4, 4));
    g.SetRow(2);
    g.SetCol(2);
    g.SetCellBackColor(0xFF);
    g.SetCellPicture(tick);
    g.SetRowHeight(2, 600);

    g.MoveRowTexts(5, 2);  // the last row's texts open place 2, rows 2..4 move down
    EXPECT_EQ(Column(1), (QStringList{"1", "5", "2", "3", "4"}));
    // The text in column 2 went down with its row from 2 to 3, so the texts of all the columns
    // move together.
    EXPECT_EQ(g.TextMatrix(3, 2), QStringLiteral("two"));
    g.SetRow(2);
    g.SetCol(2);
    EXPECT_EQ(g.CellBackColor(), 0xFFu);   // formats, pictures and heights stay put
    EXPECT_EQ(g.CellPicture(), tick);
    EXPECT_EQ(g.RowHeight(2), 600);

    g.MoveRowTexts(2, 5);  // and back
    // The second number is the row's place after the move, so swapping the two numbers undoes the
    // first call exactly.
    EXPECT_EQ(Column(1), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(g.TextMatrix(2, 2), QStringLiteral("two"));
    g.MoveRowTexts(3, 3);
    EXPECT_EQ(Column(1), (QStringList{"1", "2", "3", "4", "5"}));
    // The grid has rows 0 to 5, so place 6 is refused, and the column must read as before.
    EXPECT_THROW(g.MoveRowTexts(1, 6), PlatformError);
    EXPECT_EQ(Column(1), (QStringList{"1", "2", "3", "4", "5"}));
}

TEST_F(GridSurfaceTest, RowsWithTextListsTheRowsOfAColumnThatHoldAText)
{
    Shape(40, 3);
    for (int r : {1, 2, 17, 39}) g.SetTextMatrix(r, 0, QStringLiteral(">>"));
    g.SetTextMatrix(5, 1, QStringLiteral("other column"));
    // The arguments are the column and the first and last row, both included. Row 5 has its text
    // in another column and must not be listed.
    EXPECT_EQ(g.RowsWithText(0, 1, 39), (std::vector<int>{1, 2, 17, 39}));
    // Rows 1 and 2 lie before the range and 39 just behind it, which leaves 17.
    EXPECT_EQ(g.RowsWithText(0, 3, 38), (std::vector<int>{17}));
    // A first row behind the last one is an empty range and gives an empty list, not an error. A
    // column or row outside the grid is an error, as the two checks below show.
    EXPECT_EQ(g.RowsWithText(0, 5, 4), (std::vector<int>{}));
    EXPECT_THROW(g.RowsWithText(3, 1, 2), PlatformError);
    EXPECT_THROW(g.RowsWithText(0, 1, 40), PlatformError);
}

TEST_F(GridSurfaceTest, ReorderRowsMovesWholeRowsAndRefusesAnOrderThatIsNotAPermutation)
{
    Shape(5, 2);
    for (int r = 1; r < 5; ++r) g.SetTextMatrix(r, 1, QString::number(r));
    g.SetRow(4);
    g.SetCol(1);
    g.SetCellBackColor(0xFF);

    // Each entry names the old row that goes to the next place, counted from the first row given:
    // old row 4 goes to row 1, old row 2 stays and old row 1 goes to row 3.
    const std::vector<int> order{4, 2, 1, 3};
    g.ReorderRows(1, order);
    EXPECT_EQ(Column(1), (QStringList{"4", "2", "1", "3"}));
    g.SetRow(1);
    EXPECT_EQ(g.CellBackColor(), 0xFFu);  // the row took its format along

    // The order has to name each of the rows 1 to 4 once. These three fail by a doubled row, by a
    // row past the end and by a row before the part being reordered, and none of them may move
    // anything.
    for (const std::vector<int>& bad : {std::vector<int>{1, 1, 2, 3}, std::vector<int>{1, 2, 3, 5},
                                        std::vector<int>{0, 1, 2, 3}}) {
        EXPECT_THROW(g.ReorderRows(1, bad), PlatformError);
        EXPECT_EQ(Column(1), (QStringList{"4", "2", "1", "3"}));
    }
    EXPECT_THROW(g.ReorderRows(0, std::vector<int>{1, 0}), PlatformError);  // the header stays
}

TEST_F(GridSurfaceTest, ShapeChangesAddAndDropAtTheEndAndRemoveItemMovesRowsUp)
{
    Shape(5, 4);
    for (int r = 0; r < 5; ++r) g.SetTextMatrix(r, 1, QString::number(r));
    g.SetTextMatrix(4, 3, QStringLiteral("corner"));
    g.SetRow(4);
    g.SetCol(3);
    g.SetCellBackColor(0xFF);

    // Cutting column 3 drops its text and its colour for good. When it comes back, the cell shows
    // the grid's own BackColor again.
    g.SetCols(3);
    g.SetCols(4);
    EXPECT_EQ(g.TextMatrix(4, 3), QString());  // a column added again starts empty
    g.SetRow(4);
    g.SetCol(3);
    EXPECT_EQ(g.CellBackColor(), g.BackColor());

    g.SetRow(3);
    g.SetCol(1);
    g.SetCellBackColor(0xFF00);
    // Row 2 goes and the rows below close up, so the row coloured while it was row 3 is row 2
    // afterwards.
    g.RemoveItem(2);
    EXPECT_EQ(g.Rows(), 4);
    EXPECT_EQ(Column(1), (QStringList{"1", "3", "4"}));
    g.SetRow(2);
    g.SetCol(1);
    EXPECT_EQ(g.CellBackColor(), 0xFF00u);  // the row's format moved up with it

    // Cutting to two rows keeps the header and row 1. The two rows added again are empty and do
    // not show 3 and 4.
    g.SetRows(2);
    g.SetRows(4);
    EXPECT_EQ(Column(1), (QStringList{"1", "", ""}));

    // The index is the place of the new row. The old row 1 moves down to row 2, which is checked
    // below.
    g.AddItem(QStringLiteral("a\tb\tc"), 1);
    EXPECT_EQ(g.Rows(), 5);
    EXPECT_EQ(g.TextMatrix(1, 0), QStringLiteral("a"));  // texts start at column 0
    EXPECT_EQ(g.TextMatrix(1, 2), QStringLiteral("c"));
    EXPECT_EQ(g.TextMatrix(2, 1), QStringLiteral("1"));

    g.Clear();
    EXPECT_EQ(g.TextMatrix(1, 1), QString());
    // Clear empties the cells and leaves the row count as it was.
    EXPECT_EQ(g.Rows(), 5);
}

TEST_F(GridSurfaceTest, RealScrollBarsAppearWhenNeededAndMoveTheView)
{
    g.resize(300, 200);
    Shape(3, 3);
    g.show();
    auto bars = g.findChildren<QScrollBar*>();
    ASSERT_EQ(bars.size(), 2);
    // The two bars may be found in either order, so the vertical one is told by its orientation.
    QScrollBar* vertical = bars[0]->orientation() == Qt::Vertical ? bars[0] : bars[1];
    EXPECT_FALSE(vertical->isVisible()) << "everything fits";
    Shape(500, 3);
    EXPECT_TRUE(vertical->isVisible());
    NotificationLog log(g);
    vertical->setValue(40);  // as the user drags the thumb
    // The bar counts scrolled rows from 0 while TopRow counts the fixed row as well, so value 40
    // is row 41 and TopRow 100 is value 99.
    EXPECT_EQ(g.TopRow(), 41);
    EXPECT_EQ(log.names, QStringList{"Scroll"});
    g.SetTopRow(100);
    EXPECT_EQ(vertical->value(), 99);
    g.SetScrollBars(0);
    EXPECT_FALSE(vertical->isVisible());
    // Under RightToLeft the vertical bar sits on the left.
    g.SetScrollBars(3);
    g.SetRightToLeft(true);
    EXPECT_LT(vertical->geometry().left(), 10);
}

TEST_F(GridSurfaceTest, ClicksOnFixedCellsSelectWholeColumnsOnlyWithAllowBigSelection)
{
    g.resize(400, 300);
    g.SetBorderStyle(0);
    g.SetScrollBars(0);
    Shape(6, 4);
    g.show();
    g.SetRow(0);
    g.SetCol(2);
    // The header cell is made current just to learn where it lies; the loop sets the current cell
    // back to (1, 1).
    const QPoint header = CurrentCellCentre(g, 0);
    for (bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        g.SetAllowBigSelection(allow);
        g.SetRow(1);
        g.SetCol(1);
        // The log is new in each round and starts after the cell was set, so it holds the click's
        // notifications alone.
        NotificationLog log(g);
        Click(g, header);
        // MouseRow and MouseCol tell the cell under the pointer, here the header, although the
        // current cell does not go there.
        EXPECT_EQ(g.MouseRow(), 0);
        EXPECT_EQ(g.MouseCol(), 2);
        // With big selection allowed, the current cell goes to the first row below the header and
        // the range runs to the last row, 5. Otherwise both stay as they were.
        if (allow)
            EXPECT_EQ((std::vector<int>{g.Row(), g.Col(), g.RowSel(), g.ColSel()}), (std::vector<int>{1, 2, 5, 2}));
        else
            EXPECT_EQ((std::vector<int>{g.Row(), g.Col(), g.RowSel(), g.ColSel()}), (std::vector<int>{1, 1, 1, 1}));
        EXPECT_EQ(log.names.last(), QStringLiteral("Click")) << "a header click still raises Click";
    }
}

TEST_F(GridSurfaceTest, DoubleClickAndRightButtonFollowTheHostEventOrder)
{
    g.resize(400, 300);
    g.SetBorderStyle(0);
    Shape(6, 4);
    g.show();
    g.SetRow(2);
    g.SetCol(2);
    const QPoint cell = CurrentCellCentre(g, 0);
    g.SetRow(1);
    g.SetCol(1);
    NotificationLog log(g);
    SendMouse(g, QEvent::MouseButtonPress, cell);
    SendMouse(g, QEvent::MouseButtonRelease, cell);
    SendMouse(g, QEvent::MouseButtonDblClick, cell);
    SendMouse(g, QEvent::MouseButtonRelease, cell);
    // Qt sends the second press of a double click as an event of its own. The grid answers it with
    // DblClick, without a second MouseDown, and the last release gives MouseUp but no second
    // Click.
    EXPECT_EQ(log.names, (QStringList{"MouseDown", "LeaveCell", "EnterCell", "RowColChange", "SelChange", "MouseUp",
                                      "Click", "DblClick", "MouseUp"}));
    // The right button reports its press with button code 2 and does not move the cell.
    short button = 0;
    // The handler takes its arguments by reference, as the signal hands them over, and keeps the
    // button code for the check below.
    QObject::connect(&g, &GridSurface::MouseDown, [&](short& b, short&, float&, float&) { button = b; });
    g.SetRow(1);
    g.SetCol(1);
    SendMouse(g, QEvent::MouseButtonPress, cell, Qt::RightButton);
    SendMouse(g, QEvent::MouseButtonRelease, cell, Qt::RightButton);
    EXPECT_EQ(button, 2);
    EXPECT_EQ(g.Row(), 1);
}

TEST_F(GridSurfaceTest, ChildWindowPositionAndSizeAreInTwips)
{
    QWidget parent;
    parent.resize(800, 600);
    g.setParent(&parent);
    g.SetLeft(1500);
    g.SetTop(300);
    g.SetWidth(6000);
    g.SetHeight(3000);
    // At 15 twips a pixel, 1500 and 300 give the position (100, 20), and 6000 by 3000 gives 400 by
    // 200.
    EXPECT_EQ(g.geometry(), QRect(100, 20, 400, 200));
    EXPECT_EQ(g.Left(), 1500);
    EXPECT_EQ(g.Width(), 6000);
    g.SetVisible(false);
    EXPECT_FALSE(g.Visible());
    g.SetVisible(true);
    // The parent is never shown, so the grid is not on the screen either. Visible therefore
    // answers for the grid's own setting and not for what can be seen.
    EXPECT_TRUE(g.Visible());
    // The parent is a local object that deletes its children when it goes. The grid is a member of
    // the fixture and not on the heap, so it has to be detached before the test ends.
    g.setParent(nullptr);
}

// Each text names its record and field, so a value that lands in the wrong cell can be told at
// once. Nothing here offers shared rows, which makes the grid copy the texts.
class FakeRecords : public RecordSource {
public:
    int FieldCount() const override { return 3; }
    QString FieldName(int f) const override { return QStringLiteral("Field%1").arg(f); }
    int RecordCount() const override { return 4; }
    QString ValueText(int r, int f) const override
    {
        if (r == 2 && f == 1) return {};  // null
        return QStringLiteral("r%1f%2").arg(r).arg(f);
    }
};

TEST_F(GridSurfaceTest, DataSourceFillsHeaderAndRecordsAndCellWritesStayInTheGrid)
{
    Shape(7, 9);
    // The grid starts larger than the records need and with a text in the far corner, to show that
    // binding sets the shape anew.
    g.SetTextMatrix(6, 8, QStringLiteral("old"));
    auto source = std::make_shared<FakeRecords>();
    g.SetDataSource(*source);
    EXPECT_EQ(source.use_count(), 1);  // read, not kept
    // Four records and the header row make 5 rows, and three fields and the fixed column make 4
    // columns. Record r is row r + 1 and field f is column f + 1, so cell (4, 3) shows r3f2.
    EXPECT_EQ(g.Rows(), 5);
    EXPECT_EQ(g.Cols(), 4);
    EXPECT_EQ(g.TextMatrix(0, 0), QString());
    EXPECT_EQ(g.TextMatrix(0, 2), QStringLiteral("Field1"));
    EXPECT_EQ(g.TextMatrix(1, 1), QStringLiteral("r0f0"));
    EXPECT_EQ(g.TextMatrix(4, 3), QStringLiteral("r3f2"));
    EXPECT_EQ(g.TextMatrix(3, 2), QString());  // null shows as empty
    EXPECT_EQ(g.TextMatrix(2, 0), QString());
    EXPECT_EQ(g.ColHeaderCaption(0, 3), QStringLiteral("Field2"));
    EXPECT_EQ(g.ColHeaderCaption(0, 0), QString());

    g.SetTextMatrix(1, 1, QStringLiteral("edited"));
    // The edit stays in the grid, and the source still gives its own text. Binding again at the
    // end therefore brings r0f0 back.
    EXPECT_EQ(source->ValueText(0, 0), QStringLiteral("r0f0"));
    g.ClearDataSource();
    // The header captions belong to the binding and are gone once it is cleared.
    EXPECT_EQ(g.ColHeaderCaption(0, 3), QString());
    g.SetDataSource(*source);
    EXPECT_EQ(g.TextMatrix(1, 1), QStringLiteral("r0f0"));
}

// Records whose texts the surface may read where they are held (SharedRows); `share` false
// makes the same records a plain source, whose texts the surface copies.
class SharedTexts : public SharedRows {
public:
    // A row's key is its index in this list and is used unchecked, so a source may hand out only
    // keys of records that exist. The grids read the records in place, so they must not change
    // while a grid is bound.
    std::vector<std::vector<QString>> records;
    void AppendText(std::uint64_t key, int field, std::u16string& out) const override
    {
        const std::vector<QString>& r = records[static_cast<std::size_t>(key)];
        // A field the record does not have adds nothing, while the texts before it in the buffer
        // stay.
        if (field < 0 || static_cast<std::size_t>(field) >= r.size()) return;
        out.append(reinterpret_cast<const char16_t*>(r[static_cast<std::size_t>(field)].utf16()),
                   static_cast<std::size_t>(r[static_cast<std::size_t>(field)].size()));
    }
    // The texts of all the fields are joined in chars, and ends holds the place behind each one.
    // An empty text repeats the end before it, so there is always one entry per field.
    void RowTexts(std::uint64_t key, std::u16string& chars, std::vector<std::uint32_t>& ends) const override
    {
        chars.clear();
        ends.clear();
        for (std::size_t f = 0; f < records[static_cast<std::size_t>(key)].size(); ++f) {
            AppendText(key, static_cast<int>(f), chars);
            ends.push_back(static_cast<std::uint32_t>(chars.size()));
        }
    }
};

class SharingRecords : public RecordSource {
public:
    SharingRecords(std::shared_ptr<SharedTexts> texts, bool share, int from = 0)
        : texts_(std::move(texts)), share_(share), from_(from) {}
    int FieldCount() const override { return 3; }
    QString FieldName(int f) const override { return QStringLiteral("F%1").arg(f); }
    // The count leaves out the records skipped by from: with 40 records and from 30 there are 10.
    int RecordCount() const override { return static_cast<int>(texts_->records.size()) - from_; }
    QString ValueText(int r, int f) const override
    {
        return texts_->records[static_cast<std::size_t>(r + from_)][static_cast<std::size_t>(f)];
    }
    // A null pointer tells the grid to copy the texts through ValueText. ValueText and SharedKey
    // have to add the same from, or the two ways of reading would show different records.
    std::shared_ptr<const SharedRows> Shared() const override { return share_ ? texts_ : nullptr; }
    std::uint64_t SharedKey(int record) const override { return static_cast<std::uint64_t>(record + from_); }

private:
    std::shared_ptr<SharedTexts> texts_;
    bool share_;
    int from_;
};

// A grid bound to shared rows answers every member as a grid holding copies of the same texts
// does, through sorts (whose keys outlive the store's passing buffer), edits, emptied cells,
// moved, added and removed rows, and column counts cut and restored.
TEST_F(GridSurfaceTest, SharedRowsBehaveAsCopiedTextsThroughEditsAndSorts)
{
    auto texts = std::make_shared<SharedTexts>();
    // The words mix upper and lower case, whole and broken numbers, an empty text and a letter
    // outside ASCII, so the sort codes give different orders.
    const QStringList words = {QStringLiteral("pear"), QStringLiteral("Apple"), QStringLiteral("10"), QStringLiteral("9"), QString(), QStringLiteral("apple"), QStringLiteral("b\u00e4r"), QStringLiteral("-2.5")};
    // The third field has just seven different values over 40 records, so sorting by it meets many
    // ties.
    for (int r = 0; r < 40; ++r)
        texts->records.push_back({words[r % words.size()], words[(r * 3 + 1) % words.size()], QStringLiteral("k%1").arg(r % 7)});

    struct Step {
        const char* what;
        std::function<void(GridSurface&)> apply;
    };
    const auto sortBy = [](int col, short code) {
        // The values are captured by copy, because the returned function runs long after sortBy
        // has returned.
        return [=](GridSurface& grid) {
            grid.SetRow(1);
            grid.SetCol(col);
            grid.SetColSel(3);
            grid.SetSort(code);
        };
    };
    // The steps are applied one after another to the same two grids, so later ones meet rows that
    // are already sorted, edited and partly emptied. Writing a cell's own text back is among them,
    // as that must not change anything that can be read.
    const Step steps[] = {
        {"sort generic", sortBy(1, 1)},        {"sort generic descending", sortBy(2, 2)},
        {"sort numeric", sortBy(1, 3)},        {"sort numeric descending", sortBy(2, 4)},
        {"sort ignoring case", sortBy(1, 5)},  {"sort ignoring case descending", sortBy(2, 6)},
        {"sort text", sortBy(1, 7)},           {"sort text descending", sortBy(3, 8)},
        {"edit", [](GridSurface& grid) { grid.SetTextMatrix(3, 2, QStringLiteral("typed")); }},
        {"same text again", [](GridSurface& grid) { grid.SetTextMatrix(4, 1, grid.TextMatrix(4, 1)); }},
        {"marker column", [](GridSurface& grid) { grid.SetTextMatrix(5, 0, QStringLiteral(">")); }},
        {"emptied run", [](GridSurface& grid) { grid.SetCellTexts(2, 30, 3, 3, QString()); }},
        {"edit after emptying", [](GridSurface& grid) { grid.SetTextMatrix(10, 1, QStringLiteral("new")); }},
        {"moved row", [](GridSurface& grid) { grid.MoveRowTexts(2, 20); }},
        {"removed row", [](GridSurface& grid) { grid.RemoveItem(7); }},
        {"added row", [](GridSurface& grid) { grid.AddItem(QStringLiteral("\ta\tb\tc"), 4); }},
        {"appended records", [&](GridSurface& grid) {
             // One step function serves both grids, and the object's name tells which kind of
             // source to append. Records 30 to 39 are added in either case.
             const bool share = grid.objectName() == QStringLiteral("shared");
             grid.AppendRecords(SharingRecords(texts, share, 30));
         }},
        {"columns cut and restored", [](GridSurface& grid) {
             // Column 3 is cut and comes back together with a new column 4. Both have to be empty
             // in the shared grid as well, though the holder still has the text of the third
             // field.
             grid.SetCols(3);
             grid.SetCols(5);
         }},
        {"sort after all", sortBy(1, 7)},
    };

    GridSurface shared;
    shared.setObjectName(QStringLiteral("shared"));
    GridSurface copied;
    shared.SetDataSource(SharingRecords(texts, true));   // the source object goes, its rows stay
    copied.SetDataSource(SharingRecords(texts, false));
    for (const Step& step : steps) {
        step.apply(shared);
        step.apply(copied);
        ASSERT_EQ(shared.Rows(), copied.Rows()) << step.what;
        ASSERT_EQ(shared.Cols(), copied.Cols()) << step.what;
        for (int r = 0; r < copied.Rows(); ++r)
            for (int c = 0; c < copied.Cols(); ++c)
                ASSERT_EQ(shared.TextMatrix(r, c), copied.TextMatrix(r, c)) << step.what << " cell " << r << "," << c;
        // Selecting all the cells below and beside the fixed ones lets Clip read them in one go, a
        // different way from the single reads above. Both grids also enter the next step with the
        // same selection.
        shared.SetRow(1);
        shared.SetCol(1);
        shared.SetRowSel(shared.Rows() - 1);
        shared.SetColSel(shared.Cols() - 1);
        copied.SetRow(1);
        copied.SetCol(1);
        copied.SetRowSel(copied.Rows() - 1);
        copied.SetColSel(copied.Cols() - 1);
        ASSERT_EQ(shared.Clip(), copied.Clip()) << step.what;
    }
    // Rebinding lets the old rows' holder go.
    const long holders = texts.use_count();
    shared.SetDataSource(FakeRecords());
    EXPECT_EQ(texts.use_count(), holders - 1);
}

// Formats and emptied texts given row by row come out as the same changes made run by run, on
// rows that already differ in style (so a change is not taken for another row's); the texts
// read back are those TextMatrix reads; an unknown change is refused before anything changes.
TEST_F(GridSurfaceTest, FormatsGivenRowByRowMatchTheSameChangesRunByRun)
{
    auto texts = std::make_shared<SharedTexts>();
    for (int r = 0; r < 30; ++r)
        texts->records.push_back({QStringLiteral("a%1").arg(r), QStringLiteral("b%1").arg(r), QStringLiteral("c%1").arg(r)});
    GridSurface byRow;
    GridSurface byRun;
    std::array<FormatChange, 2> backs;
    backs[0].value.back = 0x0000FF;
    backs[1].value.back = 0x00FF00;
    FormatChange fore;
    fore.field = CellFormat::ForeColor;
    fore.value.fore = 0x123456;
    // There is one number per row: 0 leaves the row alone and n stands for backs[n - 1]. The list
    // begins 1, 2, 1, 2, 0, 2, so neighbouring rows differ and each fifth one is skipped.
    std::vector<std::uint8_t> choice;
    for (int r = 0; r < 30; ++r)
        choice.push_back(static_cast<std::uint8_t>(r % 5 == 4 ? 0 : r % 2 + 1));
    // Both grids get the same start, with a text colour on every third row from row 1. The back
    // colours then meet rows of two different styles.
    for (GridSurface* grid : {&byRow, &byRun}) {
        grid->SetDataSource(SharingRecords(texts, true));
        for (int r = 1; r <= 30; r += 3)
            grid->ChangeCellFormats(r, r, 1, 3, fore);
    }
    // The call covers the 30 rows from row 1 on and columns 2 to 3. The last argument also empties
    // the texts of the rows that get a colour, which the loop below does with a separate call.
    byRow.ChangeCellFormatsByRow(1, 2, 3, choice, backs, true);
    for (int r = 1; r <= 30; ++r)
        if (const std::uint8_t n = choice[static_cast<std::size_t>(r - 1)]) {
            byRun.ChangeCellFormats(r, r, 2, 3, backs[n - 1]);
            byRun.SetCellTexts(r, r, 2, 3, QString());
        }
    // Reading a format makes the cell current, so this moves the current cell of the grid it is
    // given.
    const auto cellFormats = [](GridSurface& grid, int r, int c) {
        grid.SetRow(r);
        grid.SetCol(c);
        return std::pair{grid.CellBackColor(), grid.CellForeColor()};
    };
    for (int r = 1; r <= 30; ++r)
        for (int c = 1; c <= 3; ++c) {
            ASSERT_EQ(byRow.TextMatrix(r, c), byRun.TextMatrix(r, c)) << r << "," << c;
            ASSERT_EQ(cellFormats(byRow, r, c), cellFormats(byRun, r, c)) << r << "," << c;
        }
    QStringList visited;
    // The columns are visited in the order given, not from left to right, and i is the place in
    // this list.
    const std::array<int, 2> cols{3, 1};
    byRow.VisitTexts(4, 5, cols, [&](int r, std::size_t i, QStringView text) {
        EXPECT_EQ(text, byRow.TextMatrix(r, cols[i]));
        visited << text.toString();
    });
    // Row 4 is record 3, whose choice is 2, so its column 3 is empty and column 1 still reads a3.
    // Row 5 is record 4, whose choice is 0, so c4 and a4 are both there.
    EXPECT_EQ(visited, QStringList({"", "a3", "c4", "a4"}));  // row 4's column 3 was emptied

    choice.assign(3, 1);
    // There are two changes to choose from, so 3 names none of them. The two entries before it are
    // valid, and row 1 must still be unchanged: the list is checked before the first row is
    // touched.
    choice[2] = 3;
    EXPECT_THROW(byRow.ChangeCellFormatsByRow(1, 1, 1, choice, backs), PlatformError);
    EXPECT_EQ(cellFormats(byRow, 1, 1), cellFormats(byRun, 1, 1));
    EXPECT_THROW(byRow.ChangeCellFormatsByRow(29, 1, 1, choice, backs), PlatformError);
}

// A feed standing for rows still to come: it appends `records` more FakeRecords-like rows when
// asked, and counts how often it was.
class CountingFeed : public RowFeed {
public:
    // The feed keeps a reference, so the grid has to outlive it.
    explicit CountingFeed(GridSurface& g) : g_(g) {}
    void DeliverAll() override
    {
        ++asked;
        // The grid drops the feed before calling it. Members used in here, such as AppendRecords,
        // therefore cannot ask the same feed again.
        EXPECT_EQ(g_.CurrentRowFeed(), nullptr);  // let go before it is asked
        g_.AppendRecords(FakeRecords());
    }
    int asked = 0;

private:
    GridSurface& g_;
};

TEST_F(GridSurfaceTest, AStreamedBindingAppendsRowsQuietlyAndMembersThatNeedEveryRowAskTheFeed)
{
    auto source = std::make_shared<FakeRecords>();
    g.SetDataSource(*source);
    g.SetRow(2);
    g.SetCol(2);
    NotificationLog log(g);
    // The first binding made 5 rows, and these four records become rows 5 to 8 without a second
    // header.
    g.AppendRecords(*source);
    FormatChange blue;
    blue.field = CellFormat::BackColor;
    blue.value.back = 0xFF0000;
    // The arguments are first and last row, then first and last column. Neither this nor
    // SetCellTexts goes through the current cell or the selection, which is why the log must stay
    // empty and the cell stay at (2, 2).
    g.ChangeCellFormats(6, 8, 1, 2, blue);
    g.SetCellTexts(7, 8, 2, 3, QStringLiteral("x"));
    EXPECT_TRUE(log.names.isEmpty()) << log.names.join(' ').toStdString();
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(g.Col(), 2);
    EXPECT_EQ(g.Rows(), 9);
    EXPECT_EQ(g.TextMatrix(5, 1), QStringLiteral("r0f0"));
    EXPECT_EQ(g.TextMatrix(8, 1), QStringLiteral("r3f0"));
    EXPECT_EQ(g.TextMatrix(7, 3), QStringLiteral("x"));
    // Row 6 is record 1 of the second batch and lies above the rows that were given an x, so it
    // still shows its own text.
    EXPECT_EQ(g.TextMatrix(6, 3), QStringLiteral("r1f2"));
    g.SetRow(6);
    g.SetCol(2);
    EXPECT_EQ(g.CellBackColor(), 0xFF0000u);
    g.SetCol(3);
    EXPECT_NE(g.CellBackColor(), 0xFF0000u);

    // Painting and rows already there leave the feed alone; the row count, a row past those
    // there and a sort ask it once, then it is gone.
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // The grid has 9 rows when the feed is set, and the feed brings 4 more. Rows therefore answers
    // 13, and row 12 is the last record delivered.
    const Case cases[] = {
        {"Rows", [&] { EXPECT_EQ(g.Rows(), 13); }},
        {"a row past those there", [&] { EXPECT_EQ(g.TextMatrix(12, 1), QStringLiteral("r3f0")); }},
        {"Sort", [&] { g.SetSort(1); }},
        {"RemoveItem", [&] { g.RemoveItem(1); }},
        {"AddItem", [&] { g.AddItem(QStringLiteral("a\tb")); }},
    };
    for (const Case& c : cases) {
        // Binding anew gives each case the same 9 rows and a feed that has not been asked yet.
        g.SetDataSource(*source);
        g.AppendRecords(*source);
        CountingFeed feed(g);
        // The grid is given a plain pointer to a local object. It must have let go of it by the
        // end of the round, which the last check of the loop confirms.
        g.SetRowFeed(&feed);
        g.resize(300, 200);
        (void)g.grab();
        (void)g.TextMatrix(8, 1);
        // Painting and reading row 8, the last one there, must not have asked the feed, so the
        // count below belongs to the call under test.
        EXPECT_EQ(feed.asked, 0) << c.what;
        c.call();
        EXPECT_EQ(feed.asked, 1) << c.what;
        EXPECT_EQ(g.CurrentRowFeed(), nullptr) << c.what;
    }
    // A new binding forgets the feed without asking it.
    CountingFeed feed(g);
    g.SetRowFeed(&feed);
    g.SetDataSource(*source);
    EXPECT_EQ(g.CurrentRowFeed(), nullptr);
    // Rows is the member that would ask a feed. It answers 5 here, so the old feed has no say in
    // the new binding.
    EXPECT_EQ(g.Rows(), 5);
    EXPECT_EQ(feed.asked, 0);
}

TEST_F(GridSurfaceTest, OutOfRangeIndexesAndRefusedValuesAreClearErrorsThatChangeNothing)
{
    Shape(5, 4);
    g.SetTextMatrix(1, 1, QStringLiteral("kept"));
    struct Case {
        // The message has to occur somewhere in the error's description, so a case may give just
        // the beginning that matters.
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"TextMatrix row", [&] { (void)g.TextMatrix(5, 0); }, "TextMatrix: row 5 is outside the grid, which has 5 rows (rows 0 to 4)."},
        {"TextMatrix column", [&] { g.SetTextMatrix(0, -1, "x"); }, "TextMatrix: column -1 is outside the grid"},
        {"Row", [&] { g.SetRow(7); }, "Row: row 7 is outside the grid"},
        {"ColSel", [&] { g.SetColSel(4); }, "ColSel: column 4 is outside"},
        {"TopRow", [&] { g.SetTopRow(-2); }, "TopRow: row -2"},
        {"RowIsVisible", [&] { (void)g.RowIsVisible(5); }, "RowIsVisible: row 5"},
        {"ColWidth index", [&] { g.SetColWidth(9, 100); }, "ColWidth: column 9"},
        {"ColWidth value", [&] { g.SetColWidth(1, -5); }, "ColWidth: -5 is not a width"},
        {"RowHeight", [&] { (void)g.RowHeight(99); }, "RowHeight: row 99"},
        {"RemoveItem", [&] { g.RemoveItem(5); }, "RemoveItem: row 5"},
        {"TextArray", [&] { (void)g.TextArray(20); }, "TextArray: index 20 is outside the grid (0 to 19)."},
        {"FillStyle", [&] { g.SetFillStyle(2); }, "FillStyle: 2 is not a valid fill style (0 to 1)."},
        {"Sort", [&] { g.SetSort(10); }, "Sort: 10 is not a valid sort code (0 to 9)."},
        {"CellAlignment", [&] { g.SetCellAlignment(10); }, "CellAlignment: 10 is not an alignment code (0 to 9)."},
        {"CellPictureAlignment", [&] { g.SetCellPictureAlignment(11); }, "CellPictureAlignment: 11 is not an alignment"},
        {"colour", [&] { g.SetCellBackColor(0x01000000u); }, "CellBackColor: &H01000000 is not a colour"},
        {"system colour", [&] { g.SetBackColor(0x80000063u); }, "BackColor: &H80000063 is not a colour"},
        {"FixedRows", [&] { g.SetFixedRows(6); }, "FixedRows: 6 is not a valid number of fixed rows (0 to 5)."},
        {"GridLineWidth", [&] { g.SetGridLineWidth(0); }, "GridLineWidth: 0 is not a valid grid line width"},
        {"ScrollBars", [&] { g.SetScrollBars(4); }, "ScrollBars: 4 is not a valid scroll bar setting"},
        {"MousePointer", [&] { g.SetMousePointer(99); }, "MousePointer: 99 is not a valid mouse pointer"},
        {"ColHeaderCaption band", [&] { (void)g.ColHeaderCaption(1, 1); }, "ColHeaderCaption: band 1 does not exist"},
        {"Rows", [&] { g.SetRows(-1); }, "Rows: -1 is not a number of rows (0 to 50000000)."},
        {"Cols", [&] { g.SetCols(1 << 30); }, "Cols: 1073741824 is not a number of columns (0 to 100000)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // This line is reached when the call returned without an error. An exception of
            // another type is not caught here and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const PlatformError& e) {
            EXPECT_NE(e.description().find(c.message), std::string::npos) << e.description();
        }
    }
    // These checks come after all the refused calls, so they show that none of them changed the
    // shape, a setting or a text on its way to the error.
    EXPECT_EQ(g.Rows(), 5);
    EXPECT_EQ(g.Cols(), 4);
    EXPECT_EQ(g.FillStyle(), 0);
    EXPECT_EQ(g.TextMatrix(1, 1), QStringLiteral("kept"));
    EXPECT_EQ(g.BackColor(), 0x80000005u);

    // A grid without cells refuses what needs the current cell.
    g.SetCols(0);
    // With no columns there is no current cell, so reading its text and colouring it must both end
    // in an error.
    EXPECT_THROW((void)g.Text(), PlatformError);
    EXPECT_THROW(g.SetCellBackColor(0), PlatformError);
}

TEST_F(GridSurfaceTest, UserDragsColumnAndRowBordersWhenResizingIsAllowed)
{
    g.resize(400, 200);
    g.SetBorderStyle(0);
    g.SetScrollBars(0);
    Shape(4, 4);
    g.show();
    const int width = g.ColWidth(1);
    const int border = int((g.ColWidth(0) + width) / g.TwipsPerPixelX());  // right edge of column 1
    // The point is one pixel left of the border's position, close enough to take hold of the
    // border, and y 5 lies in the fixed row.
    const QPoint onBorder(border - 1, 5);                                    // in the fixed row

    for (short allow : {0, 1}) {
        SCOPED_TRACE(allow);
        g.SetAllowUserResizing(allow);
        // The width is set back first, so that a drag in one round does not move the border away
        // from the point used in the next.
        g.SetColWidth(1, width);
        SendMouse(g, QEvent::MouseButtonPress, onBorder);
        SendMouse(g, QEvent::MouseMove, onBorder + QPoint(30, 0));
        SendMouse(g, QEvent::MouseButtonRelease, onBorder + QPoint(30, 0));
        // Dragging 30 px to the right adds 30 * 15 = 450 twips if columns may be resized. With 0
        // the same drag must leave the width alone.
        EXPECT_EQ(g.ColWidth(1), allow ? width + 30 * 15 : width);
    }

    // Rows: the bottom border of row 2, dragged in the fixed column, with rows allowed (2).
    const int height = g.RowHeight(2);
    const int bottom = int((g.RowHeight(0) + g.RowHeight(1) + height) / g.TwipsPerPixelY());
    const QPoint onRowBorder(5, bottom - 1);
    // The value 1 allows columns but not rows, so the row's border must not move. With 2 a drag of
    // 12 px adds 180 twips.
    for (short allow : {1, 2}) {
        SCOPED_TRACE(allow);
        g.SetAllowUserResizing(allow);
        g.SetRowHeight(2, height);
        SendMouse(g, QEvent::MouseButtonPress, onRowBorder);
        SendMouse(g, QEvent::MouseMove, onRowBorder + QPoint(0, 12));
        SendMouse(g, QEvent::MouseButtonRelease, onRowBorder + QPoint(0, 12));
        EXPECT_EQ(g.RowHeight(2), allow == 2 ? height + 12 * 15 : height);
    }
}

TEST_F(GridSurfaceTest, ADoubleClickOnAColumnBorderFitsTheColumnToItsWidestText)
{
    g.resize(400, 200);
    g.SetBorderStyle(0);
    g.SetScrollBars(0);
    Shape(40, 4);
    g.show();
    g.SetTextMatrix(0, 1, "Id");
    g.SetTextMatrix(3, 1, "short");
    g.SetTextMatrix(37, 1, "a much longer text far below the view");  // rows out of view count too
    NotificationLog log(g);
    const auto doubleClickBorder = [&] {
        // The border is worked out on each call from the current widths, since fitting the column
        // moves it.
        const QPoint onBorder(int((g.ColWidth(0) + g.ColWidth(1)) / g.TwipsPerPixelX()) - 1, 5);
        SendMouse(g, QEvent::MouseButtonPress, onBorder);
        SendMouse(g, QEvent::MouseButtonRelease, onBorder);
        SendMouse(g, QEvent::MouseButtonDblClick, onBorder);
        SendMouse(g, QEvent::MouseButtonRelease, onBorder);
    };

    g.SetAllowUserResizing(0);
    // The default width is measured before any fitting. It serves twice: column 1 must keep it
    // while resizing is off, and column 2 must still have it at the end.
    const int before = g.ColWidth(1);
    doubleClickBorder();
    EXPECT_EQ(g.ColWidth(1), before);

    g.SetAllowUserResizing(1);
    log.Clear();
    doubleClickBorder();
    // The expected width is measured with the grid's own font, so the test does not depend on
    // which font the machine has. The column may be 4 to 12 px wider than the text, which leaves
    // room for its margins.
    const int textPixels = QFontMetrics(g.font()).horizontalAdvance("a much longer text far below the view");
    const int fitted = int(g.ColWidth(1) / g.TwipsPerPixelX());
    EXPECT_GE(fitted, textPixels + 4);
    EXPECT_LE(fitted, textPixels + 12);
    EXPECT_EQ(g.ColWidth(2), before) << "only the column left of the border";
    // A border is no cell: neither Click nor DblClick.
    EXPECT_FALSE(log.names.contains("DblClick"));
    EXPECT_FALSE(log.names.contains("Click"));
}

} // namespace
} // namespace tamsel::grid::test
