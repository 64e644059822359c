#pragma once
// The control's own view of a provider object that a load leaves open (the connection and
// the recordset of a bound grid): whether it is open, and closing it. This is all the
// lifecycle needs (CloseDataSource, destruction, ClearGrid); the loader holds the provider's
// objects behind it and reaches their full interface through its own typed handle.

#include <memory>

namespace tamsel {

class DataSourceHandle {
public:
    virtual ~DataSourceHandle() = default;
    // 1 while open (the provider's State), 0 when closed.
    virtual int State() const = 0;
    // Closes the object; a failure is a PlatformError with the provider's description.
    virtual void Close() = 0;
};

} // namespace tamsel
