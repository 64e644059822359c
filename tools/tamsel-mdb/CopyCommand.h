#pragma once
// tamsel-mdb copy SOURCE TABLE TARGET: one table with its rows from one database to another.
// Each of SOURCE and TARGET is an Access (.mdb) or SQLite file or a PostgreSQL connection
// string. Into PostgreSQL the table comes with its primary key and indexes, loaded through
// COPY in one transaction; into a file (made when missing: .mdb as Access, else SQLite) with
// its columns and rows in one transaction of the file. A target that has the table already
// is refused; a failure leaves no part of the table behind.

#include "platform/data/Storage.h"

#include <memory>
#include <string>

namespace tamsel::tools {

// A database file, or a server by its connection string, open for reading and writing.
std::unique_ptr<data::Storage> openDatabase(const std::string& fileOrConnection);
// The same, open for reading only: nothing is written to it and no lock file is made, so that a
// file that cannot be written (read-only, on read-only media, held by another program) reads.
std::unique_ptr<data::Storage> openDatabaseForReading(const std::string& fileOrConnection);

int copyTable(const std::string& source, const std::string& table, const std::string& target);

} // namespace tamsel::tools
