#include "binding/RecordEditing.h"

#include "binding/CellText.h"
#include "binding/GridFill.h"
#include "binding/Loader.h"
#include "binding/RecordsetSource.h"
#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "core/Lifecycle.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/HostServices.h"

#include <QDate>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

namespace tamsel::binding {

namespace {

constexpr short kCentredPicture = 4;

QString describe(const std::exception& error)
{
    return QString::fromStdString(error.what());
}

// Runs one step; a failure is shown and the caller goes on with its next step.
void guardedStep(ControlParts& parts, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        parts.Warn(describe(error));
    }
}

// Drops an edit the recordset holds after a failed write, so that the file keeps what it had
// and the next move does not send the half-made change after all.
void dropRecordsetEdit(data::Recordset& recordset)
{
    try {
        if (recordset.EditMode() != data::adEditNone)
            recordset.CancelUpdate();
    } catch (const std::exception&) {
        // The recordset is reopened by the caller.
    }
}

void writeCellText(ControlParts& parts, data::Field& field, int column, const QString& text)
{
    const QString value = ColumnModel(parts).IsDateColumn(column) ? DateTextForField(text, parts.state.DateFormat) : text;
    field.SetValue(value.toStdString());
}

// A cleared cell: Null where the field takes it, else the zero-length text (which a field
// that is not text refuses with the provider's error).
void writeClearedCell(data::Field& field)
{
    if (field.Attributes() & data::adFldIsNullable)
        field.SetNull();
    else
        field.SetValue(std::string());
}

// What a check-box cell writes: "1" for the ticked picture, "0" for the empty box, nothing
// for a cell without either.
void writeCheckCell(ControlParts& parts, data::Field& field, int row, int column)
{
    grid::GridSurface& g = *parts.flxGrid;
    g.SetRow(row);
    g.SetCol(column);
    const grid::Picture picture = g.CellPicture();
    if (picture == parts.checkedPicture)
        field.SetValue("1");
    else if (picture == parts.uncheckedPicture)
        field.SetValue("0");
}

bool providerRefuses(ControlParts& parts)
{
    if (parts.state.ProviderReadOnly != 1)
        return false;
    parts.Warn(kProviderCannot);
    return true;
}

// The row of the record just saved (the recordset's current record, its last) filled from
// the record as the fill shows records: the provider's texts, "#.00" numbers, check boxes;
// then the grid and the recordset where a refill leaves them: on the first record, the
// current cell (1, 1) in view with the marker.
void showSavedRecord(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& g = *parts.flxGrid;
    data::Recordset& rs = *state.Recordset;
    const int row = state.AddedRowIndex;
    const int record = static_cast<int>(rs.AbsolutePosition()) - 1;
    const RecordsetSource source(state.Recordset, DecimalSeparator(parts));
    ColumnModel model(parts);
    const int columns = std::min(state.DataColCount, source.FieldCount());
    for (int column = 1; column <= columns; ++column) {
        const QString text = source.ValueText(record, column - 1);
        const std::optional<bool> ticked = model.IsCheckColumn(column) ? checkStateOfText(text) : std::nullopt;
        if (!ticked) {
            g.SetTextMatrix(row, column, text);
            continue;
        }
        g.SetRow(row);
        g.SetCol(column);
        g.SetCellPictureAlignment(kCentredPicture);
        g.SetCellPicture(*ticked ? parts.checkedPicture : parts.uncheckedPicture);
        g.SetTextMatrix(row, column, QString());
    }
    rs.MoveFirst();
    ShowRowMarker(parts, g.FixedRows());
    g.SetTopRow(g.FixedRows());
    g.SetRow(g.FixedRows());
    g.SetCol(g.FixedCols());
}

enum class Move { First, Previous, Next, Last };

void moveRecordset(ControlParts& parts, Move move)
{
    data::Recordset& rs = *parts.state.Recordset;
    switch (move) {
    case Move::First:
        rs.MoveFirst();
        return;
    case Move::Last:
        rs.MoveLast();
        return;
    case Move::Previous: {
        bool atStart = false;
        guardedStep(parts, [&] { atStart = rs.IsBOF(); });
        if (!atStart)
            rs.MovePrevious();
        if (rs.IsBOF() && rs.RecordCount() > 0)
            rs.MoveFirst();
        return;
    }
    case Move::Next: {
        bool atEnd = false;
        guardedStep(parts, [&] { atEnd = rs.IsEOF(); });
        if (!atEnd)
            rs.MoveNext();
        if (rs.IsEOF() && rs.RecordCount() > 0)
            rs.MoveLast();
        return;
    }
    }
}

void navigate(ControlParts& parts, Move move)
{
    ControlState& state = parts.state;
    grid::GridSurface& g = *parts.flxGrid;
    guardedStep(parts, [&] { parts.CloseEditors(); });
    if (!state.IsBound || !state.Recordset) {
        parts.Warn(kLoadGridFirst);
        return;
    }
    // A new record not saved yet is saved before the move; if it cannot be, the grid stays on
    // it (the save has shown why).
    if (state.RecordDirty) {
        SaveRecord(parts);
        if (state.RecordDirty)
            return;
    }
    guardedStep(parts, [&] { moveRecordset(parts, move); });
    guardedStep(parts, [&] { g.SetRow(static_cast<int>(state.Recordset->AbsolutePosition())); });
    const int row = g.Row();
    guardedStep(parts, [&] { ShowRowMarker(parts, row); });
    guardedStep(parts, [&] {
        if (!g.RowIsVisible(row))
            g.SetTopRow(row);
    });
}

} // namespace

void CommitPendingEdit(ControlParts& parts)
{
    ControlState& state = parts.state;
    if (state.ProviderReadOnly == 1 || !state.IsBound || state.RecordDirty || !state.Recordset)
        return;
    data::Recordset& rs = *state.Recordset;
    try {
        rs.SetAbsolutePosition(state.PendingRow);
        const int column = state.PendingCol;
        if (state.OldCellValue == state.NewCellValue || !ColumnModel(parts).IsUpdatableColumn(column))
            return;
        data::Field& field = rs.Fields().Item(column - 1);
        if (state.NewCellValue.isEmpty())
            writeClearedCell(field);
        else
            writeCellText(parts, field, column, state.NewCellValue);
        rs.Update();
    } catch (const data::RecordChangedError& error) {
        // Someone else saved the record meanwhile: their change stays in the file, the user's
        // stays in the cell (reopening would lose it), and the recordset now has theirs.
        dropRecordsetEdit(rs);
        parts.Warn(describe(error));
    } catch (const std::exception& error) {
        dropRecordsetEdit(rs);
        parts.Warn(describe(error));
        LoadGridAfterErr(parts);
    }
}

void AddNewRecord(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& g = *parts.flxGrid;
    if (providerRefuses(parts))
        return;
    if (!state.AllowAddNew && !state.AllowUpdate) {
        parts.Warn(kSetAddNewAndUpdate);
        return;
    }
    if (!state.AllowAddNew) {
        parts.Warn(kSetAddNew);
        return;
    }
    if (!state.AllowUpdate) {
        parts.Warn(kSetUpdate);
        return;
    }
    if (!state.IsBound || !state.Recordset) {
        parts.Warn(kLoadGridFirst);
        return;
    }
    // One new record at a time: a second call goes back to the one already pending.
    if (state.RecordDirty) {
        guardedStep(parts, [&] {
            g.SetRow(state.AddedRowIndex);
            g.SetCol(1);
        });
        return;
    }
    data::Recordset& rs = *state.Recordset;
    state.RecordDirty = true;
    // The sheet's AddNewRow: the row at the end, AddedRowIndex and the marker on it.
    guardedStep(parts, [&] { parts.addNewRow(); });
    guardedStep(parts, [&] {
        g.SetTopRow(g.Row());
        g.SetRow(state.AddedRowIndex);
        g.SetCol(1);
    });
    guardedStep(parts, [&] {
        if (!rs.IsBOF() && !rs.IsEOF())
            state.SavedBookmark = QVariant::fromValue<qint64>(rs.GetBookmark());
    });
    guardedStep(parts, [&] { rs.AddNew(); });
    state.SaveFailed = false;
    state.RecordSaved = false;
}

void SaveRecord(ControlParts& parts)
{
    ControlState& state = parts.state;
    if (!state.RecordDirty)
        return;
    if (providerRefuses(parts) || !state.Recordset)
        return;
    data::Recordset& rs = *state.Recordset;
    grid::GridSurface& g = *parts.flxGrid;
    ColumnModel model(parts);
    try {
        // A retry after a failed save starts from a fresh new record, so that only what the
        // row shows now is written.
        if (state.SaveFailed || rs.EditMode() != data::adEditAdd) {
            if (rs.EditMode() != data::adEditNone)
                rs.CancelUpdate();
            rs.AddNew();
        }
        const int fieldCount = std::min(state.DataColCount, rs.Fields().Count());
        for (int i = 0; i < fieldCount; ++i) {
            const int column = i + 1;
            data::Field& field = rs.Fields().Item(i);
            const QString text = g.TextMatrix(state.AddedRowIndex, column);
            if (!text.isEmpty() && model.IsUpdatableColumn(column))
                writeCellText(parts, field, column, text);
            if (model.IsCheckColumn(column))
                writeCheckCell(parts, field, state.AddedRowIndex, column);
        }
        rs.Update();
    } catch (const std::exception& error) {
        parts.Warn(describe(error));
        state.SaveFailed = true;
        return;
    }
    // The record is in the file from here on: whatever fails now must not leave it pending.
    state.SaveFailed = false;
    state.RecordDirty = false;
    state.RecordSaved = true;
    // Only the new record's row changed: it shows the record as the file holds it now (its
    // number, defaults, the file's own conversions). Reading the whole table again and
    // refilling every row would make each save cost as much as the table is long.
    try {
        showSavedRecord(parts);
    } catch (const std::exception& error) {
        parts.Warn(describe(error));
        LoadGridAfterErr(parts);
    }
}

void CancelSaveRecord(ControlParts& parts)
{
    ControlState& state = parts.state;
    if (providerRefuses(parts))
        return;
    try {
        parts.DropEditors();
        if (!state.RecordDirty)
            return;
        if (state.SaveFailed || !state.Recordset) {
            LoadGridAfterErr(parts);
            return;
        }
        data::Recordset& rs = *state.Recordset;
        grid::GridSurface& g = *parts.flxGrid;
        rs.CancelUpdate();
        const qint64 bookmark = state.SavedBookmark.isValid() ? state.SavedBookmark.toLongLong() : 0;
        if (bookmark > 0)
            rs.SetBookmark(bookmark);
        else if (rs.RecordCount() > 0)
            rs.MoveFirst();
        g.SetFocus();
        // The row removed is the new record's, wherever the current cell went meanwhile.
        const int added = state.AddedRowIndex;
        if (added >= g.FixedRows() && added < g.Rows())
            g.RemoveItem(added);
        const int above = std::max(added - 1, g.FixedRows());
        g.SetRow(std::min(above, g.Rows() - 1));
        g.SetCol(1);
        ShowRowMarker(parts, g.Row());
        state.RecordDirty = false;
    } catch (const std::exception& error) {
        parts.Warn(describe(error));
        LoadGridAfterErr(parts);
    }
}

void DeleteRecord(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& g = *parts.flxGrid;
    if (providerRefuses(parts))
        return;
    if (!state.AllowDelete) {
        parts.Warn(kSetDelete);
        return;
    }
    if (!state.IsBound || !state.Recordset) {
        parts.Warn(kDeleteOnUnbound);
        return;
    }
    int row = 0;
    try {
        row = g.Row();
        if (g.RowSel() != row) {
            parts.Warn(kSelectOneRow);
            return;
        }
    } catch (const std::exception& error) {
        parts.Warn(describe(error));
        return;
    }
    state.RecordDeleted = false;
    // A new record not saved yet is saved first, so that the recordset is on stored records.
    if (state.RecordDirty) {
        SaveRecord(parts);
        if (state.RecordDirty)
            return;
        g.SetRow(std::min(row, g.Rows() - 1));
        row = g.Row();
    }
    const host::MessageAnswer answer = parts.Warn(kReallyDelete, host::MessageButtons::YesNo, kGridTitle,
                                                  host::DefaultButton::Second);
    if (answer != host::MessageAnswer::Yes)
        return;
    data::Recordset& rs = *state.Recordset;
    // A deletion the provider refuses keeps the row: the grid shows what the file holds.
    try {
        rs.SetAbsolutePosition(row);
        rs.Delete(data::adAffectCurrent);
    } catch (const std::exception& error) {
        dropRecordsetEdit(rs);
        parts.Warn(describe(error));
        return;
    }
    guardedStep(parts, [&] {
        rs.MoveNext();
        if (rs.IsEOF() && rs.RecordCount() > 0)
            rs.MoveLast();
    });
    // The sheet's DeleteOneRow takes the current row, the deleted record's, off the grid.
    guardedStep(parts, [&] {
        g.SetRow(row);
        parts.deleteOneRow();
    });
    state.RecordDeleted = true;
}

void FirstRecord(ControlParts& parts)
{
    navigate(parts, Move::First);
}

void PreviousRecord(ControlParts& parts)
{
    navigate(parts, Move::Previous);
}

void NextRecord(ControlParts& parts)
{
    navigate(parts, Move::Next);
}

void LastRecord(ControlParts& parts)
{
    navigate(parts, Move::Last);
}

} // namespace tamsel::binding
