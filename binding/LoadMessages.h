#pragma once
// The fixed texts the loads and the table chooser share (shown in the control's warning box,
// ControlParts::Warn).

#include <QString>

namespace tamsel::binding {

inline const QString kNoDatabaseFile = QStringLiteral("No database file was given.");
inline const QString kFileNotFound =
    QStringLiteral("The MDB file not found.\nPlease verify the correct file name was given.");

} // namespace tamsel::binding
