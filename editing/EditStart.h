#pragma once
// How an edit starts: the grid surface's click and character key decide whether the current
// cell may be edited, move a bound recordset to its record, remember the cell and its text,
// and open the editor the column's kind asks for (text, combo or date overlay), or flip a
// check-box cell and write it back at once.
//
// Each handler raises the control's Click or KeyPress event last, and leaves it out where an
// edit was refused with a message or failed. Failures are shown in a warning box; nothing is
// thrown to the caller.

namespace tamsel {
struct ControlParts;
}

namespace tamsel::editing {

// The grid surface's Click notification.
void HandleGridClick(ControlParts& parts);
// The grid surface's KeyPress notification. A printable character that opens the text, combo
// or date editor is typed into it, replacing the selected cell text.
void HandleGridKeyPress(ControlParts& parts, short& KeyAscii);

// The editor of EditCol's kind: combo, check box, date or text (a bound grid takes check-box
// and date columns from its field types).
void OpenEditorOfColumn(ControlParts& parts);

// The three overlays, opened over the grid surface's current cell with its text, look and
// alignment, and given the focus; nothing opens on a locked column. ShowComboEditor refuses an
// empty item list with a message; ShowDateEditor reports a cell text that is not a date (or a
// date outside the picker's limits) in a warning box and opens nothing, and opens on today's
// date for an empty cell.
void ShowTextEditor(ControlParts& parts);
void ShowComboEditor(ControlParts& parts);
void ShowDateEditor(ControlParts& parts);
// Flips the current check-box cell between ticked and empty and writes it back (bound grids).
void ToggleCheckCell(ControlParts& parts);

// Messages of the edit start.
inline constexpr const char* kFieldCannotBeUpdated = "This field cannot be updated.";
inline constexpr const char* kProviderCannotModify = "Current Provider does not support modification records.";
inline constexpr const char* kAddComboItems = "You must add items to Combo box.";

} // namespace tamsel::editing
