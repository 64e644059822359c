/*
 * Puts a checked, notifying layer over QDateEdit. Setters refuse bad values with a PlatformError
 * before they touch any state. Format and colour settings are stored first, then pushed to Qt as a
 * whole by one Apply method each. User input comes in through the key handler and an event filter
 * on the calendar, and leaves as signals.
 */
#include "platform/widgets/DateCtrl.h"

#include "platform/common/PlatformError.h"
#include "platform/grid/GridColors.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextCharFormat>

namespace tamsel {

namespace {

// The outermost dates either limit may take. The messages in SetMinDate and SetMaxDate spell both
// dates out, so a change here must be made there too.
const QDate kEarliest(1601, 1, 1);
const QDate kLatest(9999, 12, 31);

QString DateText(const QDate& date)
{
    return date.toString(Qt::ISODate);
}

} // namespace

DateCtrl::DateCtrl(QWidget* parent) : QDateEdit(parent)
{
    // Must come first: calendarWidget() gives a calendar only while the popup is enabled, and the
    // colour and filter calls below need one.
    setCalendarPopup(true);
    // QDateEdit by itself starts at 1752-09-14, so the range is widened explicitly.
    setDateRange(kEarliest, kLatest);
    setDate(QDate::currentDate());
    ApplyDisplayFormat();
    ApplyCalendarColors();
    calendarWidget()->installEventFilter(this);
    // Connected last, so setting today's date above emits no Change.
    connect(this, &QDateEdit::dateChanged, this, [this] { emit Change(); });
}

void DateCtrl::SetFormat(int format)
{
    if (format < dtpLongDate || format > dtpCustom)
        throw PlatformError("The date picker format " + std::to_string(format) + " is not one of 0 to 3.");
    format_ = format;
    ApplyDisplayFormat();
}

void DateCtrl::SetCustomFormat(const QString& pattern)
{
    // The pattern is kept under any format, but shows only while format_ is dtpCustom.
    customFormat_ = pattern;
    ApplyDisplayFormat();
}

void DateCtrl::ApplyDisplayFormat()
{
    const QLocale locale = QLocale::system();
    switch (format_) {
    case dtpLongDate: setDisplayFormat(locale.dateFormat(QLocale::LongFormat)); break;
    case dtpShortDate: setDisplayFormat(locale.dateFormat(QLocale::ShortFormat)); break;
    case dtpTime: setDisplayFormat(locale.timeFormat(QLocale::LongFormat)); break;
    case dtpCustom: setDisplayFormat(customFormat_.isEmpty() ? QStringLiteral("yyyy-MM-dd") : customFormat_); break;
    default: break;
    }
}

void DateCtrl::SetValue(const QDate& value)
{
    if (!value.isValid())
        throw PlatformError("The date picker was given no valid date.");
    // Checked here because setDate would silently move the date to the nearest limit.
    if (value < minimumDate() || value > maximumDate())
        throw PlatformError("The date " + DateText(value).toStdString() + " lies outside the date picker's range " +
                            DateText(minimumDate()).toStdString() + " to " + DateText(maximumDate()).toStdString() +
                            ".");
    setDate(value);
}

void DateCtrl::SetMinDate(const QDate& limit)
{
    if (!limit.isValid() || limit < kEarliest || limit > kLatest)
        throw PlatformError("The date picker's minimum date must lie between 1601-01-01 and 9999-12-31.");
    // Qt would push the maximum along to keep the range valid; refusing leaves it alone. Equal
    // limits are allowed.
    if (limit > maximumDate())
        throw PlatformError("The date picker's minimum date " + DateText(limit).toStdString() +
                            " lies after its maximum date " + DateText(maximumDate()).toStdString() + ".");
    // A value below the new minimum moves up to it and Change fires: 2024-03-10 becomes 2024-04-01
    // under that minimum.
    setMinimumDate(limit);
}

void DateCtrl::SetMaxDate(const QDate& limit)
{
    if (!limit.isValid() || limit < kEarliest || limit > kLatest)
        throw PlatformError("The date picker's maximum date must lie between 1601-01-01 and 9999-12-31.");
    if (limit < minimumDate())
        throw PlatformError("The date picker's maximum date " + DateText(limit).toStdString() +
                            " lies before its minimum date " + DateText(minimumDate()).toStdString() + ".");
    setMaximumDate(limit);
}

void DateCtrl::SetCalendarBackColor(unsigned int color)
{
    calendarBackColor_ = color;
    ApplyCalendarColors();
}

void DateCtrl::SetCalendarForeColor(unsigned int color)
{
    calendarForeColor_ = color;
    ApplyCalendarColors();
}

void DateCtrl::SetCalendarTitleBackColor(unsigned int color)
{
    calendarTitleBackColor_ = color;
    ApplyCalendarColors();
}

void DateCtrl::SetCalendarTitleForeColor(unsigned int color)
{
    calendarTitleForeColor_ = color;
    ApplyCalendarColors();
}

void DateCtrl::SetCalendarTrailingForeColor(unsigned int color)
{
    calendarTrailingForeColor_ = color;
    ApplyCalendarColors();
}

void DateCtrl::ApplyCalendarColors()
{
    QCalendarWidget* calendar = calendarWidget();
    // System colours are resolved against the application palette, and only when this method runs.
    const QPalette base = QApplication::palette();
    QPalette palette = calendar->palette();
    palette.setColor(QPalette::Base, grid::ToQColor(calendarBackColor_, base));
    palette.setColor(QPalette::Text, grid::ToQColor(calendarForeColor_, base));
    palette.setColor(QPalette::AlternateBase, grid::ToQColor(calendarTitleBackColor_, base));
    // Highlight fills the navigation bar and the selected day; the darker shade sets both apart
    // from the weekday row. The default 0xE0E0E0 becomes about 0xACACAC.
    palette.setColor(QPalette::Highlight, grid::ToQColor(calendarTitleBackColor_, base).darker(130));
    palette.setColor(QPalette::Button, grid::ToQColor(calendarTitleBackColor_, base));
    palette.setColor(QPalette::ButtonText, grid::ToQColor(calendarTitleForeColor_, base));
    // The month and year of the title bar are drawn in the highlighted text colour.
    palette.setColor(QPalette::HighlightedText, grid::ToQColor(calendarTitleForeColor_, base));
    // The calendar draws days of the neighbouring months in the disabled text colour.
    palette.setColor(QPalette::Disabled, QPalette::Text, grid::ToQColor(calendarTrailingForeColor_, base));
    calendar->setPalette(palette);
    // The weekday names take their colours from this text format.
    QTextCharFormat header;
    header.setBackground(grid::ToQColor(calendarTitleBackColor_, base));
    header.setForeground(grid::ToQColor(calendarTitleForeColor_, base));
    calendar->setHeaderTextFormat(header);
}

void DateCtrl::OpenCalendar()
{
    if (CalendarOpen())
        return;
    // The calendar drops down from a press on the picker's arrow.
    QStyleOptionComboBox option;
    // Describes the picker as an editable combo box, as QDateEdit does when it tests whether a
    // press hit the arrow.
    option.initFrom(this);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    // Without an arrow rectangle the press lands near the right edge: (118, 12) for a picker of
    // 120 by 24.
    const QPointF at = arrow.isValid() ? QPointF(arrow.center()) : QPointF(width() - 2, height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    mousePressEvent(&press);
}

bool DateCtrl::CalendarOpen() const
{
    const QWidget* popup = calendarWidget()->window();
    // The drop-down is a window of its own, so a calendar sharing the picker's window does not
    // count as open.
    return popup && popup != window() && popup->isVisible();
}

void DateCtrl::keyPressEvent(QKeyEvent* event)
{
    // F4 gives 0x70 + 3 = 0x73. Other keys pass their Qt code if it is below 0x100, else 0.
    short keyCode = static_cast<short>(event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F24
                                           ? 0x70 + (event->key() - Qt::Key_F1)
                                           : (event->key() < 0x100 ? event->key() : 0));
    // The bits add up: Ctrl with Shift gives 3.
    short shift = static_cast<short>(((event->modifiers() & Qt::ShiftModifier) ? 1 : 0) |
                                     ((event->modifiers() & Qt::ControlModifier) ? 2 : 0) |
                                     ((event->modifiers() & Qt::AltModifier) ? 4 : 0));
    // Emitted before the key is handled, so listeners hear of F4 too.
    emit KeyDown(keyCode, shift);
    if (event->key() == Qt::Key_F4) {
        OpenCalendar();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

bool DateCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // Hiding the popup sends Hide to the calendar inside it, so CloseUp fires whether or not a day
    // was picked.
    if (watched == calendarWidget() && event->type() == QEvent::Hide)
        emit CloseUp();
    return QDateEdit::eventFilter(watched, event);
}

} // namespace tamsel
