// The control's events that relay the grid surface's notifications, driven with real clicks
// and keys: each is raised with its arguments where the surface notifies and not otherwise;
// values the host sets in in/out arguments reach the grid surface.

#include "editing/EditorDriving.h"

#include <QSignalSpy>

#include <functional>
#include <vector>

namespace tamsel::testing {
namespace {

// An unbound sheet of 3 data columns and 5 data rows, cell (r, c) holding "r.c", the current
// cell (1, 1) with the focus.
struct Sheet : EditingGrid {
    Sheet()
    {
        grid->SetCols(4);
        grid->SetRows(6);
        for (int r = 1; r < 6; ++r)
            for (int c = 1; c < 4; ++c)
                grid->SetTextMatrix(r, c, QStringLiteral("%1.%2").arg(r).arg(c));
        surface().SetRow(1);
        surface().SetCol(1);
        surface().setFocus();
        host->ClearMessages();
    }
};

struct EventCase {
    const char* name;
    std::function<void(Sheet&)> act;
    QStringList expected;  // the relayed events raised, in order (mouse moves left out)
};

// The events raised without the control's own work.
QStringList Relayed(const QStringList& events)
{
    static const QStringList names = {"Compare", "DblClick", "EnterCell", "KeyUp", "MouseMove", "MouseUp", "SelChange"};
    QStringList relayed;
    for (const QString& event : events)
        if (names.contains(event.section('(', 0, 0)))
            relayed << event;
    return relayed;
}

// Each relayed event once where it is raised and once where the surface gives no cause.
TEST(GridEventsTest, EachRelayedEventIsRaisedWithItsArgumentsOnlyWhenTheSurfaceNotifies)
{
    const std::vector<EventCase> cases = {
        // DblClick: the second press of a double click.
        {"DblClick", [](Sheet& s) { s.DoubleClickCell(1, 1); }, {"MouseUp(1,0)", "DblClick", "MouseUp(1,0)"}},
        {"no DblClick for a single click", [](Sheet& s) { s.ClickCell(2, 2); },
         {"EnterCell", "SelChange", "MouseUp(1,0)"}},
        // EnterCell: only when the current cell moves.
        {"EnterCell on a move by key", [](Sheet& s) { s.KeyOnSurface(Qt::Key_Down); }, {"EnterCell", "SelChange", "KeyUp(40,0)"}},
        {"no EnterCell on the current cell", [](Sheet& s) { s.ClickCell(1, 1); }, {"MouseUp(1,0)"}},
        // KeyUp: the key's code and shift state.
        {"KeyUp with Ctrl", [](Sheet& s) { s.KeyOnSurface(Qt::Key_F5, Qt::ControlModifier); }, {"KeyUp(116,2)"}},
        {"no KeyUp for an auto-repeated key", [](Sheet& s) {
             QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier, QString(), true);
             QApplication::sendEvent(&s.surface(), &release);
         },
         {}},
        // MouseUp follows every release, of any button.
        {"MouseUp of the middle button", [](Sheet& s) { s.ClickCell(2, 1, {}, Qt::MiddleButton); }, {"MouseUp(4,0)"}},
        {"MouseUp of the right button with Shift", [](Sheet& s) { s.ClickCell(0, 2, Qt::ShiftModifier, Qt::RightButton); },
         {"MouseUp(2,1)"}},
        {"no MouseUp for a press alone", [](Sheet& s) { s.PressOnCell(2, 1, Qt::RightButton); }, {}},
        // SelChange: the selection grows, by key or code.
        {"SelChange by Shift and an arrow", [](Sheet& s) { s.KeyOnSurface(Qt::Key_Right, Qt::ShiftModifier); },
         {"SelChange", "KeyUp(39,1)"}},
        {"SelChange from code", [](Sheet& s) { s.grid->SetColsel(3); }, {"SelChange"}},
        {"no SelChange for the same selection", [](Sheet& s) { s.grid->SetColsel(1); }, {}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet;
        EventLog log(*sheet.grid);
        c.act(sheet);
        EXPECT_EQ(Relayed(log.Take()), c.expected);
        sheet.ExpectWarnings({});
    }
}

TEST(GridEventsTest, MouseEventsCarryTheButtonShiftAndPositionInTwips)
{
    Sheet s;
    std::vector<float> xs, ys;
    std::vector<short> shifts;
    QObject::connect(s.grid.get(), &VantrelGrid::MouseMove, s.grid.get(), [&](short&, short& Shift, float& X, float& y) {
        shifts.push_back(Shift);
        xs.push_back(X);
        ys.push_back(y);
    });
    const QPoint at = s.CellPoint(2, 2);
    QMouseEvent move(QEvent::MouseMove, at, s.surface().mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(&s.surface(), &move);
    ASSERT_FALSE(xs.empty());
    EXPECT_EQ(shifts.back(), 1);
    EXPECT_EQ(xs.back(), float(at.x() * 15));
    EXPECT_EQ(ys.back(), float(at.y() * 15));
}

// The host's values in in/out arguments are the surface's: a Cmp reversed by the host reverses
// a custom sort.
TEST(GridEventsTest, ValuesTheHostSetsReachTheGridSurface)
{
    Sheet s;
    // Rows 1..5 hold "1.1".."5.1"; the host says the later row comes first.
    std::vector<std::pair<int, int>> asked;
    QObject::connect(s.grid.get(), &VantrelGrid::Compare, s.grid.get(), [&](int Row1, int Row2, short& Cmp) {
        asked.emplace_back(Row1, Row2);
        Cmp = static_cast<short>(Row1 < Row2 ? 1 : -1);
    });
    s.surface().SetCol(1);
    s.surface().SetSort(grid::GridSurface::SortCustom);
    ASSERT_FALSE(asked.empty());
    for (const auto& [row1, row2] : asked) {
        EXPECT_GE(row1, 1);
        EXPECT_LE(row2, 5);
    }
    QStringList column;
    for (int r = 1; r < 6; ++r)
        column << s.grid->TextMatrix(r, 1);
    EXPECT_EQ(column, (QStringList{"5.1", "4.1", "3.1", "2.1", "1.1"}));

    // A generic sort asks the host nothing.
    asked.clear();
    s.surface().SetSort(grid::GridSurface::SortGenericAscending);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(s.grid->TextMatrix(1, 1), "1.1");
}

// The surface moves by the KeyCode and Shift its KeyDown comes back with: a host can swallow
// an arrow, turn it into another, or make it extend the selection.
TEST(GridEventsTest, TheCurrentCellMovesByTheKeyTheHostLeavesInKeyDown)
{
    struct Case {
        const char* name;
        std::function<void(short& KeyCode, short& Shift)> host;
        int row, rowSel;  // after Down pressed on row 3
    };
    const std::vector<Case> cases = {
        {"left as it is", [](short&, short&) {}, 4, 4},
        {"swallowed", [](short& KeyCode, short&) { KeyCode = 0; }, 3, 3},
        {"turned into Up", [](short& KeyCode, short&) { KeyCode = 38; }, 2, 2},
        {"with Shift added", [](short&, short& Shift) { Shift = 1; }, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s;
        s.surface().SetRow(3);
        QObject::connect(s.grid.get(), &VantrelGrid::KeyDown, s.grid.get(), c.host);
        s.KeyOnSurface(Qt::Key_Down);
        EXPECT_EQ(s.surface().Row(), c.row);
        EXPECT_EQ(s.surface().RowSel(), c.rowSel);
    }
}

} // namespace
} // namespace tamsel::testing
