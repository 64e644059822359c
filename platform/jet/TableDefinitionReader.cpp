/*
 * Rebuilds one table's definition from its chain of pages. DefinitionBytes joins the pages into
 * one buffer, and readTableDefinition walks it with a single running offset: index statistics,
 * column blocks, column names, physical index blocks, logical index blocks, index names and, when
 * a layout is wanted, the long-value maps. The offset of a section follows from the sizes of those
 * before it, so each must be consumed in full and in this order. Logical indexes then take their
 * columns and pages from the physical index they refer to.
 */
#include "platform/jet/TableDefinitionReader.h"

#include "platform/jet/Text.h"

#include <algorithm>
#include <set>

namespace tamsel::jet {

namespace {

namespace tdef = format::tdef;
namespace col = format::column;
namespace idx = format::index;

// The definition's bytes gathered from its chain of pages, read with bounds checks that name
// the first page of the definition.
class DefinitionBytes {
public:
    // Follows the next-page links until one is zero. continuationPages may be null; otherwise it
    // receives the pages after the first, in chain order.
    DefinitionBytes(const PageReader& pages, std::uint32_t firstPage, std::vector<std::uint32_t>* continuationPages)
        : pages_(pages), firstPage_(firstPage)
    {
        std::set<std::uint32_t> seen;
        std::uint32_t number = firstPage;
        bool first = true;
        while (number != 0) {
            // A page seen twice would keep the loop running and the buffer growing without end.
            if (!seen.insert(number).second)
                damaged("its chain of definition pages loops back to page " + std::to_string(number));
            const Page page = pages.page(number, format::PageType::TableDefinition, "a table definition");
            // The first page is kept whole, so the header offsets count from its byte 0. Later
            // pages lose their own header, which makes a block or name that straddles two pages
            // contiguous in the buffer.
            const std::size_t from = first ? 0 : tdef::kContinuationHeaderSize;
            bytes_.insert(bytes_.end(), page.bytes() + from, page.bytes() + format::kPageSize);
            number = page.u32(tdef::kNextPageOffset);
            if (number != 0 && continuationPages)
                continuationPages->push_back(number);
            first = false;
        }
    }

    std::size_t size() const { return bytes_.size(); }
    // The single bounds check behind all the accessors. Testing offset before subtracting keeps
    // the difference from wrapping: with 4096 bytes, offset 4090 and length 10, only 6 are left
    // and the definition is reported as cut short.
    void need(std::size_t offset, std::size_t length) const
    {
        if (offset > bytes_.size() || length > bytes_.size() - offset)
            damaged("the table definition is cut short (it needs " + std::to_string(offset + length)
                    + " bytes, it has " + std::to_string(bytes_.size()) + ")");
    }
    std::uint8_t u8(std::size_t offset) const { need(offset, 1); return bytes_[offset]; }
    std::uint16_t u16(std::size_t offset) const { need(offset, 2); return readU16(&bytes_[offset]); }
    std::uint32_t u32(std::size_t offset) const { need(offset, 4); return readU32(&bytes_[offset]); }
    // The pointer leads into the buffer, which does not change after construction, so it is good
    // for as long as this object lives.
    const std::uint8_t* range(std::size_t offset, std::size_t length) const
    {
        need(offset, length);
        return bytes_.data() + offset;
    }
    // A name: 2-byte byte length, then UCS-2.
    std::string name(std::size_t& offset) const
    {
        // offset is the caller's cursor and ends up just past the name. A name at 200 with a byte
        // length of 8 has four UCS-2 units from 202 on and leaves the cursor at 210.
        const std::uint16_t length = u16(offset);
        offset += tdef::kNameLengthSize;
        std::string result = decodeUcs2(range(offset, length), length);
        offset += length;
        return result;
    }
    [[noreturn]] void damaged(const std::string& what) const { pages_.damaged(firstPage_, what); }

private:
    // Held by reference, so the reader must outlive this object.
    const PageReader& pages_;
    std::uint32_t firstPage_;
    std::vector<std::uint8_t> bytes_;
};

// Counts read from the file are checked against what the definition's bytes could hold before
// anything is reserved for them.
std::size_t checkedCount(const DefinitionBytes& bytes, std::uint32_t count, std::size_t perItem, const char* what)
{
    // Dividing avoids an overflowing product. With 4096 bytes and 25 per item, 163 items pass and
    // 164 do not. The test only bounds the allocation; whether the items really fit is checked
    // when each block is read.
    if (std::size_t(count) > bytes.size() / perItem)
        bytes.damaged(std::string("it claims ") + std::to_string(count) + " " + what
                      + ", more than the definition can hold");
    return count;
}

} // namespace

// layout may be null. When it is given, it is reset first and also receives the continuation pages
// and the long-value maps; without it, the part of the definition after the index names is not
// read.
TableDefinition readTableDefinition(const PageReader& pages, std::uint32_t tdefPage, const std::string& name,
                                    DefinitionLayout* layout)
{
    if (layout)
        *layout = DefinitionLayout{};
    DefinitionBytes bytes(pages, tdefPage, layout ? &layout->continuationPages : nullptr);
    TableDefinition table;
    table.name = name;
    table.tdefPage = tdefPage;
    table.rowCount = bytes.u32(tdef::kRowCountOffset);
    table.lastAutoNumber = bytes.u32(tdef::kAutoNumberOffset);
    table.isSystem = bytes.u8(tdef::kTableTypeOffset) == tdef::kSystemTable;
    table.maxColumns = bytes.u16(tdef::kMaxColumnsOffset);
    table.varColumnSlots = bytes.u16(tdef::kVarColumnCountOffset);
    // The three counts are checked before the vectors below are sized by them, and realCount also
    // decides where the column blocks begin.
    const std::size_t columnCount =
        checkedCount(bytes, bytes.u16(tdef::kColumnCountOffset), col::kBlockSize, "columns");
    const std::size_t logicalCount =
        checkedCount(bytes, bytes.u32(tdef::kLogicalIndexCountOffset), idx::kLogicalBlockSize, "indexes");
    const std::size_t realCount =
        checkedCount(bytes, bytes.u32(tdef::kRealIndexCountOffset), idx::kRealBlockSize, "index entries");
    table.ownedPagesMap = bytes.u32(tdef::kOwnedPagesOffset);
    table.freePagesMap = bytes.u32(tdef::kFreePagesOffset);

    // The statistics of the physical indexes are skipped, not read, but their size must be counted
    // to reach the first column block.
    std::size_t offset = tdef::kRealIndexStatsOffset + realCount * tdef::kRealIndexStatSize;
    table.columns.resize(columnCount);
    for (ColumnDefinition& column : table.columns) {
        const std::uint8_t* block = bytes.range(offset, col::kBlockSize);
        // The raw code is kept beside the type derived from it.
        column.typeCode = block[col::kTypeOffset];
        column.type = format::columnTypeFromCode(column.typeCode);
        column.number = readU16(block + col::kNumberOffset);
        column.varIndex = readU16(block + col::kVarIndexOffset);
        column.id = readU16(block + col::kIdOffset);
        column.flags = block[col::kFlagsOffset];
        column.extFlags = block[col::kExtFlagsOffset];
        column.fixedOffset = readU16(block + col::kFixedOffsetOffset);
        column.length = readU16(block + col::kLengthOffset);
        // Precision and scale are read for Numeric columns only; for these sortOrder keeps its
        // default.
        if (column.type == format::ColumnType::Numeric) {
            column.precision = block[col::kPrecisionOffset];
            column.scale = block[col::kScaleOffset];
        } else {
            column.sortOrder = readU16(block + col::kSortOrderOffset);
        }
        // Booleans live in the null mask whatever the fixed flag says.
        if (column.type == format::ColumnType::Boolean)
            column.flags |= format::ColumnFlag::Fixed;
        offset += col::kBlockSize;
    }
    // Names come after all the blocks and in the same order, so they are matched by position. The
    // columns must not be sorted before this point, or names would go to the wrong ones.
    for (ColumnDefinition& column : table.columns)
        column.name = bytes.name(offset);

    // Physical indexes: their columns and pages.
    struct RealIndex {
        // Key columns in slot order, which the logical indexes copy unchanged.
        std::vector<IndexColumn> columns;
        std::uint32_t usageMap = 0;
        std::uint32_t firstPage = 0;
        std::uint8_t flags = 0;
    };
    std::vector<RealIndex> realIndexes(realCount);
    for (RealIndex& real : realIndexes) {
        const std::uint8_t* block = bytes.range(offset, idx::kRealBlockSize);
        for (std::size_t slot = 0; slot < idx::kRealColumnSlots; ++slot) {
            const std::uint8_t* entry = block + idx::kRealColumnsOffset + slot * idx::kRealColumnSlotSize;
            // Unused slots hold kNoColumn and are passed over, so the list has only real key
            // columns. The number is a column's number, not its position in table.columns.
            const std::uint16_t number = readU16(entry);
            if (number != idx::kNoColumn)
                real.columns.push_back(IndexColumn{number, entry[2] == idx::kAscending});
        }
        real.usageMap = readU32(block + idx::kRealUsageMapOffset);
        real.firstPage = readU32(block + idx::kRealFirstPageOffset);
        real.flags = block[idx::kRealFlagsOffset];
        offset += idx::kRealBlockSize;
    }
    table.indexes.resize(logicalCount);
    for (IndexDefinition& index : table.indexes) {
        const std::uint8_t* block = bytes.range(offset, idx::kLogicalBlockSize);
        index.number = readU32(block + idx::kLogicalNumberOffset);
        index.realIndex = readU32(block + idx::kLogicalRealIndexOffset);
        index.relatedTablePage = readU32(block + idx::kLogicalRelatedTableOffset);
        index.relatedSide = block[idx::kLogicalRelatedTableTypeOffset];
        // Stored as 32 bits and taken as signed, so 0xFFFFFFFF becomes -1.
        index.relatedIndex = std::int32_t(readU32(block + idx::kLogicalRelatedIndexOffset));
        index.cascadeUpdates = block[idx::kLogicalCascadeUpdatesOffset] == 1;
        index.cascadeDeletes = block[idx::kLogicalCascadeDeletesOffset] == 1;
        index.type = block[idx::kLogicalTypeOffset];
        // The reference comes from the file and is used as a subscript right after this, so it has
        // to be checked first.
        if (index.realIndex >= realIndexes.size())
            bytes.damaged("index " + std::to_string(index.number) + " refers to index entry "
                          + std::to_string(index.realIndex) + ", which does not exist");
        const RealIndex& real = realIndexes[index.realIndex];
        // Copied rather than moved, because several logical indexes may refer to the same physical
        // one.
        index.columns = real.columns;
        index.flags = real.flags;
        index.firstPage = real.firstPage;
        index.usageMap = real.usageMap;
        offset += idx::kLogicalBlockSize;
    }
    // Like the column names, these follow all the blocks in block order. Reading them also brings
    // offset to the start of the long-value maps.
    for (IndexDefinition& index : table.indexes)
        index.name = bytes.name(offset);

    if (layout) {
        // The length field counts the definition's bytes from its own offset on.
        const std::size_t end = tdef::kDefinitionLengthOffset + std::size_t(bytes.u32(tdef::kDefinitionLengthOffset));
        // The lower limit rejects an end inside the fixed header, the upper one an end past the
        // gathered bytes.
        if (end < tdef::kRealIndexStatsOffset || end > bytes.size())
            bytes.damaged("its length field (" + std::to_string(end - tdef::kDefinitionLengthOffset)
                          + ") does not match its bytes");
        // Only the end marker finishes the list; reaching end without having met it is damage.
        while (true) {
            if (offset + tdef::kLongValueMapEntrySize > end)
                bytes.damaged("its list of long-value maps runs past its end");
            const std::uint8_t* entry = bytes.range(offset, tdef::kLongValueMapEntrySize);
            const std::uint16_t number = readU16(entry);
            if (number == tdef::kLongValueMapsEnd)
                break;
            // An entry is a 16-bit column number followed by two 32-bit values at bytes 2 and 6.
            layout->longValueMaps.push_back(LongValueMaps{number, readU32(entry + 2), readU32(entry + 6)});
            offset += tdef::kLongValueMapEntrySize;
        }
    }

    // Done last, since everything above depends on file order. Columns with equal numbers keep the
    // order they had in the file.
    std::stable_sort(table.columns.begin(), table.columns.end(),
                     [](const ColumnDefinition& a, const ColumnDefinition& b) { return a.number < b.number; });
    return table;
}

} // namespace tamsel::jet
