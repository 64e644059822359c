#pragma once
// The storage seam of the data provider. A database file is opened as a Storage: an SQLite
// connection on which every statement of the provider runs, plus the catalogue facts SQL
// alone does not give (table kinds, ADO column types, which tables can be written).
//
// Two storages sit behind it: SQLite database files, opened by SQLite directly, and Jet 4
// (.mdb) files, whose tables the Jet engine presents to SQLite as virtual tables. Nothing
// above this seam knows which one it talks to.
//
// What the provider expects of the connection (both storages keep to it):
// - each table is reachable as "[name]", and every row of a base table has a rowid: the
//   provider changes rows with "UPDATE [t] SET [c] = ? WHERE rowid = ?",
//   "INSERT INTO [t] ([c], ...) VALUES (?, ...)" (the new row's rowid read back with
//   sqlite3_last_insert_rowid) and "DELETE FROM [t] WHERE rowid = ?";
// - sqlite3_column_table_name / sqlite3_column_origin_name of a result column name the
//   table and column it reads (SQLite does this for tables and virtual tables alike);
// - values cross the seam in these forms, in both directions:
//     booleans       INTEGER 0 / 1 (any other number read is taken as true)
//     whole numbers  INTEGER;  single, double, currency, numeric  REAL (numeric may be TEXT)
//     dates          TEXT "YYYY-MM-DD HH:MM:SS" (a REAL is read as an OLE date, days since
//                    1899-12-30, or as a Julian day number when 1,000,000 or more)
//     texts          TEXT in UTF-8;  GUIDs  TEXT "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//     binary         BLOB;  null  NULL

#include "platform/data/SqlValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tamsel::data {

// ADO's DataTypeEnum codes, as fields report them.
enum class AdoType : int {
    Empty = 0,
    SmallInt = 2,
    Integer = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    Boolean = 11,
    Variant = 12,
    Decimal = 14,
    TinyInt = 16,
    UnsignedTinyInt = 17,
    BigInt = 20,
    Guid = 72,
    Binary = 128,
    WChar = 130,
    Numeric = 131,
    VarWChar = 202,
    LongVarWChar = 203,
    LongVarBinary = 205,
};

// One column of a table or view as the catalogue describes it.
struct ColumnInfo {
    std::string name;
    AdoType type = AdoType::VarWChar;
    int ordinal = 0;             // 1-based position in the table
    std::int64_t maxLength = 0;  // characters for text, bytes for binary; 0 where it does not apply
    bool nullable = true;
    bool autoIncrement = false;
    int precision = 0;           // numeric/decimal only
    int scale = 0;
};

// One table or view; kind is "TABLE", "VIEW", "SYSTEM TABLE" or another kind the storage names.
struct TableInfo {
    std::string name;
    std::string kind;
};

// What a new table is made of (Catalog.Tables.Append, CREATE TABLE).
struct ColumnDefinition {
    std::string name;
    AdoType type = AdoType::VarWChar;
    std::int64_t size = 0;       // characters for text; 0 = the type's default
    bool nullable = true;
    bool autoIncrement = false;
};

struct TableDefinition {
    std::string name;
    std::vector<ColumnDefinition> columns;
};

struct OpenOptions {
    std::string password;        // "Jet OLEDB:Database Password"
    bool readOnly = false;
};

// A column that holds what a write gives it (see Storage::columnsKeptAsWritten).
struct WrittenColumn {
    std::string name;
    bool keepsValues = false;  // every value, not only Null
};

// A value in one of the forms above, as a read without SQL gives it.
struct StorageValue {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view bytes;  // Text (UTF-8), Blob
};

// The rows of one base table, read without SQL (see Storage::scanTable).
class TableRows {
public:
    virtual ~TableRows() = default;
    virtual int columnCount() const = 0;
    // Moves to the next row (the first on the first call); false after the last.
    virtual bool next() = 0;
    // The rowid SQL gives this row.
    virtual std::int64_t rowId() const = 0;
    // The value of column `column` (in the order "SELECT *" gives); what it views stays valid
    // until the next call of value or next.
    virtual StorageValue value(int column) = 0;
    // As value, except that a date may come as its day number (REAL, read as above) where the
    // storage holds it so: a reader that turns dates into numbers anyway spares the text.
    virtual StorageValue valueWithDayNumbers(int column) { return value(column); }
};

// A saved query of the file and its kind ("select", "union", "crosstab", "update", ...).
struct SavedQueryInfo {
    std::string name;
    std::string kind;
};

// Access SQL made ready for SQLite: ?1..?n in the SQL are the parameters, whose prompt texts
// are listed in that order.
struct AccessSqlStatement {
    std::string sql;
    std::vector<std::string> parameters;
};

class Storage {
public:
    virtual ~Storage() = default;

    // The file this storage was opened on.
    virtual const std::string& path() const = 0;

    // The connection on which the provider prepares and runs every statement; each table
    // and view of the file is reachable there by its own (bracketed) name.
    virtual sqlite3* connection() = 0;

    virtual std::vector<TableInfo> tables() = 0;
    // Columns of one table or view, in ordinal order; an unknown name is a PlatformError.
    virtual std::vector<ColumnInfo> columns(const std::string& table) = 0;
    // True when rows of this base table can be added, changed and deleted through SQL.
    virtual bool canWrite(const std::string& table) = 0;
    // Adds a table to the file; a PlatformError when the file cannot take it.
    virtual void createTable(const TableDefinition& table) = 0;
    // Removes a table, for a storage whose SQL cannot (an Access file's tables are not SQLite's);
    // false when DROP TABLE is left to the storage's SQL. ifExists: a missing table is no error.
    virtual bool dropTable(const std::string& /*table*/, bool /*ifExists*/) { return false; }
    // The rows of base table `table` as "SELECT * FROM [table]" gives them, for a storage that
    // reads a whole table faster without SQL; nullptr to read it through SQL.
    virtual std::unique_ptr<TableRows> scanTable(const std::string& /*table*/) { return nullptr; }

    // The columns of base table `table` that hold Null when a write through SQL gives them Null
    // or an INSERT leaves them out, and, where keepsValues, every value exactly as given in the
    // seam's forms: the storage fills in, rounds and converts nothing there (no numbering, no
    // default, no trigger). A Yes/No column may hold No for Null all the same. The provider
    // keeps what it wrote into these columns rather than reading the row back. None unless the
    // storage knows it.
    virtual std::vector<WrittenColumn> columnsKeptAsWritten(const std::string& /*table*/) { return {}; }

    // The saved queries of the file, with their kinds; none for a storage without them.
    virtual std::vector<SavedQueryInfo> savedQueries() { return {}; }
    // The statement of a saved select, union or crosstab query (values: the parameter values,
    // when known); a PlatformError names the query and what keeps it from running, also
    // for an action query, which is never run this way.
    virtual AccessSqlStatement savedQueryStatement(const std::string& name, const Parameters* values);
    // A host's statement in Access SQL made ready for SQLite; nullopt when it is to run as
    // written. A PlatformError when it is Access SQL that cannot run here.
    virtual std::optional<AccessSqlStatement> accessSqlStatement(const std::string& /*sql*/,
                                                                  const Parameters* /*values*/)
    {
        return std::nullopt;
    }
};

} // namespace tamsel::data
