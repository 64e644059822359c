#pragma once
// The row table of data pages (and long-value pages), read and changed through the checked
// page: one codec for the reader and the writer. A row count the page cannot hold, or a row
// offset outside the rows' area, is damage, reported naming the file and the page; asking for
// a row the page does not have is the caller's fault.
//
// Layout (see Format.h): a row-offset table after the page header, one 2-byte entry per row
// (offset in the low 13 bits, flags above), rows stored from the end of the page towards its
// head; a row runs from its offset to the offset of the row before it (row 0 to the page end).

#include "platform/jet/PageReader.h"
#include "platform/jet/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tamsel::jet {

// The most rows a page holds: the row number of a data pointer is one byte.
inline constexpr unsigned kMaxRowsPerPage = 255;

// Number of rows the page's row table declares; damage when the table would not fit the page.
unsigned rowCountOf(const Page& page);
// The entry of row number row (row below rowCountOf(page)).
std::uint16_t rowEntry(const Page& page, unsigned row);
// The flag bits of row number row's entry (format::data::kRow*Flag).
std::uint16_t rowFlags(const Page& page, unsigned row);

// Where a row's bytes lie in its page.
struct RowExtent {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - start; }
};
// The extent of row number row of a page with rowCount rows (rowCountOf(page)); damage when it
// reaches into the row table, past the page or before its own start.
RowExtent rowExtent(const Page& page, unsigned row, unsigned rowCount);
RowExtent rowExtent(const Page& page, unsigned row);

// The data pointer stored in an overflow-pointer row.
RowAddress overflowTarget(const Page& page, unsigned row);

// Free bytes between the row table and the rows (every live row's start checked).
std::size_t freeSpaceOf(const Page& page);
// True when a row of size bytes (and its entry) fits on the page.
bool hasRoomFor(const Page& page, std::size_t size);

// A data page held in writable memory, changed in place. Every read of what is already on the
// page goes through the checked page, so a page someone else wrote cannot steer a write
// outside it.
class DataPageEditor {
public:
    DataPageEditor(std::uint8_t* bytes, std::uint32_t number, const std::string* fileName)
        : bytes_(bytes), page_(bytes, number, fileName) {}

    const Page& page() const { return page_; }

    // Makes the bytes an empty data page owned by owner (a TDEF page, or "LVAL").
    void initialise(const std::uint8_t owner[4]);
    // Adds a row (the caller has checked hasRoomFor) and returns its number.
    unsigned appendRow(const std::uint8_t* row, std::size_t size, std::uint16_t flags);
    // Lays the rows out again with row number row replaced by bytes and flags; false, with the
    // page unchanged, when they do not fit.
    bool replaceRow(unsigned row, const std::uint8_t* bytes, std::size_t size, std::uint16_t flags);
    // Adds flag bits to, or removes them from, row number row's entry.
    void addRowFlags(unsigned row, std::uint16_t flags);
    void removeRowFlags(unsigned row, std::uint16_t flags);
    // Overwrites size bytes inside row number row, from offset in the row.
    void overwriteInRow(unsigned row, std::size_t offset, const std::uint8_t* bytes, std::size_t size);

private:
    void setEntry(unsigned row, std::uint16_t entry);
    void setU16(std::size_t offset, std::uint16_t value);

    std::uint8_t* bytes_;
    Page page_;
};

} // namespace tamsel::jet
