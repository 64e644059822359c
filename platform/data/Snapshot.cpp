/*
 * Encodes rows as bytes and keeps them in an arena that is only added to. A row starts with
 * RowEncoder::clear, takes one add per column in column order, and is copied into a chunk by
 * append or replace. decodeKey reads the same layout back; no column count is stored, so each row
 * must hold exactly columnCount_ values.
 */
#include "platform/data/Snapshot.h"

#include <algorithm>
#include <cstring>

namespace tamsel::data {

namespace {

// Writes value at p and returns the end; at most 10 bytes.
char* writeVarint(char* p, std::uint64_t value)
{
    // Seven bits go out per byte, lowest first, with the top bit meaning more follow: 300 becomes
    // 0xAC 0x02. Sixty-four bits need at most ten bytes.
    while (value >= 0x80) {
        *p++ = static_cast<char>(static_cast<std::uint8_t>(value) | 0x80);
        value >>= 7;
    }
    *p++ = static_cast<char>(value);
    return p;
}

// Folds the sign into the lowest bit so that small negative numbers stay short too: 0, -1, 1, -2
// become 0, 1, 2, 3.
std::uint64_t zigzag(std::int64_t value)
{
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value)
{
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// Leaves p just past the number. No end is passed in, so p must stand at a complete varint.
std::uint64_t getVarint(const std::uint8_t*& p)
{
    std::uint64_t value = 0;
    int shift = 0;
    while (*p & 0x80) {
        value |= static_cast<std::uint64_t>(*p & 0x7f) << shift;
        shift += 7;
        ++p;
    }
    value |= static_cast<std::uint64_t>(*p) << shift;
    ++p;
    return value;
}

} // namespace

void RowEncoder::grow(std::size_t n)
{
    // The buffer's size is the room available, while used_ is the length written. Growing may move
    // the buffer, so older pointers into it are void.
    buffer_.resize(std::max(buffer_.size() * 2, used_ + n + 64));
}

void RowEncoder::clear(std::int64_t rowId)
{
    used_ = 0;
    used_ = static_cast<std::size_t>(writeVarint(room(10), zigzag(rowId)) - buffer_.data());
}

void RowEncoder::add(const TypedValue& value)
{
    const bool sized = value.kind == TypedValue::Kind::Text || value.kind == TypedValue::Kind::Blob;
    // The tag, the fixed part (at most 10 bytes) and a text's bytes.
    char* p = room(1 + 10 + (sized ? value.bytes.size() : 0));
    // Taken after room, which may have moved the buffer.
    char* const begin = buffer_.data();
    *p++ = static_cast<char>(value.kind);
    switch (value.kind) {
    case TypedValue::Kind::Null:
        break;
    case TypedValue::Kind::Integer:
    case TypedValue::Kind::Date:
        p = writeVarint(p, zigzag(value.integer));
        break;
    case TypedValue::Kind::Real:
        std::memcpy(p, &value.real, sizeof(double));
        p += sizeof(double);
        break;
    case TypedValue::Kind::Text:
    case TypedValue::Kind::Blob:
        p = writeVarint(p, value.bytes.size());
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!value.bytes.empty())
            std::memcpy(p, value.bytes.data(), value.bytes.size());
        p += value.bytes.size();
        break;
    }
    used_ = static_cast<std::size_t>(p - begin);
}

const std::uint8_t* Snapshot::place(std::string_view bytes, std::uint64_t& offset)
{
    const std::size_t size = bytes.size();
    // A row never spans two chunks; if it does not fit, the rest of the last chunk stays unused.
    if (chunks_.empty() || used_ + size > chunkSizes_.back()) {
        // Chunks grow from 4 KiB to 1 MiB, so small recordsets stay small.
        const std::size_t grown = chunks_.size() >= 8 ? chunkSize : (std::size_t{4096} << chunks_.size());
        // A row larger than the next step gets a chunk of its own size: a first row of 10000 bytes
        // gets 10000, not 4096.
        const std::size_t capacity = size > grown ? size : grown;
        chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(capacity));
        chunkSizes_.push_back(capacity);
        used_ = 0;
    }
    std::uint8_t* target = chunks_.back().get() + used_;
    std::memcpy(target, bytes.data(), size);
    // Must use used_ before it advances, as it names the row's first byte. Byte 100 of the third
    // chunk is (2 << 32) | 100.
    offset = (static_cast<std::uint64_t>(chunks_.size() - 1) << 32) | used_;
    used_ += size;
    return target;
}

std::uint32_t Snapshot::append(std::string_view encodedRow)
{
    std::uint64_t offset = 0;
    place(encodedRow, offset);
    // offsets_ and deleted_ grow together, so one row number indexes both.
    offsets_.push_back(offset);
    deleted_.push_back(false);
    return static_cast<std::uint32_t>(offsets_.size() - 1);
}

// row must already exist, as it is not checked. A deleted mark stays as it was.
void Snapshot::replace(std::uint32_t row, const RowEncoder& encoded)
{
    std::uint64_t offset = 0;
    place(encoded.bytes(), offset);
    offsets_[row] = offset;
}

void Snapshot::decodeKey(std::uint64_t offset, std::vector<TypedValue>& values, std::int64_t& rowId) const
{
    const std::uint8_t* p = chunks_[offset >> 32].get() + (offset & 0xffffffffu);
    rowId = unzigzag(getVarint(p));
    // The vector is reused between rows, and only the member matching kind is set below; the
    // others may hold an earlier row's data.
    values.resize(static_cast<std::size_t>(columnCount_));
    for (TypedValue& value : values) {
        value.kind = static_cast<TypedValue::Kind>(*p++);
        switch (value.kind) {
        case TypedValue::Kind::Null:
            break;
        case TypedValue::Kind::Integer:
        case TypedValue::Kind::Date:
            value.integer = unzigzag(getVarint(p));
            break;
        case TypedValue::Kind::Real:
            std::memcpy(&value.real, p, sizeof(double));
            p += sizeof(double);
            break;
        case TypedValue::Kind::Text:
        case TypedValue::Kind::Blob: {
            const std::uint64_t size = getVarint(p);
            // Points into the chunk without copying, so it is good only while the snapshot lives.
            value.bytes = std::string_view(reinterpret_cast<const char*>(p), size);
            p += size;
            break;
        }
        }
    }
}

void Snapshot::shrink()
{
    offsets_.shrink_to_fit();
    deleted_.shrink_to_fit();
}

std::size_t Snapshot::bytes() const
{
    // Counts reserved space, not just what is filled; vector<bool> packs eight rows to a byte.
    std::size_t total = offsets_.capacity() * sizeof(std::uint64_t) + deleted_.capacity() / 8;
    for (std::size_t size : chunkSizes_)
        total += size;
    return total;
}

} // namespace tamsel::data
