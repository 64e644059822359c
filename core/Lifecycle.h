#pragma once
// The control's lifecycle and its shared routines: creation (Initialize), the layout rule run
// at creation and on every paint and resize, destruction (Terminate), ResetGrid,
// ShowRowMarker, CloseDataSource, ClearGrid, and the locale and scroll-bar questions asked
// at creation.

#include "platform/host/HostServices.h"

#include <QString>

namespace tamsel {

struct ControlParts;

// Creates the child controls of the control (parts.owner) and fills in parts' pointers.
void CreateChildControls(ControlParts& parts);

// The creation steps, in order: twips, the date picker's format and DateFormat, the layout
// rule, the caption and the hidden progress bar, SetUpEditors, ScrollBarWidth, the record
// marker on row 1, and the state flags.
void InitializeControl(ControlParts& parts);

// Destruction: closes the data source (a failure is reported like any other close failure).
void TerminateControl(ControlParts& parts);

// pb, lblAbout and flxGrid placed from the control's inner size (twips).
void ApplyLayoutRule(ControlParts& parts);

// Prepares the editor overlays once: empties the grid, hides the pictures, gives the hidden
// list and picker the grid's font and cell width, and lays out the three editors.
void SetUpEditors(ControlParts& parts);

// The empty unbound layout: 2 rows, 3 columns, marker column 480 twips centred, no editor
// open, unbound, the marker on row 1. The data source and the column tables stay as they are.
void ResetGrid(ControlParts& parts);

// Empties column 0 of the data rows, then writes ">>" into column 0 of row. While the row marked
// last still holds the marker and no row came or went, only that row is emptied, so that a
// move of the marker costs the same on any number of rows.
void ShowRowMarker(ControlParts& parts, int row);

// Row `row` is about to be taken off the grid, the rows below it moving up one: what the
// marker's bookkeeping knows moves with them, so that the next ShowRowMarker still empties
// only the row marked last (or none, when it is the row going) rather than every row.
void RowMarkerRowRemoving(ControlParts& parts, int row);

// Closes and releases the recordset, then the connection. A failure is shown in a warning box
// with its description; whatever was not yet released stays.
void CloseDataSource(ControlParts& parts);

// Public ClearGrid: a bound grid closes its data source; the field-class lists are emptied;
// then ResetGrid.
void ClearGrid(ControlParts& parts);

// A locale item as text; empty when the locale service fails.
QString GetLocaleText(ControlParts& parts, host::LocaleScope locale, host::LocaleItem item);
// The system default locale's short-date pattern.
QString GetShortDatePattern(ControlParts& parts);
// Width of a vertical scroll bar in twips.
int GetScrollBarWidth(ControlParts& parts);

// Caption of lblAbout.
inline const QString kAboutCaption = QStringLiteral("Tamsel VantrelGrid");

} // namespace tamsel
