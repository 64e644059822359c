/*
 * Plays the user for the control: each message box, input box or dialog is written to a log first
 * and then served from the front of its own queue, so scripts must be queued in the order the
 * control will ask. When a queue is empty the call goes through Fail and returns a fallback at
 * once. The remaining overrides record a call or return a fixed value, and fall back to
 * QtHostServices when nothing was fixed.
 */
#include "platform/host/ScriptedHost.h"

#include <QDialog>
#include <QDebug>

namespace tamsel::host {

MessageAnswer DefaultAnswer(const MessageBoxRequest& request)
{
    auto pick = [&](std::initializer_list<MessageAnswer> offered) {
        // A zero-based index into the buttons as listed: with YesNoCancel, 2 gives Cancel. An
        // index past the end, such as 2 with YesNo, falls back to the first button.
        const auto index = static_cast<std::size_t>(request.defaultButton);
        return index < offered.size() ? *(offered.begin() + index) : *offered.begin();
    };
    switch (request.buttons) {
    case MessageButtons::Ok: return MessageAnswer::Ok;
    case MessageButtons::OkCancel: return pick({MessageAnswer::Ok, MessageAnswer::Cancel});
    case MessageButtons::YesNo: return pick({MessageAnswer::Yes, MessageAnswer::No});
    case MessageButtons::YesNoCancel: return pick({MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Cancel});
    case MessageButtons::RetryCancel: return pick({MessageAnswer::Retry, MessageAnswer::Cancel});
    case MessageButtons::AbortRetryIgnore: return pick({MessageAnswer::Abort, MessageAnswer::Retry, MessageAnswer::Ignore});
    }
    return MessageAnswer::Ok;
}

void ScriptedHost::QueueAnswer(MessageAnswer answer)
{
    answers_.push_back(answer);
}

QStringList ScriptedHost::MessageTexts() const
{
    QStringList texts;
    for (const auto& message : messages_)
        texts << message.text;
    return texts;
}

void ScriptedHost::QueueDialog(DialogScript script)
{
    dialogs_.push_back(std::move(script));
}

void ScriptedHost::SetFailureHandler(std::function<void(const QString&)> handler)
{
    failureHandler_ = std::move(handler);
}

void ScriptedHost::SetLocaleInfo(LocaleItem item, std::optional<QString> value)
{
    localeInfo_[item] = std::move(value);
}

void ScriptedHost::Fail(const QString& description)
{
    failures_ << description;
    if (failureHandler_)
        failureHandler_(description);
    else
        qCritical().noquote() << "ScriptedHost:" << description;
}

MessageAnswer ScriptedHost::ShowMessage(const MessageBoxRequest& request, QWidget*)
{
    // Recorded before the queue is checked, so Messages() also holds the boxes that found no
    // answer.
    messages_.push_back(request);
    if (answers_.empty()) {
        Fail("A message box arrived with no answer queued: [" + request.title + "] " + request.text);
        return DefaultAnswer(request);
    }
    const MessageAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void ScriptedHost::QueueInput(std::optional<QString> text) { inputs_.push_back(std::move(text)); }

std::optional<QString> ScriptedHost::ShowInputBox(const InputBoxRequest& request, QWidget*)
{
    inputBoxes_.push_back(request);
    if (inputs_.empty()) {
        Fail("An input box arrived with no text queued: [" + request.title + "] " + request.prompt);
        return std::nullopt;
    }
    std::optional<QString> text = std::move(inputs_.front());
    inputs_.pop_front();
    return text;
}

int ScriptedHost::ShowModal(QDialog& dialog)
{
    const QString name = dialog.objectName().isEmpty() ? dialog.windowTitle() : dialog.objectName();
    dialogsShown_ << name;
    if (dialogs_.empty()) {
        Fail("A dialog arrived with no script queued: " + name);
        dialog.setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    // Taken off the queue before it runs, so a dialog opened from inside the script gets the next
    // script and not this one again.
    DialogScript script = std::move(dialogs_.front());
    dialogs_.pop_front();
    // Preset so that a script which merely hides the dialog yields Rejected and not a result left
    // from earlier use.
    dialog.setResult(QDialog::Rejected);
    dialog.show();  // laid out and initialised as on screen, but without a modal loop
    script(dialog);
    if (dialog.isVisible())
        dialog.reject();
    return dialog.result();
}

void ScriptedHost::SetScreenPointer(ScreenPointer pointer)
{
    pointer_ = pointer;
    // The base class is not called: the pointer is only noted here, and setting the same one twice
    // makes two entries.
    pointerChanges_.push_back(pointer);
}

void ScriptedHost::Yield()
{
    ++yields_;
    QtHostServices::Yield();
}

std::optional<QString> ScriptedHost::LocaleInfo(LocaleScope scope, LocaleItem item)
{
    // Looked up by item alone, whatever the scope. An item fixed to nullopt is found and returned
    // as such, which is how a failing locale service is played.
    const auto fixed = localeInfo_.find(item);
    if (fixed != localeInfo_.end())
        return fixed->second;
    return QtHostServices::LocaleInfo(scope, item);
}

int ScriptedHost::VerticalScrollBarWidthPixels()
{
    return scrollBarWidth_ ? *scrollBarWidth_ : QtHostServices::VerticalScrollBarWidthPixels();
}

double ScriptedHost::TwipsPerPixelX()
{
    return twipsPerPixel_ ? *twipsPerPixel_ : QtHostServices::TwipsPerPixelX();
}

double ScriptedHost::TwipsPerPixelY()
{
    return twipsPerPixel_ ? *twipsPerPixel_ : QtHostServices::TwipsPerPixelY();
}

QDateTime ScriptedHost::Now()
{
    return now_ ? *now_ : QtHostServices::Now();
}

} // namespace tamsel::host
