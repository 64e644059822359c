/*
 * Answers the control's requests to the desktop through Qt: message and input boxes, the wait
 * cursor, event processing, locale conversions, screen metrics and files. Between calls it keeps
 * the pointer last set and the timing of yields. The date functions build on one another: the
 * system's short pattern, ISO under the C locale, is what LocaleInfo reports and what TextToDate
 * tries, also widened to a four-digit year. Boxes, modal dialogs and Yield process events, so
 * other handlers of the program can run before they return.
 */
#include "platform/host/QtHostServices.h"

#include "platform/common/PlatformError.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

namespace tamsel::host {

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None: return QMessageBox::NoIcon;
    case MessageIcon::Critical: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Exclamation: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// The offered buttons, left to right, each with the answer it gives.
std::vector<std::pair<QMessageBox::StandardButton, MessageAnswer>> ButtonsOf(MessageButtons buttons)
{
    using B = QMessageBox;
    // The position in each list matters: ShowMessage uses DefaultButton as an index into it.
    switch (buttons) {
    case MessageButtons::Ok: return {{B::Ok, MessageAnswer::Ok}};
    case MessageButtons::OkCancel: return {{B::Ok, MessageAnswer::Ok}, {B::Cancel, MessageAnswer::Cancel}};
    case MessageButtons::YesNo: return {{B::Yes, MessageAnswer::Yes}, {B::No, MessageAnswer::No}};
    case MessageButtons::YesNoCancel:
        return {{B::Yes, MessageAnswer::Yes}, {B::No, MessageAnswer::No}, {B::Cancel, MessageAnswer::Cancel}};
    case MessageButtons::RetryCancel: return {{B::Retry, MessageAnswer::Retry}, {B::Cancel, MessageAnswer::Cancel}};
    case MessageButtons::AbortRetryIgnore:
        return {{B::Abort, MessageAnswer::Abort}, {B::Retry, MessageAnswer::Retry}, {B::Ignore, MessageAnswer::Ignore}};
    }
    return {{B::Ok, MessageAnswer::Ok}};
}

QScreen* Screen()
{
    return QGuiApplication::primaryScreen();
}

} // namespace

std::optional<QString> QtHostServices::ShowInputBox(const InputBoxRequest& request, QWidget* parent)
{
    bool accepted = false;
    const QString text =
        QInputDialog::getText(parent, request.title, request.prompt, QLineEdit::Normal, request.defaultText, &accepted);
    // accepted tells a cancelled box from an empty text that was confirmed, which returns an empty
    // string.
    if (!accepted)
        return std::nullopt;
    return text;
}

MessageAnswer QtHostServices::ShowMessage(const MessageBoxRequest& request, QWidget* parent)
{
    QMessageBox box(ToQtIcon(request.icon), request.title, request.text, QMessageBox::NoButton, parent);
    const auto buttons = ButtonsOf(request.buttons);
    for (const auto& [button, answer] : buttons)
        box.addButton(button);
    // A default past the offered buttons, such as Third on a YesNo box, is left to Qt.
    const auto defaultIndex = static_cast<std::size_t>(request.defaultButton);
    if (defaultIndex < buttons.size())
        box.setDefaultButton(buttons[defaultIndex].first);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    // When no button matches, a box with one button reports that button and a larger one reports
    // Cancel, so a caller of YesNo must be ready for Cancel though it was not offered.
    for (const auto& [button, answer] : buttons)
        if (button == clicked)
            return answer;
    // Closed without a button (Esc on a box without Cancel): the box's own escape answer.
    return buttons.size() == 1 ? buttons.front().second : MessageAnswer::Cancel;
}

void QtHostServices::SetScreenPointer(ScreenPointer pointer)
{
    // Qt stacks override cursors, and each set needs its own restore. Ignoring a repeated value
    // keeps at most one entry from here on the stack, so a single Default removes it.
    if (pointer == pointer_)
        return;
    if (pointer == ScreenPointer::Hourglass)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    pointer_ = pointer;
}

ScreenPointer QtHostServices::CurrentScreenPointer() const
{
    return pointer_;
}

void QtHostServices::Yield()
{
    // The first call finds no valid timer and runs the events at once. Later calls mostly just
    // count and read the clock once per kYieldsPerClockRead calls, so a tight loop may call this
    // at every step; a slow loop can wait longer than kYieldIntervalMs.
    if (sinceEventsRan_.isValid()) {
        if (++yieldsSinceClockRead_ < kYieldsPerClockRead)
            return;
        yieldsSinceClockRead_ = 0;
        if (sinceEventsRan_.elapsed() < kYieldIntervalMs)
            return;
    }
    // Handlers of any kind may run here, so callers must expect state to have changed. The timer
    // starts afterwards, so the handlers' own time does not count towards the interval.
    QCoreApplication::processEvents();
    sinceEventsRan_.start();
}

std::optional<QString> QtHostServices::LocaleInfo(LocaleScope, LocaleItem item)
{
    // Qt knows one system locale; the user's and the system's default are the same to it.
    const QLocale locale = QLocale::system();
    switch (item) {
    case LocaleItem::DecimalSeparator: return locale.decimalPoint();
    case LocaleItem::ThousandSeparator: return locale.groupSeparator();
    case LocaleItem::ShortDate: return SystemShortDatePattern();
    case LocaleItem::LongDate: return locale.dateFormat(QLocale::LongFormat);
    }
    return std::nullopt;
}

std::optional<double> QtHostServices::TextToNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The system locale goes first, so where a point groups thousands "1.234" is 1234; only a text
    // that locale refuses is read the C way.
    double value = QLocale::system().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString QtHostServices::NumberToText(double value)
{
    QLocale locale = QLocale::system();
    // Without this 1234.5 could come out with a thousands separator. The shortest form gives just
    // enough digits to read back as the same double.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

// Tries date with time, then date alone (at midnight), then ISO 8601; the first format that fits
// the whole text wins, so the order of the formats matters.
std::optional<QDateTime> QtHostServices::TextToDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QLocale locale = QLocale::system();
    const QString shortDate = SystemShortDatePattern();
    const QString dateTimeFormats[] = {
        locale.dateTimeFormat(QLocale::ShortFormat),
        WithFourDigitYear(shortDate) + " HH:mm:ss",
        WithFourDigitYear(shortDate) + " H:mm:ss",
        WithFourDigitYear(shortDate) + " HH:mm",
        locale.dateTimeFormat(QLocale::LongFormat),
    };
    for (const QString& format : dateTimeFormats) {
        const QDateTime value = locale.toDateTime(trimmed, format);
        if (value.isValid())
            return value;
    }
    // The locale's own short form is read too where the control writes another (ISO under C).
    const QString dateFormats[] = {WithFourDigitYear(shortDate), shortDate, locale.dateFormat(QLocale::ShortFormat),
                                   locale.dateFormat(QLocale::LongFormat)};
    for (const QString& format : dateFormats) {
        QDate date = locale.toDate(trimmed, format);
        // Qt reads "yy" as 19yy: 24 comes as 1924 and becomes 2024, 45 stays 1945. With "yyyy" in
        // the format the century was written out, so a real 1925 is left alone.
        if (date.isValid()) {
            // A two-digit year means the nearest century, as the desktop reads it: 00-29 are 20xx.
            if (!format.contains("yyyy") && date.year() < 1930)
                date = date.addYears(100);
            return QDateTime(date, QTime(0, 0));
        }
    }
    QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODate);
    if (iso.isValid())
        return iso;
    const QDate isoDate = QDate::fromString(trimmed, Qt::ISODate);
    if (isoDate.isValid())
        return QDateTime(isoDate, QTime(0, 0));
    return std::nullopt;
}

QString QtHostServices::DateToText(const QDateTime& value, const QString& pattern)
{
    return QLocale::system().toString(value, pattern);
}

int QtHostServices::VerticalScrollBarWidthPixels()
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

QSize QtHostServices::ScreenSizePixels()
{
    QScreen* screen = Screen();
    // Without a screen the result is QSize(), which is -1 by -1 and not valid.
    return screen ? screen->size() : QSize();
}

// An inch has 1440 twips: 96 dpi gives 15 twips a pixel, 144 dpi gives 10. Without a screen 96 dpi
// is assumed, and the last test keeps a dpi of 0 out of the division.
double QtHostServices::TwipsPerPixelX()
{
    QScreen* screen = Screen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

double QtHostServices::TwipsPerPixelY()
{
    QScreen* screen = Screen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

QString QtHostServices::TempFolder()
{
    return QDir::tempPath();
}

bool QtHostServices::FileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void QtHostServices::DeleteFile(const QString& path)
{
    QFile file(path);
    // remove also fails on a missing file, so a caller that does not mind one should ask
    // FileExists first.
    if (!file.remove())
        throw PlatformError("The file " + path.toStdString() + " could not be deleted: " +
                            file.errorString().toStdString() + ".");
}

void QtHostServices::RenameFile(const QString& from, const QString& to)
{
    // Unlike FileExists this also counts a folder, so either kind of target stops the rename.
    if (QFileInfo::exists(to))
        throw PlatformError("The file " + from.toStdString() + " could not be renamed to " + to.toStdString() +
                            ": a file of that name already exists.");
    QFile file(from);
    if (!file.rename(to))
        throw PlatformError("The file " + from.toStdString() + " could not be renamed to " + to.toStdString() +
                            ": " + file.errorString().toStdString() + ".");
}

QDateTime QtHostServices::Now()
{
    return QDateTime::currentDateTime();
}

QSizeF QtHostServices::MeasureText(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    // The height comes from the font alone, so an empty text still measures one line high and 0
    // wide.
    return {metrics.horizontalAdvance(text), metrics.height()};
}

int QtHostServices::ShowModal(QDialog& dialog)
{
    return dialog.exec();
}

QString ShortDatePatternOf(const QLocale& locale)
{
    // The C and POSIX locales have no short date of their own (Qt gives "d MMM yyyy", a month
    // name where the control's cells and editors need numbers): ISO 8601 there.
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    if (locale.language() == QLocale::C || pattern.isEmpty())
        return QStringLiteral("yyyy-MM-dd");
    return pattern;
}

namespace {

// The locale the system's dates follow is C or POSIX: the first of LC_ALL, LC_TIME and LANG
// that is set names it (none set: C), as for Qt's own system locale.
bool systemDatesAreC()
{
    // An empty variable counts as not set. With LC_ALL unset, LC_TIME=de_DE.UTF-8 and LANG=C the
    // answer is false, since LC_TIME decides and LANG is not reached.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value == QLatin1String("C") || value.startsWith(QLatin1String("C.")) ||
                   value == QLatin1String("POSIX");
    }
    return true;
}

} // namespace

QString SystemShortDatePattern()
{
    const QString pattern = QLocale::system().dateFormat(QLocale::ShortFormat);
    if (pattern.isEmpty() || systemDatesAreC())
        return QStringLiteral("yyyy-MM-dd");
    return pattern;
}

// Each run of 'y' outside quotes becomes "yyyy", whatever its length, so applying this twice
// changes nothing more. Quoted text is copied as it is: "d 'day' yy" becomes "d 'day' yyyy".
QString WithFourDigitYear(const QString& datePattern)
{
    QString result;
    result.reserve(datePattern.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < datePattern.size();) {
        const QChar c = datePattern[i];
        if (c == '\'') {
            // A doubled quote, which stands for a literal one, flips this twice and leaves it as
            // it was.
            quoted = !quoted;
            result += c;
            ++i;
            continue;
        }
        if (!quoted && c == 'y') {
            qsizetype run = 0;
            while (i + run < datePattern.size() && datePattern[i + run] == 'y')
                ++run;
            result += run == 4 ? datePattern.mid(i, run) : QStringLiteral("yyyy");
            i += run;
            continue;
        }
        result += c;
        ++i;
    }
    return result;
}

// With "d/M/yy", "3/5/24 10:30" splits into "3/5/24" and " 10:30"; the two-digit reading gives
// 1924, shifted to 2024, and the result is "3/5/2024 10:30". The time part is carried over without
// being checked.
QString DateTextForField(const QString& cellText, const QString& dateFormat)
{
    if (dateFormat.isEmpty())
        return cellText;
    QString datePart = cellText.trimmed();
    QString timePart;
    const qsizetype blank = datePart.indexOf(QLatin1Char(' '));
    if (blank > 0) {
        timePart = datePart.mid(blank);
        datePart.truncate(blank);
    }
    const QString fourDigitFormat = WithFourDigitYear(dateFormat);
    QDate date = QDate::fromString(datePart, fourDigitFormat);
    // The year test sends a year taken literally, such as 24, to the two-digit reading. If that
    // fails, a date already found is kept.
    if (!date.isValid() || date.year() < 100) {
        // A two-digit year falls in 1930..2029, as the provider reads it.
        QString twoDigitFormat = fourDigitFormat;
        twoDigitFormat.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
        const QDate shortYear = QDate::fromString(datePart, twoDigitFormat);
        if (shortYear.isValid())
            date = shortYear.year() < 1930 ? shortYear.addYears(100) : shortYear;
    }
    // ISO input is accepted under other patterns too: with "d/M/yy", "2024-05-03" gives
    // "3/5/2024".
    if (!date.isValid())
        date = QDate::fromString(datePart, Qt::ISODate);
    // The text goes back as it came, outer blanks included; a converted date has lost them.
    if (!date.isValid())
        return cellText;
    return date.toString(fourDigitFormat) + timePart;
}

} // namespace tamsel::host
