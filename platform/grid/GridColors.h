#pragma once
// Colour values of the grid's API (0x00BBGGRR, or 0x800000nn for system colour nn) and the
// QColor they paint with.

#include <QColor>
#include <QPalette>

namespace tamsel::grid {

constexpr unsigned int kSystemColorFlag = 0x80000000u;
constexpr unsigned int SystemColor(unsigned int index) { return kSystemColorFlag | index; }

// True for a plain RGB value or a known system colour index.
bool IsValidColor(unsigned int color);
QColor ToQColor(unsigned int color, const QPalette& palette);

} // namespace tamsel::grid
