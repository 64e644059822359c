#pragma once
// The demo's record bar: New, Save, Cancel, Delete and the four moves of a bound grid, with the
// current record's position ("12 of 830").

#include <functional>

class QMainWindow;
namespace tamsel {
class VantrelGrid;
}

namespace demo {

// Returns what shows the current position again (after a load, say).
std::function<void()> AddRecordBar(QMainWindow& window, tamsel::VantrelGrid& grid);

} // namespace demo
