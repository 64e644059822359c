// DatabaseWriter::createIndexes: indexes made over a table's rows.
#include "platform/jet/writer/DatabaseWriter.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexKey.h"
#include "platform/jet/Text.h"
#include "platform/jet/writer/IndexBuilder.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace tamsel::jet::writer {

namespace {

namespace td = format::tdef;
namespace ix = format::index;

// Offsets into definition data, which starts at the TDEF page's length field.
constexpr std::size_t kDataStart = td::kDefinitionLengthOffset;
// Definition data lacks the bytes before the length field, so offsets counted from the page start
// are moved down by them. An offset below kDataStart would wrap, the type being unsigned.
std::size_t at(std::size_t pageOffset) { return pageOffset - kDataStart; }

// Reads through the vector's at(), so data shorter than its own counts and lengths claim ends in
// std::out_of_range instead of a read past the buffer.
std::uint16_t getU16(const std::vector<std::uint8_t>& b, std::size_t offset) { return std::uint16_t(b.at(offset) | (b.at(offset + 1) << 8)); }
std::uint32_t getU32(const std::vector<std::uint8_t>& b, std::size_t offset)
{
    return std::uint32_t(getU16(b, offset)) | (std::uint32_t(getU16(b, offset + 2)) << 16);
}
void putU16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = std::uint8_t(value);
    p[1] = std::uint8_t(value >> 8);
}
void putU32(std::uint8_t* p, std::uint32_t value)
{
    putU16(p, std::uint16_t(value));
    putU16(p + 2, std::uint16_t(value >> 16));
}

// The length in front counts bytes, not characters: "Id" gives 4, followed by 0x49 0x00 0x64 0x00.
// A character that needs a surrogate pair counts 4 bytes.
std::vector<std::uint8_t> nameBytes(const std::string& name)
{
    const std::u16string wide = toUtf16(name);
    std::vector<std::uint8_t> bytes(td::kNameLengthSize + wide.size() * 2);
    putU16(bytes.data(), std::uint16_t(wide.size() * 2));
    for (std::size_t i = 0; i < wide.size(); ++i)
        putU16(bytes.data() + td::kNameLengthSize + 2 * i, wide[i]);
    return bytes;
}

} // namespace

// Indexes to give a table that has none: physical indexes (columns, flags) and the logical
// indexes Access names, each on one of them; foreign keys name the related table and index.
struct DatabaseWriter::IndexPlan {
    // An index as it is stored on pages. Its position in physical is its identity: the entry
    // lists, roots, usage maps and counts handed around while writing all keep this order.
    struct Physical {
        std::vector<IndexColumn> columns;
        std::uint8_t flags = 0;
        std::string name;                 // for messages: the first logical index on it
        bool primaryKey = false;
        // Points into the definition given to copyIndexes, which must outlive the plan; null for
        // new indexes, which therefore have no entries to fall back on.
        const IndexDefinition* original = nullptr;   // copies: the index it copies
    };
    // A named index over a physical one. realIndex is a position in physical, and several logical
    // indexes may share it.
    struct Logical {
        std::string name;
        std::uint32_t number = 0;
        std::uint32_t realIndex = 0;
        std::uint8_t type = ix::kTypeNormal;
        std::uint8_t relatedSide = 0;
        std::uint32_t relatedIndex = 0xFFFFFFFF;
        std::uint32_t relatedTablePage = 0;
        // Access writes 4 in both bytes of an index that is no foreign key.
        std::uint8_t cascadeUpdates = 4;
        std::uint8_t cascadeDeletes = 4;
    };
    std::vector<Physical> physical;
    std::vector<Logical> logical;
    // Empty for new indexes. writeIndexes calls it only for an index with a row whose key it could
    // not build.
    std::function<std::vector<IndexEntry>(const IndexDefinition&)> accessEntries;
};

namespace {

// Inserts the index blocks of a plan into definition data that has none: the statistics of
// the physical indexes, their blocks after the columns' names, the logical blocks, their names.
void addIndexBlocks(std::vector<std::uint8_t>& data, const DatabaseWriter::IndexPlan& plan,
                    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& rootAndMap,
                    const std::vector<std::uint32_t>& entryCounts)
{
    // Both insertions move everything behind them, so the order matters: the statistics go in
    // first, and the place for the other blocks is then worked out with their size included.
    const std::size_t columnCount = getU16(data, at(td::kColumnCountOffset));
    std::vector<std::uint8_t> stats;
    for (std::size_t r = 0; r < plan.physical.size(); ++r) {
        std::vector<std::uint8_t> stat(td::kRealIndexStatSize, 0);
        // The number of entries goes in at byte 4; the other bytes of the statistics stay zero.
        putU32(stat.data() + 4, entryCounts[r]);
        stats.insert(stats.end(), stat.begin(), stat.end());
    }
    std::size_t offset = at(td::kRealIndexStatsOffset);
    data.insert(data.begin() + std::ptrdiff_t(offset), stats.begin(), stats.end());

    offset += stats.size() + columnCount * format::column::kBlockSize;
    // Names differ in length, so their end is found by walking over them: each step reads a name's
    // byte length and skips it together with the length field. "Id" and "Name" skip 4 and 8 bytes
    // besides their length fields.
    for (std::size_t c = 0; c < columnCount; ++c)
        offset += td::kNameLengthSize + getU16(data, offset);
    std::vector<std::uint8_t> blocks;
    for (std::size_t r = 0; r < plan.physical.size(); ++r) {
        const auto& physical = plan.physical[r];
        std::vector<std::uint8_t> block(ix::kRealBlockSize, 0);
        putU32(block.data(), 1923); // the tag Access gives physical index blocks
        // All slots are written, the unused ones with kNoColumn and no ascending mark. An index on
        // two columns fills slots 0 and 1 and marks the rest as empty.
        for (std::size_t slot = 0; slot < ix::kRealColumnSlots; ++slot) {
            std::uint8_t* entry = block.data() + ix::kRealColumnsOffset + slot * ix::kRealColumnSlotSize;
            putU16(entry, slot < physical.columns.size() ? physical.columns[slot].columnNumber : ix::kNoColumn);
            entry[2] = slot < physical.columns.size() && physical.columns[slot].ascending ? ix::kAscending : 0;
        }
        putU32(block.data() + ix::kRealUsageMapOffset, rootAndMap[r].second);
        putU32(block.data() + ix::kRealFirstPageOffset, rootAndMap[r].first);
        block[ix::kRealFlagsOffset] = physical.flags;
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    for (const auto& logical : plan.logical) {
        std::vector<std::uint8_t> block(ix::kLogicalBlockSize, 0);
        putU32(block.data(), td::kStructureTag);
        putU32(block.data() + ix::kLogicalNumberOffset, logical.number);
        putU32(block.data() + ix::kLogicalRealIndexOffset, logical.realIndex);
        block[ix::kLogicalRelatedTableTypeOffset] = logical.relatedSide;
        putU32(block.data() + ix::kLogicalRelatedIndexOffset, logical.relatedIndex);
        putU32(block.data() + ix::kLogicalRelatedTableOffset, logical.relatedTablePage);
        block[ix::kLogicalCascadeUpdatesOffset] = logical.cascadeUpdates;
        block[ix::kLogicalCascadeDeletesOffset] = logical.cascadeDeletes;
        block[ix::kLogicalTypeOffset] = logical.type;
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    // Names stand behind the last logical block in the order of the blocks, so both loops must run
    // over the plan in the same order.
    for (const auto& logical : plan.logical) {
        const std::vector<std::uint8_t> name = nameBytes(logical.name);
        blocks.insert(blocks.end(), name.begin(), name.end());
    }
    data.insert(data.begin() + std::ptrdiff_t(offset), blocks.begin(), blocks.end());

    putU32(data.data() + at(td::kLogicalIndexCountOffset), std::uint32_t(plan.logical.size()));
    putU32(data.data() + at(td::kRealIndexCountOffset), std::uint32_t(plan.physical.size()));
    // Set last, because it is the size after both insertions, the length field itself included.
    // writeIndexes cuts the data to this length when it reads a definition back.
    putU32(data.data(), std::uint32_t(data.size()));
}

} // namespace

namespace {

// The plan of new indexes over a table's columns: names checked, columns found, their types
// ones the engine builds keys for.
DatabaseWriter::IndexPlan planIndexes(const TableDefinition& definition, const std::string& shownName,
                                      const std::vector<NewIndex>& specs)
{
    if (specs.size() > td::kMaxIndexes)
        throw PlatformError("The table '" + shownName + "' would have more indexes than Access allows.");
    DatabaseWriter::IndexPlan plan;
    bool primaryKey = false;
    for (const NewIndex& wanted : specs) {
        checkObjectName(wanted.name, "index");
        // Case is ignored, so "Pk" and "PK" in one request collide. Only the plan is searched, as
        // the table has no indexes of its own at this point.
        for (const DatabaseWriter::IndexPlan::Logical& other : plan.logical)
            if (equalsIgnoreCase(other.name, wanted.name))
                throw PlatformError("The table '" + shownName + "' has an index named '" + wanted.name + "' already.");
        if (wanted.primaryKey && primaryKey)
            throw PlatformError("The table '" + shownName + "' can have only one primary key.");
        primaryKey = primaryKey || wanted.primaryKey;
        if (wanted.columns.empty() || wanted.columns.size() > ix::kRealColumnSlots)
            throw PlatformError("The index '" + wanted.name + "' of table '" + shownName + "' needs 1 to "
                                + std::to_string(ix::kRealColumnSlots) + " columns.");
        DatabaseWriter::IndexPlan::Physical physical;
        physical.name = wanted.name;
        physical.primaryKey = wanted.primaryKey;
        // A primary key is unique and required even when the caller did not ask for unique. A
        // merely unique index is not required, so rows with nulls stay possible in it.
        physical.flags = std::uint8_t(format::IndexFlag::Jet4
                                      | (wanted.unique || wanted.primaryKey ? format::IndexFlag::Unique : 0)
                                      | (wanted.primaryKey ? format::IndexFlag::Required : 0));
        for (const auto& [columnName, ascending] : wanted.columns) {
            const int position = definition.findColumn(columnName);
            if (position < 0)
                throw PlatformError("The table '" + shownName + "' has no column named '" + columnName + "'.");
            const ColumnDefinition& column = definition.columns[std::size_t(position)];
            // Checked before any row is read, so the message can name the column and its type, and
            // an empty table is refused just as a filled one is.
            if (const auto what = unsupportedKeyType(column))
                throw PlatformError("The column '" + column.name + "' cannot be indexed: the engine cannot build index "
                                    "keys for " + *what + " columns.");
            for (const IndexColumn& taken : physical.columns)
                if (taken.columnNumber == column.number)
                    throw PlatformError("The index '" + wanted.name + "' of table '" + shownName + "' names the column '"
                                        + column.name + "' twice.");
            physical.columns.push_back(IndexColumn{column.number, ascending});
        }
        DatabaseWriter::IndexPlan::Logical logical;
        logical.name = wanted.name;
        // Both values are taken before the pushes and are the positions the two new elements will
        // get. Each spec adds one of each, so they are equal here: the third spec gets 2 and 2.
        logical.number = std::uint32_t(plan.logical.size());
        logical.realIndex = std::uint32_t(plan.physical.size());
        logical.type = wanted.primaryKey ? ix::kTypePrimaryKey : ix::kTypeNormal;
        plan.physical.push_back(std::move(physical));
        plan.logical.push_back(std::move(logical));
    }
    return plan;
}

} // namespace

void DatabaseWriter::createIndexes(const std::string& tableName, const std::vector<NewIndex>& specs)
{
    hold();
    // writeIndexes reads the rows through a second Database opened on the file and then runs a
    // transaction of its own, so uncommitted changes of an open transaction would be missing from
    // the indexes.
    if (inTransaction())
        throw PlatformError("The indexes of '" + file_.path() + "' are made outside a transaction.");
    TableState& table = state(tableName);
    const TableDefinition& definition = table.definition;
    // Messages name the table as the catalog spells it.
    std::string shownName = tableName;
    for (const std::string& name : userTables_)
        if (equalsIgnoreCase(name, tableName))
            shownName = name;
    if (!definition.indexes.empty())
        throw PlatformError("The table '" + shownName + "' has indexes already; they are made for a table without any.");
    writeIndexes(table, shownName, planIndexes(definition, shownName, specs));
}

// Every physical index starts with an empty entry list and no row is scanned, so the table must
// not hold rows yet. The caller must have a transaction open: pages are allocated and changed in
// it directly, and transactionPages() is dereferenced at the end.
void DatabaseWriter::createNewTableIndexes(TableState& table, const std::vector<NewIndex>& specs)
{
    const IndexPlan plan = planIndexes(table.definition, table.definition.name, specs);
    // The definition is encoded from the state in memory instead of being read from its pages, so
    // the map rows of the long value columns have to be handed over with it.
    std::vector<LongValueMaps> maps;
    for (const LongValueColumn& column : table.longValues)
        maps.push_back(LongValueMaps{column.number, column.ownedMapRow, column.freeMapRow});
    placeIndexes(table, encodeDefinition(table.definition, maps),
                 std::vector<std::vector<IndexEntry>>(plan.physical.size()), plan);
    // From here on the table is kept as one read from the file: its definition, with the index
    // blocks, is patched in place, and its indexes are maintained by every later change.
    const std::uint32_t tdefPage = table.definition.tdefPage;
    // Copied out first, because table refers to the state that loadState reads anew.
    const std::string name = table.definition.name;
    loadState(*transactionPages(), tdefPage, name, false);
}

void DatabaseWriter::copyIndexes(const std::string& tableName, const TableDefinition& original,
                                 const std::function<std::uint32_t(std::uint32_t)>& relatedTable,
                                 const std::function<std::vector<IndexEntry>(const IndexDefinition&)>& accessEntries)
{
    hold();
    if (inTransaction())
        throw PlatformError("The indexes of '" + file_.path() + "' are made outside a transaction.");
    TableState& table = state(tableName);
    if (!table.definition.indexes.empty())
        throw PlatformError("The table '" + tableName + "' has indexes already; they are made for a table without any.");
    if (original.indexes.empty())
        return;
    // This table's number for a column number of the original, matched by name.
    const auto columnNumber = [&](std::uint16_t number) {
        for (const ColumnDefinition& column : original.columns)
            if (column.number == number) {
                // A column the copy lacks ends the search and reaches the error below, just as a
                // number the original does not know does.
                const int position = table.definition.findColumn(column.name);
                if (position < 0)
                    break;
                return table.definition.columns[std::size_t(position)].number;
            }
        throw PlatformError("The index of table '" + tableName + "' cannot be copied: it is on a column the copy "
                            "does not have (number " + std::to_string(number) + ").");
    };
    IndexPlan plan;
    std::map<std::uint32_t, std::uint32_t> realSlots;   // the original's physical index -> the copy's
    for (const IndexDefinition& index : original.indexes) {
        if (realSlots.count(index.realIndex))
            continue;
        // Only a placeholder: the keys are collected first so that the map puts them in ascending
        // order. Logical indexes on physical indexes 5, 2 and 5 leave the keys 2 and 5, which the
        // next loop turns into slots 0 and 1.
        realSlots[index.realIndex] = 0;
    }
    for (auto& [real, slot] : realSlots) {
        slot = std::uint32_t(plan.physical.size());
        IndexPlan::Physical physical;
        // Logical indexes on the same physical index are merged. Flags, columns and original come
        // from the last of them, the primary key mark from any, and the name from the primary key
        // if there is one, otherwise from the first.
        for (const IndexDefinition& index : original.indexes)
            if (index.realIndex == real) {
                if (physical.name.empty() || index.isPrimaryKey())
                    physical.name = index.name;
                physical.primaryKey = physical.primaryKey || index.isPrimaryKey();
                physical.flags = index.flags;
                physical.original = &index;
                // The list starts over for each logical index; without this, two of them on one
                // physical index would enter its columns twice.
                physical.columns.clear();
                for (const IndexColumn& column : index.columns)
                    physical.columns.push_back(IndexColumn{columnNumber(column.columnNumber), column.ascending});
            }
        plan.physical.push_back(std::move(physical));
    }
    for (const IndexDefinition& index : original.indexes) {
        IndexPlan::Logical logical;
        logical.name = index.name;
        // number and relatedIndex keep the original's values, and a related table copied by this
        // method keeps its numbers as well, so the references still match. realIndex and a foreign
        // key's table page do change and are translated.
        logical.number = index.number;
        logical.realIndex = realSlots.at(index.realIndex);
        logical.type = index.type;
        logical.relatedSide = index.relatedSide;
        logical.relatedIndex = std::uint32_t(index.relatedIndex);
        if (index.isForeignKey()) {
            logical.relatedTablePage = relatedTable(index.relatedTablePage);
            // A foreign key stores 0 or 1 in these two bytes; the other indexes keep the default
            // of 4.
            logical.cascadeUpdates = index.cascadeUpdates ? 1 : 0;
            logical.cascadeDeletes = index.cascadeDeletes ? 1 : 0;
        } else {
            logical.relatedTablePage = index.relatedTablePage;
        }
        plan.logical.push_back(std::move(logical));
    }
    plan.accessEntries = accessEntries;
    writeIndexes(table, tableName, plan);
}

// Works in three steps: it collects and checks the entries, writes them and the changed definition
// in one transaction, and loads the table's state again. A null, duplicate or unbuildable key is
// refused in the first step, before this method has changed a page.
void DatabaseWriter::writeIndexes(TableState& table, const std::string& shownName, const IndexPlan& plan)
{
    const TableDefinition& definition = table.definition;
    // The entries of every physical index, from the rows as committed, in order; duplicates
    // refused for unique ones, nulls for required ones.
    struct Keyed {
        IndexEntry entry;
        std::vector<Value> values;   // the index columns' values, for messages
        bool anyNull = false;
    };
    std::vector<std::vector<IndexEntry>> entries(plan.physical.size());
    // Marks the indexes whose entries come from plan.accessEntries instead of from the scan. An
    // index is switched over at the first row whose key cannot be built, so its flag may change
    // midway through the table.
    std::vector<bool> fromAccess(plan.physical.size(), false);
    {
        // The reader lives only in this block, so it, the scan and the row definition are gone
        // before the transaction below starts to write.
        const auto database = Database::open(file_.path());
        const auto rows = database->tableAtPage(definition.tdefPage, definition.name);
        std::vector<IndexDefinition> indexes(plan.physical.size());
        std::vector<std::vector<int>> positions(plan.physical.size());
        std::vector<std::vector<Keyed>> keyed(plan.physical.size());
        for (std::size_t r = 0; r < plan.physical.size(); ++r) {
            indexes[r].name = plan.physical[r].name;
            indexes[r].columns = plan.physical[r].columns;
            indexes[r].flags = plan.physical[r].flags;
            indexes[r].type = plan.physical[r].primaryKey ? ix::kTypePrimaryKey : ix::kTypeNormal;
            for (const IndexColumn& column : indexes[r].columns)
                positions[r].push_back(indexColumnPosition(*rows, column));
        }
        TableScan scan(*database, rows);
        // One element per table column, because buildIndexKey is given a whole row. Only the
        // columns of the index at hand are sure to belong to the current row; others may still be
        // Null or hold an earlier row's value.
        std::vector<Value> values(rows->columns.size());
        while (scan.next()) {
            for (std::size_t r = 0; r < plan.physical.size(); ++r) {
                if (fromAccess[r])
                    continue;
                const IndexPlan::Physical& physical = plan.physical[r];
                Keyed item;
                bool allNull = true;
                for (int position : positions[r]) {
                    values[std::size_t(position)] = scan.value(std::size_t(position));
                    item.values.push_back(values[std::size_t(position)]);
                    const bool null = isNull(values[std::size_t(position)]);
                    item.anyNull = item.anyNull || null;
                    allNull = allNull && null;
                }
                // One null is enough to refuse the row, so in a two-column primary key (5, Null)
                // fails as (Null, Null) does. This has to come before the test for ignored nulls,
                // which would otherwise drop an all-null row silently.
                if (item.anyNull && (physical.primaryKey || (physical.flags & format::IndexFlag::Required)))
                    throw PlatformError(std::string(physical.primaryKey ? "The primary key '" : "The index '") + physical.name
                                        + "' of table '" + shownName
                                        + "' cannot be made: a row has no value in one of its columns.");
                // Only a row that is null in all index columns is left out: (Null, 5) still gets
                // an entry.
                if (allNull && (physical.flags & format::IndexFlag::IgnoreNulls))
                    continue;
                try {
                    item.entry.key = buildIndexKey(*rows, indexes[r], values);
                } catch (const PlatformError& error) {
                    // Without an original index and a source of its entries there is nothing to
                    // fall back on, so the error is passed on with the index and table named.
                    if (!physical.original || !plan.accessEntries)
                        throw PlatformError("The index '" + physical.name + "' of table '" + shownName
                                            + "' cannot be made: " + error.description());
                    // A copy keeps the keys Access built for it.
                    fromAccess[r] = true;
                    // The index is switched over as a whole: accessEntries supplies its complete
                    // list, so entries built from earlier rows would put those rows in twice.
                    keyed[r].clear();
                    continue;
                }
                item.entry.row = scan.address();
                keyed[r].push_back(std::move(item));
            }
        }
        for (std::size_t r = 0; r < plan.physical.size(); ++r) {
            if (fromAccess[r]) {
                // The entries go onto the pages with the row addresses they arrive with, so the
                // function must return addresses of rows in this table. They are sorted because
                // layOutIndex needs compareEntries order, but no duplicate check is made on them.
                entries[r] = plan.accessEntries(*plan.physical[r].original);
                std::sort(entries[r].begin(), entries[r].end(),
                          [](const IndexEntry& a, const IndexEntry& b) { return compareEntries(a, b) < 0; });
                continue;
            }
            auto& items = keyed[r];
            std::sort(items.begin(), items.end(),
                      [](const Keyed& a, const Keyed& b) { return compareEntries(a.entry, b.entry) < 0; });
            // Sorting puts equal keys side by side, so comparing neighbours finds duplicates: keys
            // 3, 7, 7 fail at i = 2. Rows with a null in any index column are exempt, so a unique
            // index that is not required can hold several rows without a value.
            if (plan.physical[r].flags & format::IndexFlag::Unique)
                for (std::size_t i = 1; i < items.size(); ++i)
                    if (!items[i].anyNull && items[i].entry.key == items[i - 1].entry.key) {
                        const std::string value = describeKeyValues(items[i].values);
                        throw PlatformError("The unique index '" + plan.physical[r].name + "' of table '" + shownName
                                            + "' cannot be made: the value " + value + " is in more than one row.");
                    }
            entries[r].reserve(items.size());
            for (Keyed& item : items)
                entries[r].push_back(std::move(item.entry));
        }
    }
    runInTransaction([&] {
        // The definition's bytes, as its pages hold them.
        std::vector<std::uint8_t> data;
        // The TDEF page and its continuation pages, in order, each give what follows a header of
        // the same size. The joined bytes must begin with the length field, since at() measures
        // offsets from there.
        std::vector<std::uint32_t> pages{definition.tdefPage};
        pages.insert(pages.end(), table.continuationPages.begin(), table.continuationPages.end());
        for (std::uint32_t number : pages) {
            const Page& page = readPage(number);
            data.insert(data.end(), page.begin() + std::ptrdiff_t(td::kContinuationHeaderSize), page.end());
        }
        // Drops the unused end of the last page, which addIndexBlocks would otherwise count in the
        // length it writes.
        data.resize(getU32(data, 0));
        placeIndexes(table, std::move(data), entries, plan);
    });
    // The table's state is read again from its new definition: its indexes are kept from now on.
    const std::uint32_t tdefPage = definition.tdefPage;
    const std::string stateName = definition.name;
    const bool isCatalog = table.isCatalog;
    // Opened only after the transaction, so that the pages loadState reads include the indexes
    // just written.
    const auto database = Database::open(file_.path());
    loadState(database->pages(), tdefPage, stateName, isCatalog);
}

// data must be a definition without index blocks, and entries must hold one sorted list per
// physical index, in the plan's order. The pages are changed but the table's state is not, so both
// callers load it again afterwards.
void DatabaseWriter::placeIndexes(TableState& table, std::vector<std::uint8_t> data,
                                  const std::vector<std::vector<IndexEntry>>& entries, const IndexPlan& plan)
{
    const std::uint32_t tdefPage = table.definition.tdefPage;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rootAndMap;
    std::vector<std::uint32_t> counts;
    for (const std::vector<IndexEntry>& list : entries) {
        UsageMap pagesOfIndex;
        const LaidOutIndex laidOut = layOutIndex(list, tdefPage, [&] {
            // layOutIndex gets its page numbers here, so the usage map records each page of the
            // index, leaves and nodes alike, at the moment it is handed out.
            const std::uint32_t number = allocatePage(Page{});
            pagesOfIndex.add(number);
            return number;
        });
        // layOutIndex only returns images; this is where they reach the pages allocated for them.
        for (const auto& [number, page] : laidOut.pages)
            changePage(number, kNewPage) = page;
        // Encoding the map may take pages of its own. They are allocated without being added to
        // pagesOfIndex, which lists the index's pages and is being encoded at that moment.
        const auto allocateMapPage = [this] { return allocatePage(Page{}); };
        UsageMap::Encoded map = pagesOfIndex.encode(allocateMapPage);
        for (auto& [number, page] : map.changedMapPages)
            changePage(number, kMapPage) = page;
        // The root page comes first and the map row's pointer second; addIndexBlocks picks the
        // pair by position, so exactly one is added per list, even an empty one.
        rootAndMap.emplace_back(laidOut.root, appendMapRow(map.row));
        counts.push_back(std::uint32_t(list.size()));
    }
    // Has to come before the pages are counted, because the blocks make the definition longer.
    addIndexBlocks(data, plan, rootAndMap, counts);
    std::vector<std::uint32_t> continuation = table.continuationPages;
    // The 1 stands for the TDEF page. With one continuation page and three pages needed, 1 + 1 < 3
    // allocates another, and 2 + 1 < 3 ends the loop. A definition that still fits its pages
    // allocates none.
    while (continuation.size() + 1 < definitionPageCount(data.size()))
        continuation.push_back(allocatePage(Page{}));
    const std::vector<Page> encoded = definitionPages(data, continuation);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const std::uint32_t number = i == 0 ? tdefPage : continuation.at(i - 1);
        // The first image goes to the TDEF page, so the table keeps its page number, and the
        // others to the continuation pages in order. The kind of change follows from the number
        // alone: from newPagesFrom_ on a page is changed as a new one, below it as an existing
        // definition page, and one definition can have both.
        changePage(number, number >= newPagesFrom_ ? kNewPage : kDefinitionPage) = encoded[i];
    }
}

} // namespace tamsel::jet::writer
