/*
 * Keeps each data column's settings (type, lock, combo source) in tables of the shared state
 * record and applies the visible part to the grid surface. Tables are indexed by column number,
 * with slot 0 for the fixed column, so they must hold DataColCount + 1 entries before a setting is
 * read or written. Assigning Cols sets that count, rebuilds the tables with defaults and repaints;
 * type, lock and visibility calls then work on single columns. Check-box work goes through the
 * surface's current cell, so it moves Row and Col. Some members show their failures in a warning
 * box, while others let a PlatformError reach their caller.
 */
#include "core/ColumnModel.h"

#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "core/Lifecycle.h"
#include "core/RowColors.h"
#include "platform/common/PlatformError.h"
#include "platform/grid/GridSurface.h"

#include <exception>
#include <limits>

namespace tamsel {

namespace {

constexpr short kPictureCentred = 4;
// Loops over data columns count with 16-bit counters.
constexpr long long kMaxDataColumns = std::numeric_limits<short>::max();

// The table has one slot more than there are data columns: size 6 reads "columns 1 to 5". An empty
// table is handled apart because 0 - 1 would wrap around in the unsigned size.
PlatformError ColumnTableError(int column, std::size_t tableSize)
{
    return PlatformError("Subscript out of range: the column settings hold columns 1 to " +
                         std::to_string(tableSize == 0 ? 0 : tableSize - 1) + ", not column " +
                         std::to_string(column) + ". Assign Cols or load the grid first.");
}

template <class Table>
void RequireIndex(const ControlState& state, const Table& table, int column)
{
    // A column beyond the tables is the host's error (reported); tables of different sizes
    // would be ours.
    Q_ASSERT(state.ColumnTablesAgree());
    // The negative test must come first, since the cast would turn -1 into a huge unsigned number.
    // Column 0 passes here; callers that take only data columns reject it themselves.
    if (column < 0 || static_cast<std::size_t>(column) >= table.size())
        throw ColumnTableError(column, table.size());
}

} // namespace

QString ColumnModel::ColumnNotFoundMessage(int column)
{
    return "The Column #" + SignReservedNumber(column) + " not found.\n\nYou must load the Grid with Data.\nOr\n"
           "Set the correct Columns of the Grid.";
}

// Entries are compared as numbers, not as text, so " 3 " and "03" both match column 3. An entry
// that is not a whole number, an empty one included, is skipped.
bool ColumnModel::ListHoldsColumn(const QStringList& entries, int column)
{
    for (const QString& entry : entries) {
        bool ok = false;
        const long long number = entry.trimmed().toLongLong(&ok);
        if (ok && number == column)
            return true;
    }
    return false;
}

// The smallest accepted value is 3, which gives two data columns beside the fixed one. The change
// is reported as the last step, so a refused value or an escaping error raises no report.
void ColumnModel::AssignCols(int value)
{
    ControlState& state = parts_.state;
    grid::GridSurface& grid = *parts_.flxGrid;
    if (value <= 2) {
        parts_.Warn(kColsTooFewMessage);
        return;
    }
    // The grid is emptied and unbound; an open recordset and connection stay open.
    grid.Clear();
    state.IsBound = false;
    state.RecordDirty = false;
    grid.SetCols(value);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    state.DataColCount = value - 1;
    // 32768 columns leave 32767 data columns and pass; 32769 are refused.
    if (state.DataColCount > kMaxDataColumns)
        throw PlatformError("Overflow: the grid can have at most " + std::to_string(kMaxDataColumns + 1) +
                            " columns; " + std::to_string(value) + " were asked for.");
    // Every data column named "Field n", at the default width.
    for (int i = 1; i <= state.DataColCount; ++i) {
        grid.SetTextMatrix(0, i, "Field " + QString::number(i));
        // A width of -1 asks the surface for its default width, whereas 0 would hide the column.
        grid.SetColWidth(i, -1);
    }
    ResizeColumnTables();
    ShowRowMarker(parts_, grid.FixedRows());
    grid.SetRow(1);
    grid.SetCol(1);
    PaintRowColors(parts_);
    parts_.ReportPropertyChange(QStringLiteral("Cols"));
}

// Nothing carries over from the previous layout, even when the number of columns stays the same:
// types, locks and combo settings all start again from their defaults. DataColCount must be set
// before the call.
void ColumnModel::ResizeColumnTables()
{
    ControlState& state = parts_.state;
    try {
        // Lives only inside the try block, so it is destroyed before the catch clause shows its
        // warning.
        WaitCursor wait(parts_);
        state.ClickedCellText.clear();
        state.EditCol = 0;
        const auto size = static_cast<std::size_t>(state.DataColCount) + 1;
        state.ColTypes.assign(size, colTextBox);
        state.ColLocked.assign(size, false);
        state.ComboItems.assign(size, QString());
        state.ComboDestFields.assign(size, QString());
        state.ComboSourceFields.assign(size, QString());
        state.ComboSourceTables.assign(size, QString());
        state.ComboLookupFlags.assign(size, false);
        Q_ASSERT(state.ColumnTablesAgree());
        for (int i = 1; i <= state.DataColCount; ++i) {
            // The table already holds this type; the call is needed for the surface, where it
            // switches off the picture-hides-text setting an earlier check-box column may have
            // left.
            AssignColumnType(i, colTextBox);
            state.ColLocked[i] = false;
            state.ComboLookupFlags[i] = false;
        }
        parts_.DropEditors();
        // AllowUpdate may have been assigned before there were columns to lock, so the stored flag
        // is applied here to the new lock table.
        if (state.AllowUpdate)
            UnlockAllColumns();
        else
            LockAllColumns();
    } catch (const std::exception& error) {
        parts_.Warn(QString::fromStdString(error.what()));
    }
}

// Every failure is shown in a warning box and answered with colTextBox, so a caller can't tell a
// refused column number from a real text column.
int ColumnModel::ColumnType(int New_Col)
{
    const ControlState& state = parts_.state;
    try {
        if (New_Col <= 0) {
            parts_.Warn(kColumnZeroMessage);
            return colTextBox;
        }
        if (New_Col > state.DataColCount) {
            parts_.Warn(ColumnNotFoundMessage(New_Col));
            return colTextBox;
        }
        RequireIndex(state, state.ColTypes, New_Col);
        return state.ColTypes[New_Col];
    } catch (const std::exception& error) {
        parts_.Warn(QString::fromStdString(error.what()));
        return colTextBox;
    }
}

void ColumnModel::AssignColumnType(int New_Col, int value)
{
    ControlState& state = parts_.state;
    try {
        // This test precedes the column checks, so a bound grid refuses these two types with the
        // same message whatever the column number.
        if (state.IsBound && (value == colDateControl || value == colCheckBox)) {
            parts_.Warn(kBoundTypeMessage);
            return;
        }
        if (New_Col <= 0) {
            parts_.Warn(kColumnZeroMessage);
            return;
        }
        if (New_Col > state.DataColCount) {
            parts_.Warn(ColumnNotFoundMessage(New_Col));
            return;
        }
        RequireIndex(state, state.ColTypes, New_Col);
        state.ColTypes[New_Col] = value;
        // A check box shows in place of the cell's text, which the column keeps.
        parts_.flxGrid->SetColPictureHidesText(New_Col, value == colCheckBox);
        if (value == colCheckBox)
            InitCheckColumn(New_Col);
    } catch (const std::exception& error) {
        parts_.Warn(QString::fromStdString(error.what()));
    }
}

// Every data row starts unticked, whatever its cell showed before. With one fixed row and Rows =
// 10 the loop covers rows 1 to 9.
void ColumnModel::InitCheckColumn(int column)
{
    grid::GridSurface& grid = *parts_.flxGrid;
    try {
        grid.SetCol(column);
        for (int r = grid.FixedRows(); r <= grid.Rows() - grid.FixedRows(); ++r) {
            grid.SetRow(r);
            grid.SetCellPicture(parts_.uncheckedPicture);
            grid.SetCellPictureAlignment(kPictureCentred);
        }
        RepaintRowColors(parts_);
    } catch (const std::exception& error) {
        parts_.Warn(QString::fromStdString(error.what()));
    }
}

// Range check shared by the lock and visibility members. It warns and returns false, and the
// caller must then stop without touching the tables or the surface.
bool ColumnModel::GuardColumn(int column)
{
    if (column <= 0) {
        parts_.Warn(kColumnZeroMessage);
        return false;
    }
    if (column > parts_.state.DataColCount) {
        parts_.Warn(kColumnNotFoundMessage);
        return false;
    }
    return true;
}

bool ColumnModel::ColumnLocked(int ColNumber)
{
    if (!GuardColumn(ColNumber))
        return false;
    RequireIndex(parts_.state, parts_.state.ColLocked, ColNumber);
    return parts_.state.ColLocked[ColNumber];
}

void ColumnModel::AssignColumnLocked(int ColNumber, bool value)
{
    if (!GuardColumn(ColNumber))
        return;
    RequireIndex(parts_.state, parts_.state.ColLocked, ColNumber);
    parts_.state.ColLocked[ColNumber] = value;
}

// Hidden is not stored anywhere: it means a width of 0, so a column given that width through
// AssignColWidth counts as hidden too.
bool ColumnModel::ColumnHidden(int ColNumber)
{
    if (!GuardColumn(ColNumber))
        return false;
    return parts_.flxGrid->ColWidth(ColNumber) == 0;
}

// A ticked cell goes from checkedPicture to the text "1" when hidden, and back to the picture with
// an empty text when shown. Pictures are first turned into texts in both directions, so repeating
// a call or showing a visible column keeps the check states.
void ColumnModel::AssignColumnHidden(int ColNumber, bool value)
{
    ControlState& state = parts_.state;
    grid::GridSurface& grid = *parts_.flxGrid;
    if (!GuardColumn(ColNumber))
        return;
    const bool checkColumn = IsCheckColumn(ColNumber);
    // The check states as texts, whichever way the column goes.
    if (checkColumn) {
        grid.SetCol(ColNumber);
        for (int r = 1; r <= grid.Rows() - 1; ++r) {
            grid.SetRow(r);
            const grid::Picture picture = grid.CellPicture();
            // The comparison relies on cells holding the control's own two pictures. A cell with
            // neither keeps its text, which is what preserves the "0" or "1" of a column already
            // hidden.
            if (picture == parts_.uncheckedPicture)
                grid.SetText(QStringLiteral("0"));
            else if (picture == parts_.checkedPicture)
                grid.SetText(QStringLiteral("1"));
        }
    }
    // The one restore width of the control's life.
    if (state.RestoreWidthPending) {
        // The width comes from whichever column is passed while the flag is pending, and later
        // calls reuse it for other columns. If column 2 is hidden first at 1500 twips, column 3
        // also comes back at 1500, even if it was 900 wide.
        const int width = grid.ColWidth(ColNumber);
        if (width > std::numeric_limits<short>::max() || width < std::numeric_limits<short>::min())
            throw PlatformError("Overflow: the width of column " + std::to_string(ColNumber) + " (" +
                                std::to_string(width) +
                                " twips) is more than a hidden column's restore width can hold (32767 twips).");
        state.RestoreWidth = static_cast<short>(width);
        state.RestoreWidthPending = false;
    }
    int newWidth = 0;
    if (value) {
        // Hidden: the pictures go, the "0"/"1" texts stay.
        if (checkColumn) {
            grid.SetCol(ColNumber);
            for (int r = 1; r <= grid.Rows() - 1; ++r) {
                grid.SetRow(r);
                grid.SetCellPicture(grid::Picture());
            }
        }
    } else {
        // Shown: the texts become pictures again.
        if (checkColumn) {
            grid.SetCol(ColNumber);
            for (int r = 1; r <= grid.Rows() - 1; ++r) {
                grid.SetRow(r);
                const QString text = grid.Text();
                if (text == QLatin1String("0")) {
                    grid.SetCellPicture(parts_.uncheckedPicture);
                    grid.SetText(QString());
                } else if (text == QLatin1String("1")) {
                    grid.SetCellPicture(parts_.checkedPicture);
                    grid.SetText(QString());
                }
            }
        }
        newWidth = state.RestoreWidth;
    }
    grid.SetColWidth(ColNumber, newWidth);
}

int ColumnModel::ColWidth(int New_Col) const
{
    return parts_.flxGrid->ColWidth(New_Col);
}

void ColumnModel::AssignColWidth(int New_Col, int value)
{
    parts_.flxGrid->SetColWidth(New_Col, value);
}

QString ColumnModel::ColHeaderText(int New_Col) const
{
    return parts_.flxGrid->TextMatrix(0, New_Col);
}

// Row 0 holds the headers. With 5 data columns, column 6 gets the message "must be less than 6";
// the sum is made in 64 bits so that it can't overflow.
void ColumnModel::AssignColHeaderText(int New_Col, const QString& value)
{
    const int count = parts_.state.DataColCount;
    if (New_Col >= 1 && New_Col <= count)
        parts_.flxGrid->SetTextMatrix(0, New_Col, value);
    else if (New_Col > count)
        parts_.Warn("Column number must be less than " + SignReservedNumber(static_cast<long long>(count) + 1));
    else
        parts_.Warn(kColumnZeroMessage);
}

// Overwrites every lock set for a single column. Without data columns only the flag is stored,
// with no report, and ResizeColumnTables applies it once columns exist.
void ColumnModel::AssignAllowUpdate(bool value)
{
    ControlState& state = parts_.state;
    state.AllowUpdate = value;
    if (state.DataColCount == 0)
        return;
    if (value)
        UnlockAllColumns();
    else
        LockAllColumns();
    parts_.ReportPropertyChange(QStringLiteral("AllowUpdate"));
}

void ColumnModel::LockAllColumns()
{
    SetAllLocks(true);
}

void ColumnModel::UnlockAllColumns()
{
    SetAllLocks(false);
}

void ColumnModel::SetAllLocks(bool locked)
{
    ControlState& state = parts_.state;
    for (int i = 1; i <= state.DataColCount; ++i) {
        RequireIndex(state, state.ColLocked, i);
        state.ColLocked[i] = locked;
    }
}

// A non-empty field list decides alone and the column's type is ignored. Without a list the
// question goes to ColumnType, which shows a warning for a column number out of range.
bool ColumnModel::IsDateColumn(int column)
{
    const ControlState& state = parts_.state;
    if (!state.DateFieldList.isEmpty())
        return ListHoldsColumn(state.DateFields, column);
    return ColumnType(column) == colDateControl;
}

bool ColumnModel::IsCheckColumn(int column)
{
    const ControlState& state = parts_.state;
    if (state.BoolFieldList.isEmpty())
        return ColumnType(column) == colCheckBox;
    return ListHoldsColumn(state.BoolFields, column);
}

// An empty list means no restriction, so every column counts as updatable; the column number is
// not checked.
bool ColumnModel::IsUpdatableColumn(int column)
{
    const ControlState& state = parts_.state;
    if (!state.UpdatableFieldList.isEmpty())
        return ListHoldsColumn(state.UpdatableFields, column);
    return true;
}

} // namespace tamsel
