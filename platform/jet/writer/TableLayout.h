#pragma once
// Table definitions the writer makes: from a list of new columns to the column layout of a
// row (numbers, fixed offsets, variable slots) and to the bytes of the TDEF page(s).
//
// TDEF bytes the writer produces (Jet 4; offsets from the start of the definition data,
// which begins at page offset 8 and continues after the 8-byte header of each next page):
//   header (55 bytes: length, tag, row count, autonumber, ... usage-map pointers), then
//   per column a 25-byte block, then per column its name (2-byte byte length + UCS-2),
//   no indexes, then per long-value column (memo, OLE) a 10-byte entry: column number and
//   the data pointers of the usage maps of its long-value pages; then an entry with
//   column number 0xFFFF and zeros.

#include "platform/jet/Types.h"
#include "platform/jet/writer/PageFile.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tamsel::jet::writer {

// A column of a table being created.
struct NewColumn {
    std::string name;                 // UTF-8
    format::ColumnType type = format::ColumnType::Text;
    std::uint16_t size = 0;           // text: characters (0 = 255); binary: bytes (0 = 255)
    bool nullable = true;
    bool autoNumber = false;          // Long only
    std::uint8_t extraFlags = 0;      // further format::ColumnFlag bits (system tables)
    std::uint8_t precision = 18;      // Decimal only
    std::uint8_t scale = 0;
};

// An index to make over a table's rows.
struct NewIndex {
    std::string name;
    std::vector<std::pair<std::string, bool>> columns;   // column name, ascending
    bool unique = false;
    bool primaryKey = false;                             // unique, and no column may be null
};

struct NewTable {
    std::string name;
    std::vector<NewColumn> columns;
    std::vector<NewIndex> indexes;    // made with the table, in its transaction
};

// Checks names, types and sizes and lays the columns out; PlatformError naming the table
// and column when something does not fit Jet 4.
TableDefinition layOutTable(const NewTable& table, bool systemTable);

// Checks a table or column name against what Access accepts.
void checkObjectName(const std::string& name, const char* what);

// What in a definition read from a file would make rows written by it unsound: a column
// outside the null mask, two columns on one bit or one variable slot, a fixed column of a type
// without a fixed size, a variable slot past the definition's count. Empty when rows can be
// written by it.
std::string rowLayoutProblem(const TableDefinition& table);

// The layout of a copy of a table read from a file (compaction): the original's own (column
// numbers, slots, offsets, flags, sort orders) where rows can be written by it, else its
// columns laid out anew. No indexes, no rows; the autonumber given last is kept. PlatformError
// naming the table and column for a type the writer cannot write.
TableDefinition layOutCopy(const TableDefinition& original);

// The definition data (without page headers) of a table.
std::vector<std::uint8_t> encodeDefinition(const TableDefinition& table, const std::vector<LongValueMaps>& longValueMaps);

// Splits definition data over TDEF pages; pages.size() is how many it needs. next lists the
// page numbers to use for the continuation pages (pages.size() - 1 of them).
std::vector<Page> definitionPages(const std::vector<std::uint8_t>& definition, const std::vector<std::uint32_t>& continuationPages);
// How many TDEF pages definition data of this size takes.
std::size_t definitionPageCount(std::size_t definitionSize);

} // namespace tamsel::jet::writer
