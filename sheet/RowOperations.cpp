#include "sheet/RowOperations.h"

#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "core/Lifecycle.h"
#include "core/RowColors.h"
#include "platform/common/PlatformError.h"
#include "platform/grid/GridSurface.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

namespace tamsel::sheet {

namespace {

QString describe(const std::exception& error)
{
    return QString::fromStdString(error.what());
}

// Runs one step; a failure is shown and the caller goes on with its next step.
void reportedStep(ControlParts& parts, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        parts.Warn(describe(error));
    }
}

std::vector<int> checkBoxColumns(ControlParts& parts)
{
    std::vector<int> columns;
    ColumnModel model(parts);
    const int last = std::min(parts.state.DataColCount, parts.flxGrid->Cols() - 1);
    for (int k = 1; k <= last; ++k)
        if (model.IsCheckColumn(k))
            columns.push_back(k);
    return columns;
}

// Moves row `from` of the data (texts and check-box states) to `to`, the rows between one
// row toward `from`; every other format stays at its position.
void moveRow(ControlParts& parts, const std::vector<int>& checkColumns, int from, int to)
{
    grid::GridSurface& g = *parts.flxGrid;
    g.MoveRowTexts(from, to);
    for (int k : checkColumns)
        g.MoveColumnPictures(k, from, to);
}

bool rowHoldsText(const grid::GridSurface& g, int row, int dataColumns)
{
    for (int k = 1; k <= dataColumns && k < g.Cols(); ++k)
        if (!g.TextMatrix(row, k).isEmpty())
            return true;
    return false;
}

// The decoration of a row that is new at its position: its colour (only that row, unless the
// grid was never painted) and empty check boxes. A failure is shown and ends the decoration.
void prepareNewRow(ControlParts& parts, int paintFirst, int paintLast)
{
    try {
        RepaintRows(parts, paintFirst, paintLast);
        GiveNewRowEmptyCheckBoxes(parts);
    } catch (const std::exception& error) {
        parts.Warn(describe(error));
    }
}

// Hides the grid and stops its redrawing for the life of the object; both come back also
// when the operation ends with an error.
class FrozenGrid {
public:
    explicit FrozenGrid(grid::GridSurface& g) : g_(g)
    {
        g_.SetVisible(false);
        g_.SetRedraw(false);
    }
    ~FrozenGrid()
    {
        try {
            g_.SetRedraw(true);
            g_.SetVisible(true);
        } catch (...) {
            // Best effort: the operation's own error is the one that counts.
        }
    }
    FrozenGrid(const FrozenGrid&) = delete;
    FrozenGrid& operator=(const FrozenGrid&) = delete;

private:
    grid::GridSurface& g_;
};

} // namespace

void AddNewRow(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& g = *parts.flxGrid;
    reportedStep(parts, [&] { parts.CloseEditors(); });
    const int n = g.Rows();
    reportedStep(parts, [&] {
        g.SetRows(n + 1);
        g.SetRow(n);
    });
    reportedStep(parts, [&] {
        if (!g.RowIsVisible(n))
            g.SetTopRow(n);
    });
    state.NewRowIndex = n;
    prepareNewRow(parts, n, n);
    state.AddedRowIndex = n;
    reportedStep(parts, [&] { ShowRowMarker(parts, n); });
    reportedStep(parts, [&] { g.SetCol(1); });
}

void InsertRow(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& g = *parts.flxGrid;
    if (state.IsBound) {
        parts.Warn(kInsertRowOnBound, host::MessageButtons::Ok, kOrbaneTitle);
        return;
    }
    const int fixedRows = g.FixedRows();
    const int current = g.Row();
    if (current < fixedRows || current >= g.Rows())
        throw PlatformError("InsertRow: the current row " + std::to_string(current) +
                            " is not a data row; choose the row to insert at first.");
    parts.CloseEditors();
    const std::vector<int> checkColumns = checkBoxColumns(parts);
    const int lastBefore = g.Rows() - fixedRows;
    {
        FrozenGrid frozen(g);
        // The new row starts empty at the end and moves up into place; the rows from the
        // current one down move one row down with their texts and check-box states, while the
        // colours stay at their positions. The former entry row is the new last row.
        g.SetRows(g.Rows() + 1);
        const int newLast = lastBefore + 1;
        moveRow(parts, checkColumns, newLast, current);
        state.NewRowIndex = current;
        prepareNewRow(parts, newLast, newLast);
        // Text in the last row (a host wrote into the entry row): an empty entry row follows.
        if (rowHoldsText(g, g.Rows() - fixedRows, state.DataColCount))
            AddNewRow(parts);
        g.SetRow(current);
        g.SetCol(1);
        ShowRowMarker(parts, current);
    }
}

void DeleteRow(ControlParts& parts)
{
    if (parts.state.IsBound) {
        parts.Warn(kDeleteRowOnBound);
        return;
    }
    DeleteOneRow(parts);
}

void DeleteOneRow(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& g = *parts.flxGrid;
    try {
        parts.DropEditors();
        g.SetFocus();
        const int fixedRows = g.FixedRows();
        if (g.Rows() == fixedRows + 1) {
            for (int k = 1; k < g.Cols(); ++k)
                g.SetTextMatrix(1, k, QString());
            g.SetAllowBigSelection(false);
            state.NewRowIndex = g.Rows() - fixedRows;
            prepareNewRow(parts, state.NewRowIndex, state.NewRowIndex);
            return;
        }
        const int current = g.Row();
        const int lastBefore = g.Rows() - fixedRows;
        if (current < fixedRows || current > lastBefore) {
            parts.Warn(kNoDataRowCurrent);
            return;
        }
        // The row's data goes to the end and is dropped there: the rows below move up with
        // their texts and check-box states, and the colours stay at their positions.
        RowMarkerRowRemoving(parts, current);
        moveRow(parts, checkBoxColumns(parts), current, lastBefore);
        g.SetRows(g.Rows() - 1);

        const int last = g.Rows() - fixedRows;
        int next = current;
        if (state.IsBound) {
            // The recordset is on the record after the deleted one, or on the last one.
            next = std::min(current, last);
        } else if (current == last) {
            if (current == fixedRows) {
                g.SetRow(current);
                ShowRowMarker(parts, current);
                return;
            }
            // The entry row moved up into place: the row above it is the last one with data.
            next = current - 1;
        } else if (current > last) {
            next = current - 1;
        }
        g.SetRow(next);
        ShowRowMarker(parts, next);
        g.SetCol(g.FixedCols());
    } catch (const std::exception& error) {
        parts.Warn(describe(error));
    }
}

} // namespace tamsel::sheet
