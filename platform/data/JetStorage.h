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

// Adds a table to an existing Jet 4 file and fills it with rows (given in the order of the
// definition's columns), in one transaction of the file: a PlatformError (a refused name,
// column or row) leaves the file as it was. The number of rows added.
std::int64_t createJetTableWithRows(const std::string& path, const TableDefinition& table, TableRows& rows);

// Writes a compacted copy of source to target; never touches source.
void compactJetDatabase(const std::string& source, const std::string& target);

} // namespace tamsel::data
