/*
 * Listens to a grid's signals and writes them down in the order they arrive, and feeds widgets
 * made-up mouse and key events. The input goes through QApplication::sendEvent, which delivers
 * before it returns, so a test can send input and read the log on the next line. A log has to be
 * built before the input it should see. The cell-centre helper turns the grid's own geometry into
 * a point that the mouse helpers accept.
 */
#pragma once
// Helpers of the grid surface tests: a notification recorder and synthetic input.

#include "platform/grid/GridSurface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>

namespace tamsel::grid::test {

// Records the surface's notifications by name, with the current cell at the time of each.
struct NotificationLog {
    // Both lists grow together, so the same index in each stands for the same notification.
    QStringList names;
    QStringList detailed;  // "Name(row,col)"
    // Declared last and so destroyed first: the handlers are cut off before the lists they write
    // to go away. A QObject member also makes the log non-copyable, which keeps the captured this
    // valid.
    QObject guard;         // the connections end with the log

    explicit NotificationLog(GridSurface& g)
    {
        auto note = [this, &g](const char* name) {
            names << QLatin1String(name);
            detailed << QStringLiteral("%1(%2,%3)").arg(QLatin1String(name)).arg(g.Row()).arg(g.Col());
        };
        QObject::connect(&g, &GridSurface::Click, &guard, [note] { note("Click"); });
        QObject::connect(&g, &GridSurface::DblClick, &guard, [note] { note("DblClick"); });
        QObject::connect(&g, &GridSurface::EnterCell, &guard, [note] { note("EnterCell"); });
        QObject::connect(&g, &GridSurface::LeaveCell, &guard, [note] { note("LeaveCell"); });
        QObject::connect(&g, &GridSurface::RowColChange, &guard, [note] { note("RowColChange"); });
        QObject::connect(&g, &GridSurface::SelChange, &guard, [note] { note("SelChange"); });
        QObject::connect(&g, &GridSurface::Scroll, &guard, [note] { note("Scroll"); });
        // The arguments are references to the grid's own values; the recorder leaves them
        // unchanged, so logging does not alter how the input is handled.
        QObject::connect(&g, &GridSurface::KeyDown, &guard, [note](short&, short&) { note("KeyDown"); });
        QObject::connect(&g, &GridSurface::KeyPress, &guard, [note](short&) { note("KeyPress"); });
        QObject::connect(&g, &GridSurface::KeyUp, &guard, [note](short&, short&) { note("KeyUp"); });
        QObject::connect(&g, &GridSurface::MouseDown, &guard, [note](short&, short&, float&, float&) { note("MouseDown"); });
        QObject::connect(&g, &GridSurface::MouseUp, &guard, [note](short&, short&, float&, float&) { note("MouseUp"); });
    }
    // Drops what the setup caused; the connections stay, so recording goes on.
    void Clear()
    {
        names.clear();
        detailed.clear();
    }
};

inline void SendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Qt reports the buttons still down after the event: none for a release, the given button
    // otherwise. A move with the default argument is therefore a left drag, and one with
    // Qt::NoButton is a plain hover.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
    // By Qt's convention a move has no causing button; the dragged one shows up in the held set
    // alone.
    QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, mods);
    QApplication::sendEvent(&w, &e);
}

inline void Click(QWidget& w, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    SendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, mods);
    SendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, mods);
}

inline void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(&w, &release);
}

// Pixel centre of the current cell, from its twips geometry (relative to the client area,
// which starts inside the border).
inline QPoint CurrentCellCentre(const GridSurface& g, int border)
{
    // At 15 twips per pixel, a left edge of 960 and a width of 960 give (960 + 480) / 15 = 96
    // pixels, to which the border is added.
    const double tx = g.TwipsPerPixelX();
    const double ty = g.TwipsPerPixelY();
    return QPoint(border + int((g.CellLeft() + g.CellWidth() / 2) / tx), border + int((g.CellTop() + g.CellHeight() / 2) / ty));
}

} // namespace tamsel::grid::test
