#pragma once
// The two stock check-box pictures of check-box cells: imgChecked (ticked box) and
// imgUnchecked (empty box). Cells tell them apart by identity, so each control holds exactly
// one of each for its whole life; only their images are drawn here.

#include <QPixmap>

namespace tamsel {

// Logical size of both pictures: 15 x 15 pixels (225 x 225 twips at 96 DPI).
inline constexpr int kCheckPictureSize = 15;

// Draws a check box of kCheckPictureSize logical pixels for a screen of the given device pixel
// ratio: the pixmap has size x ratio device pixels and carries the ratio, so it stays crisp on
// high-DPI screens and is laid out at its logical size.
QPixmap DrawCheckBoxPicture(bool checked, qreal devicePixelRatio);

} // namespace tamsel
