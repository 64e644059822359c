/*
 * Composes pages as fixed-size byte vectors and joins them so that a page's position in the result
 * is its number. image() sits on top: it puts a definition page, two table definitions, the
 * catalog rows and the usage maps in front of the pages the caller made with dataPage() and row().
 * Definitions reach their data pages through map rows named by page and row number, so the page
 * constants, the push order in image() and the order of the map rows have to change together. No
 * state is kept between calls, and callers keep rows and names small enough for one page.
 */
#pragma once
// Builds small Jet 4 images byte by byte for the reader's tests: a definition page, a catalog
// (MSysObjects) and one table "T" whose rows the test lays out itself.

#include "platform/jet/Format.h"
#include "platform/jet/PageReader.h"
#include "platform/jet/Text.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tamsel::jet::testing {

namespace fmt = tamsel::jet::format;
using Bytes = std::vector<std::uint8_t>;

// Low byte first, written over bytes that already exist: the buffer must reach at + 1, as it never
// grows here. The append functions below are the ones that extend a buffer.
inline void put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
inline void append16(Bytes& b, std::uint16_t v) { b.push_back(std::uint8_t(v)); b.push_back(std::uint8_t(v >> 8)); }
inline void append32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}
// Goes through uint8_t so that a char above 0x7F is not sign-extended. "Ab" becomes 41 00 62 00.
inline Bytes ucs2(const std::string& ascii)
{
    Bytes out;
    for (char c : ascii)
        append16(out, std::uint8_t(c));
    return out;
}

// What a test may vary on the definition page; a test changes one field and leaves the others at
// their defaults.
struct HeaderSpec {
    std::uint8_t version = fmt::definition::kVersionJet4;
    std::string engine = fmt::definition::kJetEngineName;
    std::u16string password;
    std::uint32_t databaseKey = 0;
    // Stored in full as a double, while its whole days also mask the password, so changing it
    // changes the password bytes too.
    double creationDate = 40000.5;
};

// Fills the masked fields in a separate block in the clear, masks the block as a whole, then
// copies it into the page. The engine name and the version stay outside the block and readable.
inline Bytes definitionPage(const HeaderSpec& newTable = {})
{
    namespace def = fmt::definition;
    Bytes page(fmt::kPageSize, 0);
    page[0] = 0;
    // A longer engine name is cut to the field; a shorter one leaves zeros behind it.
    std::memcpy(&page[def::kEngineNameOffset], newTable.engine.data(), std::min(newTable.engine.size(), def::kEngineNameSize));
    page[def::kVersionOffset] = newTable.version;
    Bytes block(def::kMaskedSize, 0);
    // The format constants count from the start of the page, the block starts at kMaskedOffset.
    auto at = [&](std::size_t offset) { return offset - def::kMaskedOffset; };
    put16(block, at(def::kCodePageOffset), 1252);
    put32(block, at(def::kDatabaseKeyOffset), newTable.databaseKey);
    put32(block, at(def::kSortOrderOffset), 0x409);
    // The double is stored as its raw 64 bits, low half first; memcpy reads them without breaking
    // aliasing rules.
    std::uint64_t dateBits;
    std::memcpy(&dateBits, &newTable.creationDate, 8);
    put32(block, at(def::kCreationDateOffset), std::uint32_t(dateBits));
    put32(block, at(def::kCreationDateOffset) + 4, std::uint32_t(dateBits >> 32));
    // The cast drops the time of day: 40000.5 gives 40000, or 0x9C40, whose bytes in order are 40
    // 9C 00 00.
    const std::uint32_t days = std::uint32_t(std::int32_t(newTable.creationDate));
    // Two bytes per character, low byte first, each XORed with the day bytes repeated every four.
    // With the default date 'a' (61 00) is stored as 21 9C. Past the end of the password the plain
    // byte is 0, so the day bytes themselves are stored, and an empty password still fills the
    // field.
    for (std::size_t i = 0; i < def::kPasswordSize; ++i) {
        std::uint8_t byte = 0;
        if (i / 2 < newTable.password.size())
            byte = std::uint8_t(newTable.password[i / 2] >> (8 * (i % 2)));
        block[at(def::kPasswordOffset) + i] = byte ^ std::uint8_t(days >> (8 * (i % 4)));
    }
    // RC4 XORs a key stream over the block, so the same call masks and unmasks. It has to come
    // after the last field is set, since the stream depends on the position in the whole block.
    applyRc4(def::kHeaderMaskKey, sizeof def::kHeaderMaskKey, block.data(), block.size());
    std::memcpy(&page[def::kMaskedOffset], block.data(), block.size());
    return page;
}

// A data page holding rows laid from the end of the page; flags are OR-ed into each entry.
inline Bytes dataPage(std::uint32_t owner, const std::vector<Bytes>& rows, const std::vector<std::uint16_t>& flags = {})
{
    Bytes page(fmt::kPageSize, 0);
    page[0] = std::uint8_t(fmt::PageType::Data);
    page[1] = 1;
    put32(page, fmt::data::kOwnerOffset, owner);
    put16(page, fmt::data::kRowCountOffset, std::uint16_t(rows.size()));
    // Rows grow down from the page end while the row table grows up, so both must fit between
    // them. On a 4096-byte page, rows of 10 and 20 bytes start at 4086 and 4066.
    std::size_t end = fmt::kPageSize;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t start = end - rows[i].size();
        std::memcpy(&page[start], rows[i].data(), rows[i].size());
        // Entry i holds where row i starts, with flags in the bits above the offset. Rows beyond
        // the end of the flags list get none, so a test passes only as many as it needs.
        put16(page, fmt::data::kRowTableOffset + 2 * i,
              std::uint16_t(start | (i < flags.size() ? flags[i] : 0)));
        end = start;
    }
    return page;
}

// An ordinary data page whose owner field holds the long value marker in place of a table's page
// number.
inline Bytes longValuePage(const std::vector<Bytes>& rows)
{
    Bytes page = dataPage(0, rows);
    std::memcpy(&page[fmt::data::kOwnerOffset], fmt::data::kLongValueOwner, 4);
    return page;
}

// An inline usage map row covering pages from first.
inline Bytes usageMapRow(std::uint32_t first, const std::vector<std::uint32_t>& pages)
{
    // 64 bitmap bytes cover 512 pages, so each page given must lie from first to first + 511.
    Bytes row(fmt::usagemap::kInlineBitmapOffset + 64, 0);
    row[0] = fmt::usagemap::kInline;
    put32(row, fmt::usagemap::kInlineStartOffset, first);
    // One bit per page, lowest bit first: with first 0, page 10 sets bit 2 of byte 1.
    for (std::uint32_t page : pages)
        row[fmt::usagemap::kInlineBitmapOffset + (page - first) / 8] |= std::uint8_t(1u << ((page - first) % 8));
    return row;
}

// One column as tdefPage() writes it. Without the Fixed flag, as by default, it is a variable
// column found through varIndex; with it, fixedOffset says where the value lies.
struct ColumnSpec {
    std::string name;
    fmt::ColumnType type;
    std::uint16_t number;
    std::uint16_t varIndex = 0;
    // Counted from the start of the fixed area, after the row's column count.
    std::uint16_t fixedOffset = 0;
    std::uint16_t length = 0;
    std::uint8_t flags = fmt::ColumnFlag::Updatable;
    std::uint8_t extFlags = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
};

// Writes a definition without indexes on a single page: the header, then a block per column, then
// the names. varSlots is the number of variable columns and has to agree with the varIndex values.
inline Bytes tdefPage(const std::vector<ColumnSpec>& columns, std::uint32_t ownedMap, std::uint16_t varSlots)
{
    namespace td = fmt::tdef;
    namespace col = fmt::column;
    Bytes page(fmt::kPageSize, 0);
    page[0] = std::uint8_t(fmt::PageType::TableDefinition);
    page[1] = 1;
    page[td::kTableTypeOffset] = td::kUserTable;
    put16(page, td::kMaxColumnsOffset, std::uint16_t(columns.size()));
    put16(page, td::kVarColumnCountOffset, varSlots);
    put16(page, td::kColumnCountOffset, std::uint16_t(columns.size()));
    // The map's page number shifted up by 8, with its row number in the low byte.
    put32(page, td::kOwnedPagesOffset, ownedMap);
    // No index is written and the index counts stay 0, so the column blocks start where index
    // statistics would otherwise stand.
    std::size_t at = td::kRealIndexStatsOffset;
    for (const ColumnSpec& c : columns) {
        page[at + col::kTypeOffset] = std::uint8_t(c.type);
        put16(page, at + col::kNumberOffset, c.number);
        put16(page, at + col::kVarIndexOffset, c.varIndex);
        put16(page, at + col::kIdOffset, c.number);
        page[at + col::kPrecisionOffset] = c.precision;
        page[at + col::kScaleOffset] = c.scale;
        page[at + col::kFlagsOffset] = c.flags;
        page[at + col::kExtFlagsOffset] = c.extFlags;
        put16(page, at + col::kFixedOffsetOffset, c.fixedOffset);
        put16(page, at + col::kLengthOffset, c.length);
        at += col::kBlockSize;
    }
    // Names follow all the blocks, in the same order, each with its length in bytes: "Id" has
    // length 4.
    for (const ColumnSpec& c : columns) {
        const Bytes name = ucs2(c.name);
        put16(page, at, std::uint16_t(name.size()));
        std::memcpy(&page[at + 2], name.data(), name.size());
        at += 2 + name.size();
    }
    // Only known once the last name is placed, which is why it is written last.
    put32(page, td::kDefinitionLengthOffset, std::uint32_t(at));
    return page;
}

// A Jet 4 row: column count, fixed area, variable values, then (from the end) the null mask,
// the count of variable columns, their offsets last-first and the end of the variable data.
inline Bytes row(std::uint16_t columnCount, const Bytes& fixed, const std::vector<Bytes>& variables,
                 const std::vector<bool>& notNull, bool withVariableTable = true)
{
    Bytes out;
    append16(out, columnCount);
    out.insert(out.end(), fixed.begin(), fixed.end());
    // Offsets count from the start of the row, including the column count. For the catalog row of
    // "T", 2 + 14 bytes put the name at 16 and the end at 18; then come 18, 16 and the count 1,
    // and a one-byte mask, 25 bytes in all.
    std::vector<std::uint16_t> offsets;
    for (const Bytes& value : variables) {
        offsets.push_back(std::uint16_t(out.size()));
        out.insert(out.end(), value.begin(), value.end());
    }
    if (withVariableTable) {
        append16(out, std::uint16_t(out.size())); // end of variable data
        for (std::size_t i = offsets.size(); i-- > 0;)
            append16(out, offsets[i]);
        append16(out, std::uint16_t(offsets.size()));
    }
    // A set bit means the column has a value; columns beyond the end of notNull stay clear and so
    // read as null. Five columns need one byte, nine need two.
    Bytes mask((columnCount + 7) / 8, 0);
    for (std::size_t i = 0; i < notNull.size(); ++i)
        if (notNull[i])
            mask[i / 8] |= std::uint8_t(1u << (i % 8));
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

// The catalog layout of the built images: page 2 MSysObjects' definition, page 3 its rows,
// page 4 the usage maps, the table "T" defined on page 5.
constexpr std::uint32_t kCatalogRowsPage = 3;
// Row 0 maps the catalog's pages, row 1 those of "T".
constexpr std::uint32_t kMapsPage = 4;
// Also the Id of "T" in the catalog, which is how its definition is found.
constexpr std::uint32_t kTablePage = 5;

// The fixed offsets 0, 4, 8 and 10 must match what catalogRow() writes; Name is the one variable
// column.
inline std::vector<ColumnSpec> catalogColumns()
{
    using T = fmt::ColumnType;
    const std::uint8_t fixed = fmt::ColumnFlag::Fixed | fmt::ColumnFlag::Updatable;
    return {
        {"Id", T::Long, 0, 0, 0, 4, fixed},
        {"ParentId", T::Long, 1, 0, 4, 4, fixed},
        {"Name", T::Text, 2, 0, 0, 128},
        {"Type", T::Integer, 3, 0, 8, 2, fixed},
        {"Flags", T::Long, 4, 0, 10, 4, fixed},
    };
}

inline Bytes catalogRow(std::int32_t id, const std::string& name, std::int16_t type, std::uint32_t flags)
{
    // 4 + 4 + 2 + 4 bytes for Id, ParentId, Type and Flags.
    Bytes fixed(14, 0);
    put32(fixed, 0, std::uint32_t(id));
    put32(fixed, 4, 0x0F000000);
    put16(fixed, 8, std::uint16_t(type));
    put32(fixed, 10, flags);
    return row(5, fixed, {ucs2(name)}, {true, true, true, true, true});
}

// A whole image: catalog naming "T" (and whatever extra catalog rows are given), table T with
// the given columns, its data pages listed in tablePages (page numbers from 6 on, in order).
inline Bytes image(const std::vector<ColumnSpec>& columns, std::uint16_t varSlots, const std::vector<Bytes>& pagesFrom6,
                   const std::vector<std::uint32_t>& tableDataPages, const HeaderSpec& header = {},
                   const std::vector<Bytes>& extraCatalogRows = {})
{
    // The index in this vector is the page number, so each push below has to keep its place.
    std::vector<Bytes> pages;
    pages.push_back(definitionPage(header));
    pages.push_back(dataPage(0, {}));                                 // page 1: not read
    pages.push_back(tdefPage(catalogColumns(), (kMapsPage << 8) | 0, 1));
    std::vector<Bytes> catalogRows = {catalogRow(int(kTablePage), "T", fmt::catalog::kTypeTable, 0)};
    // Extra rows follow "T" on the same page and must fit there with it.
    catalogRows.insert(catalogRows.end(), extraCatalogRows.begin(), extraCatalogRows.end());
    pages.push_back(dataPage(2, catalogRows));
    // tableDataPages alone decides which pages belong to "T"; a page passed in pagesFrom6 but not
    // listed there is in the image without being in the table's map.
    pages.push_back(dataPage(0, {usageMapRow(0, {kCatalogRowsPage}), usageMapRow(0, tableDataPages)}));
    pages.push_back(tdefPage(columns, (kMapsPage << 8) | 1, varSlots));
    for (const Bytes& page : pagesFrom6)
        pages.push_back(page);
    Bytes out;
    for (const Bytes& page : pages)
        out.insert(out.end(), page.begin(), page.end());
    return out;
}

} // namespace tamsel::jet::testing
