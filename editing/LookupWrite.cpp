#include "editing/LookupWrite.h"

#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "editing/ComboLists.h"
#include "platform/common/PlatformError.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/HostServices.h"

#include <exception>

namespace tamsel::editing {

namespace {

QString entryOf(const std::vector<QString>& table, int column)
{
    return column >= 0 && static_cast<size_t>(column) < table.size() ? table[static_cast<size_t>(column)] : QString();
}

// "[name]"; a name holding "]" could leave its brackets and is refused.
std::string bracketed(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char(']')))
        throw PlatformError("\"" + name.toStdString() + "\" is not a valid field or table name.");
    return "[" + name.toStdString() + "]";
}

QString textOf(const std::string& value)
{
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

} // namespace

void WriteLookupValue(ControlParts& parts, int row, int column)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;
    try {
        const QString destination = entryOf(state.ComboDestFields, column);
        const QString source = entryOf(state.ComboSourceFields, column);
        const QString table = entryOf(state.ComboSourceTables, column);
        const QString pick = grid.TextMatrix(row, column);

        data::Recordset lookup;
        // The key read as the grid reads its records: a date in the control's pattern.
        if (state.Recordset)
            lookup.SetLocale(state.Recordset->Locale());
        lookup.Open("SELECT DISTINCT " + bracketed(destination) + ", " + bracketed(source) + " FROM " +
                        bracketed(table) + " WHERE " + bracketed(source) + " = ?",
                    state.ReopenConnectionString.toStdString(), data::adOpenStatic, data::adLockOptimistic, -1,
                    data::Parameters{pick.toStdString()});
        if (lookup.IsBOF() && lookup.IsEOF())
            throw PlatformError("No record of [" + table.toStdString() + "] has \"" + pick.toStdString() + "\" in [" +
                                source.toStdString() + "].");
        const data::Field& field = lookup.Fields().Item(0);
        if (field.IsNull())
            throw PlatformError("The [" + destination.toStdString() + "] value of \"" + pick.toStdString() +
                                "\" is empty.");
        const QString value = textOf(field.Value());
        lookup.Close();

        const int target = DestinationColumn(grid, destination);
        // A destination field no grid column shows has nowhere to go: the record marker
        // column keeps its marker.
        if (target <= 0)
            return;
        state.OldCellValue = grid.TextMatrix(row, target);
        state.NewCellValue = value;
        grid.SetTextMatrix(row, target, value);
        if (state.RecordDirty || !state.IsBound || !state.Recordset)
            return;
        data::Recordset& records = *state.Recordset;
        records.SetAbsolutePosition(row);
        ColumnModel model(parts);
        if (state.OldCellValue != state.NewCellValue && target > 0 && model.IsUpdatableColumn(target) &&
            !value.isEmpty()) {
            // A date goes into its field as every edited date does: in the control's pattern,
            // with its century.
            const QString stored = model.IsDateColumn(target) ? host::DateTextForField(value, state.DateFormat) : value;
            records.Fields().Item(target - 1).SetValue(stored.toStdString());
            records.Update();
        }
    } catch (const std::exception& error) {
        // A write the file refused is not left pending in the recordset, where the next move
        // would send it again; the cell keeps the pick.
        try {
            if (state.Recordset && state.Recordset->EditMode() != data::adEditNone)
                state.Recordset->CancelUpdate();
        } catch (const std::exception&) {
            // Nothing pending that could be dropped.
        }
        parts.Warn(QString::fromStdString(error.what()));
    }
}

} // namespace tamsel::editing
