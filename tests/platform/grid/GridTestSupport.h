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
    QStringList names;
    QStringList detailed;  // "Name(row,col)"

    explicit NotificationLog(GridSurface& g)
    {
        auto note = [this, &g](const char* name) {
            names << QLatin1String(name);
            detailed << QStringLiteral("%1(%2,%3)").arg(QLatin1String(name)).arg(g.Row()).arg(g.Col());
        };
        QObject::connect(&g, &GridSurface::Click, [note] { note("Click"); });
        QObject::connect(&g, &GridSurface::DblClick, [note] { note("DblClick"); });
        QObject::connect(&g, &GridSurface::EnterCell, [note] { note("EnterCell"); });
        QObject::connect(&g, &GridSurface::LeaveCell, [note] { note("LeaveCell"); });
        QObject::connect(&g, &GridSurface::RowColChange, [note] { note("RowColChange"); });
        QObject::connect(&g, &GridSurface::SelChange, [note] { note("SelChange"); });
        QObject::connect(&g, &GridSurface::Scroll, [note] { note("Scroll"); });
        QObject::connect(&g, &GridSurface::KeyDown, [note](short&, short&) { note("KeyDown"); });
        QObject::connect(&g, &GridSurface::KeyPress, [note](short&) { note("KeyPress"); });
        QObject::connect(&g, &GridSurface::KeyUp, [note](short&, short&) { note("KeyUp"); });
        QObject::connect(&g, &GridSurface::MouseDown, [note](short&, short&, float&, float&) { note("MouseDown"); });
        QObject::connect(&g, &GridSurface::MouseUp, [note](short&, short&, float&, float&) { note("MouseUp"); });
    }
    void Clear()
    {
        names.clear();
        detailed.clear();
    }
};

inline void SendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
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
    const double tx = g.TwipsPerPixelX();
    const double ty = g.TwipsPerPixelY();
    return QPoint(border + int((g.CellLeft() + g.CellWidth() / 2) / tx), border + int((g.CellTop() + g.CellHeight() / 2) / ty));
}

} // namespace tamsel::grid::test
