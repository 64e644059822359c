#pragma once
// Joins the in-place editing to the control's widgets: the grid surface's notifications that
// start, close and commit edits, the keys and focus changes of the editors' text boxes, the
// grid's resizing and the focus leaving the control as a whole (the combo list's picks and the
// date picker reach the commits through ConnectComboList and ConnectDateEditor).
// The face creates one for each control, after its child controls, and ends it before the
// control's parts.
//
// The relayed events of the grid surface (DblClick, EnterCell, KeyUp, MouseMove, MouseUp,
// SelChange, Compare) are not handled here.

#include <QObject>

class QWidget;

namespace tamsel {
struct ControlParts;
}

namespace tamsel::editing {

class InPlaceEditing : public QObject {
    Q_OBJECT
public:
    explicit InPlaceEditing(ControlParts& parts);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool insideControl(const QWidget* widget) const;
    void onFocusChanged(QWidget* old, QWidget* now);

    ControlParts& parts_;
    // The grid surface's own moves for a press or a key, which may nest through a yield.
    int userMoveDepth_ = 0;
    bool movedByUserBefore_ = false;
};

} // namespace tamsel::editing
