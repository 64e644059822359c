/*
 * Hands seven notifications of the grid surface on to the host's event handlers, adding nothing
 * but a catch for exceptions. ConnectGridEvents makes one connection for each, and Relay runs the
 * handler behind it, turning a throw into a warning. The connections hold plain pointers to the
 * parts and their events, so both must stay at the same address as long as the surface can notify.
 */
#include "editing/GridEvents.h"

#include "core/ControlParts.h"
#include "platform/grid/GridSurface.h"

#include <QObject>

#include <exception>

namespace tamsel::editing {

namespace {

template <class Raise>
void Relay(ControlParts& parts, Raise&& raise)
{
    // Qt does not support an exception leaving a slot; the second catch takes whatever is not a
    // std::exception.
    try {
        raise();
    } catch (const std::exception& error) {
        parts.Warn(QString::fromStdString(error.what()));
    } catch (...) {
        parts.Warn(QStringLiteral("An unknown error stopped the operation."));
    }
}

} // namespace

void ConnectGridEvents(ControlParts& parts)
{
    using grid::GridSurface;
    GridSurface* g = parts.flxGrid;
    ControlParts* p = &parts;
    HostEvents* events = &parts.events;

    QObject::connect(g, &GridSurface::Compare, g,
                     [p, events](int Row1, int Row2, short& Cmp) { Relay(*p, [&] { events->Compare(Row1, Row2, Cmp); }); });
    QObject::connect(g, &GridSurface::DblClick, g, [p, events] { Relay(*p, [&] { events->DblClick(); }); });
    QObject::connect(g, &GridSurface::EnterCell, g, [p, events] { Relay(*p, [&] { events->EnterCell(); }); });
    QObject::connect(g, &GridSurface::KeyUp, g, [p, events](short& KeyCode, short& Shift) {
        Relay(*p, [&] { events->KeyUp(KeyCode, Shift); });
    });
    QObject::connect(g, &GridSurface::MouseMove, g, [p, events](short& Button, short& Shift, float& X, float& y) {
        Relay(*p, [&] { events->MouseMove(Button, Shift, X, y); });
    });
    QObject::connect(g, &GridSurface::MouseUp, g, [p, events](short& Button, short& Shift, float& X, float& y) {
        Relay(*p, [&] { events->MouseUp(Button, Shift, X, y); });
    });
    QObject::connect(g, &GridSurface::SelChange, g, [p, events] { Relay(*p, [&] { events->SelChange(); }); });
}

} // namespace tamsel::editing
