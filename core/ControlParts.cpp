/*
 * Shows the control's warning boxes, passes errors to the host, closes the in-place editors and
 * converts between twips and pixels. Both warning members show their box through one helper and,
 * while warningsReachCaller is set, also hand a text to PassToCaller. The geometry members only
 * add this control's host services, and its font for text height, to the functions of
 * platform/host/Twips.h.
 */
#include "core/ControlParts.h"

#include "core/EditorWidgets.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/Twips.h"

#include <QFont>
#include <QLineEdit>
#include <QWidget>

namespace tamsel {

namespace {

host::MessageAnswer showWarning(const ControlParts& parts, const QString& text, host::MessageButtons buttons,
                                const QString& title, host::DefaultButton defaultButton)
{
    host::MessageBoxRequest request;
    request.text = text;
    request.title = title;
    request.icon = host::MessageIcon::Exclamation;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return parts.Host().ShowMessage(request, &parts.owner);
}

} // namespace

host::MessageAnswer ControlParts::Warn(const QString& text, host::MessageButtons buttons, const QString& title,
                                       host::DefaultButton defaultButton) const
{
    const host::MessageAnswer answer = showWarning(*this, text, buttons, title, defaultButton);
    if (warningsReachCaller)
        PassToCaller(text);
    return answer;
}

void ControlParts::WarnWithReason(const QString& text, const QString& reason) const
{
    // The box shows text alone. With an empty reason no line break is added, so the caller gets
    // exactly what the box said.
    showWarning(*this, text, host::MessageButtons::Ok, kGridTitle, host::DefaultButton::First);
    if (warningsReachCaller)
        PassToCaller(reason.isEmpty() ? text : text + QLatin1Char('\n') + reason);
}

void ControlParts::CloseEditors()
{
    // Calling an empty std::function would throw, so until closeEditors is wired the editors are
    // just dropped.
    if (closeEditors)
        closeEditors();
    else
        DropEditors();
}

void ControlParts::DropEditors()
{
    // The flags are cleared even while editors is still null, so the state cannot go on reporting
    // an open editor.
    if (editors)
        editors->HidePanels();
    state.TextEditorShown = state.ComboEditorShown = state.DateEditorShown = false;
}

int ControlParts::TwipsToPixelsX(double twips) const
{
    return host::TwipsToPixelsX(Host(), twips);
}

int ControlParts::TwipsToPixelsY(double twips) const
{
    return host::TwipsToPixelsY(Host(), twips);
}

int ControlParts::PixelsToTwipsX(double pixels) const
{
    return host::PixelsToTwipsX(Host(), pixels);
}

int ControlParts::PixelsToTwipsY(double pixels) const
{
    return host::PixelsToTwipsY(Host(), pixels);
}

QRect ControlParts::TwipsGeometry(const QWidget& widget) const
{
    return host::TwipsGeometry(Host(), widget);
}

void ControlParts::SetTwipsGeometry(QWidget& widget, int left, int top, int width, int height) const
{
    host::SetTwipsGeometry(Host(), widget, left, top, width, height);
}

int ControlParts::TextHeightTwips(const QString& text) const
{
    return host::TextHeightTwips(Host(), text, owner.font());
}

void ControlParts::ReportPropertyChange(const QString& name) const
{
    events.PropertyChanged(name);
}

void ControlParts::PassToCaller(const QString& description) const
{
    // Stored before the event is raised, so a handler of ErrorPassed that reads lastError already
    // finds this description.
    lastError = description;
    events.ErrorPassed(description);
}

} // namespace tamsel
