#pragma once
// PostgreSQL databases behind the storage seam. The server's tables and views are presented
// to an in-memory SQLite connection as virtual tables, so the provider's statements, its
// recordsets and their edits run unchanged: rows stream from a server cursor a batch at a
// time, and a change of a row becomes an UPDATE, INSERT or DELETE on the server by the row's
// primary key. Values and names never enter server SQL as text: values travel as parameters
// (PQexecParams), names are quoted by PQescapeIdentifier.
//
// Reached by a connection string naming the provider,
//   "Provider=PostgreSQL;Host=127.0.0.1;Port=5432;Database=shop;User ID=clerk;Password=...;"
// (also Server, Initial Catalog, UID, Pwd, Connect Timeout, Command Timeout (seconds, may
// have decimals), SSL Mode, Application Name, Fetch Size, Mode=Read), or by a URI
//   "postgresql://clerk:secret@127.0.0.1:5432/shop".
//
// Tables of the connection's current schema keep their own names; those of other schemas
// are named "schema.table". A table is writable when it has a primary key; a key of one whole
// number column is the row's rowid, any other key is numbered by the storage as rows are read.

#include "platform/data/Storage.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsel::data {

struct ConnectionSettings;

// True for a "postgresql://" or "postgres://" URI.
bool isPostgresUri(std::string_view text);
// True when the settings name the PostgreSQL provider.
bool namesPostgresProvider(const ConnectionSettings& settings);
// True when the text reaches a PostgreSQL server (a URI or a connection string naming the
// provider); a malformed text is false.
bool isServerConnectionString(const std::string& text);
// The URI without its password (in the user part or as a "password" parameter).
std::string uriWithoutPassword(const std::string& uri);

// A table to make on a server with its keys and indexes and fill with rows (tamsel-mdb copy).
struct CopiedIndex {
    std::string name;
    bool primaryKey = false;
    bool unique = false;
    std::vector<std::pair<std::string, bool>> columns;  // name, descending
};

struct CopiedTable {
    std::string name;
    std::vector<ColumnInfo> columns;
    std::vector<CopiedIndex> indexes;
};

// True for a storage made by openPostgresStorage.
bool isPostgresStorage(const Storage& storage);

// Makes the table, its primary key and indexes on the server and loads the rows (as TableRows
// gives them, in the order of the columns) through COPY, all in one transaction: on a failure
// nothing of it stays. The number of rows loaded. A PlatformError when the storage is not a
// server's, can only read, already has the table, or the server refuses a row.
std::int64_t copyIntoPostgres(Storage& target, const CopiedTable& table, TableRows& rows);

// Connects; a PlatformError names the server and says what went wrong (no server there,
// the login refused, the database missing).
std::unique_ptr<Storage> openPostgresStorage(const ConnectionSettings& settings, bool readOnly);
std::unique_ptr<Storage> openPostgresStorage(const std::string& uri, bool readOnly);

} // namespace tamsel::data
