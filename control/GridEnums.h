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

} // namespace tamsel
