#pragma once
// The one home of the variables one process shares among every grid control: the folder of
// the last file picked with OpenNewFile, the table chooser's hand-over and the save dialog's
// choices. They are touched from the user-interface thread only, so they carry no lock.

#include <QString>

namespace tamsel {

struct ChooserVariables {
    // Folder of the file last picked with OpenNewFile, with a final separator; a lone
    // separator after a cancelled pick, which leaves the next dialog in its default folder.
    QString LastOpenFolder;
    // The file whose tables frmTables lists, set by GetNewTable.
    QString ChooserDataFile;
    // The name picked in frmTables.
    QString ChosenTable;
    // frmTables closed with a pick (OK or double-click) rather than by Cancel or its close box.
    bool TableChosen = false;
};

// The one set of chooser variables of this process.
ChooserVariables& ProcessChooserVariables();

// What frmSaveFile hands to SaveGrid. They keep their values after the dialog closes, until it
// is shown again; SaveConfirmed goes back to false each time it loads.
struct SaveVariables {
    bool SaveConfirmed = false;  // closed through OK
    QString SaveTableName;       // the table name as typed
    QString SaveBaseName;        // the typed file name up to its first "."
    QString SaveFolder;          // the folder shown in the folder list
    int SaveFileType = 0;        // 0 database file, 1 HTML file
    QString SaveFilePath;        // SaveFolder + "/" + SaveBaseName + ".mdb" or ".htm"
};

// The one set of save variables of this process.
SaveVariables& ProcessSaveVariables();

} // namespace tamsel
