#pragma once
// Page 0 of a new Jet 4 file: engine name, format version and the masked header block
// (code page 1252, General sort order, no database key, no password, the creation date).

#include "platform/jet/writer/PageFile.h"

namespace tamsel::jet::writer {

// creationDate: days since 1899-12-30 (the file's creation time, local time as Access keeps it).
Page newDefinitionPage(double creationDate);

} // namespace tamsel::jet::writer
