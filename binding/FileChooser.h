#pragma once
// OpenNewFile: asks the user for an Access database file through the control's file-open
// dialog cmnDlg and remembers its folder for the next call
// (ProcessChooserVariables().LastOpenFolder).

#include <QString>

namespace tamsel {
struct ControlParts;
}

namespace tamsel::binding {

// The filter, title and flags cmnDlg is given.
inline const QString kAccessFilter = QStringLiteral("Microsoft Access Database (*.mdb)|*.mdb");
inline const QString kOpenTitle = QStringLiteral("Open Access Database File...");
inline constexpr int kOpenFlags = 0x81004;  // explorer style, file must exist, no read-only box

// Shows cmnDlg (no file name, the Access filter, the title, an existing file only, starting
// in the last folder) and returns the chosen full path, or empty when the user cancelled.
// Writes OpenedFileName. A failure is shown in a warning box and the path read so far is
// returned.
QString OpenNewFile(ControlParts& parts);

} // namespace tamsel::binding
