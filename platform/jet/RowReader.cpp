/*
 * Turns row numbers and pointers into row bytes, and those bytes into column values, long values
 * and lists of page numbers. The two public locate functions share one loop that follows overflow
 * pointers and fills a RowBytes, which readColumnInto then takes apart from its end: the null mask
 * first, then the offsets of the variable columns. Long values stored outside the row go through
 * readLongValue, which comes back to locateRow for each piece. Bounds that contradict each other
 * are reported through damaged, which does not return, so the code after such a check can rely on
 * it. No state is kept between calls.
 */
#include "platform/jet/RowReader.h"

#include "platform/jet/Text.h"
#include "platform/jet/ValueCodec.h"

#include <algorithm>
#include <set>

namespace tamsel::jet {

namespace data = format::data;
namespace rowfmt = format::row;
namespace lv = format::longvalue;

namespace {

// A chain of overflow pointers longer than this is taken for a loop.
constexpr int kMaxOverflowHops = 8;


// Follows overflow pointers until a row with real data turns up. firstHop tells how the caller got
// the row number: 0 for a number of its own, where missing and deleted are ordinary answers, 1 for
// a number taken from a pointer. Starting from 0, up to eight pointers may be followed; a ninth is
// reported as damage.
RowState locate(const PageReader& pages, const Page& firstPage, unsigned firstRow, RowBytes& out, int firstHop)
{
    Page page = firstPage;
    unsigned row = firstRow;
    for (int hop = firstHop; hop <= kMaxOverflowHops; ++hop) {
        const unsigned rowCount = rowCountOf(page);
        if (row >= rowCount) {
            // A page scan may ask for a row past the count, but a pointer to such a row
            // contradicts the file, so only the first hop answers Missing.
            if (hop == 0)
                return RowState::Missing;
            page.damaged("an overflow pointer leads to row " + std::to_string(row) + ", which the page does not have");
        }
        const std::uint16_t flags = rowFlags(page, row);
        // The target of an overflow pointer carries the deleted flag so that page scans pass
        // it by; reached through the pointer it is live. A deleted row's bounds mean nothing.
        if (hop == 0 && (flags & data::kRowDeletedFlag) != 0)
            return RowState::Deleted;
        const RowExtent extent = rowExtent(page, row, rowCount);
        const std::size_t start = extent.start;
        const std::size_t end = extent.end;
        if ((flags & data::kRowOverflowFlag) != 0) {
            // The pointer is a 32-bit value at the row's start, so fewer than four bytes cannot
            // hold one.
            if (end - start < 4)
                page.damaged("the overflow pointer of row " + std::to_string(row) + " is cut short");
            const RowAddress target = RowAddress::fromPointer(page.u32(start));
            page = pages.page(target.page, format::PageType::Data, "rows");
            row = target.row;
            continue;
        }
        // readColumnInto reads the column count without checking the size first and relies on this
        // test.
        if (end - start < rowfmt::kColumnCountSize)
            page.damaged("row " + std::to_string(row) + " is too short to hold its column count");
        // out receives a pointer into the page image, not a copy, and the number of the page where
        // the chain ended rather than where it began.
        out.data = page.bytes() + start;
        out.size = end - start;
        out.page = page.number();
        return RowState::Live;
    }
    // By now page is the last one visited, so the message names the page where the chain started.
    firstPage.damaged("row " + std::to_string(firstRow) + " leads through too many overflow pointers");
}

} // namespace

RowState locateRow(const PageReader& pages, const Page& page, unsigned row, RowBytes& out)
{
    return locate(pages, page, row, out, 0);
}

// Starting at hop 1 skips the deleted test, turns a missing row into damage and counts the pointer
// already followed against the hop limit.
RowState locatePointedRow(const PageReader& pages, const Page& page, unsigned row, RowBytes& out)
{
    return locate(pages, page, row, out, 1);
}

Value readColumn(const PageReader& pages, const TableDefinition& table, const ColumnDefinition& column,
                 const RowBytes& row)
{
    Value value;
    readColumnInto(pages, table, column, row, value);
    return value;
}

namespace {

void setText(Value& out, const std::uint8_t* bytes, std::size_t length)
{
    // A string already in out is cleared and refilled, since the decoder appends; without the
    // clear, the previous cell's text would stay in front. Any other alternative is replaced by a
    // new string.
    if (auto* text = std::get_if<std::string>(&out)) {
        text->clear();
        appendDecodedText(bytes, length, *text);
    } else {
        out = decodeText(bytes, length);
    }
}

} // namespace

void readColumnInto(const PageReader& pages, const TableDefinition& table, const ColumnDefinition& column,
                    const RowBytes& row, Value& out)
{
    const std::uint8_t* bytes = row.data;
    const std::size_t size = row.size;
    // Damage is reported against row.page, the page that really holds the bytes after overflow
    // hops.
    auto damaged = [&](const std::string& what) {
        pages.damaged(row.page, "a row of table '" + table.name + "', column '" + column.name + "': " + what);
    };
    const std::size_t columnCount = readU16(bytes);
    // One bit per column, rounded up to whole bytes: 10 columns give (10 + 7) / 8 = 2 bytes.
    const std::size_t nullMaskSize = (columnCount + 7) / 8;
    if (rowfmt::kColumnCountSize + nullMaskSize > size)
        damaged("the null mask does not fit in the row");
    const std::uint8_t* nullMask = bytes + size - nullMaskSize;
    // The row carries its own column count, which can be lower than the table's. A column numbered
    // at or past it has no bit in the mask and must not be looked up there; it reads as null, or
    // as false for a Boolean.
    const bool present = column.number < columnCount;
    // Column 9, for example, is bit 1 of mask byte 1. A set bit means that the column has a value.
    const bool bit = present && ((nullMask[column.number / 8] >> (column.number % 8)) & 1) != 0;

    // For a Boolean the mask bit is the value itself. This has to come before the null test, or
    // false would be read as null.
    if (column.type == format::ColumnType::Boolean) {
        out = bit;
        return;
    }
    if (!bit) {
        out = std::monostate{};
        return;
    }

    const std::size_t dataEnd = size - nullMaskSize;
    if (column.isFixed()) {
        const std::size_t start = rowfmt::kFixedDataOffset + column.fixedOffset;
        const std::size_t length = fixedColumnSize(column);
        // start is compared first so that dataEnd - start cannot wrap around.
        if (start > dataEnd || length > dataEnd - start)
            damaged("the fixed value runs past the row");
        out = decodeValue(column, bytes + start, length);
        return;
    }

    // Variable columns: the offsets table sits before the null mask, last entry first.
    if (dataEnd < rowfmt::kFixedDataOffset + rowfmt::kVarCountSize)
        damaged("the row has no room for its variable columns");
    const std::size_t varCountAt = dataEnd - rowfmt::kVarCountSize;
    const std::size_t varCount = readU16(bytes + varCountAt);
    // The row stores fewer variable columns than this one's index calls for, so there is no entry
    // to read and the value is null.
    if (column.varIndex >= varCount) {
        out = std::monostate{};
        return;
    }
    const std::size_t tableBytes = varCount * rowfmt::kVarEntrySize + rowfmt::kEndOfDataSize;
    // The room check above guarantees that this subtraction does not go below zero.
    if (tableBytes > varCountAt - rowfmt::kFixedDataOffset)
        damaged("the table of variable offsets does not fit in the row");
    const std::size_t eodAt = varCountAt - tableBytes;
    // Entries run backwards from the count. With three variable columns the order in the row is
    // end of data, entry 2, entry 1, entry 0, count, null mask.
    auto entry = [&](std::size_t i) { return std::size_t(readU16(bytes + varCountAt - rowfmt::kVarEntrySize * (i + 1))); };
    const std::size_t start = entry(column.varIndex);
    // A value ends where the next one starts, and the last ends at the end-of-data offset. With
    // entries 10 and 25 and end of data 40, column 0 spans 10 to 25 and column 1 spans 25 to 40.
    const std::size_t end = std::size_t(column.varIndex) + 1 < varCount ? entry(std::size_t(column.varIndex) + 1) : readU16(bytes + eodAt);
    if (start > end || end > eodAt)
        damaged("the variable value has impossible bounds " + std::to_string(start) + " to "
                       + std::to_string(end));
    const std::uint8_t* value = bytes + start;
    const std::size_t length = end - start;
    if (column.type == format::ColumnType::Text) {
        setText(out, value, length);
        return;
    }
    if (column.isLongValue()) {
        // Inline memos are decoded where they lie; the others are gathered first.
        if (column.type == format::ColumnType::Memo && length >= lv::kFieldSize
            && (readU32(value) & lv::kKindMask) == lv::kKindInline
            && (readU32(value) & lv::kLengthMask) <= length - lv::kFieldSize) {
            setText(out, value + lv::kFieldSize, readU32(value) & lv::kLengthMask);
            return;
        }
        // An inline memo whose stated length exceeds its field fails the test above and lands here
        // too, so that readLongValue reports the damage.
        const Bytes whole = readLongValue(pages, row.page, value, length);
        out = decodeValue(column, whole.data(), whole.size());
        return;
    }
    out = decodeValue(column, value, length);
}

// The field's first word packs length and kind together. Inline bytes follow the field header; the
// other kinds lie in rows of data pages, either one row or a chain in which each row begins with a
// pointer to the next. rowPage serves only to name the page in damage reports.
Bytes readLongValue(const PageReader& pages, std::uint32_t rowPage, const std::uint8_t* field, std::size_t fieldLength)
{
    if (fieldLength < lv::kFieldSize)
        pages.damaged(rowPage, "a long value's field is cut short");
    const std::uint32_t header = readU32(field);
    const std::size_t length = header & lv::kLengthMask;
    const std::uint32_t kind = header & lv::kKindMask;
    const std::uint32_t pointer = readU32(field + lv::kPointerOffset);
    Bytes result;
    if (kind == lv::kKindInline) {
        if (length > fieldLength - lv::kFieldSize)
            pages.damaged(rowPage, "an inline long value is longer than its field");
        result.assign(field + lv::kFieldSize, field + lv::kFieldSize + length);
        return result;
    }
    if (kind != lv::kKindSingle && kind != lv::kKindChained)
        pages.damaged(rowPage, "a long value is of an unknown kind");

    // The length comes from the file, so the room reserved is capped at the size of all its pages;
    // a wrong length cannot ask for more memory than that here.
    result.reserve(std::min<std::size_t>(length, std::size_t(pages.pageCount()) * format::kPageSize));
    RowAddress next = RowAddress::fromPointer(pointer);
    std::set<std::uint32_t> visited;
    std::uint32_t from = rowPage;
    // A length of zero skips the loop, so the pointer is not followed and the result is empty.
    while (result.size() < length) {
        if (next.toPointer() == 0)
            pages.damaged(from, "a long value's chain of pages ends before the value does");
        // The length alone does not stop a loop: rows that hold nothing but a link would add no
        // bytes and the chain could circle forever.
        if (!visited.insert(next.toPointer()).second)
            pages.damaged(next.page, "a long value's chain of pages loops");
        const Page page = pages.page(next.page, format::PageType::Data, "long values");
        RowBytes part;
        if (locateRow(pages, page, next.row, part) != RowState::Live)
            page.damaged("a long value refers to row " + std::to_string(next.row) + ", which is not there");
        const std::uint8_t* piece = part.data;
        std::size_t pieceLength = part.size;
        if (kind == lv::kKindChained) {
            if (pieceLength < lv::kChainLinkSize)
                page.damaged("a long-value row is too short for its link");
            // The link is taken off before the rest counts as data, otherwise its bytes would end
            // up inside the value.
            next = RowAddress::fromPointer(readU32(piece));
            piece += lv::kChainLinkSize;
            pieceLength -= lv::kChainLinkSize;
        } else {
            next = RowAddress{};
        }
        // The last row may hold more than is still wanted: with 90 of 100 bytes gathered and a
        // piece of 30, only 10 are taken.
        const std::size_t take = std::min(pieceLength, length - result.size());
        result.insert(result.end(), piece, piece + take);
        // Remembered so that a chain that ends too early is blamed on the page holding the last
        // link.
        from = page.number();
        if (kind == lv::kKindSingle)
            break;
    }
    return result;
}

std::vector<std::uint32_t> readUsageMap(const PageReader& pages, std::uint32_t mapPointer)
{
    namespace um = format::usagemap;
    const RowAddress address = RowAddress::fromPointer(mapPointer);
    const Page page = pages.page(address.page, format::PageType::Data, "a usage map");
    RowBytes map;
    if (locateRow(pages, page, address.row, map) != RowState::Live)
        page.damaged("the usage map in row " + std::to_string(address.row) + " is not there");
    std::vector<std::uint32_t> result;
    const std::uint32_t pageCount = pages.pageCount();
    // Bits count from the lowest of each byte. With firstPage 100, bit 3 of byte 2 stands for page
    // 100 + 16 + 3 = 119.
    auto addBits = [&](const std::uint8_t* bits, std::size_t length, std::uint64_t firstPage) {
        for (std::size_t byte = 0; byte < length; ++byte) {
            if (bits[byte] == 0)
                continue;
            for (unsigned bit = 0; bit < 8; ++bit) {
                if ((bits[byte] >> bit) & 1) {
                    // The sum is made in 64 bits so that a large start page cannot wrap around to
                    // a small number and pass the check below.
                    const std::uint64_t number = firstPage + byte * 8 + bit;
                    if (number >= pageCount)
                        pages.damaged(map.page, "its usage map lists page " + std::to_string(number)
                                                    + ", past the end of the file (it may have been truncated)");
                    result.push_back(std::uint32_t(number));
                }
            }
        }
    };
    const std::uint8_t kind = map.data[0];
    if (kind == um::kInline) {
        if (map.size < um::kInlineBitmapOffset)
            pages.damaged(map.page, "an inline usage map is cut short");
        addBits(map.data + um::kInlineBitmapOffset, map.size - um::kInlineBitmapOffset,
                readU32(map.data + um::kInlineStartOffset));
    } else if (kind == um::kReference) {
        // Each slot covers a fixed range of pages given by its position, so i must advance over
        // empty slots too: slot 2 starts at 2 * kPagesPerMapPage even when slot 1 is zero.
        for (std::size_t at = um::kReferencePagesOffset, i = 0; at + 4 <= map.size; at += 4, ++i) {
            const std::uint32_t mapPage = readU32(map.data + at);
            if (mapPage == 0)
                continue;
            const Page bitmap = pages.page(mapPage, format::PageType::UsageMap, "a usage bitmap");
            addBits(bitmap.bytes() + um::kMapPageBitmapOffset, format::kPageSize - um::kMapPageBitmapOffset,
                    std::uint64_t(i) * um::kPagesPerMapPage);
        }
    } else {
        pages.damaged(map.page, "a usage map is of unknown kind " + std::to_string(kind));
    }
    // unique drops only neighbouring duplicates, so the sort must come first.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

} // namespace tamsel::jet
