#pragma once
// The demo's unbound sheet: a Sheet menu and tool bar with "Unbound sheet" (a free sheet with a
// few sample rows and its entry row), "Add row", "Insert row", "Delete row" and "Fit columns".

class QMainWindow;
class QString;

namespace tamsel {
class VantrelGrid;
}

namespace demo {

void AddSheetDemo(QMainWindow& window, tamsel::VantrelGrid& grid);

// Clears the grid and shows the sample sheet.
void ShowSampleSheet(tamsel::VantrelGrid& grid);

// Presses the right button on the header of column col, as a user does, so that the sort
// menu opens; writes a picture of the window with the open menu over it to imageFile.
void GrabSortMenu(QMainWindow& window, tamsel::VantrelGrid& grid, int col, const QString& imageFile);

} // namespace demo
