#pragma once
// Host services for automation and tests. A host installs a ScriptedHost on one control
// (VantrelGrid::SetHostServices, or the constructor taking host services) and then:
//   - every message box of that control is recorded (text, title, icon, buttons, default
//     button) and answered from a queue instead of being shown;
//   - every modal dialog of that control (file dialogs, the table chooser, the save dialog,
//     the About box, ...) is shown without a modal loop and handed to the next queued script,
//     which acts on it (fills fields, clicks) and accepts or rejects it;
//   - every input box is recorded (prompt, title, default text) and answered from a queue of
//     texts (or cancels);
//   - a message box, input box or dialog that arrives with nothing queued is a failure: it is recorded in
//     Failures(), the failure handler is called (a test sets one that fails the test), and the
//     control gets the box's default answer, a cancelled input box or a rejected dialog.
//     Nothing ever blocks.
// Everything else is the real desktop's (QtHostServices), except what a script fixes for
// repeatable runs: locale items, the scroll bar width, twips per pixel and the clock.

#include "platform/host/QtHostServices.h"

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace tamsel::host {

class ScriptedHost : public QtHostServices {
public:
    // ---- Message boxes ------------------------------------------------------------------
    // Queues the answer of the next message box.
    void QueueAnswer(MessageAnswer answer);
    std::size_t PendingAnswers() const { return answers_.size(); }
    // Every message box so far, in order.
    const std::vector<MessageBoxRequest>& Messages() const { return messages_; }
    QStringList MessageTexts() const;
    void ClearMessages() { messages_.clear(); }

    // ---- Input boxes --------------------------------------------------------------------
    // Queues the text typed into the next input box; nullopt cancels it.
    void QueueInput(std::optional<QString> text);
    std::size_t PendingInputs() const { return inputs_.size(); }
    // Every input box so far, in order.
    const std::vector<InputBoxRequest>& InputBoxes() const { return inputBoxes_; }

    // ---- Modal dialogs ------------------------------------------------------------------
    // Acts on a shown dialog; it should end with dialog.accept() or dialog.reject(). A dialog
    // the script leaves open is rejected.
    using DialogScript = std::function<void(QDialog& dialog)>;
    void QueueDialog(DialogScript script);
    std::size_t PendingDialogs() const { return dialogs_.size(); }
    // objectName (or, when empty, window title) of every dialog shown so far, in order.
    const QStringList& DialogsShown() const { return dialogsShown_; }

    // ---- Unscripted boxes and dialogs ---------------------------------------------------
    const QStringList& Failures() const { return failures_; }
    // Called with a description of each failure, as it happens (a test fails itself here).
    void SetFailureHandler(std::function<void(const QString& description)> handler);

    // ---- Fixed environment --------------------------------------------------------------
    // The answer for one locale item; nullopt makes the locale service fail for that item.
    void SetLocaleInfo(LocaleItem item, std::optional<QString> value);
    void SetScrollBarWidthPixels(int pixels) { scrollBarWidth_ = pixels; }
    void SetTwipsPerPixel(double twips) { twipsPerPixel_ = twips; }
    void SetNow(const QDateTime& now) { now_ = now; }
    // Every change of the screen pointer, in order, and the number of yields.
    const std::vector<ScreenPointer>& PointerChanges() const { return pointerChanges_; }
    int Yields() const { return yields_; }

    // ---- HostServices -------------------------------------------------------------------
    MessageAnswer ShowMessage(const MessageBoxRequest& request, QWidget* parent) override;
    std::optional<QString> ShowInputBox(const InputBoxRequest& request, QWidget* parent) override;
    int ShowModal(QDialog& dialog) override;
    void SetScreenPointer(ScreenPointer pointer) override;
    ScreenPointer CurrentScreenPointer() const override { return pointer_; }
    void Yield() override;
    std::optional<QString> LocaleInfo(LocaleScope scope, LocaleItem item) override;
    int VerticalScrollBarWidthPixels() override;
    double TwipsPerPixelX() override;
    double TwipsPerPixelY() override;
    QDateTime Now() override;

private:
    void Fail(const QString& description);

    std::deque<MessageAnswer> answers_;
    std::vector<MessageBoxRequest> messages_;
    std::deque<std::optional<QString>> inputs_;
    std::vector<InputBoxRequest> inputBoxes_;
    std::deque<DialogScript> dialogs_;
    QStringList dialogsShown_;
    QStringList failures_;
    std::function<void(const QString&)> failureHandler_;
    std::map<LocaleItem, std::optional<QString>> localeInfo_;
    std::optional<int> scrollBarWidth_;
    std::optional<double> twipsPerPixel_;
    std::optional<QDateTime> now_;
    std::vector<ScreenPointer> pointerChanges_;
    ScreenPointer pointer_ = ScreenPointer::Default;
    int yields_ = 0;
};

// The answer a box gives when it is closed by its default button.
MessageAnswer DefaultAnswer(const MessageBoxRequest& request);

} // namespace tamsel::host
