#pragma once
// What the sheet tests read back from a grid: the rows whose colour is not the one of their
// position, and the rows carrying the record marker. Both move the current cell.

#include "control/ControlFixtures.h"
#include "core/RowColors.h"

#include <vector>

namespace tamsel::testing {

inline std::vector<int> MiscolouredRows(const GridOnHost& g)
{
    const unsigned int even = SchemeColor(g.state().GridRowColor);
    std::vector<int> wrong;
    for (int r = 1; r < g.surface().Rows(); ++r)
        for (int c = 1; c < g.surface().Cols(); ++c) {
            g.surface().SetRow(r);
            g.surface().SetCol(c);
            if (g.surface().CellBackColor() != (r % 2 == 1 ? kOddRowColor : even)) {
                wrong.push_back(r);
                break;
            }
        }
    return wrong;
}

inline std::vector<int> MarkedRows(const GridOnHost& g)
{
    std::vector<int> marked;
    for (int r = 1; r < g.surface().Rows(); ++r)
        if (g.grid->TextMatrix(r, 0) == ">>")
            marked.push_back(r);
    return marked;
}

} // namespace tamsel::testing
