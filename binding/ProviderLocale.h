#pragma once
// The regional facts the provider formats values with, for the connections and recordsets
// the binding opens.

namespace tamsel {
struct ControlState;
}

namespace tamsel::data {
struct LocaleFacts;
}

namespace tamsel::host {
class HostServices;
}

namespace tamsel::binding {

// Taken from the host's locale and the control's short-date pattern.
data::LocaleFacts LocaleFactsFor(const ControlState& state, host::HostServices& host);

} // namespace tamsel::binding
