#include "core/RowColors.h"

#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "platform/common/PlatformError.h"
#include "platform/grid/GridSurface.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace tamsel {

namespace {

constexpr short kPictureCentred = 4;  // centre, centre

// A data column number from an entry of a field-class list: blanks around the digits are
// ignored; anything else is a type mismatch.
int columnNumber(const QString& entry)
{
    bool ok = false;
    const int n = entry.trimmed().toInt(&ok);
    if (!ok)
        throw PlatformError("Type mismatch: the column list entry \"" + entry.toStdString() +
                            "\" is not a column number.");
    return n;
}

// Centres the picture of every data row of column col (FillStyle 1 with a one-cell
// selection after each Row assignment).
// Centres the pictures of the current column's scrollable rows. FillStyle is 1 here, so one
// assignment over the column's rows does what a walk cell by cell does, and the cursor ends
// where such a walk ends.
void centrePicturesOfColumn(grid::GridSurface& g)
{
    const int first = g.FixedRows();
    const int last = g.Rows() - g.FixedRows();
    if (last < first)
        return;
    const int col = g.Col();
    g.SetRow(first);
    g.SetRowSel(last);
    g.SetColSel(col);
    g.SetCellPictureAlignment(kPictureCentred);
    g.SetRow(last);
}

enum class PictureColumns { BoolFields, CheckBoxKind };

// The pass both whole-grid paintings share. Yields once per painted row and once per picture
// column; the bounds are read again after every yield, since host calls run during them.
void paintPass(ControlParts& parts, PictureColumns pictureColumns)
{
    grid::GridSurface& g = *parts.flxGrid;
    host::HostServices& host = parts.Host();
    const unsigned int schemeColor = SchemeColor(parts.state.GridRowColor);

    g.SetVisible(false);
    g.SetRedraw(false);
    g.SetFillStyle(1);
    // Whatever stops the pass, the grid does not stay hidden and frozen.
    struct ShowAgain {
        grid::GridSurface& g;
        bool done = false;
        ~ShowAgain()
        {
            if (done)
                return;
            try {
                g.SetFillStyle(0);
                g.SetRedraw(true);
                g.SetVisible(true);
            } catch (...) {
                // Restoring is best effort; the first error is the one that counts.
            }
        }
    } showAgain{g};

    // Header row, bold from column 0 to the last column.
    g.SetRow(0);
    g.SetCol(0);
    g.SetRowSel(g.FixedRows() - 1);
    g.SetColSel(g.Cols() - g.FixedCols());
    g.SetCellFontBold(true);

    const auto paintRows = [&](int first, unsigned int color) {
        for (int r = first; r <= g.Rows() - g.FixedRows(); r += 2) {
            host.Yield();
            // A host call during the yield may have removed the rest of the rows.
            if (r > g.Rows() - g.FixedRows())
                break;
            g.SetRow(r);
            g.SetCol(g.FixedCols());
            g.SetColSel(g.Cols() - g.FixedCols());
            g.SetCellBackColor(color);
        }
    };
    paintRows(g.FixedRows(), kOddRowColor);
    paintRows(g.FixedRows() + 1, schemeColor);

    if (pictureColumns == PictureColumns::BoolFields) {
        if (!parts.state.BoolFieldList.isEmpty()) {
            for (const QString& entry : parts.state.BoolFields) {
                g.SetCol(columnNumber(entry));
                host.Yield();
                centrePicturesOfColumn(g);
            }
        }
    } else {
        for (int c = 1; c <= parts.state.DataColCount; ++c) {
            if (ColumnModel(parts).ColumnType(c) != colCheckBox)
                continue;
            host.Yield();
            g.SetCol(c);
            centrePicturesOfColumn(g);
        }
    }

    g.SetAllowBigSelection(false);
    g.SetFillStyle(0);
    g.SetRedraw(true);
    g.SetVisible(true);
    showAgain.done = true;
}

} // namespace

void PaintRowColors(ControlParts& parts)
{
    paintPass(parts, PictureColumns::BoolFields);
    parts.flxGrid->SetRow(1);
    parts.flxGrid->SetCol(1);
}

void PaintArrivedRows(ControlParts& parts, int first, int last)
{
    grid::GridSurface& g = *parts.flxGrid;
    if (last < first)
        return;
    const int firstCol = g.FixedCols();
    const int lastCol = g.Cols() - g.FixedCols();
    std::array<grid::FormatChange, 2> colours;
    for (grid::FormatChange& colour : colours)
        colour.field = grid::CellFormat::BackColor;
    colours[0].value.back = kOddRowColor;
    colours[1].value.back = SchemeColor(parts.state.GridRowColor);
    if (lastCol >= firstCol) {
        // Rows count from the first data row as the whole pass does: odd ones white.
        std::vector<std::uint8_t> choice(static_cast<std::size_t>(last - first + 1));
        for (int r = first; r <= last; ++r)
            choice[static_cast<std::size_t>(r - first)] = (r - g.FixedRows()) % 2 == 0 ? 1 : 2;
        g.ChangeCellFormatsByRow(first, firstCol, lastCol, choice, colours);
    }
    if (parts.state.BoolFieldList.isEmpty())
        return;
    grid::FormatChange centred;
    centred.field = grid::CellFormat::PictureAlignment;
    centred.value.pictureAlignment = kPictureCentred;
    for (const QString& entry : parts.state.BoolFields) {
        const int col = columnNumber(entry);
        g.ChangeCellFormats(first, last, col, col, centred);
    }
}

void RepaintRowColors(ControlParts& parts)
{
    paintPass(parts, PictureColumns::CheckBoxKind);
}

void PrepareNewRow(ControlParts& parts)
{
    try {
        RepaintRowColors(parts);
        GiveNewRowEmptyCheckBoxes(parts);
    } catch (const std::exception& e) {
        parts.Warn(QString::fromStdString(e.what()));
    }
}

void GiveNewRowEmptyCheckBoxes(ControlParts& parts)
{
    grid::GridSurface& g = *parts.flxGrid;
    ColumnModel columns(parts);
    for (int i = 1; i <= parts.state.DataColCount; ++i) {
        if (!columns.IsCheckColumn(i))
            continue;
        g.SetRow(parts.state.NewRowIndex);
        g.SetCol(i);
        g.SetCellPicture(parts.uncheckedPicture);
        g.SetCellPictureAlignment(kPictureCentred);
    }
}

void RepaintRows(ControlParts& parts, int first, int last)
{
    grid::GridSurface& g = *parts.flxGrid;
    const int fixedRows = g.FixedRows();
    first = std::max(first, fixedRows);
    last = std::min(last, g.Rows() - fixedRows);
    if (last < first || g.Cols() <= g.FixedCols())
        return;
    if (first - 1 >= fixedRows) {
        g.SetRow(first - 1);
        g.SetCol(g.FixedCols());
        if (g.CellBackColor() != RowColorAt(parts, first - 1)) {
            RepaintRowColors(parts);
            return;
        }
    }
    g.SetFillStyle(1);
    struct SingleAgain {
        grid::GridSurface& g;
        ~SingleAgain()
        {
            try {
                g.SetFillStyle(0);
            } catch (...) {
                // Best effort: the first error is the one that counts.
            }
        }
    } singleAgain{g};
    for (int r = first; r <= last; ++r) {
        g.SetRow(r);
        g.SetCol(g.FixedCols());
        g.SetColSel(g.Cols() - g.FixedCols());
        g.SetCellBackColor(RowColorAt(parts, r));
    }
    ColumnModel columns(parts);
    for (int c = 1; c <= parts.state.DataColCount && c < g.Cols(); ++c) {
        if (columns.ColumnType(c) != colCheckBox)
            continue;
        g.SetRow(first);
        g.SetCol(c);
        g.SetRowSel(last);
        g.SetColSel(c);
        g.SetCellPictureAlignment(kPictureCentred);
    }
}

unsigned int RowColorAt(const ControlParts& parts, int row)
{
    const int fixedRows = parts.flxGrid->FixedRows();
    return (row - fixedRows) % 2 == 0 ? kOddRowColor : SchemeColor(parts.state.GridRowColor);
}

void AssignGridRowColor(ControlParts& parts, int value)
{
    parts.state.GridRowColor = static_cast<RowColorOption>(value);
    if (value < std::numeric_limits<short>::min() || value > std::numeric_limits<short>::max())
        throw PlatformError("Overflow: the row colour " + std::to_string(value) +
                            " does not fit the 16-bit RowColor (-32768 to 32767).");
    parts.state.RowColor = static_cast<short>(value);
    PaintRowColors(parts);
    parts.ReportPropertyChange(QStringLiteral("GridRowColor"));
}

void AssignRowColor(ControlParts& parts, short value)
{
    parts.state.RowColor = value;
    parts.state.GridRowColor = static_cast<RowColorOption>(value);
    PaintRowColors(parts);
    parts.ReportPropertyChange(QStringLiteral("RowColor"));
}

} // namespace tamsel
