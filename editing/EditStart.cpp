#include "editing/EditStart.h"

#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "core/Lifecycle.h"
#include "editing/ComboLists.h"
#include "editing/DateEditor.h"
#include "editing/EditCommit.h"
#include "editing/EditorPlacement.h"
#include "platform/common/PlatformError.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"
#include "platform/widgets/DateCtrl.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>

#include <exception>

namespace tamsel::editing {

namespace {

void warnFailure(ControlParts& parts, const std::exception& error)
{
    parts.Warn(QString::fromStdString(error.what()));
}

// The lock of a data column; a column outside the column tables (none sized yet, or fewer
// than the grid shows) is an error.
bool columnLocked(const ControlParts& parts, int column)
{
    const std::vector<bool>& locks = parts.state.ColLocked;
    if (column < 0 || static_cast<size_t>(column) >= locks.size())
        throw PlatformError("Column " + std::to_string(column) + " has no editing settings (the grid has " +
                            std::to_string(locks.empty() ? 0 : locks.size() - 1) + " data columns).");
    return locks[static_cast<size_t>(column)];
}

bool multipleCellsSelected(const grid::GridSurface& grid)
{
    return grid.RowSel() != grid.Row() || grid.ColSel() != grid.Col();
}

bool mouseOverDataCell(const grid::GridSurface& grid)
{
    return grid.MouseRow() >= grid.FixedRows() && grid.MouseCol() >= grid.FixedCols();
}

// Puts a bound recordset on the record grid row `row` shows.
void moveRecordsetTo(ControlParts& parts, int row)
{
    if (parts.state.IsBound && parts.state.Recordset)
        parts.state.Recordset->SetAbsolutePosition(row);
}

// The text the write-back compares with: the cell's text at the first edit since the current
// cell came to it. A second edit of the same cell before it moves keeps that text, so that the
// first edit is still written when the cell is left (its text may equal the second's).
void takeOldCellValue(ControlState& state, const QString& cellText)
{
    if (state.OldCellValueTaken)
        return;
    state.OldCellValue = cellText;
    state.OldCellValueTaken = true;
}

// Shows a panel in front of the grid and gives its text box the focus.
void presentEditor(QWidget& panel, QLineEdit& box, QWidget* hidden)
{
    panel.show();
    panel.raise();
    box.show();
    box.setFocus(Qt::OtherFocusReason);
    box.raise();
    if (hidden)
        hidden->lower();
}

// Caret at the start, the whole text selected.
void selectWholeText(QLineEdit& box)
{
    const int length = static_cast<int>(box.text().size());
    box.setSelection(length, -length);
}

// Sizes the strip editor's parts for a cell of width x height twips, before its layout rule
// arranges them.
void sizeStripParts(ControlParts& parts, QFrame& strip, QLineEdit& text, QWidget& button, QWidget& hidden,
                    int width, int height, int hiddenHeight)
{
    auto resize = [&](QWidget& w, int newWidth, int newHeight) {
        const QRect r = parts.TwipsGeometry(w);
        parts.SetTwipsGeometry(w, r.x(), r.y(), newWidth, newHeight);
    };
    const QRect textRect = parts.TwipsGeometry(text);
    resize(strip, width, height);
    resize(hidden, width, hiddenHeight);
    resize(button, 255, height - 15);
    resize(text, width - 270, textRect.height());
}

// A printable character typed on the grid goes into the editor it opened.
void typeIntoOpenEditor(ControlParts& parts, short KeyAscii)
{
    if (KeyAscii < 32 || KeyAscii == 127)
        return;
    EditorWidgets& e = *parts.editors;
    const ControlState& state = parts.state;
    QLineEdit* box = state.TextEditorShown ? e.TextCtrl
                     : state.ComboEditorShown ? e.ComboText
                     : state.DateEditorShown  ? e.DateText
                                              : nullptr;
    if (box)
        box->insert(QString(QChar(static_cast<char16_t>(KeyAscii))));
}

} // namespace

void OpenEditorOfColumn(ControlParts& parts)
{
    ControlState& state = parts.state;
    ColumnModel model(parts);
    const int column = state.EditCol;
    const int kind = model.ColumnType(column);
    if (state.IsBound) {
        if (kind == colComboBox)
            ShowComboEditor(parts);
        else if (model.IsCheckColumn(column))
            ToggleCheckCell(parts);
        else if (model.IsDateColumn(column))
            ShowDateEditor(parts);
        else
            ShowTextEditor(parts);
        return;
    }
    switch (kind) {
    case colComboBox: ShowComboEditor(parts); return;
    case colDateControl: ShowDateEditor(parts); return;
    case colCheckBox: ToggleCheckCell(parts); return;
    default: ShowTextEditor(parts); return;
    }
}

void HandleGridClick(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;
    try {
        if (columnLocked(parts, grid.Col()) || !state.CellClickEditing) {
            parts.events.Click();
            return;
        }
        if (state.RecordDeleted) {
            state.RecordDeleted = false;
            ShowRowMarker(parts, grid.Row());
            parts.events.Click();
            return;
        }
        if (grid.MouseRow() < grid.FixedRows()) {
            parts.events.Click();
            return;
        }
        if (grid.MouseCol() < grid.FixedCols()) {
            // A press on the marker column does not move the current cell: the clicked row
            // becomes current here, so that the marker and the record follow the click (a
            // move of the user's, as the grid's own would be).
            if (grid.MouseRow() != grid.Row()) {
                const CellMoveScope byUser(state, true);
                grid.SetRow(grid.MouseRow());
            }
            if (!state.RecordDirty)
                moveRecordsetTo(parts, grid.Row());
            ShowRowMarker(parts, grid.Row());
            parts.events.Click();
            return;
        }
        state.EditRow = grid.Row();
        state.EditCol = grid.Col();
        if (multipleCellsSelected(grid))
            return;
        ShowRowMarker(parts, state.EditRow);
        if (!ColumnModel(parts).IsUpdatableColumn(state.EditCol)) {
            parts.Warn(QString::fromLatin1(kFieldCannotBeUpdated));
            return;
        }
        if (state.EditCol == state.LookupCol) {
            parts.Warn(QStringLiteral("This field will be edited by using the [") + state.LookupFieldName +
                       QStringLiteral("] field."));
            return;
        }
        const QString text = grid.TextMatrix(state.EditRow, state.EditCol);
        if (!state.RecordDirty) {
            takeOldCellValue(state, text);
            moveRecordsetTo(parts, state.EditRow);
        }
        state.ClickedCellText = text;
        if (state.ProviderReadOnly == 1)
            return;
        OpenEditorOfColumn(parts);
    } catch (const std::exception& error) {
        warnFailure(parts, error);
        return;
    }
    parts.events.Click();
}

void HandleGridKeyPress(ControlParts& parts, short& KeyAscii)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;
    try {
        if (columnLocked(parts, grid.Col()) || !mouseOverDataCell(grid)) {
            parts.events.KeyPress(KeyAscii);
            return;
        }
        if (multipleCellsSelected(grid))
            return;
        state.EditRow = grid.Row();
        state.EditCol = grid.Col();
        ShowRowMarker(parts, state.EditRow);
        if (state.ProviderReadOnly == 1) {
            parts.Warn(QString::fromLatin1(kProviderCannotModify));
            return;
        }
        const QString text = grid.TextMatrix(state.EditRow, state.EditCol);
        if (!state.RecordDirty) {
            // The text before the edit, as a click takes it, so that the write-back compares
            // with this cell's own text.
            takeOldCellValue(state, text);
            moveRecordsetTo(parts, state.EditRow);
        }
        state.ClickedCellText = text;
        OpenEditorOfColumn(parts);
        typeIntoOpenEditor(parts, KeyAscii);
    } catch (const std::exception& error) {
        warnFailure(parts, error);
        return;
    }
    parts.events.KeyPress(KeyAscii);
}

void ShowTextEditor(ControlParts& parts)
{
    ControlState& state = parts.state;
    EditorWidgets& e = *parts.editors;
    grid::GridSurface& grid = *parts.flxGrid;
    if (columnLocked(parts, state.EditCol))
        return;
    state.EditorEscPressed = false;
    PlaceEditorPanel(parts, *e.TextBack);
    ApplyEditorAlignment(parts, *e.TextCtrl, EditorKind::Text);
    e.TextCtrl->setText(grid.Text());
    selectWholeText(*e.TextCtrl);
    ApplyCellLook(parts, EditorKind::Text);
    e.LayoutTextEditor();
    presentEditor(*e.TextBack, *e.TextCtrl, nullptr);
    state.TextEditorShown = true;
}

void ShowComboEditor(ControlParts& parts)
{
    ControlState& state = parts.state;
    EditorWidgets& e = *parts.editors;
    grid::GridSurface& grid = *parts.flxGrid;
    if (columnLocked(parts, state.EditCol))
        return;
    state.EditorEscPressed = false;
    if (LoadComboList(parts, state.EditCol) == 0) {
        parts.Warn(QString::fromLatin1(kAddComboItems));
        return;
    }
    ApplyEditorAlignment(parts, *e.ComboText, EditorKind::Combo);
    const int width = grid.CellWidth();
    const int height = grid.CellHeight();
    sizeStripParts(parts, *e.ComboHide, *e.ComboText, *e.ComboButton, *e.ComboCtrl, width, height,
                   parts.TwipsGeometry(*e.ComboCtrl).height());
    PlaceEditorPanel(parts, *e.ComboBack);
    e.ComboCtrl->setLayoutDirection(grid.RightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    if (!grid.Text().isEmpty()) {
        e.ComboText->setText(state.ClickedCellText);
    } else {
        SelectComboItem(parts, 0);
    }
    selectWholeText(*e.ComboText);
    ApplyCellLook(parts, EditorKind::Combo);
    e.LayoutComboEditor();
    presentEditor(*e.ComboBack, *e.ComboText, e.ComboCtrl);
    state.ComboEditorShown = true;
}

namespace {

void showDateEditorOrThrow(ControlParts& parts)
{
    ControlState& state = parts.state;
    EditorWidgets& e = *parts.editors;
    grid::GridSurface& grid = *parts.flxGrid;
    if (columnLocked(parts, state.EditCol))
        return;
    state.EditorEscPressed = false;
    ApplyEditorAlignment(parts, *e.DateText, EditorKind::Date);
    const int width = grid.CellWidth();
    const int height = grid.CellHeight();
    // The picker is as high as the cell, so that its calendar drops from the cell's bottom.
    sizeStripParts(parts, *e.DateHide, *e.DateText, *e.DateButton, *e.DateCtrl, width, height, height);
    PlaceEditorPanel(parts, *e.DateBack);
    const QString text = grid.Text();
    if (!text.isEmpty()) {
        const std::optional<QDate> date = ReadDate(parts, text);
        if (!date)
            throw PlatformError("\"" + text.toStdString() + "\" is not a date.");
        e.DateCtrl->SetValue(*date);
        e.DateText->setText(text);
    } else {
        const QDate today = parts.Host().Now().date();
        e.DateCtrl->SetValue(today);
        e.DateText->setText(DateTextOf(parts, today));
    }
    selectWholeText(*e.DateText);
    ApplyCellLook(parts, EditorKind::Date);
    e.LayoutDateEditor();
    presentEditor(*e.DateBack, *e.DateText, e.DateCtrl);
    state.DateEditorShown = true;
}

} // namespace

// A cell that is no date, or a date the picker's limits refuse, is reported here and opens
// nothing; the edit start goes on (its Click is raised).
void ShowDateEditor(ControlParts& parts)
{
    try {
        showDateEditorOrThrow(parts);
    } catch (const std::exception& error) {
        warnFailure(parts, error);
    }
}

void ToggleCheckCell(ControlParts& parts)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;
    if (columnLocked(parts, state.EditCol))
        return;
    // Only a cell under the mouse is toggled; without a toggle there is nothing to write.
    if (!mouseOverDataCell(grid))
        return;
    grid.SetCellPictureAlignment(grid::GridSurface::AlignCenterCenter);
    if (grid.CellPicture() == parts.checkedPicture) {
        state.OldCellValue = QStringLiteral("1");
        grid.SetCellPicture(parts.uncheckedPicture);
        state.NewCellValue = QStringLiteral("0");
    } else {
        state.OldCellValue = QStringLiteral("0");
        grid.SetCellPicture(parts.checkedPicture);
        state.NewCellValue = QStringLiteral("1");
    }
    state.PendingRow = grid.Row();
    state.PendingCol = grid.Col();
    parts.CommitPendingEdit();
}

} // namespace tamsel::editing
