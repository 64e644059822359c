#pragma once
// The control's part in saving its settings with the host's window: initialising a newly
// placed control, writing its 37 settings into a property bag, and reading them back.
//
// Settings, in the order of the read step (key, kind, default, where the read puts it):
//   1 Font (font, the host's ambient font) grid      20 FocusRect (32-bit, 1) grid
//   2 BorderStyle (32-bit, 1) grid                   21 WordWrap (Boolean, False) grid
//   3 Appearance (32-bit, 1) grid                    22 FontFixed (font, ambient font) grid
//   4 Rows (32-bit, 2) grid                          23 Redraw (Boolean, True) grid
//   5 Cols (32-bit, 3) grid                          24 ForeColor (colour, 0x80000008) grid
//   6 MousePointer (32-bit, 0) grid                  25 GridLines (32-bit, 1) grid
//   7 RightToLeft (Boolean, False) grid              26 GridLinesFixed (32-bit, 2) grid
//   8 ScrollBars (32-bit, 3) grid                    27 GridLineWidth (16-bit, 1) grid
//   9 CalendarBackColor (colour, 0x80000005) picker  28 GridLineWidthFixed (16-bit, 1) grid
//  10 CalendarForeColor (colour, 0x80000012) picker  29 GridColor (colour, 0x80000012) grid
//  11 CalendarTitleBackColor (colour, 0xE0E0E0)      30 GridColorFixed (colour, 0xC0C0C0) grid
//  12 CalendarTitleForeColor (colour, 0x80000012)    31 GridRowColor (32-bit, 0) stored
//  13 CalendarTrailingForeColor (colour, 0x80000011) 32 AllowAddNew (Boolean, True) stored
//  14 AllowUserResizing (32-bit, 0) grid             33 AllowDelete (Boolean, True) stored
//  15 BackColor (colour, 0x80000005) grid            34 AllowSort (Boolean, True) stored
//  16 BackColorFixed (colour, 0x8000000F) grid       35 AllowUpdate (Boolean, True) stored
//  17 ForeColorFixed (colour, 0) grid                36 Tag (text, "") stored
//  18 BackColorSel (colour, 0x8000000D) grid         37 RowColor (16-bit, 0) stored
//  19 ForeColorSel (colour, 0x8000000E) grid
// In the bag: 32-bit values as int, 16-bit values as short, colours as unsigned int,
// Booleans as bool, texts as QString, fonts as QFont.

#include <QFont>
#include <QStringList>

namespace tamsel {

struct ControlParts;
class PropertyBag;

// A newly placed control: the stored fields get their defaults; the grid surface and the date
// picker keep what creation gave them.
void InitialiseSettings(ControlParts& parts);

// Applies the bag's settings in table order straight to the grid surface, the date picker and
// the stored fields: no change is reported, nothing is repainted, "Cols" changes the surface's
// column count only, "MousePointer" and "RightToLeft" reach the surface only, "AllowUpdate"
// locks nothing. A value that does not convert, or that the surface or the picker refuses,
// stops the step with a PlatformError naming the setting; later settings stay as they were.
void ReadSettings(ControlParts& parts, const PropertyBag& bag);

// Writes every setting with its current value and its default (values equal to their default
// are left out of the bag), in the write order.
void WriteSettings(ControlParts& parts, PropertyBag& bag);

// The font a setting falls back to: the font of the window that contains the control, or the
// application's font while it has no container.
QFont AmbientFont(const ControlParts& parts);

// The keys in the order of the read step, and in the order of the write step.
QStringList SettingKeysInReadOrder();
QStringList SettingKeysInWriteOrder();

} // namespace tamsel
