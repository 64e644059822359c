#pragma once
// The demo's bound-grid controls: File > Open (OpenNewFile, GetNewTable, LoadGridFromTable), a
// box for an SQL statement with "Load by SQL" and "Load as query", and "Reload after error".

#include <QString>

namespace tamsel {
class VantrelGrid;
}

namespace demo {

class DemoWindow;

// The sample database the build made next to the demo (Sample.mdb, or Sample.sqlite while the
// Jet engine cannot write files); empty when there is none.
QString SampleDatabase();

// Adds the File menu, the Help menu and the SQL bar to window.
void AddBindingDemo(DemoWindow& window);

// Loads table of file (the sample's Orders, or the file's first table or view, when table is
// empty) and sizes the columns to their texts.
void LoadStartFile(DemoWindow& window, const QString& file, const QString& table);

// Opens frmTables for file over window, writes a picture of it to imageFile and closes it.
void GrabTableChooser(tamsel::VantrelGrid& grid, const QString& file, const QString& imageFile);

} // namespace demo
