#pragma once
// Helpers of the public property members: the three ways a member meets an error (pass it to
// the caller, show it in a warning box) and the surface settings that take 16 bits.

#include "core/Boundary.h"
#include "core/ControlParts.h"
#include "platform/grid/GridSurface.h"

#include <exception>

namespace tamsel {

// Members used inside a host's handlers, and the date limits: an error is shown in a warning
// box; a failed read gives the fallback.
template <class Body>
auto WithWarning(ControlParts& parts, Body&& body, decltype(body()) fallback = {}) -> decltype(body())
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& error) {
        parts.Warn(QString::fromStdString(error.what()));
    }
    return fallback;
}

template <class Body>
void WithWarningVoid(ControlParts& parts, Body&& body)
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        parts.Warn(QString::fromStdString(error.what()));
    }
}

// A grid-surface read whose error passes to the caller.
template <class Get>
auto ReadGrid(ControlParts& parts, Get&& get) -> decltype(get(*parts.flxGrid))
{
    return AtBoundary(parts, [&] { return get(*parts.flxGrid); });
}

// A persisted grid setting's assignment: set on the grid surface, then report the change; an error passes to
// the caller and nothing is reported.
template <class Set>
void AssignGridSetting(ControlParts& parts, const char* name, Set&& set)
{
    AtBoundaryVoid(parts, [&] {
        set(*parts.flxGrid);
        parts.ReportPropertyChange(QString::fromLatin1(name));
    });
}

// A GridAlignment value as the surface's alignment code: left, right and centre become the
// vertically centred codes 1, 7 and 4; any other number is the surface's own code.
short ToSurfaceAlignment(short gridAlignment);

// The pointer codes of the child windows that are not the grid surface (the combo list and the
// date picker): kept in the widget's "MousePointer" property and shown as its cursor.
void SetChildMousePointer(QWidget& widget, int pointer);
int ChildMousePointer(const QWidget& widget);

} // namespace tamsel
