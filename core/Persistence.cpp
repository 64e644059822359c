/*
 * Moves the control's settings between a property bag and the live grid surface, date picker and
 * stored fields. One table drives both directions: each entry pairs a key with functions that give
 * its default, apply a value and fetch the current one. ReadSettings walks the table from top to
 * bottom and converts each value before applying it, while WriteSettings follows a separate list
 * of table indices so that its order can differ. The child controls must exist before either runs,
 * because the table's functions dereference the grid and picker pointers unchecked.
 */
#include "core/Persistence.h"

#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "core/PropertyBag.h"
#include "core/SurfaceValues.h"
#include "platform/common/PlatformError.h"
#include "platform/grid/GridSurface.h"
#include "platform/widgets/DateCtrl.h"

#include <QApplication>

#include <array>

namespace tamsel {

namespace {

// Selects the converter on the read side alone. When writing, the type comes from the entry's
// current function, so the two have to agree: an Int16 entry pairs with int16() and a Color entry
// with color().
enum class Kind { Font, Int32, Int16, Bool, Color, Text };

// One persisted setting: its key and kind, its default, how the read step applies a value
// and where the write step takes the current value from.
struct Setting {
    // The table's size is fixed, so an entry missing from its initialiser would still compile and
    // leave a null key and null function pointers here.
    const char* key;
    Kind kind;
    // Takes the parts because the two font defaults are looked up at the moment of the call; the
    // other defaults ignore the argument.
    QVariant (*defaultValue)(const ControlParts&);
    void (*apply)(ControlParts&, const QVariant&);
    QVariant (*current)(const ControlParts&);
};

// Constness of the parts does not extend to the objects their pointers lead to, so one accessor
// serves both the apply functions, which change the grid, and the current functions, which get a
// const ControlParts.
grid::GridSurface& surface(const ControlParts& p) { return *p.flxGrid; }
DateCtrl& picker(const ControlParts& p) { return *p.editors->DateCtrl; }

// The value of a bag entry converted to the setting's kind, in the bag's QVariant form.
QVariant convert(const Setting& s, const QVariant& value)
{
    const QString what = QString("the saved setting \"%1\"").arg(QString::fromLatin1(s.key));
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added without a converter.
    switch (s.kind) {
    case Kind::Font: return VariantToFont(value, what);
    case Kind::Int32: return VariantToInt32(value, what);
    case Kind::Int16: return QVariant::fromValue(VariantToInt16(value, what));
    case Kind::Bool: return VariantToBool(value, what);
    case Kind::Color: return QVariant::fromValue(VariantToColor(value, what));
    case Kind::Text: return VariantToText(value, what);
    }
    return value;
}

// Shorthands for the table below.
QVariant int32(int v) { return v; }
// A plain conversion to QVariant would widen the short to int; fromValue keeps the 16-bit type.
QVariant int16(short v) { return QVariant::fromValue(v); }
// Colours stay unsigned because values such as 0x80000005 (2147483653) exceed the largest 32-bit
// int, 2147483647.
QVariant color(unsigned int v) { return QVariant::fromValue(v); }
// Enumerated grid properties are saved as 32-bit values but handed to the surface as a short. The
// narrowing runs inside the try block of ReadSettings, so a PlatformError raised by it is reported
// with the setting's name.
short shortOf(const char* key, const QVariant& v) { return ToInt16(key, v.toInt()); }

// Expands to a captureless lambda, which converts to the plain function pointer that the table
// stores.
#define CONSTANT(value) [](const ControlParts&) -> QVariant { return value; }

// Rows 1 to 37, in the order of the read step.
const std::array<Setting, 37> kSettings = {{
    {"Font", Kind::Font, [](const ControlParts& p) -> QVariant { return AmbientFont(p); },
     [](ControlParts& p, const QVariant& v) { surface(p).SetFont(v.value<QFont>()); },
     [](const ControlParts& p) -> QVariant { return surface(p).Font(); }},
    {"BorderStyle", Kind::Int32, CONSTANT(int32(BorderStyleFixed)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetBorderStyle(shortOf("BorderStyle", v)); },
     [](const ControlParts& p) -> QVariant { return int32(surface(p).BorderStyle()); }},
    {"Appearance", Kind::Int32, CONSTANT(int32(GridStyleThreeD)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetAppearance(shortOf("Appearance", v)); },
     [](const ControlParts& p) -> QVariant { return int32(surface(p).Appearance()); }},
    {"Rows", Kind::Int32, CONSTANT(int32(2)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetRows(v.toInt()); },
     [](const ControlParts& p) -> QVariant { return int32(surface(p).Rows()); }},
    {"Cols", Kind::Int32, CONSTANT(int32(3)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetCols(v.toInt()); },
     [](const ControlParts& p) -> QVariant { return int32(surface(p).Cols()); }},
    {"MousePointer", Kind::Int32, CONSTANT(int32(GridMouseDefault)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetMousePointer(shortOf("MousePointer", v)); },
     [](const ControlParts& p) -> QVariant { return int32(surface(p).MousePointer()); }},
    {"RightToLeft", Kind::Bool, CONSTANT(false),
     [](ControlParts& p, const QVariant& v) { surface(p).SetRightToLeft(v.toBool()); },
     [](const ControlParts& p) -> QVariant { return surface(p).RightToLeft(); }},
    {"ScrollBars", Kind::Int32, CONSTANT(int32(GridScrollBoth)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetScrollBars(shortOf("ScrollBars", v)); },
     [](const ControlParts& p) -> QVariant { return int32(surface(p).ScrollBars()); }},
    {"CalendarBackColor", Kind::Color, CONSTANT(color(0x80000005u)),
     [](ControlParts& p, const QVariant& v) { picker(p).SetCalendarBackColor(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(picker(p).CalendarBackColor()); }},
    {"CalendarForeColor", Kind::Color, CONSTANT(color(0x80000012u)),
     [](ControlParts& p, const QVariant& v) { picker(p).SetCalendarForeColor(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(picker(p).CalendarForeColor()); }},
    {"CalendarTitleBackColor", Kind::Color, CONSTANT(color(0xE0E0E0u)),
     [](ControlParts& p, const QVariant& v) { picker(p).SetCalendarTitleBackColor(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(picker(p).CalendarTitleBackColor()); }},
    {"CalendarTitleForeColor", Kind::Color, CONSTANT(color(0x80000012u)),
     [](ControlParts& p, const QVariant& v) { picker(p).SetCalendarTitleForeColor(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(picker(p).CalendarTitleForeColor()); }},
    {"CalendarTrailingForeColor", Kind::Color, CONSTANT(color(0x80000011u)),
     [](ControlParts& p, const QVariant& v) { picker(p).SetCalendarTrailingForeColor(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(picker(p).CalendarTrailingForeColor()); }},
    {"AllowUserResizing", Kind::Int32, CONSTANT(int32(GridResizeNone)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetAllowUserResizing(shortOf("AllowUserResizing", v)); },
     [](const ControlParts& p) -> QVariant { return int32(surface(p).AllowUserResizing()); }},
    {"BackColor", Kind::Color, CONSTANT(color(0x80000005u)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetBackColor(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(surface(p).BackColor()); }},
    {"BackColorFixed", Kind::Color, CONSTANT(color(0x8000000Fu)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetBackColorFixed(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(surface(p).BackColorFixed()); }},
    {"ForeColorFixed", Kind::Color, CONSTANT(color(0u)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetForeColorFixed(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(surface(p).ForeColorFixed()); }},
    {"BackColorSel", Kind::Color, CONSTANT(color(0x8000000Du)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetBackColorSel(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(surface(p).BackColorSel()); }},
    {"ForeColorSel", Kind::Color, CONSTANT(color(0x8000000Eu)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetForeColorSel(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(surface(p).ForeColorSel()); }},
    {"FocusRect", Kind::Int32, CONSTANT(int32(GridFocusLight)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetFocusRect(shortOf("FocusRect", v)); },
     [](const ControlParts& p) -> QVariant { return int32(surface(p).FocusRect()); }},
    {"WordWrap", Kind::Bool, CONSTANT(false),
     [](ControlParts& p, const QVariant& v) { surface(p).SetWordWrap(v.toBool()); },
     [](const ControlParts& p) -> QVariant { return surface(p).WordWrap(); }},
    {"FontFixed", Kind::Font, [](const ControlParts& p) -> QVariant { return AmbientFont(p); },
     [](ControlParts& p, const QVariant& v) { surface(p).SetFontFixed(v.value<QFont>()); },
     [](const ControlParts& p) -> QVariant { return surface(p).FontFixed(); }},
    {"Redraw", Kind::Bool, CONSTANT(true),
     [](ControlParts& p, const QVariant& v) { surface(p).SetRedraw(v.toBool()); },
     [](const ControlParts& p) -> QVariant { return surface(p).Redraw(); }},
    {"ForeColor", Kind::Color, CONSTANT(color(0x80000008u)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetForeColor(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(surface(p).ForeColor()); }},
    {"GridLines", Kind::Int32, CONSTANT(int32(GridLineFlat)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetGridLines(shortOf("GridLines", v)); },
     [](const ControlParts& p) -> QVariant { return int32(surface(p).GridLines()); }},
    {"GridLinesFixed", Kind::Int32, CONSTANT(int32(GridLineInset)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetGridLinesFixed(shortOf("GridLinesFixed", v)); },
     [](const ControlParts& p) -> QVariant { return int32(surface(p).GridLinesFixed()); }},
    {"GridLineWidth", Kind::Int16, CONSTANT(int16(1)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetGridLineWidth(v.value<short>()); },
     [](const ControlParts& p) -> QVariant { return int16(surface(p).GridLineWidth()); }},
    {"GridLineWidthFixed", Kind::Int16, CONSTANT(int16(1)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetGridLineWidthFixed(v.value<short>()); },
     [](const ControlParts& p) -> QVariant { return int16(surface(p).GridLineWidthFixed()); }},
    {"GridColor", Kind::Color, CONSTANT(color(0x80000012u)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetGridColor(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(surface(p).GridColor()); }},
    {"GridColorFixed", Kind::Color, CONSTANT(color(0xC0C0C0u)),
     [](ControlParts& p, const QVariant& v) { surface(p).SetGridColorFixed(v.toUInt()); },
     [](const ControlParts& p) -> QVariant { return color(surface(p).GridColorFixed()); }},
    {"GridRowColor", Kind::Int32, CONSTANT(int32(WhiteWhite)),
     [](ControlParts& p, const QVariant& v) { p.state.GridRowColor = static_cast<RowColorOption>(v.toInt()); },
     [](const ControlParts& p) -> QVariant { return int32(p.state.GridRowColor); }},
    {"AllowAddNew", Kind::Bool, CONSTANT(true),
     [](ControlParts& p, const QVariant& v) { p.state.AllowAddNew = v.toBool(); },
     [](const ControlParts& p) -> QVariant { return p.state.AllowAddNew; }},
    {"AllowDelete", Kind::Bool, CONSTANT(true),
     [](ControlParts& p, const QVariant& v) { p.state.AllowDelete = v.toBool(); },
     [](const ControlParts& p) -> QVariant { return p.state.AllowDelete; }},
    {"AllowSort", Kind::Bool, CONSTANT(true),
     [](ControlParts& p, const QVariant& v) { p.state.AllowSort = v.toBool(); },
     [](const ControlParts& p) -> QVariant { return p.state.AllowSort; }},
    {"AllowUpdate", Kind::Bool, CONSTANT(true),
     [](ControlParts& p, const QVariant& v) { p.state.AllowUpdate = v.toBool(); },
     [](const ControlParts& p) -> QVariant { return p.state.AllowUpdate; }},
    {"Tag", Kind::Text, CONSTANT(QString()),
     [](ControlParts& p, const QVariant& v) { p.state.Tag = v.toString(); },
     [](const ControlParts& p) -> QVariant { return p.state.Tag; }},
    {"RowColor", Kind::Int16, CONSTANT(int16(0)),
     [](ControlParts& p, const QVariant& v) { p.state.RowColor = v.value<short>(); },
     [](const ControlParts& p) -> QVariant { return int16(p.state.RowColor); }},
}};

#undef CONSTANT

// Table rows (0-based) in the order of the write step: "Font", "BorderStyle", "Appearance",
// "MousePointer", "RightToLeft", "Rows", "Cols", "ScrollBars", then rows 9 to 37.
constexpr std::array<int, 37> kWriteOrder = {0,  1,  2,  5,  6,  3,  4,  7,  8,  9,  10, 11, 12,
                                             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                             26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};

// Every setting is written exactly once.
constexpr bool IsPermutationOfRows(const std::array<int, 37>& order)
{
    // With exactly 37 entries, all within 0 to 36 and none repeated, every row must occur once, so
    // no final search for gaps is needed.
    std::array<bool, 37> seen{};
    for (const int row : order) {
        // The range tests come first so that a bad index is rejected before it is used on seen. If
        // the list held 5 twice, the second 5 would find seen[5] true and the result would be
        // false.
        if (row < 0 || row >= 37 || seen[static_cast<std::size_t>(row)])
            return false;
        seen[static_cast<std::size_t>(row)] = true;
    }
    return true;
}
// Breaks the build instead of losing a setting on save. A list left one entry short is caught too,
// because the missing entry becomes a second 0. Adding a setting means raising the 37s of the
// table, the list and the function together.
static_assert(IsPermutationOfRows(kWriteOrder));

} // namespace

// Looked up afresh at each read and write. A grid font equal to it is left out of the bag, so a
// later read gives that grid whatever font its container has by then.
QFont AmbientFont(const ControlParts& parts)
{
    const QWidget* container = parts.owner.parentWidget();
    return container ? container->font() : QApplication::font();
}

// These values repeat the defaults of the last seven table entries and must stay in step with
// them: if AllowSort began as false here, a newly placed control would save it as a difference
// from the default true. The fields are set directly, without the repaint that AssignGridRowColor
// and AssignRowColor bring.
void InitialiseSettings(ControlParts& parts)
{
    ControlState& s = parts.state;
    s.GridRowColor = WhiteWhite;
    s.AllowAddNew = true;
    s.AllowDelete = true;
    s.AllowSort = true;
    s.AllowUpdate = true;
    s.Tag = QString();
    s.RowColor = 0;
}

// A key absent from the bag still has its default applied, so reading an empty bag resets the
// settings rather than leaving them alone. There is no rollback: entries applied before a failure
// keep their new values.
void ReadSettings(ControlParts& parts, const PropertyBag& bag)
{
    for (const Setting& s : kSettings) {
        const QString key = QString::fromLatin1(s.key);
        // Conversion stays outside the try block because convert already passes the setting's name
        // to the converters; inside, their errors would be wrapped in a second message. The
        // default is converted as well, so both sources reach apply in the same form.
        const QVariant value = convert(s, bag.ReadProperty(key, s.defaultValue(parts)));
        try {
            s.apply(parts, value);
        } catch (const PlatformError& e) {
            // An error from the grid or picker need not say which setting caused it, so the key is
            // put in front of its description. Other exception types pass through unchanged.
            throw PlatformError(QString("The saved setting \"%1\" could not be applied: %2")
                                    .arg(key, QString::fromStdString(e.description()))
                                    .toStdString());
        }
    }
}

// Leaves the choice of what to store to the bag. With MemoryPropertyBag, a Rows value of 2 removes
// any earlier "Rows" entry, while a value of 10 is stored.
void WriteSettings(ControlParts& parts, PropertyBag& bag)
{
    for (const int row : kWriteOrder) {
        // The compile-time check keeps each index within 0 to 36, so at() does not throw here.
        const Setting& s = kSettings.at(static_cast<size_t>(row));
        bag.WriteProperty(QString::fromLatin1(s.key), s.current(parts), s.defaultValue(parts));
    }
}

QStringList SettingKeysInReadOrder()
{
    QStringList keys;
    for (const Setting& s : kSettings)
        keys << QString::fromLatin1(s.key);
    return keys;
}

// Looks each index up in the table: the fourth index is 5, which makes "MousePointer" the fourth
// key, where the read order has "Rows".
QStringList SettingKeysInWriteOrder()
{
    QStringList keys;
    for (const int row : kWriteOrder)
        keys << QString::fromLatin1(kSettings.at(static_cast<size_t>(row)).key);
    return keys;
}

} // namespace tamsel
