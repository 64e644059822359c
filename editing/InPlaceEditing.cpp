#include "editing/InPlaceEditing.h"

#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "editing/EditCommit.h"
#include "editing/EditStart.h"
#include "editing/EditorPlacement.h"
#include "platform/grid/GridSurface.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <exception>

namespace tamsel::editing {

namespace {

// Runs a handler inside a Qt notification: nothing may leave it, so a failure is shown.
template <class Body>
void guarded(ControlParts& parts, Body&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        parts.Warn(QString::fromStdString(error.what()));
    } catch (...) {
        parts.Warn(QStringLiteral("An unknown error stopped the edit."));
    }
}

} // namespace

InPlaceEditing::InPlaceEditing(ControlParts& parts) : parts_(parts)
{
    grid::GridSurface* grid = parts.flxGrid;
    EditorWidgets& e = *parts.editors;
    ControlParts* p = &parts;
    using G = grid::GridSurface;
    // The cell notifications of the grid's own move for a press or a key are the user's;
    // those of a host's call made from an event handler are not (they run outside the move).
    connect(grid, &G::UserMoveBegins, this, [p, this] {
        if (userMoveDepth_++ == 0)
            movedByUserBefore_ = p->state.CellMoveByUser;
        p->state.CellMoveByUser = true;
    });
    connect(grid, &G::UserMoveEnds, this, [p, this] {
        if (userMoveDepth_ > 0 && --userMoveDepth_ == 0)
            p->state.CellMoveByUser = movedByUserBefore_;
    });
    connect(grid, &G::Click, this, [p] { guarded(*p, [&] { HandleGridClick(*p); }); });
    connect(grid, &G::KeyPress, this, [p](short& KeyAscii) { guarded(*p, [&] { HandleGridKeyPress(*p, KeyAscii); }); });
    connect(grid, &G::KeyDown, this,
            [p](short& KeyCode, short& Shift) { guarded(*p, [&] { HandleGridKeyDown(*p, KeyCode, Shift); }); });
    connect(grid, &G::GotFocus, this, [p] { guarded(*p, [&] { HandleGridGotFocus(*p); }); });
    connect(grid, &G::LostFocus, this, [p] { guarded(*p, [&] { HandleGridLostFocus(*p); }); });
    connect(grid, &G::LeaveCell, this, [p] { guarded(*p, [&] { HandleGridLeaveCell(*p); }); });
    connect(grid, &G::RowColChange, this, [p] { guarded(*p, [&] { HandleGridRowColChange(*p); }); });
    connect(grid, &G::Scroll, this, [p] { guarded(*p, [&] { HandleGridScroll(*p); }); });
    connect(grid, &G::MouseDown, this, [p](short& Button, short& Shift, float& X, float& y) {
        guarded(*p, [&] { HandleGridMouseDown(*p, Button, Shift, X, y); });
    });
    connect(qApp, &QApplication::focusChanged, this, &InPlaceEditing::onFocusChanged);

    grid->installEventFilter(this);
    for (QLineEdit* box : {e.TextCtrl, e.ComboText, e.DateText})
        box->installEventFilter(this);
}

bool InPlaceEditing::eventFilter(QObject* watched, QEvent* event)
{
    EditorWidgets& e = *parts_.editors;
    if (watched == parts_.flxGrid) {
        if (event->type() == QEvent::Resize)
            guarded(parts_, [&] { HandleGridResized(parts_); });
        return false;
    }
    const EditorKind kind = watched == e.TextCtrl    ? EditorKind::Text
                            : watched == e.ComboText ? EditorKind::Combo
                                                     : EditorKind::Date;
    switch (event->type()) {
    case QEvent::KeyPress: {
        bool used = false;
        guarded(parts_, [&] { used = HandleEditorKey(parts_, kind, *static_cast<QKeyEvent*>(event)); });
        return used;
    }
    case QEvent::FocusIn:
        guarded(parts_, [&] { HandleEditorFocusIn(parts_, kind); });
        return false;
    case QEvent::FocusOut:
        if (kind == EditorKind::Text)
            guarded(parts_, [&] { HandleTextEditorFocusOut(parts_); });
        return false;
    default:
        return false;
    }
}

bool InPlaceEditing::insideControl(const QWidget* widget) const
{
    // Across windows too: the combo list's and the calendar's pop-ups belong to the control.
    for (; widget; widget = widget->parentWidget())
        if (widget == &parts_.owner)
            return true;
    return false;
}

void InPlaceEditing::onFocusChanged(QWidget* old, QWidget* now)
{
    // A window losing its activation (now == nullptr) keeps its focus widget for later.
    if (!now || !insideControl(old) || insideControl(now))
        return;
    guarded(parts_, [&] { HandleControlFocusLost(parts_); });
}

} // namespace tamsel::editing
