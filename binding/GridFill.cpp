#include "binding/GridFill.h"

#include "binding/CellText.h"
#include "binding/FieldClasses.h"
#include "binding/ProviderObjects.h"
#include "binding/RecordsetSource.h"
#include "control/ColumnModel.h"
#include "control/ControlParts.h"
#include "control/Lifecycle.h"
#include "control/RowColors.h"
#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"

#include <vector>

namespace tamsel::binding {

namespace {

constexpr short kCentred = 4;
constexpr short kRightCentre = 7;
constexpr int kMarkerColumnWidth = 480;

enum class FillKind { Fill, Refill };

std::shared_ptr<data::Recordset> requireRecordset(const ControlState& state)
{
    std::shared_ptr<data::Recordset> recordset = SharedRecordsetOf(state);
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

// Step 7: every non-empty cell of a date column gets the field's date text (the locale's short
// date, with the time of day when it is not midnight).
void rewriteDateColumns(ControlParts& parts, data::Recordset& recordset)
{
    grid::GridSurface& g = *parts.flxGrid;
    const int fieldCount = recordset.Fields().Count();
    for (int c = 1; c <= parts.state.DataColCount; ++c) {
        // When the column count refused a single field, the grid keeps columns beyond the
        // fields and the column tables may not cover them: such a column shows no date field,
        // and asking for its kind would only report a range error.
        const bool beyondTables = parts.state.DateFieldList.isEmpty()
            && static_cast<size_t>(c) >= parts.state.ColTypes.size();
        if (c > fieldCount || beyondTables || !ColumnModel(parts).IsDateColumn(c))
            continue;
        moveToFirst(recordset);
        for (int r = 1; !recordset.IsEOF(); ++r) {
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

        g.SetDataSource(nullptr);
        g.SetDataSource(std::make_shared<RecordsetSource>(recordset));

        if (kind == FillKind::Fill)
            CollectUpdatableFields(parts);
        for (int c = 0; c <= fieldCount; ++c)
            g.SetColAlignmentFixed(c, kCentred);
        g.SetColWidth(0, kMarkerColumnWidth);
        if (kind == FillKind::Refill)
            g.Refresh();

        PaintRowColors(parts);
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
        FormatNumberColumns(parts);
        host.SetScreenPointer(host::ScreenPointer::Default);
    } catch (const std::exception& error) {
        host.SetScreenPointer(host::ScreenPointer::Default);
        parts.Warn(QString::fromStdString(error.what()));
    }
}

bool isNumberField(const data::Field& field)
{
    const data::AdoType type = field.adoType();
    return type == data::AdoType::Single || type == data::AdoType::Double || type == data::AdoType::Numeric;
}

QChar decimalSeparator(ControlParts& parts)
{
    const auto text = parts.Host().LocaleInfo(host::LocaleScope::SystemDefault, host::LocaleItem::DecimalSeparator);
    return text && text->size() == 1 ? text->at(0) : QLatin1Char('.');
}

} // namespace

void FillGrid(ControlParts& parts)
{
    fill(parts, FillKind::Fill);
}

void RefillGrid(ControlParts& parts)
{
    fill(parts, FillKind::Refill);
}

void FormatNumberColumns(ControlParts& parts)
{
    // Every step that fails is skipped and the routine goes on; it reports nothing.
    grid::GridSurface& g = *parts.flxGrid;
    const data::Recordset* recordset = RecordsetOf(parts.state);
    const int columnCount = g.Cols();
    std::vector<QString> names(static_cast<size_t>(std::max(parts.state.DataColCount, columnCount) + 1));
    for (int i = 0; i < columnCount && recordset; ++i) {
        if (i >= recordset->Fields().Count())
            break;  // the list runs one past the last field
        const data::Field& field = recordset->Fields().Item(i);
        if (isNumberField(field))
            names[static_cast<size_t>(i)] = QString::fromStdString(field.Name());
    }
    const QChar separator = decimalSeparator(parts);
    for (int i = 1; i < columnCount; ++i) {
        const QString& name = names[static_cast<size_t>(i - 1)];
        // A column whose caption is empty is not a bound number column, whatever the list says.
        if (name.isEmpty())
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

void ShowCheckPictures(ControlParts& parts)
{
    ControlState& state = parts.state;
    if (state.BoolFieldList.isEmpty())
        return;
    grid::GridSurface& g = *parts.flxGrid;
    for (const QString& entry : state.BoolFields) {
        g.SetCol(columnNumber(entry));
        parts.Host().Yield();
        for (int r = g.FixedRows(); r <= g.Rows() - g.FixedRows(); ++r) {
            g.SetRow(r);
            g.SetCellPictureAlignment(kCentred);
            const std::optional<bool> checked = checkStateOfText(g.Text());
            if (!checked)
                continue;
            g.SetText(QString());
            g.SetCellPicture(*checked ? parts.checkedPicture : parts.uncheckedPicture);
        }
    }
}

} // namespace tamsel::binding
