#pragma once
// Public enumerations of the control, with their published member names and values.
// They live at namespace level (not inside the widget class) so that the state record and
// every subsystem can use them without the widget's header.

#include <QObject>

namespace tamsel {
Q_NAMESPACE

// Editor kind of a data column. Any other number can be stored as a column's kind; it then
// opens none of these editors.
enum grdColumnType : int {
    colTextBox = 0,
    colComboBox = 1,
    colDateControl = 2,
    colCheckBox = 3,
};
Q_ENUM_NS(grdColumnType)

// Colour scheme of the even data rows (odd rows are always white).
enum RowColorOption : int {
    WhiteWhite = 0,
    WhiteBlue = 1,
    WhiteCyan = 2,
    WhiteGreen = 3,
    WhiteGray = 4,
    WhiteOrange = 5,
    WhiteRed = 6,
    WhiteYellow = 7,
};
Q_ENUM_NS(RowColorOption)

// ---- Grid settings handed to the grid surface unchanged --------------------------------

// Alignment of a column or cell as a host names it. The grid surface speaks its own, larger
// scale of alignment codes; ColAlignment, ColAlignmentFixed and CellAlignment turn these
// three values into surface codes (left 1, right 7, centre 4: all vertically centred) and
// hand any other number to the surface as it is.
enum GridAlignment : int {
    GridAlignLeft = 0,
    GridAlignRight = 1,
    GridAlignCenter = 2,
};
Q_ENUM_NS(GridAlignment)

enum AllowResizeConst : int {
    GridResizeNone = 0,
    GridResizeColumns = 1,
    GridResizeRows = 2,
    GridResizeBoth = 3,
};
Q_ENUM_NS(AllowResizeConst)

enum AppearanceStyleConst : int {
    GridStyleFlat = 0,
    GridStyleThreeD = 1,
};
Q_ENUM_NS(AppearanceStyleConst)

enum BorderStyleConst : int {
    BorderStyleNone = 0,
    BorderStyleFixed = 1,
};
Q_ENUM_NS(BorderStyleConst)

enum FocusRectConst : int {
    GridFocusNone = 0,
    GridFocusLight = 1,
    GridFocusHeavy = 2,
};
Q_ENUM_NS(FocusRectConst)

enum GridLineConst : int {
    GridLineNone = 0,
    GridLineFlat = 1,
    GridLineInset = 2,
    GridLineRaised = 3,
};
Q_ENUM_NS(GridLineConst)

// The published values: the up-arrow pointer is 10, not 3.
enum MousePointerConst : int {
    GridMouseDefault = 0,
    GridMouseArrow = 1,
    GridMouseCross = 2,
    GridMouseUpArrow = 10,
};
Q_ENUM_NS(MousePointerConst)

enum ScrollBarsConst : int {
    GridScrollNone = 0,
    GridScrollHorizontal = 1,
    GridScrollVertical = 2,
    GridScrollBoth = 3,
};
Q_ENUM_NS(ScrollBarsConst)

} // namespace tamsel
