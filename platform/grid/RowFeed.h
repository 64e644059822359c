#pragma once
// The rows of a bound grid that are still being read (a streamed load). While a surface has a
// feed (GridSurface::SetRowFeed), its rows past the last one present are still to come: the
// surface paints and scrolls through the rows it has, and a member that needs every row (Rows,
// SetRows, a sort, AddItem, RemoveItem, Clear, TextArray, any row index past the present rows)
// asks the feed for the rest first.

namespace tamsel::grid {

class RowFeed {
public:
    virtual ~RowFeed() = default;
    // Appends every row still to come (GridSurface::AppendRecords). The surface has already
    // forgotten the feed when it calls this, so the feed may use any member of the surface.
    virtual void DeliverAll() = 0;
};

} // namespace tamsel::grid
