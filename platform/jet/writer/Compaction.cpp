#include "platform/jet/writer/Compaction.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <unistd.h>

namespace tamsel::jet::writer {
namespace {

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

// What a file holds that the copy would not carry: saved queries, linked tables and indexes
// are not made again. Empty when the copy holds everything.
std::string notCarried(const Database& input)
{
    namespace catalog = format::catalog;
    bool queries = false;
    bool links = false;
    bool indexes = false;
    for (const CatalogEntry& entry : input.catalog()) {
        if (entry.isSystem())
            continue;
        queries = queries || entry.type == catalog::kTypeQuery;
        links = links || entry.type == catalog::kTypeLinkedTable || entry.type == catalog::kTypeLinkedOdbc;
    }
    for (const CatalogEntry* entry : input.tableEntries())
        if (!entry->isSystem() && entry->id > 0)
            indexes = indexes || !input.tableAtPage(std::uint32_t(entry->id), entry->name)->indexes.empty();
    std::string what;
    const auto add = [&](bool present, const char* name) {
        if (present)
            what += (what.empty() ? "" : ", ") + std::string(name);
    };
    add(queries, "saved queries");
    add(links, "linked tables");
    add(indexes, "indexes");
    return what;
}

} // namespace

void compactDatabase(const std::string& source, const std::string& target, TargetPolicy policy)
{
    if (policy == TargetPolicy::MustNotExist && ::access(target.c_str(), F_OK) == 0)
        throw PlatformError("Cannot compact '" + source + "' into '" + target + "': a file of that name exists.");
    const std::unique_ptr<Database> input = Database::open(source);
    // Compacting in place replaces the only file there is: it must not drop anything.
    if (policy == TargetPolicy::Replace)
        if (const std::string lost = notCarried(*input); !lost.empty())
            throw PlatformError("Cannot compact '" + source + "' in place: it holds " + lost
                                + ", which the compacted copy would not keep; compact it into a new file instead.");
    const std::string temporary = temporaryNameBeside(target);
    try {
        {
            std::unique_ptr<DatabaseWriter> output = DatabaseWriter::createAt(temporary);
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
        if (policy == TargetPolicy::Replace) {
            if (std::rename(temporary.c_str(), target.c_str()) != 0)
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
    syncParentFolder(target);
}

} // namespace tamsel::jet::writer
