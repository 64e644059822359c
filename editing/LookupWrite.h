#pragma once
// The lookup write of a combo column bound to another table: the text picked in cell
// (row, column) is looked up in the binding's source table, and the matching value of its
// destination field goes into the grid column showing that field and, in a bound grid with no
// new record pending, into the record. The picked text is passed to the provider as a
// parameter, never spliced into the query. Failures are shown in a warning box.

namespace tamsel {
struct ControlParts;
}

namespace tamsel::editing {

void WriteLookupValue(ControlParts& parts, int row, int column);

} // namespace tamsel::editing
