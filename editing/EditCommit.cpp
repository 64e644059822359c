#include "editing/EditCommit.h"

#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "core/Lifecycle.h"
#include "core/RowColors.h"
#include "editing/DateEditor.h"
#include "editing/EditorPlacement.h"
#include "editing/LookupWrite.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"
#include "platform/widgets/DateCtrl.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>

#include <exception>

namespace tamsel::editing {

namespace {

// Only the rows the grid holds now: asking for Rows() would read the rest of a streamed load.
bool cellInGrid(const grid::GridSurface& grid, int row, int col)
{
    return row >= 0 && col >= 0 && row < grid.RowsPresent() && col < grid.Cols();
}

bool lookupColumn(const ControlState& state, int column)
{
    return column >= 0 && static_cast<size_t>(column) < state.ComboLookupFlags.size() &&
           state.ComboLookupFlags[static_cast<size_t>(column)];
}

bool anyEditorShown(const ControlState& state)
{
    return state.TextEditorShown || state.ComboEditorShown || state.DateEditorShown;
}

bool focusInEditor(const EditorWidgets& e)
{
    const QWidget* focused = QApplication::focusWidget();
    return focused && (e.TextBack->isAncestorOf(focused) || e.ComboBack->isAncestorOf(focused) ||
                       e.DateBack->isAncestorOf(focused));
}

void setCellText(ControlParts& parts, int row, int col, const QString& text)
{
    grid::GridSurface& grid = *parts.flxGrid;
    if (cellInGrid(grid, row, col))
        grid.SetTextMatrix(row, col, text);
}

// Gives the grid surface the focus and lets the notifications that raises run, so that the
// grid's focus gain closes the editor before the current cell moves. A window that is not
// active only records the focus: the editor is closed here then.
void leaveEditor(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;
    grid.SetFocus();
    parts.Host().Yield();
    if (anyEditorShown(state)) {
        state.PendingRow = grid.Row();
        state.PendingCol = grid.Col();
        CloseEditors(parts);
    }
}

// Escape: the edited cell gets back the text it had when the edit started and every editor
// is hidden, so that nothing of the edit reaches the cell or the record.
void cancelEdit(ControlParts& parts)
{
    ControlState& state = parts.state;
    EditorWidgets& e = *parts.editors;
    if (state.ComboEditorShown)
        e.ComboCtrl->hidePopup();
    const bool open = anyEditorShown(state);
    // Cleared first: no closing on the way (the grid's focus gain) may copy the edited text.
    // The grid takes the focus before the panels hide, so that it stays in the control.
    state.TextEditorShown = state.ComboEditorShown = state.DateEditorShown = false;
    if (open)
        setCellText(parts, state.EditRow, state.EditCol, state.ClickedCellText);
    leaveEditor(parts);
    e.HidePanels();
}

// Brings the current cell into view after a move from the editor's keys (moves from code do
// not scroll the grid by themselves).
void scrollToCurrentCell(grid::GridSurface& grid)
{
    const int row = grid.Row();
    const int col = grid.Col();
    if (row >= grid.FixedRows() && row < grid.TopRow())
        grid.SetTopRow(row);
    for (int guard = grid.Rows(); guard > 0 && !grid.RowIsVisible(row) && grid.TopRow() < row; --guard) {
        const int before = grid.TopRow();
        grid.SetTopRow(before + 1);
        if (grid.TopRow() == before)
            break;
    }
    if (col >= grid.FixedCols() && col < grid.LeftCol())
        grid.SetLeftCol(col);
    for (int guard = grid.Cols(); guard > 0 && !grid.ColIsVisible(col) && grid.LeftCol() < col; --guard) {
        const int before = grid.LeftCol();
        grid.SetLeftCol(before + 1);
        if (grid.LeftCol() == before)
            break;
    }
}

enum class Move { Left, Right, Up, Down };

void moveCurrentCell(ControlParts& parts, Move move)
{
    grid::GridSurface& grid = *parts.flxGrid;
    const CellMoveScope byUser(parts.state, true);
    switch (move) {
    case Move::Left:
        if (grid.Col() > grid.FixedCols())
            grid.SetCol(grid.Col() - 1);
        break;
    case Move::Right:
        if (grid.Col() < grid.Cols() - 1)
            grid.SetCol(grid.Col() + 1);
        break;
    case Move::Up:
        if (grid.Row() > grid.FixedRows())
            grid.SetRow(grid.Row() - 1);
        break;
    case Move::Down:
        if (grid.Row() < grid.Rows() - 1)
            grid.SetRow(grid.Row() + 1);
        break;
    }
    scrollToCurrentCell(grid);
}

// The text editor's Left and Right: inside the text the caret moves; at its edge the editor
// is left for the next cell. True when the key was used here.
bool textEditorArrow(ControlParts& parts, QLineEdit& box, Move move)
{
    const int length = static_cast<int>(box.text().size());
    const bool wholeTextSelected = box.hasSelectedText() && box.selectionStart() == 0 &&
                                   box.selectedText().size() == box.text().size();
    if (move == Move::Left) {
        if (!box.hasSelectedText() && box.cursorPosition() == 0) {
            leaveEditor(parts);
            moveCurrentCell(parts, Move::Left);
            return true;
        }
        if (wholeTextSelected) {
            box.setCursorPosition(0);
            return true;
        }
        return false;
    }
    if (box.cursorPosition() == length) {
        leaveEditor(parts);
        moveCurrentCell(parts, Move::Right);
        return true;
    }
    if (wholeTextSelected) {
        box.setCursorPosition(length);
        return true;
    }
    return false;
}

// Resets the editor-key flag however the handling ends.
struct EditorKeyScope {
    explicit EditorKeyScope(ControlState& state) : state_(state)
    {
        state_.EditorKeyActive = true;
        state_.EditorEscPressed = false;
    }
    ~EditorKeyScope() { state_.EditorKeyActive = false; }
    EditorKeyScope(const EditorKeyScope&) = delete;
    EditorKeyScope& operator=(const EditorKeyScope&) = delete;
    ControlState& state_;
};

void warnFailure(ControlParts& parts, const std::exception& error)
{
    parts.Warn(QString::fromStdString(error.what()));
}

// The write-back of the cell just left, when its text changed: never for a lookup column
// (its pick was written when the editor closed) nor for a check-box column (its toggle was
// written at once; the cell itself holds no text).
void writeBackLeftCell(ControlParts& parts)
{
    const ControlState& state = parts.state;
    // Only an edit is written back: a cell merely passed over keeps its record as it is (its
    // shown text may be rounded or reformatted).
    if (!state.OldCellValueTaken)
        return;
    if (lookupColumn(state, state.PendingCol))
        return;
    if (state.IsBound && ColumnModel(parts).IsCheckColumn(state.PendingCol))
        return;
    parts.CommitPendingEdit();
}

} // namespace

void CloseEditors(ControlParts& parts)
{
    ControlState& state = parts.state;
    EditorWidgets& e = *parts.editors;
    // Hiding the editor that has the focus would pass it on to the host's next widget: the grid
    // takes it first, and its focus gain closes the editors (this routine, once more).
    if (anyEditorShown(state) && focusInEditor(e)) {
        parts.flxGrid->SetFocus();
        if (!anyEditorShown(state))
            return;
    }
    const int row = state.PendingRow;
    const int col = state.PendingCol;
    if (state.TextEditorShown) {
        setCellText(parts, row, col, e.TextCtrl->text());
        e.TextBack->hide();
        state.TextEditorShown = false;
    }
    if (state.ComboEditorShown) {
        setCellText(parts, row, col, e.ComboText->text());
        e.ComboBack->hide();
        state.ComboEditorShown = false;
        if (lookupColumn(state, col) && cellInGrid(*parts.flxGrid, row, col))
            WriteLookupValue(parts, row, col);
    }
    if (state.DateEditorShown) {
        setCellText(parts, row, col, DateEditorCellText(parts));
        e.DateBack->hide();
        state.DateEditorShown = false;
    }
}

void CloseEditorsOnExit(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;
    state.PendingRow = grid.Row();
    state.PendingCol = grid.Col();
    CloseEditors(parts);
    state.NewCellValue = grid.TextMatrix(state.PendingRow, state.PendingCol);
}

void CommitComboEdit(ControlParts& parts)
{
    ControlState& state = parts.state;
    EditorWidgets& e = *parts.editors;
    if (!state.EditorEscPressed && !state.EditorKeyActive && state.ComboEditorShown) {
        setCellText(parts, state.EditRow, state.EditCol, e.ComboText->text());
        e.ComboBack->hide();
        state.ComboEditorShown = false;
        if (lookupColumn(state, state.EditCol) && cellInGrid(*parts.flxGrid, state.EditRow, state.EditCol))
            WriteLookupValue(parts, state.EditRow, state.EditCol);
    }
    e.ComboCtrl->hide();
    e.ComboBack->hide();
}

void CommitDateEdit(ControlParts& parts)
{
    ControlState& state = parts.state;
    EditorWidgets& e = *parts.editors;
    if (!state.EditorEscPressed && !state.EditorKeyActive && state.DateEditorShown) {
        setCellText(parts, state.EditRow, state.EditCol, DateEditorCellText(parts));
        e.DateBack->hide();
        state.DateEditorShown = false;
    }
    e.DateBack->hide();
}

void ComboListSelected(ControlParts& parts)
{
    EditorWidgets& e = *parts.editors;
    e.ComboText->setText(e.ComboCtrl->currentText());
    if (parts.state.ComboPickCommits)
        CommitComboEdit(parts);
}

void AppendEntryRow(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;
    if (state.IsBound || grid.Row() != grid.Rows() - grid.FixedRows())
        return;
    grid.SetRows(grid.Rows() + 1);
    state.NewRowIndex = grid.Rows() - grid.FixedRows();
    grid.SetRow(state.NewRowIndex);
    PrepareNewRow(parts);
    grid.SetRow(state.NewRowIndex - 1);
    grid.SetFocus();
}

bool HandleEditorKey(ControlParts& parts, EditorKind kind, const QKeyEvent& key)
{
    ControlState& state = parts.state;
    EditorWidgets& e = *parts.editors;
    const EditorKeyScope scope(state);
    const auto finishStrip = [&] {
        if (kind != EditorKind::Text)
            AppendEntryRow(parts);
    };
    // The grid takes the focus before any panel hides: hiding the text box that has the focus
    // would pass it on to the host's next widget.
    const auto endEdit = [&] {
        if (kind == EditorKind::Combo)
            e.ComboCtrl->hidePopup();
        leaveEditor(parts);
        if (kind == EditorKind::Combo)
            CommitComboEdit(parts);
        else if (kind == EditorKind::Date)
            CommitDateEdit(parts);
        else
            e.TextBack->hide();
    };
    try {
        switch (key.key()) {
        case Qt::Key_Escape:
            state.EditorEscPressed = true;
            cancelEdit(parts);
            finishStrip();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            endEdit();
            finishStrip();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            // Tab ends the edit and goes on to the next cell (Shift+Tab to the previous one).
            const bool back = key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier);
            endEdit();
            moveCurrentCell(parts, back ? Move::Left : Move::Right);
            finishStrip();
            return true;
        }
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const Move move = key.key() == Qt::Key_Left ? Move::Left : Move::Right;
            if (kind == EditorKind::Text)
                return textEditorArrow(parts, *e.TextCtrl, move);
            if (kind == EditorKind::Combo)
                e.ComboCtrl->hidePopup();
            leaveEditor(parts);
            moveCurrentCell(parts, move);
            finishStrip();
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (kind == EditorKind::Combo)
                e.ComboCtrl->hidePopup();
            leaveEditor(parts);
            moveCurrentCell(parts, key.key() == Qt::Key_Up ? Move::Up : Move::Down);
            return true;
        default:
            return false;
        }
    } catch (const std::exception& error) {
        warnFailure(parts, error);
        return true;
    }
}

void HandleEditorFocusIn(ControlParts& parts, EditorKind kind)
{
    EditorWidgets& e = *parts.editors;
    QLineEdit& box = kind == EditorKind::Text ? *e.TextCtrl : kind == EditorKind::Combo ? *e.ComboText : *e.DateText;
    const int length = static_cast<int>(box.text().size());
    if (length > 0)
        box.setSelection(length, -length);
}

void HandleTextEditorFocusOut(ControlParts& parts)
{
    const ControlState& state = parts.state;
    if (!state.EditorEscPressed && !state.EditorKeyActive)
        CloseEditors(parts);
}

void HandleGridGotFocus(ControlParts& parts)
{
    CloseEditors(parts);
}

void HandleGridLostFocus(ControlParts& parts)
{
    grid::GridSurface& grid = *parts.flxGrid;
    parts.state.PendingRow = grid.Row();
    parts.state.PendingCol = grid.Col();
}

void HandleGridKeyDown(ControlParts& parts, short& KeyCode, short& Shift)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;
    try {
        if (grid.RowSel() != grid.Row() || grid.ColSel() != grid.Col())
            return;
        state.ClickedCellText = grid.Text();
        if (!state.RecordDirty && state.IsBound && state.Recordset)
            state.Recordset->SetAbsolutePosition(grid.Row());
        ShowRowMarker(parts, grid.Row());
    } catch (const std::exception& error) {
        warnFailure(parts, error);
        return;
    }
    parts.events.KeyDown(KeyCode, Shift);
}

void HandleGridLeaveCell(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;
    try {
        state.PendingRow = grid.Row();
        state.PendingCol = grid.Col();
        if (!state.EditorEscPressed && !state.EditorKeyActive)
            CloseEditors(parts);
        state.NewCellValue = grid.TextMatrix(state.PendingRow, state.PendingCol);
        // A bound grid never grows an entry row here; not asking it for its row count keeps a
        // streamed load streaming.
        const bool lastRow = !state.IsBound && grid.Row() == grid.Rows() - grid.FixedRows();
        if (state.CellMoveByUser && !grid.Text().isEmpty() && grid.MouseRow() >= grid.FixedRows() &&
            grid.MouseCol() >= grid.FixedCols() && !state.IsBound && lastRow) {
            grid.SetRows(grid.Rows() + 1);
            state.NewRowIndex = grid.Rows() - grid.FixedRows();
            grid.SetRow(state.NewRowIndex);
            PrepareNewRow(parts);
        }
    } catch (const std::exception& error) {
        warnFailure(parts, error);
    }
    parts.events.LeaveCell();
}

void HandleGridRowColChange(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;
    const bool changed = state.NewCellValue != state.OldCellValue;
    bool savedRow = false;
    try {
        // Leaving the row of a pending new record saves it; the grid is filled again from the
        // file then, and the current cell goes back where the user moved it.
        if (state.CellMoveByUser && state.IsBound && state.RecordDirty && !state.SavingLeftRecord &&
            state.PendingRow == state.AddedRowIndex && grid.Row() != state.AddedRowIndex) {
            const int row = grid.Row();
            const int col = grid.Col();
            state.SavingLeftRecord = true;
            parts.SaveRecord();
            state.SavingLeftRecord = false;
            savedRow = true;
            if (!state.RecordDirty && cellInGrid(grid, row, col)) {
                // Nothing changed in the cells the refill and this move pass through.
                state.OldCellValue = grid.Text();
                grid.SetRow(row);
                grid.SetCol(col);
            }
        }
        if (changed && !savedRow)
            writeBackLeftCell(parts);
    } catch (const std::exception& error) {
        state.SavingLeftRecord = false;
        warnFailure(parts, error);
    }
    // The next edit takes the text of the cell it starts on.
    state.OldCellValueTaken = false;
    if (changed)
        parts.events.RowColChange();
}

void HandleGridScroll(ControlParts& parts)
{
    try {
        if (!parts.state.EditorKeyActive)
            CloseEditors(parts);
    } catch (const std::exception& error) {
        warnFailure(parts, error);
    }
    parts.events.Scroll();
}

void HandleGridMouseDown(ControlParts& parts, short& Button, short& Shift, float& X, float& y)
{
    // Only a right-button press on sortable data reaches the host, after the header's sort
    // menu (the sheet's handler of the same press, connected before this one).
    if (Button != 2 || parts.state.ProviderReadOnly == 0)
        return;
    parts.events.MouseDown(Button, Shift, X, y);
}

void HandleGridResized(ControlParts& parts)
{
    ControlState& state = parts.state;
    if (!anyEditorShown(state))
        return;
    EditorWidgets& e = *parts.editors;
    try {
        if (!CurrentCellInView(parts)) {
            CloseEditors(parts);
            return;
        }
        if (state.TextEditorShown)
            PlaceEditorPanel(parts, *e.TextBack);
        if (state.ComboEditorShown)
            PlaceEditorPanel(parts, *e.ComboBack);
        if (state.DateEditorShown)
            PlaceEditorPanel(parts, *e.DateBack);
    } catch (const std::exception& error) {
        warnFailure(parts, error);
    }
}

void HandleControlFocusLost(ControlParts& parts)
{
    ControlState& state = parts.state;
    if (!state.IsBound || state.RecordDirty || state.ProviderReadOnly == 1 || state.EditRow == 0)
        return;
    const auto step = [&](auto&& body) {
        try {
            body();
        } catch (const std::exception& error) {
            warnFailure(parts, error);
        }
    };
    step([&] { CloseEditorsOnExit(parts); });
    if (state.NewCellValue == state.OldCellValue)
        return;
    if (lookupColumn(state, state.PendingCol))
        return;
    step([&] { writeBackLeftCell(parts); });
    // The record holds the new text now: the next edit of this cell compares with it.
    state.OldCellValueTaken = false;
}

} // namespace tamsel::editing
