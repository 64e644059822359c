#pragma once
// Places a dialog in the middle of the screen, as the control's dialogs do when they load.

#include <QPoint>
#include <QSizeF>

class QWidget;

namespace tamsel::host {
class HostServices;
}

namespace tamsel {

// The top-left corner, in twips, of a form whose outer size (frame and caption included) is
// formTwips on a screen of screenTwips: each free extent rounded to the nearest whole twip
// (halves to the even neighbour), then halved with the quotient cut toward zero. A form larger
// than the screen gets a negative position.
QPoint CenteredFormPosition(QSizeF screenTwips, QSizeF formTwips);

// Moves form (a top-level window) to the middle of the host's screen.
void CenterForm(QWidget& form, host::HostServices& host);

} // namespace tamsel
