#pragma once
// Row colouring: odd data rows white, even data rows in the colour of the chosen scheme, the
// header row bold, check-box pictures centred. Two whole-grid passes (PaintRowColors after
// loads, column-count and scheme changes; RepaintRowColors after single rows changed) and
// PrepareNewRow for a row just appended.

#include "control/GridEnums.h"

namespace tamsel {

class VantrelGrid;

// 0x00BBGGRR colour of the odd data rows, whatever the grid's BackColor is.
inline constexpr int kOddRowColor = 0xFFFFFF;

// The even-row colour of a scheme (0x00BBGGRR); any value that is not a scheme gives black (0).
constexpr int SchemeColor(int gridRowColor)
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

// Number of schemes: values 0 to kSchemeCount - 1.
inline constexpr int kSchemeCount = 8;

} // namespace tamsel
