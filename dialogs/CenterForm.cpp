#include "dialogs/CenterForm.h"

#include "platform/host/HostServices.h"

#include <QWidget>

#include <cmath>

namespace tamsel {

namespace {

int centeredOffset(double freeTwips)
{
    // std::nearbyint rounds halves to the even neighbour in the default rounding mode;
    // integer division then cuts the half toward zero.
    const auto nearest = static_cast<long long>(std::nearbyint(freeTwips));
    return static_cast<int>(nearest / 2);
}

} // namespace

QPoint CenteredFormPosition(QSizeF screenTwips, QSizeF formTwips)
{
    return {centeredOffset(screenTwips.width() - formTwips.width()),
            centeredOffset(screenTwips.height() - formTwips.height())};
}

void CenterForm(QWidget& form, host::HostServices& host)
{
    const double twipsX = host.TwipsPerPixelX();
    const double twipsY = host.TwipsPerPixelY();
    const QSize screen = host.ScreenSizePixels();
    // The outer size: a window that was never shown has no frame yet, so its frame size is
    // its own size.
    const QSize outer = form.frameGeometry().size();
    const QPoint twips = CenteredFormPosition(QSizeF(screen.width() * twipsX, screen.height() * twipsY),
                                              QSizeF(outer.width() * twipsX, outer.height() * twipsY));
    form.move(static_cast<int>(std::lround(twips.x() / twipsX)),
              static_cast<int>(std::lround(twips.y() / twipsY)));
}

} // namespace tamsel
