/*
 * Turns row and column numbers into pixel offsets, and pixel positions back into numbers. Setters
 * only store sizes; the offset and hit-test queries call Refresh first, which rebuilds the running
 * sums when something has changed. Rows notice a change by the store's height generation and the
 * default height they last saw, columns by a dirty flag.
 */
#include "platform/grid/GridGeometry.h"

#include "platform/grid/CellStore.h"

#include <algorithm>

namespace tamsel::grid {

void RowLayout::Refresh() const
{
    if (seenGeneration_ == store_.HeightGeneration() && seenDefault_ == defaultHeight_) return;
    const std::vector<int>& custom = store_.CustomHeightRows();
    rows_ = custom;
    extra_.assign(rows_.size() + 1, 0);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        extra_[i + 1] = extra_[i] + (store_.RowHeight(rows_[i]) - defaultHeight_);
    seenGeneration_ = store_.HeightGeneration();
    seenDefault_ = defaultHeight_;
}

int RowLayout::Height(int row) const
{
    const int h = store_.RowHeight(row);
    return h >= 0 ? h : defaultHeight_;
}

std::int64_t RowLayout::Offset(int row) const
{
    Refresh();
    // Counts the custom rows strictly above this one, so a row's own height does not shift its
    // top.
    const auto k = std::lower_bound(rows_.begin(), rows_.end(), row) - rows_.begin();
    return std::int64_t(row) * defaultHeight_ + extra_[static_cast<std::size_t>(k)];
}

int RowLayout::RowAt(std::int64_t y) const
{
    const int rows = store_.Rows();
    if (y < 0) return 0;
    Refresh();
    if (rows_.empty() && defaultHeight_ > 0)
        return static_cast<int>(std::min<std::int64_t>(y / defaultHeight_, rows));
    // First row whose bottom lies below y.
    int lo = 0;
    int hi = rows;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        // With default height 20 and row 1 at 50, row 1 spans 20 to 69: y = 69 gives 1 and y = 70
        // gives 2. A row of height 0 is passed over.
        if (Offset(mid + 1) > y)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void ColumnLayout::SetCount(int cols)
{
    widths_.resize(static_cast<std::size_t>(cols), -1);
    dirty_ = true;
}

void ColumnLayout::SetDefaultWidth(int pixels)
{
    defaultWidth_ = pixels;
    dirty_ = true;
}

void ColumnLayout::SetWidth(int col, int pixels)
{
    widths_[static_cast<std::size_t>(col)] = pixels < 0 ? -1 : pixels;
    dirty_ = true;
}

int ColumnLayout::Width(int col) const
{
    const int w = widths_[static_cast<std::size_t>(col)];
    return w >= 0 ? w : defaultWidth_;
}

void ColumnLayout::Refresh() const
{
    if (!dirty_) return;
    offsets_.assign(widths_.size() + 1, 0);
    for (std::size_t c = 0; c < widths_.size(); ++c)
        offsets_[c + 1] = offsets_[c] + Width(static_cast<int>(c));
    dirty_ = false;
}

std::int64_t ColumnLayout::Offset(int col) const
{
    Refresh();
    return offsets_[static_cast<std::size_t>(col)];
}

int ColumnLayout::ColAt(std::int64_t x) const
{
    Refresh();
    if (x < 0) return 0;
    // First column whose right edge lies beyond x.
    const auto it = std::upper_bound(offsets_.begin() + 1, offsets_.end(), x);
    // Widths 64, 0, 64 end at 64, 64, 128, so x = 64 gives column 2 and skips the hidden one.
    return static_cast<int>(it - (offsets_.begin() + 1));
}

} // namespace tamsel::grid
