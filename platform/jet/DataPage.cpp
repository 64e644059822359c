/*
 * Turns row numbers into byte ranges on a page and rearranges rows in place. Readers start from
 * rowCountOf, because the other functions measure the row table by its count. In DataPageEditor,
 * bytes_ for writing and page_ for reading are built over the same memory. appendRow and
 * replaceRow keep three things in step: the row bytes, the entries, and the free-space field.
 */
#include "platform/jet/DataPage.h"

#include "platform/common/DebugAssert.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tamsel::jet {

namespace data = format::data;

namespace {

// The first byte past the table is also the lowest offset at which a row may start. With 2-byte
// entries, three rows put it 6 bytes past kRowTableOffset.
std::size_t rowTableEnd(unsigned rowCount) { return data::kRowTableOffset + data::kRowEntrySize * rowCount; }

} // namespace

unsigned rowCountOf(const Page& page)
{
    const unsigned count = page.u16(data::kRowCountOffset);
    // The 16-bit count can claim far more entries than fit, so this check is what lets callers
    // index entries below the count directly. The count is not capped at kMaxRowsPerPage here, so
    // callers can meet row numbers that do not fit in one byte.
    if (rowTableEnd(count) > format::kPageSize)
        page.damaged("it claims " + std::to_string(count) + " rows, more than a page can hold");
    return count;
}

std::uint16_t rowEntry(const Page& page, unsigned row)
{
    return page.u16(data::kRowTableOffset + data::kRowEntrySize * row);
}

std::uint16_t rowFlags(const Page& page, unsigned row)
{
    // The mask covers the low 13 bits: an entry of 0x4F00 splits into flags 0x4000 and offset
    // 0x0F00.
    return rowEntry(page, row) & std::uint16_t(~data::kRowOffsetMask);
}

RowExtent rowExtent(const Page& page, unsigned row, unsigned rowCount)
{
    TAMSEL_DEBUG_ASSERT(row < rowCount);
    RowExtent extent;
    extent.start = rowEntry(page, row) & data::kRowOffsetMask;
    // With rows of 10 and 20 bytes on a page of P bytes, row 0 spans P-10 to P and row 1 spans
    // P-30 to P-10. Moving one row's start therefore also moves the end of the next row.
    extent.end = row == 0 ? format::kPageSize : (rowEntry(page, row - 1) & data::kRowOffsetMask);
    // The offset mask reaches past the page: bounds are checked against the page itself.
    if (extent.start < rowTableEnd(rowCount) || extent.start > extent.end || extent.end > format::kPageSize)
        page.damaged("row " + std::to_string(row) + " has impossible bounds " + std::to_string(extent.start) + " to "
                     + std::to_string(extent.end));
    return extent;
}

RowExtent rowExtent(const Page& page, unsigned row) { return rowExtent(page, row, rowCountOf(page)); }

RowAddress overflowTarget(const Page& page, unsigned row)
{
    // Meaningful only for a row whose entry has the overflow flag; the first four bytes of another
    // row would be taken for an address.
    const std::size_t start = rowEntry(page, row) & data::kRowOffsetMask;
    return RowAddress::fromPointer(page.u32(start));
}

namespace {

// Where the lowest row starts (rows grow down from the end of the page), one read per entry:
// rowCountOf has checked that the row table lies inside the page. A live row starting outside
// the rows' area is damage; a deleted row's dead bytes there take no place.
std::size_t rowAreaStart(const Page& page, unsigned rowCount)
{
    const std::uint8_t* entries = page.bytes() + data::kRowTableOffset;
    const std::size_t tableEnd = rowTableEnd(rowCount);
    // Stays at the page end when there are no rows. A start exactly at the page end is accepted as
    // an empty row.
    std::size_t lowest = format::kPageSize;
    for (unsigned r = 0; r < rowCount; ++r) {
        const std::uint16_t entry = readU16(entries + data::kRowEntrySize * r);
        const std::size_t start = entry & data::kRowOffsetMask;
        if (start < tableEnd || start > format::kPageSize) {
            if ((entry & data::kRowDeletedFlag) != 0)
                continue;
            page.damaged("row " + std::to_string(r) + " starts at " + std::to_string(start)
                         + ", outside the rows' area");
        }
        lowest = std::min(lowest, start);
    }
    return lowest;
}

} // namespace

std::size_t freeSpaceOf(const Page& page)
{
    const unsigned count = rowCountOf(page);
    // Measured from the entries, not taken from the page's free-space field. A deleted row with a
    // sound start still holds its place.
    const std::size_t start = rowAreaStart(page, count);
    const std::size_t tableEnd = rowTableEnd(count);
    return start > tableEnd ? start - tableEnd : 0;
}

bool hasRoomFor(const Page& page, std::size_t size)
{
    // A row costs its bytes plus its entry: 30 bytes need 32 free.
    return rowCountOf(page) < kMaxRowsPerPage && freeSpaceOf(page) >= size + data::kRowEntrySize;
}

void DataPageEditor::initialise(const std::uint8_t owner[4])
{
    // Zeroing also sets the row count to 0, so it must come before the fields are filled in.
    std::memset(bytes_, 0, format::kPageSize);
    bytes_[0] = static_cast<std::uint8_t>(format::PageType::Data);
    bytes_[1] = 1;
    setU16(data::kFreeSpaceOffset, static_cast<std::uint16_t>(data::kEmptyFreeSpace));
    std::memcpy(bytes_ + data::kOwnerOffset, owner, 4);
}

void DataPageEditor::setU16(std::size_t offset, std::uint16_t value)
{
    // The range is checked before either byte is written. The low byte goes first: 0x0F00 is
    // stored as 00 0F.
    page_.check(offset, 2);
    bytes_[offset] = std::uint8_t(value);
    bytes_[offset + 1] = std::uint8_t(value >> 8);
}

void DataPageEditor::setEntry(unsigned row, std::uint16_t entry)
{
    setU16(data::kRowTableOffset + data::kRowEntrySize * row, entry);
}

unsigned DataPageEditor::appendRow(const std::uint8_t* row, std::size_t size, std::uint16_t flags)
{
    TAMSEL_DEBUG_ASSERT(hasRoomFor(page_, size));
    const unsigned count = rowCountOf(page_);
    const std::size_t areaStart = rowAreaStart(page_, count);
    // Comparing sums keeps the unsigned subtraction below from wrapping. The count + 1 makes room
    // for the new row's own entry.
    if (count >= kMaxRowsPerPage || areaStart < rowTableEnd(count + 1) + size)
        page_.damaged("a row of " + std::to_string(size) + " bytes does not fit on it");
    const std::size_t start = areaStart - size;
    std::memcpy(bytes_ + start, row, size);
    // The flags may hold only bits above the offset mask, or they would alter the start.
    setEntry(count, static_cast<std::uint16_t>(start | flags));
    setU16(data::kRowCountOffset, static_cast<std::uint16_t>(count + 1));
    // With 100 bytes free, a 30-byte row leaves 100 - 30 - 2 = 68.
    setU16(data::kFreeSpaceOffset, static_cast<std::uint16_t>(start - rowTableEnd(count + 1)));
    return count;
}

// Measures the rows, packs them in a scratch page, then copies them back. Rows of 10, 20 and 5
// bytes with row 1 replaced by 8 bytes start at P-10, P-18 and P-23, P being the page size. Row
// numbers do not change, so addresses that name them still hold.
bool DataPageEditor::replaceRow(unsigned row, const std::uint8_t* replacement, std::size_t size, std::uint16_t flags)
{
    const unsigned count = rowCountOf(page_);
    TAMSEL_DEBUG_ASSERT(row < count);
    // rowCountOf has checked that the row table lies inside the page: its entries are read
    // directly. A live row's bounds must be sound; a deleted row with senseless bounds is kept
    // empty.
    const std::size_t tableEnd = rowTableEnd(count);
    const std::uint8_t* entries = bytes_ + data::kRowTableOffset;
    std::vector<RowExtent> extents(count);
    std::size_t total = 0;
    for (unsigned r = 0; r < count; ++r) {
        if (r == row) {
            total += size;
            continue;
        }
        const std::uint16_t entry = readU16(entries + data::kRowEntrySize * r);
        const std::size_t start = entry & data::kRowOffsetMask;
        const std::size_t end =
            r == 0 ? format::kPageSize : (readU16(entries + data::kRowEntrySize * (r - 1)) & data::kRowOffsetMask);
        if (start < tableEnd || start > end || end > format::kPageSize) {
            if ((entry & data::kRowDeletedFlag) == 0)
                page_.damaged("row " + std::to_string(r) + " has impossible bounds " + std::to_string(start) + " to "
                              + std::to_string(end));
            continue;
        }
        extents[r] = RowExtent{start, end};
        total += end - start;
    }
    // Comes before the first write to the page. A total that exactly fills the page still fits.
    if (tableEnd + total > format::kPageSize)
        return false;
    // A row's new place can overlap the old bytes of a row not yet copied, so the layout is built
    // apart from the page. This also allows replacement to point into the page itself.
    std::uint8_t laidOut[format::kPageSize];
    std::vector<std::uint16_t> entryOf(count);
    std::size_t position = format::kPageSize;
    for (unsigned r = 0; r < count; ++r) {
        // A deleted row skipped above has an empty extent: it takes no bytes, but it gets a sound
        // offset and keeps its flags.
        const std::uint8_t* from = r == row ? replacement : bytes_ + extents[r].start;
        const std::size_t length = r == row ? size : extents[r].size();
        position -= length;
        std::memcpy(laidOut + position, from, length);
        const std::uint16_t rowFlagBits =
            r == row ? flags : std::uint16_t(readU16(entries + data::kRowEntrySize * r) & ~data::kRowOffsetMask);
        entryOf[r] = static_cast<std::uint16_t>(position | rowFlagBits);
    }
    std::fill(bytes_ + tableEnd, bytes_ + position, std::uint8_t(0));
    // Only the part from position on was filled in laidOut. The entries are written last because
    // the loop above still reads the old flags from them.
    std::memcpy(bytes_ + position, laidOut + position, format::kPageSize - position);
    for (unsigned r = 0; r < count; ++r)
        setEntry(r, entryOf[r]);
    setU16(data::kFreeSpaceOffset, static_cast<std::uint16_t>(position - tableEnd));
    return true;
}

void DataPageEditor::addRowFlags(unsigned row, std::uint16_t flags)
{
    TAMSEL_DEBUG_ASSERT(row < rowCountOf(page_));
    setEntry(row, static_cast<std::uint16_t>(rowEntry(page_, row) | flags));
}

void DataPageEditor::removeRowFlags(unsigned row, std::uint16_t flags)
{
    TAMSEL_DEBUG_ASSERT(row < rowCountOf(page_));
    // An offset bit among the flags would move this row's start and the next row's end.
    setEntry(row, static_cast<std::uint16_t>(rowEntry(page_, row) & ~flags));
}

void DataPageEditor::overwriteInRow(unsigned row, std::size_t offset, const std::uint8_t* bytes, std::size_t size)
{
    const RowExtent extent = rowExtent(page_, row);
    // Two comparisons are used so that offset + size cannot wrap. In a 10-byte row, offset 8
    // leaves room for 2 bytes. The length stays the same, so neither the entries nor the
    // free-space field need a change.
    if (offset > extent.size() || size > extent.size() - offset)
        page_.damaged("row " + std::to_string(row) + " is too short for the " + std::to_string(size) +
                      " bytes written into it");
    std::memcpy(bytes_ + extent.start + offset, bytes, size);
}

} // namespace tamsel::jet
