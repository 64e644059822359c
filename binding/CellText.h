#pragma once
// How a bound grid dresses the texts the surface's binding put into its cells: the "#.00"
// number pattern, the check-box reading of boolean texts, and the date text of a field.

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

namespace tamsel::binding {

// The "#.00" pattern: a text that reads as a number becomes that number rounded half away
// from zero to exactly two decimals, with the given decimal separator and no digit before it
// beyond those needed (0.5 -> ".50", 12 -> "12.00", -3.456 -> "-3.46"). Both "." and the
// given separator are read as the decimal point. Empty and non-numeric texts come back as
// they are. The rounding works on the decimal digits themselves, so 2.675 gives 2.68.
QString formatTwoDecimals(const QString& text, QChar decimalSeparator);
// The same for a UTF-8 text (a provider's value text), without a detour through QString for
// plain numbers.
QString formatTwoDecimals(std::string_view text, QChar decimalSeparator);

// The check box a boolean cell shows: ticked for "1", "-1", "Yes", "True"; empty for "0",
// "No", "False" (exact, case-sensitive); no picture for any other text, which stays.
std::optional<bool> checkStateOfText(QStringView text);
// The same for a UTF-8 text (a provider's value text).
std::optional<bool> checkStateOfText(std::string_view text);

} // namespace tamsel::binding
