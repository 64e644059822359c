#pragma once
// Everything the control asks of its host application and of the operating system, behind
// one interface: message boxes, the screen's mouse pointer, yields, locale facts and
// conversions, screen metrics, files, the clock, text measuring and modal dialogs.
//
// Two implementations ship: QtHostServices (the default, the real desktop) and ScriptedHost
// (records every message box, answers from a queue and drives modal dialogs from a script,
// so that a host can automate the control and no test ever blocks on a modal window).
// A host installs one on a control instance; the control never reaches these services in
// any other way.

#include <QDateTime>
#include <QFont>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace tamsel::host {

// The icon of a message box.
enum class MessageIcon { None, Critical, Question, Exclamation, Information };

// The buttons a message box offers.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

// Which of the offered buttons is the default (counted from the first, left to right).
enum class DefaultButton { First, Second, Third };

// The button that closed a message box.
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// One message box as the control asks for it.
struct MessageBoxRequest {
    QString text;   // lines joined by "\n" (a few texts use "\r\n"); shown as given
    QString title;  // "Vantrel_Grid", or "Orbane Grid" where that title is used
    MessageIcon icon = MessageIcon::Exclamation;
    MessageButtons buttons = MessageButtons::Ok;
    DefaultButton defaultButton = DefaultButton::First;

    bool operator==(const MessageBoxRequest&) const = default;
};

// One input box as the control asks for it: a prompt, a title and the text it starts with.
struct InputBoxRequest {
    QString prompt;
    QString title;
    QString defaultText;

    bool operator==(const InputBoxRequest&) const = default;
};

// The screen's mouse pointer values the control uses.
enum class ScreenPointer : int { Default = 0, Hourglass = 11 };

// Which locale a locale question is about.
enum class LocaleScope { SystemDefault, UserDefault };

// Locale items the control asks for (their numbers are the classic locale item numbers).
enum class LocaleItem : int { DecimalSeparator = 14, ThousandSeparator = 15, ShortDate = 31, LongDate = 32 };

class HostServices {
public:
    virtual ~HostServices() = default;

    // A modal message box; returns the button that closed it. parent is the control, for
    // placement and modality.
    virtual MessageAnswer ShowMessage(const MessageBoxRequest& request, QWidget* parent) = 0;

    // Asks for one line of text; nullopt when the user cancels.
    virtual std::optional<QString> ShowInputBox(const InputBoxRequest& request, QWidget* parent) = 0;

    // The screen's mouse pointer (0 default, 11 hourglass) and its current value.
    virtual void SetScreenPointer(ScreenPointer pointer) = 0;
    virtual ScreenPointer CurrentScreenPointer() const = 0;

    // Lets the host's pending window events run once.
    virtual void Yield() = 0;

    // A locale item as text; nullopt when the locale service cannot answer.
    virtual std::optional<QString> LocaleInfo(LocaleScope scope, LocaleItem item) = 0;

    // The locale's numeric and date conversions. A text that is not a number or not a date
    // gives nullopt; blanks around the text are ignored.
    virtual std::optional<double> TextToNumber(const QString& text) = 0;
    virtual QString NumberToText(double value) = 0;
    virtual std::optional<QDateTime> TextToDate(const QString& text) = 0;
    virtual QString DateToText(const QDateTime& value, const QString& pattern) = 0;

    // Width of a vertical scroll bar, in pixels.
    virtual int VerticalScrollBarWidthPixels() = 0;

    // The screen's size in pixels and how many twips one pixel is (1440 / logical DPI).
    virtual QSize ScreenSizePixels() = 0;
    virtual double TwipsPerPixelX() = 0;
    virtual double TwipsPerPixelY() = 0;

    // Files. DeleteFile and RenameFile throw PlatformError naming the file when they fail;
    // RenameFile never replaces an existing target.
    virtual QString TempFolder() = 0;
    virtual bool FileExists(const QString& path) = 0;
    virtual void DeleteFile(const QString& path) = 0;
    virtual void RenameFile(const QString& from, const QString& to) = 0;

    // The current local date and time.
    virtual QDateTime Now() = 0;

    // Size of a single line of text drawn in font, in pixels.
    virtual QSizeF MeasureText(const QString& text, const QFont& font) = 0;

    // Shows a dialog modally and returns its result (QDialog::Accepted or QDialog::Rejected).
    virtual int ShowModal(QDialog& dialog) = 0;
};

// The pattern with its year widened to four digits ("d/M/yy" -> "d/M/yyyy"): dates written into
// records and files always carry the century, whatever the locale's short pattern shows.
QString WithFourDigitYear(const QString& datePattern);

// The text written into a date field for a cell text: the date in the control's short-date
// pattern widened to a four-digit year, any time of day after it kept; a text that does not
// read as a date comes back unchanged.
QString DateTextForField(const QString& cellText, const QString& dateFormat);

} // namespace tamsel::host
