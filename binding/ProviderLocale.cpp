/*
 * Builds the provider's regional facts from the control's date pattern and the host's
 * system-default decimal separator; a fact that neither supplies keeps its LocaleFacts default.
 */
#include "binding/ProviderLocale.h"

#include "core/ControlState.h"
#include "platform/data/LocaleFacts.h"
#include "platform/host/HostServices.h"

namespace tamsel::binding {

data::LocaleFacts LocaleFactsFor(const ControlState& state, host::HostServices& host)
{
    data::LocaleFacts facts;
    // The control's short-date pattern; the provider widens a two-digit year to four digits.
    if (!state.DateFormat.isEmpty())
        facts.shortDatePattern = state.DateFormat.toStdString();
    const std::optional<QString> decimal = host.LocaleInfo(host::LocaleScope::SystemDefault,
                                                           host::LocaleItem::DecimalSeparator);
    // The field takes one char, so "," is accepted, while a missing, longer or non-ASCII separator
    // is passed over.
    if (decimal && decimal->size() == 1 && decimal->at(0).unicode() < 0x80)
        facts.decimalSeparator = static_cast<char>(decimal->at(0).unicode());
    return facts;
}

} // namespace tamsel::binding
