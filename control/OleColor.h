#pragma once
// Colours as the public API exchanges them: 0x00BBGGRR (red in the low byte), or with the top
// bit set a system colour whose index is in the low byte, painted with the matching palette
// role (the same table the grid surface uses).

#include <QColor>
#include <QPalette>

namespace tamsel {

QColor OleColorToQColor(unsigned int value, const QPalette& palette);

} // namespace tamsel
