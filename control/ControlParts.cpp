/*
 * Gives the control's subsystems their shared helpers: message boxes owned by the control,
 * conversion between twips and pixels at the host's scale, and the signals sent to the control's
 * user.
 */
#include "control/ControlParts.h"

#include "control/VantrelGrid.h"

#include <QFont>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tamsel {

host::MessageAnswer ControlParts::Warn(const QString& text, host::MessageButtons buttons, const QString& title,
                                       host::DefaultButton defaultButton) const
{
    host::MessageBoxRequest request;
    request.text = text;
    request.title = title;
    request.icon = host::MessageIcon::Exclamation;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return Host().ShowMessage(request, &owner);
}

// Rounds to the nearest pixel, so converting back may not restore the value: at 15 twips per
// pixel, 100 twips become 7 pixels, which read back as 105.
int ControlParts::TwipsToPixelsX(double twips) const
{
    return static_cast<int>(std::lround(twips / Host().TwipsPerPixelX()));
}

int ControlParts::TwipsToPixelsY(double twips) const
{
    return static_cast<int>(std::lround(twips / Host().TwipsPerPixelY()));
}

int ControlParts::PixelsToTwipsX(double pixels) const
{
    return static_cast<int>(std::lround(pixels * Host().TwipsPerPixelX()));
}

int ControlParts::PixelsToTwipsY(double pixels) const
{
    return static_cast<int>(std::lround(pixels * Host().TwipsPerPixelY()));
}

QRect ControlParts::TwipsGeometry(const QWidget& widget) const
{
    const QRect pixels = widget.geometry();
    return {PixelsToTwipsX(pixels.x()), PixelsToTwipsY(pixels.y()), PixelsToTwipsX(pixels.width()),
            PixelsToTwipsY(pixels.height())};
}

void ControlParts::SetTwipsGeometry(QWidget& widget, int left, int top, int width, int height) const
{
    // A negative width or height becomes 0, while left and top may stay negative.
    const QRect pixels(TwipsToPixelsX(left), TwipsToPixelsY(top), std::max(0, TwipsToPixelsX(width)),
                       std::max(0, TwipsToPixelsY(height)));
    if (widget.geometry() != pixels)
        widget.setGeometry(pixels);
}

int ControlParts::TextHeightTwips(const QString& text) const
{
    // A fractional height is rounded up to a whole pixel first, so the text is not cut off.
    return PixelsToTwipsY(std::ceil(Host().MeasureText(text, owner.font()).height()));
}

void ControlParts::ReportPropertyChange(const QString& name) const
{
    emit owner.PropertyChanged(name);
}

void ControlParts::PassToCaller(const QString& description)
{
    // Stored before the signal, so that a directly connected handler can already read it.
    lastError = description;
    emit owner.ErrorPassed(description);
}

} // namespace tamsel
