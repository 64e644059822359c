#pragma once
// The mouse-pointer codes of the grid's MousePointer property (0 default, 11 hourglass, ...)
// as Qt cursor shapes; shared by the surface and the control's other child windows.
#include <Qt>

namespace tamsel::grid {

Qt::CursorShape CursorShapeOfPointer(int pointer);

} // namespace tamsel::grid
