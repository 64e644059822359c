#pragma once
// Adding, inserting and deleting rows of the grid (the public AddNewRow, InsertRow, DeleteRow,
// DeleteOneRow). Record editing reuses AddNewRow and DeleteOneRow for the rows of new and
// deleted records (through the parts' addNewRow and deleteOneRow, which the face wires).
//
// An unbound sheet keeps one empty entry row at its end; the operations keep it there.
// Colours stay at their row positions: a row operation moves the texts (and the check-box
// pictures, which are the cells' values) while every other format stays where it is, so only
// rows that are new at the end are painted, and an insert or a delete near the top of a large
// sheet costs one step per row moved, not a repaint of the grid.

#include <QString>

namespace tamsel {
struct ControlParts;
}

namespace tamsel::sheet {

// Appends an empty row at the end and makes it current (first data column), scrolled into view
// when it is not; NewRowIndex and AddedRowIndex name it and it carries the record marker.
// Each failing step is shown in a warning box and the next step runs.
void AddNewRow(ControlParts& parts);

// Unbound grid: opens an empty row at the current row and moves the rows from there down by
// one, check-box states with them; the inserted row gets empty check boxes, and an entry row
// follows when the last row holds text. The current cell is column 1 of the inserted row,
// which carries the marker. A bound grid is refused with a message. A failure passes to the
// caller (PlatformError), the grid shown and redrawn again.
void InsertRow(ControlParts& parts);

// Unbound grid: DeleteOneRow. A bound grid is refused with a message.
void DeleteRow(ControlParts& parts);

// Removes the current row (an open editor is hidden, its text dropped). The only data row is
// emptied instead. The new current row is the row that moved into place, or, when the last
// row went, the row above; in an unbound sheet never the entry row while a row with data is
// above it; in a bound grid the row of the record the recordset moved to. The first failure is
// shown in a warning box and ends it.
void DeleteOneRow(ControlParts& parts);

// Messages of the row operations.
inline const QString kInsertRowOnBound =
    QStringLiteral("This Method not work when you bind the grid to databasefile.\n"
                   "You can Add new Record using [AddNewRecord] method.");
inline const QString kDeleteRowOnBound =
    QStringLiteral("Using this Method to delete Row from Unbound Grid.\nPlease use [DeleteRecord] Method to delete Record.");
inline const QString kNoDataRowCurrent =
    QStringLiteral("The current row is not a data row: choose the row to delete first.");

} // namespace tamsel::sheet
