#pragma once
// Putting the state's recordset on the grid surface and dressing the cells.
//
// FillGrid (after a load): resets the grid, assigns Cols = fields + 1 through the column
// model, binds the surface to the recordset, collects the updatable fields, centres the
// headers, paints the row colours, rewrites the date cells, turns boolean cells into check-box
// pictures, marks row 1, makes the grid bound, right-aligns the first percent column and
// formats single, double and numeric columns with "#.00".
// A table or statement the recordset reads in steps fills the grid with the records read at
// Open; a row stream (binding/RowStream.h) appends the others afterwards.
// RefillGrid (after the recordset changed: a saved record, a bound sort, a reopen): the same
// on the existing columns, keeping the column tables, editor kinds and updatable list.
// Both report a failure in a warning box and skip their remaining steps.

#include <QChar>

namespace tamsel {
struct ControlParts;
}

namespace tamsel::binding {

class FetchedRecords;
class RecordsetSource;

void FillGrid(ControlParts& parts);
void RefillGrid(ControlParts& parts);

// The decimal separator the grid shows numbers with: the host's, "." when it has none.
QChar DecimalSeparator(ControlParts& parts);

// Cells of single (4), double (5) and numeric (131) fields rewritten with "#.00" and the
// locale's decimal separator; a step that fails is skipped silently. boundFrom: the records the
// surface was just filled from, whose fields already shown in that form are left alone.
void FormatNumberColumns(ControlParts& parts, const RecordsetSource* boundFrom = nullptr);

// The fill's dressing for data rows first..last that a streamed load appended after it ran
// (from `block`, read as `shownAs` shows the records): row colours, date texts, check-box
// pictures. The current cell stays and no notification is raised. A surface failure passes to
// the caller.
void DressArrivedRows(ControlParts& parts, int first, int last, const FetchedRecords& block,
                      const RecordsetSource& shownAs);

// Right-aligns (7) the first data column whose first data row contains "%"; only that one.
void AlignPercentColumn(ControlParts& parts);

// In every boolean column: each data cell's picture centred, and "1", "-1", "Yes", "True"
// turned into the ticked picture, "0", "No", "False" into the empty one (the text removed);
// other texts stay. Yields once per column. A surface failure passes to the caller.
void ShowCheckPictures(ControlParts& parts);

} // namespace tamsel::binding
