#pragma once
// The rest of a streamed load. The loader reads the first records of a table and fills the grid
// with them; a row stream then reads the others a block at a time from the control's event
// loop and appends them to the grid, dressed as the fill dressed the first ones (row colours,
// check-box pictures, date and number texts). Between blocks the window handles its events.
//
// A grid member that needs every row (the row count, a sort, a row added or removed, a row
// index past those read) has the stream deliver the rest at once (grid::RowFeed). Closing the
// data source or loading again ends the stream: the recordset stops reading its file when it
// closes, and the stream goes with the next event or when the next fill starts.

#include <memory>

namespace tamsel {
struct ControlParts;
}

namespace tamsel::data {
class Recordset;
}

namespace tamsel::binding {

class RecordsetSource;

// Starts streaming the records the recordset has still to read, after `shownAs` (the source
// the grid was just filled from) put its records in rows 1 onwards.
void StartRowStream(ControlParts& parts, const RecordsetSource& shownAs);
// Ends the control's row stream, if one runs, without reading more.
void StopRowStream(ControlParts& parts);
bool RowStreamRuns(const ControlParts& parts);

} // namespace tamsel::binding
