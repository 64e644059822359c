#pragma once
// The host services of a real Qt desktop: QMessageBox, the application's override cursor,
// QApplication::processEvents, QLocale::system(), the style's scroll bar metric, the primary
// screen, QDir/QFile and QFontMetricsF. The control uses these unless its host installs others.

#include "platform/host/HostServices.h"

#include <QElapsedTimer>

class QLocale;

namespace tamsel::host {

class QtHostServices : public HostServices {
public:
    MessageAnswer ShowMessage(const MessageBoxRequest& request, QWidget* parent) override;
    std::optional<QString> ShowInputBox(const InputBoxRequest& request, QWidget* parent) override;
    void SetScreenPointer(ScreenPointer pointer) override;
    ScreenPointer CurrentScreenPointer() const override;
    void Yield() override;
    std::optional<QString> LocaleInfo(LocaleScope scope, LocaleItem item) override;
    std::optional<double> TextToNumber(const QString& text) override;
    QString NumberToText(double value) override;
    std::optional<QDateTime> TextToDate(const QString& text) override;
    QString DateToText(const QDateTime& value, const QString& pattern) override;
    int VerticalScrollBarWidthPixels() override;
    QSize ScreenSizePixels() override;
    double TwipsPerPixelX() override;
    double TwipsPerPixelY() override;
    QString TempFolder() override;
    bool FileExists(const QString& path) override;
    void DeleteFile(const QString& path) override;
    void RenameFile(const QString& from, const QString& to) override;
    QDateTime Now() override;
    QSizeF MeasureText(const QString& text, const QFont& font) override;
    int ShowModal(QDialog& dialog) override;

    // Yield lets pending events run at most once per this many milliseconds: looking for
    // events costs microseconds, far more than a step of a loop over a million rows. Even the
    // clock is read only on every kYieldsPerClockRead-th call.
    static constexpr int kYieldIntervalMs = 5;
    static constexpr int kYieldsPerClockRead = 16;

private:
    ScreenPointer pointer_ = ScreenPointer::Default;
    QElapsedTimer sinceEventsRan_;
    int yieldsSinceClockRead_ = 0;
};

// The short-date pattern the control uses for a locale: the locale's own, or ISO 8601
// ("yyyy-MM-dd") under the C/POSIX locale and wherever the locale gives none.
QString ShortDatePatternOf(const QLocale& locale);
// The same for the system's dates (LocaleInfo's ShortDate): ISO 8601 when the locale the
// system's dates follow is C or POSIX.
QString SystemShortDatePattern();

} // namespace tamsel::host
