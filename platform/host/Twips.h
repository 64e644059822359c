#pragma once
// Twips (1/1440 inch) and the screen's pixels, through the host services' twips per pixel:
// the one conversion the control and its child widgets share. Results round to the nearest
// pixel or twip.

#include <QRect>
#include <QString>

class QFont;
class QWidget;

namespace tamsel::host {

class HostServices;

int TwipsToPixelsX(HostServices& host, double twips);
int TwipsToPixelsY(HostServices& host, double twips);
int PixelsToTwipsX(HostServices& host, double pixels);
int PixelsToTwipsY(HostServices& host, double pixels);

// A widget's geometry in twips (left, top, width, height), read and written. Sizes below zero
// are given to the window system as zero; a geometry that does not change is not set again.
QRect TwipsGeometry(HostServices& host, const QWidget& widget);
void SetTwipsGeometry(HostServices& host, QWidget& widget, int left, int top, int width, int height);

// Height in twips of one line of text in the given font.
int TextHeightTwips(HostServices& host, const QString& text, const QFont& font);

} // namespace tamsel::host
