#pragma once
// How an open editor ends and where its text goes. The text of an open editor is copied into
// its grid cell (CloseEditors, or the combo and date editors' own commits); a bound grid then
// writes the changed cell into its record when the current cell moves on or when the control
// loses the focus, and saves a pending new record when the current cell leaves its row. Keys
// in the editors close them and move the current cell; focus changes and scrolling close them
// too. An unbound grid grows by one empty row when an edit ends in its last row (the combo
// and date editors' keys, and leaving a filled last-row cell with the mouse over the cells).
//
// Escape ends an edit without keeping it: the cell gets back the text it had when the edit
// started and nothing is written.
//
// Every handler raises the matching event of the control last (LeaveCell, RowColChange,
// Scroll, KeyDown, MouseDown) and leaves it out where the event's rules say so.

class QKeyEvent;

namespace tamsel {
struct ControlParts;
}

namespace tamsel::editing {

enum class EditorKind;

// Copies the text of every open editor into cell (PendingRow, PendingCol) and hides it; a
// lookup column's pick is written through WriteLookupValue. A cell outside the grid (rows
// removed meanwhile) gets nothing; the editor is hidden all the same.
void CloseEditors(ControlParts& parts);
// The closing when the control loses the focus: the current cell takes the open editor's text.
void CloseEditorsOnExit(ControlParts& parts);
// The combo and date editors' own commits into cell (EditRow, EditCol); while an editor's key
// is being handled, or after Escape, they only hide the editor (the copy is CloseEditors').
void CommitComboEdit(ControlParts& parts);
void CommitDateEdit(ControlParts& parts);
// A pick in the combo list (the user's or the control's): the editor's text takes it, and it
// is committed at once while ComboPickCommits is set.
void ComboListSelected(ControlParts& parts);
// Unbound grid whose current row is its last: one empty row more, decorated, the current row
// staying on the edited one.
void AppendEntryRow(ControlParts& parts);

// A key-down in one of the editors' text boxes; true when the key was used (the text box must
// not see it), false when the text box handles it itself.
bool HandleEditorKey(ControlParts& parts, EditorKind kind, const QKeyEvent& key);
// Focus gain of an editor's text box: its whole text selected (the caret at the start).
void HandleEditorFocusIn(ControlParts& parts, EditorKind kind);
// Focus loss of the text editor's box.
void HandleTextEditorFocusOut(ControlParts& parts);

// The grid surface's notifications.
void HandleGridGotFocus(ControlParts& parts);
void HandleGridLostFocus(ControlParts& parts);
void HandleGridKeyDown(ControlParts& parts, short& KeyCode, short& Shift);
void HandleGridLeaveCell(ControlParts& parts);
void HandleGridRowColChange(ControlParts& parts);
void HandleGridScroll(ControlParts& parts);
void HandleGridMouseDown(ControlParts& parts, short& Button, short& Shift, float& X, float& y);
// The grid surface changed size: an open editor follows its cell, or closes when the cell
// went out of view.
void HandleGridResized(ControlParts& parts);
// The focus left the control for another widget of the host.
void HandleControlFocusLost(ControlParts& parts);

} // namespace tamsel::editing
