/*
 * Builds table definitions in memory, makes database files and tables from them, and writes
 * compacted copies. Columns are gathered in a Table, whose definition() turns them into the form
 * the storage understands; nothing reaches a file until Tables::Append passes that form to the
 * storage of the catalog's connection. That connection comes from Create or SetActiveConnection
 * and must be open before tables are made or listed. CompactDatabase stands apart from the catalog
 * and works from two file names alone.
 */
#include "platform/data/Catalog.h"

#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/FileSupport.h"
#include "platform/data/JetStorage.h"
#include "platform/data/SqlText.h"
#include "platform/data/SqliteStorage.h"
#include "platform/data/StorageFactory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tamsel::data {

namespace {

// A connection string, or a bare path, to the file it names.
std::string fileOf(const std::string& text)
{
    // A text without "=" is taken as a path and trimmed, so " /data/a.mdb " gives "/data/a.mdb". A
    // path that itself holds "=" is therefore read as a connection string.
    if (text.find('=') == std::string::npos)
        return std::string(trim(text));
    const ConnectionSettings settings = parseConnectionString(text);
    checkProvider(settings);
    const std::string file = settings.dataSource();  // a quoted value keeps its spaces
    if (file.empty())
        throw PlatformError("The connection string names no database file (Data Source=...).");
    return file;
}

// A fresh name beside target that nothing else uses.
std::string temporaryBeside(const std::string& target)
{
    // The name extends the target's own path, so the copy lies in the same directory and can later
    // be renamed into place without crossing file systems. mkstemp overwrites the six X's inside
    // the string's buffer, which is why name.data() is passed.
    std::string name = target + ".compact-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw PlatformError("Cannot write the compacted copy '" + target + "': " + std::strerror(errno) + ".");
    ::close(fd);
    ::unlink(name.c_str());  // the engines make the file themselves and refuse one that exists
    return name;
}

} // namespace

Column::Column(std::string name, int type, std::int64_t definedSize)
    : name_(std::move(name)), type_(type), definedSize_(definedSize)
{
}

void Columns::Append(const std::string& name, int type, std::int64_t definedSize)
{
    Append(Column(name, type, definedSize));
}

void Columns::Append(const Column& column)
{
    bracketName(column.Name(), "column");
    if (!isStorableAdoType(column.Type()))
        throw PlatformError("The column '" + column.Name() + "' has the type code " + std::to_string(column.Type()) +
                            ", which a table cannot hold.");
    // Names are compared without regard to case, so "Qty" is refused when "QTY" is already there.
    // This keeps Item(name), which compares the same way and returns the first match, from having
    // two candidates.
    for (const Column& existing : columns_)
        if (equalsNoCase(existing.Name(), column.Name()))
            throw PlatformError("The table already has a column named '" + column.Name() + "'.");
    columns_.push_back(column);
}

Column& Columns::Item(int index)
{
    // Indexes start at 0: a table with three columns accepts 0 to 2. The reference returned points
    // into the vector, so a later Append may leave it dangling.
    if (index < 0 || index >= Count())
        throw PlatformError("There is no column number " + std::to_string(index) + " (the table has " +
                            std::to_string(Count()) + ").");
    return columns_[static_cast<std::size_t>(index)];
}

Column& Columns::Item(const std::string& name)
{
    for (Column& column : columns_)
        if (equalsNoCase(column.Name(), name))
            return column;
    throw PlatformError("The table has no column named '" + name + "'.");
}

TableDefinition Table::definition() const
{
    TableDefinition definition;
    definition.name = name_;
    for (const Column& column : columns_.all()) {
        ColumnDefinition c;
        c.name = column.Name();
        c.type = static_cast<AdoType>(column.Type());
        c.size = column.DefinedSize();
        // Only the nullable bit (2) is looked at: attributes 3 (fixed and nullable) give true, 1
        // gives false.
        c.nullable = (column.Attributes() & adColNullable) != 0;
        c.autoIncrement = column.AutoIncrement();
        definition.columns.push_back(std::move(c));
    }
    return definition;
}

void Tables::Append(const Table& table)
{
    // The null test must come first, because a catalog starts without a connection and State() is
    // then not callable. A connection closed after it was given to the catalog is caught by the
    // second half.
    if (!catalog_->connection_ || catalog_->connection_->State() != adStateOpen)
        throw PlatformError("The table '" + table.Name() + "' cannot be made: the catalog has no open connection.");
    bracketName(table.Name(), "table");
    if (table.Columns().Count() == 0)
        throw PlatformError("The table '" + table.Name() + "' cannot be made without columns.");
    // The storage receives a finished description, so changing the Table object afterwards has no
    // effect on the table in the file.
    catalog_->connection_->storage()->createTable(table.definition());
}

std::vector<std::string> Tables::names() const
{
    if (!catalog_->connection_ || catalog_->connection_->State() != adStateOpen)
        throw PlatformError("The catalog has no open connection.");
    std::vector<std::string> result;
    for (const TableInfo& info : catalog_->connection_->storage()->tables())
        result.push_back(info.name);
    return result;
}

// Tables reaches the connection through this back pointer. It stays right because Catalog can be
// neither copied nor assigned.
Catalog::Catalog() { tables_.catalog_ = this; }

std::shared_ptr<Connection> Catalog::Create(const std::string& connectionString)
{
    // The string is parsed here for its checks and its file name; Open below receives the whole
    // text again and parses it for itself, so keys such as a password still count.
    const ConnectionSettings settings = parseConnectionString(connectionString);
    checkProvider(settings);
    const std::string file = settings.dataSource();  // a quoted value keeps its spaces
    if (file.empty())
        throw PlatformError("The connection string names no database file to create (Data Source=...).");
    if (detectFileKind(file) != FileKind::Missing)
        throw PlatformError("Cannot create the database file '" + file + "': a file of that name already exists.");
    // A Jet 4 file once the Jet engine writes files; until then an SQLite file, which
    // opens through the same connection strings.
    if (jetCanCreate())
        createJetDatabase(file);
    else
        createSqliteDatabase(file);
    auto connection = std::make_shared<Connection>();
    connection->Open(connectionString);
    // Set only after Open has succeeded, so a failure leaves the earlier ActiveConnection in
    // place.
    connection_ = connection;
    return connection;
}

void Catalog::SetActiveConnection(std::shared_ptr<Connection> connection)
{
    // A null pointer is accepted and detaches the catalog; making or listing tables then fails
    // with an error until another connection is set.
    if (connection && connection->State() != adStateOpen)
        throw PlatformError("The catalog's connection must be open.");
    connection_ = std::move(connection);
}

void CompactDatabase(const std::string& sourceConnection, const std::string& targetConnection)
{
    const std::string source = fileOf(sourceConnection);
    const std::string target = fileOf(targetConnection);
    const FileKind kind = detectFileKind(source);
    if (kind == FileKind::Missing)
        throw PlatformError("Cannot compact the database file '" + source + "': the file does not exist.");
    if (kind != FileKind::Sqlite && kind != FileKind::Jet)
        throw PlatformError("Cannot compact '" + source + "': the file is not a database file.");
    // Source and target are both checked before anything is written. Naming the same file twice
    // ends here too, since the source is already known to exist.
    if (detectFileKind(target) != FileKind::Missing)
        throw PlatformError("Cannot compact into '" + target + "': a file of that name already exists.");
    const std::string temporary = temporaryBeside(target);
    try {
        if (kind == FileKind::Sqlite)
            compactSqliteDatabase(source, temporary);
        else
            compactJetDatabase(source, temporary);
        // The data is flushed before the rename; in the other order a crash could leave the
        // target's name on an incomplete file.
        syncFile(temporary, target);
        publishNewFile(temporary, target, "the compacted copy");
    } catch (...) {
        // The error_code form of remove does not throw, so a failed or needless removal cannot
        // replace the first error, which is the one passed on.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

} // namespace tamsel::data
