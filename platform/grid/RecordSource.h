#pragma once
// What the grid surface reads when it is bound to a set of records (GridSurface::SetDataSource).
// The surface knows nothing of the data provider: whoever binds it hands over an adapter that
// answers these questions. The surface reads everything once, while binding; later cell writes
// never reach the source.

#include <QString>

namespace tamsel::grid {

class RecordSource {
public:
    virtual ~RecordSource() = default;

    // Number of fields of each record; the bound grid shows field f in column f + 1.
    virtual int FieldCount() const = 0;
    // Name of field f (0-based); shown in the header row and returned by ColHeaderCaption.
    virtual QString FieldName(int field) const = 0;
    // Number of records; the bound grid shows record r (0-based, in source order) in row r + 1.
    virtual int RecordCount() const = 0;
    // The text of field `field` of record `record`; a null value is an empty (or null) string.
    virtual QString ValueText(int record, int field) const = 0;
};

} // namespace tamsel::grid
