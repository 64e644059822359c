#pragma once
// Opens a database file as a Storage, choosing the storage by the file's signature:
//   bytes 0..15 "SQLite format 3\0"                      -> SQLite, opened directly
//   bytes 4..19 "Standard Jet DB" / "Standard ACE DB"    -> the Jet engine (JetStorage.h)
// Anything else is refused with an error that says the file is not a database.

#include "platform/data/Storage.h"

#include <memory>
#include <string>

namespace tamsel::data {

enum class FileKind { Missing, Unreadable, NotRegular, Sqlite, Jet, Unknown };

FileKind detectFileKind(const std::string& path);

// A PlatformError names the file and what is wrong: missing, not a database, locked, ...
std::unique_ptr<Storage> openStorage(const std::string& path, const OpenOptions& options);

// A database server's connection string or URI (isServerConnectionString), unless something of
// that very name exists: a file whose name reads like one is still that file.
bool namesDatabaseServer(const std::string& fileOrConnection);

} // namespace tamsel::data
