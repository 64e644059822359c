/*
 * Adapts provider connections and recordsets to the state's handle interface and recovers them
 * from it by a checked cast. Each wrapper shares ownership of its object and forwards State and
 * Close to it. The raw-pointer lookups go through the shared ones, so both give the same answer.
 */
#include "binding/ProviderObjects.h"

#include "core/ControlState.h"
#include "platform/data/Connection.h"
#include "platform/data/LocaleFacts.h"
#include "platform/data/Recordset.h"
#include "platform/host/HostServices.h"

namespace tamsel::binding {

ConnectionObject::ConnectionObject(std::shared_ptr<data::Connection> connection) : connection_(std::move(connection)) {}

int ConnectionObject::State() const
{
    // A wrapper built on a null pointer reports closed, so callers can ask without a null check of
    // their own.
    return connection_ ? connection_->State() : data::adStateClosed;
}

void ConnectionObject::Close()
{
    if (connection_)
        connection_->Close();
}

RecordsetObject::RecordsetObject(std::shared_ptr<data::Recordset> recordset) : recordset_(std::move(recordset)) {}

int RecordsetObject::State() const
{
    return recordset_ ? recordset_->State() : data::adStateClosed;
}

void RecordsetObject::Close()
{
    if (recordset_)
        recordset_->Close();
}

std::shared_ptr<data::Connection> SharedConnectionOf(const ControlState& state)
{
    // The cast gives null both for an empty state and for a handle of another type, so either case
    // ends as nullptr.
    const auto* object = dynamic_cast<const ConnectionObject*>(state.Connection.get());
    return object ? object->connection() : nullptr;
}

std::shared_ptr<data::Recordset> SharedRecordsetOf(const ControlState& state)
{
    const auto* object = dynamic_cast<const RecordsetObject*>(state.Recordset.get());
    return object ? object->recordset() : nullptr;
}

data::Connection* ConnectionOf(const ControlState& state)
{
    // The temporary shared pointer dies here, so the result stays valid only while the state or
    // another owner holds the object.
    return SharedConnectionOf(state).get();
}

data::Recordset* RecordsetOf(const ControlState& state)
{
    return SharedRecordsetOf(state).get();
}

data::LocaleFacts LocaleFactsFor(const ControlState& state, host::HostServices& host)
{
    data::LocaleFacts facts;
    // The control's short-date pattern; the provider widens a two-digit year to four digits.
    if (!state.DateFormat.isEmpty())
        facts.shortDatePattern = state.DateFormat.toStdString();
    const std::optional<QString> decimal = host.LocaleInfo(host::LocaleScope::SystemDefault,
                                                           host::LocaleItem::DecimalSeparator);
    // The size test comes before at(0), which needs a non-empty string; the 0x80 limit keeps the
    // narrowing to char lossless.
    if (decimal && decimal->size() == 1 && decimal->at(0).unicode() < 0x80)
        facts.decimalSeparator = static_cast<char>(decimal->at(0).unicode());
    return facts;
}

} // namespace tamsel::binding
