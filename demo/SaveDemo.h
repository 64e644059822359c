#pragma once
// The demo's saving entries: File > Save sheet as... and File > Export HTML..., both SaveGrid on
// the grid's unbound sheet (the second opens the save dialog with "Save As HTML" chosen).

#include <QString>

class QMainWindow;

namespace tamsel {
class VantrelGrid;
}

namespace demo {

void AddSaveDemo(QMainWindow& window, tamsel::VantrelGrid& grid);

// Turns the grid into a small unbound sheet, opens the save dialog over it, writes a picture of
// the dialog to imageFile and cancels it.
void GrabSaveDialog(tamsel::VantrelGrid& grid, const QString& imageFile);

} // namespace demo
