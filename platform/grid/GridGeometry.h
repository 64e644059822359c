#pragma once
// Row and column positions of a grid surface, in pixels from the first row or column.
//
// Rows: most rows have the default height, so a row's top is row * default plus the summed
// differences of the custom-height rows above it (a sorted list with running sums, rebuilt
// only when custom heights change). Finding the row at a position is a binary search, so a
// frame at row 500,000 costs the same as a frame at row 1.
// Columns: a running sum of widths, rebuilt when a width changes.

#include <cstdint>
#include <vector>

namespace tamsel::grid {

class CellStore;

class RowLayout {
public:
    explicit RowLayout(const CellStore& store) : store_(store) {}

    int DefaultHeight() const { return defaultHeight_; }
    void SetDefaultHeight(int pixels) { defaultHeight_ = pixels; }

    int Height(int row) const;
    // Top of `row` (0..Rows) measured from the top of row 0.
    std::int64_t Offset(int row) const;
    // The row whose span holds `y` (y >= 0); Rows when y lies below the last row.
    int RowAt(std::int64_t y) const;

private:
    void Refresh() const;

    const CellStore& store_;
    int defaultHeight_ = 20;
    mutable std::uint64_t seenGeneration_ = ~std::uint64_t(0);
    mutable int seenDefault_ = -1;
    mutable std::vector<int> rows_;              // custom-height rows, ascending
    mutable std::vector<std::int64_t> extra_;    // extra_[i]: summed (height - default) of rows_[0..i)
};

class ColumnLayout {
public:
    int Count() const { return static_cast<int>(widths_.size()); }
    void SetCount(int cols);
    int DefaultWidth() const { return defaultWidth_; }
    void SetDefaultWidth(int pixels);
    // Pixels; -1 = default.
    int StoredWidth(int col) const { return widths_[static_cast<std::size_t>(col)]; }
    void SetWidth(int col, int pixels);
    int Width(int col) const;
    std::int64_t Offset(int col) const;  // 0..Count
    int ColAt(std::int64_t x) const;     // Count when beyond the last column

private:
    void Refresh() const;

    std::vector<int> widths_;
    int defaultWidth_ = 64;
    mutable bool dirty_ = true;
    mutable std::vector<std::int64_t> offsets_;
};

} // namespace tamsel::grid
