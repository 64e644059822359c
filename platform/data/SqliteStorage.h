#pragma once
// SQLite database files behind the storage seam: SQLite opens them itself; tables and
// columns come from sqlite_schema and PRAGMA table_info, with ADO types read from the
// declared column types (adoTypeFromDeclaredType).

#include "platform/data/Storage.h"

#include <memory>
#include <string>

namespace tamsel::data {

std::unique_ptr<Storage> openSqliteStorage(const std::string& path, const OpenOptions& options);

// Makes a new, empty SQLite database file at path (which must not exist yet).
void createSqliteDatabase(const std::string& path);

// Writes a compacted copy of an SQLite database (VACUUM INTO) to target.
void compactSqliteDatabase(const std::string& source, const std::string& target);

// The ADO type a declared SQL column type stands for, e.g. "VARCHAR(50)" -> VarWChar with
// size 50, "DATETIME" -> Date, "YESNO" / "BOOLEAN" -> Boolean, "COUNTER" -> Integer with
// autoIncrement. An empty or unknown type gives VarWChar.
struct DeclaredType {
    AdoType type = AdoType::VarWChar;
    std::int64_t size = 0;
    int precision = 0;
    int scale = 0;
    bool autoIncrement = false;
};
DeclaredType adoTypeFromDeclaredType(const std::string& declaredType);

// The declared type SQLite files get for an ADO type (its affinity keeps the values in
// the forms Storage.h names), e.g. VarWChar 120 -> "VARCHAR(120)", Boolean -> "BOOLEAN".
std::string declaredTypeForAdoType(AdoType type, std::int64_t size);

// True for the ADO types Catalog and CREATE TABLE can make.
bool isStorableAdoType(int type);

// What every storage refuses in a table it is asked to make, before it writes anything: no
// columns, a column without a name or two of one name (case aside), a type no table holds, more
// than one numbered column or one that is not a whole number. A PlatformError naming the table.
void checkNewTable(const TableDefinition& table);

} // namespace tamsel::data
