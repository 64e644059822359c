/*
 * Converts between twips and pixels by one division or multiplication per axis and rounds with
 * lround, halves away from zero. A round trip need not return the starting value: at 15 twips per
 * pixel, 100 twips become 7 pixels, and those are 105 twips.
 */
#include "platform/host/Twips.h"

#include "platform/host/HostServices.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tamsel::host {

int TwipsToPixelsX(HostServices& host, double twips)
{
    return static_cast<int>(std::lround(twips / host.TwipsPerPixelX()));
}

int TwipsToPixelsY(HostServices& host, double twips)
{
    return static_cast<int>(std::lround(twips / host.TwipsPerPixelY()));
}

int PixelsToTwipsX(HostServices& host, double pixels)
{
    return static_cast<int>(std::lround(pixels * host.TwipsPerPixelX()));
}

int PixelsToTwipsY(HostServices& host, double pixels)
{
    return static_cast<int>(std::lround(pixels * host.TwipsPerPixelY()));
}

QRect TwipsGeometry(HostServices& host, const QWidget& widget)
{
    const QRect pixels = widget.geometry();
    return {PixelsToTwipsX(host, pixels.x()), PixelsToTwipsY(host, pixels.y()), PixelsToTwipsX(host, pixels.width()),
            PixelsToTwipsY(host, pixels.height())};
}

void SetTwipsGeometry(HostServices& host, QWidget& widget, int left, int top, int width, int height)
{
    const QRect pixels(TwipsToPixelsX(host, left), TwipsToPixelsY(host, top), std::max(0, TwipsToPixelsX(host, width)),
                       std::max(0, TwipsToPixelsY(host, height)));
    if (widget.geometry() != pixels)
        widget.setGeometry(pixels);
}

int TextHeightTwips(HostServices& host, const QString& text, const QFont& font)
{
    // The height goes up to a whole pixel before conversion, so the text is not cut off: 12.3
    // pixels count as 13, or 195 twips at 15 per pixel.
    return PixelsToTwipsY(host, std::ceil(host.MeasureText(text, font).height()));
}

} // namespace tamsel::host
