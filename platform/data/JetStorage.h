#pragma once
// Jet 4 (.mdb) files behind the storage seam: the Jet engine's tables presented to SQLite
// as virtual tables, and the engine's file creation and compaction.

#include "platform/data/Storage.h"

#include <memory>
#include <string>

namespace tamsel::data {

// Opens an existing Jet 4 file; a PlatformError names what is wrong with it.
std::unique_ptr<Storage> openJetStorage(const std::string& path, const OpenOptions& options);

// True once the engine can create and write files of its own.
bool jetCanCreate();

// Makes a new, empty Jet 4 database file at path (which must not exist yet).
void createJetDatabase(const std::string& path);

// Writes a compacted copy of source to target; never touches source.
void compactJetDatabase(const std::string& source, const std::string& target);

} // namespace tamsel::data
