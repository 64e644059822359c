#pragma once
// The Jet 4 file format (Access 2000 to 2003 .mdb): every offset, size and limit the engine
// uses, grouped by page kind. No other file of the engine hard-codes a position in a page.
//
// A file is a sequence of 4096-byte pages. The first byte of a page names its kind:
//
//   0x00  definition page   page 0 only: engine name, format version, the masked header block
//                           (code page, sort order, database key, password, creation date)
//   0x01  data page         rows of one table, stored from the end of the page towards its
//                           head, found through a row-offset table after the header; long-value
//                           (LVAL) pages are data pages whose owner field reads "LVAL"
//   0x02  table definition  (TDEF) columns, indexes, usage-map pointers of one table; may
//                           continue on further TDEF pages through next_pg
//   0x03  index node page   interior page of an index B-tree
//   0x04  index leaf page   leaf page of an index B-tree
//   0x05  usage-map page    bitmap of pages, reached from a reference usage map
//
// Pointers to rows ("data pointers") are 4 bytes: the row number in the low byte and the page
// number in the upper three. Integers are little-endian except inside index keys.
// Text is UCS-2 little-endian, or its compressed form (marker 0xFF 0xFE, see text below).
//
// Source of these facts: HACKING.md of the mdbtools project, checked against real files.

#include <cstddef>
#include <cstdint>

namespace tamsel::jet::format {

inline constexpr std::size_t kPageSize = 4096;
// The largest page number a 3-byte page field of a data pointer can hold.
inline constexpr std::uint32_t kMaxPageNumber = 0x00FFFFFF;

enum class PageType : std::uint8_t {
    Definition = 0x00,
    Data = 0x01,
    TableDefinition = 0x02,
    IndexNode = 0x03,
    IndexLeaf = 0x04,
    UsageMap = 0x05,
};

// Data pointer: row number in the low byte, page number in the upper three.
inline constexpr std::uint32_t kPointerRowMask = 0xFF;
inline constexpr unsigned kPointerPageShift = 8;

// ---------------------------------------------------------------------------------------------
// Definition page (page 0)
//
//   offset  size  field
//   0x00    1     page type 0x00
//   0x04    15    engine name: "Standard Jet DB" (Jet 3/4), "Standard ACE DB" (Access 2007+)
//   0x14    1     format version: 0 Jet 3, 1 Jet 4, 2.. ACE (Access 2007 and later)
//   0x18    128   masked block: XOR with the RC4 key stream of kHeaderMaskKey
//     0x3C  2       default code page
//     0x3E  4       database key; non-zero = every other page is encoded
//     0x42  40      database password, UCS-2, also XOR-ed with the creation-date mask
//     0x6E  4       default sort order (collation)
//     0x72  8       creation date (a date/time double); (int32) of it, little-endian,
//                   repeated, is the password mask
// ---------------------------------------------------------------------------------------------
namespace definition {
inline constexpr std::size_t kEngineNameOffset = 0x04;
inline constexpr std::size_t kEngineNameSize = 15;
inline constexpr std::size_t kVersionOffset = 0x14;
inline constexpr std::size_t kMaskedOffset = 0x18;
inline constexpr std::size_t kMaskedSize = 128;
inline constexpr std::size_t kCodePageOffset = 0x3C;
inline constexpr std::size_t kDatabaseKeyOffset = 0x3E;
inline constexpr std::size_t kPasswordOffset = 0x42;
inline constexpr std::size_t kPasswordSize = 40;
inline constexpr std::size_t kSortOrderOffset = 0x6E;
inline constexpr std::size_t kCreationDateOffset = 0x72;
// The RC4 key of the masked block: a constant of the file format, the same in every file.
inline constexpr std::uint8_t kHeaderMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};

inline constexpr std::uint8_t kVersionJet3 = 0x00;
inline constexpr std::uint8_t kVersionJet4 = 0x01;
// Codes from 0x02 up are the ACE formats of Access 2007 and later.
inline constexpr std::uint8_t kVersionAceFirst = 0x02;

inline constexpr char kJetEngineName[] = "Standard Jet DB";
inline constexpr char kAceEngineName[] = "Standard ACE DB";
} // namespace definition

// ---------------------------------------------------------------------------------------------
// Data page (and long-value page)
//
//   offset  size  field
//   0       1     page type 0x01
//   1       1     constant 1
//   2       2     free space in the page
//   4       4     owner: TDEF page number of the table, or "LVAL" on a long-value page
//   8       4     write time stamp (usually 0)
//   12      2     number of rows on the page
//   14      2*n   row-offset table, one entry per row:
//                   bits 0-12 offset of the row's first byte; 0x4000 the row is a pointer to
//                   a row moved to an overflow page; 0x8000 deleted
//
// Rows run from their offset to the byte before the previous row's offset (row 0 to the end
// of the page).
// ---------------------------------------------------------------------------------------------
namespace data {
inline constexpr std::size_t kFreeSpaceOffset = 2;
inline constexpr std::size_t kOwnerOffset = 4;
inline constexpr std::size_t kRowCountOffset = 12;
inline constexpr std::size_t kRowTableOffset = 14;
inline constexpr std::size_t kRowEntrySize = 2;
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr std::uint16_t kRowOverflowFlag = 0x4000;
inline constexpr std::uint16_t kRowDeletedFlag = 0x8000;
inline constexpr std::uint8_t kLongValueOwner[4] = {'L', 'V', 'A', 'L'};
// Free space of an empty data page: the page less its header.
inline constexpr std::size_t kEmptyFreeSpace = kPageSize - kRowTableOffset;
} // namespace data

// ---------------------------------------------------------------------------------------------
// Row (Jet 4)
//
//   from the start              from the end
//   0   2   column count        end-1..   null mask, (count + 7) / 8 bytes, bit i = column
//   2   n   fixed columns                 number i, 1 = not null (a boolean's value itself)
//   ..  n   variable columns    before    2 bytes: number of variable columns (var_len)
//                               before    var_len * 2 bytes: offsets from the row start of
//                                         each variable column, stored last-first
//                               before    2 bytes: end of variable data (eod)
//
// A row has every fixed column of its table definition but may have fewer variable ones
// (rows are not rewritten when columns are added). A column whose number is not below the
// row's column count is null.
// ---------------------------------------------------------------------------------------------
namespace row {
inline constexpr std::size_t kColumnCountSize = 2;
inline constexpr std::size_t kFixedDataOffset = 2;
inline constexpr std::size_t kVarCountSize = 2;
inline constexpr std::size_t kVarEntrySize = 2;
inline constexpr std::size_t kEndOfDataSize = 2;
// The smallest row a data page can hold.
inline constexpr std::size_t kMinRowSize = 4;
} // namespace row

// ---------------------------------------------------------------------------------------------
// Table definition page (TDEF), Jet 4
//
//   offset  size  field
//   0       1     page type 0x02
//   1       1     constant 1
//   2       2     free space
//   4       4     next TDEF page of this definition (0 = none); continuation pages carry
//                 only this 8-byte header before their share of the definition bytes
//   8       4     length of the definition data
//   12      4     structure tag
//   16      4     number of rows
//   20      4     next autonumber value
//   24      1     autonumber flag
//   28      4     autonumber of complex columns
//   40      1     table type: 0x4E user, 0x53 system
//   41      2     max columns (including deleted ones)
//   43      2     number of variable-column slots
//   45      2     number of columns
//   47      4     number of logical indexes
//   51      4     number of physical indexes
//   55      4     data pointer to the usage map of the table's pages
//   59      4     data pointer to the usage map of its pages with free space
//   63            then, in order:
//                 physical index statistics   kRealIndexStatSize each
//                 column blocks               kColumnBlockSize each (see column)
//                 column names                2-byte byte length + UCS-2 name, each
//                 physical index blocks       kRealIndexBlockSize each (see index)
//                 logical index blocks        kLogicalIndexBlockSize each
//                 logical index names         2-byte byte length + UCS-2 name, each
//                 variable-column usage maps  until a column number 0xFFFF
// ---------------------------------------------------------------------------------------------
namespace tdef {
inline constexpr std::size_t kNextPageOffset = 4;
inline constexpr std::size_t kContinuationHeaderSize = 8;
inline constexpr std::size_t kDefinitionLengthOffset = 8;
inline constexpr std::size_t kRowCountOffset = 16;
inline constexpr std::size_t kAutoNumberOffset = 20;
inline constexpr std::size_t kTableTypeOffset = 40;
inline constexpr std::size_t kMaxColumnsOffset = 41;
inline constexpr std::size_t kVarColumnCountOffset = 43;
inline constexpr std::size_t kColumnCountOffset = 45;
inline constexpr std::size_t kLogicalIndexCountOffset = 47;
inline constexpr std::size_t kRealIndexCountOffset = 51;
inline constexpr std::size_t kOwnedPagesOffset = 55;
inline constexpr std::size_t kFreePagesOffset = 59;
inline constexpr std::size_t kRealIndexStatsOffset = 63;
inline constexpr std::size_t kRealIndexStatSize = 12;
inline constexpr std::size_t kNameLengthSize = 2;
// The structure tag at offset 12, repeated at the head of each column block.
inline constexpr std::size_t kStructureTagOffset = 12;
inline constexpr std::uint32_t kStructureTag = 1625;
inline constexpr std::size_t kAutoNumberFlagOffset = 24;
// Entries of the variable-column usage-map list at the end of a definition: 2-byte column
// number, then the data pointers of its owned-pages and free-pages maps; the list ends with
// an entry whose column number is kLongValueMapsEnd.
inline constexpr std::size_t kLongValueMapEntrySize = 10;
inline constexpr std::uint16_t kLongValueMapsEnd = 0xFFFF;

inline constexpr std::uint8_t kUserTable = 0x4E;
inline constexpr std::uint8_t kSystemTable = 0x53;

// Limits of Access: columns per table, indexes per table, characters of a name.
inline constexpr std::size_t kMaxColumns = 255;
inline constexpr std::size_t kMaxIndexes = 32;
inline constexpr std::size_t kMaxNameCharacters = 64;
} // namespace tdef

// ---------------------------------------------------------------------------------------------
// Column block inside a TDEF (25 bytes)
//
//   offset  size  field
//   0       1     column type (ColumnType)
//   1       4     structure tag
//   5       2     column number (counts deleted columns; the bit of the null mask)
//   7       2     index in the row's variable-offset table (variable columns)
//   9       2     column id
//   11      2     misc: precision (11) and scale (12) of numeric columns; sort order of text
//   13      2     misc_ext: collation variant, sort-order version
//   15      1     flags (ColumnFlag)
//   16      1     extended flags (ColumnExtFlag)
//   17      4     unknown, zero
//   21      2     offset of a fixed column in the row's fixed area
//   23      2     length (bytes; text: 2 per character; 0 for memo and OLE)
// ---------------------------------------------------------------------------------------------
namespace column {
inline constexpr std::size_t kBlockSize = 25;
inline constexpr std::size_t kTypeOffset = 0;
inline constexpr std::size_t kTagOffset = 1;
inline constexpr std::size_t kNumberOffset = 5;
inline constexpr std::size_t kVarIndexOffset = 7;
inline constexpr std::size_t kIdOffset = 9;
inline constexpr std::size_t kPrecisionOffset = 11;
inline constexpr std::size_t kScaleOffset = 12;
inline constexpr std::size_t kSortOrderOffset = 11;
inline constexpr std::size_t kFlagsOffset = 15;
inline constexpr std::size_t kExtFlagsOffset = 16;
inline constexpr std::size_t kFixedOffsetOffset = 21;
inline constexpr std::size_t kLengthOffset = 23;
} // namespace column

// Column type codes.
enum class ColumnType : std::uint8_t {
    Unsupported = 0x00, // not a file code: stands for any code the engine does not know
    Boolean = 0x01,     // in the null mask, no data bytes
    Byte = 0x02,        // 1 byte, unsigned
    Integer = 0x03,     // 2 bytes, signed
    Long = 0x04,        // 4 bytes, signed (autonumber with ColumnFlag::AutoLong)
    Currency = 0x05,    // 8 bytes, signed, units of 1/10000
    Single = 0x06,      // 4 bytes IEEE
    Double = 0x07,      // 8 bytes IEEE
    DateTime = 0x08,    // 8 bytes IEEE: days since 1899-12-30, fraction = time of day
    Binary = 0x09,      // variable, up to 255 bytes
    Text = 0x0A,        // variable, up to 255 characters
    Ole = 0x0B,         // long value, bytes
    Memo = 0x0C,        // long value, text
    Guid = 0x0F,        // 16 bytes
    Numeric = 0x10,     // 17 bytes: sign byte (0x80 = negative), 16-byte magnitude
    BigBinary = 0x11,   // fixed binary longer than 255 bytes
    Complex = 0x12,     // 4 bytes: key of a complex column's values (ACE only)
    BigInt = 0x13,      // 8 bytes signed (ACE only)
    ExtDateTime = 0x14, // 42 ASCII bytes (ACE only)
};

// The type for a code read from a file; unknown codes become ColumnType::Unsupported.
constexpr ColumnType columnTypeFromCode(std::uint8_t code)
{
    switch (code) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0F: case 0x10: case 0x11: case 0x12:
    case 0x13: case 0x14:
        return static_cast<ColumnType>(code);
    default:
        return ColumnType::Unsupported;
    }
}

// Byte sizes of fixed-length types in the row's fixed area.
inline constexpr std::size_t kNumericSize = 17;
inline constexpr std::size_t kGuidSize = 16;
inline constexpr std::size_t kExtDateTimeSize = 42;
inline constexpr std::size_t kMaxTextCharacters = 255;
inline constexpr std::size_t kMaxBinaryBytes = 255;
inline constexpr std::uint8_t kNumericNegative = 0x80;
inline constexpr std::size_t kNumericMaxPrecision = 28;

// Column flags (column block offset 15).
namespace ColumnFlag {
inline constexpr std::uint8_t Fixed = 0x01;
inline constexpr std::uint8_t Updatable = 0x02; // "can be null" in practice: Access sets it on nullable columns
inline constexpr std::uint8_t AutoLong = 0x04;
inline constexpr std::uint8_t Hidden = 0x10;
inline constexpr std::uint8_t SecurityId = 0x20;
inline constexpr std::uint8_t AutoGuid = 0x40;
inline constexpr std::uint8_t Hyperlink = 0x80;
} // namespace ColumnFlag

// Extended column flags (column block offset 16).
namespace ColumnExtFlag {
inline constexpr std::uint8_t CompressedUnicode = 0x01;
inline constexpr std::uint8_t ComplexForeignKey = 0x08;
inline constexpr std::uint8_t Calculated = 0xC0;
} // namespace ColumnExtFlag

// ---------------------------------------------------------------------------------------------
// Index blocks inside a TDEF
//
// Physical index block (52 bytes)      Logical index block (28 bytes)
//   0   4   structure tag                0   4   structure tag
//   4   30  10 x (2-byte column number   4   4   index number
//           0xFFFF = none, 1-byte        8   4   physical index it uses
//           order 1 = ascending)         12  1   type of the related table (foreign keys)
//   34  4   usage map pointer            13  4   related index number (-1 = none)
//   38  4   first index page             17  4   related table's TDEF page
//   42  4   unknown                      21  1   cascade updates
//   46  1   flags (IndexFlag)            22  1   cascade deletes
//   47  1   complex index                23  1   index type: 1 primary key, 2 foreign key
//   48  4   unknown                      24  4   unknown
// ---------------------------------------------------------------------------------------------
namespace index {
inline constexpr std::size_t kRealBlockSize = 52;
inline constexpr std::size_t kRealColumnsOffset = 4;
inline constexpr std::size_t kRealColumnSlots = 10;
inline constexpr std::size_t kRealColumnSlotSize = 3;
inline constexpr std::size_t kRealUsageMapOffset = 34;
inline constexpr std::size_t kRealFirstPageOffset = 38;
inline constexpr std::size_t kRealFlagsOffset = 46;
inline constexpr std::uint16_t kNoColumn = 0xFFFF;
inline constexpr std::uint8_t kAscending = 0x01;

inline constexpr std::size_t kLogicalBlockSize = 28;
inline constexpr std::size_t kLogicalNumberOffset = 4;
inline constexpr std::size_t kLogicalRealIndexOffset = 8;
inline constexpr std::size_t kLogicalRelatedTableTypeOffset = 12;
inline constexpr std::size_t kLogicalRelatedIndexOffset = 13;
inline constexpr std::size_t kLogicalRelatedTableOffset = 17;
inline constexpr std::size_t kLogicalCascadeUpdatesOffset = 21;
inline constexpr std::size_t kLogicalCascadeDeletesOffset = 22;
inline constexpr std::size_t kLogicalTypeOffset = 23;

inline constexpr std::uint8_t kTypeNormal = 0x00;
inline constexpr std::uint8_t kTypePrimaryKey = 0x01;
inline constexpr std::uint8_t kTypeForeignKey = 0x02;
} // namespace index

namespace IndexFlag {
inline constexpr std::uint8_t Unique = 0x01;
inline constexpr std::uint8_t IgnoreNulls = 0x02;
inline constexpr std::uint8_t Required = 0x08;
inline constexpr std::uint8_t Jet4 = 0x80; // set by Access 2000 and later on every index
} // namespace IndexFlag

// ---------------------------------------------------------------------------------------------
// Index pages (0x03 node, 0x04 leaf), Jet 4
//
//   offset  size  field
//   0       1     page type
//   1       1     constant 1
//   2       2     free space
//   4       4     TDEF page of the table
//   8       4     write time stamp
//   12      4     previous page at this level
//   16      4     next page at this level
//   20      4     tail leaf page
//   24      2     length of the prefix shared by every entry of the page
//   26      1     level (0 = leaf)
//   0x1B          bitmap of entry starts (bit n = an entry starts n bytes after 0x1E0)
//   0x1E0         first entry
//
// An entry: per key column a flag byte (0x7F ascending, 0x80 descending, 0x00/0xFF null)
// and the key bytes, then the 3-byte big-endian page and 1-byte row of the data row; node
// entries add the 4-byte big-endian child page.
// ---------------------------------------------------------------------------------------------
namespace indexpage {
inline constexpr std::size_t kFreeSpaceOffset = 2;
inline constexpr std::size_t kOwnerOffset = 4;
inline constexpr std::size_t kPrevPageOffset = 12;
inline constexpr std::size_t kNextPageOffset = 16;
inline constexpr std::size_t kTailPageOffset = 20;
inline constexpr std::size_t kPrefixLengthOffset = 24;
inline constexpr std::size_t kLevelOffset = 26;
inline constexpr std::size_t kEntryMaskOffset = 0x1B;
inline constexpr std::size_t kFirstEntryOffset = 0x1E0;
inline constexpr std::size_t kMaxKeyBytes = 510;
} // namespace indexpage

// ---------------------------------------------------------------------------------------------
// Usage maps: a row (reached by a data pointer from the TDEF) whose first byte is its kind.
//
// Inline map (kind 0)                Reference map (kind 1)
//   0   1   kind 0x00                  0   1   kind 0x01
//   1   4   first page it maps         1   4*n page numbers of usage-map pages (0 = none);
//   5   ..  bitmap: bit i (low bit             the i-th covers pages from
//           first) = page first + i            i * kPagesPerMapPage
//
// Usage-map page (type 0x05): 4-byte header (type, 1, 2 unused), then the bitmap.
// ---------------------------------------------------------------------------------------------
namespace usagemap {
inline constexpr std::uint8_t kInline = 0x00;
inline constexpr std::uint8_t kReference = 0x01;
inline constexpr std::size_t kInlineStartOffset = 1;
inline constexpr std::size_t kInlineBitmapOffset = 5;
inline constexpr std::size_t kReferencePagesOffset = 1;
inline constexpr std::size_t kMapPageBitmapOffset = 4;
inline constexpr std::size_t kPagesPerMapPage = (kPageSize - kMapPageBitmapOffset) * 8;
// The size Access gives a table's inline map row.
inline constexpr std::size_t kInlineRowSize = 64;
// The bitmap bytes of the map rows Access writes (rows of 1 + 4 + 64 bytes; a reference map
// row of the same size holds 17 map-page numbers).
inline constexpr std::size_t kInlineBitmapSize = 64;
inline constexpr std::size_t kMapRowSize = kInlineBitmapOffset + kInlineBitmapSize;
inline constexpr std::size_t kReferencePageSlots = (kMapRowSize - kReferencePagesOffset) / 4;
// The global map of allocated pages lives on this page.
inline constexpr std::uint32_t kGlobalMapPage = 1;
} // namespace usagemap

// ---------------------------------------------------------------------------------------------
// Long values (memo, OLE): a 12-byte field in the row's variable area
//
//   offset  size  field
//   0       4     length (low 30 bits) and kind (top 2 bits)
//   4       4     data pointer to the first LVAL row (kinds 1 and 2)
//   8       4     write time stamp
//   12      ..    the value itself (kind inline)
//
// Kinds: 0x80000000 inline after the field; 0x40000000 one LVAL row holds it all;
// 0x00000000 a chain of LVAL rows, each starting with the 4-byte data pointer of the next
// row (0 = last), then its share of the value.
// ---------------------------------------------------------------------------------------------
namespace longvalue {
inline constexpr std::size_t kFieldSize = 12;
inline constexpr std::size_t kPointerOffset = 4;
inline constexpr std::uint32_t kLengthMask = 0x3FFFFFFF;
inline constexpr std::uint32_t kKindMask = 0xC0000000;
inline constexpr std::uint32_t kKindInline = 0x80000000;
inline constexpr std::uint32_t kKindSingle = 0x40000000;
inline constexpr std::uint32_t kKindChained = 0x00000000;
inline constexpr std::size_t kChainLinkSize = 4;
// Text of a memo longer than this many characters is never stored compressed.
inline constexpr std::size_t kMaxCompressedMemoCharacters = 1024;
} // namespace longvalue

// ---------------------------------------------------------------------------------------------
// Text: UCS-2 little-endian, or compressed: starts with 0xFF 0xFE, then one byte per character
// (high byte 0) until a 0x00 byte switches to two bytes per character; the next 0x00 switches
// back, and so on. A column may hold compressed text when ColumnExtFlag::CompressedUnicode is
// set.
// ---------------------------------------------------------------------------------------------
namespace text {
inline constexpr std::uint8_t kCompressedMarker[2] = {0xFF, 0xFE};
inline constexpr std::uint8_t kModeSwitch = 0x00;
} // namespace text

// ---------------------------------------------------------------------------------------------
// Date/time: a double of days since 1899-12-30; the fraction is the time of day (for negative
// values the fraction still counts forward from midnight of the day it truncates to).
// Currency: int64 in units of 1/10000.
// ---------------------------------------------------------------------------------------------
namespace datetime {
inline constexpr int kEpochYear = 1899;
inline constexpr int kEpochMonth = 12;
inline constexpr int kEpochDay = 30;
inline constexpr double kSecondsPerDay = 86400.0;
} // namespace datetime
// Date/Time Extended values: 42 ASCII bytes, days since 0001-01-01 (19 digits), ':', seconds of
// the day (12 digits), 100-nanosecond units (7 digits), ":7" (the digits of the fraction), a zero.
namespace extdatetime {
inline constexpr std::size_t kDaysOffset = 0;
inline constexpr std::size_t kDaysDigits = 19;
inline constexpr std::size_t kFirstColon = 19;
inline constexpr std::size_t kSecondsOffset = 20;
inline constexpr std::size_t kSecondsDigits = 12;
inline constexpr std::size_t kTicksOffset = 32;
inline constexpr std::size_t kTicksDigits = 7;
inline constexpr std::size_t kSecondColon = 39;
inline constexpr std::size_t kTextLength = 41;          // without the closing zero
inline constexpr long long kSecondsPerDay = 86400;
inline constexpr long long kUnixEpochDay = 719162;     // 1970-01-01
inline constexpr long long kLastDay = 3652058;         // 9999-12-31
} // namespace extdatetime
inline constexpr std::int64_t kCurrencyScale = 10000;

// ---------------------------------------------------------------------------------------------
// The catalog: MSysObjects, whose TDEF is always on page 2.
// ---------------------------------------------------------------------------------------------
namespace catalog {
inline constexpr std::uint32_t kCatalogTdefPage = 2;
inline constexpr char kTableName[] = "MSysObjects";
inline constexpr char kQueriesTableName[] = "MSysQueries";
// Object types (column "Type").
inline constexpr int kTypeTable = 1;
inline constexpr int kTypeDatabase = 2;
inline constexpr int kTypeContainer = 3;
inline constexpr int kTypeLinkedOdbc = 4;
inline constexpr int kTypeQuery = 5;
inline constexpr int kTypeLinkedTable = 6;
inline constexpr int kTypeRelationship = 8;
// Object flags (column "Flags").
inline constexpr std::uint32_t kFlagSystem = 0x80000000;
inline constexpr std::uint32_t kFlagSystemAlt = 0x00000002;
inline constexpr std::uint32_t kFlagHidden = 0x00000008;
// The folder objects of user tables and queries have this parent id ("Tables").
inline constexpr char kTablesContainer[] = "Tables";
} // namespace catalog

// ---------------------------------------------------------------------------------------------
// Saved queries: MSysQueries holds one row per clause item, tied to the query's MSysObjects Id
// by "ObjectId". "Attribute" says what a row holds; "Flag", "Expression", "Name1", "Name2"
// carry it.
// ---------------------------------------------------------------------------------------------
namespace query {
enum class Attribute : std::uint8_t {
    Start = 0,
    Type = 1,       // Flag: query type (QueryType)
    Parameter = 2,  // Name1: name, Flag: data type
    Flag = 3,       // Flag: SelectFlag bits; Name1: TOP value
    RemoteDb = 4,   // Name1: source database
    Table = 5,      // Name1: table or query, Name2: alias; Expression: a sub-select
    Column = 6,     // Expression: the output expression, Name1: its alias
    Join = 7,       // Expression: ON condition, Flag: JoinType, Name1/Name2: the two sides
    Where = 8,      // Expression
    GroupBy = 9,    // Expression
    Having = 10,    // Expression
    OrderBy = 11,   // Expression, Name1 "D" = descending
    End = 255,
};
enum class QueryType : int {
    Select = 1,
    MakeTable = 2,
    Append = 3,
    Update = 4,
    Delete = 5,
    CrossTab = 6,
    DataDefinition = 7,
    PassThrough = 8,
    Union = 9,
};
namespace SelectFlag {
inline constexpr int AllFields = 0x01;
inline constexpr int Distinct = 0x02;
inline constexpr int OwnerAccess = 0x04;
inline constexpr int DistinctRow = 0x08;
inline constexpr int Top = 0x10;
inline constexpr int Percent = 0x20;
} // namespace SelectFlag
enum class JoinType : int {
    Inner = 1,
    Left = 2,
    Right = 3,
};
} // namespace query

} // namespace tamsel::jet::format
