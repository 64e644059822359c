#include "platform/jet/writer/Compaction.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexReader.h"
#include "platform/jet/Text.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <optional>
#include <sys/stat.h>
#include <cstring>
#include <cstdio>
#include <unistd.h>

namespace tamsel::jet::writer {
namespace {

// Rows copied per transaction: large enough to be fast, small enough to keep memory flat.
constexpr std::size_t kRowsPerTransaction = 20000;

// The system tables every file has; a new file has them already, the copy fills them.
bool isCatalogTable(const std::string& name)
{
    for (const char* own : {format::catalog::kTableName, "MSysACEs", format::catalog::kQueriesTableName, "MSysRelationships"})
        if (equalsIgnoreCase(name, own))
            return true;
    return false;
}

// Columns that hold the catalog id of an object: a table's id is its TDEF page, which the copy
// changes, so these follow it. (The other objects keep their ids.)
bool holdsObjectId(const std::string& table, const std::string& column)
{
    static const std::pair<const char*, const char*> kObjectIds[] = {
        {format::catalog::kTableName, "Id"},
        {"MSysACEs", "ObjectId"},
        {"MSysNavPaneGroupToObjects", "ObjectID"},
        {"MSysNavPaneGroups", "ObjectID"},
        {"MSysNavPaneObjectIDs", "Id"},
    };
    for (const auto& [owner, name] : kObjectIds)
        if (equalsIgnoreCase(table, owner) && equalsIgnoreCase(column, name))
            return true;
    return false;
}

// Copies every row of a table in page order, each value to the output's column of the same
// name (the catalog's tables are laid out anew) and object ids moved with their tables.
void copyRows(const Database& input, const std::shared_ptr<const TableDefinition>& from, DatabaseWriter& output,
              const std::string& name, const std::map<std::uint32_t, std::uint32_t>& movedTables)
{
    const TableDefinition& to = output.table(name);
    std::vector<int> sourceColumn(to.columns.size(), -1);
    std::vector<bool> remapped(to.columns.size(), false);
    for (std::size_t c = 0; c < to.columns.size(); ++c) {
        sourceColumn[c] = from->findColumn(to.columns[c].name);
        remapped[c] = holdsObjectId(name, to.columns[c].name);
    }
    TableScan scan(input, from);
    std::vector<Value> row(to.columns.size());
    std::size_t inTransaction = 0;
    output.begin();
    while (scan.next()) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            row[c] = sourceColumn[c] >= 0 ? scan.value(std::size_t(sourceColumn[c])) : Value();
            if (remapped[c])
                if (const auto* id = std::get_if<std::int64_t>(&row[c]))
                    if (const auto moved = movedTables.find(std::uint32_t(*id)); *id > 0 && moved != movedTables.end())
                        row[c] = std::int64_t(moved->second);
        }
        output.insertRow(name, row);
        if (++inTransaction == kRowsPerTransaction) {
            output.commit();
            output.begin();
            inTransaction = 0;
        }
    }
    output.commit();
}

// Everything of input into the new file output: every table (Access's own too) with its
// definition, rows and indexes, the catalog's rows (saved queries, links, properties, Access's
// objects), the access rights and the relationships.
void copyDatabase(const Database& input, DatabaseWriter& output)
{
    struct Copied {
        std::string name;
        std::shared_ptr<const TableDefinition> definition;
    };
    std::vector<Copied> tables;
    std::map<std::uint32_t, std::uint32_t> movedTables;   // TDEF page in input -> in output
    for (const CatalogEntry* entry : input.tableEntries()) {
        if (entry->id <= 0)
            continue;
        const auto page = std::uint32_t(entry->id);
        if (movedTables.count(page))
            continue;
        Copied table{entry->name, input.tableAtPage(page, entry->name)};
        movedTables[page] = isCatalogTable(entry->name) ? output.table(entry->name).tdefPage
                                                         : output.createTableLike(entry->name, *table.definition);
        tables.push_back(std::move(table));
    }
    for (const Copied& table : tables)
        copyRows(input, table.definition, output, table.name, movedTables);
    // Indexes last, built over the rows in one go; relationships name the tables' new pages.
    const auto relatedTable = [&](std::uint32_t page) {
        const auto moved = movedTables.find(page);
        if (moved == movedTables.end())
            throw PlatformError("A relationship of '" + input.path() + "' names the table at page " + std::to_string(page)
                                + ", which the file does not have.");
        return moved->second;
    };
    for (const Copied& table : tables) {
        // An index whose keys the engine cannot build keeps the entries Access built, moved
        // to the copied rows (copied in the order they are read, so the n-th row read from the
        // copy is the copy of the n-th row read from the original).
        const auto accessEntries = [&](const IndexDefinition& index) {
            const auto copy = Database::open(output.path());
            TableScan from(input, table.definition);
            TableScan to(*copy, copy->tableAtPage(output.table(table.name).tdefPage, table.name));
            std::unordered_map<std::uint32_t, RowAddress> moved;
            bool same = true;
            while (same && from.next()) {
                same = to.next();
                moved[from.address().toPointer()] = to.address();
            }
            if (!same || to.next())
                throw PlatformError("The table '" + table.name + "' of '" + input.path()
                                    + "' cannot be copied: its copy does not hold the same rows.");
            std::vector<IndexEntry> entries;
            IndexCursor cursor(input.pages(), index);
            for (cursor.seekFirst(); cursor.valid(); cursor.next()) {
                IndexEntry entry = cursor.entry();
                const auto found = moved.find(entry.row.toPointer());
                if (found == moved.end())
                    throw PlatformError("The index '" + index.name + "' of table '" + table.name + "' in '" + input.path()
                                        + "' names a row the table does not hold; 'tamsel-mdb check' describes it.");
                entry.row = found->second;
                entries.push_back(std::move(entry));
            }
            return entries;
        };
        output.copyIndexes(table.name, *table.definition, relatedTable, accessEntries);
    }
}

// The owner and permissions of the original, given to its replacement (the owner where this
// process may give it: a user can only give a file to a group of theirs).
void takeIdentity(const std::string& file, const struct stat& original, bool owner)
{
    if (owner && ::chown(file.c_str(), original.st_uid, original.st_gid) != 0)
        if (::chown(file.c_str(), static_cast<uid_t>(-1), original.st_gid) != 0) {
            // Kept as the writing user's: permitted is all that can be done.
        }
    if (::chmod(file.c_str(), original.st_mode & 07777) != 0)
        throw PlatformError("Cannot give the compacted copy '" + file + "' the permissions of the original: " +
                            std::strerror(errno) + ".");
}

} // namespace

void compactDatabase(const std::string& source, const std::string& target, TargetPolicy policy)
{
    if (policy == TargetPolicy::MustNotExist && ::access(target.c_str(), F_OK) == 0)
        throw PlatformError("Cannot compact '" + source + "' into '" + target + "': a file of that name exists.");
    // Writers are held off for the whole copy, and compaction does not start beside one: a
    // change made to the source while it is copied would be lost. In place, the source is
    // opened as a writer opens it (refused when it cannot be written).
    std::optional<PageFile> writerLock;
    std::optional<ReadLock> readLock;
    if (policy == TargetPolicy::Replace)
        writerLock.emplace(PageFile::openExisting(source));
    else
        readLock.emplace(source, "compact");
    struct stat original {};
    if (::stat(source.c_str(), &original) != 0)
        throw PlatformError("Cannot compact '" + source + "': " + std::strerror(errno) + ".");
    // Whoever may override permissions (root) is held to them too: a file nobody may write
    // is not replaced.
    if (policy == TargetPolicy::Replace && (original.st_mode & 0222) == 0)
        throw PlatformError("Cannot compact '" + source + "' in place: the file is read-only.");
    // In place, the file itself is replaced, also when the path is a symbolic link to it.
    std::string destination = target;
    if (policy == TargetPolicy::Replace) {
        std::error_code error;
        destination = std::filesystem::canonical(target, error).string();
        if (error)
            throw PlatformError("Cannot compact '" + source + "' in place: " + error.message() + ".");
        // A new file renamed over one of several names would split them; rewriting the file
        // in place instead would leave readers that have it open, and the file itself if the
        // rewrite were cut short, with pages of two versions.
        if (original.st_nlink > 1)
            throw PlatformError("Cannot compact '" + source + "' in place: it has " + std::to_string(original.st_nlink) +
                                " hard links, which the compacted copy would not keep; compact it into a new file instead.");
    }
    const std::unique_ptr<Database> input = Database::open(source);
    removeStaleTemporaries(destination);
    const std::string temporary = temporaryNameBeside(destination);
    try {
        {
            // Readable by this user alone until it has the original's permissions.
            std::unique_ptr<DatabaseWriter> output =
                DatabaseWriter::createBareAt(temporary, 0600, input->header().creationDate);
            copyDatabase(*input, *output);
            output->flush();
        }
        takeIdentity(temporary, original, policy == TargetPolicy::Replace);
        if (policy == TargetPolicy::Replace) {
            if (std::rename(temporary.c_str(), destination.c_str()) != 0)
                throw PlatformError("Cannot replace '" + target + "' with its compacted copy: " + std::strerror(errno) + ".");
        } else {
            if (::link(temporary.c_str(), target.c_str()) != 0)
                throw PlatformError("Cannot compact '" + source + "' into '" + target + "': " +
                                    (errno == EEXIST ? std::string("a file of that name exists") : std::strerror(errno)) + ".");
            ::unlink(temporary.c_str());
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncParentFolder(destination);
}

} // namespace tamsel::jet::writer
