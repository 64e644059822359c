#pragma once
// The one home of the variables one process shares among every grid control: the folder of
// the last file picked with OpenNewFile and the table chooser's hand-over (and, as the save
// dialog is built, its choices, in a struct of their own here). They are touched from the
// user-interface thread only, so they carry no lock.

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

} // namespace tamsel
