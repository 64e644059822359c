#pragma once
// "CREATE TABLE ..." read into a table definition: SQLite itself parses the statement in a
// scratch in-memory database, and PRAGMA table_info tells what it made. So the same DDL
// makes the same table on every storage.

#include "platform/data/Storage.h"

#include <optional>
#include <string>

namespace tamsel::data {

struct ParsedCreateTable {
    TableDefinition table;
    bool ifNotExists = false;
};

// True for "CREATE TABLE name (...)" (not "CREATE TABLE ... AS SELECT", not TEMP tables).
bool isPlainCreateTable(const std::string& sql);

ParsedCreateTable parseCreateTable(const std::string& sql);

struct ParsedDropTable {
    std::string name;
    bool ifExists = false;
};

// "DROP TABLE [IF EXISTS] name", the name plain, in brackets or in double quotes, nothing after
// it but a semicolon; nothing for any other text.
std::optional<ParsedDropTable> parseDropTable(const std::string& sql);

} // namespace tamsel::data
