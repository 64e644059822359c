// The public properties with behaviour of their own, the date picker's calendar, the stored
// flags, and the persistence entry points the host calls.
#include "control/PropertyAccess.h"
#include "control/VantrelGrid.h"
#include "core/EditorWidgets.h"
#include "core/Persistence.h"
#include "core/RowColors.h"
#include "core/SurfaceValues.h"
#include "platform/grid/MousePointer.h"
#include "platform/widgets/DateCtrl.h"

#include <QComboBox>
#include <QLineEdit>

namespace tamsel {

using grid::GridSurface;

namespace {

// Dereferences both pointers unchecked, so the editors must have been created before any calendar
// property is used.
DateCtrl& picker(ControlParts& parts)
{
    return *parts.editors->DateCtrl;
}

// A calendar colour: set on the date picker, then reported; an error passes to the caller.
template <class Set>
void assignCalendarColor(ControlParts& parts, const char* name, Set&& set)
{
    // The report comes after the set in the same guarded block, so a picker that throws leaves no
    // change announced.
    AtBoundaryVoid(parts, [&] {
        set(picker(parts));
        parts.ReportPropertyChange(QString::fromLatin1(name));
    });
}

// A stored field: assigned, then reported.
template <class T>
void assignStored(ControlParts& parts, T& field, const T& value, const char* name)
{
    // The change is reported even when the new value equals the old one. The block uses the field
    // and the value by reference.
    AtBoundaryVoid(parts, [&] {
        field = value;
        parts.ReportPropertyChange(QString::fromLatin1(name));
    });
}

// Name of the dynamic Qt property that keeps an editor's pointer code.
const char* const kPointerProperty = "MousePointer";

void setDirection(QWidget* widget, bool rightToLeft)
{
    widget->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

} // namespace

// The code is stored on the widget beside the cursor it leads to, because ChildMousePointer has to
// return the number itself and a cursor shape need not lead back to one code.
void SetChildMousePointer(QWidget& widget, int pointer)
{
    widget.setProperty(kPointerProperty, pointer);
    if (pointer == 0)
        widget.unsetCursor();  // the window's own pointer
    else
        widget.setCursor(grid::CursorShapeOfPointer(pointer));
}

int ChildMousePointer(const QWidget& widget)
{
    // A widget that was never given a pointer has no such property; the invalid variant converts
    // to 0, the same code that stands for the window's own pointer.
    return widget.property(kPointerProperty).toInt();
}

// ---- Date picker ------------------------------------------------------------------------

unsigned int VantrelGrid::CalendarBackColor() const
{
    // The date picker holds the value and no copy is kept in the state record, so the calendar
    // getters ask the picker each time.
    return AtBoundary(*parts_, [&] { return picker(*parts_).CalendarBackColor(); });
}

void VantrelGrid::SetCalendarBackColor(unsigned int value)
{
    // The text is the name that PropertyChanged carries to its listeners, so it has to match the
    // public property.
    assignCalendarColor(*parts_, "CalendarBackColor", [&](DateCtrl& d) { d.SetCalendarBackColor(value); });
}

unsigned int VantrelGrid::CalendarForeColor() const
{
    return AtBoundary(*parts_, [&] { return picker(*parts_).CalendarForeColor(); });
}

void VantrelGrid::SetCalendarForeColor(unsigned int value)
{
    assignCalendarColor(*parts_, "CalendarForeColor", [&](DateCtrl& d) { d.SetCalendarForeColor(value); });
}

unsigned int VantrelGrid::CalendarTitleBackColor() const
{
    return AtBoundary(*parts_, [&] { return picker(*parts_).CalendarTitleBackColor(); });
}

void VantrelGrid::SetCalendarTitleBackColor(unsigned int value)
{
    assignCalendarColor(*parts_, "CalendarTitleBackColor", [&](DateCtrl& d) { d.SetCalendarTitleBackColor(value); });
}

unsigned int VantrelGrid::CalendarTitleForeColor() const
{
    return AtBoundary(*parts_, [&] { return picker(*parts_).CalendarTitleForeColor(); });
}

void VantrelGrid::SetCalendarTitleForeColor(unsigned int value)
{
    assignCalendarColor(*parts_, "CalendarTitleForeColor", [&](DateCtrl& d) { d.SetCalendarTitleForeColor(value); });
}

unsigned int VantrelGrid::CalendarTrailingForeColor() const
{
    return AtBoundary(*parts_, [&] { return picker(*parts_).CalendarTrailingForeColor(); });
}

void VantrelGrid::SetCalendarTrailingForeColor(unsigned int value)
{
    assignCalendarColor(*parts_, "CalendarTrailingForeColor",
                        [&](DateCtrl& d) { d.SetCalendarTrailingForeColor(value); });
}

QDate VantrelGrid::CalendarMaxDate() const
{
    return AtBoundary(*parts_, [&] { return picker(*parts_).MaxDate(); });
}

void VantrelGrid::SetCalendarMaxDate(const QDate& value)
{
    // The two date limits go through WithWarningVoid, unlike the calendar colours, which use
    // AtBoundaryVoid. The report follows the set, so a limit that makes the picker throw is not
    // announced.
    WithWarningVoid(*parts_, [&] {
        picker(*parts_).SetMaxDate(value);
        parts_->ReportPropertyChange(QStringLiteral("CalendarMaxDate"));
    });
}

QDate VantrelGrid::CalendarMinDate() const
{
    return AtBoundary(*parts_, [&] { return picker(*parts_).MinDate(); });
}

void VantrelGrid::SetCalendarMinDate(const QDate& value)
{
    WithWarningVoid(*parts_, [&] {
        picker(*parts_).SetMinDate(value);
        parts_->ReportPropertyChange(QStringLiteral("CalendarMinDate"));
    });
}

// ---- Members with their own behaviour ---------------------------------------------------

MousePointerConst VantrelGrid::MousePointer() const
{
    // The grid surface is the one asked; the codes stored on the editors are not consulted.
    return ReadGrid(*parts_, [](GridSurface& g) { return static_cast<MousePointerConst>(g.MousePointer()); });
}

void VantrelGrid::SetMousePointer(MousePointerConst value)
{
    AtBoundaryVoid(*parts_, [&] {
        // The surface takes 16-bit pointer codes, so a wider value fails at its first step.
        parts_->flxGrid->SetMousePointer(ToInt16("MousePointer", value));
        // Reached only after the surface has taken the code, so a value outside 16 bits leaves the
        // editors as they were. For example, 70000 fails in the conversion above, before any
        // pointer changes.
        SetChildMousePointer(*parts_->editors->ComboCtrl, ToInt16("MousePointer", value));
        SetChildMousePointer(picker(*parts_), value);
        parts_->ReportPropertyChange(QStringLiteral("MousePointer"));
    });
}

bool VantrelGrid::RightToLeft() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.RightToLeft(); });
}

void VantrelGrid::SetRightToLeft(bool value)
{
    AtBoundaryVoid(*parts_, [&] {
        EditorWidgets& e = *parts_->editors;
        // The grid comes first and the editors follow, so that text is edited in the same
        // direction as the cells show it. RightToLeft() reads the grid alone, so the editors must
        // be kept in step here.
        parts_->flxGrid->SetRightToLeft(value);
        setDirection(e.ComboCtrl, value);
        setDirection(e.TextCtrl, value);
        setDirection(e.ComboText, value);
        setDirection(e.DateText, value);
        parts_->ReportPropertyChange(QStringLiteral("RightToLeft"));
    });
}

int VantrelGrid::Rows() const
{
    // While a row stream is running, the count needs all the rows, so this read can make the
    // stream deliver every remaining record first and may take as long as the rest of the load.
    return ReadGrid(*parts_, [](GridSurface& g) { return g.Rows(); });
}

void VantrelGrid::SetRows(int value)
{
    // The count includes the heading row: 11 means row 0 and ten rows below it. One fixed row and
    // one fixed column are set again with each change, so any other fixed counts do not survive
    // it.
    AssignGridSetting(*parts_, "Rows", [&](GridSurface& g) {
        g.SetRows(value);
        g.SetFixedRows(1);
        g.SetFixedCols(1);
    });
}

QString VantrelGrid::Text() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.Text(); });
}

void VantrelGrid::SetText(const QString& value)
{
    AssignGridSetting(*parts_, "Text", [&](GridSurface& g) { g.SetText(value); });
}

bool VantrelGrid::AllowAddNew() const
{
    return parts_->state.AllowAddNew;
}

void VantrelGrid::SetAllowAddNew(bool value)
{
    // Only stores the permission and reports it; the grid itself is not touched. The same holds
    // for AllowDelete, AllowSort and Tag.
    assignStored(*parts_, parts_->state.AllowAddNew, value, "AllowAddNew");
}

bool VantrelGrid::AllowDelete() const
{
    return parts_->state.AllowDelete;
}

void VantrelGrid::SetAllowDelete(bool value)
{
    assignStored(*parts_, parts_->state.AllowDelete, value, "AllowDelete");
}

bool VantrelGrid::AllowSort() const
{
    return parts_->state.AllowSort;
}

void VantrelGrid::SetAllowSort(bool value)
{
    assignStored(*parts_, parts_->state.AllowSort, value, "AllowSort");
}

QString VantrelGrid::Tag() const
{
    return parts_->state.Tag;
}

void VantrelGrid::SetTag(const QString& value)
{
    assignStored(*parts_, parts_->state.Tag, value, "Tag");
}

RowColorOption VantrelGrid::GridRowColor() const
{
    return parts_->state.GridRowColor;
}

void VantrelGrid::SetGridRowColor(RowColorOption value)
{
    // Goes through a function of its own and not assignStored, which would change the stored
    // scheme and do nothing more.
    AtBoundaryVoid(*parts_, [&] { AssignGridRowColor(*parts_, value); });
}

short VantrelGrid::RowColor() const
{
    return parts_->state.RowColor;
}

void VantrelGrid::SetRowColor(short value)
{
    AtBoundaryVoid(*parts_, [&] { AssignRowColor(*parts_, value); });
}

bool VantrelGrid::IsBoundGrid() const
{
    // A plain read of the state record, with no setter beside it: callers can ask whether the grid
    // is bound but cannot change that here.
    return parts_->state.IsBound;
}

bool VantrelGrid::IsRecordSave() const
{
    return parts_->state.RecordSaved;
}

void VantrelGrid::Refresh()
{
    // An open editor's text reaches its cell first.
    AtBoundaryVoid(*parts_, [&] {
        // Closing the editors has to come before the repaint, or the grid would be drawn with the
        // cell's old text.
        parts_->CloseEditors();
        parts_->flxGrid->Refresh();
    });
}

// ---- Persistence ------------------------------------------------------------------------

void VantrelGrid::InitProperties()
{
    InitialiseSettings(*parts_);
}

bool VantrelGrid::ReadProperties(const PropertyBag& bag)
{
    // Turns true only when ReadSettings returns normally; an exception skips the assignment, and
    // the host gets false. Settings applied before the failure are not rolled back here.
    bool applied = false;
    AtBoundaryVoid(*parts_, [&] {
        ReadSettings(*parts_, bag);
        applied = true;
    });
    return applied;
}

void VantrelGrid::WriteProperties(PropertyBag& bag) const
{
    AtBoundaryVoid(*parts_, [&] { WriteSettings(*parts_, bag); });
}

} // namespace tamsel
