#pragma once
// The control's events that relay the grid surface's notifications of the same names with
// nothing of the control's own work: Compare, DblClick, EnterCell, KeyUp, MouseMove, MouseUp
// and SelChange. Each is raised with the surface's own arguments, in the same order; in/out
// arguments are the surface's own variables, so a value the host sets (Cmp) is what the
// surface sees. The other seven events (Click, KeyPress, KeyDown, LeaveCell, RowColChange,
// Scroll, MouseDown) are raised last by the handlers that do the control's work on those
// notifications (the edit start, closing and writing back, the sort menu).
//
// A failure inside a host's handler is shown in the control's warning box; nothing is thrown
// back into the surface.

namespace tamsel {
struct ControlParts;
}

namespace tamsel::editing {

// Connects the seven relayed notifications of the surface (parts.flxGrid); called once, when
// the control is created.
void ConnectGridEvents(ControlParts& parts);

} // namespace tamsel::editing
