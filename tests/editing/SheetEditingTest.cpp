// In-place editing of the unbound sheet, driven with real clicks and keys: where each editor
// lands, which clicks refuse to edit, how Enter, Tab, Escape and the arrows end an edit and
// move, the key that starts an edit, the entry row, and scrolling or resizing under an open
// editor.

#include "editing/EditorDriving.h"

#include "core/ControlState.h"
#include "platform/widgets/DateCtrl.h"

#include <QComboBox>
#include <QToolButton>
#include <QImage>
#include <QSignalSpy>
#include <QWheelEvent>

#include <functional>
#include <string>
#include <vector>

namespace tamsel::testing {
namespace {

// A sheet of 8 data columns and 40 data rows whose cells read "r<row>c<col>".
void FillSheet(EditingGrid& g, int cols = 9, int rows = 41)
{
    // The counts take in header row 0 and marker column 0, which the loops leave unwritten.
    // Passing 5 and 4 gives data columns 1 to 4 and data rows 1 to 3.
    g.grid->SetCols(cols);
    g.grid->SetRows(rows);
    for (int r = 1; r < rows; ++r)
        for (int c = 1; c < cols; ++c)
            g.grid->SetTextMatrix(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
}

// The panel in the grid surface's coordinates.
QRect PanelOnSurface(const EditingGrid& g, const QWidget& panel)
{
    // pos() is relative to the panel's parent, so this holds for a panel that is a direct child of
    // the grid control. mapFrom also needs the control to be an ancestor of the surface.
    return QRect(g.surface().mapFrom(g.grid.get(), panel.pos()), panel.size());
}

// One scroll position and the cell clicked in it. The cell must be in view once topRow and leftCol
// are set, because the click goes to real pixels.
struct Placement {
    const char* name;
    bool rightToLeft;
    int topRow;
    int leftCol;
    int hiddenCol;  // 0: none
    int row;
    int col;
};

TEST(SheetEditingTest, TheTextEditorLiesOnTheClickedCellWhereverTheGridIsScrolled)
{
    const std::vector<Placement> cases = {
        {"first cell", false, 1, 1, 0, 1, 1},
        {"scrolled down", false, 12, 1, 0, 14, 2},
        {"scrolled down and right", false, 20, 4, 0, 22, 6},
        {"after a hidden column", false, 1, 1, 3, 2, 4},
        {"right to left", true, 1, 1, 0, 2, 2},
        {"right to left, scrolled", true, 15, 3, 0, 17, 5},
        {"right to left, after a hidden column", true, 5, 1, 2, 6, 3},
    };
    // A new grid for each case keeps scrolling, hidden columns and direction from leaking into the
    // next one.
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.name);
        EditingGrid g;
        FillSheet(g, 12, 61);
        if (c.rightToLeft)
            g.grid->SetRightToLeft(true);
        if (c.hiddenCol)
            g.grid->SetColumnHidden(c.hiddenCol, true);
        // Scrolling comes before the click because a scroll closes an open editor.
        g.grid->SetTopRow(c.topRow);
        g.grid->SetLeftCol(static_cast<short>(c.leftCol));
        // Read before the editor opens and compared afterwards: opening an editor must not change
        // the grid's scroll bar setting.
        const short scrollBars = g.surface().ScrollBars();

        g.ClickCell(c.row, c.col);
        QWidget* panel = g.OpenPanel();
        // An assertion that stops the test, since the measurements below dereference the panel.
        ASSERT_EQ(panel, g.editors().TextBack);
        EXPECT_TRUE(g.editors().TextCtrl->hasFocus());
        EXPECT_EQ(g.editors().TextCtrl->text(), g.Cell(c.row, c.col));
        EXPECT_EQ(g.surface().ScrollBars(), scrollBars);

        // One pixel before the cell's edge, as wide as the cell, its bottom grid line left
        // showing: the grid's own hit test finds the cell under the panel's pixels, and its
        // neighbours just outside.
        const QRect r = PanelOnSurface(g, *panel);
        // For a cell covering x 101 to 160 the panel covers 100 to 159. Its first pixel inside the
        // cell is then left() + 1 = 101, and right(), which in a QRect is left + width - 1, is
        // 159.
        const int inFirst = r.left() + 1;
        const int inLast = r.right();
        const auto cell = std::make_pair(c.row, c.col);
        EXPECT_EQ(g.CellAt({inFirst, r.top()}), cell);
        EXPECT_EQ(g.CellAt({inLast, r.bottom()}), cell);
        // With the same numbers the probes fall on 161 and 99, just past the cell on both sides.
        // Comparing the column alone is enough here, as the row does not change along this line.
        EXPECT_NE(g.CellAt({inLast + 2, r.top()}).second, c.col);
        EXPECT_NE(g.CellAt({inFirst - 2, r.top()}).second, c.col);
        // Below the panel comes the cell's own grid line, so the probe goes two pixels down to get
        // past it. Above, one pixel is enough, because the panel starts flush with the top of the
        // cell.
        EXPECT_NE(g.CellAt({inFirst, r.bottom() + 2}).first, c.row);
        EXPECT_NE(g.CellAt({inFirst, r.top() - 1}).first, c.row);
        // The text box fills the panel's width.
        EXPECT_EQ(g.editors().TextCtrl->width(), panel->width());
    }
}

TEST(SheetEditingTest, TheComboAndDateEditorsLieOnTheCellWithTheirButtonOnTheReadingEnd)
{
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        EditingGrid g;
        FillSheet(g);
        g.grid->SetRightToLeft(rightToLeft);
        g.grid->SetColumnType(2, colComboBox);
        g.grid->ComboItemsList(2, QStringLiteral("one/two"));
        g.grid->SetColumnType(3, colDateControl);
        g.grid->SetColWidth(3, 1800);  // room for a whole date: the date editor is the cell's width
        // The filled text "r4c3" is no date and would be refused, so the cell is emptied to let
        // the date editor open.
        g.grid->SetTextMatrix(4, 3, QString());

        // Both editors are built from the same four parts, so one set of checks can run over the
        // pair.
        const struct {
            int col;
            QWidget* panel;
            QWidget* strip;
            QWidget* text;
            QWidget* button;
        } editors[] = {
            {2, g.editors().ComboBack, g.editors().ComboHide, g.editors().ComboText, g.editors().ComboButton},
            {3, g.editors().DateBack, g.editors().DateHide, g.editors().DateText, g.editors().DateButton},
        };
        for (const auto& e : editors) {
            g.ClickCell(4, e.col);
            ASSERT_EQ(g.OpenPanel(), e.panel);
            const QRect r = PanelOnSurface(g, *e.panel);
            EXPECT_EQ(g.CellAt({r.left() + 1, r.top()}), std::make_pair(4, e.col));
            EXPECT_EQ(g.CellAt({r.right(), r.bottom()}), std::make_pair(4, e.col));
            EXPECT_EQ(e.strip->geometry(), QRect(QPoint(0, 0), e.panel->size()));
            EXPECT_EQ(e.button->width(), 17);  // 255 twips
            // The 18 pixels are the button's 17 and a gap of one. In a panel 120 wide, reading
            // left to right, the text covers 0 to 101 and the button 103 to 119; right to left,
            // the button covers 0 to 16 and the text 18 to 119.
            EXPECT_EQ(e.text->width(), e.panel->width() - 18);
            EXPECT_EQ(e.button->x(), rightToLeft ? 0 : e.panel->width() - 17);
            EXPECT_EQ(e.text->x(), rightToLeft ? 18 : 0);
            EXPECT_TRUE(e.text->hasFocus());
            // Enter closes this editor before the next one is tried. Row 4 is not the last row, so
            // no entry row is appended.
            EditingGrid::Press(Qt::Key_Enter);
            EXPECT_EQ(g.OpenPanel(), nullptr);
        }
    }
}

TEST(SheetEditingTest, ClicksThatDoNotEdit)
{
    // setUp and check may be left empty and are then skipped. A refused click still counts as a
    // Click event where the control raises one, so the table states the number separately from the
    // missing editor.
    struct Case {
        const char* name;
        std::function<void(EditingGrid&)> setUp;
        std::function<void(EditingGrid&)> click;
        int clicks;                // Click events raised
        QStringList messages;
        std::function<void(EditingGrid&)> check;
    };
    const std::vector<Case> cases = {
        {"locked column", [](EditingGrid& g) { g.grid->SetColumnLocked(2, true); },
         [](EditingGrid& g) { g.ClickCell(3, 2); }, 1, {}, {}},
        {"header cell", {}, [](EditingGrid& g) { g.ClickCell(0, 2); }, 1, {}, {}},
        {"marker column", {}, [](EditingGrid& g) { g.ClickCell(5, 0); }, 1, {},
         [](EditingGrid& g) {
             // FillSheet never writes column 0, so this text comes from the control: after the
             // click the marker stands in row 5, and row 1 has none.
             EXPECT_EQ(g.Cell(5, 0), ">>");
             EXPECT_EQ(g.Cell(1, 0), "");
         }},
        {"several cells selected", {},
         [](EditingGrid& g) {
             // This first click opens the text editor and raises the one Click expected below.
             // Enter closes the editor again, so a panel found open at the end could only come
             // from the Shift+click, which selects several cells and raises no Click.
             g.ClickCell(2, 2);
             EditingGrid::Press(Qt::Key_Enter);
             g.ClickCell(4, 3, Qt::ShiftModifier);
         },
         1, {}, {}},
        {"clicks switched off", [](EditingGrid& g) { g.state().CellClickEditing = false; },
         [](EditingGrid& g) { g.ClickCell(3, 2); }, 1, {}, {}},
        {"combo column without items", [](EditingGrid& g) { g.grid->SetColumnType(2, colComboBox); },
         [](EditingGrid& g) {
             // The answer has to be arranged before the click, because the message comes up while
             // the click is being handled.
             g.AnswerOk();
             g.ClickCell(3, 2);
         },
         1, {"You must add items to Combo box."}, {}},
        {"check-box column toggles its cell", [](EditingGrid& g) { g.grid->SetColumnType(4, colCheckBox); },
         [](EditingGrid& g) { g.ClickCell(3, 4); }, 1, {},
         [](EditingGrid& g) {
             // CellPicture reads the current cell, so the row and column are set before each look.
             // The first click, made by the case, ticked the box; the second one here must untick
             // it.
             g.grid->SetRow(3);
             g.grid->SetCol(4);
             EXPECT_TRUE(g.surface().CellPicture() == g.parts().checkedPicture);
             g.ClickCell(3, 4);
             g.grid->SetRow(3);
             g.grid->SetCol(4);
             EXPECT_TRUE(g.surface().CellPicture() == g.parts().uncheckedPicture);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingGrid g;
        FillSheet(g);
        if (c.setUp)
            c.setUp(g);
        // Connected after setUp, so the count holds the events of the tested click and not those
        // of the preparation.
        QSignalSpy clicks(g.grid.get(), &VantrelGrid::Click);
        c.click(g);
        EXPECT_EQ(g.OpenPanel(), nullptr);
        EXPECT_EQ(clicks.count(), c.clicks);
        g.ExpectWarnings(c.messages);
        // Runs after the click count was compared, which lets the check-box case click once more
        // without upsetting its expected count of 1.
        if (c.check)
            c.check(g);
    }
}

// Each case starts in the text editor on cell (3, 3). row and col give the current cell expected
// after the key, which stays (3, 3) when the editor remains open.
struct KeyCase {
    const char* name;
    std::function<void()> before;  // keys in the editor before the one tested
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool stillOpen;
    int row;
    int col;
};

TEST(SheetEditingTest, KeysInTheTextEditorEndTheEditAndMoveAsTheyShould)
{
    // The editor opens with its text selected, so typing replaces "r3c3" by "xy" and leaves the
    // caret at position 2, the end. Right then leaves the cell, while Left still has text to move
    // through.
    const auto type = [] { EditingGrid::Type("xy"); };
    // Home puts the caret at position 0, where Left has no more text to cross and goes to the
    // previous cell instead.
    const auto home = [] {
        EditingGrid::Type("xy");
        EditingGrid::Press(Qt::Key_Home);
    };
    const std::vector<KeyCase> cases = {
        {"Enter stays on the cell", type, Qt::Key_Enter, {}, false, 3, 3},
        {"Tab goes to the next cell", type, Qt::Key_Tab, {}, false, 3, 4},
        {"Shift+Tab goes back", type, Qt::Key_Backtab, Qt::ShiftModifier, false, 3, 2},
        {"Up", type, Qt::Key_Up, {}, false, 2, 3},
        {"Down", type, Qt::Key_Down, {}, false, 4, 3},
        {"Right at the end of the text", type, Qt::Key_Right, {}, false, 3, 4},
        {"Left inside the text moves the caret", type, Qt::Key_Left, {}, true, 3, 3},
        {"Left at the start of the text", home, Qt::Key_Left, {}, false, 3, 2},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditingGrid g;
        FillSheet(g);
        g.ClickCell(3, 3);
        ASSERT_EQ(g.OpenPanel(), g.editors().TextBack);
        c.before();
        EditingGrid::Press(c.key, c.modifiers);
        EXPECT_EQ(g.OpenPanel() != nullptr, c.stillOpen);
        EXPECT_EQ(std::make_pair(g.grid->Row(), g.grid->Col()), std::make_pair(c.row, c.col));
        // The text must land in cell (3, 3), where the edit was, and not in the cell the key moved
        // to. It is checked after the editor has closed, because that is when it is written back.
        if (!c.stillOpen) {
            EXPECT_EQ(g.Cell(3, 3), "xy");
            EXPECT_TRUE(g.surface().hasFocus());
        }
    }
}

TEST(SheetEditingTest, ArrowsOverAWhollySelectedTextFirstOnlyPlaceTheCaret)
{
    EditingGrid g;
    FillSheet(g);
    // Taken once and used for both openings below, since the text editor is the same widget each
    // time.
    QLineEdit& box = *g.editors().TextCtrl;
    g.ClickCell(3, 3);
    EXPECT_EQ(box.selectedText(), "r3c3");
    // The first Right drops the selection and puts the caret at 4, behind "r3c3". The second finds
    // the caret at the end and moves on to column 4.
    EditingGrid::Press(Qt::Key_Right);
    EXPECT_EQ(g.OpenPanel(), g.editors().TextBack);
    EXPECT_EQ(box.cursorPosition(), 4);
    EXPECT_FALSE(box.hasSelectedText());
    EditingGrid::Press(Qt::Key_Right);
    EXPECT_EQ(g.OpenPanel(), nullptr);
    EXPECT_EQ(g.grid->Col(), 4);

    // The mirror case: the first Left puts the caret at 0, and the second goes back to column 2.
    g.ClickCell(3, 3);
    EditingGrid::Press(Qt::Key_Left);
    EXPECT_EQ(g.OpenPanel(), g.editors().TextBack);
    EXPECT_EQ(box.cursorPosition(), 0);
    EditingGrid::Press(Qt::Key_Left);
    EXPECT_EQ(g.grid->Col(), 2);

    // At the grid's edges the editor is left without moving.
    g.ClickCell(1, 1);
    EditingGrid::Press(Qt::Key_Up);
    EXPECT_EQ(g.OpenPanel(), nullptr);
    EXPECT_EQ(g.grid->Row(), 1);
    // Row 40 is the last of 41 rows counted from 0. It has to be scrolled into view before it can
    // be clicked, and Down has no row to go to from there.
    g.grid->SetTopRow(40);
    g.ClickCell(40, 1);
    EditingGrid::Press(Qt::Key_Down);
    EXPECT_EQ(g.OpenPanel(), nullptr);
    EXPECT_EQ(g.grid->Row(), 40);
    EXPECT_EQ(g.grid->Rows(), 41);  // the text editor never appends
}

TEST(SheetEditingTest, DownFromTheLastVisibleRowScrollsTheNewCellIntoView)
{
    EditingGrid g;
    FillSheet(g);
    // The last visible row is measured, so the test does not depend on the height of the grid or
    // its rows. The sheet must be taller than the view, or there would be no hidden row below to
    // scroll to.
    int lastVisible = 1;
    while (g.grid->RowIsVisible(lastVisible + 1))
        ++lastVisible;
    g.ClickCell(lastVisible, 2);
    EditingGrid::Type("z");
    EditingGrid::Press(Qt::Key_Down);
    EXPECT_EQ(g.grid->Row(), lastVisible + 1);
    EXPECT_TRUE(g.grid->RowIsVisible(lastVisible + 1));
    // The typed text belongs to the row that was left, even though the grid scrolled during the
    // move.
    EXPECT_EQ(g.Cell(lastVisible, 2), "z");
}

TEST(SheetEditingTest, EscapeGivesTheCellBackItsTextInEveryEditor)
{
    EditingGrid g;
    FillSheet(g);
    g.grid->SetColumnType(2, colComboBox);
    g.grid->ComboItemsList(2, QStringLiteral("one/two"));
    g.grid->SetColumnType(3, colDateControl);
    // Column 3 needs a real date and an empty cell, as the filled "r5c3" would be refused as no
    // date.
    g.grid->SetTextMatrix(5, 3, QStringLiteral("03/04/2025"));
    g.grid->SetTextMatrix(6, 3, QString());
    const struct {
        int row;
        int col;
    } cells[] = {{5, 1}, {5, 2}, {5, 3}, {6, 3}};
    for (const auto& cell : cells) {
        // Names the failing cell as one number: (5, 2) shows as 52. This stays unambiguous while
        // the columns are below 10.
        SCOPED_TRACE(cell.row * 10 + cell.col);
        const QString before = g.Cell(cell.row, cell.col);
        g.ClickCell(cell.row, cell.col);
        ASSERT_NE(g.OpenPanel(), nullptr);
        EditingGrid::Type("zzz");
        EditingGrid::Press(Qt::Key_Escape);
        EXPECT_EQ(g.OpenPanel(), nullptr);
        // Two cells are at risk of a wrong value here: (5, 2) holds "r5c2", which is not in the
        // combo's list, and (6, 3) is empty although its editor opens on today. Escape must bring
        // back exactly those, not a list item or a date.
        EXPECT_EQ(g.Cell(cell.row, cell.col), before);
        EXPECT_EQ(std::make_pair(g.grid->Row(), g.grid->Col()), std::make_pair(cell.row, cell.col));
    }
}

TEST(SheetEditingTest, TheKeyThatStartsAnEditIsTyped)
{
    EditingGrid g;
    FillSheet(g);
    g.ClickCell(2, 2);
    EditingGrid::Press(Qt::Key_Enter);  // the grid has the focus, the cell is current
    ASSERT_TRUE(g.surface().hasFocus());
    QSignalSpy keyPresses(g.grid.get(), &VantrelGrid::KeyPress);
    // The click left the mouse over (2, 2), which a key needs to start an edit. "1" goes to the
    // grid, opens the editor and is typed there; "2" and "3" go straight to the editor, so the
    // grid raises one KeyPress for the three keys.
    EditingGrid::Type("123");
    EXPECT_EQ(g.OpenPanel(), g.editors().TextBack);
    EXPECT_EQ(keyPresses.count(), 1);  // the later keys go to the editor, not to the grid
    EditingGrid::Press(Qt::Key_Enter);
    EXPECT_EQ(g.Cell(2, 2), "123");

    // Escape after a typed start restores the text too.
    EditingGrid::Type("9");
    EditingGrid::Press(Qt::Key_Escape);
    EXPECT_EQ(g.Cell(2, 2), "123");

    // With the mouse over the header, a key opens nothing but still reaches the host.
    g.HoverCell(0, 3);
    EditingGrid::Type("7");
    EXPECT_EQ(g.OpenPanel(), nullptr);
    // One KeyPress each for "1", "9" and "7", the keys that reached the grid itself.
    EXPECT_EQ(keyPresses.count(), 3);
}

TEST(SheetEditingTest, TheEntryRowGrowsAfterAComboOrDateEditInTheLastRow)
{
    EditingGrid g;
    FillSheet(g, 5, 4);  // data rows 1..3
    g.grid->SetColumnType(2, colComboBox);
    // The slashes cut this into four items: "red", "green", an empty one and "blue". Blanks around
    // an item are trimmed, and the empty item between the two slashes is kept.
    g.grid->ComboItemsList(2, QStringLiteral(" red / green //blue "));
    g.grid->SetColumnType(3, colDateControl);

    // Emptied so that the combo starts on its first item rather than on the filled text "r3c2".
    g.grid->SetTextMatrix(3, 2, QString());
    g.ClickCell(3, 2);
    QComboBox& list = *g.editors().ComboCtrl;
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.itemText(0), "red");
    EXPECT_EQ(list.itemText(2), "");
    EXPECT_EQ(list.itemText(3), "blue");
    EXPECT_EQ(g.editors().ComboText->text(), "red");  // an empty cell starts on the first item
    EditingGrid::Press(Qt::Key_Enter);
    EXPECT_EQ(g.Cell(3, 2), "red");
    // Row 3 was the last of 4 rows, so finishing the edit adds row 4, while the current cell stays
    // on row 3.
    EXPECT_EQ(g.grid->Rows(), 5);
    EXPECT_EQ(g.grid->Row(), 3);

    // Fixes the host's clock, so that "today" is 7 February 2026 and reads 07/02/2026, day first.
    g.host->SetNow(QDateTime(QDate(2026, 2, 7), QTime(10, 0)));
    g.ClickCell(4, 3);
    EXPECT_EQ(g.editors().DateText->text(), "07/02/2026");  // an empty date cell opens on today
    EditingGrid::Press(Qt::Key_Enter);
    EXPECT_EQ(g.Cell(4, 3), "07/02/2026");
    EXPECT_EQ(g.grid->Rows(), 6);
    EXPECT_EQ(g.grid->Row(), 4);

    // The text editor never appends...
    g.ClickCell(5, 1);
    EditingGrid::Type("filled");
    EditingGrid::Press(Qt::Key_Enter);
    EXPECT_EQ(g.grid->Rows(), 6);
    // ...but leaving a filled last-row cell with the mouse over the cells does.
    g.ClickCell(2, 1);
    // The click leaves the filled cell (5, 1) in the last row with the mouse over a data cell, and
    // the count goes from 6 to 7.
    EXPECT_EQ(g.grid->Rows(), 7);
    EXPECT_EQ(g.Cell(5, 1), "filled");
}

TEST(SheetEditingTest, ADateCellThatIsNoDateIsRefusedAndOpensNothing)
{
    EditingGrid g;
    FillSheet(g);
    g.grid->SetColumnType(3, colDateControl);
    g.grid->SetTextMatrix(2, 3, QStringLiteral("soon"));
    QSignalSpy clicks(g.grid.get(), &VantrelGrid::Click);
    g.AnswerOk();
    g.ClickCell(2, 3);
    EXPECT_EQ(g.OpenPanel(), nullptr);
    g.ExpectWarnings({"\"soon\" is not a date."});
    // The refusal leaves the cell as it was, so the user can still see and correct the text.
    EXPECT_EQ(g.Cell(2, 3), "soon");
    EXPECT_EQ(clicks.count(), 1);  // the click itself was taken: only the editor failed
}

TEST(SheetEditingTest, ScrollingClosesTheEditorAndResizingKeepsItOnItsCell)
{
    EditingGrid g;
    FillSheet(g);
    g.ClickCell(2, 2);
    // Not confirmed with Enter: the scroll itself has to write the text back when it closes the
    // editor.
    EditingGrid::Type("kept");
    QSignalSpy scrolls(g.grid.get(), &VantrelGrid::Scroll);
    const QPoint at = g.CellPoint(5, 5);
    // An angle delta of -120 is one standard wheel notch towards the user, so one Scroll event is
    // expected.
    QWheelEvent wheel(at, g.surface().mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&g.surface(), &wheel);
    EXPECT_EQ(scrolls.count(), 1);
    EXPECT_EQ(g.OpenPanel(), nullptr);
    EXPECT_EQ(g.Cell(2, 2), "kept");

    // A right-to-left grid moves its cells when it gets wider: the editor follows.
    g.grid->SetRightToLeft(true);
    // The wheel moved the top row, so the sheet is scrolled back before row 3 is clicked.
    g.grid->SetTopRow(1);
    g.ClickCell(3, 2);
    // The editor is open during the resize, so the panel is looked up and measured again
    // afterwards.
    g.grid->resize(g.grid->width() + 80, g.grid->height());
    QWidget* panel = g.OpenPanel();
    ASSERT_NE(panel, nullptr);
    const QRect r = PanelOnSurface(g, *panel);
    // Two pixels of slack are enough, as this asks whether the panel followed its cell and not
    // whether it fits to the pixel.
    EXPECT_EQ(g.CellAt({r.left() + 2, r.top() + 2}), std::make_pair(3, 2));
    EXPECT_EQ(g.CellAt({r.right() - 2, r.bottom() - 2}), std::make_pair(3, 2));
}

TEST(SheetEditingTest, ScreenshotsOfEachEditorOpen)
{
    EditingGrid g;
    FillSheet(g);
    g.grid->SetGridRowColor(WhiteBlue);
    g.grid->SetColumnType(2, colComboBox);
    g.grid->ComboItemsList(2, QStringLiteral("red/green/blue"));
    g.grid->SetColumnType(3, colDateControl);
    g.grid->SetTextMatrix(4, 3, QStringLiteral("15/01/2024"));
    // The check-box column has no shot of its own but appears in the pictures beside the open
    // editors.
    g.grid->SetColumnType(4, colCheckBox);
    const struct {
        const char* file;
        int col;
    } shots[] = {{"editor-text.png", 1}, {"editor-combo.png", 2}, {"editor-date.png", 3}};
    for (const auto& shot : shots) {
        g.ClickCell(4, shot.col);
        ASSERT_NE(g.OpenPanel(), nullptr);
        // grab() renders the control together with its child widgets, so the open editor is in the
        // picture.
        const QImage image = g.grid->grab().toImage();
        // The test checks that the file was written, not what it shows. QImage does not create
        // folders, so the target folder must exist before the run.
        EXPECT_TRUE(image.save(QStringLiteral(TAMSEL_BINARY_DIR "/tests/editing/") + shot.file));
        EditingGrid::Press(Qt::Key_Escape);
    }
}

} // namespace
} // namespace tamsel::testing
