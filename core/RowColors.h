#pragma once
// Row colouring: odd data rows white, even data rows in the colour of the chosen scheme, the
// header row bold, check-box pictures centred. Two whole-grid passes (PaintRowColors after
// loads, column-count and scheme changes; RepaintRowColors after single rows changed) and
// PrepareNewRow for a row just appended.

#include "core/GridEnums.h"

namespace tamsel {

struct ControlParts;

// 0x00BBGGRR colour of the odd data rows, whatever the grid's BackColor is.
inline constexpr unsigned int kOddRowColor = 0xFFFFFF;

// The even-row colour of a scheme (0x00BBGGRR); any value that is not a scheme gives black (0).
constexpr unsigned int SchemeColor(int gridRowColor)
{
    switch (gridRowColor) {
    case WhiteWhite: return 0xFFFFFF;
    case WhiteBlue: return 0xFFC0C0;
    case WhiteCyan: return 0xFFFFC0;
    case WhiteGreen: return 0xC0FFC0;
    case WhiteGray: return 0xE0E0E0;
    case WhiteOrange: return 0xC0E0FF;
    case WhiteRed: return 0xC0C0FF;
    case WhiteYellow: return 0xC0FFFF;
    default: return 0;
    }
}

// The colour a data row is painted in at its position: odd data rows white, even ones the
// scheme's.
unsigned int RowColorAt(const ControlParts& parts, int row);

// Number of schemes: values 0 to kSchemeCount - 1.
inline constexpr int kSchemeCount = 8;

// The whole-grid pass used after loads, after a change of the column count and after a
// scheme change: header row bold, odd data rows white, even data rows in the scheme colour
// (one FillStyle 1 setting per row), pictures of the boolean fields centred, then the current
// cell (1, 1). Yields to the host once per painted row and per check-box column. The surface
// is hidden and not redrawn during the pass, and shown again also when an error stops it; a
// grid-surface error passes to the caller (PlatformError).
void PaintRowColors(ControlParts& parts);

// PaintRowColors' formats for data rows first..last that arrived after it ran (a streamed
// load): the odd and even row colours and the centred pictures of the boolean fields. The
// current cell stays, nothing yields and no notification is raised. A grid-surface error passes
// to the caller (PlatformError).
void PaintArrivedRows(ControlParts& parts, int first, int last);

// PaintRowColors for single rows added, inserted or removed: centres the pictures of the
// columns whose kind is colCheckBox instead of the boolean fields', and leaves the current
// cell where its last loop put it.
void RepaintRowColors(ControlParts& parts);

// Repaints and gives the row just appended (NewRowIndex) an empty check box in every
// check-box column. Any error is shown in a warning box and stops it.
void PrepareNewRow(ControlParts& parts);

// ---- Row operations that keep every other row's formats at its position ----
// Paints rows first..last in the colours of their positions and centres the check-box
// pictures there; the other rows are left alone, so the cost follows the rows painted. When
// the data row just above `first` does not show its colour yet (rows the host added and
// nothing painted since), the whole grid is repainted instead, as RepaintRowColors does. A
// grid-surface error passes to the caller.
void RepaintRows(ControlParts& parts, int first, int last);
// The decoration of PrepareNewRow: an empty, centred check box in every check-box column of
// row NewRowIndex. A grid-surface error passes to the caller.
void GiveNewRowEmptyCheckBoxes(ControlParts& parts);

// The GridRowColor and RowColor assignments: both store the value in both fields, repaint and
// report the change under their own name. A GridRowColor value outside 16 bits is stored in
// GridRowColor and then fails with an overflow error (PlatformError) before any painting.
void AssignGridRowColor(ControlParts& parts, int value);
void AssignRowColor(ControlParts& parts, short value);

} // namespace tamsel
