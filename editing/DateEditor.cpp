#include "editing/DateEditor.h"

#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "platform/widgets/DateCtrl.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>

#include <exception>

namespace tamsel::editing {

namespace {

bool InPickerRange(const DateCtrl& picker, const QDate& date)
{
    return date >= picker.MinDate() && date <= picker.MaxDate();
}

// The typed date when it is one the picker takes.
std::optional<QDate> TypedDate(const ControlParts& parts)
{
    const std::optional<QDate> date = ReadDate(parts, parts.editors->DateText->text());
    if (date && InPickerRange(*parts.editors->DateCtrl, *date))
        return date;
    return std::nullopt;
}

void ShowPickerDate(ControlParts& parts)
{
    parts.editors->DateText->setText(DateTextOf(parts, parts.editors->DateCtrl->Value()));
}

// Watches the date panel's repaint (the typed date goes into the picker) and the calendar's
// keys (a key on the open calendar ends the edit with the date it showed before the key).
class DateEditorWatcher : public QObject {
public:
    DateEditorWatcher(ControlParts& parts, std::function<void()> commit)
        : QObject(parts.editors->DateBack), parts_(parts), commit_(std::move(commit)),
          panel_(parts.editors->DateBack), calendar_(parts.editors->DateCtrl->calendarWidget())
    {
        setObjectName(QStringLiteral("tamselDateEditorWatcher"));
        panel_->installEventFilter(this);
        calendar_->installEventFilter(this);
    }
    void SetCommit(std::function<void()> commit) { commit_ = std::move(commit); }

    void Commit()
    {
        if (commit_)
            commit_();
    }
    // A valid date typed into the box goes into the picker, which does not rewrite what is
    // being typed.
    void TakeTypedDate()
    {
        EditorWidgets& e = *parts_.editors;
        if (const std::optional<QDate> date = TypedDate(parts_); date && *date != e.DateCtrl->Value()) {
            takingTypedDate_ = true;
            e.DateCtrl->SetValue(*date);
            takingTypedDate_ = false;
        }
    }
    bool TakingTypedDate() const { return takingTypedDate_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the two events looked for reach the parts (the watched widgets also see events
        // while the control is being destroyed).
        const bool panelPaint = watched == panel_ && event->type() == QEvent::Paint;
        const bool calendarKey = watched == calendar_ && event->type() == QEvent::KeyPress;
        if (!panelPaint && !calendarKey)
            return QObject::eventFilter(watched, event);
        EditorWidgets& e = *parts_.editors;
        try {
            if (panelPaint) {
                TakeTypedDate();
            } else {
                ShowPickerDate(parts_);
                e.DateCtrl->calendarWidget()->window()->hide();
                Commit();
                return true;
            }
        } catch (const std::exception& error) {
            parts_.Warn(QString::fromStdString(error.what()));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ControlParts& parts_;
    std::function<void()> commit_;
    bool takingTypedDate_ = false;
    QObject* panel_;
    QObject* calendar_;
};

template <class Work>
void Guarded(ControlParts& parts, Work&& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        parts.Warn(QString::fromStdString(error.what()));
    }
}

} // namespace

std::optional<QDate> ReadDate(const ControlParts& parts, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The pattern with a four-digit year, then with a two-digit one (falling in 1930..2029, as
    // the provider reads them); days and months with or without their leading zero.
    const QString fourDigits = host::WithFourDigitYear(parts.state.DateFormat);
    QString twoDigits = fourDigits;
    twoDigits.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    const auto withoutZeros = [](QString pattern) {
        return pattern.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
    };
    QDate date;
    for (const QString& pattern : {fourDigits, withoutZeros(fourDigits)}) {
        date = QDate::fromString(trimmed, pattern);
        if (date.isValid())
            break;
    }
    for (const QString& pattern : {twoDigits, withoutZeros(twoDigits)}) {
        if (date.isValid() || !pattern.contains(QStringLiteral("yy")) || pattern.contains(QStringLiteral("yyyy")))
            break;
        const QDate shortYear = QDate::fromString(trimmed, pattern);
        if (shortYear.isValid())
            date = shortYear.year() < 1930 ? shortYear.addYears(100) : shortYear;
    }
    if (!date.isValid())
        date = QDate::fromString(trimmed, Qt::ISODate);
    if (!date.isValid()) {
        if (const std::optional<QDateTime> read = parts.Host().TextToDate(trimmed))
            date = read->date();
    }
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString DateTextOf(const ControlParts& parts, const QDate& date)
{
    const QString pattern = parts.state.DateFormat.isEmpty() ? QStringLiteral("yyyy-MM-dd") : parts.state.DateFormat;
    return parts.Host().DateToText(QDateTime(date, QTime()), pattern);
}

void ConnectDateEditor(ControlParts& parts, std::function<void()> commitDateEdit)
{
    EditorWidgets& e = *parts.editors;
    // Connected once: a later call only changes the commit.
    if (auto* existing = static_cast<DateEditorWatcher*>(e.DateBack->findChild<QObject*>(
            QStringLiteral("tamselDateEditorWatcher"), Qt::FindDirectChildrenOnly))) {
        existing->SetCommit(std::move(commitDateEdit));
        return;
    }
    auto* watcher = new DateEditorWatcher(parts, std::move(commitDateEdit));
    ControlParts* p = &parts;
    // The typed date also goes into the picker as it is typed (the panel itself is seldom
    // repainted, its strip covering it), so the drop button opens the calendar on it.
    QObject::connect(e.DateText, &QLineEdit::textEdited, e.DateText,
                     [p, watcher] { Guarded(*p, [&] { watcher->TakeTypedDate(); }); });
    QObject::connect(e.DateButton, &QToolButton::clicked, e.DateButton, [p] { Guarded(*p, [&] { PressDateButton(*p); }); });
    QObject::connect(e.DateCtrl, &DateCtrl::Change, e.DateCtrl, [p, watcher] {
        if (!watcher->TakingTypedDate())
            Guarded(*p, [&] { ShowPickerDate(*p); });
    });
    QObject::connect(e.DateCtrl, &DateCtrl::CloseUp, e.DateCtrl, [p, watcher] {
        Guarded(*p, [&] {
            ShowPickerDate(*p);
            watcher->Commit();
        });
    });
    QObject::connect(e.DateCtrl, &DateCtrl::KeyDown, e.DateCtrl, [p, watcher](short&, short&) {
        Guarded(*p, [&] {
            ShowPickerDate(*p);
            watcher->Commit();
        });
    });
}

QString DateEditorCellText(const ControlParts& parts)
{
    const QString typed = parts.editors->DateText->text();
    if (typed.trimmed().isEmpty())
        return QString();
    if (TypedDate(parts))
        return typed;
    return DateTextOf(parts, parts.editors->DateCtrl->Value());
}

void PressDateButton(ControlParts& parts)
{
    ShowPickerDate(parts);
    // What an F4 key-down on the picker does, without its key notification (which would end
    // the edit as any key on the picker does).
    parts.editors->DateCtrl->OpenCalendar();
}

} // namespace tamsel::editing
