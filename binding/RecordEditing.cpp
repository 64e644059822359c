#include "binding/RecordEditing.h"

#include "binding/CellText.h"
#include "binding/GridFill.h"
#include "binding/Loader.h"
#include "binding/RecordsetSource.h"
#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "core/Lifecycle.h"
#include "core/RowColors.h"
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
// and the next move does not send the half-made change after all. False when the recordset
// could not drop it (the caller reopens the data).
bool dropRecordsetEdit(data::Recordset& recordset)
{
    try {
        if (recordset.EditMode() != data::adEditNone)
            recordset.CancelUpdate();
        return true;
    } catch (const std::exception&) {
        return false;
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

// The cell edit the editors keep for the current cell is over (its record was saved or is
// deleted): the routine's own moves off that cell write nothing back into another record.
void endCellEdit(ControlState& state)
{
    state.OldCellValueTaken = false;
}

// A bound grid without records still shows one empty row (a grid keeps a data row at least).
// The first new record takes that row rather than a second one below it, so that grid row r
// stays the record at position r; dropped again, the row is emptied rather than removed.
bool onlyTheEmptyRow(ControlParts& parts)
{
    data::Recordset& rs = *parts.state.Recordset;
    const grid::GridSurface& g = *parts.flxGrid;
    return g.Rows() == g.FixedRows() + 1 && rs.RecordCount() == 0;
}

void emptyRow(ControlParts& parts, int row)
{
    grid::GridSurface& g = *parts.flxGrid;
    for (int c = g.FixedCols(); c < g.Cols(); ++c)
        g.SetTextMatrix(row, c, QString());
    parts.state.NewRowIndex = row;
    GiveNewRowEmptyCheckBoxes(parts);
}

void takeEmptyRow(ControlParts& parts)
{
    grid::GridSurface& g = *parts.flxGrid;
    const int row = g.FixedRows();
    parts.CloseEditors();
    emptyRow(parts, row);
    parts.state.AddedRowIndex = row;
    ShowRowMarker(parts, row);
    g.SetRow(row);
    g.SetCol(1);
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

QString DateTextForField(const QString& cellText, const QString& dateFormat)
{
    if (dateFormat.isEmpty())
        return cellText;
    QString datePart = cellText.trimmed();
    QString timePart;
    const qsizetype blank = datePart.indexOf(QLatin1Char(' '));
    if (blank > 0) {
        timePart = datePart.mid(blank);
        datePart.truncate(blank);
    }
    const QString fourDigitFormat = host::WithFourDigitYear(dateFormat);
    QDate date = QDate::fromString(datePart, fourDigitFormat);
    if (!date.isValid() || date.year() < 100) {
        // A two-digit year falls in 1930..2029, as the provider reads it.
        QString twoDigitFormat = fourDigitFormat;
        twoDigitFormat.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
        const QDate shortYear = QDate::fromString(datePart, twoDigitFormat);
        if (shortYear.isValid())
            date = shortYear.year() < 1930 ? shortYear.addYears(100) : shortYear;
    }
    if (!date.isValid())
        date = QDate::fromString(datePart, Qt::ISODate);
    if (!date.isValid())
        return cellText;
    return date.toString(fourDigitFormat) + timePart;
}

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
    } catch (const std::exception& error) {
        // The file refused the value (a key it holds already, a related record that is
        // missing, a required field, a wrong type) or someone else saved the record meanwhile:
        // the file keeps what it had and the user's text stays in the cell, to be put right or
        // taken back. Reopening the data would throw the text away; it is done only when the
        // recordset cannot drop the edit.
        const bool dropped = dropRecordsetEdit(rs);
        parts.Warn(describe(error));
        if (!dropped)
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
    // The sheet's AddNewRow: the row at the end, AddedRowIndex and the marker on it. The move
    // to it is made before the new record is pending: a cell of an existing record the user
    // edited and has not left yet is written back by it as by any other move (nothing is
    // written back while a record is pending, so the edit would be lost), and a key press
    // still being handled (a host adding a record from its KeyDown handler) does not make the
    // editors save the earlier new record's row a second time on leaving it.
    bool takesEmptyRow = false;
    guardedStep(parts, [&] { takesEmptyRow = onlyTheEmptyRow(parts); });
    guardedStep(parts, [&] {
        if (takesEmptyRow)
            takeEmptyRow(parts);
        else
            parts.addNewRow();
    });
    state.RecordDirty = true;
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
    endCellEdit(state);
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
        if (parts.editors)
            parts.editors->HidePanels();
        state.TextEditorShown = state.DateEditorShown = state.ComboEditorShown = false;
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
        if (added == g.FixedRows() && g.Rows() == g.FixedRows() + 1 && rs.RecordCount() == 0)
            emptyRow(parts, added);
        else if (added >= g.FixedRows() && added < g.Rows())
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
    // An edit of a cell of this record goes with it.
    endCellEdit(state);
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
