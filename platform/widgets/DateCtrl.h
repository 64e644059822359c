#pragma once
// DateCtrl: the date picker of the date editor, a thin layer over QDateEdit and its drop-down
// QCalendarWidget offering what the control relies on: the value, the display format (custom
// format 3 with a pattern), the minimum and maximum date, the calendar colours, the Change,
// CloseUp and KeyDown notifications, and the calendar opening on an F4 key-down.

#include <QDate>
#include <QDateEdit>

namespace tamsel {

class DateCtrl : public QDateEdit {
    Q_OBJECT
public:
    // Display formats: long date, short date, time, custom (CustomFormat).
    enum FormatSetting { dtpLongDate = 0, dtpShortDate = 1, dtpTime = 2, dtpCustom = 3 };

    explicit DateCtrl(QWidget* parent = nullptr);

    int Format() const { return format_; }
    void SetFormat(int format);  // a value other than 0..3 throws PlatformError
    QString CustomFormat() const { return customFormat_; }
    // The pattern shown while Format is custom; an empty pattern shows ISO dates (yyyy-MM-dd).
    void SetCustomFormat(const QString& pattern);

    QDate Value() const { return date(); }
    // A date outside MinDate..MaxDate, or no date, throws PlatformError and changes nothing.
    void SetValue(const QDate& value);

    // Limits: 1601-01-01 to 9999-12-31 on a new picker. A limit outside that span or crossing
    // the other limit is refused with a PlatformError; the old limit stays.
    QDate MinDate() const { return minimumDate(); }
    void SetMinDate(const QDate& limit);
    QDate MaxDate() const { return maximumDate(); }
    void SetMaxDate(const QDate& limit);

    // Calendar colours, 0x00BBGGRR or a system colour (top bit set, index in the low byte).
    unsigned int CalendarBackColor() const { return calendarBackColor_; }
    void SetCalendarBackColor(unsigned int color);
    unsigned int CalendarForeColor() const { return calendarForeColor_; }
    void SetCalendarForeColor(unsigned int color);
    unsigned int CalendarTitleBackColor() const { return calendarTitleBackColor_; }
    void SetCalendarTitleBackColor(unsigned int color);
    unsigned int CalendarTitleForeColor() const { return calendarTitleForeColor_; }
    void SetCalendarTitleForeColor(unsigned int color);
    unsigned int CalendarTrailingForeColor() const { return calendarTrailingForeColor_; }
    void SetCalendarTrailingForeColor(unsigned int color);

    // Opens the drop-down calendar below the picker (what an F4 key-down does).
    void OpenCalendar();
    bool CalendarOpen() const;

signals:
    void Change();
    void CloseUp();
    // KeyCode: Windows virtual-key code; Shift: 1 Shift, 2 Ctrl, 4 Alt.
    void KeyDown(short& KeyCode, short& Shift);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyDisplayFormat();
    void ApplyCalendarColors();

    int format_ = dtpShortDate;
    QString customFormat_;
    unsigned int calendarBackColor_ = 0x80000005u;
    unsigned int calendarForeColor_ = 0x80000012u;
    unsigned int calendarTitleBackColor_ = 0xE0E0E0u;
    unsigned int calendarTitleForeColor_ = 0x80000012u;
    unsigned int calendarTrailingForeColor_ = 0x80000011u;
};

} // namespace tamsel
