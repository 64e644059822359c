#pragma once
// Rows as the writer stores them. Writing a row goes in three steps, so that nothing is
// written for a row that is refused:
//   prepareCell  checks a value against its column and turns it into the bytes the column
//                stores (validate);
//   the writer places long values on LVAL pages and gives each its 12-byte field (prepare);
//   encodeRow    lays out the row: column count, fixed area, variable area, offset table,
//                null mask (write).

#include "platform/jet/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tamsel::jet::writer {

struct PreparedCell {
    bool isNull = true;
    bool boolean = false;             // Boolean columns: the bit of the null mask
    std::vector<std::uint8_t> bytes;  // fixed bytes, variable bytes, or a long value's content
};

// Checks value against column and converts it; PlatformError naming table, column and value.
PreparedCell prepareCell(const ColumnDefinition& column, const Value& value, const std::string& tableName);
// The same into cell, whose bytes keep their memory from one row to the next.
void prepareCellInto(const ColumnDefinition& column, const Value& value, const std::string& tableName,
                     PreparedCell& cell);

// The row bytes; cells are in the order of table.columns, long-value cells already replaced by
// their 12-byte field (plus inline data).
std::vector<std::uint8_t> encodeRow(const TableDefinition& table, const std::vector<PreparedCell>& cells);

// The largest row a data page takes: the page less its header and one row-offset entry.
inline constexpr std::size_t kMaxRowSize = format::kPageSize - format::data::kRowTableOffset - format::data::kRowEntrySize;

// Parses "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (also with a "T") into days since
// 1899-12-30; false when text is no such date.
bool parseDateText(const std::string& text, double& days);

} // namespace tamsel::jet::writer
