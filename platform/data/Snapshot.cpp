#include "platform/data/Snapshot.h"

#include <cstring>

namespace tamsel::data {

namespace {

// Writes value at p and returns the end; at most 10 bytes.
char* writeVarint(char* p, std::uint64_t value)
{
    while (value >= 0x80) {
        *p++ = static_cast<char>(static_cast<std::uint8_t>(value) | 0x80);
        value >>= 7;
    }
    *p++ = static_cast<char>(value);
    return p;
}

void putVarint(std::string& out, std::uint64_t value)
{
    char bytes[10];
    out.append(bytes, writeVarint(bytes, value));
}

std::uint64_t zigzag(std::int64_t value)
{
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value)
{
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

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

void RowEncoder::clear(std::int64_t rowId)
{
    buffer_.clear();
    putVarint(buffer_, zigzag(rowId));
}

void RowEncoder::add(const TypedValue& value)
{
    // The tag and the fixed part go out in one append.
    char head[1 + 10];
    char* end = head;
    *end++ = static_cast<char>(value.kind);
    switch (value.kind) {
    case TypedValue::Kind::Null:
        break;
    case TypedValue::Kind::Integer:
    case TypedValue::Kind::Date:
        end = writeVarint(end, zigzag(value.integer));
        break;
    case TypedValue::Kind::Real:
        std::memcpy(end, &value.real, sizeof(double));
        end += sizeof(double);
        break;
    case TypedValue::Kind::Text:
    case TypedValue::Kind::Blob:
        end = writeVarint(end, value.bytes.size());
        break;
    }
    buffer_.append(head, end);
    if (value.kind == TypedValue::Kind::Text || value.kind == TypedValue::Kind::Blob)
        buffer_.append(value.bytes);
}

const std::uint8_t* Snapshot::place(const std::string& bytes, std::uint64_t& offset)
{
    const std::size_t size = bytes.size();
    if (chunks_.empty() || used_ + size > chunkSizes_.back()) {
        // Chunks grow from 4 KiB to 1 MiB, so small recordsets stay small.
        const std::size_t grown = chunks_.size() >= 8 ? chunkSize : (std::size_t{4096} << chunks_.size());
        const std::size_t capacity = size > grown ? size : grown;
        chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(capacity));
        chunkSizes_.push_back(capacity);
        used_ = 0;
    }
    std::uint8_t* target = chunks_.back().get() + used_;
    std::memcpy(target, bytes.data(), size);
    offset = (static_cast<std::uint64_t>(chunks_.size() - 1) << 32) | used_;
    used_ += size;
    return target;
}

std::uint32_t Snapshot::append(const RowEncoder& row)
{
    std::uint64_t offset = 0;
    place(row.bytes(), offset);
    offsets_.push_back(offset);
    deleted_.push_back(false);
    return static_cast<std::uint32_t>(offsets_.size() - 1);
}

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
    std::size_t total = offsets_.capacity() * sizeof(std::uint64_t) + deleted_.capacity() / 8;
    for (std::size_t size : chunkSizes_)
        total += size;
    return total;
}

} // namespace tamsel::data
