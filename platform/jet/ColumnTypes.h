#pragma once
// The facts about each column type, in one table that the row codecs, the writer, the
// provider and the tool read, so that they cannot disagree.

#include "platform/jet/Format.h"

#include <array>
#include <cstddef>

namespace tamsel::jet {

// How the tool's schema listing completes a type's name from the column.
enum class SchemaDetail : std::uint8_t {
    None,
    Characters,      // "Text (50)"
    Bytes,           // "Binary (16)"
    PrecisionScale,  // "Numeric (18, 2)"
    TypeCode,        // "Unknown type 21"
};

struct ColumnTypeFacts {
    format::ColumnType type;
    // Bytes a fixed column takes in the row's fixed area; 0 for booleans (kept in the null
    // mask) and for types whose size the column's length gives.
    std::size_t fixedSize;
    bool variable;        // the writer keeps it in the row's variable area
    bool longValue;       // its values live on long-value pages (memo, OLE)
    bool writable;        // the writer makes and fills columns of it
    int providerType;     // the ADO data type code of the provider's fields
    const char* sqlType;  // the declared type of its column in the provider's SQL tables
    const char* schemaName;
    SchemaDetail schemaDetail;
    const char* writerName;  // the name the writer's messages give it
};

namespace detail {

using format::ColumnType;

// In the order of columnTypeIndex below.
inline constexpr std::array<ColumnTypeFacts, 19> kColumnTypeFacts{{
    {ColumnType::Unsupported, 0, false, false, false, 128, "BLOB", "Unknown type", SchemaDetail::TypeCode, "unsupported"},
    {ColumnType::Boolean, 0, false, false, true, 11, "INTEGER", "Boolean", SchemaDetail::None, "Yes/No"},
    {ColumnType::Byte, 1, false, false, true, 17, "INTEGER", "Byte", SchemaDetail::None, "Byte"},
    {ColumnType::Integer, 2, false, false, true, 2, "INTEGER", "Integer", SchemaDetail::None, "Integer"},
    {ColumnType::Long, 4, false, false, true, 3, "INTEGER", "Long Integer", SchemaDetail::None, "Long"},
    {ColumnType::Currency, 8, false, false, true, 6, "REAL", "Currency", SchemaDetail::None, "Currency"},
    {ColumnType::Single, 4, false, false, true, 4, "REAL", "Single", SchemaDetail::None, "Single"},
    {ColumnType::Double, 8, false, false, true, 5, "REAL", "Double", SchemaDetail::None, "Double"},
    {ColumnType::DateTime, 8, false, false, true, 7, "TEXT", "DateTime", SchemaDetail::None, "Date/Time"},
    {ColumnType::Binary, 0, true, false, true, 128, "BLOB", "Binary", SchemaDetail::Bytes, "Binary"},
    // Jet compares text without regard to case.
    {ColumnType::Text, 0, true, false, true, 202, "TEXT COLLATE NOCASE", "Text", SchemaDetail::Characters, "Text"},
    {ColumnType::Ole, 0, true, true, true, 205, "BLOB", "OLE", SchemaDetail::None, "OLE Object"},
    {ColumnType::Memo, 0, true, true, true, 203, "TEXT COLLATE NOCASE", "Memo", SchemaDetail::None, "Memo"},
    {ColumnType::Guid, format::kGuidSize, false, false, true, 72, "TEXT", "Replication ID", SchemaDetail::None,
     "Replication ID"},
    {ColumnType::Numeric, format::kNumericSize, false, false, true, 131, "REAL", "Numeric",
     SchemaDetail::PrecisionScale, "Decimal"},
    {ColumnType::BigBinary, 0, false, false, false, 128, "BLOB", "Binary", SchemaDetail::Bytes, "unsupported"},
    {ColumnType::Complex, 4, false, false, false, 3, "INTEGER", "Complex", SchemaDetail::None, "unsupported"},
    {ColumnType::BigInt, 8, false, false, false, 20, "INTEGER", "Large Number", SchemaDetail::None, "unsupported"},
    {ColumnType::ExtDateTime, format::kExtDateTimeSize, false, false, false, 7, "TEXT", "Date/Time Extended",
     SchemaDetail::None, "unsupported"},
}};

// Exhaustive: a new column type does not compile until it has its facts.
constexpr std::size_t columnTypeIndex(ColumnType type)
{
    switch (type) {
    case ColumnType::Unsupported: return 0;
    case ColumnType::Boolean: return 1;
    case ColumnType::Byte: return 2;
    case ColumnType::Integer: return 3;
    case ColumnType::Long: return 4;
    case ColumnType::Currency: return 5;
    case ColumnType::Single: return 6;
    case ColumnType::Double: return 7;
    case ColumnType::DateTime: return 8;
    case ColumnType::Binary: return 9;
    case ColumnType::Text: return 10;
    case ColumnType::Ole: return 11;
    case ColumnType::Memo: return 12;
    case ColumnType::Guid: return 13;
    case ColumnType::Numeric: return 14;
    case ColumnType::BigBinary: return 15;
    case ColumnType::Complex: return 16;
    case ColumnType::BigInt: return 17;
    case ColumnType::ExtDateTime: return 18;
    }
    return 0;
}

constexpr bool factsInOrder()
{
    for (std::size_t i = 0; i < kColumnTypeFacts.size(); ++i)
        if (columnTypeIndex(kColumnTypeFacts[i].type) != i)
            return false;
    return true;
}
static_assert(factsInOrder(), "every column type has its facts, in the order of columnTypeIndex");

} // namespace detail

constexpr const ColumnTypeFacts& columnTypeFacts(format::ColumnType type)
{
    return detail::kColumnTypeFacts[detail::columnTypeIndex(type)];
}

} // namespace tamsel::jet
