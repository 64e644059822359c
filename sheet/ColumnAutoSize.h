#pragma once
// Fitting the data columns of the grid to their texts (the public ResizeGridColumns).

namespace tamsel {

struct ControlParts;

namespace sheet {

// Sets each data column's width to its widest text, header included, plus a margin; a
// check-box column keeps room for its picture. Texts are measured in the control's own font
// through the host's text metrics; the record-marker column is left alone. Progress shows in
// the control's progress bar. A failure is shown in a warning box: the columns done so far
// keep their new widths and user resizing stays at columns only.
void ResizeGridColumns(ControlParts& parts);

} // namespace sheet
} // namespace tamsel
