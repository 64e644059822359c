#pragma once
// Sorting the grid by one column from the header's pop-up menu. A right-button press on the
// header cell of a data column of a grid loaded by query (ProviderReadOnly) opens the menu:
// mnuSortA (right-to-left captions) when the surface reads right to left, else mnuSortE. An
// entry sorts ascending or descending: a bound grid through its recordset's Sort and a refill,
// an unbound sheet on the grid surface (numbers by value, other texts ignoring case, a date
// column by its dates; stable), after which row 1 is current.
//
// Nothing is thrown: refusals and failures are shown in the control's warning box, and a sort
// that fails leaves the grid's order and the recordset's in step.

#include <QString>

namespace tamsel {
struct ControlParts;
}

namespace tamsel::sheet {

// The grid surface's mouse press (Button: 1 left, 2 right, 4 middle; x in the surface's twips):
// opens the sort menu when the press qualifies, after closing the editors; SortMenuCol names
// the pressed column. The menu pops up at the mouse's x and the grid's top edge, and this
// returns at once: the chosen entry sorts later.
void OpenHeaderSortMenu(ControlParts& parts, short Button, float x);

// A menu entry chosen: ascending (SortAscA, SortAscE) or descending (SortDescA, SortDescE).
void ChooseSortEntry(ControlParts& parts, bool ascending);

// Connects the surface's MouseDown to OpenHeaderSortMenu and the four entries to
// ChooseSortEntry; once, after the child controls exist.
void ConnectHeaderSortMenu(ControlParts& parts);

// Messages of sorting.
inline const QString kSetAllowSort = QStringLiteral("You must set [AllowSort] = True.");
inline const QString kProviderCannotSort = QStringLiteral("Current Provider does not support Sorting.");
// A header holding "]" would end the bracketed field name of the sort criteria early.
QString HeaderCannotBeSortedMessage(const QString& header);

} // namespace tamsel::sheet
