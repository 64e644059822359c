#pragma once
// The engine's description of a database: values, columns, indexes, tables, catalog entries.
// Shared by the reader and the writer; plain data, no behaviour beyond small queries.

#include "platform/jet/Format.h"

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tamsel::jet {

// Currency: a count of 1/10000 units.
struct Currency {
    std::int64_t units = 0;
    friend bool operator==(const Currency&, const Currency&) = default;
};

// Date/time: days since 1899-12-30, the fraction being the time of day.
struct DateTime {
    double days = 0.0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Numeric (decimal): sign, scale and a 128-bit magnitude in four 32-bit words, least
// significant first. value = (negative ? -1 : 1) * magnitude / 10^scale.
struct Decimal {
    bool negative = false;
    std::uint8_t precision = 18;
    std::uint8_t scale = 0;
    std::array<std::uint32_t, 4> magnitude{};
    // "-123.4500" style: every digit of the scale kept.
    std::string toString() const;
    double toDouble() const;
    friend bool operator==(const Decimal&, const Decimal&) = default;
};

// GUID in its file byte order (first three groups little-endian).
struct Guid {
    std::array<std::uint8_t, 16> bytes{};
    // "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"
    std::string toString() const;
    friend bool operator==(const Guid&, const Guid&) = default;
};

using Bytes = std::vector<std::uint8_t>;

// One cell. Which alternative a column gives follows its type:
//   monostate   null
//   bool        Boolean
//   int64_t     Byte, Integer, Long (and autonumber), BigInt, Complex
//   double      Single, Double
//   Currency, DateTime, Decimal (Numeric), Guid
//   std::string Text, Memo (UTF-8)
//   Bytes       Binary, OLE, BigBinary, and the raw bytes of unsupported types
using Value = std::variant<std::monostate, bool, std::int64_t, double, Currency, DateTime, Decimal,
                           Guid, std::string, Bytes>;

inline bool isNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

// Where a row lives: page number and row number on that page. As one integer (the rowid of
// the SQL side) it is the data-pointer layout: page << 8 | row.
struct RowAddress {
    std::uint32_t page = 0;
    std::uint8_t row = 0;
    std::int64_t toInteger() const { return (std::int64_t(page) << format::kPointerPageShift) | row; }
    static RowAddress fromInteger(std::int64_t value)
    {
        return RowAddress{std::uint32_t(value >> format::kPointerPageShift),
                          std::uint8_t(value & format::kPointerRowMask)};
    }
    static RowAddress fromPointer(std::uint32_t pointer)
    {
        return RowAddress{pointer >> format::kPointerPageShift,
                          std::uint8_t(pointer & format::kPointerRowMask)};
    }
    std::uint32_t toPointer() const { return (page << format::kPointerPageShift) | row; }
    friend bool operator==(const RowAddress&, const RowAddress&) = default;
};

struct ColumnDefinition {
    std::string name;
    format::ColumnType type = format::ColumnType::Text;
    std::uint8_t typeCode = 0;        // as stored; differs from type only for unsupported codes
    std::uint16_t number = 0;         // bit of the null mask; counts deleted columns
    std::uint16_t id = 0;
    std::uint16_t varIndex = 0;       // slot in the row's variable-offset table
    std::uint16_t fixedOffset = 0;    // position in the row's fixed area
    std::uint16_t length = 0;         // bytes (text: 2 per character)
    std::uint8_t flags = 0;           // format::ColumnFlag
    std::uint8_t extFlags = 0;        // format::ColumnExtFlag
    std::uint8_t precision = 0;       // numeric
    std::uint8_t scale = 0;           // numeric
    std::uint16_t sortOrder = 0;      // text

    bool isFixed() const { return (flags & format::ColumnFlag::Fixed) != 0; }
    bool isAutoNumber() const { return (flags & (format::ColumnFlag::AutoLong | format::ColumnFlag::AutoGuid)) != 0; }
    // Booleans live in the null mask and are never null.
    bool isNullable() const
    {
        return type != format::ColumnType::Boolean && (flags & format::ColumnFlag::Updatable) != 0;
    }
    bool isLongValue() const { return type == format::ColumnType::Memo || type == format::ColumnType::Ole; }
    bool hasCompressedText() const { return (extFlags & format::ColumnExtFlag::CompressedUnicode) != 0; }
    // Characters a text column holds.
    std::size_t textCharacters() const { return length / 2; }
};

struct IndexColumn {
    std::uint16_t columnNumber = 0;   // ColumnDefinition::number
    bool ascending = true;
};

struct IndexDefinition {
    std::string name;
    std::uint32_t number = 0;
    std::uint32_t realIndex = 0;      // the physical index holding its entries
    std::vector<IndexColumn> columns;
    std::uint8_t flags = 0;           // format::IndexFlag
    std::uint8_t type = format::index::kTypeNormal;
    std::uint32_t firstPage = 0;
    std::uint32_t usageMap = 0;       // data pointer
    std::uint32_t relatedTablePage = 0;
    // Foreign keys (relationships that enforce referential integrity): which side this table
    // is on, the other side's logical index number, and what cascades.
    std::uint8_t relatedSide = 0;     // format::index::kTypePrimaryKey: this table is referenced
    std::int32_t relatedIndex = -1;
    bool cascadeUpdates = false;
    bool cascadeDeletes = false;
    bool isPrimaryKey() const { return type == format::index::kTypePrimaryKey; }
    bool isForeignKey() const { return type == format::index::kTypeForeignKey; }
    bool isUnique() const { return (flags & format::IndexFlag::Unique) != 0; }
};

// The usage maps of one long-value column (memo, OLE), as the list at the end of a table
// definition gives them: where the column's long-value pages are recorded.
struct LongValueMaps {
    std::uint16_t columnNumber = 0;
    std::uint32_t ownedPagesMap = 0;  // data pointers
    std::uint32_t freePagesMap = 0;
};

struct TableDefinition {
    std::string name;
    std::uint32_t tdefPage = 0;
    std::uint32_t rowCount = 0;
    std::uint32_t lastAutoNumber = 0;  // the autonumber given last: the next row gets one more
    bool isSystem = false;
    std::uint16_t maxColumns = 0;
    std::uint16_t varColumnSlots = 0;
    std::uint32_t ownedPagesMap = 0;  // data pointer to the usage map of its pages
    std::uint32_t freePagesMap = 0;   // data pointer to the usage map of pages with room
    // In the order Access shows them (by column number).
    std::vector<ColumnDefinition> columns;
    std::vector<IndexDefinition> indexes;

    // Position in columns of the column named name (case-insensitive, ASCII), or -1.
    int findColumn(const std::string& columnName) const;
};

// One row of MSysObjects.
struct CatalogEntry {
    std::int32_t id = 0;              // for tables: the TDEF page
    std::int32_t parentId = 0;
    std::string name;
    int type = 0;                     // format::catalog::kType*
    std::uint32_t flags = 0;
    std::string linkedDatabase;       // linked tables: file and table they stand for
    std::string foreignName;
    std::string connect;

    bool isSystem() const
    {
        return (flags & (format::catalog::kFlagSystem | format::catalog::kFlagSystemAlt)) != 0;
    }
};

// Facts of the definition page.
struct Header {
    std::uint8_t version = format::definition::kVersionJet4;
    std::uint16_t codePage = 0;
    std::uint32_t sortOrder = 0;
    std::uint32_t databaseKey = 0;
    double creationDate = 0.0;
    std::u16string password;          // empty when the file has none
};

// Kinds of saved queries (from MSysQueries).
enum class QueryKind {
    Select,
    MakeTable,
    Append,
    Update,
    Delete,
    CrossTab,
    DataDefinition,
    PassThrough,
    Union,
    Unknown,
};

struct SavedQuery {
    std::string name;
    std::int32_t objectId = 0;
    QueryKind kind = QueryKind::Unknown;
    std::string sql;                  // the query rebuilt as Access SQL text
};

} // namespace tamsel::jet
