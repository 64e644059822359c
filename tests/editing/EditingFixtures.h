#pragma once
// A shown grid control on a strict scripted host, driven with real clicks and keys, and a
// recorder of the control's fourteen events with their arguments.

#include "binding/BindingFixtures.h"
#include "control/ControlFixtures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>

#include <ostream>

// Lists of texts in failure messages as text (texts: BindingFixtures.h).
inline void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << "{ " << texts.join(QStringLiteral(" | ")).toStdString() << " }";
}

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

private:
    QStringList entries_;
};

// A shown control, 600x400 pixels, without a border on its surface so that cell positions
// are plain sums of the column widths and row heights.
struct ShownGrid : GridOnHost {
    ShownGrid()
    {
        grid->resize(600, 400);
        grid->show();
        surface().SetBorderStyle(0);
    }

    // Pixel centre of cell (row, col) of the surface, the grid scrolled to its start.
    QPoint CellCentre(int row, int col) const
    {
        const grid::GridSurface& g = surface();
        const double tx = g.TwipsPerPixelX();
        const double ty = g.TwipsPerPixelY();
        int x = 0;
        for (int c = 0; c < col; ++c)
            x += int(g.ColWidth(c) / tx);
        int y = 0;
        for (int r = 0; r < row; ++r)
            y += int(g.RowHeight(r) / ty);
        return {x + int(g.ColWidth(col) / tx / 2), y + int(g.RowHeight(row) / ty / 2)};
    }

    void Click(int row, int col, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier) const
    {
        QTest::mouseClick(&surface(), button, mods, CellCentre(row, col));
    }
    void Press(int row, int col, Qt::MouseButton button) const
    {
        QTest::mousePress(&surface(), button, Qt::NoModifier, CellCentre(row, col));
    }
    void Release(int row, int col, Qt::MouseButton button) const
    {
        QTest::mouseRelease(&surface(), button, Qt::NoModifier, CellCentre(row, col));
    }
    // A key pressed and released on the surface (which has the focus).
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) const
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&surface(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(&surface(), &release);
    }
    // Moves the mouse over cell (row, col) so that MouseRow and MouseCol name it.
    void Hover(int row, int col) const
    {
        const QPoint at = CellCentre(row, col);
        QMouseEvent move(QEvent::MouseMove, at, surface().mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&surface(), &move);
    }
    // A double click as the window system delivers it: press, release, double click, release.
    void DoubleClick(int row, int col) const
    {
        const QPoint at = CellCentre(row, col);
        const QPoint global = surface().mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(&surface(), &event);
        }
    }
};

} // namespace tamsel::testing
