/*
 * Opens, creates and compacts SQLite files and presents an open one as a Storage. Opening first
 * settles whether the file may be written, then connects, and runs a query against the catalogue
 * before the storage is handed out. The storage owns its connection and asks the catalogue afresh
 * on each call, so its answers follow changes to the file. Two mappings join declared column types
 * and ADO types: one is used when columns are read, the other when a CREATE TABLE text is built. A
 * table definition is checked in full before its SQL runs.
 */
#include "platform/data/SqliteStorage.h"

#include "platform/data/AccessSqlFunctions.h"

#include "platform/common/PlatformError.h"
#include "platform/data/SqlText.h"
#include "platform/data/SqliteSupport.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace tamsel::data {

namespace {

// The text must already be in upper case. The word may stand anywhere in it, so "INT" is found in
// "MEDIUMINT".
bool contains(const std::string& upper, const char* word) { return upper.find(word) != std::string::npos; }

// "VARCHAR(50)" -> 50; "DECIMAL(10,2)" -> 10 and 2.
void readSizes(const std::string& declared, DeclaredType& out)
{
    const auto open = declared.find('(');
    if (open == std::string::npos)
        return;
    const auto close = declared.find(')', open);
    // Without a closing parenthesis, everything after the opening one is read.
    const std::string inside = declared.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    const auto comma = inside.find(',');
    // atoll gives 0 for text that is not a number, so "VARCHAR(MAX)" ends with size 0, the same as
    // no size at all.
    const long long first = std::atoll(inside.substr(0, comma).c_str());
    const long long second = comma == std::string::npos ? 0 : std::atoll(inside.substr(comma + 1).c_str());
    out.size = first > 0 ? first : 0;
    // Numbers from 1000 up are taken as lengths only: "VARCHAR(4000)" gives size 4000 and
    // precision 0.
    out.precision = static_cast<int>(first > 0 && first < 1000 ? first : 0);
    out.scale = static_cast<int>(second > 0 && second < 1000 ? second : 0);
}

// One open SQLite file. The constructor takes over the connection, and connection() only lends it,
// so a caller must not close it.
class SqliteStorage final : public Storage {
public:
    SqliteStorage(std::string path, sqlite3* db, bool readOnly) : path_(std::move(path)), db_(db), readOnly_(readOnly) {}
    // sqlite3_close_v2 accepts a connection that still has unfinalized statements and frees it
    // once the last of them is finalized.
    ~SqliteStorage() override { sqlite3_close_v2(db_); }

    const std::string& path() const override { return path_; }
    sqlite3* connection() override { return db_; }

    std::vector<TableInfo> tables() override
    {
        std::vector<TableInfo> result;
        Statement statement(db_,
                            "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view') ORDER BY name",
                            path_);
        while (statement.step()) {
            TableInfo info;
            // SQLite's text pointer is valid only until the next step, so the name is copied into
            // a string here.
            info.name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
            const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
            if (type == "view")
                info.kind = "VIEW";
            else if (upperAscii(info.name).starts_with("SQLITE_"))
                info.kind = "SYSTEM TABLE";
            else
                info.kind = "TABLE";
            result.push_back(std::move(info));
        }
        return result;
    }

    std::vector<ColumnInfo> columns(const std::string& table) override
    {
        Statement statement(db_, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)", path_);
        statement.bind(1, table);
        std::vector<ColumnInfo> result;
        int primaryKeys = 0;
        std::vector<bool> rowIdAlias;
        while (statement.step()) {
            ColumnInfo info;
            info.name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
            const auto* declared = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
            const DeclaredType type = adoTypeFromDeclaredType(declared ? declared : "");
            info.type = type.type;
            info.maxLength = type.size;
            info.precision = type.precision;
            info.scale = type.scale;
            info.autoIncrement = type.autoIncrement;
            info.nullable = sqlite3_column_int(statement.get(), 2) == 0;
            bool alias = false;
            // pk is the column's position in the primary key counted from 1, or 0 outside the key,
            // so this counts the key's columns. Only the exact type name INTEGER can alias the
            // rowid; INT PRIMARY KEY is an ordinary column.
            if (sqlite3_column_int(statement.get(), 3) > 0) {
                ++primaryKeys;
                // INTEGER PRIMARY KEY is the rowid itself: numbered by the file.
                alias = upperAscii(trim(declared ? declared : "")) == "INTEGER";
            }
            rowIdAlias.push_back(alias);
            info.ordinal = static_cast<int>(result.size()) + 1;
            result.push_back(std::move(info));
        }
        // Only a key of one column can be the rowid, and the number of key columns is known only
        // after the last row. With PRIMARY KEY (a, b), an INTEGER column a is therefore not marked
        // as numbered.
        if (primaryKeys == 1)
            for (std::size_t i = 0; i < result.size(); ++i)
                if (rowIdAlias[i])
                    result[i].autoIncrement = true;
        // SQLite reports "id INTEGER PRIMARY KEY" without a NOT NULL mark, yet such a column
        // always gets a number, so it is shown as not nullable. This must come after the rowid
        // step above.
        for (ColumnInfo& info : result)
            if (info.autoIncrement)
                info.nullable = false;
        if (result.empty())
            throw PlatformError("The table '" + table + "' does not exist in the file '" + path_ + "'.");
        return result;
    }

    bool canWrite(const std::string& table) override
    {
        // Both tests are needed. A connection opened for writing but held by query_only is not
        // read-only to sqlite3_db_readonly; only readOnly_ knows of it.
        if (readOnly_ || sqlite3_db_readonly(db_, "main") == 1)
            return false;
        Statement statement(db_, "SELECT type FROM sqlite_schema WHERE name = ? COLLATE NOCASE", path_);
        statement.bind(1, table);
        // An unknown table answers false here, where columns() throws.
        if (!statement.step())
            return false;
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        return type == "table" && !upperAscii(table).starts_with("SQLITE_");
    }

    void createTable(const TableDefinition& table) override
    {
        const std::string name = bracketName(table.name, "table");
        // This has to pass before the SQL is built: it ensures at least one column and at most one
        // numbered column, and a second PRIMARY KEY clause would make the statement invalid.
        checkNewTable(table);
        // tables() lists views too, and they share one set of names with tables in SQLite, so a
        // view of this name is also refused.
        for (const TableInfo& existing : tables())
            if (equalsNoCase(existing.name, table.name))
                throw PlatformError("The table '" + table.name + "' already exists in the file '" + path_ + "'.");
        std::string sql = "CREATE TABLE " + name + " (";
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const ColumnDefinition& column = table.columns[i];
            sql += (i ? ", " : "") + bracketName(column.name, "column") + " ";
            // SQLite allows AUTOINCREMENT only on INTEGER PRIMARY KEY, so a numbered BigInt column
            // is declared INTEGER as well. A numbered id and a required name of 40 characters give
            // "[id] INTEGER PRIMARY KEY AUTOINCREMENT, [name] VARCHAR(40) NOT NULL".
            if (column.autoIncrement)
                sql += "INTEGER PRIMARY KEY AUTOINCREMENT";
            else
                sql += declaredTypeForAdoType(column.type, column.size) + (column.nullable ? "" : " NOT NULL");
        }
        sql += ")";
        // This test comes after the checks, so a faulty definition is reported as such even when
        // the file can only be read.
        if (readOnly_)
            throw PlatformError("The file '" + path_ + "' can only be read; the table '" + table.name +
                                "' was not made.");
        execute(db_, sql, path_);
    }

private:
    std::string path_;
    sqlite3* db_;
    // Also true when the connection itself was opened for writing and is held to reading by
    // query_only.
    bool readOnly_;
};

} // namespace

DeclaredType adoTypeFromDeclaredType(const std::string& declaredType)
{
    DeclaredType out;
    const std::string upper = upperAscii(trim(declaredType));
    readSizes(upper, out);
    // The type name without its sizes: "DECIMAL(10,2)" gives "DECIMAL". The exact comparisons
    // below use this, while contains() searches the whole declared text.
    const std::string base = upper.substr(0, upper.find('('));
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (trim(base) == name)
                return true;
        return false;
    };
    // The first match wins, so the order matters: exact names stand before the broad searches that
    // would also catch them. TINYINT, SMALLINT and BIGINT all contain INT, and LONGCHAR and NCHAR
    // contain CHAR; tested later, they would become Integer and VarWChar.
    if (upper.empty()) {
        out.type = AdoType::VarWChar;
    } else if (is({"COUNTER", "AUTOINCREMENT", "AUTONUMBER", "IDENTITY"})) {
        out.type = AdoType::Integer;
        out.autoIncrement = true;
    } else if (is({"TINYINT", "BYTE", "INTEGER1", "UNSIGNED TINYINT"})) {
        out.type = AdoType::UnsignedTinyInt;
    } else if (is({"SMALLINT", "SHORT", "INTEGER2", "INT2"})) {
        out.type = AdoType::SmallInt;
    } else if (is({"BIGINT", "INT8", "INTEGER8"})) {
        out.type = AdoType::BigInt;
    } else if (is({"BOOLEAN", "BOOL", "BIT", "YESNO", "LOGICAL", "LOGICAL1"})) {
        out.type = AdoType::Boolean;
    } else if (contains(upper, "INT") || is({"LONG"})) {
        // Integer names that no earlier exact test caught, such as MEDIUMINT, end here along with
        // INTEGER itself.
        out.type = AdoType::Integer;
    } else if (is({"SINGLE", "FLOAT4", "REAL4"})) {
        out.type = AdoType::Single;
    } else if (contains(upper, "DOUBLE") || contains(upper, "FLOAT") || is({"REAL", "NUMBER", "IEEEDOUBLE"})) {
        out.type = AdoType::Double;
    } else if (is({"CURRENCY", "MONEY", "SMALLMONEY"})) {
        out.type = AdoType::Currency;
    } else if (contains(upper, "DATE") || contains(upper, "TIME")) {
        out.type = AdoType::Date;
    } else if (is({"NUMERIC", "DECIMAL", "DEC"})) {
        out.type = AdoType::Numeric;
    } else if (is({"GUID", "UNIQUEIDENTIFIER", "UUID"})) {
        out.type = AdoType::Guid;
    } else if (is({"MEMO", "LONGTEXT", "LONGCHAR", "NOTE", "NTEXT", "CLOB", "LONG VARCHAR", "MEDIUMTEXT"})) {
        out.type = AdoType::LongVarWChar;
    } else if (is({"CHAR", "NCHAR", "CHARACTER", "NATIONAL CHAR", "NATIONAL CHARACTER"})) {
        out.type = AdoType::WChar;
    } else if (contains(upper, "CHAR") || contains(upper, "TEXT") || contains(upper, "STRING")) {
        out.type = AdoType::VarWChar;
    } else if (is({"BINARY", "VARBINARY"})) {
        out.type = AdoType::Binary;
    } else if (contains(upper, "BLOB") || is({"LONGBINARY", "OLEOBJECT", "IMAGE", "GENERAL", "BYTES"})) {
        out.type = AdoType::LongVarBinary;
    } else {
        out.type = AdoType::VarWChar;
    }
    // A size is a length and is kept only for these three types. "VARCHAR(50)" keeps 50, while
    // "DECIMAL(10,2)" ends with size 0, precision 10 and scale 2.
    if (out.type != AdoType::VarWChar && out.type != AdoType::WChar && out.type != AdoType::Binary)
        out.size = 0;
    return out;
}

// The names of the listed types read back through adoTypeFromDeclaredType as the same type, with
// two exceptions: TinyInt returns as UnsignedTinyInt and Decimal as Numeric. A new name must be
// tried against the order of tests there.
std::string declaredTypeForAdoType(AdoType type, std::int64_t size)
{
    switch (type) {
    case AdoType::SmallInt: return "SMALLINT";
    case AdoType::Integer: return "INTEGER";
    case AdoType::Single: return "SINGLE";
    case AdoType::Double: return "DOUBLE";
    case AdoType::Currency: return "CURRENCY";
    case AdoType::Date: return "DATETIME";
    case AdoType::Boolean: return "BOOLEAN";
    case AdoType::TinyInt:
    case AdoType::UnsignedTinyInt: return "TINYINT";
    case AdoType::BigInt: return "BIGINT";
    case AdoType::Guid: return "GUID";
    // A size of zero or less means none was given, and 255 is used; the same holds for CHAR and
    // VARCHAR below.
    case AdoType::Binary: return "BINARY(" + std::to_string(size > 0 ? size : 255) + ")";
    case AdoType::WChar: return "CHAR(" + std::to_string(size > 0 ? size : 255) + ")";
    case AdoType::Numeric:
    case AdoType::Decimal: return "NUMERIC";
    case AdoType::VarWChar: return "VARCHAR(" + std::to_string(size > 0 ? size : 255) + ")";
    case AdoType::LongVarWChar: return "LONGTEXT";
    case AdoType::LongVarBinary: return "BLOB";
    default: break;
    }
    return "VARCHAR(255)";
}

// The types accepted here are the ones declaredTypeForAdoType names. Keep the two lists in step: a
// type added only here would be stored as VARCHAR(255).
bool isStorableAdoType(int type)
{
    switch (static_cast<AdoType>(type)) {
    case AdoType::SmallInt:
    case AdoType::Integer:
    case AdoType::Single:
    case AdoType::Double:
    case AdoType::Currency:
    case AdoType::Date:
    case AdoType::Boolean:
    case AdoType::TinyInt:
    case AdoType::UnsignedTinyInt:
    case AdoType::BigInt:
    case AdoType::Guid:
    case AdoType::Binary:
    case AdoType::WChar:
    case AdoType::Numeric:
    case AdoType::Decimal:
    case AdoType::VarWChar:
    case AdoType::LongVarWChar:
    case AdoType::LongVarBinary: return true;
    default: return false;
    }
}

namespace {

// The file header's read and write versions are 2 in WAL mode.
bool isWalModeFile(const std::string& path)
{
    // O_NONBLOCK keeps the call from hanging when the path is a named pipe. A file that cannot be
    // opened counts as not WAL, which leaves the reporting of the problem to SQLite.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char versions[2] = {};
    // The two version bytes stand at offsets 18 and 19. A file too short to hold both, such as an
    // empty one, counts as not WAL.
    const bool read = ::pread(fd, versions, sizeof versions, 18) == ssize_t(sizeof versions);
    ::close(fd);
    return read && versions[0] == 2 && versions[1] == 2;
}

} // namespace

void checkNewTable(const TableDefinition& table)
{
    if (table.columns.empty())
        throw PlatformError("The table '" + table.name + "' cannot be made without columns.");
    int numbered = 0;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDefinition& column = table.columns[i];
        if (trim(column.name).empty())
            throw PlatformError("A column of the table '" + table.name + "' has no name.");
        // Comparing with the earlier columns only tests each pair once; "ID" and "id" count as the
        // same name.
        for (std::size_t j = 0; j < i; ++j)
            if (equalsNoCase(table.columns[j].name, column.name))
                throw PlatformError("The table '" + table.name + "' has two columns named '" + column.name + "'.");
        if (!isStorableAdoType(static_cast<int>(column.type)))
            throw PlatformError("The column '" + column.name + "' of the table '" + table.name + "' has the type code " +
                                std::to_string(static_cast<int>(column.type)) + ", which a table cannot hold.");
        // The counter moves only for numbered columns, because && stops before it for the others.
        // The second numbered column raises it to 2 and is refused.
        if (column.autoIncrement
            && (++numbered > 1 || (column.type != AdoType::Integer && column.type != AdoType::BigInt)))
            throw PlatformError("The table '" + table.name +
                                "' can have one automatically numbered column, and it must be a whole number.");
    }
}

std::unique_ptr<Storage> openSqliteStorage(const std::string& path, const OpenOptions& options)
{
    // A missing file also counts as not writable here. No flag below lets SQLite create it, so the
    // open fails instead of leaving a new empty file.
    const bool writable = ::access(path.c_str(), W_OK) == 0;
    const bool readOnly = options.readOnly || !writable;
    // A reader that cannot write leaves the -wal and -shm files SQLite makes for a WAL-mode file
    // behind; a writer removes them as it closes. Such a file, when it may be written, is opened
    // for writing and held to reading (query_only) where only reading is asked for.
    const bool heldToReading = readOnly && writable && isWalModeFile(path);
    sqlite3* db = nullptr;
    // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so two threads must
    // not use it at the same time.
    const int flags = (readOnly && !heldToReading ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails. It holds the message and
        // must still be closed, so the message is copied first.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw PlatformError(describeSqliteError(rc, message, path));
    }
    sqlite3_extended_result_codes(db, 1);
    // A locked file is retried for up to 250 milliseconds before SQLite reports it as busy.
    sqlite3_busy_timeout(db, 250);
    if (heldToReading)
        sqlite3_exec(db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
    // Access SQL translated for this file calls Access's functions.
    registerAccessFunctions(db);
    // From here the storage owns db, so the throws below close the connection as they leave.
    auto storage = std::make_unique<SqliteStorage>(path, db, readOnly);
    // Reading the catalogue proves the file is a readable database and not locked.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    // sqlite3_open_v2 does not read the file's contents, so a file of another kind gets past it
    // and fails only at this query.
    if (rc != SQLITE_OK) {
        // Extended codes keep the general code in the low byte: SQLITE_BUSY_SNAPSHOT, 517, gives
        // 5, which is SQLITE_BUSY.
        const int primary = rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw PlatformError("Cannot open the database file '" + path +
                                "': it is locked by another user or program.");
        if (primary == SQLITE_NOTADB)
            throw PlatformError("Cannot open '" + path + "': the file is not a database file.");
        if (primary == SQLITE_CORRUPT)
            throw PlatformError("Cannot open the database file '" + path + "': the file is damaged.");
        throw PlatformError("Cannot open the database file '" + path + "': " + sqlite3_errmsg(db) + ".");
    }
    return storage;
}

void createSqliteDatabase(const std::string& path)
{
    // O_EXCL: never overwrite a file that appeared meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            throw PlatformError("Cannot create the database file '" + path + "': a file of that name already exists.");
        throw PlatformError("Cannot create the database file '" + path + "': " + std::strerror(errno) + ".");
    }
    ::close(fd);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Opening alone would leave the file at zero bytes. Setting user_version forces a first page
    // to be written, and the second setting returns it to its default of 0.
    if (rc == SQLITE_OK)
        // Writing the header makes the new file recognisable as a database at once.
        rc = sqlite3_exec(db, "PRAGMA user_version = 1; PRAGMA user_version = 0;", nullptr, nullptr, nullptr);
    // The message belongs to the connection, so it is copied before the close.
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) {
        std::error_code ignored;
        // O_EXCL above ensures that this call made the file, so no earlier file is removed. The
        // error_code form does not throw, which lets the real cause reach the caller.
        std::filesystem::remove(path, ignored);
        throw PlatformError("Cannot create the database file '" + path + "': " + message + ".");
    }
}

void compactSqliteDatabase(const std::string& source, const std::string& target)
{
    auto storage = openSqliteStorage(source, OpenOptions{.password = {}, .readOnly = true});
    // VACUUM INTO writes the target only; a WAL-mode source is held to reading by query_only.
    execute(storage->connection(), "PRAGMA query_only = OFF", source);
    // VACUUM INTO takes its file name as an expression, so the target can be bound and needs no
    // quoting. SQLite refuses a target that already exists and is not empty. The statement is
    // declared after storage and is therefore finalized before the connection closes.
    Statement statement(storage->connection(), "VACUUM INTO ?", source);
    statement.bind(1, target);
    statement.step();
}

} // namespace tamsel::data
