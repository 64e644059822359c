/*
 * Turns a pointer code into a Qt cursor shape with one stateless switch.
 */
#include "platform/grid/MousePointer.h"

namespace tamsel::grid {

Qt::CursorShape CursorShapeOfPointer(int pointer)
{
    switch (pointer) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5:
    case 15: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    // Codes without a case, such as 0, 1, 4 or a negative number, end here as the arrow.
    default: return Qt::ArrowCursor;
    }
}

} // namespace tamsel::grid
