#pragma once
// Index keys: the bytes an index entry holds for a row's values, built as Access builds them.
//
// A key is, per index column, a flag byte and the column's key bytes:
//
//   flag  0x7F ascending value, 0x00 null (ascending); a descending column stores the
//         one's complement of the flag and of every key byte (so 0x80 value, 0xFF null)
//   Byte                 the byte
//   Integer, Long        big-endian, sign bit flipped
//   Currency             the 64-bit count of 1/10000, big-endian, sign bit flipped
//   Single, Double,      IEEE big-endian; sign bit flipped when positive, every bit
//   DateTime             inverted when negative
//   Binary               8-byte segments, the last padded with zeros; each followed by 9 when
//                        more bytes follow it, else by the number of bytes it holds
//   Text, Memo           the "General" sort order (see encodeGeneralText), after trailing
//                        spaces are dropped and the text is cut to 255 characters
//
// Comparing keys byte by byte orders rows as the index does (nulls first in ascending order).
// Types whose key form the engine has not seen Access write (Boolean, GUID, Numeric, long
// binary) are reported by keyForm(), and building their keys is refused.

#include "platform/jet/Types.h"

#include <optional>
#include <string>

namespace tamsel::jet {

namespace indexkey {
inline constexpr std::uint8_t kAscendingFlag = 0x7F;
inline constexpr std::uint8_t kNullFlag = 0x00;
inline constexpr std::size_t kBinarySegment = 8;
inline constexpr std::uint8_t kBinaryMore = 9;
inline constexpr std::size_t kMaxTextCharacters = 255;
} // namespace indexkey

// Whether the engine can build keys for a column of this type; an error text when not.
std::optional<std::string> unsupportedKeyType(const ColumnDefinition& column);

// The key bytes of one column value (flag included), appended to out. Throws PlatformError
// naming the column when the value cannot be keyed (a character the sort order does not
// cover, a type the engine cannot key).
void appendColumnKey(Bytes& out, const ColumnDefinition& column, const Value& value, bool ascending);

// The whole key of a row for an index: values are the row's values by position in
// table.columns.
Bytes buildIndexKey(const TableDefinition& table, const IndexDefinition& index, const std::vector<Value>& values);

// Text under the General sort order (without flag), appended to out; throws PlatformError
// naming columnName for a character it does not cover.
void encodeGeneralText(Bytes& out, std::u16string_view text, const std::string& columnName);

// Decodes the value of a key column whose type has a reversible key form (numbers, dates,
// currency, Byte); nullopt for text and binary keys. bytes start after the flag.
std::optional<Value> decodeColumnKey(const ColumnDefinition& column, const std::uint8_t* bytes, std::size_t length,
                                     bool ascending);

// The position in table.columns of an index column, or -1.
int indexColumnPosition(const TableDefinition& table, const IndexColumn& column);

} // namespace tamsel::jet
