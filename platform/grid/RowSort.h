#pragma once
// Reading cell texts as numbers, and the row orders of the grid's sorts.
//
// A sort never moves rows while it compares: it computes the new order of the rows from keys
// taken once per cell, and the caller moves the rows (with their formats) in one pass.

#include <QChar>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace tamsel::grid {

class CellStore;

// The value of a text that reads as a number: optional blanks, an optional sign, digits with
// at most one decimal point ('.' or `decimalPoint`), an optional exponent, optional blanks.
std::optional<double> ReadNumber(QStringView text, QChar decimalPoint = u'.');

// Host comparison of two rows for the custom sort: < 0 keeps row1 first, > 0 puts row2
// first, 0 keeps their order.
using RowComparer = std::function<int(int row1, int row2)>;

// The rows firstRow..lastRow in their sorted order (old row numbers), by the columns
// firstCol..lastCol (left key first), for sort codes 1 to 9 (GridSurface.h). Stable.
std::vector<int> SortedRowOrder(const CellStore& store, int firstRow, int lastRow, int firstCol,
                                int lastCol, int sortCode, QChar decimalPoint,
                                const RowComparer& compare);

} // namespace tamsel::grid
