/*
 * Turns a list of new columns into a table definition with row positions, judges whether a
 * definition read from a file can be reused for writing rows, and serialises a definition into
 * TDEF pages. layOutCopy asks rowLayoutProblem about the existing layout and falls back to
 * layOutTable when it reports something. encodeDefinition copies the row count and usage-map
 * pointers as they stand, so they must be filled in beforehand. The size of its result gives
 * definitionPageCount the number of pages, and the caller needs the continuation page numbers in
 * hand before calling definitionPages.
 */
#include "platform/jet/writer/TableLayout.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/ColumnTypes.h"
#include "platform/jet/Text.h"
#include "platform/jet/ValueCodec.h"
#include "platform/jet/writer/Encoding.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tamsel::jet::writer {
namespace {

using format::ColumnType;

// The "General" sort order Access writes on every column.
constexpr std::uint16_t kGeneralSortOrder = 0x409;

// Folds names for the duplicate check in layOutTable. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which bytes of multi-byte UTF-8 can be where char
// is signed. In the default C locale just A to Z change, so names differing in the case of an
// accented letter count as different.
std::string lowerAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isVariable(ColumnType type) { return columnTypeFacts(type).variable; }
bool isWritableType(ColumnType type) { return columnTypeFacts(type).writable; }

} // namespace

// Throws at the first rule the name breaks. The word passed in what goes into the message as the
// kind of object, for example "table" or "column".
void checkObjectName(const std::string& name, const char* what)
{
    if (name.empty())
        throw PlatformError(std::string("A ") + what + " needs a name.");
    // A name that does not survive the trip to UTF-16 and back byte for byte is refused, because
    // encodeDefinition stores the UTF-16 form and the stored name would otherwise differ from the
    // one given.
    const std::u16string units = toUtf16(name);
    if (toUtf8(units) != name)
        throw PlatformError(std::string("The ") + what + " name '" + name + "' is not valid UTF-8 text.");
    // The limit counts UTF-16 units, not bytes or code points: an accented letter counts once
    // although it takes two bytes of UTF-8, and a character outside the basic plane counts twice.
    if (units.size() > format::tdef::kMaxNameCharacters)
        throw PlatformError(std::string("The ") + what + " name '" + name + "' is longer than " +
                            std::to_string(format::tdef::kMaxNameCharacters) + " characters.");
    if (name.front() == ' ')
        throw PlatformError(std::string("The ") + what + " name '" + name + "' begins with a blank.");
    // Brackets would break the "[name]" quoting of SQL; control characters are never names.
    // (Access also refuses . ! and ` in names; the readers of the format take them, and the
    // grid saves headers as they stand, so they are kept.)
    for (char16_t c : units) {
        if (c < 0x20 || c == '[' || c == ']')
            throw PlatformError(std::string("The ") + what + " name '" + name +
                                "' contains a character not allowed in names ([ ] or a control character).");
    }
}

// Makes one pass over the columns with two running counters, one for the fixed area of the row and
// one for the variable slots. A Long, a Text and a Double in that order get fixed offset 0,
// variable slot 0 and fixed offset 4. The usage-map pointers are not set here.
TableDefinition layOutTable(const NewTable& table, bool systemTable)
{
    checkObjectName(table.name, "table");
    if (table.columns.empty())
        throw PlatformError("The table '" + table.name + "' needs at least one column.");
    if (table.columns.size() > format::tdef::kMaxColumns)
        throw PlatformError("The table '" + table.name + "' has more than " +
                            std::to_string(format::tdef::kMaxColumns) + " columns.");

    TableDefinition out;
    out.name = table.name;
    out.isSystem = systemTable;
    // Holds the folded names, so "Id" and "ID" in one table collide.
    std::set<std::string> seen;
    std::uint16_t fixedOffset = 0;
    std::uint16_t varIndex = 0;
    bool hasAutoNumber = false;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const NewColumn& newTable = table.columns[i];
        checkObjectName(newTable.name, "column");
        if (!seen.insert(lowerAscii(newTable.name)).second)
            throw PlatformError("The table '" + table.name + "' has two columns named '" + newTable.name + "'.");
        if (!isWritableType(newTable.type))
            throw PlatformError("The column '" + newTable.name + "' of table '" + table.name +
                                "' has a type that Jet 4 tables cannot hold.");
        ColumnDefinition column;
        column.name = newTable.name;
        column.type = newTable.type;
        column.typeCode = static_cast<std::uint8_t>(newTable.type);
        // Number and id are both the position in the list, so a new table has no gaps in its
        // numbering. The column limit checked above bounds the cast.
        column.number = static_cast<std::uint16_t>(i);
        column.id = static_cast<std::uint16_t>(i);
        // An autonumber column goes without Updatable even when nullable is left at its default of
        // true.
        if (newTable.nullable && !newTable.autoNumber)
            column.flags |= format::ColumnFlag::Updatable;
        if (systemTable)
            column.flags |= format::ColumnFlag::Hidden;
        // Extra flags are added to the computed ones and cannot clear them. layOutCopy passes the
        // bits it keeps from the original this way.
        column.flags |= newTable.extraFlags;
        if (newTable.autoNumber) {
            if (newTable.type != ColumnType::Long)
                throw PlatformError("The column '" + newTable.name + "' of table '" + table.name +
                                    "': only Long columns can be autonumbers.");
            // The definition has a single lastAutoNumber counter, so it can serve one such column.
            if (hasAutoNumber)
                throw PlatformError("The table '" + table.name + "' has more than one autonumber column.");
            hasAutoNumber = true;
            column.flags |= format::ColumnFlag::AutoLong;
        }
        column.sortOrder = kGeneralSortOrder;
        switch (newTable.type) {
        case ColumnType::Text: {
            const std::uint16_t chars = newTable.size == 0 ? std::uint16_t(format::kMaxTextCharacters) : newTable.size;
            if (chars > format::kMaxTextCharacters)
                throw PlatformError("The text column '" + newTable.name + "' of table '" + table.name +
                                    "' is longer than 255 characters; use a memo column.");
            // The stored length is in bytes, two per UTF-16 unit: a size of 50 gives 100, and a
            // size of 0 stands for 255 characters and gives 510.
            column.length = static_cast<std::uint16_t>(chars * 2);
            if (!systemTable)
                column.extFlags |= format::ColumnExtFlag::CompressedUnicode;
            break;
        }
        case ColumnType::Binary: {
            const std::uint16_t bytes = newTable.size == 0 ? std::uint16_t(format::kMaxBinaryBytes) : newTable.size;
            // System tables may have binary columns of up to twice the usual limit, 510 bytes
            // instead of 255. A size of 0 still means 255 for both.
            if (bytes > format::kMaxBinaryBytes * (systemTable ? 2 : 1))
                throw PlatformError("The binary column '" + newTable.name + "' of table '" + table.name +
                                    "' is longer than 255 bytes; use an OLE column.");
            column.length = bytes;
            break;
        }
        case ColumnType::Memo:
            if (!systemTable)
                column.extFlags |= format::ColumnExtFlag::CompressedUnicode;
            break;
        case ColumnType::Numeric:
            // Scale counts digits within the precision, so precision 10 with scale 4 passes and
            // precision 4 with scale 10 is refused.
            if (newTable.precision < 1 || newTable.precision > format::kNumericMaxPrecision || newTable.scale > newTable.precision)
                throw PlatformError("The decimal column '" + newTable.name + "' of table '" + table.name +
                                    "' has a precision or scale Jet 4 does not allow.");
            column.precision = newTable.precision;
            column.scale = newTable.scale;
            break;
        // These types need no settings of their own here. As there is no default label, a compiler
        // that warns about unhandled enumerators can point out one added later.
        case ColumnType::Ole:
        case ColumnType::Boolean:
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::Guid:
        case ColumnType::Unsupported:
        case ColumnType::BigBinary:
        case ColumnType::Complex:
        case ColumnType::BigInt:
        case ColumnType::ExtDateTime:
            break;
        }
        // Variable columns take the next slot in list order and leave the fixed offset untouched.
        if (isVariable(newTable.type)) {
            column.varIndex = varIndex++;
        } else {
            column.flags |= format::ColumnFlag::Fixed;
            // A Boolean is flagged as fixed but takes no bytes in the fixed area, since Jet keeps
            // its value in the row's null mask. The running offset therefore stays put: a Boolean
            // between two Longs leaves them at offsets 0 and 4.
            if (newTable.type == ColumnType::Boolean) {
                column.length = 1;
            } else {
                column.length = static_cast<std::uint16_t>(fixedColumnSize(column));
                column.fixedOffset = fixedOffset;
                fixedOffset = static_cast<std::uint16_t>(fixedOffset + column.length);
            }
        }
        out.columns.push_back(column);
    }
    out.maxColumns = static_cast<std::uint16_t>(out.columns.size());
    out.varColumnSlots = varIndex;
    out.lastAutoNumber = 0;
    return out;
}

// Returns the first problem found as a phrase that can follow a mention of the table. layOutCopy
// looks just at whether it is empty.
std::string rowLayoutProblem(const TableDefinition& table)
{
    if (table.columns.size() > table.maxColumns)
        return "it has " + std::to_string(table.columns.size()) + " columns but room for " +
               std::to_string(table.maxColumns);
    std::set<std::uint16_t> numbers;
    std::set<std::uint16_t> slots;
    for (const ColumnDefinition& c : table.columns) {
        const std::string column = "its column '" + c.name + "' ";
        // Gaps in the numbering are fine, duplicates are not: with maxColumns 6 the numbers 0, 2
        // and 5 pass, while 6 or a second 2 is reported.
        if (c.number >= table.maxColumns || !numbers.insert(c.number).second)
            return column + "has the number " + std::to_string(c.number) + ", outside the row or taken twice";
        if (c.isFixed()) {
            // Boolean and BigBinary are exempt from the test for a type with a fixed storage size.
            if (c.type != ColumnType::Boolean && c.type != ColumnType::BigBinary && fixedStorageSize(c.type) == 0)
                return column + "is stored as fixed, which its type cannot be";
        } else if (c.varIndex >= table.varColumnSlots || !slots.insert(c.varIndex).second) {
            return column + "has the variable slot " + std::to_string(c.varIndex) + ", outside the row or taken twice";
        }
    }
    return {};
}

// Takes one of two routes, reuse or a new layout, and both leave the row count, page numbers and
// usage-map pointers at their defaults, as those describe the original's pages.
TableDefinition layOutCopy(const TableDefinition& original)
{
    // BigBinary gets past this check, but just for the route that reuses the layout; the other
    // route refuses it below.
    for (const ColumnDefinition& column : original.columns)
        if (!isWritableType(column.type) && column.type != ColumnType::BigBinary)
            throw PlatformError("The table '" + original.name + "' cannot be copied: its field '" + column.name
                                + "' has a type this engine cannot write.");
    TableDefinition out;
    if (rowLayoutProblem(original).empty()) {
        out.name = original.name;
        out.isSystem = original.isSystem;
        out.maxColumns = original.maxColumns;
        out.varColumnSlots = original.varColumnSlots;
        out.columns = original.columns;
    } else {
        // Laid out as the writer lays out columns (e.g. a text column stored as fixed becomes
        // variable); the flags the layout does not decide stay.
        NewTable table{original.name, {}};
        for (const ColumnDefinition& column : original.columns) {
            if (column.type == ColumnType::BigBinary)
                throw PlatformError("The table '" + original.name + "' cannot be copied: its field '" + column.name
                                    + "' is laid out in a way this engine cannot write.");
            NewColumn copy;
            copy.name = column.name;
            copy.type = column.type;
            copy.nullable = column.isNullable();
            // layOutTable throws for an autonumber that is not a Long, so the property is passed
            // on for Long columns alone. A GUID column keeps its AutoGuid bit through extraFlags
            // instead.
            copy.autoNumber = column.isAutoNumber() && column.type == ColumnType::Long;
            // Fixed, Hidden, Updatable and AutoLong are left out because layOutTable works them
            // out again; a stale Fixed bit would contradict a column that has become variable.
            copy.extraFlags = std::uint8_t(column.flags & (format::ColumnFlag::SecurityId | format::ColumnFlag::AutoGuid
                                                           | format::ColumnFlag::Hyperlink));
            // Text size is handed over in characters because layOutTable doubles it. Binary length
            // is capped at the limit layOutTable enforces, so a length of 600 becomes 255 in a
            // user table instead of raising an error.
            if (column.type == ColumnType::Text)
                copy.size = static_cast<std::uint16_t>(column.textCharacters());
            else if (column.type == ColumnType::Binary)
                copy.size = std::min<std::uint16_t>(column.length, std::uint16_t(format::kMaxBinaryBytes * (original.isSystem ? 2 : 1)));
            copy.precision = column.precision;
            copy.scale = column.scale;
            table.columns.push_back(std::move(copy));
        }
        // The names go through checkObjectName again here, so this route can also fail on a name.
        out = layOutTable(table, original.isSystem);
    }
    // Set after both routes, since layOutTable resets it to 0 and the copy would otherwise hand
    // out numbers already in use.
    out.lastAutoNumber = original.lastAutoNumber;
    return out;
}

std::vector<std::uint8_t> encodeDefinition(const TableDefinition& table, const std::vector<LongValueMaps>& longValueMaps)
{
    namespace td = format::tdef;
    // The definition data starts at page offset 8; fields below are written at their page
    // offsets and shifted at the end.
    constexpr std::size_t base = td::kDefinitionLengthOffset;
    ByteBuffer b;
    b.zeros(td::kRealIndexStatsOffset - base);
    // This pointer goes into the buffer's own storage and may dangle once the buffer grows, so the
    // header fields are written before the first column block is appended.
    std::uint8_t* h = b.bytes.data();
    putU32(h + td::kStructureTagOffset - base, td::kStructureTag);
    putU32(h + td::kRowCountOffset - base, table.rowCount);
    putU32(h + td::kAutoNumberOffset - base, table.lastAutoNumber);
    h[td::kAutoNumberFlagOffset - base] = 1;
    h[td::kTableTypeOffset - base] = table.isSystem ? td::kSystemTable : td::kUserTable;
    // The two counts differ when a reused layout has gaps: columns numbered 0, 2 and 5 need a
    // maxColumns of at least 6 but a column count of 3.
    putU16(h + td::kMaxColumnsOffset - base, table.maxColumns);
    putU16(h + td::kVarColumnCountOffset - base, table.varColumnSlots);
    putU16(h + td::kColumnCountOffset - base, static_cast<std::uint16_t>(table.columns.size()));
    putU32(h + td::kLogicalIndexCountOffset - base, 0);
    putU32(h + td::kRealIndexCountOffset - base, 0);
    putU32(h + td::kOwnedPagesOffset - base, table.ownedPagesMap);
    putU32(h + td::kFreePagesOffset - base, table.freePagesMap);

    for (const ColumnDefinition& c : table.columns) {
        std::uint8_t block[format::column::kBlockSize] = {};
        // The type byte read from a file takes precedence; the enum value fills in when none was
        // recorded.
        block[format::column::kTypeOffset] = c.typeCode != 0 ? c.typeCode : static_cast<std::uint8_t>(c.type);
        putU32(block + format::column::kTagOffset, td::kStructureTag);
        putU16(block + format::column::kNumberOffset, c.number);
        putU16(block + format::column::kVarIndexOffset, c.varIndex);
        putU16(block + format::column::kIdOffset, c.id);
        // Numeric columns store precision and scale instead of a sort order.
        if (c.type == format::ColumnType::Numeric) {
            block[format::column::kPrecisionOffset] = c.precision;
            block[format::column::kScaleOffset] = c.scale;
        } else {
            putU16(block + format::column::kSortOrderOffset, c.sortOrder);
        }
        block[format::column::kFlagsOffset] = c.flags;
        block[format::column::kExtFlagsOffset] = c.extFlags;
        putU16(block + format::column::kFixedOffsetOffset, c.fixedOffset);
        putU16(block + format::column::kLengthOffset, c.length);
        b.append(block, sizeof block);
    }
    // Names follow in the same order as the blocks, which is what ties a name to its column. The
    // prefix counts bytes: "Name" is written as 8 followed by 8 bytes.
    for (const ColumnDefinition& c : table.columns) {
        const std::u16string name = toUtf16(c.name);
        b.u16(static_cast<std::uint16_t>(name.size() * 2));
        b.append(ucs2Bytes(name));
    }
    for (const LongValueMaps& maps : longValueMaps) {
        b.u16(maps.columnNumber);
        b.u32(maps.ownedPagesMap);
        b.u32(maps.freePagesMap);
    }
    b.u16(td::kLongValueMapsEnd);
    b.zeros(td::kLongValueMapEntrySize - 2);
    // The total is known only now, so it goes into the first four bytes, left zero until here. It
    // includes those four bytes themselves.
    putU32(b.bytes.data(), static_cast<std::uint32_t>(b.size()));
    return b.bytes;
}

// Rounds up over the 4,088 bytes a 4,096-byte page holds after its 8-byte header: 4,088 bytes take
// one page and 4,089 take two. Empty data still takes one.
std::size_t definitionPageCount(std::size_t definitionSize)
{
    constexpr std::size_t room = format::kPageSize - format::tdef::kContinuationHeaderSize;
    return std::max<std::size_t>(1, (definitionSize + room - 1) / room);
}

// The number of the first page is not part of continuationPages. A list that is too short makes
// at() throw std::out_of_range; surplus entries are ignored.
std::vector<Page> definitionPages(const std::vector<std::uint8_t>& definition, const std::vector<std::uint32_t>& continuationPages)
{
    constexpr std::size_t header = format::tdef::kContinuationHeaderSize;
    constexpr std::size_t room = format::kPageSize - header;
    const std::size_t count = definitionPageCount(definition.size());
    std::vector<Page> pages(count);
    for (std::size_t i = 0; i < count; ++i) {
        Page& page = pages[i];
        page.fill(0);
        page[0] = static_cast<std::uint8_t>(format::PageType::TableDefinition);
        page[1] = 1;
        const std::size_t from = i * room;
        // The page count was derived from the same size, so from does not pass the end and the
        // subtraction cannot wrap.
        const std::size_t size = std::min(room, definition.size() - from);
        std::copy_n(definition.begin() + static_cast<std::ptrdiff_t>(from), size, page.begin() + header);
        // Records the bytes left unused on the page: 5,000 bytes of data fill the first page,
        // giving 0, and put 912 on the second, giving 3,176.
        putU16(page.data() + 2, static_cast<std::uint16_t>(room - size));
        // Page i points to the page after it, whose number is entry i of the list; 0 ends the
        // chain.
        putU32(page.data() + format::tdef::kNextPageOffset, i + 1 < count ? continuationPages.at(i) : 0);
    }
    return pages;
}

} // namespace tamsel::jet::writer
