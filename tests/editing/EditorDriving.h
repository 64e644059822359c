#pragma once
// A grid control shown in an active window of its own on a strict scripted host, driven as a
// user drives it: the mouse over and on cells, keys to whatever widget has the focus or to the
// grid surface; and a recorder of the control's fourteen events with their arguments. Cells
// are found from the public geometry and checked with the grid's own hit test (MouseRow and
// MouseCol) before a click, so a wrong position fails the test instead of clicking elsewhere.

#include "control/ControlFixtures.h"
#include "core/EditorWidgets.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStringList>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace tamsel::testing {

// Every event the control raises, in order, as "Name" or "Name(arguments)".
class EventLog {
public:
    explicit EventLog(VantrelGrid& grid)
    {
        auto add = [this](const QString& entry) { entries_ << entry; };
        QObject::connect(&grid, &VantrelGrid::Click, &grid, [add] { add("Click"); });
        QObject::connect(&grid, &VantrelGrid::Compare, &grid,
                         [add](int Row1, int Row2, short&) { add(QStringLiteral("Compare(%1,%2)").arg(Row1).arg(Row2)); });
        QObject::connect(&grid, &VantrelGrid::DblClick, &grid, [add] { add("DblClick"); });
        QObject::connect(&grid, &VantrelGrid::EnterCell, &grid, [add] { add("EnterCell"); });
        QObject::connect(&grid, &VantrelGrid::KeyDown, &grid, [add](short& KeyCode, short& Shift) {
            add(QStringLiteral("KeyDown(%1,%2)").arg(KeyCode).arg(Shift));
        });
        QObject::connect(&grid, &VantrelGrid::KeyPress, &grid,
                         [add](short& KeyAscii) { add(QStringLiteral("KeyPress(%1)").arg(KeyAscii)); });
        QObject::connect(&grid, &VantrelGrid::KeyUp, &grid, [add](short& KeyCode, short& Shift) {
            add(QStringLiteral("KeyUp(%1,%2)").arg(KeyCode).arg(Shift));
        });
        QObject::connect(&grid, &VantrelGrid::LeaveCell, &grid, [add] { add("LeaveCell"); });
        QObject::connect(&grid, &VantrelGrid::MouseDown, &grid, [add](short& Button, short& Shift, float&, float&) {
            add(QStringLiteral("MouseDown(%1,%2)").arg(Button).arg(Shift));
        });
        QObject::connect(&grid, &VantrelGrid::MouseMove, &grid, [add](short& Button, short&, float&, float&) {
            add(QStringLiteral("MouseMove(%1)").arg(Button));
        });
        QObject::connect(&grid, &VantrelGrid::MouseUp, &grid, [add](short& Button, short& Shift, float&, float&) {
            add(QStringLiteral("MouseUp(%1,%2)").arg(Button).arg(Shift));
        });
        QObject::connect(&grid, &VantrelGrid::RowColChange, &grid, [add] { add("RowColChange"); });
        QObject::connect(&grid, &VantrelGrid::Scroll, &grid, [add] { add("Scroll"); });
        QObject::connect(&grid, &VantrelGrid::SelChange, &grid, [add] { add("SelChange"); });
    }

    // The entries since the last call, mouse moves left out unless asked for.
    QStringList Take(bool withMoves = false)
    {
        QStringList taken;
        for (const QString& entry : entries_)
            if (withMoves || !entry.startsWith("MouseMove"))
                taken << entry;
        entries_.clear();
        return taken;
    }
    // Only the entries of one event since the last call.
    QStringList Take(const QString& name)
    {
        QStringList taken;
        for (const QString& entry : entries_)
            if (entry.section('(', 0, 0) == name)
                taken << entry;
        entries_.clear();
        return taken;
    }

private:
    QStringList entries_;
};

// A strict host whose scroll bars are as wide as the grid's own, so that the right-to-left
// shift is exact.
inline std::shared_ptr<host::ScriptedHost> EditingHost()
{
    auto host = StrictHost();
    host->SetScrollBarWidthPixels(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    return host;
}

struct EditingGrid : GridOnHost {
    explicit EditingGrid(QSize size = QSize(640, 360)) : GridOnHost(EditingHost())
    {
        grid->resize(size);
        grid->show();
        grid->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(grid.get()));
    }

    EditorWidgets& editors() const { return *grid->Parts().editors; }

    // A point inside cell (row, col) of the grid surface, in its own coordinates.
    QPoint CellPoint(int row, int col) const
    {
        const grid::GridSurface& g = surface();
        const int border = g.BorderStyle() == 0 ? 0 : (g.Appearance() == 1 ? 2 : 1);
        const int tx = int(g.TwipsPerPixelX());
        const int ty = int(g.TwipsPerPixelY());
        auto spanX = [&](int from, int to) {
            int pixels = 0;
            for (int c = from; c < to; ++c)
                pixels += g.ColWidth(c) / tx;
            return pixels;
        };
        auto spanY = [&](int from, int to) {
            int pixels = 0;
            for (int r = from; r < to; ++r)
                pixels += g.RowHeight(r) / ty;
            return pixels;
        };
        const int logicalX = col < g.FixedCols() ? spanX(0, col) : spanX(0, g.FixedCols()) + spanX(g.LeftCol(), col);
        const int y = row < g.FixedRows() ? spanY(0, row) : spanY(0, g.FixedRows()) + spanY(g.TopRow(), row);
        const int x = logicalX + g.ColWidth(col) / tx / 2;
        const int widgetX = g.RightToLeft() ? g.width() - border - 1 - x : border + x;
        return QPoint(widgetX, border + y + g.RowHeight(row) / ty / 2);
    }

    // The cell the grid's hit test finds at a point of the surface (the move is sent to the
    // surface itself, whatever lies over it).
    std::pair<int, int> CellAt(QPoint point) const
    {
        QMouseEvent move(QEvent::MouseMove, point, surface().mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&surface(), &move);
        return {surface().MouseRow(), surface().MouseCol()};
    }

    // Rests the mouse over a cell (key presses start edits only with the mouse over the cells).
    void HoverCell(int row, int col) const
    {
        const QPoint point = CellPoint(row, col);
        ASSERT_EQ(CellAt(point), std::make_pair(row, col));
    }

    void ClickCell(int row, int col, Qt::KeyboardModifiers modifiers = {},
                   Qt::MouseButton button = Qt::LeftButton) const
    {
        const QPoint point = CellPoint(row, col);
        ASSERT_EQ(CellAt(point), std::make_pair(row, col));
        QTest::mouseClick(&surface(), button, modifiers, point);
    }
    // A press without its release.
    void PressOnCell(int row, int col, Qt::MouseButton button) const
    {
        const QPoint point = CellPoint(row, col);
        ASSERT_EQ(CellAt(point), std::make_pair(row, col));
        QTest::mousePress(&surface(), button, Qt::NoModifier, point);
    }
    // A double click as the window system delivers it: press, release, double click, release.
    void DoubleClickCell(int row, int col) const
    {
        const QPoint point = CellPoint(row, col);
        ASSERT_EQ(CellAt(point), std::make_pair(row, col));
        const QPoint global = surface().mapToGlobal(point);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, point, global, Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(&surface(), &event);
        }
    }

    // Keys go to the widget that has the focus, as a user's do.
    static QWidget* Focused() { return QApplication::focusWidget(); }
    // One key at a time, each to the widget that has the focus then.
    static void Type(const QString& text)
    {
        for (const QChar ch : text)
            QTest::keyClick(Focused(), ch.toLatin1());
    }
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(Focused(), key, modifiers); }
    // A key pressed and released on the surface, as the window system delivers it there.
    void KeyOnSurface(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) const
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&surface(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(&surface(), &release);
    }

    // The one open editor's panel, or nullptr.
    QWidget* OpenPanel() const
    {
        EditorWidgets& e = editors();
        for (QWidget* panel : {static_cast<QWidget*>(e.TextBack), static_cast<QWidget*>(e.ComboBack),
                               static_cast<QWidget*>(e.DateBack)})
            if (panel->isVisible())
                return panel;
        return nullptr;
    }

    QString Cell(int row, int col) const { return grid->TextMatrix(row, col); }
};

} // namespace tamsel::testing
