#pragma once
// The provider objects a load leaves open, held in the control's state record behind the
// lifecycle's DataSourceHandle. The binding subsystems (loading, record editing, navigation)
// reach the full Connection and Recordset through ConnectionOf and RecordsetOf.

#include "core/DataSourceHandle.h"

#include <memory>

namespace tamsel {
struct ControlState;
}

namespace tamsel::data {
class Connection;
class Recordset;
struct LocaleFacts;
}

namespace tamsel::host {
class HostServices;
}

namespace tamsel::binding {

class ConnectionObject : public DataSourceHandle {
public:
    explicit ConnectionObject(std::shared_ptr<data::Connection> connection);
    int State() const override;
    void Close() override;
    const std::shared_ptr<data::Connection>& connection() const { return connection_; }

private:
    std::shared_ptr<data::Connection> connection_;
};

class RecordsetObject : public DataSourceHandle {
public:
    explicit RecordsetObject(std::shared_ptr<data::Recordset> recordset);
    int State() const override;
    void Close() override;
    const std::shared_ptr<data::Recordset>& recordset() const { return recordset_; }

private:
    std::shared_ptr<data::Recordset> recordset_;
};

// The state's open provider objects, or nullptr when there are none.
data::Connection* ConnectionOf(const ControlState& state);
data::Recordset* RecordsetOf(const ControlState& state);
std::shared_ptr<data::Connection> SharedConnectionOf(const ControlState& state);
std::shared_ptr<data::Recordset> SharedRecordsetOf(const ControlState& state);

// The regional facts the provider formats values with, taken from the host's locale and the
// control's short-date pattern.
data::LocaleFacts LocaleFactsFor(const ControlState& state, host::HostServices& host);

} // namespace tamsel::binding
