#include "binding/GridFill.h"

#include "binding/CellText.h"
#include "binding/FieldClasses.h"
#include "binding/RecordsetSource.h"
#include "binding/RowStream.h"
#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "core/Lifecycle.h"
#include "core/RowColors.h"
#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tamsel::binding {

namespace {

constexpr short kCentred = 4;
constexpr short kRightCentre = 7;
constexpr int kMarkerColumnWidth = 480;

enum class FillKind { Fill, Refill };

std::shared_ptr<data::Recordset> requireRecordset(const ControlState& state)
{
    std::shared_ptr<data::Recordset> recordset = state.Recordset;
    if (!recordset)
        throw PlatformError("The grid has no open recordset to show.");
    return recordset;
}

void moveToFirst(data::Recordset& recordset)
{
    if (!(recordset.IsBOF() && recordset.IsEOF()))
        recordset.MoveFirst();
}

int columnNumber(const QString& entry)
{
    bool ok = false;
    const int n = entry.trimmed().toInt(&ok);
    if (!ok)
        throw PlatformError("Type mismatch: the column list entry \"" + entry.toStdString()
                            + "\" is not a column number.");
    return n;
}

// Stops the surface painting during a pass over many cells, and restores it afterwards (also
// when the pass fails).
class RedrawPause {
public:
    explicit RedrawPause(grid::GridSurface& g) : g_(g), was_(g.Redraw()) { g_.SetRedraw(false); }
    ~RedrawPause()
    {
        try {
            if (was_)
                g_.SetRedraw(true);
        } catch (...) {
            // Restoring is best effort; the error that stopped the pass is the one reported.
        }
    }
    RedrawPause(const RedrawPause&) = delete;
    RedrawPause& operator=(const RedrawPause&) = delete;

private:
    grid::GridSurface& g_;
    bool was_;
};

// The columns whose cells the fill rewrites with their field's date text.
std::vector<int> dateColumnsToRewrite(ControlParts& parts, const data::Recordset& recordset)
{
    std::vector<int> columns;
    const int fieldCount = recordset.Fields().Count();
    for (int c = 1; c <= parts.state.DataColCount; ++c) {
        // The binding (RecordsetSource) shows a date field as Field::Value, which is this very
        // text: rewriting it would change nothing, so only columns of other fields that are
        // date columns by their editor kind are rewritten.
        if (c <= fieldCount && recordset.Fields().Item(c - 1).adoType() == data::AdoType::Date)
            continue;
        // When the column count refused a single field, the grid keeps columns beyond the
        // fields and the column tables may not cover them: such a column shows no date field,
        // and asking for its kind would only report a range error.
        const bool beyondTables = parts.state.DateFieldList.isEmpty()
            && static_cast<size_t>(c) >= parts.state.ColTypes.size();
        if (c > fieldCount || beyondTables || !ColumnModel(parts).IsDateColumn(c))
            continue;
        columns.push_back(c);
    }
    return columns;
}

// Every non-empty cell of a date column gets the field's date text (the locale's short
// date, with the time of day when it is not midnight).
void rewriteDateColumns(ControlParts& parts, data::Recordset& recordset)
{
    grid::GridSurface& g = *parts.flxGrid;
    for (const int c : dateColumnsToRewrite(parts, recordset)) {
        moveToFirst(recordset);
        // Only the records the grid holds: a streamed load brings the others later.
        for (int r = 1; r < g.Rows() && !recordset.IsEOF(); ++r) {
            if (!g.TextMatrix(r, c).isEmpty()) {
                const std::string text = recordset.Fields().Item(c - 1).Value();
                g.SetTextMatrix(r, c, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            }
            recordset.MoveNext();
        }
    }
}

void fill(ControlParts& parts, FillKind kind)
{
    ControlState& state = parts.state;
    host::HostServices& host = parts.Host();
    grid::GridSurface& g = *parts.flxGrid;
    try {
        host.SetScreenPointer(host::ScreenPointer::Hourglass);
        const std::shared_ptr<data::Recordset> recordset = requireRecordset(state);
        const int fieldCount = recordset->Fields().Count();
        if (kind == FillKind::Fill) {
            ResetGrid(parts);
            ColumnModel(parts).AssignCols(fieldCount + 1);
        } else {
            g.SetRows(2);
        }

        StopRowStream(parts);
        if (kind == FillKind::Refill)
            recordset->FetchAll();  // a refill shows every record at once
        const RecordsetSource records(recordset, DecimalSeparator(parts));
        g.SetDataSource(records);

        if (kind == FillKind::Fill)
            CollectUpdatableFields(parts);
        for (int c = 0; c <= fieldCount; ++c)
            g.SetColAlignmentFixed(c, kCentred);
        g.SetColWidth(0, kMarkerColumnWidth);
        if (kind == FillKind::Refill)
            g.Refresh();

        PaintRowColors(parts);
        RedrawPause paused(g);  // the passes below touch every cell of their columns
        rewriteDateColumns(parts, *recordset);

        moveToFirst(*recordset);
        ShowCheckPictures(parts);

        ShowRowMarker(parts, g.FixedRows());
        g.SetFocus();
        g.SetRow(g.FixedRows());
        g.SetCol(g.FixedCols());

        state.RecordDirty = false;
        state.IsBound = true;
        if (kind == FillKind::Fill)
            state.CellClickEditing = true;

        AlignPercentColumn(parts);
        FormatNumberColumns(parts, &records);
        if (kind == FillKind::Fill)
            StartRowStream(parts, records);
        host.SetScreenPointer(host::ScreenPointer::Default);
    } catch (const std::exception& error) {
        host.SetScreenPointer(host::ScreenPointer::Default);
        parts.Warn(QString::fromStdString(error.what()));
    }
}

} // namespace

QChar DecimalSeparator(ControlParts& parts)
{
    const auto text = parts.Host().LocaleInfo(host::LocaleScope::SystemDefault, host::LocaleItem::DecimalSeparator);
    return text && text->size() == 1 ? text->at(0) : QLatin1Char('.');
}

void FillGrid(ControlParts& parts)
{
    fill(parts, FillKind::Fill);
}

void RefillGrid(ControlParts& parts)
{
    fill(parts, FillKind::Refill);
}

void FormatNumberColumns(ControlParts& parts, const RecordsetSource* boundFrom)
{
    // Every step that fails is skipped and the routine goes on; it reports nothing.
    grid::GridSurface& g = *parts.flxGrid;
    const data::Recordset* recordset = parts.state.Recordset.get();
    const int columnCount = g.Cols();
    std::vector<QString> names(static_cast<size_t>(std::max(parts.state.DataColCount, columnCount) + 1));
    for (int i = 0; i < columnCount && recordset; ++i) {
        if (i >= recordset->Fields().Count())
            break;  // the list runs one past the last field
        const data::Field& field = recordset->Fields().Item(i);
        if (IsTwoDecimalsField(field))
            names[static_cast<size_t>(i)] = QString::fromStdString(field.Name());
    }
    const QChar separator = DecimalSeparator(parts);
    for (int i = 1; i < columnCount; ++i) {
        const QString& name = names[static_cast<size_t>(i - 1)];
        // A column whose caption is empty is not a bound number column, whatever the list says.
        if (name.isEmpty())
            continue;
        // The binding showed this field in "#.00" already: its cells are in their final form.
        if (boundFrom && boundFrom->ShowsTwoDecimals(i - 1, separator))
            continue;
        try {
            if (g.ColHeaderCaption(0, i) != name)
                continue;
        } catch (const std::exception&) {
            continue;
        }
        for (int r = g.FixedRows(); r <= g.Rows() - g.FixedRows(); ++r) {
            try {
                const QString text = g.TextMatrix(r, i);
                const QString formatted = formatTwoDecimals(text, separator);
                if (formatted != text)
                    g.SetTextMatrix(r, i, formatted);
            } catch (const std::exception&) {
            }
        }
    }
}

void AlignPercentColumn(ControlParts& parts)
{
    grid::GridSurface& g = *parts.flxGrid;
    for (int c = 1; c <= g.Cols() - 1; ++c) {
        if (g.TextMatrix(1, c).contains(QLatin1Char('%'))) {
            g.SetColAlignment(c, kRightCentre);
            return;
        }
    }
}

namespace {

// Calls dress(runStart, runEnd, checked) for each run of rows first..last of column col whose
// texts read as the same check state (runs of texts that are no check state are skipped).
template <typename Dress>
void forEachCheckRun(grid::GridSurface& g, int col, int first, int last, Dress&& dress)
{
    std::optional<bool> run;
    int runStart = first;
    for (int r = first; r <= last; ++r) {
        const std::optional<bool> checked = checkStateOfText(g.TextMatrix(r, col));
        if (checked == run && r != first)
            continue;
        if (run)
            dress(runStart, r - 1, *run);
        run = checked;
        runStart = r;
    }
    if (run && last >= first)
        dress(runStart, last, *run);
}

} // namespace

void DressArrivedRows(ControlParts& parts, int first, int last, const FetchedRecords& block,
                      const RecordsetSource& shownAs)
{
    if (last < first)
        return;
    grid::GridSurface& g = *parts.flxGrid;
    PaintArrivedRows(parts, first, last);

    const std::vector<int> dateColumns = dateColumnsToRewrite(parts, *shownAs.Recordset());
    if (!dateColumns.empty()) {
        data::RecordTextReader reader(*shownAs.Recordset());
        std::string texts;
        std::vector<std::size_t> ends;
        for (int r = first; r <= last && r - first < block.RecordCount(); ++r) {
            texts.clear();
            reader.AppendFetched(block.FetchedRecord(r - first), texts, ends);
            for (const int c : dateColumns) {
                if (g.TextMatrix(r, c).isEmpty())
                    continue;
                const std::size_t f = static_cast<std::size_t>(c - 1);
                const std::size_t begin = f ? ends[f - 1] : 0;
                g.SetTextMatrix(r, c, QString::fromUtf8(texts.data() + begin, static_cast<qsizetype>(ends[f] - begin)));
            }
        }
    }

    if (parts.state.BoolFieldList.isEmpty())
        return;
    std::vector<int> boolColumns;
    for (const QString& entry : parts.state.BoolFields)
        boolColumns.push_back(columnNumber(entry));
    // Each column's check state per row (0 no check text, 1 ticked, 2 empty box), read a row
    // at a time so that a record's values are taken from the snapshot once for all columns.
    const std::size_t rows = static_cast<std::size_t>(last - first + 1);
    std::vector<std::vector<std::uint8_t>> states(boolColumns.size(), std::vector<std::uint8_t>(rows, 0));
    const auto stateOf = [](std::optional<bool> checked) -> std::uint8_t { return checked ? (*checked ? 1 : 2) : 0; };
    // The cells of a column the fill has not rewritten hold the record's field texts as the
    // recordset gives them: those are read from the stored values, without making the cells'
    // texts. Other columns (rewritten dates, "#.00" numbers, columns past the fields) are read
    // from the cells.
    const int fieldCount = shownAs.FieldCount();
    std::vector<std::size_t> fromValues;
    std::vector<int> fromCells;
    std::vector<std::size_t> cellIndex;
    for (std::size_t i = 0; i < boolColumns.size(); ++i) {
        const int c = boolColumns[i];
        const bool fromField = rows == static_cast<std::size_t>(block.RecordCount()) && c >= 1 && c <= fieldCount
            && !shownAs.ShowsTwoDecimals(c - 1, shownAs.DecimalSeparator())
            && std::find(dateColumns.begin(), dateColumns.end(), c) == dateColumns.end();
        if (fromField) {
            fromValues.push_back(i);
        } else {
            fromCells.push_back(c);
            cellIndex.push_back(i);
        }
    }
    if (!fromValues.empty()) {
        data::RecordTextReader reader(*shownAs.Recordset());
        std::string buffer;
        for (std::size_t r = 0; r < rows; ++r) {
            const long long record = block.FetchedRecord(static_cast<int>(r));
            for (const std::size_t i : fromValues)
                states[i][r] = stateOf(checkStateOfText(reader.FetchedFieldText(record, boolColumns[i] - 1, buffer)));
        }
    }
    if (!fromCells.empty())
        g.VisitTexts(first, last, fromCells, [&](int row, std::size_t i, QStringView text) {
            states[cellIndex[i]][static_cast<std::size_t>(row - first)] = stateOf(checkStateOfText(text));
        });
    std::array<grid::FormatChange, 2> pictures;
    for (grid::FormatChange& picture : pictures)
        picture.field = grid::CellFormat::PictureField;
    pictures[0].value.picture = parts.checkedPicture;
    pictures[1].value.picture = parts.uncheckedPicture;
    for (std::size_t i = 0; i < boolColumns.size(); ++i)
        g.ChangeCellFormatsByRow(first, boolColumns[i], boolColumns[i], states[i], pictures, true);
}

void ShowCheckPictures(ControlParts& parts)
{
    ControlState& state = parts.state;
    if (state.BoolFieldList.isEmpty())
        return;
    grid::GridSurface& g = *parts.flxGrid;
    // Cells are dressed a run of rows at a time (FillStyle 1 over a selection in the column):
    // the same pictures, alignments and texts as cell by cell, with one cursor move per run.
    struct SingleCellFormats {
        grid::GridSurface& g;
        ~SingleCellFormats()
        {
            try {
                g.SetFillStyle(0);
            } catch (...) {
                // Best effort; the error that stopped the pass is the one reported.
            }
        }
    } restore{g};
    for (const QString& entry : state.BoolFields) {
        const int col = columnNumber(entry);
        g.SetCol(col);
        parts.Host().Yield();
        const int first = g.FixedRows();
        const int last = g.Rows() - g.FixedRows();
        if (last < first)
            continue;
        g.SetFillStyle(1);
        g.SetRow(first);
        g.SetRowSel(last);
        g.SetCellPictureAlignment(kCentred);

        forEachCheckRun(g, col, first, last, [&](int runStart, int runEnd, bool checked) {
            g.SetRow(runStart);
            g.SetRowSel(runEnd);
            g.SetText(QString());
            g.SetCellPicture(checked ? parts.checkedPicture : parts.uncheckedPicture);
        });
        g.SetFillStyle(0);
        g.SetRow(last);  // where the cell-by-cell walk ends
    }
}

} // namespace tamsel::binding
