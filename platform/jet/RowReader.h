#pragma once
// Rows on data pages: finding a row's bytes, following rows moved to overflow pages, reading
// one column of a row, gathering long values, and the usage maps that list a table's pages.

#include "platform/jet/DataPage.h"
#include "platform/jet/PageReader.h"
#include "platform/jet/Types.h"

#include <cstdint>
#include <vector>

namespace tamsel::jet {

// A row's bytes inside its page image.
struct RowBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uint32_t page = 0;           // the page that holds the bytes (after overflow hops)
};

enum class RowState { Live, Deleted, Missing };

// Finds row number row of a data page. Live rows moved to an overflow page are followed;
// deleted rows and row numbers past the page's count are reported as such.
RowState locateRow(const PageReader& pages, const Page& page, unsigned row, RowBytes& out);
// The same for a row reached through an overflow pointer, whose deleted flag is expected.
RowState locatePointedRow(const PageReader& pages, const Page& page, unsigned row, RowBytes& out);

// The value of one column of a row (the column as defined in table).
Value readColumn(const PageReader& pages, const TableDefinition& table, const ColumnDefinition& column,
                 const RowBytes& row);
// The same into out, reusing the room of a text out already holds (scans call this per cell).
void readColumnInto(const PageReader& pages, const TableDefinition& table, const ColumnDefinition& column,
                    const RowBytes& row, Value& out);

// The bytes of a long value (memo, OLE) whose 12-byte field is at field.
Bytes readLongValue(const PageReader& pages, std::uint32_t rowPage, const std::uint8_t* field, std::size_t fieldLength);

// The pages a usage map (reached by its data pointer) marks, in ascending order; a page past the
// end of the file is damage (a truncated file).
std::vector<std::uint32_t> readUsageMap(const PageReader& pages, std::uint32_t mapPointer);

} // namespace tamsel::jet
