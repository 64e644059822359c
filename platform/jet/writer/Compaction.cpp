#include "platform/jet/writer/Compaction.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <cstring>
#include <cstdio>
#include <unistd.h>

namespace tamsel::jet::writer {
namespace {

// Catalog types of the objects Access itself keeps (column "Type" of MSysObjects).
constexpr int kTypeForm = -32768;
constexpr int kTypeReport = -32764;
constexpr int kTypeMacro = -32766;
constexpr int kTypeModule = -32761;

// Rows copied per transaction: large enough to be fast, small enough to keep memory flat.
constexpr std::size_t kRowsPerTransaction = 20000;

NewColumn copyOf(const ColumnDefinition& column, const std::string& table, const std::string& source)
{
    NewColumn out;
    out.name = column.name;
    out.type = column.type;
    out.nullable = column.isNullable();
    out.autoNumber = (column.flags & format::ColumnFlag::AutoLong) != 0 && column.type == format::ColumnType::Long;
    switch (column.type) {
    case format::ColumnType::Text: out.size = static_cast<std::uint16_t>(column.textCharacters()); break;
    case format::ColumnType::Binary: out.size = column.length; break;
    case format::ColumnType::Numeric:
        out.precision = column.precision;
        out.scale = column.scale;
        break;
    case format::ColumnType::Unsupported:
    case format::ColumnType::BigBinary:
    case format::ColumnType::Complex:
    case format::ColumnType::BigInt:
    case format::ColumnType::ExtDateTime:
        throw PlatformError("Cannot compact '" + source + "': the field '" + column.name + "' of table '" + table +
                            "' has a type this engine cannot write.");
    default: break;
    }
    if (out.size > format::kMaxBinaryBytes && column.type == format::ColumnType::Binary)
        out.size = format::kMaxBinaryBytes;
    return out;
}

std::string listed(const std::vector<std::string>& names)
{
    std::string out;
    const std::size_t shown = std::min<std::size_t>(names.size(), 4);
    for (std::size_t i = 0; i < shown; ++i)
        out += (i ? ", '" : "'") + names[i] + "'";
    if (names.size() > shown)
        out += " and " + std::to_string(names.size() - shown) + " more";
    return out;
}

bool isNullValue(const Value& value) { return std::holds_alternative<std::monostate>(value); }

// What a file holds that the copy would not carry: only user tables, their columns and rows
// are made again. Empty when the copy holds everything.
std::string notCarried(const Database& input)
{
    namespace catalog = format::catalog;
    std::vector<std::string> what;
    const auto add = [&](const std::string& kind, const std::vector<std::string>& names, const char* of = "") {
        if (!names.empty())
            what.push_back(kind + " (" + of + listed(names) + ")");
    };
    std::vector<std::string> queries, links, forms, reports, macros, modules, accessObjects, hidden, indexed;
    std::map<std::int32_t, std::string> userObjects;
    for (const CatalogEntry& entry : input.catalog()) {
        if (entry.isSystem())
            continue;
        if (entry.type == catalog::kTypeQuery)
            queries.push_back(entry.name);
        else if (entry.type == catalog::kTypeLinkedTable || entry.type == catalog::kTypeLinkedOdbc)
            links.push_back(entry.name);
        else if (entry.type == kTypeForm)
            forms.push_back(entry.name);
        else if (entry.type == kTypeReport)
            reports.push_back(entry.name);
        else if (entry.type == kTypeMacro)
            macros.push_back(entry.name);
        else if (entry.type == kTypeModule)
            modules.push_back(entry.name);
        else if (entry.type < 0)
            accessObjects.push_back(entry.name); // Access's documents: summary, layout, user-defined properties
        if (entry.type == catalog::kTypeTable && (entry.flags & catalog::kFlagHidden) != 0)
            hidden.push_back(entry.name);
        if (entry.type == catalog::kTypeTable || entry.type == catalog::kTypeQuery || entry.type < 0)
            userObjects[entry.id] = entry.name;
    }
    for (const CatalogEntry* entry : input.tableEntries())
        if (!entry->isSystem() && entry->id > 0 && !input.tableAtPage(std::uint32_t(entry->id), entry->name)->indexes.empty())
            indexed.push_back(entry->name);

    // Properties (of the database, of tables and of their columns) live in the catalog's
    // "LvProp" field, which the copy leaves empty.
    std::vector<std::string> properties;
    if (const auto objects = input.table(catalog::kTableName)) {
        const int nameColumn = objects->findColumn("Name");
        const int propertiesColumn = objects->findColumn("LvProp");
        if (nameColumn >= 0 && propertiesColumn >= 0) {
            TableScan scan(input, objects);
            while (scan.next())
                if (!isNullValue(scan.value(std::size_t(propertiesColumn)))) {
                    const Value name = scan.value(std::size_t(nameColumn));
                    if (const auto* text = std::get_if<std::string>(&name))
                        properties.push_back(*text);
                }
        }
    }
    // Access rights given on the file's own objects (the copy's objects get none).
    std::vector<std::string> rights;
    if (const auto aces = input.table("MSysACEs")) {
        const int objectColumn = aces->findColumn("ObjectId");
        if (objectColumn >= 0) {
            TableScan scan(input, aces);
            while (scan.next()) {
                const Value object = scan.value(std::size_t(objectColumn));
                if (const auto* id = std::get_if<std::int64_t>(&object))
                    if (const auto found = userObjects.find(std::int32_t(*id)); found != userObjects.end())
                        if (std::find(rights.begin(), rights.end(), found->second) == rights.end())
                            rights.push_back(found->second);
            }
        }
    }
    // System tables of Access beyond the catalog's own (forms and reports in MSysAccessObjects
    // or MSysAccessStorage, navigation-pane groups, import specifications...) that hold rows.
    std::vector<std::string> systemTables;
    bool relationships = false;
    for (const CatalogEntry* entry : input.tableEntries()) {
        if (!entry->isSystem() || entry->id <= 0)
            continue;
        const auto definition = input.tableAtPage(std::uint32_t(entry->id), entry->name);
        const bool made = entry->name == catalog::kTableName || entry->name == "MSysACEs" ||
                          entry->name == catalog::kQueriesTableName || entry->name == "MSysRelationships";
        if (made && entry->name != "MSysRelationships")
            continue;
        TableScan scan(input, definition);
        if (!scan.next())
            continue;
        if (made)
            relationships = true;
        else
            systemTables.push_back(entry->name);
    }
    add("saved queries", queries);
    add("linked tables", links);
    add("forms", forms);
    add("reports", reports);
    add("macros", macros);
    add("modules", modules);
    add("other Access objects", accessObjects);
    add("Access system tables", systemTables);
    add("indexes", indexed, "of ");
    if (relationships)
        what.push_back("relationships");
    add("access rights", rights, "on ");
    add("properties", properties, "of ");
    add("hidden tables", hidden);
    std::string out;
    for (std::size_t i = 0; i < what.size(); ++i)
        out += (i == 0 ? "" : (i + 1 == what.size() ? " and " : ", ")) + what[i];
    return out;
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
    // Compacting in place replaces the only file there is: it must not drop anything.
    if (policy == TargetPolicy::Replace)
        if (const std::string lost = notCarried(*input); !lost.empty())
            throw PlatformError("Cannot compact '" + source + "' in place: it holds " + lost +
                                ", which the compacted copy would not keep; compact it into a new file instead.");
    removeStaleTemporaries(destination);
    const std::string temporary = temporaryNameBeside(destination);
    try {
        {
            // Readable by this user alone until it has the original's permissions.
            std::unique_ptr<DatabaseWriter> output = DatabaseWriter::createAt(temporary, 0600);
            for (const CatalogEntry* entry : input->tableEntries()) {
                if (entry->isSystem() || entry->id <= 0)
                    continue;
                const auto definition = input->tableAtPage(std::uint32_t(entry->id), entry->name);
                NewTable table;
                table.name = definition->name;
                for (const ColumnDefinition& column : definition->columns)
                    table.columns.push_back(copyOf(column, table.name, source));
                output->createTable(table);
                TableScan scan(*input, definition);
                std::size_t inTransaction = 0;
                output->begin();
                while (scan.next()) {
                    output->insertRow(table.name, scan.values());
                    if (++inTransaction == kRowsPerTransaction) {
                        output->commit();
                        output->begin();
                        inTransaction = 0;
                    }
                }
                output->commit();
            }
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
