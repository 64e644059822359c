/*
 * Copies one table between databases by pulling rows one at a time from a data::TableRows and
 * writing them to the target. copyTable opens the source for reading only, settles the spelling of
 * the table's name and takes the rows from the storage's own scan or, without one, from a SELECT
 * wrapped in StatementRows. A server target goes to copyIntoPostgres; a file target goes through
 * copyIntoFile, which uses SQL inserts or, for an Access file, the jet writer. The source storage
 * has to outlive the rows read from it, and failures leave as exceptions after the clean-up.
 */
#include "tools/tamsel-mdb/CopyCommand.h"

#include "platform/common/PlatformError.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/JetStorage.h"
#include "platform/data/PostgresStorage.h"
#include "platform/data/SqlText.h"
#include "platform/data/SqliteStorage.h"
#include "platform/data/SqliteSupport.h"
#include "platform/data/StorageFactory.h"
#include "platform/jet/Database.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

namespace tamsel::tools {

namespace {

// The rows of a table read through the storage's SQL, for storages that have no direct scan.
class StatementRows final : public data::TableRows {
public:
    // Names the columns one by one in the order of the given list, so that value(i) belongs to
    // columns[i]. For columns A and B of table T the statement selects A, B from T, each name
    // quoted by bracketName.
    StatementRows(data::Storage& storage, const std::string& table, const std::vector<data::ColumnInfo>& columns)
    {
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < columns.size(); ++i)
            sql += (i ? ", " : "") + data::bracketName(columns[i].name, "column");
        statement_ = data::Statement(storage.connection(), sql + " FROM " + data::bracketName(table, "table"),
                                     storage.path());
        count_ = static_cast<int>(columns.size());
    }
    int columnCount() const override { return count_; }
    bool next() override { return statement_.step(); }
    // The SELECT asks for the table's columns alone and carries no row id, so each row answers 0.
    std::int64_t rowId() const override { return 0; }
    // Reads the current row, so next() must have returned true first. Text and blob bytes are
    // views into memory SQLite owns, valid until the statement steps again; a caller that needs
    // them longer must copy them.
    data::StorageValue value(int column) override
    {
        sqlite3_stmt* stmt = statement_.get();
        data::StorageValue value;
        switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            value.kind = data::StorageValue::Kind::Integer;
            value.integer = sqlite3_column_int64(stmt, column);
            break;
        case SQLITE_FLOAT:
            value.kind = data::StorageValue::Kind::Real;
            value.real = sqlite3_column_double(stmt, column);
            break;
        case SQLITE_TEXT:
            value.kind = data::StorageValue::Kind::Text;
            value.bytes = std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                           static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
            break;
        case SQLITE_BLOB:
            value.kind = data::StorageValue::Kind::Blob;
            value.bytes = std::string_view(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                                           static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
            break;
        // SQLITE_NULL ends here and relies on a fresh StorageValue standing for null.
        default:
            break;
        }
        return value;
    }

private:
    data::Statement statement_;
    int count_ = 0;
};

// The primary key and indexes of a table of an Access file, by column names.
std::vector<data::CopiedIndex> jetIndexes(const std::string& path, const std::string& table)
{
    std::vector<data::CopiedIndex> indexes;
    // Opens the file by its path, apart from the storage the rows are read through, because the
    // index definitions come from the jet layer.
    const auto database = jet::Database::open(path);
    const auto definition = database->table(table);
    for (const jet::IndexDefinition& index : definition->indexes) {
        if (index.isForeignKey())
            continue;
        data::CopiedIndex copied;
        copied.name = index.name;
        copied.primaryKey = index.isPrimaryKey();
        // A primary key counts as unique even when its own unique flag is not set.
        copied.unique = index.isUnique() || copied.primaryKey;
        // Keys refer to columns by number, not by position, hence the search. The outer loop runs
        // over the keys so that their order in the index is kept; the second member of each pair
        // is true for a descending key.
        for (const auto& key : index.columns)
            for (const jet::ColumnDefinition& column : definition->columns)
                if (column.number == key.columnNumber)
                    copied.columns.emplace_back(column.name, !key.ascending);
        // An index with a key column that was not found is dropped whole: with two keys and one
        // match, 1 differs from 2. Kept with fewer columns, a unique index could refuse rows the
        // source allows.
        if (copied.columns.size() == index.columns.size())
            indexes.push_back(std::move(copied));
    }
    return indexes;
}

// Goes by the last extension in any case: data.Mdb is an Access name, data.mdb.bak is not.
bool isAccessName(const std::string& path)
{
    const std::string extension = data::upperAscii(std::filesystem::path(path).extension().string());
    return extension == ".MDB" || extension == ".ACCDB";
}

// The rows through the file's SQL, in one transaction of it.
std::int64_t copyThroughSql(data::Storage& storage, const std::string& path, const data::TableDefinition& definition,
                            data::TableRows& rows)
{
    sqlite3* db = storage.connection();
    // The transaction begins before createTable, so that a rollback takes the new table away
    // together with its rows.
    data::execute(db, "BEGIN", path);
    std::int64_t copied = 0;
    try {
        storage.createTable(definition);
        std::string names, marks;
        for (std::size_t i = 0; i < definition.columns.size(); ++i) {
            names += (i ? ", " : "") + data::bracketName(definition.columns[i].name, "column");
            marks += i ? ", ?" : "?";
        }
        // Prepared after createTable, since SQLite resolves the table's name when it compiles the
        // statement. Three columns give the marks ?, ?, ?.
        data::Statement insert(db, "INSERT INTO " + data::bracketName(definition.name, "table") + " (" + names +
                                       ") VALUES (" + marks + ")",
                               path);
        while (rows.next()) {
            // SQLite refuses to bind to a statement that has been stepped and not reset. A reset
            // keeps the old bindings, so every column is bound again below, nulls included.
            sqlite3_reset(insert.get());
            for (int i = 0; i < rows.columnCount(); ++i) {
                const data::StorageValue value = rows.value(i);
                switch (value.kind) {
                case data::StorageValue::Kind::Null: sqlite3_bind_null(insert.get(), i + 1); break;
                case data::StorageValue::Kind::Integer: sqlite3_bind_int64(insert.get(), i + 1, value.integer); break;
                case data::StorageValue::Kind::Real: sqlite3_bind_double(insert.get(), i + 1, value.real); break;
                case data::StorageValue::Kind::Text:
                    // Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite copy
                    // the bytes, which are only a view into the current source row.
                    sqlite3_bind_text64(insert.get(), i + 1, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8);
                    break;
                case data::StorageValue::Kind::Blob:
                    sqlite3_bind_blob64(insert.get(), i + 1, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
                    break;
                }
            }
            insert.step();
            ++copied;
        }
        data::execute(db, "COMMIT", path);
    } catch (...) {
        // The insert statement is already destroyed by unwinding. The result of the rollback is
        // ignored so that the caller gets the first error.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return copied;
}

// Into a file, made when missing: a failure removes a file made here and leaves one that was
// there as it was.
std::int64_t copyIntoFile(const std::string& path, const std::vector<data::ColumnInfo>& columns,
                          const std::string& table, data::TableRows& rows)
{
    data::TableDefinition definition;
    definition.name = table;
    for (const data::ColumnInfo& column : columns)
        definition.columns.push_back({column.name, column.type, column.maxLength, column.nullable, column.autoIncrement});

    // Asked before the file is created, as afterwards it would no longer be missing; the handler
    // below relies on it to remove only a file made here.
    const bool made = data::detectFileKind(path) == data::FileKind::Missing;
    if (made) {
        if (isAccessName(path))
            data::createJetDatabase(path);
        else
            data::createSqliteDatabase(path);
    }
    try {
        auto storage = data::openStorage(path, data::OpenOptions{});
        // Names are compared without case, so Orders is refused where orders exists.
        for (const data::TableInfo& existing : storage->tables())
            if (data::equalsNoCase(existing.name, table))
                throw PlatformError("The table '" + table + "' already exists in the file '" + path + "'.");
        // Asks for the kind again because the file may just have been made; one that was there is
        // judged by its kind, not by its extension.
        if (data::detectFileKind(path) != data::FileKind::Jet)
            return copyThroughSql(*storage, path, definition, rows);
        // The engine's own transaction holds the new table and every row: through SQL the table
        // would be made (and kept) before the rows' transaction began.
        storage.reset();
        return data::createJetTableWithRows(path, definition, rows);
    } catch (...) {
        // The storage is local to the try block and so closed by now. The error_code form of
        // remove does not throw on a file system error, which would hide the one being handled.
        if (made) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        throw;
    }
}

std::unique_ptr<data::Storage> openDatabaseWith(const std::string& fileOrConnection, bool readOnly)
{
    // A URI is handed on as it stands; any other server string is first parsed into its parts.
    if (data::namesDatabaseServer(fileOrConnection))
        return data::isPostgresUri(fileOrConnection)
                   ? data::openPostgresStorage(fileOrConnection, readOnly)
                   : data::openPostgresStorage(data::parseConnectionString(fileOrConnection), readOnly);
    return data::openStorage(fileOrConnection, data::OpenOptions{.password = {}, .readOnly = readOnly});
}

} // namespace

std::unique_ptr<data::Storage> openDatabase(const std::string& fileOrConnection)
{
    return openDatabaseWith(fileOrConnection, false);
}

std::unique_ptr<data::Storage> openDatabaseForReading(const std::string& fileOrConnection)
{
    return openDatabaseWith(fileOrConnection, true);
}

int copyTable(const std::string& source, const std::string& table, const std::string& target)
{
    auto from = openDatabaseForReading(source);
    const std::vector<data::ColumnInfo> columns = from->columns(table);
    // Takes the spelling the source itself uses: asked for orders, a table stored as Orders is
    // copied as Orders. Without a match the given name stays.
    std::string name = table;
    for (const data::TableInfo& info : from->tables())
        if (data::equalsNoCase(info.name, table))
            name = info.name;
    // Declared after the storage and therefore destroyed before it, as a statement must be
    // finalized before its connection closes. A null result means the storage has no direct scan.
    std::unique_ptr<data::TableRows> rows = from->scanTable(name);
    if (!rows)
        rows = std::make_unique<StatementRows>(*from, name, columns);

    std::int64_t copied = 0;
    if (data::namesDatabaseServer(target)) {
        data::CopiedTable copiedTable;
        copiedTable.name = name;
        copiedTable.columns = columns;
        // Only an Access source has its indexes read; from any other source the list stays empty.
        if (data::detectFileKind(source) == data::FileKind::Jet)
            copiedTable.indexes = jetIndexes(source, name);
        auto to = openDatabase(target);
        copied = data::copyIntoPostgres(*to, copiedTable, *rows);
    } else {
        copied = copyIntoFile(target, columns, name, *rows);
    }
    std::printf("%lld row%s copied\n", static_cast<long long>(copied), copied == 1 ? "" : "s");
    return 0;
}

} // namespace tamsel::tools
