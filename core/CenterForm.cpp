#include "core/CenterForm.h"

#include "platform/host/HostServices.h"

#include <QWidget>
#include <QWindow>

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
    // The outer size, frame and caption included. A window that was never shown has no frame
    // yet: its platform window is made now and asked for the margins the frame will have.
    QSize outer = form.frameGeometry().size();
    if (!form.isVisible()) {
        form.winId();
        if (const QWindow* window = form.windowHandle()) {
            const QMargins frame = window->frameMargins();
            outer = form.size().grownBy(frame);
        }
    }
    const QPoint twips = CenteredFormPosition(QSizeF(screen.width() * twipsX, screen.height() * twipsY),
                                              QSizeF(outer.width() * twipsX, outer.height() * twipsY));
    form.move(static_cast<int>(std::lround(twips.x() / twipsX)),
              static_cast<int>(std::lround(twips.y() / twipsY)));
}

} // namespace tamsel
