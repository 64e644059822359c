#pragma once
// The field-class lists of a bound grid, built from the provider's field types and
// attributes: boolean (type 11) and date (type 7) columns at each load, updatable columns
// (attribute bit 4) when the grid is filled. Each list holds 1-based data column numbers
// (field index + 1) joined by ";", and the same split into an array; a list that comes out
// empty leaves its array as it was.

namespace tamsel {
struct ControlParts;
}

namespace tamsel::binding {

// BoolFieldList/BoolFields and DateFieldList/DateFields from the state's recordset. A
// failure is shown in a warning box.
void ClassifyFields(ControlParts& parts);

// UpdatableFieldList/UpdatableFields from the state's recordset. A failure passes to the
// caller (the fill reports it).
void CollectUpdatableFields(ControlParts& parts);

} // namespace tamsel::binding
