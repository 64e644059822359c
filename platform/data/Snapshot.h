#pragma once
// The rows of an open recordset, kept compactly: each row is one run of bytes in a chunked
// arena (a tag byte per value, whole numbers and dates as variable-length integers, reals
// as 8 bytes, texts and bytes with a length prefix), found through one offset per row.
// Chunks never move, so views into them stay valid while the snapshot lives.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::data {

struct TypedValue {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob, Date };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;  // Integer; Date: seconds from 1899-12-30
    double real = 0;
    std::string_view bytes;    // Text, Blob
};

class RowEncoder {
public:
    void clear(std::int64_t rowId);
    void add(const TypedValue& value);
    std::string_view bytes() const { return {buffer_.data(), used_}; }

private:
    // Room for n more bytes at the end of what is written; the buffer only grows, so a row
    // costs no allocation once the longest row so far fits.
    char* room(std::size_t n)
    {
        if (used_ + n > buffer_.size()) [[unlikely]]
            grow(n);
        return buffer_.data() + used_;
    }
    void grow(std::size_t n);

    std::string buffer_;
    std::size_t used_ = 0;
};

class Snapshot {
public:
    explicit Snapshot(int columnCount) : columnCount_(columnCount) {}

    int columnCount() const { return columnCount_; }
    std::uint32_t rowCount() const { return static_cast<std::uint32_t>(offsets_.size()); }

    // Appends a row (encoded by RowEncoder) and returns its number.
    std::uint32_t append(const RowEncoder& row) { return append(row.bytes()); }
    std::uint32_t append(std::string_view encodedRow);
    // Gives row r new contents (the old bytes stay unused in the arena).
    void replace(std::uint32_t row, const RowEncoder& encoded);
    // The row's values (columnCount of them) and its rowid (0 when it has none).
    void decode(std::uint32_t row, std::vector<TypedValue>& values, std::int64_t& rowId) const
    {
        decodeKey(offsets_[row], values, rowId);
    }
    // A key naming the bytes row r holds now. Bytes are never overwritten, so the key stays
    // readable while the snapshot lives: a later replace gives the row a new key. Keys are
    // below 2^63.
    std::uint64_t keyOf(std::uint32_t row) const { return offsets_[row]; }
    void decodeKey(std::uint64_t key, std::vector<TypedValue>& values, std::int64_t& rowId) const;

    bool isDeleted(std::uint32_t row) const { return deleted_[row]; }
    void markDeleted(std::uint32_t row) { deleted_[row] = true; }

    void shrink();
    std::size_t bytes() const;

private:
    const std::uint8_t* place(std::string_view bytes, std::uint64_t& offset);

    static constexpr std::size_t chunkSize = std::size_t{1} << 20;
    int columnCount_;
    std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
    std::vector<std::size_t> chunkSizes_;
    std::size_t used_ = 0;          // bytes used in the last chunk
    std::vector<std::uint64_t> offsets_;  // chunk << 32 | offset in chunk
    std::vector<bool> deleted_;
};

} // namespace tamsel::data
