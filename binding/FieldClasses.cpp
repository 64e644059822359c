/*
 * Sorts the recordset's fields into boolean, date and updatable columns and stores each class in
 * the control state as a joined string and as its split array. Both public functions pass a test
 * to buildList, which walks the fields in order. The string is the one to check first, because it
 * is emptied on each run while the array may still hold older entries.
 */
#include "binding/FieldClasses.h"

#include "core/ControlParts.h"
#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"

#include <functional>

namespace tamsel::binding {

namespace {

data::Recordset& requireRecordset(const ControlState& state)
{
    // The state's shared pointer keeps ownership, so the reference is good only while
    // state.Recordset isn't replaced.
    data::Recordset* recordset = state.Recordset.get();
    if (!recordset)
        throw PlatformError("The grid has no open recordset to read its fields from.");
    return *recordset;
}

// Appends "n;" for every field that passes, then drops the final ";" and splits the list.
void buildList(const data::Fields& fields, const std::function<bool(const data::Field&)>& belongs, QString& list,
               QStringList& entries)
{
    list.clear();
    for (int i = 0; i < fields.Count(); ++i) {
        if (belongs(fields.Item(i)))
            list += QString::number(i + 1) + QLatin1Char(';');
    }
    if (list.isEmpty())
        return;
    // With fields 0 and 2 passing, "1;3;" becomes "1;3". A final ";" left in would add an empty
    // entry to the split, which the grid fill rejects as no column number.
    list.chop(1);
    entries = list.split(QLatin1Char(';'));
}

} // namespace

void ClassifyFields(ControlParts& parts)
{
    ControlState& state = parts.state;
    try {
        // Both strings are emptied before the recordset is asked for, so a failure there leaves no
        // columns listed from an earlier load.
        state.BoolFieldList.clear();
        state.DateFieldList.clear();
        const data::Fields& fields = requireRecordset(state).Fields();
        buildList(
            fields, [](const data::Field& f) { return f.adoType() == data::AdoType::Boolean; }, state.BoolFieldList,
            state.BoolFields);
        buildList(
            fields, [](const data::Field& f) { return f.adoType() == data::AdoType::Date; }, state.DateFieldList,
            state.DateFields);
    } catch (const std::exception& error) {
        parts.Warn(QString::fromStdString(error.what()));
    }
}

void CollectUpdatableFields(ControlParts& parts)
{
    ControlState& state = parts.state;
    state.UpdatableFieldList.clear();
    buildList(
        requireRecordset(state).Fields(), [](const data::Field& f) { return (f.Attributes() & data::adFldUpdatable) != 0; },
        state.UpdatableFieldList, state.UpdatableFields);
}

} // namespace tamsel::binding
