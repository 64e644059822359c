#pragma once
// One decoder per column type: the bytes a row stores for a column become a Value. Long
// values (memo, OLE) arrive here already gathered from their long-value pages.

#include "platform/jet/Types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tamsel::jet {

// Bytes a fixed column of this type takes in the row's fixed area; 0 for booleans (kept in
// the null mask) and for types whose size the column's length gives.
std::size_t fixedStorageSize(format::ColumnType type);

// Bytes the column occupies in the fixed area: the type's size, or the declared length.
std::size_t fixedColumnSize(const ColumnDefinition& column);

// Decodes a stored value. For fixed types length must be at least fixedColumnSize(column)
// (the row reader checks it against the page); text and binary take any length.
Value decodeValue(const ColumnDefinition& column, const std::uint8_t* bytes, std::size_t length);

// The ISO text "YYYY-MM-DD HH:MM:SS.fffffff" of a stored Date/Time Extended value; nothing
// for bytes not of its form (or past 9999-12-31).
std::optional<std::string> extendedDateTimeText(const std::uint8_t* bytes, std::size_t length);

// A date/time split into calendar fields (proleptic Gregorian), rounded to the second.
struct CivilTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
// False for values outside years 100 to 9999 (and for NaN).
bool toCivilTime(DateTime value, CivilTime& out);
// "YYYY-MM-DD HH:MM:SS"; empty when the value has no calendar form.
std::string isoDateTime(DateTime value);
inline constexpr std::size_t kIsoDateTimeLength = 19;
// The same into a buffer of its own length (no terminating zero); false, leaving it
// untouched, when the value has no calendar form.
bool writeIsoDateTime(DateTime value, char (&out)[kIsoDateTimeLength]);

} // namespace tamsel::jet
