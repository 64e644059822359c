#pragma once
// Laying an editor's panel over the current cell of the grid surface and giving its text box
// the cell's look: position and size, text alignment, colours, font and reading direction.
//
// The panel starts one pixel left of the cell's left edge, is as wide as the cell and one pixel
// lower than it; the date editor's is wider when the cell is too narrow for a whole date. In a right-to-left grid whose vertical scroll bar shifts the cells, the panel
// moves right by the scroll bar's width. Positions are the cell's as painted: the surface's
// cell geometry counts from the inside of its border, so the border is added here.

class QLineEdit;
class QWidget;

namespace tamsel {
struct ControlParts;
}

namespace tamsel::editing {

enum class EditorKind { Text, Combo, Date };

// Places `panel` over the grid surface's current cell. The surface's ScrollBars setting is the
// same afterwards as before (it is switched off and on once to measure the scroll bar's shift).
void PlaceEditorPanel(ControlParts& parts, QWidget& panel);

// The text alignment of an editor's text box from the current cell: right in a right-to-left
// grid; else left, centre or right by the cell's alignment, a general cell right for a number
// (or, in the date editor, a date) and left otherwise.
void ApplyEditorAlignment(ControlParts& parts, QLineEdit& box, EditorKind kind);

// Background and text colour of the current cell, the grid's font and, for the text and combo
// editors, its reading direction, on the given editor's parts.
void ApplyCellLook(ControlParts& parts, EditorKind kind);

// True when the grid surface's current cell is wholly in view.
bool CurrentCellInView(ControlParts& parts);

} // namespace tamsel::editing
