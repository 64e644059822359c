// DatabaseWriter::createIndexes: indexes made over a table's rows.
#include "platform/jet/writer/DatabaseWriter.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexKey.h"
#include "platform/jet/Text.h"
#include "platform/jet/writer/IndexBuilder.h"

#include <algorithm>
#include <charconv>

namespace tamsel::jet::writer {

namespace {

namespace td = format::tdef;
namespace ix = format::index;

// Offsets into definition data, which starts at the TDEF page's length field.
constexpr std::size_t kDataStart = td::kDefinitionLengthOffset;
std::size_t at(std::size_t pageOffset) { return pageOffset - kDataStart; }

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

// Inserts the blocks of one more index (physical and logical, same number) into definition
// data: its statistics after the others', its blocks after the others', its name last.
void addIndexBlocks(std::vector<std::uint8_t>& data, const std::vector<IndexColumn>& columns, const std::string& name,
                    std::uint8_t flags, std::uint8_t type, std::uint32_t firstPage, std::uint32_t usageMap,
                    std::uint32_t rows)
{
    const std::size_t columnCount = getU16(data, at(td::kColumnCountOffset));
    const std::uint32_t logical = getU32(data, at(td::kLogicalIndexCountOffset));
    const std::uint32_t real = getU32(data, at(td::kRealIndexCountOffset));

    std::vector<std::uint8_t> stat(td::kRealIndexStatSize, 0);
    putU32(stat.data() + 4, rows);
    std::size_t offset = at(td::kRealIndexStatsOffset) + real * td::kRealIndexStatSize;
    data.insert(data.begin() + std::ptrdiff_t(offset), stat.begin(), stat.end());

    offset += td::kRealIndexStatSize + columnCount * format::column::kBlockSize;
    for (std::size_t c = 0; c < columnCount; ++c)
        offset += td::kNameLengthSize + getU16(data, offset);
    offset += real * ix::kRealBlockSize;
    std::vector<std::uint8_t> realBlock(ix::kRealBlockSize, 0);
    putU32(realBlock.data(), 1923); // the tag Access gives physical index blocks
    for (std::size_t slot = 0; slot < ix::kRealColumnSlots; ++slot) {
        std::uint8_t* entry = realBlock.data() + ix::kRealColumnsOffset + slot * ix::kRealColumnSlotSize;
        putU16(entry, slot < columns.size() ? columns[slot].columnNumber : ix::kNoColumn);
        entry[2] = slot < columns.size() && columns[slot].ascending ? ix::kAscending : 0;
    }
    putU32(realBlock.data() + ix::kRealUsageMapOffset, usageMap);
    putU32(realBlock.data() + ix::kRealFirstPageOffset, firstPage);
    realBlock[ix::kRealFlagsOffset] = flags;
    data.insert(data.begin() + std::ptrdiff_t(offset), realBlock.begin(), realBlock.end());

    offset += ix::kRealBlockSize + logical * ix::kLogicalBlockSize;
    std::vector<std::uint8_t> logicalBlock(ix::kLogicalBlockSize, 0);
    putU32(logicalBlock.data(), td::kStructureTag);
    putU32(logicalBlock.data() + ix::kLogicalNumberOffset, logical);
    putU32(logicalBlock.data() + ix::kLogicalRealIndexOffset, real);
    putU32(logicalBlock.data() + ix::kLogicalRelatedIndexOffset, 0xFFFFFFFF);
    // Access writes 4 in both cascade bytes of an index that is no foreign key.
    logicalBlock[ix::kLogicalCascadeUpdatesOffset] = 4;
    logicalBlock[ix::kLogicalCascadeDeletesOffset] = 4;
    logicalBlock[ix::kLogicalTypeOffset] = type;
    data.insert(data.begin() + std::ptrdiff_t(offset), logicalBlock.begin(), logicalBlock.end());

    offset += ix::kLogicalBlockSize;
    for (std::uint32_t i = 0; i < logical; ++i)
        offset += td::kNameLengthSize + getU16(data, offset);
    const std::u16string wide = toUtf16(name);
    std::vector<std::uint8_t> nameBytes(td::kNameLengthSize + wide.size() * 2);
    putU16(nameBytes.data(), std::uint16_t(wide.size() * 2));
    for (std::size_t i = 0; i < wide.size(); ++i)
        putU16(nameBytes.data() + td::kNameLengthSize + 2 * i, wide[i]);
    data.insert(data.begin() + std::ptrdiff_t(offset), nameBytes.begin(), nameBytes.end());

    putU32(data.data() + at(td::kLogicalIndexCountOffset), logical + 1);
    putU32(data.data() + at(td::kRealIndexCountOffset), real + 1);
    putU32(data.data(), std::uint32_t(data.size()));
}

} // namespace

void DatabaseWriter::createIndexes(const std::string& tableName, const std::vector<NewIndex>& specs)
{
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
    // The definition of one new index, its columns checked.
    const auto prepareIndex = [&](const NewIndex& wanted, const std::string& shown) {
        if (wanted.columns.empty() || wanted.columns.size() > ix::kRealColumnSlots)
            throw PlatformError("The index '" + wanted.name + "' of table '" + shown + "' needs 1 to "
                                + std::to_string(ix::kRealColumnSlots) + " columns.");
        IndexDefinition index;
        index.name = wanted.name;
        index.flags = std::uint8_t(format::IndexFlag::Jet4
                                   | (wanted.unique || wanted.primaryKey ? format::IndexFlag::Unique : 0)
                                   | (wanted.primaryKey ? format::IndexFlag::Required : 0));
        index.type = wanted.primaryKey ? ix::kTypePrimaryKey : ix::kTypeNormal;
        for (const auto& [columnName, ascending] : wanted.columns) {
            const int position = definition.findColumn(columnName);
            if (position < 0)
                throw PlatformError("The table '" + shown + "' has no column named '" + columnName + "'.");
            const ColumnDefinition& column = definition.columns[std::size_t(position)];
            if (const auto what = unsupportedKeyType(column))
                throw PlatformError("The column '" + column.name + "' cannot be indexed: the engine cannot build index "
                                    "keys for " + *what + " columns.");
            index.columns.push_back(IndexColumn{column.number, ascending});
        }
        return index;
    };
    // Its entries, from the rows as committed, in order; duplicates refused for unique ones.
    const auto indexEntries = [&](const NewIndex& wanted, const IndexDefinition& index, const std::string& shown) {
        struct Keyed {
            IndexEntry entry;
            std::vector<Value> values;   // the index columns' values, for messages
            bool anyNull = false;
        };
        std::vector<Keyed> keyed;
        {
            const auto database = Database::open(file_.path());
            const auto rows = database->tableAtPage(definition.tdefPage, definition.name);
            std::vector<int> positions;
            for (const IndexColumn& column : index.columns)
                positions.push_back(indexColumnPosition(*rows, column));
            TableScan scan(*database, rows);
            std::vector<Value> values(rows->columns.size());
            while (scan.next()) {
                Keyed item;
                for (int position : positions) {
                    values[std::size_t(position)] = scan.value(std::size_t(position));
                    item.values.push_back(values[std::size_t(position)]);
                    item.anyNull = item.anyNull || isNull(values[std::size_t(position)]);
                }
                if (wanted.primaryKey && item.anyNull)
                    throw PlatformError("The primary key '" + wanted.name + "' of table '" + shown
                                        + "' cannot be made: a row has no value in one of its columns.");
                item.entry.key = buildIndexKey(*rows, index, values);
                item.entry.row = scan.address();
                keyed.push_back(std::move(item));
            }
        }
        std::sort(keyed.begin(), keyed.end(),
                  [](const Keyed& a, const Keyed& b) { return compareEntries(a.entry, b.entry) < 0; });
        if (wanted.unique || wanted.primaryKey)
            for (std::size_t i = 1; i < keyed.size(); ++i)
                if (!keyed[i].anyNull && keyed[i].entry.key == keyed[i - 1].entry.key) {
                    const std::string value = describeKeyValues(keyed[i].values);
                    throw PlatformError("The unique index '" + wanted.name + "' of table '" + shown
                                        + "' cannot be made: the value " + value + " is in more than one row.");
                }
        std::vector<IndexEntry> entries;
        entries.reserve(keyed.size());
        for (Keyed& item : keyed)
            entries.push_back(std::move(item.entry));
        return entries;
    };
    if (specs.size() > td::kMaxIndexes)
        throw PlatformError("The table '" + shownName + "' would have more indexes than Access allows.");
    struct Prepared {
        IndexDefinition index;
        std::vector<IndexEntry> entries;
    };
    std::vector<Prepared> prepared;
    for (const NewIndex& wanted : specs) {
        checkObjectName(wanted.name, "index");
        for (const Prepared& other : prepared)
            if (equalsIgnoreCase(other.index.name, wanted.name))
                throw PlatformError("The table '" + shownName + "' has an index named '" + wanted.name + "' already.");
        prepared.push_back(Prepared{prepareIndex(wanted, shownName), {}});
        prepared.back().entries = indexEntries(wanted, prepared.back().index, shownName);
    }
    runInTransaction([&] {
        const std::uint32_t tdefPage = definition.tdefPage;
        // The definition's bytes, as its pages hold them.
        std::vector<std::uint8_t> data;
        std::vector<std::uint32_t> pages{tdefPage};
        pages.insert(pages.end(), table.continuationPages.begin(), table.continuationPages.end());
        for (std::uint32_t number : pages) {
            const Page& page = readPage(number);
            data.insert(data.end(), page.begin() + std::ptrdiff_t(td::kContinuationHeaderSize), page.end());
        }
        data.resize(getU32(data, 0));
        for (const Prepared& item : prepared) {
            UsageMap pagesOfIndex;
            const LaidOutIndex laidOut = layOutIndex(item.entries, tdefPage, [&] {
                const std::uint32_t number = allocatePage(Page{});
                pagesOfIndex.add(number);
                return number;
            });
            for (const auto& [number, page] : laidOut.pages)
                changePage(number, kNewPage) = page;
            const auto allocateMapPage = [this] { return allocatePage(Page{}); };
            UsageMap::Encoded map = pagesOfIndex.encode(allocateMapPage);
            for (auto& [number, page] : map.changedMapPages)
                changePage(number, kMapPage) = page;
            const std::uint32_t mapRow = appendMapRow(map.row);
            addIndexBlocks(data, item.index.columns, item.index.name, item.index.flags, item.index.type, laidOut.root,
                           mapRow, std::uint32_t(item.entries.size()));
        }
        std::vector<std::uint32_t> continuation = table.continuationPages;
        while (continuation.size() + 1 < definitionPageCount(data.size()))
            continuation.push_back(allocatePage(Page{}));
        const std::vector<Page> encoded = definitionPages(data, continuation);
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            const std::uint32_t number = i == 0 ? tdefPage : continuation.at(i - 1);
            changePage(number, number >= newPagesFrom_ ? kNewPage : kDefinitionPage) = encoded[i];
        }
    });
    // The table's state is read again from its new definition: its indexes are kept from now on.
    const std::uint32_t tdefPage = definition.tdefPage;
    const std::string stateName = definition.name;
    const bool isCatalog = table.isCatalog;
    const auto database = Database::open(file_.path());
    loadState(database->pages(), tdefPage, stateName, isCatalog);
}

} // namespace tamsel::jet::writer
