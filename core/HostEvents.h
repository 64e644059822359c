#pragma once
// How the control's core and its subsystems raise the control's events to the host. The core
// knows nothing of the public control class; the control implements this interface by emitting
// its Qt signals of the same names and parameters, with direct connections, so an in/out
// parameter the host's handler changes is what the raising code sees when the call returns.
//
// Parameters: short is a 16-bit integer, int a 32-bit one, float a single; positions are twips.
// Button: 1 left, 2 right, 4 middle. Shift: 1 Shift, 2 Ctrl, 4 Alt.

#include <QString>

namespace tamsel {

class HostEvents {
public:
    virtual ~HostEvents() = default;

    // A persisted setting changed (name = the property's name); the host saves its settings.
    virtual void PropertyChanged(const QString& name) = 0;
    // A member passed an error to its caller (the control's LastError).
    virtual void ErrorPassed(const QString& Description) = 0;

    // The control's fourteen events, in the order of its event interface.
    virtual void Click() = 0;
    virtual void Compare(int Row1, int Row2, short& Cmp) = 0;
    virtual void DblClick() = 0;
    virtual void EnterCell() = 0;
    virtual void KeyDown(short& KeyCode, short& Shift) = 0;
    virtual void KeyPress(short& KeyAscii) = 0;
    virtual void KeyUp(short& KeyCode, short& Shift) = 0;
    virtual void LeaveCell() = 0;
    virtual void MouseDown(short& Button, short& Shift, float& X, float& y) = 0;
    virtual void MouseMove(short& Button, short& Shift, float& X, float& y) = 0;
    virtual void MouseUp(short& Button, short& Shift, float& X, float& y) = 0;
    virtual void RowColChange() = 0;
    virtual void Scroll() = 0;
    virtual void SelChange() = 0;
};

} // namespace tamsel
