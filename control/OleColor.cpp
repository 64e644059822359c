/*
 * Converts a colour number of the public API to a QColor, with the top bit choosing between
 * literal channels and a palette lookup. The result is a plain colour, so a system colour has to
 * be converted again after the palette changes.
 */
#include "control/OleColor.h"

namespace tamsel {

QColor OleColorToQColor(unsigned int value, const QPalette& palette)
{
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    if ((value & 0x80000000u) == 0)
        return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    // The low byte alone picks the role, so 0x80000005 yields the Base colour.
    switch (value & 0xFFu) {
    case 0: return palette.color(QPalette::Button);
    case 1: return palette.color(QPalette::Window);
    case 2: return palette.color(QPalette::Highlight);
    case 3: return palette.color(QPalette::Mid);
    case 4: return palette.color(QPalette::Window);
    case 5: return palette.color(QPalette::Base);
    case 6: return palette.color(QPalette::Shadow);
    case 7: return palette.color(QPalette::WindowText);
    case 8: return palette.color(QPalette::Text);
    case 9: return palette.color(QPalette::HighlightedText);
    case 10: return palette.color(QPalette::Mid);
    case 11: return palette.color(QPalette::Midlight);
    case 12: return palette.color(QPalette::Dark);
    case 13: return palette.color(QPalette::Highlight);
    case 14: return palette.color(QPalette::HighlightedText);
    case 15: return palette.color(QPalette::Button);
    case 16: return palette.color(QPalette::Dark);
    // The one entry taken from the disabled colour group.
    case 17: return palette.color(QPalette::Disabled, QPalette::Text);
    case 18: return palette.color(QPalette::ButtonText);
    case 19: return palette.color(QPalette::WindowText);
    case 20: return palette.color(QPalette::Light);
    case 21: return palette.color(QPalette::Shadow);
    case 22: return palette.color(QPalette::Midlight);
    case 23: return palette.color(QPalette::ToolTipText);
    case 24: return palette.color(QPalette::ToolTipBase);
    // Indexes above 24 fall back to the normal window text colour.
    default: return palette.color(QPalette::WindowText);
    }
}

} // namespace tamsel
