#pragma once
// The parts of one grid control that its subsystems work on: the state record, the child
// controls, the host services, the control's widget (parent of its children, message boxes and
// dialogs) and the host events it raises. The public control holds one ControlParts and hands
// it, by reference, to each subsystem (binding/, editing/, sheet/, export/, dialogs/) and to
// the core's own pieces (column model, row colours, ...), so that behaviour lives in its own
// folder, nothing below the public control needs to know it, and the public class stays a
// list of forwarding members.

#include "core/ControlState.h"
#include "core/HostEvents.h"
#include "platform/grid/Picture.h"
#include "platform/host/HostServices.h"

#include <QRect>
#include <QtGlobal>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QLabel;
class QMenu;
class QProgressBar;
class QWidget;

namespace tamsel {

class EditorWidgets;
class FileOpenDialog;
namespace grid {
class GridSurface;
}

// Title of the control's message boxes, and the other title a few of them use.
inline const QString kGridTitle = QStringLiteral("Vantrel_Grid");
inline const QString kOrbaneTitle = QStringLiteral("Orbane Grid");

// A number as messages show it: one blank before values of zero and above, the minus sign
// before negative ones (" 4", "-4").
inline QString SignReservedNumber(long long value)
{
    return value >= 0 ? QStringLiteral(" ") + QString::number(value) : QString::number(value);
}

struct ControlParts {
    ControlParts(QWidget& control, HostEvents& hostEvents) : owner(control), events(hostEvents) {}
    ControlParts(const ControlParts&) = delete;
    ControlParts& operator=(const ControlParts&) = delete;

    QWidget& owner;      // the control's own widget
    HostEvents& events;  // raises the control's events to the host
    ControlState state;

    // Child controls, all owned by the control (Qt parent) for its whole life.
    grid::GridSurface* flxGrid = nullptr;
    EditorWidgets* editors = nullptr;  // TextBack, ComboBack, DateBack and what they hold
    QProgressBar* pb = nullptr;
    QLabel* lblAbout = nullptr;
    QLabel* imgChecked = nullptr;      // hidden holders of the two stock pictures
    QLabel* imgUnchecked = nullptr;
    grid::Picture checkedPicture;      // what check-box cells hold, told apart by identity
    grid::Picture uncheckedPicture;
    QMenu* mnuSortA = nullptr;
    QMenu* mnuSortE = nullptr;
    FileOpenDialog* cmnDlg = nullptr;

    std::shared_ptr<host::HostServices> hostServices;
    host::HostServices& Host() const
    {
        Q_ASSERT_X(hostServices, "ControlParts::Host", "the control always has host services");
        return *hostServices;
    }

    // The last error a public member passed to its caller (see PassToCaller).
    mutable QString lastError;
    // While set (LoadReportsReachCaller), every warning box also reaches the caller.
    bool warningsReachCaller = false;

    // ---- Work one subsystem asks of another, wired by the face (none includes another) ----
    // The editors' CloseEditors: an open editor's text goes into its cell, every editor is
    // hidden and its shown flag cleared. Every closing outside the editors goes through it.
    std::function<void()> closeEditors;
    // The sheet's row operations that record editing reuses (AddNewRow, DeleteOneRow).
    std::function<void()> addNewRow;
    std::function<void()> deleteOneRow;
    // The loader's RefillGrid: the grid filled again from the recordset in its current order.
    std::function<void()> refillGrid;
    // Runs closeEditors; before the face has wired it no editor can have been opened, and the
    // editors are only hidden.
    void CloseEditors();
    // Hides the three editors and clears their shown flags; no text reaches a cell.
    void DropEditors();
    // Record editing's write-back of the edited cell (PendingRow, PendingCol) and its save of a
    // pending new record, which the editors hand their edits to. Unset, nothing is written.
    std::function<void()> commitPendingEdit;
    std::function<void()> saveRecord;
    void CommitPendingEdit() const { if (commitPendingEdit) commitPendingEdit(); }
    void SaveRecord() const { if (saveRecord) saveRecord(); }

    // ---- Shared helpers -----------------------------------------------------------------

    // The warning box: exclamation icon, the given buttons, title "Vantrel_Grid" unless told.
    host::MessageAnswer Warn(const QString& text, host::MessageButtons buttons = host::MessageButtons::Ok,
                             const QString& title = kGridTitle,
                             host::DefaultButton defaultButton = host::DefaultButton::First) const;

    // Twips <-> pixels of the screen, through the host services.
    int TwipsToPixelsX(double twips) const;
    int TwipsToPixelsY(double twips) const;
    int PixelsToTwipsX(double pixels) const;
    int PixelsToTwipsY(double pixels) const;
    // A child's geometry in twips (left, top, width, height), read and written. Sizes below
    // zero are given to the window system as zero.
    QRect TwipsGeometry(const QWidget& widget) const;
    void SetTwipsGeometry(QWidget& widget, int left, int top, int width, int height) const;

    // Height in twips of one line of text in the control's own font.
    int TextHeightTwips(const QString& text) const;

    // Tells the host that a persisted setting changed (the control's PropertyChanged signal).
    void ReportPropertyChange(const QString& name) const;
    // An error that a member lets pass to its caller: the host sees it as the control's
    // LastError and through its ErrorPassed signal (nothing is thrown across the boundary).
    void PassToCaller(const QString& description) const;
    // A warning box whose text the caller gets with the reason below it (the provider's own
    // description, which the box leaves out), when warnings reach the caller.
    void WarnWithReason(const QString& text, const QString& reason) const;
};

// For the life of the object every warning box the control shows also reaches the caller
// (LastError, ErrorPassed): a host that loads without reading the boxes can tell what went wrong.
class LoadReportsReachCaller {
public:
    explicit LoadReportsReachCaller(ControlParts& parts)
        : parts_(parts), before_(std::exchange(parts.warningsReachCaller, true))
    {
    }
    ~LoadReportsReachCaller() { parts_.warningsReachCaller = before_; }
    LoadReportsReachCaller(const LoadReportsReachCaller&) = delete;
    LoadReportsReachCaller& operator=(const LoadReportsReachCaller&) = delete;

private:
    ControlParts& parts_;
    bool before_;
};

// Shows the wait cursor (hourglass) for the life of the object and the default pointer after,
// also when the operation ends with an error.
class WaitCursor {
public:
    explicit WaitCursor(const ControlParts& parts) : host_(parts.hostServices)
    {
        Q_ASSERT(host_);
        host_->SetScreenPointer(host::ScreenPointer::Hourglass);
    }
    ~WaitCursor() { host_->SetScreenPointer(host::ScreenPointer::Default); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    std::shared_ptr<host::HostServices> host_;
};

} // namespace tamsel
