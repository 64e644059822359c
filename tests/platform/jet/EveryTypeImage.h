#pragma once
// A built image whose table "T" has a column of every type and rows of every kind: full, all
// null, deleted, moved to an overflow page, written before columns were added, and long
// values inline, on one long-value page and chained over two.
#include "JetImageBuilder.h"

namespace tamsel::jet::testing {

using T = format::ColumnType;

inline constexpr std::uint8_t kFixed = format::ColumnFlag::Fixed | format::ColumnFlag::Updatable;
inline constexpr std::uint8_t kVariable = format::ColumnFlag::Updatable;

// Table T: a column of each fixed type, then text, memo, OLE and binary.
inline std::vector<ColumnSpec> everyTypeColumns()
{
    return {
        {"Flag", T::Boolean, 0, 0, 0, 0, kFixed},
        {"Small", T::Byte, 1, 0, 0, 1, kFixed},
        {"Short", T::Integer, 2, 0, 1, 2, kFixed},
        {"Whole", T::Long, 3, 0, 3, 4, kFixed | format::ColumnFlag::AutoLong},
        {"Money", T::Currency, 4, 0, 7, 8, kFixed},
        {"Single", T::Single, 5, 0, 15, 4, kFixed},
        {"Real", T::Double, 6, 0, 19, 8, kFixed},
        {"When", T::DateTime, 7, 0, 27, 8, kFixed},
        {"Id", T::Guid, 8, 0, 35, 16, kFixed},
        {"Amount", T::Numeric, 9, 0, 51, 17, kFixed, 0, 10, 2},
        {"Name", T::Text, 10, 0, 0, 100, kVariable, format::ColumnExtFlag::CompressedUnicode},
        {"Notes", T::Memo, 11, 1, 0, 0, kVariable},
        {"Blob", T::Ole, 12, 2, 0, 0, kVariable},
        {"Raw", T::Binary, 13, 3, 0, 10, kVariable},
    };
}
inline constexpr std::size_t kFixedBytes = 68;

inline Bytes fullFixedArea()
{
    Bytes fixed(kFixedBytes, 0);
    fixed[0] = 200;
    put16(fixed, 1, std::uint16_t(-7));
    put32(fixed, 3, 123456);
    put32(fixed, 7, 12345678); // 1234.5678
    const float single = 0.25f;
    std::uint32_t singleBits;
    std::memcpy(&singleBits, &single, 4);
    put32(fixed, 15, singleBits);
    const double real = 3.125;
    const double when = 36526.5;
    std::uint64_t bits;
    std::memcpy(&bits, &real, 8);
    put32(fixed, 19, std::uint32_t(bits));
    put32(fixed, 23, std::uint32_t(bits >> 32));
    std::memcpy(&bits, &when, 8);
    put32(fixed, 27, std::uint32_t(bits));
    put32(fixed, 31, std::uint32_t(bits >> 32));
    for (int i = 0; i < 16; ++i)
        fixed[35 + std::size_t(i)] = std::uint8_t(i);
    fixed[51] = 0x80;             // negative
    put32(fixed, 51 + 13, 1999);  // -19.99
    return fixed;
}

inline Bytes longValueField(std::uint32_t header, std::uint32_t pointer, const Bytes& inlineData = {})
{
    Bytes field;
    append32(field, header);
    append32(field, pointer);
    append32(field, 0);
    field.insert(field.end(), inlineData.begin(), inlineData.end());
    return field;
}

inline std::vector<bool> allPresent(std::size_t count, bool flag = true)
{
    std::vector<bool> present(count, true);
    present[0] = flag;
    return present;
}

inline constexpr std::uint32_t kDataPage = 6;
inline constexpr std::uint32_t kOverflowPage = 7;
inline constexpr std::uint32_t kLongValuePage = 8;
inline constexpr std::uint32_t kChainPage = 9;

inline Bytes everyTypeImage()
{
    const Bytes memoInline = longValueField(format::longvalue::kKindInline | 4, 0, {'h', 0, 'i', 0});
    const Bytes oleSingle = longValueField(format::longvalue::kKindSingle | 3, (kLongValuePage << 8) | 0);
    // 5000 bytes of memo chained over two rows of two pages.
    const Bytes memoChained = longValueField(format::longvalue::kKindChained | 5000, (kLongValuePage << 8) | 1);
    Bytes firstPart;
    append32(firstPart, (kChainPage << 8) | 0);
    for (int i = 0; i < 1500; ++i)
        append16(firstPart, 'a');
    Bytes secondPart;
    append32(secondPart, 0);
    for (int i = 0; i < 1000; ++i)
        append16(secondPart, 'b');

    const Bytes fixed = fullFixedArea();
    const std::vector<Bytes> rows = {
        // 0: every column set, the name compressed
        row(14, fixed, {{0xFF, 0xFE, 'A', 'n', 'n'}, memoInline, oleSingle, {1, 2, 3}}, allPresent(14)),
        // 1: every column null, the boolean false
        row(14, Bytes(kFixedBytes, 0), {}, std::vector<bool>(14, false)),
        // 2: deleted
        row(14, fixed, {{'X', 0}}, allPresent(14)),
        // 3: moved to the overflow page
        Bytes{0, 0, 0, 0},
        // 4: written before the last columns were added: only 11 columns, no memo, OLE, binary
        row(11, fixed, {{'O', 0, 'l', 0, 'd', 0}}, allPresent(11, false)),
        // 5: a chained memo
        row(14, fixed, {{}, memoChained}, allPresent(14)),
    };
    Bytes dataPageBytes = dataPage(kTablePage, rows,
                                   {0, 0, format::data::kRowDeletedFlag, format::data::kRowOverflowFlag, 0, 0});
    // Row 3 points at row 0 of the overflow page.
    const std::size_t pointerAt = readU16(&dataPageBytes[format::data::kRowTableOffset + 6]) & format::data::kRowOffsetMask;
    put32(dataPageBytes, pointerAt, (kOverflowPage << 8) | 0);
    const Bytes overflow = dataPage(kTablePage, {row(14, fixed, {{'M', 0, 'o', 0, 'v', 0, 'e', 0, 'd', 0}}, allPresent(14))},
                                    {format::data::kRowDeletedFlag});
    return image(everyTypeColumns(), 4,
                 {dataPageBytes, overflow, longValuePage({{9, 8, 7}, firstPart}), longValuePage({secondPart})},
                 {kDataPage, kOverflowPage});
}


} // namespace tamsel::jet::testing
