#pragma once
// The demo's bound-grid controls: File > Open (OpenNewFile, GetNewTable, LoadGridFromTable), a
// box for an SQL statement with "Load by SQL" and "Load as query", and "Reload after error".

#include <QString>

class QMainWindow;

namespace tamsel {
class VantrelGrid;
}

namespace demo {

// The sample database the build made next to the demo (Sample.mdb, or Sample.sqlite while the
// Jet engine cannot write files); empty when there is none.
QString SampleDatabase();

// Adds the menu and the SQL bar to window and, when startFile is given, loads startTable of it
// (the first table or view of the file when startTable is empty).
void AddBindingDemo(QMainWindow& window, tamsel::VantrelGrid& grid, const QString& startFile,
                    const QString& startTable);

// Opens frmTables for file over window, writes a picture of it to imageFile and closes it.
void GrabTableChooser(tamsel::VantrelGrid& grid, const QString& file, const QString& imageFile);

} // namespace demo
